#pragma once

// Equal as the wire layer tells JSON values apart: the same type at every level (12 unsigned, -12
// signed, 12.0 a double), the same keys in the same order, and the same text (which tells -0.0
// from 0.0). Json's own == compares numbers across types and so cannot tell.

#include <nlohmann/json.hpp>

#include <cstddef>

namespace test {

inline bool sameJson(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b)
{
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameJson(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i])) return false;
        return true;
    }
    return a.dump() == b.dump();
}

} // namespace test
