/*
 * Checks that a number becomes UNKNOWN: and its decimal digits, down to INT32_MIN, whose negation
 * does not fit 32 bits.
 */
#include "Runtime/Files/Utilities/UnnamedValue.h"

#include <gtest/gtest.h>

#include <climits>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(UnnamedValue, IsUnknownWithTheNumber)
{
    EXPECT_STREQ(FormatUnnamedValue(5).c_str(), "UNKNOWN:5");
    EXPECT_STREQ(FormatUnnamedValue(-3).c_str(), "UNKNOWN:-3");
    EXPECT_STREQ(FormatUnnamedValue(INT32_MIN).c_str(), "UNKNOWN:-2147483648");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
