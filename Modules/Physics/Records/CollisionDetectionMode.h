#pragma once
// A body's collision detection ("m_CollisionDetection"): the numbers are the stored ones.

#include <cstdint>

namespace morix
{
enum CollisionDetectionMode : int32_t
{
    kCollisionDetectionDiscrete = 0,
    kCollisionDetectionContinuous = 1,        // continuous against static colliders
    kCollisionDetectionContinuousDynamic = 2, // continuous against static and moving colliders
};
} // namespace morix
