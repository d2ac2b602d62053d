// Hostile requests on the wire, sent byte for byte: each gets its clear refusal, and the server
// goes on serving the next request. Limits are lowered so that no test sends megabytes or waits long.
#include "backend_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimeZone>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {
namespace {

// Sized so that the 48,700-level nesting (97,400 bracket bytes plus a short prefix) is not refused
// for its size and reaches the depth check; the 70 KiB password pad is also below it, yet that
// case still expects 413.
constexpr int maxBody = 128 * 1024; // the 97 KB of the deepest nesting below still fit
// How long a kept-alive connection may sit with nothing to do; the pipelined test allows five
// times this for the close.
constexpr int idleMs = 400;
// Budget for a whole request; the drip test expects its 408 within five times this.
constexpr int requestMs = 600;
// Tests open maxConnections + 4 sockets to get past this limit.
constexpr int maxConnections = 12;
// The time allowed to finish a head; the lone "G" sent at the end of the stalled-heads test rests
// on it for its 408.
constexpr int headMs = 300;
// Answers queued for a client that reads none may pile up to this much; one customers list of some
// 130 KB already passes it.
constexpr int maxUnsent = 64 * 1024;
// The over-limit sale sends maxSaleLines + 1 lines: five repeated items and one closing item.
constexpr int maxSaleLines = 5;
// Per-account image quota in bytes; the quota test fits uploadQuota / png.size() uploads (integer
// division), and one more must get 413.
constexpr int uploadQuota = 100;

// One parsed answer; status stays 0 when no complete answer came within the time, and the other
// fields then stay empty.
struct RawReply {
    int status = 0;
    // Status line and headers, ending just before "\r\n\r\n", so that exact head comparisons can
    // splice in the Date line as sent.
    QByteArray rawHead; // as sent, without the blank line
    // Lower-cased copy of rawHead, so lookups of content-length, connection and other headers
    // ignore case.
    QByteArray head;    // lower case
    QByteArray body;
    // Parsed without exceptions: a body that is not JSON leaves a discarded value, which is why
    // tests check is_object() before at().
    Json json;
};

// One connection spoken to byte for byte.
class RawClient {
public:
    // A failed connect is only recorded as a test failure; the object is still built and later
    // reads end with status 0.
    explicit RawClient(int port)
    {
        _socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        EXPECT_TRUE(_socket.waitForConnected(3000));
    }

    void send(const QByteArray& bytes)
    {
        // Blocks up to 3 s until the bytes are flushed, so that a pause the test takes afterwards,
        // as in the split-body case, falls between the parts on the wire.
        _socket.write(bytes);
        _socket.waitForBytesWritten(3000);
    }

    // One answer, or status 0 when none came within the time (generous: an account's password hash
    // takes seconds under the sanitizers on a busy machine, and the answer ends the wait anyway).
    // headOnly: the answer to a HEAD, whose Content-Length is that of a body not sent.
    RawReply read(int timeoutMs = 30000, bool headOnly = false)
    {
        // One clock bounds the whole read, however many partial arrivals it takes.
        QElapsedTimer clock;
        clock.start();
        RawReply reply;
        qsizetype end = -1;
        while (clock.elapsed() < timeoutMs) {
            // A head is complete once the blank line is buffered. Bytes of a following pipelined
            // answer stay in _buffer, so each call takes exactly one answer.
            end = _buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                reply.rawHead = _buffer.left(end);
                reply.head = reply.rawHead.toLower();
                // 15 is the length of "content-length:". Example: "content-length: 42\r\n…" gives
                // mid " 42\r\n…", split at '\r' and trimmed gives 42. A missing header, or
                // headOnly, gives 0, because a HEAD answer declares a length whose body never
                // comes.
                const auto at = reply.head.indexOf("content-length:");
                const qsizetype length = at < 0 || headOnly
                                             ? 0
                                             : reply.head.mid(at + 15).split('\r').first().trimmed().toLongLong();
                // Waits until the body is fully buffered: head end, 4 separator bytes, then length
                // bytes.
                if (_buffer.size() >= end + 4 + length) {
                    // The three digits after "http/1.1 " (9 characters). "http/1.1 404 not found"
                    // gives 404; an interim 100 answer has no body and comes back as status 100.
                    reply.status = reply.head.mid(9, 3).toInt();
                    reply.body = _buffer.mid(end + 4, length);
                    // Drops only this answer's bytes, leaving any later pipelined answer for the
                    // next call.
                    _buffer.remove(0, end + 4 + length);
                    reply.json = Json::parse(reply.body.toStdString(), nullptr, false);
                    return reply;
                }
            }
            // Keeps the wait at one millisecond or more, never zero or negative; Qt reads -1 as
            // waiting without end. A false return (time over or socket closed) ends the loop with
            // status 0.
            if (!_socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed())))) break;
            _buffer += _socket.readAll();
        }
        // Status 0 means no full answer; whatever partial bytes arrived stay buffered.
        return reply;
    }

    // True when the server closes the connection within the time.
    bool closedWithin(int timeoutMs)
    {
        // Already closed: true without waiting.
        if (_socket.state() == QAbstractSocket::UnconnectedState) return true;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            // Keeps reading, and keeps what it reads, until the server disconnects or nothing more
            // arrives in the remaining time.
            if (!_socket.waitForReadyRead(int(timeoutMs - clock.elapsed()))) break;
            _buffer += _socket.readAll();
        }
        // Only the socket state after the wait decides, not whether bytes came.
        return _socket.state() == QAbstractSocket::UnconnectedState;
    }

