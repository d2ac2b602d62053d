// Raw request bytes through the back end as the server takes them: the head parser, then the
// endpoint with its path, query and body, against a database in memory.
#include "api.h"
#include "http_message.h"
#include "resources.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <variant>

namespace {

struct Backend {
    QTemporaryDir uploads;
    backend::Database db{":memory:"};
    backend::Api api{db, uploads.path()};
    Backend() { backend::createSchema(db); }
};

constexpr std::string_view apiPrefix = "/api/api.php/";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static Backend server;
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const qsizetype end = backend::endOfHead(input);
    if (end < 0) return 0;
    auto parsed = backend::parseRequestHead(std::string_view(input.constData(), std::size_t(end)));
    const auto* head = std::get_if<backend::RequestHead>(&parsed);
    if (!head || head->path.rfind(apiPrefix, 0) != 0) return 0;
    const std::string route = head->path.substr(apiPrefix.size());
    // Password hashing is slow on purpose and libsodium's own; fuzzing it would only slow the run.
    if (route == "users" || route == "verify_password") return 0;
    const auto query = backend::parseFormQuery(QByteArray::fromStdString(head->query));
    const auto reply = server.api.handle(head->method, route, query, input.mid(end));
    if (reply.status < 200 || reply.status > 599 || reply.body.isEmpty()) std::abort();
    if (reply.status == 500) std::abort(); // a request the endpoint did not foresee
    return 0;
}
