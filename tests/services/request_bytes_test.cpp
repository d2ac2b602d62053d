// What goes over the wire, checked byte by byte against a recording server on loopback.
#include "api_service_peer.h"

#include "modules/network/safe_address.h"
#include "services/api_config.h"
#include "services/http_transport.h"
#include "services/network_module.h"
#include "support/await.h"
#include "support/module_guard.h"
#include "support/raw_http_server.h"
#include "server_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace {

using test::RawHttpServer;

// One row of the form-encoding table: the pairs handed to formEncodeQuery and the exact text it
// must produce.
struct QueryCase {
    QueryPairs pairs;
    const char* encoded;
};

// Each value given to INSTANTIATE_TEST_SUITE_P below runs EncodesLikeAnHtmlForm once, reachable
// through GetParam().
class FormQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(FormQuery, EncodesLikeAnHtmlForm)
{
    // Both sides are compared as std::string, so a mismatch prints the two texts in full.
    EXPECT_EQ(formEncodeQuery(GetParam().pairs).toStdString(), GetParam().encoded);
}

// Traced from the cases: a literal '+' becomes %2B so it is not read back as a space, a space
// becomes '+', é goes out as its UTF-8 bytes %C3%A9, an empty value leaves a bare key with no '='
// ("table_name"), and the unreserved -._~ and alphanumerics pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, FormQuery,
    ::testing::Values(QueryCase{{{"email", "a+b@x.id"}}, "email=a%2Bb%40x.id"},
                      QueryCase{{{"table_name", "Meja Dua"}, {"status", "Menunggu"}},
                                "table_name=Meja+Dua&status=Menunggu"},
                      QueryCase{{{"menu_name", QString::fromUtf8("Es Teh (Manis, Jumbo) é/&=?#%")}},
                                "menu_name=Es+Teh+%28Manis%2C+Jumbo%29+%C3%A9%2F%26%3D%3F%23%25"},
                      QueryCase{{{"branch_id", "3"}, {"table_name", ""}, {"status", "Menunggu"}},
                                "branch_id=3&table_name&status=Menunggu"},
                      QueryCase{{{"start", "2024-05-01T00:00:00.000"}}, "start=2024-05-01T00%3A00%3A00.000"},
                      QueryCase{{{"k", "-._~AZaz09"}}, "k=-._~AZaz09"}));

using RequestBytes = ServerTest;

// Every verb carries exactly the two JSON headers and nothing that names a caller.
void expectJsonHeadersOnly(const test::RawRequest& request)
{
    // Both headers are expected on every verb, including the GET and DELETE tests whose bodies are
    // empty.
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // These are the headers that would carry a session or credentials, and none may appear.
    for (const char* name : {"Cookie", "Authorization", "Proxy-Authorization"})
        EXPECT_FALSE(request.hasHeader(name)) << name;
}

TEST_F(RequestBytes, GetSendsPathQueryAndHeadersButNoBody)
{
    server.setReply(reply(R"({"success":true,"data":null})"));
    // A "data":null envelope is read as an empty optional, not as an error.
    EXPECT_FALSE(test::await(ApiService::getUserByEmail(QStringLiteral("a+b c@x.id"))).has_value());
    // only() adds a failure unless exactly one request was recorded, and it still returns the last
    // one.
    const auto& request = only();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/api.php/users");
    EXPECT_EQ(request.query, "email=a%2Bb+c%40x.id");
    EXPECT_TRUE(request.body.isEmpty());
    expectJsonHeadersOnly(request);
}

TEST_F(RequestBytes, NoFiltersMeansNoQuestionMark)
{
    server.setReply(reply(R"({"success":true,"data":[]})"));
    EXPECT_TRUE(test::await(ApiService::getSavedPrinters()).empty());
    // The target is the path plus any query; hasQuery tells a missing '?' from an empty query, and
    // this test expects no '?' at all.
    EXPECT_EQ(only().target, "/api/api.php/saved_printers");
    EXPECT_FALSE(only().hasQuery);
}