private:
    QTcpSocket _socket;
    // Bytes received but not yet taken as an answer; read and closedWithin share it, so data that
    // arrives while waiting for a close is kept.
    QByteArray _buffer;
};

// One back end for the whole suite, started with the lowered limits. All tests share its accounts
// and connection table, which is why each hostile case is followed by a check that it still
// serves.
class Wire : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The flags carry the constants above; a slow queue of 1 fits the burst test's expectation
        // that some account creations are told at once that the server is busy.
        server = std::make_unique<LocalBackend>(
            false,
            QStringList{"--max-body-bytes", QString::number(maxBody), "--idle-timeout-ms", QString::number(idleMs),
                        "--request-timeout-ms", QString::number(requestMs), "--max-connections",
                        QString::number(maxConnections), "--head-timeout-ms", QString::number(headMs),
                        "--max-unsent-bytes", QString::number(maxUnsent), "--max-slow-queue", "1", "--max-sale-lines",
                        QString::number(maxSaleLines), "--upload-quota-bytes", QString::number(uploadQuota)});
    }
    static void TearDownTestSuite() { server.reset(); }

    // The only Host the server should accept: loopback with its own port. The foreign-host cases
    // change either the name or the port.
    static QByteArray host() { return "127.0.0.1:" + QByteArray::number(server->port()); }

    // A request as the application sends it, with the given changes.
    static QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                              const QByteArray& extraHeaders = {}, const QByteArray& hostHeader = host(),
                              const QByteArray& version = "HTTP/1.1")
    {
        // Every endpoint lives below api/api.php/; paths outside it, such as uploads, are built
        // separately in the HEAD test.
        QByteArray text = method + " /api/api.php/" + path + " " + version + "\r\n";
        // A null hostHeader leaves the Host line out entirely, which is how the "no host" case is
        // made.
        if (!hostHeader.isNull()) text += "Host: " + hostHeader + "\r\n";
        // The JSON type is added only when extraHeaders set none, so the form and text/plain cases
        // replace it rather than send two types.
        if (!extraHeaders.contains("Content-Type")) text += "Content-Type: application/json\r\n";
        text += extraHeaders + "Accept: application/json\r\n";
        // Content-Length goes in only for a non-null body. request("POST", "customers") therefore
        // has no length, which the 411 case uses and which the replace() cases build on.
        if (!body.isNull()) text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }

    // The server still answers an ordinary read on a new connection.
    static void expectServing()
    {
        // A fresh connection each time, so a hostile connection the server still holds cannot hide
        // whether others are served.
        RawClient client(server->port());
        // A GET that needs no account and no body.
        client.send(request("GET", "saved_printers"));
        const auto reply = client.read();
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    }

    static std::int64_t newAccount(RawClient& client)
    {
        // Static counter: each call across the shared suite gets a distinct email, so accounts
        // never collide between tests.
        static int counter = 0;
        const std::string body = R"({"account_name":"Owner","email":"wire)" + std::to_string(++counter)
                                 + R"(@example.test","password":"rahasia123","restaurant_name":"Resto"})";
        client.send(request("POST", "users", QByteArray::fromStdString(body)));
        const auto reply = client.read();
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        // Throws on at() if the creation failed, which also ends the calling test.
        return reply.json.at("data").at("id").get<std::int64_t>();
    }

    inline static std::unique_ptr<LocalBackend> server;
};

// depth openers, the inner value, then depth closers: nested("[", "]", 2) gives "[[1]]".
QByteArray nested(const QByteArray& open, const QByteArray& close, int depth, const QByteArray& inner = "1")
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

// The head's "Date: …\r\n" line. Its value must be an HTTP date (IMF-fixdate, in English and GMT)
// of the server's clock, no earlier than `sent` and no later than now.
QByteArray dateLine(const QByteArray& rawHead, const QDateTime& sent)
{
    // Searching with a leading "\r\n" makes Date a whole header name and keeps the status line
    // from matching.
    const qsizetype at = rawHead.indexOf("\r\nDate: ");
    if (at < 0) {
        ADD_FAILURE() << "no Date in " << rawHead.toStdString();
        return {};
    }
    // -1 when Date is the last line; mid(…, -1) then takes the rest of the head.
    const qsizetype end = rawHead.indexOf("\r\n", at + 2);
    // 8 skips "\r\nDate: ".
    const QString value = QString::fromLatin1(rawHead.mid(at + 8, end < 0 ? -1 : end - at - 8));
    static const QRegularExpression pattern(
        QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d\\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                       "(\\d{4}) (\\d\\d):(\\d\\d):(\\d\\d) GMT$"));
    const auto match = pattern.match(value);
    EXPECT_TRUE(match.hasMatch()) << value.toStdString();
    if (!match.hasMatch()) return {};
    const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QStringList days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // indexOf is 0-based, so "Mar" gives 2 and month 3.
    const QDate day(match.captured(4).toInt(), int(months.indexOf(match.captured(3))) + 1, match.captured(2).toInt());
    const QDateTime date(day, QTime(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt()),
                         QTimeZone::utc());
    // Qt numbers Monday as 1, matching the list order that starts at Mon, so the named weekday
    // must agree with the date.
    EXPECT_EQ(days.indexOf(match.captured(1)) + 1, day.dayOfWeek()) << value.toStdString();
    // Compared in whole seconds, as an HTTP date has none finer: sent at 10:00:00.700 still
    // accepts a Date of 10:00:00.
    EXPECT_GE(date.toSecsSinceEpoch(), sent.toSecsSinceEpoch()) << value.toStdString();
    EXPECT_LE(date, QDateTime::currentDateTimeUtc()) << value.toStdString();
    // The line rebuilt exactly as sent, ready to splice into an expected head; an empty result on
    // failure makes that comparison fail too.
    return "Date: " + value.toLatin1() + "\r\n";
}

