#pragma once
// How many renderers of each game object are in the renderable scene. The first renderer of a
// game object to enter sets its transform's interest in parenting changes; the last to leave
// clears it. Open addressing keyed by the game object's instance ID: buckets {hash with its
// low two bits cleared, key, count}, Robert Jenkins' hash, start bucket (hash >> 2) mod the
// bucket count, probe steps growing by one, stored hash -1 empty and -2 deleted, 64 buckets
// after the first insert, doubling before an insert would fill more than two thirds.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class RendererCountMap
{
public:
    static void Create();
    static void Destroy();
    // The count after the change; 0 when the map is not made.
    static uint32_t Increment(InstanceID gameObject);
    // The count after the change (the entry goes at 0); 0 for an unknown key.
    static uint32_t Decrement(InstanceID gameObject);
    static uint32_t GetCount(InstanceID gameObject);
    static uint32_t GetBucketCount();
};
} // namespace morix
