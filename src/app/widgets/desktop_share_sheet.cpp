#include "widgets/desktop_share_sheet.h"

#include "utils/preferences.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <stdexcept>

namespace {

struct SaveKind {
    QString title;
    QString filter;
    QString saved; // the confirmation, followed by where the file went
};

SaveKind saveKindOf(const QString& suffix)
{
    if (suffix == QLatin1String("pdf"))
        return {QStringLiteral("Simpan Struk"), QStringLiteral("Dokumen PDF (*.pdf)"),
                QStringLiteral("Struk tersimpan: ")};
    if (suffix == QLatin1String("png"))
        return {QStringLiteral("Simpan Gambar"), QStringLiteral("Gambar PNG (*.png)"),
                QStringLiteral("Gambar tersimpan: ")};
    const QString saved = QStringLiteral("Berkas tersimpan: ");
    if (suffix.isEmpty()) return {QStringLiteral("Simpan Berkas"), QStringLiteral("Semua berkas (*)"), saved};
    return {QStringLiteral("Simpan Berkas"), QStringLiteral("Berkas %1 (*.%2)").arg(suffix.toUpper(), suffix), saved};
}

// The folder of the last save while it exists, else the documents folder, else the home folder: a
// folder that does not exist would open the dialog in the program's working folder.
QString startFolder()
{
    if (const auto last = Preferences::getString(QLatin1String(DesktopShareSheet::lastFolderKey));
        last && QFileInfo(*last).isDir())
        return *last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

} // namespace

QCoro::Task<> DesktopShareSheet::shareFile(QString filePath, QString fileName)
{
    const QString folder = startFolder();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const SaveKind kind = saveKindOf(suffix);
    // A window that is already closing (a dialog on its way out) must not own the save dialog: its
    // deletion would take the save dialog with it.
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (owner && !owner->isVisible()) owner = nullptr;
    QPointer<QFileDialog> dialog = new QFileDialog(owner, kind.title, QDir(folder).filePath(fileName), kind.filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    dialog->setObjectName(QStringLiteral("shareSaveDialog"));
    const int result = co_await showDialog(dialog);
    if (!dialog) co_return;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty()) co_return;

    const QString target = chosen.constFirst();
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(filePath).absoluteFilePath()) co_return;
    if (QFile::exists(target) && !QFile::remove(target))
        throw std::runtime_error("Tidak dapat menimpa " + target.toStdString());
    if (!QFile::copy(filePath, target)) throw std::runtime_error("Gagal menyimpan " + target.toStdString());

    try {
        Preferences::setString(QLatin1String(lastFolderKey), QFileInfo(target).absolutePath());
    } catch (const std::exception& e) {
        // The copy is saved; only the next dialog's folder is not remembered.
        qWarning().noquote() << "save folder not remembered:" << e.what();
    }
    // Over the dialog the save came from (a sale's success dialog), not behind it.
    QWidget* host = owner ? owner.data() : QApplication::activeWindow();
    if (host) SnackBar::showOnTop(host, kind.saved + QDir::toNativeSeparators(target), SnackBar::Success);
}

void DesktopShareSheet::install()
{
    ShareSheet::setInstance(std::make_shared<DesktopShareSheet>());
}
