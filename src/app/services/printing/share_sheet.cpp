#include "services/printing/share_sheet.h"

namespace {
std::shared_ptr<ShareSheet>& sharedSheet()
{
    static std::shared_ptr<ShareSheet> sheet;
    return sheet;
}
} // namespace

std::shared_ptr<ShareSheet> ShareSheet::instance()
{
    return sharedSheet();
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet)
{
    sharedSheet() = std::move(sheet);
}
