#pragma once

// The rules of the cashier's customer and promotion pickers and of the member-card scan.

#include "models/customer.h"
#include "utils/json.h"

#include <QString>

#include <optional>
#include <vector>

// The picker's list for a search text: lower-cased but not trimmed (a trailing blank narrows);
// a customer is listed when the lower-cased name or the phone as stored holds it. Empty: everyone.
std::vector<Customer> filterCustomers(const std::vector<Customer>& customers, const QString& query);

// A member card's code is the member's phone. Both sides are compared trimmed; only members count.
struct MemberMatch {
    enum class Kind { Found, NotFound, Ambiguous };
    Kind kind = Kind::NotFound;
    std::optional<Customer> member;
};
// A code empty after trimming finds nobody; two members with the phone are ambiguous (points must
// not land on the wrong one).
MemberMatch findMemberByCode(const std::vector<Customer>& customers, const QString& code);

// The promotion's second line: "Diskon 10%" when "type" is exactly "percent", else
// "Potongan Rp 10000" with the value as received (10000.0 stays 10000.0).
QString promoSecondLine(const Json& promo);
QString promoName(const Json& promo);
