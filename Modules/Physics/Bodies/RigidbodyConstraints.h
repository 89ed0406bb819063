#pragma once
// A body's freeze constraints ("m_Constraints"): the bit values are the stored ones (1 is not
// used).

#include <cstdint>

namespace morix
{
enum RigidbodyConstraints : int32_t
{
    kRigidbodyFreezeNone = 0,
    kRigidbodyFreezePositionX = 2,
    kRigidbodyFreezePositionY = 4,
    kRigidbodyFreezePositionZ = 8,
    kRigidbodyFreezeRotationX = 16,
    kRigidbodyFreezeRotationY = 32,
    kRigidbodyFreezeRotationZ = 64,
    kRigidbodyFreezePosition = 14,
    kRigidbodyFreezeRotation = 112,
    kRigidbodyFreezeAll = 126,
};
} // namespace morix
