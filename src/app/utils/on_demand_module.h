#pragma once

// What only some screens need is kept out of the start: Bluetooth printing, the report charts, the
// camera, the member card's QR code, the sign-in transfers and the network (the sign-in window sends
// nothing until the user acts) are modules, data/modules/<name>.so beside the application library,
// each loaded when it is first used and kept until the process ends. A module exports one C
// factory; this is where its callers get it.

#include <QString>

namespace OnDemandModule {

using Function = void (*)();

struct Resolved {
    Function function = nullptr; // null when the module cannot be loaded; `error` says why
    QString error;
};

// The function `symbol` of the module `name`: the one a program provided, or else the module's file
// in folder(), loaded on the first call. A module that cannot be loaded is not tried again.
Resolved resolve(const char* name, const char* symbol);

// Programs that link a module's code (the tests) hand its factory over instead; a null function
// withdraws it again, as if the module's file were missing.
void provide(const char* name, const char* symbol, Function function);

// "modules" beside the file that holds this code: the application library, or a test program.
QString folder();

// resolve(), cast to the factory's type.
template <typename Factory>
Factory factory(const char* name, const char* symbol, QString* error = nullptr)
{
    const Resolved resolved = resolve(name, symbol);
    if (error) *error = resolved.error;
    return reinterpret_cast<Factory>(resolved.function);
}

} // namespace OnDemandModule

// A module's factory is exported under C linkage with default visibility.
#if defined(_WIN32)
#define TAVELO_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TAVELO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