// A header's value as sent, from an answer's lower-cased head.
QByteArray headerOf(const RawReply& reply, const QByteArray& name)
{
    // Each line but the last keeps a trailing '\r' after the split, which trimmed() removes; name
    // must be lower case because head is.
    for (const QByteArray& line : reply.head.split('\n'))
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed();
    return {};
}

struct Hostile {
    const char* name;
    // Built lazily, when the case runs, so a case that needs the server's port reads it only once
    // the suite has started.
    std::function<QByteArray()> bytes;
    int status;
    const char* message; // part of the envelope's message
    // Checked against the connection header, and then by waiting for the close.
    bool closes;         // the server closes the connection after answering
};

TEST_F(Wire, HostileRequestsGetAClearRefusalAndTheServerServesOn)
{
    // Built once (97,400 bytes of brackets) and shared by reference by four cases on different
    // routes.
    const QByteArray deep = nested("[", "]", 48700);
    const std::vector<Hostile> cases{
        {"body nested one past the limit",
         [] {
             // The body object is one level and 64 arrays add 64, one level past the accepted case
             // below.
             return request("POST", "customers", R"({"user_id":1,"name":"x","extra":)" + nested("[", "]", 64) + "}");
         },
         400, "bersarang", false},
        {"sale with lines nested 48,700 deep",
         [&] { return request("POST", "transactions", R"({"user_id":1,"items":)" + deep + "}"); }, 400, "bersarang",
         false},
        {"status nested deep", [&] { return request("PUT", "transactions/1/status", R"({"status":)" + deep + "}"); },
         400, "bersarang", false},
        {"stock settings nested deep",
         [&] { return request("POST", "stock/settings", R"({"menu_item_id":1,"stock":)" + deep + "}"); }, 400,
         "bersarang", false},
        {"stock note nested deep",
         [&] { return request("POST", "stock/update", R"({"menu_item_id":1,"note":)" + deep + "}"); }, 400, "bersarang",
         false},
        // Only the head is sent: the refusal must come from Content-Length, before the body.
        {"body past the cap",
         [] {
             // Only the head is sent: the added Content-Length is maxBody + 1, and it is the only
             // length line, since the request has no body.
             return request("POST", "customers")
                 .replace("\r\n\r\n", "\r\nContent-Length: " + QByteArray::number(maxBody + 1) + "\r\n\r\n");
         },
         413, "terlalu besar", true},
        {"text field past its cap",
         [] {
             // 16 KiB + 1 characters: one past the text cap, while the body stays far below
             // maxBody.
             return request("POST", "customers", R"({"user_id":1,"name":")" + QByteArray(16 * 1024 + 1, 'x') + R"("})");
         },
         400, "Teks terlalu panjang", false},
        {"head past its cap",
         [] { return request("GET", "saved_printers", {}, "X-Filler: " + QByteArray(17 * 1024, 'x') + "\r\n"); }, 431,
         "terlalu besar", true},
        {"foreign host",
         [] { return request("GET", "saved_printers", {}, {}, "evil.example:" + QByteArray::number(server->port())); },
         403, "Host", false},
        {"loopback host on another port", [] { return request("GET", "saved_printers", {}, {}, "127.0.0.1:1"); }, 403,
         "Host", false},
        {"no host", [] { return request("GET", "saved_printers", {}, {}, QByteArray()); }, 400, "Host", true},
        {"origin of a web page",
         [] { return request("GET", "delete_transaction?id=1", {}, "Origin: http://127.0.0.1:8000\r\n"); }, 403,
         "halaman web", false},
        {"write as a form",
         [] {
             // A valid JSON body under a form type; only the type is refused.
             return request("POST", "customers", R"({"user_id":1,"name":"x"})",
                            "Content-Type: application/x-www-form-urlencoded\r\n");
         },
         415, "application/json", false},
        {"delete without a JSON type",
         [] { return request("GET", "delete_transaction?id=1", {}, "Content-Type: text/plain\r\n"); }, 415,
         "application/json", false},
        {"GET on a writing route", [] { return request("GET", "reset_data?user_id=1&branch_id=1"); }, 405, "GET",
         false},
        {"chunked body",
         [] { return request("POST", "customers").replace("\r\n\r\n", "\r\nTransfer-Encoding: chunked\r\n\r\n"); }, 411,
         "Content-Length", true},
        {"request line of nonsense", [] { return QByteArray("HELLO\r\nHost: " + host() + "\r\n\r\n"); }, 400,
         "tidak valid", true},
        {"HTTP/2 preface", [] { return request("GET", "saved_printers", {}, {}, host(), "HTTP/2.0"); }, 505, "Versi",
         true},
        {"negative owner on create",
         [] { return request("POST", "customers", R"({"user_id":-1,"name":"x","phone":""})"); }, 400, "user_id", false},
        {"POST without a length", [] { return request("POST", "customers"); }, 411, "Content-Length", true},
        {"an expectation not known", [] { return request("POST", "customers", "{}", "Expect: 200-ok\r\n"); }, 417,
         "Expect", true},
        {"sale of more lines than allowed",
         [] {
             // Five repeated items plus the closing one: maxSaleLines + 1 lines.
             return request("POST", "transactions",
                            R"({"user_id":1,"items":[)" + QByteArray(R"({"menu_name":"x"},)").repeated(maxSaleLines)
                                + R"({"menu_name":"x"}]})");
         },
         400, "paling banyak", false},
        {"sale line of nothing", [] { return request("POST", "transactions", R"({"user_id":1,"items":[{}]})"); }, 400,
         "menu_name", false},
        {"sale line of no quantity",
         [] { return request("POST", "transactions", R"({"user_id":1,"items":[{"menu_name":"x","quantity":0}]})"); },
         400, "quantity", false},
        {"line quantity beyond 32 bits",
         [] {
             // 3,000,000,000 is above 2,147,483,647, the largest signed 32-bit value.
             return request("POST", "transactions",
                            R"({"user_id":1,"items":[{"menu_name":"x","quantity":3000000000}]})");
         },
         400, "32 bit", false},
        {"line menu item beyond 32 bits",
         [] {
             // Far past the 32-bit range, yet within what a JSON integer holds.
             return request("POST", "transactions",
                            R"({"user_id":1,"items":[{"menu_name":"x","menu_item_id":1099511627776}]})");
         },
         400, "32 bit", false},
        {"sale owner beyond 32 bits",
         [] { return request("POST", "transactions", R"({"user_id":1099511627776,"items":[]})"); }, 400, "32 bit",
         false},
        {"low stock alert beyond 32 bits",
         [] {
             // The value is written as a real here, so range checks on reals are covered as well.
             return request("POST", "menu_items", R"({"user_id":1,"name":"x","category":"y","low_stock_alert":3e9})");
         },
         400, "32 bit", false},
        {"servings beyond 32 bits",
         [] {
             return request("POST", "menu_items", R"({"user_id":1,"name":"x","category":"y","servings":3000000000})");
         },
         400, "32 bit", false},
        {"password check padded past any need",
         [] {
             // The pad is below maxBody, yet a 413 is expected, so this route applies a smaller
             // cap of its own.
             return request("POST", "verify_password",
                            R"({"user_id":1,"password":"x","pad":")" + QByteArray(70 * 1024, 'p') + R"("})");
         },
         413, "terlalu besar", false},
        {"password check without an account", [] { return request("POST", "verify_password", R"({"password":"x"})"); },
         400, "user_id", false},
        {"table capacity beyond 32 bits", [] { return request("PUT", "tables/1", R"({"capacity":3000000000})"); }, 400,
         "32 bit", false},
    };
    // Each case gets its own connection, so a case that closes cannot disturb the next.
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        RawClient client(server->port());
        client.send(hostile.bytes());
        const auto reply = client.read();
        EXPECT_EQ(reply.status, hostile.status) << reply.body.toStdString();
        // An ASSERT inside the loop ends the whole test at the first answer that is not JSON.
        ASSERT_TRUE(reply.json.is_object()) << reply.body.toStdString();
        EXPECT_EQ(reply.json.at("success"), false);
        // value() falls back to an empty string, so a missing message fails the find rather than
        // throwing.
        EXPECT_NE(reply.json.value("message", std::string()).find(hostile.message), std::string::npos)
            << reply.json.dump();
        // The connection header is looked up in the lower-cased head.
        EXPECT_TRUE(reply.head.contains(hostile.closes ? "connection: close" : "connection: keep-alive"));
        if (hostile.closes) {
            EXPECT_TRUE(client.closedWithin(3000));
        }
        expectServing();
    }
}

