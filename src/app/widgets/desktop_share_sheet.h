#pragma once

#include "services/printing/share_sheet.h"

// The desktop's stand-in for a share sheet: a save dialog proposing the document's name in the
// folder of the last save (the user's documents folder the first time); the document is copied
// where the user chooses and a green message says where. Cancelling is not an error; a failed copy
// throws. Title and file filter follow the file's type (a PDF receipt, a PNG member card).
class DesktopShareSheet : public ShareSheet {
public:
    // The preference holding the folder of the last save.
    static constexpr const char* lastFolderKey = "last_save_folder";

    using ShareSheet::shareFile;
    QCoro::Task<> shareFile(QString filePath, QString fileName) override;

    // Makes this the share sheet of every PrinterService (called once at start-up).
    static void install();
};
