#pragma once

#include <nlohmann/json.hpp>

// The wire type of every record and request body: keeps the key order of the map that was built
// and tells the integer 12 from the number 12.0, both of which the back end's readers rely on.
using Json = nlohmann::ordered_json;