// An empty key would store the sale as if none came, so that a retry stored it twice; of two keys
// one would be picked that the client may not mean. Where a key counts, both are refused and nothing
// is stored; on a read, and on the question about a key, a key header is ignored as ever.
TEST_F(Wire, AnEmptyOrRepeatedKeyHeaderIsRefusedAndStoresNothing)
{
    // One kept-alive connection for every request here; none of these refusals closes it.
    RawClient client(server->port());
    const QByteArray user = QByteArray::number(newAccount(client));
    const QByteArray sale = R"({"user_id":)" + user
                            + R"(,"customer_name":"Kunci","subtotal":2500,"total":2500,"payment_method":"Cash",)"
                              R"("status":"Selesai","items":[{"menu_item_id":1,"menu_name":"Es Teh","quantity":1}]})";
    // Empty, blank-only, twice the same, names differing only in case, and an empty one followed
    // by a real one.
    const std::pair<const char*, const char*> refused[] = {
        {"Idempotency-Key:\r\n", "Header Idempotency-Key tidak boleh kosong"},
        {"Idempotency-Key:   \r\n", "Header Idempotency-Key tidak boleh kosong"},
        {"Idempotency-Key: kunci-1\r\nIdempotency-Key: kunci-1\r\n",
         "Header Idempotency-Key hanya boleh dikirim sekali"},
        {"Idempotency-Key: kunci-2\r\nidempotency-key: kunci-3\r\n",
         "Header Idempotency-Key hanya boleh dikirim sekali"},
        {"Idempotency-Key:\r\nIdempotency-Key: kunci-4\r\n", "Header Idempotency-Key hanya boleh dikirim sekali"},
    };
    for (const auto& [headers, message] : refused) {
        SCOPED_TRACE(headers);
        // Both attempts must be refused alike; a stored first attempt would turn the retry into a
        // duplicate.
        for (int attempt = 0; attempt < 2; ++attempt) { // a retry as well
            client.send(request("POST", "transactions", sale, headers));
            const auto reply = client.read();
            EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
            EXPECT_EQ(reply.json.value("message", std::string()), message);
        }
    }
    // On a read an empty key header is ignored; an empty list proves none of the ten refused posts
    // was stored.
    client.send(request("GET", "transactions?user_id=" + user, {}, "Idempotency-Key:\r\n"));
    const auto sales = client.read();
    EXPECT_EQ(sales.status, 200);
    EXPECT_EQ(sales.json.at("data").size(), 0u) << sales.body.toStdString();

    // Here the key is in the body, and both key headers, even empty and repeated, are ignored: the
    // answer echoes kunci-5.
    client.send(request("POST", "settle_idempotency_key", R"({"key":"kunci-5"})",
                        "Idempotency-Key:\r\nIdempotency-Key: kunci-6\r\n"));
    const auto settled = client.read();
    EXPECT_EQ(settled.status, 200) << settled.body.toStdString();
    EXPECT_EQ(headerOf(settled, "idempotency-key"), "kunci-5");
}

