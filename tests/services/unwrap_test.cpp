// The envelope and the readers of each operation kind, without a network.
#include "api_service_peer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct EnvelopeCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    const char* error; // nullptr: succeeds
    const char* data;  // the data expected on success, as JSON text
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class Envelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, AnswersDataOrThrowsItsText)
{
    const auto& c = GetParam();
    const HttpReply reply{c.status, c.contentType, c.body};
    if (c.error) {
        try {
            ApiServicePeer::unwrap(reply);
            FAIL() << "no error";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message().toStdString(), c.error);
        }
    } else {
        EXPECT_EQ(ApiServicePeer::unwrap(reply), Json::parse(c.data));
    }
}

const QByteArray json = "application/json";
// With the envelope's object, 64 levels in all: the deepest reply that is read.
const QByteArray deepestData = QByteArray("[").repeated(63) + QByteArray("]").repeated(63);
const QByteArray deepestEnvelope = R"({"success":true,"data":)" + deepestData + "}";
const QByteArray tooDeepEnvelope = R"({"success":true,"data":[)" + deepestData + "]}";

INSTANTIATE_TEST_SUITE_P(
    Replies, Envelope,
    ::testing::Values(
        EnvelopeCase{"html_500", 500, "text/html", "<html><body>Internal Server Error</body></html>",
                     "Response bukan JSON: 500", nullptr},
        EnvelopeCase{"array_body", 200, json, R"([{"success":true}])", "Response bukan JSON: 200", nullptr},
        EnvelopeCase{"empty_body", 204, json, "", "Response bukan JSON: 204", nullptr},
        EnvelopeCase{"truncated", 200, json, R"({"success":true,"data":[)", "Response bukan JSON: 200", nullptr},
        EnvelopeCase{"bad_utf8", 200, json, "{\"success\":true,\"data\":\"\xC3\x28\"}",
                     "Response bukan JSON: 200", nullptr},
        EnvelopeCase{"failure_without_message", 200, json, R"({"success":false})", "API error 200", nullptr},
        EnvelopeCase{"failure_null_message", 503, json, R"({"success":false,"message":null})",
                     "API error 503", nullptr},
        EnvelopeCase{"failure_with_message", 200, json,
                     R"({"success":false,"data":null,"message":"Email sudah terdaftar"})",
                     "Email sudah terdaftar", nullptr},
        EnvelopeCase{"success_number_one", 200, json, R"({"success":1,"data":[1],"message":"ok?"})", "ok?",
                     nullptr},
        EnvelopeCase{"success_text_true", 200, json, R"({"success":"true","data":[1]})", "API error 200",
                     nullptr},
        EnvelopeCase{"message_not_text", 400, json, R"({"success":false,"message":42})", "42", nullptr},
        EnvelopeCase{"success_without_data_404", 404, json, R"({"success":true})", nullptr, "null"},
        EnvelopeCase{"success_on_500", 500, json, R"({"success":true,"data":{"a":1}})", nullptr,
                     R"({"a":1})"},
        EnvelopeCase{"json_without_charset_is_utf8", 200, json,
                     "{\"success\":true,\"data\":\"caf\xC3\xA9\"}", nullptr, "\"caf\xC3\xA9\""},
        EnvelopeCase{"other_type_without_charset_is_latin1", 200, "text/plain",
                     "{\"success\":true,\"data\":\"caf\xE9\"}", nullptr, "\"caf\xC3\xA9\""},
        EnvelopeCase{"named_charset_wins", 200, "application/json; charset=\"ISO-8859-1\"",
                     "{\"success\":true,\"data\":\"caf\xE9\"}", nullptr, "\"caf\xC3\xA9\""},
        EnvelopeCase{"nested_at_the_limit", 200, json, deepestEnvelope, nullptr, deepestData.constData()},
        EnvelopeCase{"nested_past_the_limit", 200, json, tooDeepEnvelope, "Response bukan JSON: 200", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A record whose reader needs an integer "n", standing in for the real records.
struct Probe {
    int n = 0;
    static Probe fromMap(const Json& map) { return Probe{requiredField(map, "n", readStrictInt)}; }
};

template <typename F>
void expectFormatError(F read, const char* data)
{
    EXPECT_THROW(read(Json::parse(data)), FormatError) << data;
}

TEST(Kinds, RecordListReadsEveryRowOrFailsWhole)
{
    EXPECT_TRUE(ApiServicePeer::recordList<Probe>(Json()).empty());
    EXPECT_TRUE(ApiServicePeer::recordList<Probe>(Json::array()).empty());
    const auto rows = ApiServicePeer::recordList<Probe>(Json::parse(R"([{"n":2},{"n":1}])"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].n, 2);
    EXPECT_EQ(rows[1].n, 1);
    for (const char* data : {R"({"n":1})", R"([{"n":1},{"n":"2"}])", R"([{"n":1},3])", R"("x")"})
        expectFormatError(ApiServicePeer::recordList<Probe>, data);
}

TEST(Kinds, MapListCopiesRowsUnchanged)
{
    const auto rows = ApiServicePeer::mapList(Json::parse(R"([{"z":1,"a":1.0,"is_active":"1"}])"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].dump(), R"({"z":1,"a":1.0,"is_active":"1"})");
    EXPECT_TRUE(ApiServicePeer::mapList(Json()).empty());
    for (const char* data : {R"({"id":1})", R"([{"id":1},[2]])", R"([1,2])"})
        expectFormatError(ApiServicePeer::mapList, data);
}

TEST(Kinds, OneRecordIsNoneForNullAndNeedsAnObject)
{
    EXPECT_FALSE(ApiServicePeer::oneRecord<Probe>(Json()).has_value());
    EXPECT_EQ(ApiServicePeer::oneRecord<Probe>(Json::parse(R"({"n":4})"))->n, 4);
    for (const char* data : {R"([{"n":4}])", R"("4")", R"({"n":4.0})"})
        expectFormatError(ApiServicePeer::oneRecord<Probe>, data);
}

TEST(Kinds, CreateRecordNeedsTheStoredRow)
{
    EXPECT_EQ(ApiServicePeer::createdRecord<Probe>(Json::parse(R"({"n":9})")).n, 9);
    for (const char* data : {"null", R"([{"n":9}])", R"({})"})
        expectFormatError(ApiServicePeer::createdRecord<Probe>, data);
}

TEST(Kinds, CreateMapNeedsAnIntegerId)
{
    EXPECT_EQ(ApiServicePeer::createdId(Json::parse(R"({"id":5,"name":"x"})")), 5);
    for (const char* data : {"null", R"({})", R"({"id":"5"})", R"({"id":5.0})", R"({"id":null})", R"([5])",
                             R"({"id":99999999999})"})
        expectFormatError(ApiServicePeer::createdId, data);
}

TEST(Kinds, UpdateAndDeleteAnswerRowsAffectedOrOne)
{
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json()), 1);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::object()), 1);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::parse(R"({"rows_affected":null})")), 1);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::parse(R"({"rows_affected":0})")), 0);
    EXPECT_EQ(ApiServicePeer::rowsAffected(Json::parse(R"({"rows_affected":3})")), 3);
    for (const char* data : {R"({"rows_affected":"2"})", R"({"rows_affected":1.0})", "[]", R"("ok")", "true"})
        expectFormatError(ApiServicePeer::rowsAffected, data);
}

} // namespace
