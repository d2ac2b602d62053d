// Linux launcher: loads data/app.so from beside this program and runs the application's entry point.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

} // namespace

int main()
{
    const std::string library = programFolder() + "/data/app.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    using EntryPoint = int (*)();
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "tavelo_main"));
    if (!entry) {
        std::fprintf(stderr, "%s has no entry point tavelo_main\n", library.c_str());
        return 1;
    }
    // The library stays loaded until the process ends: Qt's atexit handlers live inside it.
    return entry();
}