TEST_F(RequestBytes, PostBodyKeepsKeyOrderAndSendsNull)
{
    User user;
    user.accountName = QStringLiteral("Budi");
    user.email = QStringLiteral("budi@x.id");
    user.password = QStringLiteral("rahasia");
    user.restaurantName = QString::fromUtf8("Warung Béé");
    user.createdAt = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12, 345));
    // The reply deliberately differs from what was sent; only the id taken from it is checked
    // below.
    server.setReply(reply(R"({"success":true,"data":{"id":7,"account_name":"Budi","email":"budi@x.id",
        "password":"","restaurant_name":"W","created_at":"2024-05-01T13:45:12.345","show_logo":1}})"));

    const User stored = test::await(ApiService::createUser(user));
    EXPECT_EQ(stored.id, 7);
    const auto& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/api.php/users");
    EXPECT_FALSE(request.hasQuery);
    expectJsonHeadersOnly(request);
    EXPECT_EQ(request.body.toStdString(),
              "{\"id\":null,\"account_name\":\"Budi\",\"email\":\"budi@x.id\",\"password\":\"rahasia\","
              "\"restaurant_name\":\"Warung B\xC3\xA9\xC3\xA9\",\"created_at\":\"2024-05-01T13:45:12.345\","
              "\"phone\":null,\"profile_image\":null,\"address\":null,\"footer\":null,\"show_logo\":1}");
}

// No reply is set, so each call gets the server's default answer; only the bodies that were sent
// matter here.
TEST_F(RequestBytes, OptionalKeysAreLeftOutWhenAbsent)
{
    // The std::nullopt argument leaves its key out entirely, so the body holds only user_id.
    test::await(ApiService::resetAllData(4, std::nullopt));
    // The body's key order follows the stored order (menu_item_id before user_id before
    // change_amount), not the argument order, and the nullopt argument again drops its key.
    test::await(ApiService::updateStock(-2, 11, QStringLiteral("sale"), 4, std::nullopt, 90));
    test::await(ApiService::updateStockLog(5));
    test::await(ApiService::updateStockLog(5, 3, QStringLiteral("koreksi")));
    const auto& requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, R"({"user_id":4})");
    EXPECT_EQ(requests[1].body,
              R"({"menu_item_id":11,"user_id":4,"change_amount":-2,"reason":"sale","transaction_id":90})");
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].path, "/api/api.php/stock/log/5");
    // Without optional arguments, the PUT still carries an empty JSON object rather than no body.
    EXPECT_EQ(requests[2].body, "{}");
    EXPECT_EQ(requests[3].body, R"({"note":"koreksi","change_amount":3})");
}

TEST_F(RequestBytes, DeleteWithFiltersSendsQueryAndNoBody)
{
    server.setReply(reply(R"({"success":true,"data":{"rows_affected":4}})"));
    EXPECT_EQ(test::await(ApiService::deleteRecipesByMenuId(12)), 4);
    const auto& request = only();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.target, "/api/api.php/recipes?menu_item_id=12");
    EXPECT_TRUE(request.body.isEmpty());
    expectJsonHeadersOnly(request);
}

TEST_F(RequestBytes, StatusIsNeverTested)
{
    // A 404 whose envelope says success is still read as success, and the missing data gives an
    // empty list.
    server.setReply(reply(R"({"success":true})", 404));
    EXPECT_TRUE(test::await(ApiService::getBranchesByUserId(1)).empty());
    // A 200 whose envelope says failure becomes an ApiException carrying the server's own message.
    server.setReply(reply(R"({"success":false,"message":"Cabang tidak ditemukan"})", 200));
    try {
        test::await(ApiService::getBranchById(3));
        FAIL() << "no error";
    } catch (const ApiException& e) {
        EXPECT_EQ(errorText(e), QStringLiteral("Cabang tidak ditemukan"));
    }
}

