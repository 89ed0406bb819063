#pragma once
// Milliseconds since construction or the last Reset, from a monotonic clock (only differences
// are read).

#include <cstdint>

namespace morix
{
class b2Timer
{
public:
    b2Timer();
    void Reset();
    float GetMilliseconds() const;

private:
    int64_t m_start_sec;
    int64_t m_start_usec;
};
} // namespace morix
