/*
 * Holds the process-wide GallerySaver and UrlLauncher in function-local statics, each created on
 * first use; instance() returns whatever setInstance last stored, and null until then.
 */
#include "services/platform_services.h"

#include <QUrl>

namespace {

std::shared_ptr<GallerySaver>& sharedSaver()
{
    static std::shared_ptr<GallerySaver> saver;
    return saver;
}

std::shared_ptr<UrlLauncher>& sharedLauncher()
{
    static std::shared_ptr<UrlLauncher> launcher;
    return launcher;
}

} // namespace

std::shared_ptr<GallerySaver> GallerySaver::instance()
{
    return sharedSaver();
}

void GallerySaver::setInstance(std::shared_ptr<GallerySaver> saver)
{
    sharedSaver() = std::move(saver);
}

std::shared_ptr<UrlLauncher> UrlLauncher::instance()
{
    return sharedLauncher();
}

void UrlLauncher::setInstance(std::shared_ptr<UrlLauncher> launcher)
{
    sharedLauncher() = std::move(launcher);
}
