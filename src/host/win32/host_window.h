#pragma once

// The host's main window: puts the engine's view into a Win32Window, registers the plug-ins, shows
// the window at the engine's first frame and offers every message to the engine first.

#include "engine_library.h"
#include "win32_window.h"

#include <string>
#include <vector>

// The host's own copy of the engine project: absolute paths and UTF-8 arguments.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    std::string entryPoint; // empty: the application's own entry point
    std::vector<std::string> arguments;
};

class HostWindow : public Win32Window {
public:
    HostWindow(const EngineApi& engine, EngineProject project, HostTrace& trace);
    ~HostWindow() override;

protected:
    LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onWindowCreated() override;
    void onWindowDestroying() override;

private:
    static void revealAtFirstFrame(void* self);

    const EngineApi& _engine;
    EngineProject _engineProject;
    TvViewController* _viewController = nullptr;
};
