#pragma once
// Dumps of a particle store and of a whole system for comparing them slot by slot and step by
// step: the store's count, capacity and every array that exists up to the count as raw 32-bit
// words; the system's playback state (time, loops, the delay and the backlog left, the
// emission record). Bytes() gives one byte string per dump, for byte-for-byte comparisons.

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix::test
{
struct ParticleStoreDump
{
    size_t count = 0;
    size_t capacity = 0;
    std::map<int, std::vector<uint32_t>> arrays;
    std::vector<uint64_t> trailCounts;

    float Float(ParticleArrayId id, size_t slot) const { return std::bit_cast<float>(arrays.at(id)[slot]); }
    bool Has(ParticleArrayId id) const { return arrays.count(id) == 1; }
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

struct ParticleSystemDump
{
    ParticleStoreDump store;
    float time = 0.0f;
    int32_t loopCount = 0;
    float delayRemaining = 0.0f;
    float simulateRemaining = 0.0f;
    int32_t playState = 0;
    bool stopEmitting = false;
    float emissionInterval = 0.0f;
    float emissionAccumulator = 0.0f;
    XorshiftRandomState emissionRandom{};

    // Everything above in a fixed order, as bytes.
    std::string Bytes() const
    {
        std::string bytes;
        auto append = [&bytes](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
        append(&store.count, sizeof(store.count));
        append(&store.capacity, sizeof(store.capacity));
        for (const auto& [id, values] : store.arrays)
        {
            append(&id, sizeof(id));
            append(values.data(), values.size() * sizeof(uint32_t));
        }
        append(store.trailCounts.data(), store.trailCounts.size() * sizeof(uint64_t));
        for (const float value : {time, delayRemaining, simulateRemaining, emissionInterval, emissionAccumulator})
            append(&value, sizeof(value));
        append(&loopCount, sizeof(loopCount));
        append(&playState, sizeof(playState));
        append(&stopEmitting, sizeof(stopEmitting));
        append(&emissionRandom, sizeof(emissionRandom));
        return bytes;
    }
};

inline ParticleSystemDump DumpSystem(const ParticleSystem& system)
{
    ParticleSystemDump dump;
    dump.store = DumpStore(system.GetParticles());
    const ParticleSystemState& state = system.GetState();
    dump.time = state.time;
    dump.loopCount = state.loopCount;
    dump.delayRemaining = state.delayRemaining;
    dump.simulateRemaining = state.simulateRemaining;
    dump.playState = state.playState;
    dump.stopEmitting = state.stopEmitting;
    dump.emissionInterval = state.emission.interval;
    dump.emissionAccumulator = state.emission.accumulator;
    dump.emissionRandom = state.emission.random.GetState();
    return dump;
}
} // namespace morix::test
