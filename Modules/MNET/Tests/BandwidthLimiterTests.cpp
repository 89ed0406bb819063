// The token bucket's rows: refills over idle time up to the bucket, waits in whole milliseconds
// with the credit kept, the packet overhead, the rate cap and its warning, and the two neutral
// answers the bucket arithmetic needs (no rate, a credit at the int32 limit).
#include "Modules/MNET/Time/BandwidthLimiter.h"

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

TEST(BandwidthLimiter, RefillWaitAndOverheadRows)
{
    BandwidthLimiter limiter;
    EXPECT_EQ(limiter.Init(0, 150000, false, 1.0f), 1.0f);
    EXPECT_EQ(limiter.GetCredit(), 0) << "without a reset the credit is min(credit, rate)";
    EXPECT_EQ(limiter.Consume(100, 0), 0u);
    EXPECT_EQ(limiter.GetCredit(), 15000) << "100 ms at 150000 bytes a second";

    BandwidthLimiter waiting;
    waiting.Init(0, 100000, false, 1.0f);
    waiting.Refund(500);
    EXPECT_EQ(waiting.Consume(0, 1500), 10u);
    EXPECT_EQ(waiting.GetCredit(), 500) << "a wait keeps the credit";
    EXPECT_EQ(waiting.Consume(10, 1500), 0u) << "after the wait the bytes are taken";
    EXPECT_EQ(waiting.GetCredit(), 0);
    // 50 bytes short at 100 bytes a millisecond: half a millisecond, which truncated would read
    // as "taken" although nothing was; the wait is one millisecond and the credit stays.
    EXPECT_EQ(waiting.Consume(10, 50), 1u);
    EXPECT_EQ(waiting.GetCredit(), 0);
    EXPECT_EQ(waiting.Consume(11, 50), 0u);
    EXPECT_EQ(waiting.GetCredit(), 50);

    BandwidthLimiter idle;
    idle.Init(0, 1000000, false, 2.0f);
    EXPECT_EQ(idle.GetBucketSize(), 2000000);
    idle.Consume(60000, 0);
    EXPECT_EQ(idle.GetCredit(), 2000000) << "full after a minute, the product without overflow";

    BandwidthLimiter overhead;
    overhead.Init(0, 1000, false, 1.0f);
    overhead.Refund(48);
    overhead.ChargePacketOverhead();
    EXPECT_EQ(overhead.GetCredit(), 0);
    overhead.Refund(49);
    overhead.ChargePacketOverhead();
    EXPECT_EQ(overhead.GetCredit(), 1);
    EXPECT_EQ(overhead.Init(5, 1000, true, 0.5f), 1.0f) << "a factor below 1 counts as 1";
    EXPECT_EQ(overhead.GetCredit(), 1000);
    EXPECT_EQ(overhead.GetLastUpdate(), 5u);
}

TEST(BandwidthLimiter, RatesAreCappedAndTheCapWarnsOnlyOnAReset)
{
    BandwidthLimiter limiter;
    {
        test::LogCapture log;
        limiter.Init(0, 300000000, true, 1.0f);
        EXPECT_TRUE(log.Contains("initial bandwidth is to high {300000000} and will be set to 0xFFFFFFF bytes per sec"));
    }
    EXPECT_EQ(limiter.GetMaximumRate(), 0xFFFFFFFu);
    EXPECT_EQ(limiter.GetCurrentRate(), 0xFFFFFFFu);
    EXPECT_EQ(limiter.GetBucketSize(), 268435456);
    EXPECT_EQ(limiter.GetCredit(), 268435456);
    {
        test::LogCapture log;
        limiter.Init(0, 300000000, false, 1.0f);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(limiter.GetCredit(), 0xFFFFFFF) << "the credit is held to the cap";
    }
    limiter.Init(0, 300000000, true, 2.0f);
    EXPECT_EQ(limiter.GetCurrentRate(), 300000000u) << "with factor 2 the rate is taken as it is";
    limiter.SetRate(400000000);
    EXPECT_EQ(limiter.GetCurrentRate(), 300000000u) << "never above the maximum";
    limiter.SetRate(1000);
    EXPECT_EQ(limiter.GetCurrentRate(), 1000u);
    limiter.ResetRates();
    EXPECT_EQ(limiter.GetMaximumRate(), 300000000u);
    EXPECT_EQ(limiter.GetCurrentRate(), 0u);
    limiter.Reset();
    EXPECT_EQ(limiter.GetMaximumRate(), 0u);
}

TEST(BandwidthLimiter, NoRateWaitsRatherThanDividingByZeroAndRefundsSaturate)
{
    BandwidthLimiter limiter;
    limiter.Init(0, 0, true, 1.0f);
    EXPECT_EQ(limiter.Consume(10, 100), UINT32_MAX);
    limiter.Init(0, 1000, false, 1.0f);
    for (int i = 0; i < 40000; ++i)
        limiter.Refund(65535);
    EXPECT_EQ(limiter.GetCredit(), INT32_MAX);
}
} // namespace MORIX_TEST_LOCAL