TEST_F(RequestBytes, CookiesAreNeitherStoredNorSent)
{
    auto first = reply(R"({"success":true,"data":[]})");
    // Only the first, queued reply sets a cookie; the second call is answered by the default
    // reply.
    first.extraHeaders = {{"Set-Cookie", "PHPSESSID=abc123; Path=/"}};
    server.queueReply(first);
    test::await(ApiService::getCategories(1));
    test::await(ApiService::getCategories(1));
    ASSERT_EQ(server.requests().size(), 2u);
    // The second request must not send back the cookie that the first reply set.
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

TEST_F(RequestBytes, NonFiniteNumberFailsBeforeSending)
{
    MenuItem item;
    item.userId = 1;
    item.name = QStringLiteral("Es Teh");
    // NaN has no JSON form, so serialising the item must throw before anything is sent.
    item.sellPrice = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(test::await(ApiService::createMenuItem(item)), FormatError);
    Json promo = {{"user_id", 1}, {"value", std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(test::await(ApiService::createPromo(promo)), FormatError);
    // An empty request log shows that both failures happened before any byte went to the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RequestBytes, SilentServerEndsInTimeOut)
{
    // The server accepts and records the request but never answers.
    server.setAnswering(false);
    setApiTransferTimeout(std::chrono::milliseconds(300));
    try {
        // The await limit of ten seconds is far past the 300 ms transfer timeout, so the client's
        // own timeout is what has to end the wait.
        test::await(ApiService::getBranchById(1), std::chrono::seconds(10));
        FAIL() << "no error";
    } catch (const NetworkError& e) {
        EXPECT_STREQ(e.what(), "Server tidak menjawab dalam 1 detik");
    }
    // A single recorded request shows the timed-out request was not retried.
    EXPECT_EQ(server.requests().size(), 1u);
}

struct HostileReply {
    const char* name;
    RawHttpServer::Reply reply;
    // The reply-size cap set for this case alone; the small follow-up reply also fits under the
    // lowest cap.
    qint64 maxReplyBytes;
    std::chrono::milliseconds deadline; // only the dripped reply may meet it, however slow the machine
    const char* error;                  // the start of the message
};

// Replies that must not take the application down or hold it: each fails its operation clearly,
// and the next request is served.
TEST_F(RequestBytes, HostileRepliesFailTheOperationClearly)
{
    auto dripped = success("[]");
    // The 200 spaces of padding lengthen the body so that, sent piece by piece, it outlasts the
    // 600 ms deadline.
    dripped.body = R"({"success":true,"data":[)" + QByteArray(200, ' ') + "]}";
    dripped.dripEveryMs = 20;
    const std::vector<HostileReply> cases{
        {"row nested 100,000 deep",
         success("[" + QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000) + "]"), 1 << 20,
         std::chrono::minutes(2), "Jawaban server tidak dapat dibaca (bukan JSON, HTTP 200)"},
        {"reply past the cap", success("[\"" + QByteArray(5000, 'x') + "\"]"), 4096, std::chrono::minutes(2),
         "Jawaban server terlalu besar"},
        {"reply dripped past the deadline", dripped, 1 << 20, std::chrono::milliseconds(600),
         "Server tidak selesai menjawab dalam 1 detik"},
    };
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        // These settings persist past the case, and TearDown restores their defaults at the end.
        setApiMaxReplyBytes(hostile.maxReplyBytes);
        setApiRequestDeadline(hostile.deadline);
        server.queueReply(hostile.reply);
        try {
            test::await(ApiService::getEmployees(1), std::chrono::seconds(10));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String(hostile.error))) << e.what();
        }
        // The deadline is widened again so that the follow-up request is not held to the 600 ms
        // limit.
        setApiRequestDeadline(std::chrono::minutes(2));
        server.setReply(success("[]"));
        // The follow-up request must succeed, which shows the failed one left the client usable.
        EXPECT_TRUE(test::await(ApiService::getEmployees(1)).empty());
    }
}

TEST_F(RequestBytes, LargeBodyArrivesWholeFromManyPieces)
{
    // Megabytes come in many reads; the client gathers them as they arrive.
    QByteArray body(4 * 1024 * 1024 + 7, Qt::Uninitialized);
    // The bytes vary from one position to the next, so a dropped, repeated or reordered piece
    // changes the comparison.
    for (qsizetype i = 0; i < body.size(); ++i) body[i] = char('a' + (i * 7919) % 26);
    server.setReply(reply(body));
    HttpRequest request;
    request.verb = "GET";
    request.url = QUrl(server.baseAddress() + QStringLiteral("/large"));
    // HttpTransport is called directly, without ApiService, so the body does not have to be JSON.
    const HttpReply received = test::await(HttpTransport::send(request), std::chrono::seconds(20));
    EXPECT_EQ(received.statusCode, 200);
    ASSERT_EQ(received.body.size(), body.size());
    // The comparison uses == inside EXPECT_TRUE so that a mismatch does not print four megabytes.
    EXPECT_TRUE(received.body == body) << "the bytes came back changed or out of order";
}

