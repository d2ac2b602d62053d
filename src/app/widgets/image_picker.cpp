/*
 * Picks an image file through an awaited file dialog, turns a picked file into the bytes an upload
 * sends, and fetches images by address. pickImageFile waits on a DialogEnd that fires when the
 * dialog either finishes or is destroyed, then passes the chosen path to rememberPickedImageFile.
 * readPickedImageForUpload reads only a path that isPickedImageFile accepts. fetchNetworkImage
 * turns every failure into a null pixmap.
 */
#include "widgets/image_picker.h"

#include "services/image_fetcher.h"

#include <QCoroSignal>
#include <QDebug>
#include <QFileDialog>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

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
        // A dialog deleted with its parent never emits finished, so its destruction is reported as
        // a rejection and the awaiting coroutine still resumes.
        connect(dialog, &QObject::destroyed, this, [this] { emit ended(QDialog::Rejected); });
    }
signals:
    void ended(int result);
};

} // namespace

QCoro::Task<std::optional<QString>> pickImageFile(QWidget* parent, ImageSource source)
{
    if (source == ImageSource::Camera) throw std::runtime_error("Kamera tidak tersedia di perangkat ini");

    QPointer<QFileDialog> dialog = new QFileDialog(parent, QStringLiteral("Pilih Gambar"));
    dialog->setObjectName(QStringLiteral("imageFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(QStringLiteral("Gambar (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures.first()).isDir()) dialog->setDirectory(pictures.first());

    // Owned by the coroutine frame rather than parented to the dialog, so the helper and its ended
    // signal survive the dialog's deletion.
    auto end = std::make_unique<DialogEnd>(dialog.data());
    dialog->open();
    const auto result = co_await qCoro(end.get(), &DialogEnd::ended);
    // The parent took the dialog down while it was open: answered as a cancel.
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // The selection is read first; deleteLater keeps the dialog alive until control returns to the
    // event loop.
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    const QString path = files.first();
    // A selected path that no longer exists or is not a regular file answers none.
    if (!QFileInfo(path).isFile()) co_return std::nullopt;
    rememberPickedImageFile(path);
    co_return path;
}

QByteArray readPickedImageForUpload(const QString& path)
{
    // 5 × 1024 × 1024 = 5,242,880 bytes; the early refusal below is four times that, 20,971,520
    // bytes.
    constexpr qint64 maxBytes = 5 * 1024 * 1024;
    if (!isPickedImageFile(path)) throw std::runtime_error("Foto tidak dipilih dari perangkat ini");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Foto tidak dapat dibaca: " + file.errorString().toStdString());
    // A bitmap may shrink once encoded as PNG; anything far beyond the cap is refused unread.
    if (file.size() > 4 * maxBytes) throw std::runtime_error("Foto lebih besar dari 5 MB");
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is read before the image is decoded, as the reader detects it from the buffer's
    // contents. An 8 MB BMP passes the 20 MB check, is decoded, re-encoded as PNG and only then
    // measured against 5 MB.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("File yang dipilih bukan gambar yang dapat dibaca");
    if (format != "png" && format != "jpeg" && format != "gif") {
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        bytes = png;
    }
    if (bytes.size() > maxBytes) throw std::runtime_error("Foto lebih besar dari 5 MB");
    return bytes;
}

QCoro::Task<QPixmap> fetchNetworkImage(QString address)
{
    // An address that is not remote answers a null pixmap without any fetch.
    if (!isRemoteImageAddress(address)) co_return QPixmap();
    try {
        const QByteArray bytes = co_await fetchImageBytes(address);
        QPixmap pixmap;
        // Bytes that do not decode leave the pixmap null, the same answer as a failed fetch.
        pixmap.loadFromData(bytes);
        co_return pixmap;
    } catch (const std::exception& e) {
        qDebug().noquote() << "Gambar tidak dimuat:" << e.what();
        co_return QPixmap();
    }
}

#include "image_picker.moc"
