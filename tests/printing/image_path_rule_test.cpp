// An image path from the back end is fetched only when it is an http(s) address and never opened as
// a file: only a file the user picked in this run is read. The same table holds for every consumer
// of such paths: the receipt logo (printed and PDF), the on-screen receipt and the avatar fetch.
#include "services/printing/printer_service.h"
#include "utils/image_paths.h"
#include "widgets/image_picker.h"
#include "widgets/receipt_preview_widget.h"

#include "printing/logo_server.h"
#include "support/await.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Source { Address, PickedFile, BackEndFile, UncPath, BackslashUncPath, FileUrl };

struct Consumer {
    const char* name;
    std::function<bool(const QString&)> obtainsImage;
    bool fetchesAddresses;
    bool readsPickedFiles;
};

QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

class ImagePathRule : public ::testing::TestWithParam<Consumer> {
protected:
    void SetUp() override
    {
        // The logo cache lives in the temporary folder: a fresh one per test.
        _savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", _tmp.path().toUtf8());
        _server.answers["/logo.png"] = {200, png()};
        for (const char* name : {"picked.png", "stored.png"}) {
            QFile file(_files.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(png());
        }
        rememberPickedImageFile(_files.filePath("picked.png"));
    }
    void TearDown() override
    {
        if (_savedTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", _savedTmp);
    }

    QString path(Source source) const
    {
        const QString stored = _files.filePath("stored.png");
        switch (source) {
        case Source::Address: return _server.url("/logo.png");
        case Source::PickedFile: return _files.filePath("picked.png");
        case Source::BackEndFile: return stored;
        // On this machine "//host/share" names a local folder: the file really exists there.
        case Source::UncPath: return QStringLiteral("/") + stored;
        case Source::BackslashUncPath: return QStringLiteral("\\\\127.0.0.1\\share\\stored.png");
        case Source::FileUrl: return QStringLiteral("file://") + stored;
        }
        return {};
    }

    QTemporaryDir _tmp;
    QTemporaryDir _files;
    QByteArray _savedTmp;
    LogoServer _server;
};

TEST_P(ImagePathRule, FetchesAddressesAndReadsOnlyPickedFiles)
{
    const Consumer& consumer = GetParam();
    struct Case {
        Source source;
        const char* name;
    };
    for (const Case& c :
         {Case{Source::Address, "http address"}, Case{Source::PickedFile, "picked file"},
          Case{Source::BackEndFile, "local path from the back end"}, Case{Source::UncPath, "UNC path"},
          Case{Source::BackslashUncPath, "UNC path with backslashes"}, Case{Source::FileUrl, "file URL"}}) {
        SCOPED_TRACE(c.name);
        const bool expected = c.source == Source::Address      ? consumer.fetchesAddresses
                              : c.source == Source::PickedFile ? consumer.readsPickedFiles
                                                               : false;
        EXPECT_EQ(consumer.obtainsImage(path(c.source)), expected);
    }
    EXPECT_EQ(_server.hits.value("/logo.png") > 0, consumer.fetchesAddresses);
}

INSTANTIATE_TEST_SUITE_P(
    Consumers, ImagePathRule,
    ::testing::Values(
        Consumer{"ReceiptLogo",
                 [](const QString& path) { return test::await(PrinterService::_resolveLogoBytes(path)).has_value(); },
                 true, true},
        Consumer{"OnScreenReceipt",
                 [](const QString& path) {
                     ReceiptInputs inputs;
                     inputs.showLogo = true;
                     inputs.logoPath = path;
                     ReceiptPreviewWidget preview(inputs);
                     const auto* logo = preview.findChild<QLabel*>("receiptLogo");
                     return logo && logo->property("kind").toString() == "image";
                 },
                 false, true},
        Consumer{"AvatarFetch", [](const QString& path) { return !test::await(fetchNetworkImage(path)).isNull(); },
                 true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