TEST_F(Wire, NestingAtTheLimitIsAccepted)
{
    RawClient client(server->port());
    // The account makes the create valid, so depth is the only thing under test.
    const auto user = newAccount(client);
    // The body object is the first level; the ignored key holds the other 63.
    client.send(request("POST", "customers",
                        R"({"user_id":)" + QByteArray::number(user) + R"(,"name":"x","phone":"","extra":)"
                            + nested("[", "]", 63) + "}"));
    const auto reply = client.read();
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
}

TEST_F(Wire, ConnectionsCloseWhenAskedIdleOrDripFed)
{
    // The two ways to ask for a close: an HTTP/1.0 request, and an explicit Connection: close.
    for (const QByteArray& variant : {QByteArray("HTTP/1.0"), QByteArray("close")}) {
        SCOPED_TRACE(variant.toStdString());
        RawClient client(server->port());
        client.send(variant == "close" ? request("GET", "saved_printers", {}, "Connection: close\r\n")
                                       : request("GET", "saved_printers", {}, {}, host(), "HTTP/1.0"));
        const auto reply = client.read();
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.head.contains("connection: close"));
        EXPECT_TRUE(client.closedWithin(3000));
    }

    // Kept alive: two requests sent at once are answered in order on the one connection.
    RawClient pipelined(server->port());
    // Both requests in one write; nothing_here is an unknown route, so the answers come in order
    // as 200 then 404.
    pipelined.send(request("GET", "saved_printers") + request("GET", "nothing_here"));
    EXPECT_EQ(pipelined.read().status, 200);
    EXPECT_EQ(pipelined.read().status, 404);
    // ...and closed once idle.
    EXPECT_TRUE(pipelined.closedWithin(idleMs * 5));

    // A request dripped byte by byte past the request time-out is cut off with 408.
    RawClient dripping(server->port());
    const QByteArray slow = request("GET", "saved_printers");
    QElapsedTimer clock;
    clock.start();
    RawReply reply;
    // Sends every byte but the last, one at a time, so the request never completes. Each read
    // waits up to 50 ms, and the loop stops as soon as any answer arrives.
    for (qsizetype i = 0; i < slow.size() - 1 && reply.status == 0; ++i) {
        dripping.send(slow.mid(i, 1));
        reply = dripping.read(50);
    }
    EXPECT_EQ(reply.status, 408);
    // The 408 must come near the request time-out, not after some longer default.
    EXPECT_LT(clock.elapsed(), requestMs * 5);
    EXPECT_TRUE(dripping.closedWithin(3000));
    expectServing();
}

