/*
 * Writes text to the clipboard and reads it back, with a non-ASCII character and then with an
 * empty string.
 */
#include "Runtime/Platform/Linux/SystemCopyBuffer.h"

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SystemCopyBuffer, TextRoundTripsThroughTheClipboard)
{
    SetSystemCopyBuffer(String("copied \xC3\xA9"));
    EXPECT_STREQ(GetSystemCopyBuffer().c_str(), "copied \xC3\xA9");
    SetSystemCopyBuffer(String(""));
    EXPECT_TRUE(GetSystemCopyBuffer().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
