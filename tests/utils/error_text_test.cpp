// What a screen shows for each kind of failure: the back end's own message when it sent one, the
// kind of failure in Indonesian otherwise, and never the name of an exception type.
#include "utils/errors.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace {

// name labels the case in test output, fail throws the exception under test, and text is the
// expected message. whole chooses an exact match or a prefix match.
struct KindCase {
    const char* name;
    std::function<void()> fail;
    const char* text;
    bool whole = true; // false: the text starts so, the library's own detail follows
};
// Lets gtest print the case by its name instead of as raw bytes, since a std::function cannot be
// printed.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorText : public ::testing::TestWithParam<KindCase> {};

// Catching std::exception means each case must throw something derived from it. If fail returns
// normally, FAIL records that, and every text is also checked to contain no "Exception".
TEST_P(ErrorText, SaysWhatHappenedInIndonesian)
{
    const KindCase& c = GetParam();
    try {
        c.fail();
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        if (c.whole) EXPECT_EQ(text.toStdString(), c.text);
        else EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.text))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Exception")));
    }
}

// A back end's own message is shown as given. httpFailureText words each status, with 504 and 408
// sharing one text, and unreadableAnswerText(503) gives the busy text rather than the not-JSON
// one. FormatError and the JSON reader's errors share the format prefix with their detail in
// parentheses; the reader's case is checked by prefix only because its detail follows. Other
// standard exceptions get a general wrapper, and whitespace alone gets the fallback text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorText,
    ::testing::Values(
        KindCase{"back_end_message", [] { throw ApiException(QStringLiteral("Server sibuk, coba lagi"), 503); },
                 "Server sibuk, coba lagi"},
        // The statuses a back end or a proxy in front of it answers without a message.
        KindCase{"busy", [] { throw ApiException(httpFailureText(503), 503); },
                 "Server sedang sibuk, coba lagi nanti (HTTP 503)"},
        KindCase{"too_many", [] { throw ApiException(httpFailureText(429), 429); },
                 "Terlalu banyak permintaan ke server, tunggu sebentar (HTTP 429)"},
        KindCase{"server_error", [] { throw ApiException(httpFailureText(500), 500); },
                 "Terjadi kesalahan di server (HTTP 500)"},
        KindCase{"gateway_time_out", [] { throw ApiException(httpFailureText(504), 504); },
                 "Server tidak menjawab tepat waktu (HTTP 504)"},
        KindCase{"request_time_out", [] { throw ApiException(httpFailureText(408), 408); },
                 "Server tidak menjawab tepat waktu (HTTP 408)"},
        KindCase{"bad_gateway", [] { throw ApiException(httpFailureText(502), 502); },
                 "Server tidak dapat dihubungi (HTTP 502)"},
        KindCase{"forbidden", [] { throw ApiException(httpFailureText(403), 403); }, "Akses ditolak server (HTTP 403)"},
        KindCase{"not_found", [] { throw ApiException(httpFailureText(404), 404); },
                 "Data tidak ditemukan di server (HTTP 404)"},
        KindCase{"refused", [] { throw ApiException(httpFailureText(422), 422); },
                 "Permintaan ditolak server (HTTP 422)"},
        KindCase{"redirect", [] { throw ApiException(httpFailureText(302), 302); },
                 "Jawaban server tidak dikenal (HTTP 302)"},
        KindCase{"not_json", [] { throw ApiException(unreadableAnswerText(200), 200); },
                 "Jawaban server tidak dapat dibaca (bukan JSON, HTTP 200)"},
        KindCase{"not_json_but_busy", [] { throw ApiException(unreadableAnswerText(503), 503); },
                 "Server sedang sibuk, coba lagi nanti (HTTP 503)"},
        KindCase{"no_connection",
                 [] {
                     // NetworkError's own message is shown verbatim; its Reach value does not
                     // change the text.
                     throw NetworkError(QStringLiteral("Server tidak dapat dihubungi"), NetworkError::Reach::NotSent);
                 },
                 "Server tidak dapat dihubungi"},
        KindCase{"wrong_shape", [] { throw FormatError("data must be a list"); },
                 "Data tidak sesuai format (data must be a list)"},
        KindCase{"json_reader", [] { (void)Json::parse("{").size(); },
                 "Data tidak sesuai format ([json.exception.parse_error", false},
        KindCase{"own_text", [] { throw std::runtime_error("Foto lebih besar dari 5 MB"); },
                 "Foto lebih besar dari 5 MB"},
        KindCase{"memory", [] { throw std::bad_alloc(); }, "Memori tidak cukup"},
        KindCase{"system", [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "open"); },
                 "Kesalahan sistem (open: ", false},
        KindCase{"unexpected", [] { throw std::out_of_range("vector::_M_range_check"); },
                 "Terjadi kesalahan tak terduga (vector::_M_range_check)"},
        KindCase{"blank", [] { throw ApiException(QStringLiteral(" ")); }, "Terjadi kesalahan tanpa keterangan"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
