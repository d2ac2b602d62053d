#include "utils/on_demand_module.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, OnDemandModule::Function> provided;
    std::map<std::string, std::unique_ptr<QLibrary>> libraries;  // loaded or failed, by name
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

namespace OnDemandModule {

QString folder()
{
    // The library that holds this function, not the working directory nor the program.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&folder), &info) == 0 || !info.dli_fname) return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/modules");
}

void provide(const char* name, const char* symbol, Function function)
{
    Registry& modules = registry();
    const std::lock_guard lock(modules.mutex);
    modules.provided[{name, symbol}] = function;
}

Resolved resolve(const char* name, const char* symbol)
{
    Registry& modules = registry();
    const std::lock_guard lock(modules.mutex);
    if (const auto provided = modules.provided.find({name, symbol}); provided != modules.provided.end()) {
        if (provided->second) return {provided->second, QString()};
    }
    auto& library = modules.libraries[name];
    if (!library) {
        library = std::make_unique<QLibrary>(folder() + QLatin1Char('/') + QString::fromLatin1(name) +
                                             QStringLiteral(".so"));
        library->load();
    }
    if (!library->isLoaded()) return {nullptr, library->errorString()};
    if (const auto function = library->resolve(symbol)) return {function, QString()};
    return {nullptr, library->errorString()};
}

} // namespace OnDemandModule
