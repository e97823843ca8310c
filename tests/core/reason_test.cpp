#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "vostrane/reason.h"

using vostrane::Reason;

// Deployment tools match the codes: each reason must have its own, written so that a tool can
// take it for a word, and a phrase for the people who read the report.
TEST(Reason, EveryReasonHasItsOwnCodeAndAPhrase) {
    std::set<std::string> codes;
    for (int i = static_cast<int>(Reason::None) + 1; i <= static_cast<int>(Reason::TaggedInFirefox);
         ++i) {
        const auto reason = static_cast<Reason>(i);
        const std::string code = vostrane::ReasonCode(reason);
        SCOPED_TRACE(code);
        EXPECT_FALSE(code.empty());
        for (const char c : code)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) ||
                        std::isdigit(static_cast<unsigned char>(c)) || c == '_');
        EXPECT_TRUE(codes.insert(code).second) << "a second reason has this code";
        EXPECT_STRNE(vostrane::DescribeReason(reason), "");
    }
    EXPECT_STREQ(vostrane::ReasonCode(Reason::None), "");
    EXPECT_STREQ(vostrane::DescribeReason(Reason::None), "");
}
