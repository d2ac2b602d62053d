#pragma once

#include "database.h"

#include <string_view>

namespace backend {

// Reads the JSON the application sends with every sale (ASCII text without escapes, plain numbers)
// into the very value Json::parse gives: positive integers unsigned, negative ones signed, any
// fraction or exponent a double, a repeated key in its first place with its last value. Declines
// (false) everything else, including nesting deeper than maxDepth and any text Json::parse would
// refuse, so that the caller's general path decides those alone. A sale's body takes about a
// third of the instructions of Json::parse with the depth scan before it.
bool readPlainJson(std::string_view text, int maxDepth, Json& value);

} // namespace backend
