#pragma once

// Answering an open file dialog (Qt's own widgets, as under the offscreen platform) as its user does.

#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace test {

// Types `path` into the dialog's file name field and accepts. QFileDialog::selectFile is no stand-in:
// once the dialog's window is active its name field has the focus, and selectFile leaves the field
// to the user, so the dialog would answer the name it proposed or none, depending on whether the
// window's activation came before the call.
inline void chooseFile(QFileDialog* dialog, const QString& path)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << "not Qt's own file dialog";
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // protected in QFileDialog, public in QDialog
}

} // namespace test
