// The envelope and the readers of each operation kind, without a network.
#include "api_service_peer.h"
#include "support/captured_warnings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One reply to read: its HTTP status, content type and raw body, then either the exact error text
// expected or, on success, the data expected, given as JSON text and parsed before comparing.
struct EnvelopeCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    const char* error; // nullptr: succeeds
    const char* data;  // the data expected on success, as JSON text
};

// GoogleTest finds this overload in the type's namespace and uses it to print a parameter in
// failure messages, so only the case's name is shown, not its raw body (some bodies here are not
// valid UTF-8).
void PrintTo(const EnvelopeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each TEST_P on this fixture runs over every case in the Replies instantiation, so both readers
// of the envelope face the same replies.
class Envelope : public ::testing::TestWithParam<EnvelopeCase> {};

// Calls read and fails if it returns normally; only ApiException is caught and its message
// compared, so any other exception escapes and GoogleTest reports it as thrown.
template <typename Read>
void expectApiError(Read read, const char* text)
{
    try {
        read();
        // FAIL() only records the failure and returns, so the catch below never sees it.
        FAIL() << "no error";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message().toStdString(), text);
    }
}

TEST_P(Envelope, AnswersDataOrThrowsItsText)
{
    const auto& c = GetParam();
    // The reply is built in the order status, content type, body.
    const HttpReply reply{c.status, c.contentType, c.body};
    if (c.error) {
        expectApiError([&] { ApiServicePeer::unwrap(reply); }, c.error);
    } else {
        // For success_without_data_404 the expected data is "null": a true success with no "data"
        // yields null whatever the status.
        EXPECT_EQ(ApiServicePeer::unwrap(reply), Json::parse(c.data));
    }
}

// The plain content type that most cases use; with no charset named, the body is read as UTF-8.
const QByteArray json = "application/json";
// The text for any body that is not a readable envelope object. The status is part of it: an empty
// body with HTTP 204 gives the same words with 204.
const char* const notJson200 = "Jawaban server tidak dapat dibaca (bukan JSON, HTTP 200)";
// With the envelope's object, 64 levels in all: the deepest reply that is read.
const QByteArray deepestData = QByteArray("[").repeated(63) + QByteArray("]").repeated(63);
// 63 nested arrays inside the envelope object make 64 levels, the deepest accepted.
const QByteArray deepestEnvelope = R"({"success":true,"data":)" + deepestData + "}";
// One more array makes 65 levels. That is past the limit, so the reply is refused with the
// not-JSON text.
const QByteArray tooDeepEnvelope = R"({"success":true,"data":[)" + deepestData + "]}";

