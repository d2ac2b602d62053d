// The one image download: which addresses it takes, and its time-out, size cap, redirects and
// cookies against loopback servers that stall, send too much or redirect.
#include "services/image_fetcher.h"
#include "support/await.h"
#include "support/raw_http_server.h"
#include "utils/errors.h"
#include "utils/image_paths.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;

QString imageAddress(const RawHttpServer& server, const char* path = "/uploads/menu.png")
{
    // Builds a plain-http loopback address from the server's port and a path, so each test reaches
    // its own server.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path));
}

RawHttpServer::Reply image(QByteArray body, int status = 200)
{
    // Every reply from this helper claims image/png; only the status and the body vary between
    // tests.
    RawHttpServer::Reply r;
    r.status = status;
    r.contentType = "image/png";
    r.body = std::move(body);
    return r;
}

// The error text of a fetch that must fail.
std::string fetchFailure(QString address, ImageFetchLimits limits = {})
{
    // The fetch's NetworkError text is returned. A fetch that succeeds is recorded as a test
    // failure and gives an empty string, so the caller's comparison fails as well.
    try {
        test::await(fetchImageBytes(std::move(address), limits));
    } catch (const NetworkError& e) {
        return e.what();
    }
    ADD_FAILURE() << "the fetch succeeded";
    return {};
}

class RefusedAddress : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedAddress, IsNeverOpened)
{
    const QString address = QString::fromUtf8(GetParam());
    EXPECT_FALSE(isRemoteImageAddress(address));
    EXPECT_EQ(fetchFailure(address), "Alamat gambar harus http atau https");
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedAddress,
                         ::testing::Values("/etc/hostname", "file:///etc/hostname", "//fileserver/share/logo.png",
                                           "\\\\fileserver\\share\\logo.png", "ftp://127.0.0.1/logo.png", "", "http://",
                                           "C:/Users/kasir/logo.png", "httpfoto/menu.png"));

TEST(ImageFetcher, AnswersTheBodyAndSendsNoCookieItWasGiven)
{
    RawHttpServer server;
    auto first = image("PNG-1");
    first.extraHeaders = {{"Set-Cookie", "session=abc; Path=/"}};
    server.queueReply(first);
    server.queueReply(image("PNG-2"));
    EXPECT_EQ(test::await(fetchImageBytes(imageAddress(server))), QByteArray("PNG-1"));
    EXPECT_EQ(test::await(fetchImageBytes(QStringLiteral("HTTP://127.0.0.1:%1/x.png").arg(server.port()))),
              QByteArray("PNG-2"));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
    EXPECT_EQ(server.requests()[1].path, QByteArray("/x.png"));
}

TEST(ImageFetcher, AStalledServerEndsInTheTimeOut)
{
    RawHttpServer server;
    server.setAnswering(false);
    const auto started = std::chrono::steady_clock::now();
    // The limits begin with the time-out (300 ms here). The message gives it in whole seconds, so
    // 300 ms reads as "1 detik", and the fetch must end well inside 10 s.
    EXPECT_EQ(fetchFailure(imageAddress(server), {300ms, 10s, 1024}), "Server tidak menjawab dalam 1 detik");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(ImageFetcher, ABodyOverTheCapIsRefusedAndOneAtTheCapTaken)
{
    RawHttpServer server;
    server.queueReply(image(QByteArray(2048, 'x')));
    server.queueReply(image(QByteArray(2049, 'x')));
    // With a cap of 2048, a body of exactly 2048 bytes is taken and one of 2049 is refused. The
    // message gives the cap in KiB: 2048 / 1024 = 2.
    EXPECT_EQ(test::await(fetchImageBytes(imageAddress(server), {5s, 10s, 2048})).size(), 2048);
    EXPECT_EQ(fetchFailure(imageAddress(server), {5s, 10s, 2048}), "Jawaban server terlalu besar (lebih dari 2 KiB)");
    EXPECT_EQ(ImageFetchLimits{}.maxBytes, 5 * 1024 * 1024);
    EXPECT_EQ(ImageFetchLimits{}.timeout, 15s);
}

TEST(ImageFetcher, ABodyWithoutALengthIsCutAtTheCap)
{
    // Announces no length and keeps sending until the client gives up.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    qint64 sent = 0;
    // Port 0 picks a free port. On the first request data, the socket sends headers with no
    // Content-Length, then 64 blocks of 64 KiB (4 MiB), far beyond the 100 KiB cap, so the fetch
    // must stop at the cap instead of waiting for the close.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &sent] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < 64; ++i) sent += socket->write(QByteArray(64 * 1024, 'x'));
            socket->disconnectFromHost();
        });
    });
    EXPECT_EQ(fetchFailure(QStringLiteral("http://127.0.0.1:%1/big.png").arg(server.serverPort()),
                           {5s, 10s, 100 * 1024}),
              "Jawaban server terlalu besar (lebih dari 100 KiB)");
}

TEST(ImageFetcher, RedirectsGoOnlyToHttpsOrLoopback)
{
    RawHttpServer server;
    // A redirect back to the same loopback server is followed. A redirect to a plain-http host
    // that is not loopback is refused with the https message.
    auto toLoopback = image({}, 302);
    toLoopback.extraHeaders = {{"Location", imageAddress(server, "/moved.png").toUtf8()}};
    server.queueReply(toLoopback);
    server.queueReply(image("MOVED"));
    EXPECT_EQ(test::await(fetchImageBytes(imageAddress(server))), QByteArray("MOVED"));

    auto elsewhere = image({}, 302);
    elsewhere.extraHeaders = {{"Location", "http://images.example.invalid/menu.png"}};
    server.queueReply(elsewhere);
    EXPECT_EQ(fetchFailure(imageAddress(server)), "Alamat server harus memakai https");
}

TEST(ImageFetcher, AStatusOtherThanSuccessIsAFailure)
{
    RawHttpServer server;
    // A 404 reply fails, and the message carries the status code.
    server.setReply(image("not found", 404));
    EXPECT_EQ(fetchFailure(imageAddress(server)), "Gambar tidak dapat diunduh (HTTP 404)");
}

} // namespace