// The whole head of each answer, the Date of the server's clock included.
TEST_F(Wire, AnswersCarryTheirExactHeadHoweverTheBodyArrives)
{
    // Taken before any request, so every Date in the answers must be at or after it.
    const QDateTime sent = QDateTime::currentDateTimeUtc();
    RawClient client(server->port());
    const QByteArray user = QByteArray::number(newAccount(client));
    const auto customer = [&](const QByteArray& name) {
        return request("POST", "customers", R"({"user_id":)" + user + R"(,"name":")" + name + R"(","phone":""})");
    };
    const auto expectCreated = [&](const RawReply& reply, const char* name) {
        // The whole head must match, headers in this order, with only the length varying with the
        // body.
        EXPECT_EQ(reply.rawHead, "HTTP/1.1 201 Created\r\n" + dateLine(reply.rawHead, sent)
                                     + "Content-Type: application/json; charset=utf-8\r\nContent-Length: "
                                     + QByteArray::number(reply.body.size())
                                     + "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n"
                                       "Connection: keep-alive");
        ASSERT_TRUE(reply.json.is_object()) << reply.body.toStdString();
        EXPECT_EQ(reply.json.at("data").value("name", std::string()), name);
    };

    client.send(customer("whole"));
    expectCreated(client.read(), "whole");

    // The head first, the body a moment later.
    const QByteArray split = customer("split");
    // Offset just past the blank line: the head is sent first and the body from here.
    const qsizetype body = split.indexOf("\r\n\r\n") + 4;
    client.send(split.left(body));
    // Nothing may come within 100 ms: the server must wait for the body rather than answer early.
    EXPECT_EQ(client.read(100).status, 0);
    client.send(split.mid(body));
    expectCreated(client.read(), "split");

    // Two bodies and a last request in one send: each answered in order, the last closing.
    client.send(customer("first") + customer("second") + request("GET", "nothing_here", {}, "Connection: close\r\n"));
    expectCreated(client.read(), "first");
    expectCreated(client.read(), "second");
    const auto last = client.read();
    EXPECT_EQ(last.rawHead, "HTTP/1.1 404 Not Found\r\n" + dateLine(last.rawHead, sent)
                                + "Content-Type: application/json; charset=utf-8\r\nContent-Length: "
                                + QByteArray::number(last.body.size())
                                + "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n"
                                  "Connection: close");
    EXPECT_TRUE(client.closedWithin(3000));
}

TEST_F(Wire, IdleConnectionsAtTheLimitMakeRoomForANewClient)
{
    std::vector<std::unique_ptr<RawClient>> idle;
    // Opens maxConnections + 4 connections that send nothing.
    for (int i = 0; i < maxConnections + 4; ++i) idle.push_back(std::make_unique<RawClient>(server->port()));
    // expectServing opens one more; it must be served although the limit is passed.
    expectServing();
    // The newest still work; the oldest idle ones were closed to make room.
    idle.back()->send(request("GET", "saved_printers"));
    EXPECT_EQ(idle.back()->read().status, 200);
    // The oldest connection must already be closed, or be closed within 100 ms.
    EXPECT_TRUE(idle.front()->closedWithin(100));
}

TEST_F(Wire, StockArithmeticStaysWithinTheRangeTheClientReads)
{
    RawClient client(server->port());
    const auto user = newAccount(client);
    // Starts the stock 7 below 2,147,483,647.
    const QByteArray item = [&] {
        client.send(request("POST", "menu_items",
                            R"({"user_id":)" + QByteArray::number(user)
                                + R"(,"name":"Teh","category":"Minuman","stock":2147483640,"track_stock":1})"));
        const auto reply = client.read();
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return QByteArray::number(reply.json.at("data").at("id").get<std::int64_t>());
    }();
    // Each call adds amount to the stock through the update route.
    auto change = [&](int amount) {
        client.send(request("POST", "stock/update",
                            R"({"menu_item_id":)" + item + R"(,"user_id":1,"change_amount":)"
                                + QByteArray::number(amount) + R"(,"reason":"manual_add"})"));
        return client.read();
    };
    // 2,147,483,648 is one past the 32-bit range; setting it outright is refused.
    client.send(request("POST", "stock/settings", R"({"menu_item_id":)" + item + R"(,"stock":2147483648})"));
    EXPECT_EQ(client.read().status, 400);
    // 2,147,483,640 + 7 = 2,147,483,647.
    EXPECT_EQ(change(7).status, 200); // exactly the largest 32-bit value
    const auto past = change(1);
    EXPECT_EQ(past.status, 400);
    EXPECT_NE(past.json.value("message", std::string()).find("Stok"), std::string::npos);

    // A correction that would carry the stock past the range is refused as a whole.
    client.send(request("GET", "stock/history?menu_item_id=" + item));
    // The refused +1 left no log entry, so only the +7 is in the history.
    const auto history = client.read().json.at("data");
    ASSERT_EQ(history.size(), 1u);
    const QByteArray log = QByteArray::number(history[0].at("id").get<std::int64_t>());
    // Changing the +7 entry to +2,147,483,647 would lift the stock far past the range; the note
    // sent along must not be kept either.
    client.send(request("PUT", "stock/log/" + log, R"({"change_amount":2147483647,"note":"x"})"));
    EXPECT_EQ(client.read().status, 400);
    client.send(request("GET", "stock/history?menu_item_id=" + item));
    const auto unchanged = client.read().json.at("data");
    EXPECT_EQ(unchanged[0].at("change_amount"), 7);
    EXPECT_TRUE(unchanged[0].at("note").is_null());
}

TEST_F(Wire, RepeatedWrongPasswordsAreSlowedButAnsweredAlike)
{
    RawClient client(server->port());
    const auto user = newAccount(client);
    auto verify = [&](const char* password) {
        client.send(request("POST", "verify_password",
                            R"({"user_id":)" + QByteArray::number(user) + R"(,"password":")" + password + R"("})"));
        // A shorter wait than the default, yet above the delays expected here.
        return client.read(10000);
    };
    QElapsedTimer clock;
    clock.start();
    // Every failure must get the same status and message, delayed or not.
    for (int i = 0; i < 5; ++i) {
        const auto reply = verify("salah");
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.json.value("message", std::string()), "Password salah");
    }
    // The fourth and fifth failures were held back (0.25 s and 0.5 s); the right password still works.
    EXPECT_GE(clock.elapsed(), 750);
    EXPECT_EQ(verify("rahasia123").status, 200);
}

