/*
 * Builds form-encoded query strings: each key and value is escaped byte by byte as UTF-8, and the
 * pairs are joined in the order they are given.
 */
#include "services/http_query.h"

namespace {

void appendFormEncoded(QByteArray& out, const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
                                || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
                                || byte == '~';
        if (unreserved) {
            out.append(c);
        } else if (byte == ' ') {
            out.append('+');
        } else {
            out.append('%');
            // Upper-case hex, high nibble first: byte 0xE2 gives %E2.
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0x0F]);
        }
    }
}

} // namespace

QByteArray formEncodeQuery(const QueryPairs& pairs)
{
    QByteArray out;
    bool first = true;
    for (const auto& [key, value] : pairs) {
        if (!first) out.append('&');
        first = false;
        appendFormEncoded(out, key);
        // An empty value drops the "=", so the pairs (q,"") and (n,"2") give q&n=2.
        if (!value.isEmpty()) {
            out.append('=');
            appendFormEncoded(out, value);
        }
    }
    return out;
}
