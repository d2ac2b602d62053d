#pragma once

#include "database.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace backend {

// Sales with their lines under "items", written straight as the answer's text: a year of a
// branch's sales is too costly to build as a tree first.

// The whole answer, envelope included, for the sales `where` selects, in `order`; only `limit` of
// them after the first `offset` when a limit is given.
QByteArray writeTransactionList(Database& db, const std::string& where, const std::vector<Json>& binds,
                                const std::string& order, std::optional<std::int64_t> limit = std::nullopt,
                                std::int64_t offset = 0);
// The answer with the first sale the query finds and its lines (data null when none).
QByteArray writeFirstTransaction(Database& db, const std::string& where, const std::vector<Json>& binds,
                                 const std::string& order);
QByteArray writeTransactionById(Database& db, std::int64_t id);
// The same record as a value, for the rare answers that hold more than one sale (a transfer's halves).
Json transactionById(Database& db, std::int64_t id);

} // namespace backend
