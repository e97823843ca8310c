#include <gtest/gtest.h>

#include "minimized_icon.h"

namespace {

TEST(MinimizedIconOffset, CentresTheIconAndTruncatesTowardZero) {
    struct Case {
        int client, icon, offset;
    };
    const Case kCases[] = {
        {36, 32, 2},
        {37, 32, 3},  // the odd pixel goes to the far side
        {32, 32, 0},
        {0, 32, -15},  // floor division would give -16
        {16, 32, -7},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(MinimizedIconOffset(c.client, c.icon), c.offset)
            << "client " << c.client << ", icon " << c.icon;
    }
}

}  // namespace
