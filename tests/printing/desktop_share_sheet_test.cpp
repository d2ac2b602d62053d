/*
 * Drives DesktopShareSheet's save flow through its real file dialog: whenDialogOpens starts a
 * timer that finds the dialog and answers it, and test::await then blocks on shareFile until the
 * dialog closes. For that reason the answer must be arranged before the await, because nothing
 * after the await runs while the dialog is open. The tests check the proposed file name, the
 * folder the dialog starts in, the confirmation snack bar, the error from a failed copy,
 * cancelling, and the PNG filter for pictures. test::TempHome gives each save a fresh home folder,
 * because the last folder used is kept in the preferences.
 */
#include "widgets/desktop_share_sheet.h"

#include "support/await.h"
#include "support/file_dialog.h"
#include "support/temp_home.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the save dialog once it is open and active, as its user meets it: `choose` gets the dialog
// and accepts or rejects it.
void whenDialogOpens(std::function<void(QFileDialog*)> choose)
{
    // The timer has no parent. It deletes itself with deleteLater once it has found the dialog.
    auto* poll = new QTimer;
    // choose is copied into the lambda, so the caller's function object may go out of scope. Using
    // poll as the context ends the connection when the timer is deleted.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, choose] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            // Waiting until the dialog is the active window means it is answered only once it can
            // take input. Other top-level widgets, such as a test's own window, are passed over.
            if (dialog && dialog->objectName() == "shareSaveDialog" && dialog->isActiveWindow()) {
                // Stopped before choose runs, so no later tick answers the same dialog a second
                // time.
                poll->stop();
                poll->deleteLater();
                choose(dialog);
                return;
            }
        }
    });
    // Ticks every 10 ms, but only while an event loop runs, such as the one that keeps the await
    // or the dialog going.
    poll->start(10);
}

QString writeDocument(const QTemporaryDir& dir)
{
    // The file is closed when the QFile is destroyed at the end of the function, so its bytes are
    // on disk before the caller shares it.
    const QString path = dir.filePath("Struk_POS-000042.pdf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("%PDF-1.3 receipt");
    return path;
}

TEST(DesktopShareSheet, SavesTheDocumentWhereTheUserChooses)
{
    test::TempHome home; // the save remembers its folder in the preferences
    QTemporaryDir source, target;
    const QString document = writeDocument(source);
    QString proposed;
    const QString chosen = target.filePath("struk.pdf");
    whenDialogOpens([&](QFileDialog* dialog) {
        // The first selected file is the proposed name joined to the folder the dialog opened in.
        proposed = dialog->selectedFiles().value(0);
        test::chooseFile(dialog, chosen);
    });
    DesktopShareSheet sheet;
    test::await(sheet.shareFile(document, "Struk_POS-000042.pdf"));
    EXPECT_TRUE(proposed.endsWith("/Struk_POS-000042.pdf")) << proposed.toStdString();
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "%PDF-1.3 receipt");
}

// The folder the save dialog opens in; it then saves to `target`, or cancels without one.
QString folderOfNextDialog(const QString& document, const QString& target = {})
{
    QString folder;
    // folder is captured by reference. This is valid because the await below returns only after
    // the dialog has been answered.
    whenDialogOpens([&folder, target](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        if (target.isEmpty()) {
            dialog->reject();
            return;
        }
        test::chooseFile(dialog, target);
    });
    DesktopShareSheet sheet;
    test::await(sheet.shareFile(document, "Struk_POS-000042.pdf"));
    return QFileInfo(folder).canonicalFilePath();
}

