#pragma once
// The words a collider's shape carries in its simulation filter data, which the bodies set
// too when their messages change.

#include <cstdint>

namespace morix
{
// The report request of word0 (a pair-flag value): touch found, persists, lost and contact
// points, or found and lost with contact points.
enum ColliderReportRequest : uint32_t
{
    kColliderReportNone = 0,
    kColliderReportEnterExit = 0x214,
    kColliderReportStay = 0x21C,
};

// Bits of the simulation filter data's word2.
enum ColliderFilterBits : uint32_t
{
    kColliderFilterStaticActor = 1,
    kColliderFilterDynamicActor = 2,
    kColliderFilterModeBits = 12,
    kColliderFilterCollisionsOff = 16,
};
} // namespace morix
