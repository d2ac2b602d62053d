#pragma once

#include "api_values.h"
#include "database.h"
#include "http_message.h"

#include <optional>
#include <string>
#include <string_view>

namespace backend {

// A write sent with an "Idempotency-Key" header is stored once: its key, a fingerprint of the
// request and its answer are kept in the write's own transaction, and the same request sent again
// with that key (a till retrying after a lost answer) gets the first answer without writing again.
// The same key with another request is refused with 422. Keys are kept for two days.
// The request is the method, path, query and body as the handler reads them. A key settled as void
// (settleIdempotencyKey) refuses every write sent with it with 409.
class IdempotentWrite {
public:
    // An empty key leaves the write as it is. Refuses a key that is not 1 to 128 letters, digits,
    // "-" or "_" with 400. body is read again for a key kept in the earlier form: it must outlive
    // this object.
    IdempotentWrite(Database& db, std::string_view key, std::string_view method, std::string_view path,
                    const QueryMap& query, const Json& body);

    // The answer of the write stored earlier with this key; none for a new key. Refuses the key
    // with 422 when it came with another request, and with 409 when it was settled as void.
    std::optional<HttpReply> earlierReply() const;
    // Keeps the key with the answer; call inside the write's transaction, before it commits.
    void keep(const HttpReply& reply) const;
    // Says on an answer kept under the key that the key was honoured: "Idempotency-Key" echoes it,
    // and the earlier answer sent again (earlierReply) also says "Idempotent-Replayed: true".
    void markKept(HttpReply& reply, bool replayed) const;

    static constexpr std::int64_t keptSeconds = 48 * 60 * 60;

private:
    bool _sameRequest(std::string_view keptFingerprint) const;

    Database& _db;
    std::string _key;
    std::string _fingerprint;
    std::string _method;
    std::string _path;
    const Json& _body;
    std::optional<std::int64_t> _account;
    std::string _branches;
};

void createIdempotencySchema(Database& db);
// Drops the kept answers of the writes a reset of the branch removes: those that named only that
// branch, and with the account's own records (withAccount) those that named no branch. Keys
// settled as void name no account and stay until they expire.
void forgetKeptAnswers(Database& db, std::int64_t userId, std::int64_t branchId, bool withAccount);

} // namespace backend
