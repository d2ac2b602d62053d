// The back end's short way for request bodies against Json::parse: a text it reads must read the
// same there, down to the type of every number and the place of every key.
#include "plain_json.h"

#include <cstdint>
#include <cstdlib>

namespace {

using backend::Json;

bool sameValue(const Json& a, const Json& b)
{
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameValue(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    return a.dump() == b.dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Json plain;
    if (!backend::readPlainJson(text, 64, plain)) return 0;
    const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !sameValue(plain, parsed)) std::abort();
    return 0;
}
