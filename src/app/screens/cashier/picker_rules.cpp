/*
 * Narrows the customer picker's list by a search text, matches a member card's code to a single
 * member, and words a promotion's two lines; each function reads only its arguments and keeps no
 * state.
 */
#include "screens/cashier/picker_rules.h"

#include "utils/format.h"
#include "utils/json_value.h"

std::vector<Customer> filterCustomers(const std::vector<Customer>& customers, const QString& query)
{
    const QString needle = query.toLower();
    if (needle.isEmpty()) return customers;
    std::vector<Customer> listed;
    for (const Customer& customer : customers)
        if (customer.name.toLower().contains(needle) || customer.phone.contains(needle)) listed.push_back(customer);
    return listed;
}

MemberMatch findMemberByCode(const std::vector<Customer>& customers, const QString& code)
{
    const QString wanted = code.trimmed();
    MemberMatch match;
    if (wanted.isEmpty()) return match;
    for (const Customer& customer : customers) {
        if (!customer.isMember || customer.phone.trimmed() != wanted) continue;
        // A second matching member ends the search at once and leaves no member chosen.
        if (match.member) return {MemberMatch::Kind::Ambiguous, std::nullopt};
        match = {MemberMatch::Kind::Found, customer};
    }
    return match;
}

QString promoSecondLine(const Json& promo)
{
    // A missing or non-numeric value reads as 0, giving "Potongan" with zero rupiah.
    const double value = fieldNumber(promo, "value").value_or(0);
    if (fieldText(promo, "type") == QLatin1String("percent"))
        return QStringLiteral("Diskon ") + formatQuantity(value) + QStringLiteral("%");
    return QStringLiteral("Potongan ") + formatRupiah(value);
}

QString promoName(const Json& promo)
{
    return fieldText(promo, "name");
}
