#pragma once

// How test values read in failure messages and in the names of parameterised cases.

#include <QString>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace test {

// The name generator of INSTANTIATE_TEST_SUITE_P: the case's index and its printed value as an
// identifier ("3_account_name_5_fails"), so a failing case names itself in ctest and gtest output.
// The parameter type needs a PrintTo (or operator<<), or it prints as bytes.
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        std::string name = std::to_string(info.index);
        bool gap = true;
        for (const char c : ::testing::PrintToString(info.param)) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                if (gap) name += '_';
                name += c;
                gap = false;
            } else {
                gap = true;
            }
            if (name.size() >= 60) break;
        }
        return name;
    }
};

} // namespace test
