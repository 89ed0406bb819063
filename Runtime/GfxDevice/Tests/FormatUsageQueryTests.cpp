/*
 * Checks how GraphicsCapabilities answers two kinds of question: whether a format supports a use,
 * and which format to take when it may not. Each test starts from a fresh object, which supports
 * nothing, sets bits in formatUsage by hand and then asks. The Find queries walk the fallback
 * chain from the given format and return the first link with the wanted bit, or kFormatNone. The
 * IsFormatSupported queries answer yes or no, and their mode decides whether the chain counts.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// R16 float falls back to RGBA16 float, that to RGBA32 float, and that chain ends at none.
constexpr GraphicsFormat kChainHead = static_cast<GraphicsFormat>(45);
constexpr GraphicsFormat kChainSecond = static_cast<GraphicsFormat>(48);
constexpr GraphicsFormat kChainThird = static_cast<GraphicsFormat>(52);

TEST(FormatUsageQueries, FallbackChainFindsTheFirstSupportedLink)
{
    GraphicsCapabilities caps;
    caps.formatUsage[kChainThird] = 0x2 | 0x10;
    EXPECT_EQ(caps.FindSupportedSampleFormat(kChainHead), kChainThird);
    EXPECT_EQ(caps.FindSupportedRenderFormat(kChainHead), kChainThird);
    EXPECT_EQ(caps.FindSupportedSampleFormat(kChainSecond), kChainThird);

    // The second link now has the sampling bit 0x2 but not the render bit 0x10, so from 45 the
    // sampling search stops at 48 while the render search goes on to 52.
    caps.formatUsage[kChainSecond] = 0x2;
    EXPECT_EQ(caps.FindSupportedSampleFormat(kChainHead), kChainSecond);
    EXPECT_EQ(caps.FindSupportedRenderFormat(kChainHead), kChainThird);

    caps.formatUsage[kChainHead] = 0x2;
    EXPECT_EQ(caps.FindSupportedSampleFormat(kChainHead), kChainHead);
}

TEST(FormatUsageQueries, ChainEndingAtNoneGivesNone)
{
    GraphicsCapabilities caps;
    EXPECT_EQ(caps.FindSupportedSampleFormat(kChainHead), kFormatNone);
    EXPECT_EQ(caps.FindSupportedRenderFormat(kChainHead), kFormatNone);
    EXPECT_EQ(caps.FindFormatForUsage(kChainHead, 2), kFormatNone);
    // Format 0 itself never counts, whatever its bits say.
    caps.formatUsage[kFormatNone] = ~0u;
    EXPECT_EQ(caps.FindSupportedSampleFormat(kChainHead), kFormatNone);
    // With format 0's bits all set, a search that tested the end of the chain like any other link
    // would answer yes here.
    EXPECT_FALSE(caps.IsFormatSupportedForSampling(kChainHead, kFormatWithFallback));
}

TEST(FormatUsageQueries, RenderMeansBit0x10AndNotRandomWrite)
{
    GraphicsCapabilities caps;
    caps.formatUsage[kChainThird] = 0x4;
    EXPECT_FALSE(caps.IsFormatSupportedForRender(kChainThird, kFormatWithoutFallback));
    EXPECT_EQ(caps.FindSupportedRenderFormat(kChainThird), kFormatNone);
    caps.formatUsage[kChainThird] = 0x10;
    EXPECT_TRUE(caps.IsFormatSupportedForRender(kChainThird, kFormatWithoutFallback));
    EXPECT_EQ(caps.FindSupportedRenderFormat(kChainThird), kChainThird);
    EXPECT_FALSE(caps.IsFormatSupportedForSampling(kChainThird, kFormatWithoutFallback));
}

TEST(FormatUsageQueries, FallbackModesZeroAndOne)
{
    GraphicsCapabilities caps;
    caps.formatUsage[kChainThird] = 0x2 | 0x8 | 0x40;
    struct Case
    {
        FormatFallbackMode mode;
        bool sampling, third, usage2, usage1;
    };
    // The head has no bits of its own, so without fallback each answer is no. With fallback, usage
    // 2 finds 0x40 (bit 4 + 2) on the third link, but usage 1 needs 0x20, which no link has.
    const Case cases[] = {{kFormatWithoutFallback, false, false, false, false}, {kFormatWithFallback, true, true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(caps.IsFormatSupportedForSampling(kChainHead, c.mode), c.sampling);
        EXPECT_EQ(caps.IsFormatSupportedForThirdUsage(kChainHead, c.mode), c.third);
        EXPECT_EQ(caps.IsFormatSupportedForUsage(kChainHead, 2, c.mode), c.usage2);
        EXPECT_EQ(caps.IsFormatSupportedForUsage(kChainHead, 1, c.mode), c.usage1);
        // The supported link itself passes in both modes.
        EXPECT_TRUE(caps.IsFormatSupportedForSampling(kChainThird, c.mode));
    }
}

TEST(FormatUsageQueries, UsageIndexSelectsBitFourPlusIndex)
{
    GraphicsCapabilities caps;
    for (int usage = 0; usage < 4; ++usage)
    {
        SCOPED_TRACE(usage);
        caps.formatUsage[kChainThird] = 1u << (4 + usage);
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(caps.IsFormatSupportedForUsage(kChainThird, other, kFormatWithoutFallback), other == usage);
        EXPECT_EQ(caps.FindFormatForUsage(kChainHead, usage), kChainThird);
    }
    // With all bits set, only a range check on the index can give these refusals: index 4 would
    // read bit 8 and index -1 bit 3, both set.
    caps.formatUsage[kChainThird] = ~0u;
    EXPECT_FALSE(caps.IsFormatSupportedForUsage(kChainThird, 4, kFormatWithoutFallback));
    EXPECT_FALSE(caps.IsFormatSupportedForUsage(kChainThird, -1, kFormatWithFallback));
    EXPECT_EQ(caps.FindFormatForUsage(kChainThird, 4), kFormatNone);
}

TEST(FormatUsageQueries, OutOfRangeFormatsAreUnsupported)
{
    GraphicsCapabilities caps;
    // Every entry claims every use, so a no below comes from the format lying outside the table,
    // not from a missing bit.
    for (uint32_t& usage : caps.formatUsage)
        usage = ~0u;
    EXPECT_FALSE(caps.IsFormatSupportedForSampling(static_cast<GraphicsFormat>(146), kFormatWithFallback));
    EXPECT_FALSE(caps.IsFormatSupportedForRender(static_cast<GraphicsFormat>(-1), kFormatWithFallback));
    EXPECT_EQ(caps.FindSupportedSampleFormat(static_cast<GraphicsFormat>(146)), kFormatNone);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
