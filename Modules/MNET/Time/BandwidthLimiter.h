#pragma once
// A connection's token bucket: credit in bytes refills at the current rate up to a bucket of
// peak factor x rate, and a packet is sent only when the credit covers it; otherwise the caller
// learns how many milliseconds to wait. Rates are capped at 0xFFFFFFF bytes per second.
//
// Threads: used only by the worker that owns the connection.

#include <cstdint>

namespace morix::mnet
{
class BandwidthLimiter
{
public:
    static constexpr uint32_t kRateLimit = 0xFFFFFFF;
    static constexpr int32_t kPacketOverhead = 48;

    // The factor used (at least 1).
    float Init(uint32_t now, uint32_t rate, bool resetCredit, float peakFactor);
    void SetRate(uint32_t rate) { m_CurrentRate = rate < m_MaximumRate ? rate : m_MaximumRate; }
    // Refills, then takes length bytes when the credit covers them (0) or answers the
    // milliseconds until it will (the refilled credit kept).
    uint32_t Consume(uint32_t now, uint16_t length);
    void ChargePacketOverhead() { m_Credit = m_Credit >= kPacketOverhead + 1 ? m_Credit - kPacketOverhead : 0; }
    // No cap, as the credit is refilled; at the int32 limit it saturates rather than wrap.
    void Refund(uint16_t length) { m_Credit = m_Credit > INT32_MAX - int32_t(length) ? INT32_MAX : m_Credit + int32_t(length); }
    void Reset() { *this = BandwidthLimiter(); }
    void ResetRates()
    {
        m_CurrentRate = 0;
        m_BucketSize = 0;
        m_Credit = 0;
        m_LastUpdate = 0;
    }

    uint32_t GetMaximumRate() const { return m_MaximumRate; }
    uint32_t GetCurrentRate() const { return m_CurrentRate; }
    int32_t GetBucketSize() const { return m_BucketSize; }
    int32_t GetCredit() const { return m_Credit; }
    uint32_t GetLastUpdate() const { return m_LastUpdate; }

private:
    uint32_t m_MaximumRate = 0;
    uint32_t m_CurrentRate = 0;
    int32_t m_BucketSize = 0;
    int32_t m_Credit = 0;
    uint32_t m_LastUpdate = 0;
};
} // namespace morix::mnet
