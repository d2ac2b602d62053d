#pragma once

// Where the running code lives on disk, on Linux and on Windows: the application library and its
// modules are found beside each other, whatever the working directory or the name a program was
// started by.

#include <QString>

namespace NativeModule {

// The file name ending of a loadable module (data/modules/<name><suffix>).
QString suffix();

// The full path of the program or library whose code or data holds `address`; empty when no loaded
// file holds it.
QString fileHolding(const void* address);

// The full path of the running program.
QString executableFile();

} // namespace NativeModule
