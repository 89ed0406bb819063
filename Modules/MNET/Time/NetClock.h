#pragma once
// The transport's clock and session numbers. Times are uint32 milliseconds since launch; they
// wrap after about 49.7 days, so two times are only ever compared through IsNewerId32.
//
// Any thread. NetRandom32's generator is seeded once, safely; its draws are not synchronised
// (a draw racing another may repeat or mix values, which a session number tolerates).

#include <cstdint>

namespace morix::mnet
{
uint32_t NetTimeMs();
double NetTimeMsPrecise();

// Whether a is later than b on the wrapping 32-bit circle; equal values are never newer.
constexpr bool IsNewerId32(uint32_t a, uint32_t b) { return (b < a && a - b < 0x80000000u) || (a < b && b - a >= 0x80000000u); }

uint32_t NetRandom32();
inline uint32_t NetRandomOdd32() { return NetRandom32() | 1u; }

// Stores value in the cell and returns what it held, atomically.
void* ExchangePointer(void** cell, void* value);
} // namespace morix::mnet
