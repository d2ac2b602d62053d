#include "widgets/image_picker.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

// Outlives the dialog: reports its end whether it finished or was destroyed with its parent,
// so the awaiting coroutine always resumes.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    explicit DialogEnd(QDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, &DialogEnd::ended);
        connect(dialog, &QObject::destroyed, this, [this] { emit ended(QDialog::Rejected); });
    }
signals:
    void ended(int result);
};

} // namespace

QCoro::Task<std::optional<QString>> pickImageFile(QWidget* parent, ImageSource source)
{
    if (source == ImageSource::Camera)
        throw std::runtime_error("Kamera tidak tersedia di perangkat ini");

    QPointer<QFileDialog> dialog = new QFileDialog(parent, QStringLiteral("Pilih Gambar"));
    dialog->setObjectName(QStringLiteral("imageFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(QStringLiteral("Gambar (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures.first()).isDir()) dialog->setDirectory(pictures.first());

    auto end = std::make_unique<DialogEnd>(dialog.data());
    dialog->open();
    const auto result = co_await qCoro(end.get(), &DialogEnd::ended);
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    const QString path = files.first();
    if (!QFileInfo(path).isFile()) co_return std::nullopt;
    rememberPickedImageFile(path);
    co_return path;
}

QCoro::Task<QPixmap> fetchNetworkImage(QString address)
{
    if (!isRemoteImageAddress(address)) co_return QPixmap();
    try {
        static QNetworkAccessManager* manager = new QNetworkAccessManager();
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(co_await manager->get(request));
        QPixmap pixmap;
        if (reply && reply->error() == QNetworkReply::NoError) pixmap.loadFromData(reply->readAll());
        co_return pixmap;
    } catch (...) {
        co_return QPixmap();
    }
}

#include "image_picker.moc"
