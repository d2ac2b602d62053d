// The back end's short way for request bodies against Json::parse: a text it reads must read the
// same there, down to the type of every number and the place of every key.
#include "plain_json.h"
#include "support/same_json.h"

#include <cstdint>
#include <cstdlib>

using backend::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Json plain;
    if (!backend::readPlainJson(text, 64, plain)) return 0;
    const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !test::sameJson(plain, parsed)) std::abort();
    return 0;
}