TEST(DesktopShareSheet, OpensWhereTheLastSaveWentElseInTheDocumentsOrTheHomeFolder)
{
    test::TempHome home;
    QTemporaryDir source;
    const QString document = writeDocument(source);
    const QDir homeDir(home.path());
    const QString documents = homeDir.filePath("Documents");
    const QString march = homeDir.filePath("Struk Maret");
    ASSERT_TRUE(QDir().mkpath(march));

    // A new user without a documents folder: the home folder, never the program's working folder.
    EXPECT_EQ(folderOfNextDialog(document), QFileInfo(home.path()).canonicalFilePath());
    ASSERT_TRUE(QDir().mkpath(documents));
    // Documents now exists and nothing is remembered yet, so the dialog opens there. Saving into
    // the other folder makes that folder the remembered one.
    EXPECT_EQ(folderOfNextDialog(document, march + "/struk.pdf"), QFileInfo(documents).canonicalFilePath());
    // This dialog is cancelled, so the remembered folder stays for the check after it.
    EXPECT_EQ(folderOfNextDialog(document), QFileInfo(march).canonicalFilePath());
    // A remembered folder that is gone is passed over.
    ASSERT_TRUE(QDir(march).removeRecursively());
    EXPECT_EQ(folderOfNextDialog(document), QFileInfo(documents).canonicalFilePath());
}

TEST(DesktopShareSheet, ASaveIsConfirmedWithItsPathAndAFailedOneThrows)
{
    test::TempHome home;
    QTemporaryDir source, target;
    const QString document = writeDocument(source);
    // The shown, active window gives the snack bar a place to appear; SnackBar::current looks the
    // bar up on this window.
    QWidget window;
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QString chosen = target.filePath("struk.pdf");
    folderOfNextDialog(document, chosen);
    ASSERT_TRUE(QFile::exists(chosen));
    SnackBar* bar = SnackBar::current(&window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind(), SnackBar::Success);
    // The path is shown with native separators, which on Linux are the same slashes.
    EXPECT_EQ(bar->text(), "Struk tersimpan: " + QDir::toNativeSeparators(chosen));
    // Dismissed so that the later check for no bar concerns only the failed save.
    bar->dismiss();

    // A folder that is not there: the copy fails with the place in its text, and nothing says saved.
    const QString missing = target.filePath("hilang/struk.pdf");
    try {
        folderOfNextDialog(document, missing);
        ADD_FAILURE() << "a failed copy must throw";
    } catch (const std::runtime_error& e) {
        // The message is checked for the missing folder's name.
        EXPECT_TRUE(QString::fromStdString(e.what()).contains("hilang")) << e.what();
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(SnackBar::current(&window), nullptr);
}

TEST(DesktopShareSheet, CancellingIsNotAnError)
{
    QTemporaryDir source;
    const QString document = writeDocument(source);
    // Rejecting closes the dialog without a file, and shareFile then completes normally.
    whenDialogOpens([](QFileDialog* dialog) { dialog->reject(); });
    DesktopShareSheet sheet;
    EXPECT_NO_THROW(test::await(sheet.shareFile(document, "Struk_POS-000042.pdf")));
}

TEST(DesktopShareSheet, AMemberCardIsSavedAsAPictureWhateverTheGreeting)
{
    test::TempHome home; // the save remembers its folder in the preferences
    QTemporaryDir source, target;
    const QString picture = source.filePath("kartu_member_budi.png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG card");
    }
    QString title, filter;
    const QString chosen = target.filePath("kartu");
    whenDialogOpens([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        test::chooseFile(dialog, chosen);
    });
    DesktopShareSheet sheet;
    // Called through the ShareSheet base, as a caller holding any share sheet would.
    ShareSheet& any = sheet;
    // The title and greeting appear neither in the dialog title nor in the saved file.
    test::await(any.shareFile(picture, "kartu_member_budi.png", "Kartu Member VIP", "Halo Budi!"));
    EXPECT_EQ(title, "Simpan Gambar");
    EXPECT_EQ(filter, "Gambar PNG (*.png)");
    // The chosen name has no extension, so ".png" is added to match the PNG filter.
    QFile saved(chosen + ".png");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "\x89PNG card");
}

} // namespace