// A server on a thread of its own, so that it answers while the test's thread is busy: one
// request, answered with this body at once. The client closes the connection once it has read the
// whole answer ("Connection: close"), which `waitUntilReadByClient` waits for.
class ThreadedServer {
public:
    // Blocks until the thread has tried to listen; a port still 0 after that means listen failed.
    explicit ThreadedServer(QByteArray body)
    {
        _thread = std::thread([this, body = std::move(body)] {
            QTcpServer server;
            // Port 0 lets the system choose a free port, which is published before _listening is
            // released.
            if (server.listen(QHostAddress::LocalHost, 0)) _port = server.serverPort();
            _listening.release();
            // Without a client within ten seconds, _readByClient is still released so that
            // waitUntilReadByClient cannot hang.
            if (!server.waitForNewConnection(10000)) {
                _readByClient.release();
                return;
            }
            QTcpSocket* socket = server.nextPendingConnection();
            while (!socket->readAll().contains("\r\n\r\n") && socket->waitForReadyRead(10000)) {}
            // Content-Length tells the client where the body ends, and "Connection: close" makes
            // it close the socket once it has read it.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Every byte is handed to the network before the thread waits for the client to close.
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(10000)) {}
            socket->waitForDisconnected(20000);
            _readByClient.release();
        });
        _listening.acquire();
        if (_port == 0) throw std::runtime_error("the threaded server found no port");
    }
    // The thread always ends on its own, after its waits are done or have timed out, so join
    // returns.
    ~ThreadedServer() { _thread.join(); }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/large").arg(_port)); }
    void waitUntilReadByClient() { _readByClient.acquire(); }

private:
    // Written by the thread before _listening is released and read only after acquiring it, so the
    // semaphore orders the two.
    quint16 _port = 0;
    std::binary_semaphore _listening{0};
    std::binary_semaphore _readByClient{0};
    std::thread _thread;
};

// A body still being taken from its finished reply when the transport shuts down: the request
// fails as a shutdown, and nothing touches the reply that went with the network manager.
TEST_F(RequestBytes, ShutdownWhileABodyIsTakenEndsTheRequestCleanly)
{
    // Eight megabytes make sure most of the body is still left to take when the reply finishes.
    const QByteArray body(8 * 1024 * 1024, 'x');
    ThreadedServer large(body);
    HttpRequest request;
    request.verb = "GET";
    request.url = large.url();
    auto pending = HttpTransport::send(request);
    // The whole answer arrives (the network's own thread reads it) while this thread handles none
    // of it: the reply then finishes with most of the body still to be taken, a piece per turn.
    large.waitUntilReadByClient();
    // No transfer in flight means the reply has finished while the body still waits on this
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([] { return HttpTransport::inFlightCount() == 0; }, 10000));
    HttpTransport::shutdown();
    try {
        test::await(std::move(pending), std::chrono::seconds(20));
        ADD_FAILURE() << "the body was taken whole before the shutdown";
    } catch (const NetworkError& e) {
        // The request must fail with the shutdown message rather than deliver a partial body.
        EXPECT_STREQ(e.what(), "Permintaan dibatalkan: aplikasi ditutup");
    }
}

TEST_F(RequestBytes, RefusedConnectionIsATransportFailure)
{
    QString deadBase;
    {
        // The server is destroyed at the end of this scope, so its address refuses connections
        // afterwards.
        RawHttpServer closed;
        deadBase = closed.baseAddress();
    }
    setApiBaseAddress(deadBase);
    try {
        test::await(ApiService::getBranchById(1));
        FAIL() << "no error";
    } catch (const NetworkError& e) {
        // Said in Indonesian only: Qt's English detail goes to the log.
        EXPECT_STREQ(e.what(), "Server tidak dapat dihubungi");
    }
}

