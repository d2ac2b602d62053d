#pragma once

// Where the build put what the fixtures start: named here once, so that only this file's
// compilation depends on where the checkout and the build folder are.

#include <QString>

namespace test {

// The tavelo-backend program, or empty when the build has none.
QString backendProgram();
// tools/emulator of the checkout, with the sign-in emulator's npm packages.
QString emulatorDir();

} // namespace test
