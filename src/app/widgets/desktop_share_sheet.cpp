#include "widgets/desktop_share_sheet.h"

#include "widgets/dialogs.h"

#include <QApplication>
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
};

SaveKind saveKindOf(const QString& suffix)
{
    if (suffix == QLatin1String("pdf")) return {QStringLiteral("Simpan Struk"), QStringLiteral("Dokumen PDF (*.pdf)")};
    if (suffix == QLatin1String("png")) return {QStringLiteral("Simpan Gambar"), QStringLiteral("Gambar PNG (*.png)")};
    if (suffix.isEmpty()) return {QStringLiteral("Simpan Berkas"), QStringLiteral("Semua berkas (*)")};
    return {QStringLiteral("Simpan Berkas"), QStringLiteral("Berkas %1 (*.%2)").arg(suffix.toUpper(), suffix)};
}

} // namespace

QCoro::Task<> DesktopShareSheet::shareFile(QString filePath, QString fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();

    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const SaveKind kind = saveKindOf(suffix);
    // A window that is already closing (a dialog on its way out) must not own the save dialog: its
    // deletion would take the save dialog with it.
    QWidget* owner = QApplication::activeWindow();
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
}

void DesktopShareSheet::install()
{
    ShareSheet::setInstance(std::make_shared<DesktopShareSheet>());
}
