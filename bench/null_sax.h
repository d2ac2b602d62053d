#pragma once

// The fastest known way to read a reply's bytes: nlohmann's SAX parse with a handler that does
// nothing with any value. A read's floor is its bytes fetched and this parse, not a parse tree.

#include "utils/json.h"

#include <cstddef>
#include <string>

namespace bench {

struct NullSax {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// True when the bytes are well-formed JSON.
inline bool saxNullParse(const char* begin, const char* end)
{
    NullSax sax;
    return Json::sax_parse(begin, end, &sax);
}

} // namespace bench
