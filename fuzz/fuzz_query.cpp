// The client's query encoder against the back end's reader: whatever pairs a screen sends (names
// and table names as typed), the back end reads back exactly those texts.
#include "api.h"
#include "services/http_query.h"

#include <QList>

#include <cstdint>
#include <cstdlib>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // Pairs separated by NUL, key and value by the byte 0x01.
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QueryPairs pairs;
    std::map<std::string, std::string> expected;
    for (const QByteArray& field : input.split('\0')) {
        const qsizetype split = field.indexOf('\x01');
        const QString key = QString::fromUtf8(split < 0 ? field : field.left(split));
        const QString value = split < 0 ? QString() : QString::fromUtf8(field.mid(split + 1));
        if (key.isEmpty()) continue; // a pair with no name is not something an operation sends
        pairs.emplace_back(key, value);
        expected[key.toStdString()] = value.toStdString(); // the last of a repeated key wins
    }
    const QByteArray encoded = formEncodeQuery(pairs);
    for (const char c : encoded)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) std::abort();
    const auto read = backend::parseFormQuery(encoded);
    if (read != backend::QueryMap(expected.begin(), expected.end())) std::abort();
    return 0;
}