TEST_F(RequestBytes, ConnectionClosedBeforeTheAnswerIsSaidAsSuch)
{
    // The request is read, then the socket is dropped before any answer is written.
    server.setHandler([](const test::RawRequest&, QTcpSocket* socket) { socket->abort(); });
    try {
        test::await(ApiService::getBranchById(1));
        FAIL() << "no error";
    } catch (const NetworkError& e) {
        EXPECT_STREQ(e.what(), "Koneksi terputus");
    }
}

TEST_F(RequestBytes, PlainHttpOnlyTowardsLoopback)
{
    // Plain http to a host that is not loopback is refused.
    setApiBaseAddress(QStringLiteral("http://tavelo.example/api/api.php"));
    EXPECT_THROW(test::await(ApiService::getBranchById(1)), NetworkError);
    // A scheme other than http or https is refused even when the host is loopback.
    setApiBaseAddress(QStringLiteral("ftp://127.0.0.1/api/api.php"));
    EXPECT_THROW(test::await(ApiService::getBranchById(1)), NetworkError);
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("127.8.9.10")));
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("::1")));
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("LocalHost")));
    EXPECT_FALSE(isLoopbackHost(QStringLiteral("10.0.0.1")));
    // The name must be localhost exactly; a longer name that only begins with it does not count.
    EXPECT_FALSE(isLoopbackHost(QStringLiteral("localhost.example")));
}

TEST_F(RequestBytes, RedirectsAreFollowedOnlyToSafeAddresses)
{
    auto away = reply(R"({"success":false})", 307);
    away.extraHeaders = {{"Location", "http://tavelo.example/api/api.php/branches/1"}};
    server.queueReply(away);
    try {
        test::await(ApiService::getBranchById(1));
        FAIL() << "no error";
    } catch (const NetworkError& e) {
        // A redirect to plain http on a host that is not loopback fails with the https message and
        // is not followed.
        EXPECT_STREQ(e.what(), "Alamat server harus memakai https");
    }

    auto local = reply(R"({"success":false})", 307);
    local.extraHeaders = {{"Location", "/api/api.php/branches/2"}};
    server.queueReply(local);
    server.setReply(reply(R"({"success":true,"data":null})"));
    // The relative Location is followed on the same server, and its null data gives an empty
    // optional.
    EXPECT_FALSE(test::await(ApiService::getBranchById(1)).has_value());
    // Three requests in all: the refused redirect, then the local redirect and the request it led
    // to.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[2].path, "/api/api.php/branches/2");
}

TEST_F(RequestBytes, ShutdownResumesWaitingRequestsWithAnError)
{
    server.setAnswering(false);
    auto pending = ApiService::getCustomersByUserId(1);
    // Waiting until the server has recorded the request ensures it is truly in flight before the
    // shutdown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(HttpTransport::inFlightCount(), 1);
    HttpTransport::shutdown();
    // Shutdown resumes the waiting request with an error instead of leaving it hanging.
    EXPECT_THROW(test::await(std::move(pending), std::chrono::seconds(5)), NetworkError);
    EXPECT_EQ(HttpTransport::inFlightCount(), 0);

    // A new transport serves the next request.
    server.setAnswering(true);
    // After a shutdown, the next request still gets an answer.
    EXPECT_TRUE(test::await(ApiService::getCustomersByUserId(1)).empty());
}

TEST_F(RequestBytes, WithoutTheNetworkModuleRequestsFailAsNetworkErrors)
{
    server.setReply(reply(R"({"success":true,"data":null})"));
    {
        // The guard keeps the network module from loading until the end of this scope.
        test::WithoutModule noNetwork(networkModule, networkTransportFactorySymbol);
        // Two attempts show that the load failure repeats and is not met only once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                test::await(ApiService::getBranchById(1));
                ADD_FAILURE() << "no error";
            } catch (const NetworkError& e) {
                EXPECT_STREQ(e.what(), "Modul jaringan tidak dapat dimuat");
            }
        }
        HttpTransport::abortAll();
        HttpTransport::shutdown();
        EXPECT_EQ(HttpTransport::inFlightCount(), 0);
        // An empty log shows that neither attempt reached the server.
        EXPECT_TRUE(server.requests().empty());
    }
    // Back, the module serves the next request.
    EXPECT_FALSE(test::await(ApiService::getBranchById(1)).has_value());
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
