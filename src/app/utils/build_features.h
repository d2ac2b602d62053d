#pragma once

// What this build of the application can do: the Windows build has no Qt Charts, no zxing-cpp and no
// Qt Bluetooth (their Windows sources or back end cannot be built with mingw-w64), so its screens
// say so where the user would reach them.

#include <QString>

namespace BuildFeatures {

#if defined(_WIN32)
inline constexpr bool charts = false;
inline constexpr bool cameraScan = false;
inline constexpr bool bluetoothPrinting = false;
#else
inline constexpr bool charts = true;
inline constexpr bool cameraScan = true;
inline constexpr bool bluetoothPrinting = true;
#endif

inline QString chartsMissing()
{
    return QStringLiteral("Grafik tidak tersedia di versi ini");
}

inline QString cameraScanMissing()
{
    return QStringLiteral("Scan kamera tidak tersedia di versi ini. Ketik kode member.");
}

inline QString bluetoothPrintingMissing()
{
    return QStringLiteral("Printer Bluetooth tidak tersedia di versi ini. Struk tetap dapat dibagikan sebagai PDF.");
}

} // namespace BuildFeatures
