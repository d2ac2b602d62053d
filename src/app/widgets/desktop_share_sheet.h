#pragma once

#include "services/printing/share_sheet.h"

// The desktop's stand-in for a share sheet: a save dialog proposing the document's name in the
// user's documents folder; the document is copied where the user chooses. Cancelling is not an
// error. Title and file filter follow the file's type (a PDF receipt, a PNG member card).
class DesktopShareSheet : public ShareSheet {
public:
    using ShareSheet::shareFile;
    QCoro::Task<> shareFile(QString filePath, QString fileName) override;

    // Makes this the share sheet of every PrinterService (called once at start-up).
    static void install();
};
