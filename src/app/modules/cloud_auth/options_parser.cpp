// The cloud_auth module's reader of sign-in options given as JSON at run time (TAVELO_AUTH_CONFIG).
#include "services/auth/cloud_auth_module.h"

#include <flatbuffers/idl.h>

namespace {

// Turns sign-in options JSON into a FlatBuffers binary by parsing the schema and then the JSON
// with one parser.
class FlatBuffersOptionsParser final : public AuthOptionsParser {
public:
    ParsedAuthOptions parse(const std::string& schema, const std::string& json) const override
    {
        flatbuffers::IDLOptions idl;
        // Strict JSON rejects relaxed syntax such as unquoted field names.
        idl.strict_json = true;
        flatbuffers::Parser parser(idl);
        ParsedAuthOptions parsed;
        if (!parser.Parse(schema.c_str())) {
            parsed.error = parser.error_;
            // schemaFailed tells a bad schema apart from bad options. binary stays empty on either
            // failure.
            parsed.schemaFailed = true;
        } else if (!parser.Parse(json.c_str())) {
            parsed.error = parser.error_;
        } else {
            parsed.binary.assign(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()),
                                 parser.builder_.GetSize());
        }
        return parsed;
    }
};

} // namespace

TAVELO_MODULE_EXPORT const AuthOptionsParser* tavelo_auth_options_parser()
{
    // Built on the first call and shared by every caller after it.
    static const FlatBuffersOptionsParser parser;
    return &parser;
}
