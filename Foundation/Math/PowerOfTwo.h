#pragma once
// Power-of-two rounding in 32-bit unsigned arithmetic. Pure functions: any thread.

#include <cstdint>

namespace morix
{
// 0 gives 0 and 1 gives 1; above 2^31 the result wraps to 0.
inline constexpr uint32_t NextPowerOfTwo(uint32_t v)
{
    uint32_t w = v - 1;
    w |= w >> 16;
    w |= w >> 8;
    w |= w >> 4;
    w |= w >> 2;
    w |= w >> 1;
    return w + 1;
}

// A value exactly between two powers goes up (3 gives 4, 6 gives 8); 0 gives 0. Above 2^31
// there is no 32-bit power to go up to, so 2^31 is the closest.
inline constexpr uint32_t ClosestPowerOfTwo(uint32_t v)
{
    if (v > 0x80000000u)
        return 0x80000000u;
    const uint32_t next = NextPowerOfTwo(v);
    const uint32_t previous = next >> 1;
    return (v - previous) < (next - v) ? previous : next;
}

// 0 counts as a power of two.
inline constexpr bool IsPowerOfTwo(uint32_t v) { return (v & (v - 1)) == 0; }
} // namespace morix
