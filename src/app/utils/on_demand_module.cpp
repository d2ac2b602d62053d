#include "utils/on_demand_module.h"

#include "utils/native_module.h"

#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, OnDemandModule::Function> provided;
    std::map<std::string, std::unique_ptr<QLibrary>> libraries; // loaded or failed, by name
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
    // The file that holds this function (the application library, not the program that loaded it),
    // by its full path: the name a program was started by may be relative to a directory since left.
    const QString file = NativeModule::fileHolding(reinterpret_cast<const void*>(&folder));
    if (file.isEmpty()) return QString();
    return QFileInfo(file).absolutePath() + QStringLiteral("/modules");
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
    const auto provided = modules.provided.find({name, symbol});
    if (provided != modules.provided.end() && provided->second) return {provided->second, QString()};
    auto& library = modules.libraries[name];
    if (!library) {
        library = std::make_unique<QLibrary>(folder() + QLatin1Char('/') + QString::fromLatin1(name)
                                             + NativeModule::suffix());
        library->load();
    }
    if (!library->isLoaded()) return {nullptr, library->errorString()};
    if (const auto function = library->resolve(symbol)) return {function, QString()};
    return {nullptr, QStringLiteral("%1 has no function %2").arg(library->fileName(), QString::fromLatin1(symbol))};
}

} // namespace OnDemandModule