// Cases in short: an HTML page's text is chosen by its status. Only a JSON true counts as success,
// so 1 and "true" are failures whose message (or the generic text) is thrown. A message of 42 is
// thrown as "42". A true success wins over a 404 or 500 status. A body without a charset is
// Latin-1 unless the type is JSON, and a named charset overrides both, so the Latin-1 and UTF-8
// forms read to the same text.
INSTANTIATE_TEST_SUITE_P(
    Replies, Envelope,
    ::testing::Values(
        // A page in place of the envelope: its status tells what happened.
        EnvelopeCase{"html_500", 500, "text/html", "<html><body>Internal Server Error</body></html>",
                     "Terjadi kesalahan di server (HTTP 500)", nullptr},
        EnvelopeCase{"proxy_page_502", 502, "text/html", "<html>Bad Gateway</html>",
                     "Server tidak dapat dihubungi (HTTP 502)", nullptr},
        EnvelopeCase{"proxy_page_504", 504, "text/html", "", "Server tidak menjawab tepat waktu (HTTP 504)", nullptr},
        EnvelopeCase{"array_body", 200, json, R"([{"success":true}])", notJson200, nullptr},
        EnvelopeCase{"empty_body", 204, json, "", "Jawaban server tidak dapat dibaca (bukan JSON, HTTP 204)", nullptr},
        EnvelopeCase{"truncated", 200, json, R"({"success":true,"data":[)", notJson200, nullptr},
        EnvelopeCase{"bad_utf8", 200, json, "{\"success\":true,\"data\":\"\xC3\x28\"}", notJson200, nullptr},
        EnvelopeCase{"failure_without_message", 200, json, R"({"success":false})",
                     "Server menolak permintaan tanpa keterangan (HTTP 200)", nullptr},
        // Without the back end's words, the status says what kind of failure it was.
        EnvelopeCase{"failure_null_message", 503, json, R"({"success":false,"message":null})",
                     "Server sedang sibuk, coba lagi nanti (HTTP 503)", nullptr},
        EnvelopeCase{"failure_blank_message", 429, json, R"({"success":false,"message":"  "})",
                     "Terlalu banyak permintaan ke server, tunggu sebentar (HTTP 429)", nullptr},
        EnvelopeCase{"busy_in_its_own_words", 503, json, R"({"success":false,"message":"Server sibuk, coba lagi"})",
                     "Server sibuk, coba lagi", nullptr},
        EnvelopeCase{"failure_with_message", 200, json,
                     R"({"success":false,"data":null,"message":"Email sudah terdaftar"})", "Email sudah terdaftar",
                     nullptr},
        EnvelopeCase{"success_number_one", 200, json, R"({"success":1,"data":[1],"message":"ok?"})", "ok?", nullptr},
        EnvelopeCase{"success_text_true", 200, json, R"({"success":"true","data":[1]})",
                     "Server menolak permintaan tanpa keterangan (HTTP 200)", nullptr},
        EnvelopeCase{"message_not_text", 400, json, R"({"success":false,"message":42})", "42", nullptr},
        EnvelopeCase{"success_without_data_404", 404, json, R"({"success":true})", nullptr, "null"},
        EnvelopeCase{"success_on_500", 500, json, R"({"success":true,"data":{"a":1}})", nullptr, R"({"a":1})"},
        EnvelopeCase{"json_without_charset_is_utf8", 200, json, "{\"success\":true,\"data\":\"caf\xC3\xA9\"}", nullptr,
                     "\"caf\xC3\xA9\""},
        EnvelopeCase{"other_type_without_charset_is_latin1", 200, "text/plain",
                     "{\"success\":true,\"data\":\"caf\xE9\"}", nullptr, "\"caf\xC3\xA9\""},
        EnvelopeCase{"named_charset_wins", 200, "application/json; charset=\"ISO-8859-1\"",
                     "{\"success\":true,\"data\":\"caf\xE9\"}", nullptr, "\"caf\xC3\xA9\""},
        EnvelopeCase{"nested_at_the_limit", 200, json, deepestEnvelope, nullptr, deepestData.constData()},
        EnvelopeCase{"nested_past_the_limit", 200, json, tooDeepEnvelope, notJson200, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The transaction list reads parse the envelope their own way (rows straight into records): the
// same replies fail with the same texts, and a data that is neither a list nor null is refused.
TEST_P(Envelope, TransactionReadAnswersAsTheEnvelopeDoes)
{
    const auto& c = GetParam();
    const HttpReply reply{c.status, c.contentType, c.body};
    // expectApiError returns void, so returning its call ends the test for failure cases once the
    // text is checked.
    if (c.error) return expectApiError([&] { ApiService::readTransactionReply(reply); }, c.error);
    const Json data = Json::parse(c.data);
    // Rows that are not records are skipped, not refused. So any list, even nested_at_the_limit's
    // list of lists, reads to no records, while an object or text as data throws FormatError.
    if (data.is_array() || data.is_null()) EXPECT_TRUE(ApiService::readTransactionReply(reply).empty());
    else EXPECT_THROW(ApiService::readTransactionReply(reply), FormatError);
}

// One transaction row as JSON text. The customer and items are inserted without escaping, so they
// must already be valid JSON content.
QByteArray transactionRow(int id, const char* customer, const char* items = R"([])")
{
    return QStringLiteral(R"({"id":%1,"user_id":3,"customer_name":"%2","subtotal":5000,"tax_amount":0,)"
                          R"("total":5000,"total_profit":2000,"created_at":"2025-01-02T09:00:00","items":%3})")
        .arg(id)
        .arg(QLatin1String(customer), QLatin1String(items))
        .toUtf8();
}

// A row without an id shows as -1, so a missing id still makes the comparison fail visibly.
std::vector<int> idsOf(const std::vector<Transaction>& rows)
{
    std::vector<int> ids;
    for (const Transaction& row : rows) ids.push_back(row.id.value_or(-1));
    return ids;
}

TEST(TransactionReply, ReadsTheRowsAsTheWholeTreeWouldAndKeepsTheFirstOnes)
{
    const QByteArray line = R"([{"id":1,"transaction_id":10,"menu_item_id":8,"menu_name":"Es Teh","quantity":2,)"
                            R"("price":5000,"hpp":3000,"profit":4000}])";
    // Besides three full rows, the list holds a row with only an id, a number, and a nested array;
    // none of these three becomes a record.
    const QByteArray rows = "[" + transactionRow(10, "Ani", line.constData()) + ",{\"id\":11},7,[1,[2]],"
                            + transactionRow(12, "Budi") + "," + transactionRow(13, "Citra") + "]";
    // "data" ahead of "success", and an envelope member nested deeper than the rows.
    const QByteArray body = R"({"data":)" + rows + R"(,"meta":{"pages":[1,2]},"success":true})";
    const HttpReply reply{200, "application/json", body};

    // The reply path reads from the raw body, while the tree path below reads the list already
    // parsed; the two must agree.
    const std::vector<Transaction> read = ApiService::readTransactionReply(reply);
    const std::vector<Transaction> whole = readTransactionRows(Json::parse(rows));
    // Bad rows are dropped and reading goes on. This is unlike recordList, which fails the whole
    // list.
    EXPECT_EQ(idsOf(read), (std::vector<int>{10, 12, 13}));
    EXPECT_EQ(idsOf(read), idsOf(whole));
    ASSERT_EQ(read[0].items.size(), 1u);
    EXPECT_EQ(read[0].items[0].menuName, QStringLiteral("Es Teh"));
    EXPECT_EQ(read[0].items[0].quantity, 2);
    EXPECT_EQ(read[1].customerName, QStringLiteral("Budi"));
    EXPECT_EQ(read[2].createdAt, QDateTime(QDate(2025, 1, 2), QTime(9, 0)));

    // The limit counts records read, not rows received; the rest must still be JSON.
    EXPECT_EQ(idsOf(ApiService::readTransactionReply(reply, 2)), (std::vector<int>{10, 12}));
    // A limit of 0 reads no records at all.
    EXPECT_TRUE(ApiService::readTransactionReply(reply, 0).empty());
    // Dropping the last three bytes leaves the body ending in ["success":tr]. Even with a limit of
    // 1, already met by row 10, the cut tail makes the read throw.
    const HttpReply cut{200, "application/json", body.left(body.size() - 3)};
    EXPECT_THROW(ApiService::readTransactionReply(cut, 1), ApiException);

    // A later "data" replaces an earlier one, as in the parsed object.
    const HttpReply twice{200, "application/json",
                          R"({"success":true,"data":[)" + transactionRow(1, "A") + R"(],"data":[)"
                              + transactionRow(2, "B") + "]}"};
    // The duplicate "data" key is kept in the text; the second list, holding only row 2, is the
    // one read.
    EXPECT_EQ(idsOf(ApiService::readTransactionReply(twice)), (std::vector<int>{2}));
    const HttpReply thenNull{200, "application/json",
                             R"({"success":true,"data":[)" + transactionRow(1, "A") + R"(],"data":null})"};
    // A later null "data" empties the earlier list rather than being ignored.
    EXPECT_TRUE(ApiService::readTransactionReply(thenNull).empty());
}

// Every field of a record, its lines included, for comparing the two ways of reading.
Json recordJson(const Transaction& row)
{
    // toMap's fields plus each line's map under "items", so a difference in any line also shows
    // when records are compared.
    Json all = row.toMap();
    Json lines = Json::array();
    for (const TransactionItem& line : row.items) lines.push_back(line.toMap());
    all["items"] = std::move(lines);
    return all;
}

// The reply's rows are read from the parser's events, the tree path from parsed values: both
// give the same records and skip the same rows with the same warnings, whatever the shapes.
TEST(TransactionReply, ReadsOddShapesExactlyAsTheTreePath)
{
    // Appended to every row fragment below before the row is closed, so each row carries these
    // fields after its own.
    const QByteArray base = R"("user_id":3,"subtotal":5000,"tax_amount":0,"total":5000,"total_profit":2000,)"
                            R"("created_at":"2025-01-02 09:00:00")";
    const QByteArray line = R"({"id":1,"transaction_id":10,"menu_item_id":8,"menu_name":"Es Teh","quantity":2,)"
                            R"("price":5000,"hpp":3000,"profit":4000})";
    // Each entry opens a row with odd shapes for one or more fields; the loop below completes it
    // with base and a closing brace.
    const char* const rows[] = {
        // ids as text, negative and out of range; a real where a whole number belongs
        R"({"id":"12","branch_id":"+4",)",
        R"({"id":-5,"branch_id":null,)",
        R"({"id":4294967296,)",
        R"({"id":12.0,)",
        R"({"id":"12.0",)",
        R"({"user_id":true,)",
        // texts from other shapes, a container's text included
        R"({"customer_name":5,"table_number":7.5,"payment_method":false,"status":" selesai ",)",
        R"({"customer_name":{"a":[1,{"b":null}],"c":"d"},"table_number":[1,2.0,"x"],)",
        R"({"customer_name":null,"table_number":null,"payment_method":null,"status":null,)",
        // the tax flag
        R"({"tax_enabled":"1",)",
        R"({"tax_enabled":1,)",
        R"({"tax_enabled":1.0,)",
        R"({"tax_enabled":true,)",
        R"({"tax_enabled":"01",)",
        // amounts
        R"({"subtotal":"5000",)",
        R"({"total":-1.25,"tax_amount":18446744073709551615,)",
        R"({"total":null,)",
        R"({"total_profit":{"x":1},)",
        // times
        R"({"created_at":20250102,)",
        R"({"created_at":"2025-02-30",)",
        R"({"created_at":"2025-01-02T09:00",)",
        // later keys win; unknown keys of any shape are passed over
        R"({"id":1,"id":2,"extra":{"k":[1,{"z":[[]]}]},"more":[{"id":99}],)",
        // lines
        R"({"id":20,"items":null,)",
        R"({"id":21,"items":{"0":1},)",
        R"({"id":22,"items":"x",)",
        R"({"id":23,"items":[1],)",
        R"({"id":24,"items":[[1,2]],)",
        R"({"id":25,"items":[{"transaction_id":"10","menu_item_id":0,"menu_name":null,"quantity":"2",)"
        R"("price":1.5,"hpp":0,"profit":0,"x":{}}],)",
        R"({"id":26,"items":[{"transaction_id":10,"menu_item_id":8,"quantity":1,"price":"5","hpp":0,"profit":0}],)",
        R"({"id":27,"items":[{"transaction_id":10,"menu_item_id":8,"menu_name":["a"],"quantity":1,"price":5,)"
        R"("hpp":0,"profit":0}],)",
    };
    // The list is built as text so that it can hold duplicate keys and mixed shapes, which a built
    // Json value could not.
    QByteArray list = "[";
    for (const char* row : rows) list += row + base + "},";
    // lines given twice (the later wins), lines that are not objects, rows that are not objects
    list += "{\"id\":30,\"items\":[" + line + "],\"items\":\"x\"," + base + "},";
    list += "{\"id\":31,\"items\":\"x\",\"items\":[" + line + "," + line + "]," + base + "},";
    list += "{\"id\":32,\"items\":[" + line + ",[],{}]," + base + "},";
    // Rows that are not objects, then an empty object, and the list's closing bracket.
    list += R"(7,"row",null,true,[1,[2,{"id":3}]],{}])";

    // The captured lines are shared between both runs, so they are cleared before each reading.
    // Each CapturedWarnings is scoped to its own block, so only that path's warnings are kept.
    CapturedWarnings::lines().clear();
    std::vector<Json> tree;
    {
        CapturedWarnings warnings;
        for (const Transaction& row : readTransactionRows(Json::parse(list))) tree.push_back(recordJson(row));
    }
    // Copied before the second clear, since the same list is then reused for the event path.
    const QStringList treeWarnings = CapturedWarnings::lines();
    CapturedWarnings::lines().clear();
    std::vector<Json> events;
    {
        CapturedWarnings warnings;
        const HttpReply reply{200, "application/json", R"({"success":true,"data":)" + list + "}"};
        for (const Transaction& row : ApiService::readTransactionReply(reply)) events.push_back(recordJson(row));
    }
    EXPECT_EQ(events, tree);
    EXPECT_EQ(CapturedWarnings::lines(), treeWarnings);
    // These lower bounds keep the test from passing because both paths read nothing or warn about
    // nothing.
    EXPECT_GT(tree.size(), 10u);
    EXPECT_GT(treeWarnings.size(), 10);
}

// A record whose reader needs an integer "n", standing in for the real records.
struct Probe {
    int n = 0;
    // The value must be a JSON integer: the cases below refuse "2" and 4.0.
    static Probe fromMap(const Json& map) { return Probe{requiredField(map, "n", readStrictInt)}; }
};

template <typename F>
void expectFormatError(F read, const char* data)
{
    // The data text is added to the failure message so that a failing input can be named.
    EXPECT_THROW(read(Json::parse(data)), FormatError) << data;
}

TEST(Kinds, RecordListReadsEveryRowOrFailsWhole)
{
    // Both a null and an empty list read as no rows.
    EXPECT_TRUE(ApiServicePeer::recordList<Probe>(Json()).empty());
    EXPECT_TRUE(ApiServicePeer::recordList<Probe>(Json::array()).empty());
    const auto rows = ApiServicePeer::recordList<Probe>(Json::parse(R"([{"n":2},{"n":1}])"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].n, 2);
    EXPECT_EQ(rows[1].n, 1);
    // An object instead of a list, a bad field in any row, a row that is not an object, or a text
    // each fail the whole read with FormatError.
    for (const char* data : {R"({"n":1})", R"([{"n":1},{"n":"2"}])", R"([{"n":1},3])", R"("x")"})
        expectFormatError(ApiServicePeer::recordList<Probe>, data);
}

TEST(Kinds, MapListCopiesRowsUnchanged)
{
    const auto rows = ApiServicePeer::mapList(Json::parse(R"([{"z":1,"a":1.0,"is_active":"1"}])"));
    ASSERT_EQ(rows.size(), 1u);
    // The row keeps its key order, 1.0 and "1" exactly as sent: nothing is converted.
    EXPECT_EQ(rows[0].dump(), R"({"z":1,"a":1.0,"is_active":"1"})");
    EXPECT_TRUE(ApiServicePeer::mapList(Json()).empty());
    // A non-list, or any row that is not an object, throws; rows are not checked for fields.
    for (const char* data : {R"({"id":1})", R"([{"id":1},[2]])", R"([1,2])"})
        expectFormatError(ApiServicePeer::mapList, data);
}

TEST(Kinds, OneRecordIsNoneForNullAndNeedsAnObject)
{
    // Null means no record. A list, a text, or a real where the integer belongs each throw.
    EXPECT_FALSE(ApiServicePeer::oneRecord<Probe>(Json()).has_value());
    EXPECT_EQ(ApiServicePeer::oneRecord<Probe>(Json::parse(R"({"n":4})"))->n, 4);
    for (const char* data : {R"([{"n":4}])", R"("4")", R"({"n":4.0})"})
        expectFormatError(ApiServicePeer::oneRecord<Probe>, data);
}

TEST(Kinds, CreateRecordNeedsTheStoredRow)
{
    // Unlike oneRecord, a create must return the stored row: null, a list, or an object lacking
    // "n" throw.
    EXPECT_EQ(ApiServicePeer::createdRecord<Probe>(Json::parse(R"({"n":9})")).n, 9);
    for (const char* data : {"null", R"([{"n":9}])", R"({})"})
        expectFormatError(ApiServicePeer::createdRecord<Probe>, data);
}

TEST(Kinds, CreateMapNeedsAnIntegerId)
{
    // The id must be a JSON integer within the range read. Text, a real, null, a missing key, a
    // list, and 99999999999 are each refused.
    EXPECT_EQ(ApiServicePeer::createdId(Json::parse(R"({"id":5,"name":"x"})")), 5);
    for (const char* data :
         {"null", R"({})", R"({"id":"5"})", R"({"id":5.0})", R"({"id":null})", R"([5])", R"({"id":99999999999})"})
        expectFormatError(ApiServicePeer::createdId, data);
}

TEST(Kinds, UpdateAndDeleteAnswerRowsAffectedOrOne)
{
    // Null data, an empty object, or a null rows_affected all count as one row affected.
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json()), 1);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::object()), 1);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::parse(R"({"rows_affected":null})")), 1);
    // An explicit 0 is kept as 0, not replaced by 1.
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::parse(R"({"rows_affected":0})")), 0);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::parse(R"({"rows_affected":3})")), 3);
    // Only an integer count is accepted; text, a real, a list, a string, or a bool throw
    // FormatError.
    for (const char* data : {R"({"rows_affected":"2"})", R"({"rows_affected":1.0})", "[]", R"("ok")", "true"})
        expectFormatError(ApiServicePeer::rowsAffected, data);
}

} // namespace
