/*
 * Drives the frame statistics of a spy device through timing, a reset, a save and a restore, and
 * checks which fields each step touches. The fills use different base values, so a number read
 * back tells which fill it came from.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GfxDeviceStatsTest : public testing::Test
{
protected:
    void SetUp() override { SetBackendGfxDeviceOwnerThread(Thread::CurrentId()); }
};

// Gives each field its own offset from the base, so a mixed-up pair of fields shows. The pass
// count, both times and the screen values are left alone; the tests set those by other means.
void FillCounters(GfxDeviceStats& stats, int64_t base)
{
    stats.batches = int32_t(base + 1);
    stats.batchedDraws = int32_t(base + 2);
    stats.batchedPrimitives = base + 3;
    stats.batchedVertices = base + 4;
    stats.drawCalls = int32_t(base + 5);
    stats.dynamicBatchingMicroseconds = base + 6;
    stats.clientCounter = base + 7;
    stats.clientTotals[1] = base + 8;
    stats.furtherCounters[7] = base + 9;
}

// Reset zeroes the counters and keeps the accumulated time; save and restore bring back both
// times and every counter, but not the screen values.
TEST_F(GfxDeviceStatsTest, ResetKeepsTheTimesAndSaveRestoreLeavesTheScreen)
{
    test::SpyGfxDevice device;
    GfxDeviceStats& stats = device.GetFrameStats();
    device.BeginFrameStats();
    EXPECT_TRUE(stats.timing);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device.EndFrameStats();
    EXPECT_FALSE(stats.timing);
    const float mainSeconds = stats.mainThreadSeconds;
    // The bound lies a millisecond under the sleep, which leaves room for clock rounding.
    EXPECT_GE(mainSeconds, 0.004f);
    FillCounters(stats, 100);
    device.IncrementSetPassCount();
    EXPECT_EQ(stats.setPassCalls, 1);

    device.ResetFrameStats();
    EXPECT_EQ(stats.batches, 0);
    EXPECT_EQ(stats.batchedVertices, 0);
    EXPECT_EQ(stats.setPassCalls, 0);
    EXPECT_EQ(stats.clientCounter, 0);
    EXPECT_EQ(stats.clientTotals[1], 0);
    EXPECT_EQ(stats.furtherCounters[7], 0);
    EXPECT_EQ(stats.mainThreadSeconds, mainSeconds) << "the accumulated time stays as EndFrameStats left it";

    FillCounters(stats, 200);
    stats.renderThreadSeconds = 0.25f;
    device.SaveDrawStats();
    FillCounters(stats, 300);
    stats.mainThreadSeconds = 9.0f;
    stats.renderThreadSeconds = 8.0f;
    device.SetScreenParams(320, 200, 4, 4, 4);
    device.RestoreDrawStats();
    // 201 comes from the fill with base 200 that was saved; 301 would mean that the restore did
    // nothing.
    EXPECT_EQ(stats.batches, 201);
    EXPECT_EQ(stats.dynamicBatchingMicroseconds, 206);
    EXPECT_EQ(stats.clientTotals[1], 208);
    EXPECT_EQ(stats.furtherCounters[7], 209);
    EXPECT_EQ(stats.mainThreadSeconds, mainSeconds);
    EXPECT_EQ(stats.renderThreadSeconds, 0.25f);
    EXPECT_EQ(stats.screenWidth, 320) << "screen values are not part of the saved statistics";
    EXPECT_EQ(stats.screenMemoryBytes, 320 * 200 * 12);
}

TEST_F(GfxDeviceStatsTest, ScreenParamsKeepBytesPerPixelGivenNegative)
{
    test::SpyGfxDevice device;
    device.SetScreenParams(100, 50, 2, -1, 8);
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.screenBytesPerPixel[0], 2);
    EXPECT_EQ(stats.screenBytesPerPixel[1], 4);
    EXPECT_EQ(stats.screenBytesPerPixel[2], 8);
    // Each pixel counts 2 + 4 + 8 = 14 bytes, the middle 4 being the value the device already had,
    // so 100 x 50 pixels take 70000 bytes.
    EXPECT_EQ(stats.screenMemoryBytes, 100 * 50 * 14);
    device.ResetFrameStats();
    EXPECT_EQ(stats.screenMemoryBytes, 100 * 50 * 14);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