// The answers to a client that reads none pile up only to maxUnsentBytes: its later requests are
// not taken, and it is closed once it has read nothing for the idle time-out.
TEST_F(Wire, AClientThatReadsNoAnswersIsTakenNoFurtherAndClosed)
{
    RawClient client(server->port());
    const QByteArray user = QByteArray::number(newAccount(client));
    const QByteArray longName(16 * 1024, 'n');
    // Eight customers with 16 KiB names make each list answer some 130 KB, which passes maxUnsent
    // on its own.
    for (int i = 0; i < 8; ++i) {
        client.send(
            request("POST", "customers", R"({"user_id":)" + user + R"(,"name":")" + longName + R"(","phone":""})"));
        ASSERT_EQ(client.read().status, 201);
    }
    const QByteArray list = request("GET", "customers?user_id=" + user); // some 130 KB each

    // A socket with a small receive window, so that the answers stay with the server.
    const int reader = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Forty list requests are small to send but large to answer; the create at the end must never
    // be taken.
    const QByteArray pipeline = list.repeated(40)
                                + request("POST", "customers",
                                          R"({"user_id":)" + user + R"(,"name":"late","phone":""})");
    // The requests are small, so the whole pipeline is sent at once although nothing is read.
    ASSERT_EQ(::send(reader, pipeline.constData(), std::size_t(pipeline.size()), 0), pipeline.size());
    // Reset by the server, though nothing was read.
    bool reset = false;
    // Polls every 50 ms, for up to 30 s, until an error or hangup shows that the server dropped
    // the connection.
    for (int waited = 0; waited < 30000 && !reset; waited += 50) {
        pollfd watch{reader, POLLRDHUP, 0};
        reset = ::poll(&watch, 1, 50) > 0 && (watch.revents & (POLLERR | POLLHUP)) != 0;
    }
    ::close(reader);
    EXPECT_TRUE(reset);
    // A fresh connection lists the customers to show the late create was not stored.
    RawClient after(server->port());
    after.send(list);
    const auto listed = after.read();
    ASSERT_TRUE(listed.json.is_object()) << listed.body.left(200).toStdString();
    EXPECT_EQ(listed.json.at("data").size(), 8u); // the late write was never taken
}

TEST_F(Wire, PasswordChecksOfAnAccountTakeTurnsAndWaitInABoundedQueue)
{
    RawClient client(server->port());
    const QByteArray user = QByteArray::number(newAccount(client));
    const QByteArray wrong = request("POST", "verify_password", R"({"user_id":)" + user + R"(,"password":"salah"})");
    // Three failures first, so the next guesses fall under the growing delays.
    for (int i = 0; i < 3; ++i) {
        client.send(wrong);
        ASSERT_EQ(client.read().status, 401);
    }
    // Two guesses at once: both are checked, one after the other, the second only once the first
    // one's delay (0.25 s) is over, and its own failure is held back 0.5 s.
    QElapsedTimer clock;
    clock.start();
    // Two connections guessing at the same time.
    RawClient first(server->port()), second(server->port());
    first.send(wrong);
    second.send(wrong);
    // first.read() is taken before second.read(), but each answer waits in its own socket, so the
    // order of the reads does not matter.
    const auto a = first.read(), b = second.read();
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(b.status, 401);
    // 0.25 s before the second check, plus the 0.5 s that holds back its failure.
    EXPECT_GE(clock.elapsed(), 750);
    // The right password is checked as soon as its turn comes.
    RawClient owner(server->port());
    owner.send(request("POST", "verify_password", R"({"user_id":)" + user + R"(,"password":"rahasia123"})"));
    EXPECT_EQ(owner.read().status, 200);

    // Eight new accounts at once: two hash, one waits, the rest hear at once that the server is busy.
    std::vector<std::unique_ptr<RawClient>> creators;
    // All eight requests are sent before any answer is read.
    for (int i = 0; i < 8; ++i) {
        creators.push_back(std::make_unique<RawClient>(server->port()));
        creators.back()->send(
            request("POST", "users",
                    R"({"email":"burst)" + QByteArray::number(i)
                        + R"(@example.test","password":"x","account_name":"A","restaurant_name":"R"})"));
    }
    int created = 0, busy = 0;
    for (auto& creator : creators) {
        const auto reply = creator->read();
        created += reply.status == 201;
        // Counted as busy only with a 503 whose message contains "sibuk".
        busy += reply.status == 503 && reply.json.value("message", std::string()).find("sibuk") != std::string::npos;
    }
    EXPECT_GE(created, 2);
    EXPECT_GE(busy, 1);
    // Every answer must be either a creation or busy; no other outcome is allowed.
    EXPECT_EQ(created + busy, 8);
}

