#pragma once

// A reader table: a valid base row, one key changed (or removed) per case, and what the record
// writes back for that key, or that the read fails.

#include "utils/errors.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <ostream>

struct ReadCase {
    const char* key;
    const char* value;   // JSON text, or kAbsent to remove the key
    const char* written; // JSON text of the value written back, kFails or kLeftOut
};

inline constexpr const char* kAbsent = nullptr;
inline constexpr const char* kFails = nullptr;
inline constexpr const char* kLeftOut = "(left out)";

inline void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.key << " = " << (c.value ? c.value : "(absent)") << " -> " << (c.written ? c.written : "(fails)");
}

inline Json patchedRow(const char* base, const ReadCase& c)
{
    Json row = Json::parse(base);
    if (c.value == kAbsent) row.erase(c.key);
    else row[c.key] = Json::parse(c.value);
    return row;
}

// view turns the read record into a map of wire values (toMap, or the test's own for views).
template <typename Record, typename View>
void expectRead(const char* base, const ReadCase& c, View view)
{
    const Json row = patchedRow(base, c);
    if (c.written == kFails) {
        EXPECT_THROW(Record::fromMap(row), FormatError);
        return;
    }
    const Json written = view(Record::fromMap(row));
    if (c.written == kLeftOut) {
        EXPECT_FALSE(written.contains(c.key));
        return;
    }
    ASSERT_TRUE(written.contains(c.key));
    // Compared as text so that 12 and 12.0 stay different.
    EXPECT_EQ(written.at(c.key).dump(), Json::parse(c.written).dump());
}

inline std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) keys.push_back(key);
    return keys;
}
