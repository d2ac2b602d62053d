/*
 * Keeps the process-wide share sheet in a function-local static that stays empty until setInstance
 * is called; the four-argument shareFile drops its subject and text and forwards to the
 * two-argument override.
 */
#include "services/printing/share_sheet.h"

namespace {
std::shared_ptr<ShareSheet>& sharedSheet()
{
    static std::shared_ptr<ShareSheet> sheet;
    return sheet;
}
} // namespace

QCoro::Task<> ShareSheet::shareFile(QString filePath, QString fileName, QString subject, QString text)
{
    Q_UNUSED(subject);
    Q_UNUSED(text);
    co_await shareFile(std::move(filePath), std::move(fileName));
}

std::shared_ptr<ShareSheet> ShareSheet::instance()
{
    return sharedSheet();
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet)
{
    sharedSheet() = std::move(sheet);
}
