#include "Modules/MNET/Time/BandwidthLimiter.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"

namespace morix::mnet
{
namespace
{
// A float product truncated into int32: beyond its range (rate x factor can be) it saturates.
int32_t TruncateToInt32(double value)
{
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (!(value < 2147483647.0))
        return INT32_MAX;
    return int32_t(value);
}
} // namespace

float BandwidthLimiter::Init(uint32_t now, uint32_t rate, bool resetCredit, float peakFactor)
{
    const float factor = std::max(1.0f, peakFactor);
    if (float(rate) / factor >= 268435456.0f)
    {
        m_MaximumRate = m_CurrentRate = kRateLimit;
        m_BucketSize = TruncateToInt32(double(factor * 268435456.0f));
        if (resetCredit)
        {
            PostLogMessageFormat(kLogModeWarning, 0, MORIX_SOURCE_FILE, __LINE__,
                                 "initial bandwidth is to high {%d} and will be set to 0xFFFFFFF bytes per sec", int(rate));
            m_Credit = m_BucketSize;
        }
        else
            m_Credit = uint32_t(m_Credit) < kRateLimit ? m_Credit : int32_t(kRateLimit);
    }
    else
    {
        m_MaximumRate = m_CurrentRate = rate;
        m_BucketSize = TruncateToInt32(double(factor * float(rate)));
        if (resetCredit)
            m_Credit = m_BucketSize;
        else
            m_Credit = uint32_t(m_Credit) < rate ? m_Credit : int32_t(rate);
    }
    m_LastUpdate = now;
    return factor;
}

uint32_t BandwidthLimiter::Consume(uint32_t now, uint16_t length)
{
    const uint64_t refill = uint64_t(uint32_t(now - m_LastUpdate)) * m_CurrentRate / 1000;
    // The sum in 64 bits: a long silence at a high rate must not wrap the credit.
    const int64_t credit = int64_t(m_Credit) + int64_t(refill);
    m_Credit = credit > int64_t(m_BucketSize) ? m_BucketSize : int32_t(credit);
    m_LastUpdate = now;
    if (int32_t(length) > m_Credit)
    {
        // Without a rate nothing can be sent until one is set (the wait would divide by zero).
        if (m_CurrentRate == 0)
            return UINT32_MAX;
        const double wait = double(int32_t(length) - m_Credit) * 1000.0 / double(m_CurrentRate);
        // A shortfall of less than a millisecond's refill still waits one: 0 means "taken".
        const uint32_t whole = uint32_t(float(wait));
        return whole != 0 ? whole : 1;
    }
    m_Credit -= length;
    return 0;
}
} // namespace morix::mnet
