/*
 * Loads the engine library and fills EngineApi by expanding TV_ENGINE_FUNCTIONS, the same list the
 * header expands into pointers, so each pointer is resolved by its own name here; systemMessage
 * turns a Windows error code into readable text for the failure.
 */
#include "engine_library.h"

#include "command_line.h"

namespace {

// FormatMessageW allocates the buffer itself; the line break and spaces ending the system's text
// are trimmed before the number is appended, so error 126 ends in " (126)".
std::string systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? toUtf8(text) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (" + std::to_string(error) + ")";
}

} // namespace

bool EngineLibrary::load(const std::wstring& path, std::string& failure)
{
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR resolves the library's own dependencies from its folder,
    // then from the default directories.
    _module = LoadLibraryExW(path.c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!_module) {
        failure = "cannot load " + toUtf8(path.c_str()) + ": " + systemMessage(GetLastError());
        return false;
    }
    // Every function is tried even after one is missing, so the failure names all missing
    // functions at once, joined by commas.
    std::string missing;
#define TV_ENGINE_RESOLVE(result, name, parameters)                                                                    \
    _api.name = reinterpret_cast<result(*) parameters>(reinterpret_cast<void*>(GetProcAddress(_module, #name)));       \
    if (!_api.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    TV_ENGINE_FUNCTIONS(TV_ENGINE_RESOLVE)
#undef TV_ENGINE_RESOLVE
    if (!missing.empty()) {
        failure = toUtf8(path.c_str()) + " lacks the function " + missing;
        return false;
    }
    return true;
}
