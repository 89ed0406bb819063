#pragma once
// A dump of a particle store for comparing stores slot by slot: the count, the capacity, and for
// every array that exists its elements up to the count, as the raw 32-bit words.

#include <cstdint>
#include <map>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"

namespace morix::test
{
struct ParticleStoreDump
{
    size_t count = 0;
    size_t capacity = 0;
    std::map<int, std::vector<uint32_t>> arrays;
    std::vector<uint64_t> trailCounts;
};

inline ParticleStoreDump DumpStore(const ParticleStore& store)
{
    ParticleStoreDump dump;
    dump.count = store.GetCount();
    dump.capacity = store.GetCapacity();
    for (int id = 0; id < kParticleArrayCount; ++id)
    {
        const uint32_t* words = store.Words(static_cast<ParticleArrayId>(id));
        if (words != nullptr)
            dump.arrays[id] = std::vector<uint32_t>(words, words + dump.count);
    }
    if (store.TrailCount() != nullptr)
        dump.trailCounts.assign(store.TrailCount(), store.TrailCount() + dump.count);
    return dump;
}
} // namespace morix::test
