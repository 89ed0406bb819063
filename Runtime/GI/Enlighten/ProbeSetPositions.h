#pragma once
// ProbeSetPositions: the probe positions of a probe set, read from its "pos" file: uint32
// count N, then N records of four floats (x, y, z and a fourth word, stored, not read). The
// record lives in kit memory; its array (label DynamicArray) holds 16-aligned positions.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector4.h"

namespace Geo
{
class IGeoInputStream;
}

namespace morix
{
struct ProbeSetPositions
{
    dynamic_array<Vector4f> positions{kMemDynamicArray};

    static ProbeSetPositions* Create();
    // Frees the array and the record; null does nothing.
    static void Destroy(ProbeSetPositions* positions);
    // Exactly one count word, then that many records; true when all arrived. bytesLeft, the
    // stream's bytes from where the read begins, bounds the count before the array grows.
    bool Read(Geo::IGeoInputStream& stream, uint64_t bytesLeft);
};
} // namespace morix