TEST_F(Wire, StalledHeadsMakeRoomBeforeATillInGoodStandingAndTimeOut)
{
    // A completed request puts this till in good standing before the stalled heads arrive.
    RawClient till(server->port());
    till.send(request("GET", "saved_printers"));
    ASSERT_EQ(till.read().status, 200);
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < maxConnections + 4; ++i) {
        stalled.push_back(std::make_unique<RawClient>(server->port()));
        // One byte each, a head that never finishes, more of them than the connection limit.
        stalled.back()->send("G");
    }
    expectServing();
    till.send(request("GET", "saved_printers"));
    // The till's kept-alive connection was not closed to make room.
    EXPECT_EQ(till.read().status, 200);
    // A head left unfinished is cut off after its own time-out.
    RawClient oneByte(server->port());
    oneByte.send("G");
    // 408 once the head time-out is over; the read waits long enough to see it.
    EXPECT_EQ(oneByte.read().status, 408);
}

TEST_F(Wire, AHeadIsItsGetWithoutTheBodyAndNeverWrites)
{
    RawClient client(server->port());
    const QByteArray user = QByteArray::number(newAccount(client));
    client.send(request("POST", "customers", R"({"user_id":)" + user + R"(,"name":"Budi","phone":""})"));
    const QByteArray customer = QByteArray::number(client.read().json.at("data").at("id").get<std::int64_t>());
    // A path starting with '/' is sent bare, with only a Host header, as an image request would
    // be.
    const auto target = [](const QByteArray& method, const QByteArray& path) {
        // A path of its own (the images) or one of the endpoint script.
        return path.startsWith('/') ? method + " " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"
                                    : request(method, path);
    };
    const QByteArray paths[] = {
        "users/" + user,
        "users?email=wire1%40example.test",
        "customers/" + customer,
        "customers?user_id=" + user,
        "transactions?user_id=" + user,
        "tax_settings?user_id=" + user,
        "customers/999999999",                                  // 404
        "transaction_items",                                    // 400, its transaction missing
        "/uploads/menu-1-00000000000000000000000000000000.png", // 404
    };
    for (const QByteArray& path : paths) {
        // The GET comes first, so the HEAD is compared with what was actually served.
        client.send(target("GET", path));
        const RawReply get = client.read();
        client.send(target("HEAD", path));
        // headOnly, so the declared length is not awaited as a body.
        const RawReply head = client.read(30000, true);
        EXPECT_EQ(head.status, get.status) << path.toStdString();
        // Same length as the GET, though no body follows.
        EXPECT_EQ(headerOf(head, "content-length"), headerOf(get, "content-length")) << path.toStdString();
        EXPECT_EQ(headerOf(head, "content-type"), headerOf(get, "content-type")) << path.toStdString();
        EXPECT_TRUE(head.body.isEmpty()) << path.toStdString();
    }

    // The one GET that writes has no HEAD: a HEAD changes nothing.
    client.send(request(
        "POST", "transactions",
        R"({"user_id":)" + user
            + R"(,"customer_name":"Listrik","subtotal":-5000,"total":-5000,"payment_method":"Cash",)"
              R"("status":"Selesai","items":[{"menu_item_id":0,"menu_name":"x","quantity":1,"price":-5000}]})"));
    const QByteArray entry = QByteArray::number(client.read().json.at("data").at("id").get<std::int64_t>());
    client.send(request("HEAD", "delete_transaction?id=" + entry));
    // 405 for HEAD on the writing route, rather than doing the delete without a body.
    EXPECT_EQ(client.read(30000, true).status, 405);
    client.send(request("GET", "transactions/" + entry));
    // The id's JSON text must equal the number sent, showing the entry survived the HEAD.
    EXPECT_EQ(client.read().json.at("data").at("id").dump(), entry.toStdString()) << "the entry is kept";
}

TEST_F(Wire, HeadContinueAndQuotaFollowTheirRules)
{
    RawClient client(server->port());
    // HEAD: the head alone, and the next request on the connection is read as such.
    client.send(request("HEAD", "saved_printers", {}, "Content-Type: application/json\r\n")
                + request("GET", "saved_printers"));
    // headOnly: otherwise the HEAD's declared length would swallow the start of the GET's answer
    // as its body.
    const auto head = client.read(30000, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(client.read().status, 200);

    // Expect: 100-continue gets its interim answer before the body is sent.
    const QByteArray user = QByteArray::number(newAccount(client));
    const QByteArray post = request("POST", "customers", R"({"user_id":)" + user + R"(,"name":"x","phone":""})",
                                    "Expect: 100-continue\r\n");
    // Only the head goes first; the server must send 100 before the body is sent.
    const qsizetype body = post.indexOf("\r\n\r\n") + 4;
    client.send(post.left(body));
    EXPECT_EQ(client.read().status, 100);
    client.send(post.mid(body));
    EXPECT_EQ(client.read().status, 201);

    // An account's images together stay within the quota.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
    const QByteArray upload = request("POST", "upload_image",
                                      R"({"user_id":)" + user + R"(,"type":"menu","image_base64":")" + png.toBase64()
                                          + R"("})");
    // Exactly as many uploads as fit: the quota divided by the image size, rounded down.
    for (int i = 0; i < uploadQuota / png.size(); ++i) {
        client.send(upload);
        EXPECT_EQ(client.read().status, 200);
    }
    // One more upload passes the quota.
    client.send(upload);
    const auto full = client.read();
    EXPECT_EQ(full.status, 413);
    EXPECT_NE(full.json.value("message", std::string()).find("Kuota"), std::string::npos);
}

} // namespace
} // namespace test
