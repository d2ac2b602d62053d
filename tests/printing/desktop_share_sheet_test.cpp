#include "widgets/desktop_share_sheet.h"

#include "support/await.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the save dialog once it is open: `choose` gets the dialog and accepts or rejects it.
void whenDialogOpens(std::function<void(QFileDialog*)> choose)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, choose] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->objectName() == "shareSaveDialog" && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                choose(dialog);
                return;
            }
        }
    });
    poll->start(10);
}

QString writeDocument(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("Struk_POS_42.pdf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("%PDF-1.3 receipt");
    return path;
}

TEST(DesktopShareSheet, SavesTheDocumentWhereTheUserChooses)
{
    QTemporaryDir source, target;
    const QString document = writeDocument(source);
    QString proposed;
    const QString chosen = target.filePath("struk.pdf");
    whenDialogOpens([&](QFileDialog* dialog) {
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    DesktopShareSheet sheet;
    test::await(sheet.shareFile(document, "Struk_POS_42.pdf"));
    EXPECT_TRUE(proposed.endsWith("/Struk_POS_42.pdf")) << proposed.toStdString();
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "%PDF-1.3 receipt");
}

TEST(DesktopShareSheet, CancellingIsNotAnError)
{
    QTemporaryDir source;
    const QString document = writeDocument(source);
    whenDialogOpens([](QFileDialog* dialog) { dialog->reject(); });
    DesktopShareSheet sheet;
    EXPECT_NO_THROW(test::await(sheet.shareFile(document, "Struk_POS_42.pdf")));
}

TEST(DesktopShareSheet, AMemberCardIsSavedAsAPictureWhateverTheGreeting)
{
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
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    DesktopShareSheet sheet;
    ShareSheet& any = sheet;
    test::await(any.shareFile(picture, "kartu_member_budi.png", "Kartu Member VIP", "Halo Budi!"));
    EXPECT_EQ(title, "Simpan Gambar");
    EXPECT_EQ(filter, "Gambar PNG (*.png)");
    QFile saved(chosen + ".png");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "\x89PNG card");
}

} // namespace
