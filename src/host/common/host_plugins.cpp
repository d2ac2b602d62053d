#include "host_plugins.h"

namespace {

// The application serves these features itself (Qt's file dialogs, its sign-in client, its printer
// and PDF code, the desktop share sheet...), so a registration has nothing to add to the registrar.
void servedByTheApplication(TvPluginRegistrar*) {}

struct HostPlugin {
    const char* name;
    void (*registerWith)(TvPluginRegistrar*);
};

constexpr HostPlugin plugins[] = {
    {"file_picker", servedByTheApplication},  {"cloud_auth", servedByTheApplication},
    {"cloud_core", servedByTheApplication},   {"gallery_saver", servedByTheApplication},
    {"permissions", servedByTheApplication},  {"thermal_printer", servedByTheApplication},
    {"printing", servedByTheApplication},     {"share_sheet", servedByTheApplication},
    {"url_launcher", servedByTheApplication},
};

} // namespace

const char* registerHostPlugins(TvEngine* engine, GetRegistrar getRegistrar)
{
    for (const HostPlugin& plugin : plugins) {
        TvPluginRegistrar* registrar = getRegistrar(engine, plugin.name);
        if (!registrar) return plugin.name;
        plugin.registerWith(registrar);
    }
    return nullptr;
}
