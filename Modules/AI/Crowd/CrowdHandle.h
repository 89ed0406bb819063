#pragma once
// The 64-bit name of a crowd member: kind in bits 0-3, slot index in bits 4-35, salt in bits
// 36-51, the rest zero. 0 names nothing. A handle resolves only while its slot's salt still
// matches, so a removed member's handle stays dead until its slot has been reused 65,535 times.
//
// Threads: pure values; any thread.

#include <cstdint>

namespace morix
{
using CrowdHandle = uint64_t;

enum CrowdHandleKind : uint32_t
{
    kCrowdNone = 0,
    kCrowdAgent = 1,
    kCrowdObstacle = 2,
};

constexpr int kCrowdHandleIndexShift = 4;
constexpr int kCrowdHandleSaltShift = 36;

constexpr CrowdHandle MakeCrowdHandle(CrowdHandleKind kind, uint32_t index, uint32_t salt)
{
    return (CrowdHandle(salt & 0xFFFFu) << kCrowdHandleSaltShift) | (CrowdHandle(index) << kCrowdHandleIndexShift) | CrowdHandle(kind);
}
constexpr CrowdHandleKind CrowdHandleKindOf(CrowdHandle handle) { return CrowdHandleKind(uint32_t(handle & 0xFu)); }
constexpr uint32_t CrowdHandleIndex(CrowdHandle handle) { return uint32_t(handle >> kCrowdHandleIndexShift); }
constexpr uint32_t CrowdHandleSalt(CrowdHandle handle) { return uint32_t((handle >> kCrowdHandleSaltShift) & 0xFFFFu); }

// The salt after a removal: one more as a 16-bit number, skipping 0 so no live handle is 0.
constexpr uint32_t NextCrowdSalt(uint32_t salt)
{
    const uint32_t next = (salt + 1u) & 0xFFFFu;
    return next == 0 ? 1u : next;
}
} // namespace morix
