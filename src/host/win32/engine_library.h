#pragma once

// The engine library data\app.so, loaded by absolute path, with every function of the engine
// interface resolved before anything is called.

#include "tv_engine.h"

#include <windows.h>

#include <string>

struct EngineApi {
#define TV_ENGINE_POINTER(result, name, parameters) result(*name) parameters = nullptr;
    TV_ENGINE_FUNCTIONS(TV_ENGINE_POINTER)
#undef TV_ENGINE_POINTER
};

class EngineLibrary {
public:
    EngineLibrary() = default;
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Loads the library, its own dependencies from its folder or the system's; answers false with
    // the reason in failure when it or one of its functions cannot be had.
    bool load(const std::wstring& path, std::string& failure);
    const EngineApi& api() const { return _api; }

private:
    // Never freed: the engine's threads and exit handlers live in it until the process ends.
    HMODULE _module = nullptr;
    EngineApi _api;
};
