/*
 * Turns the build's TAVELO_BACKEND_BIN and TAVELO_EMULATOR_DIR macros into strings, and refuses to
 * compile when either is undefined.
 */
#include "support/build_paths.h"

#ifndef TAVELO_BACKEND_BIN
#error "TAVELO_BACKEND_BIN must name the tavelo-backend program (or be empty)"
#endif
#ifndef TAVELO_EMULATOR_DIR
#error "TAVELO_EMULATOR_DIR must name tools/emulator"
#endif

namespace test {

QString backendProgram()
{
    return QStringLiteral(TAVELO_BACKEND_BIN);
}

QString emulatorDir()
{
    return QStringLiteral(TAVELO_EMULATOR_DIR);
}

} // namespace test
