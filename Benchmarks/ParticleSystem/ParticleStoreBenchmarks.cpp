// The particle store and the stored form of a particle system.
//
// - ParticleSweep: the sweep of 100,000 particles with 10% expired at random slots (every array
//   of a store with the always-present groups), against one std::vector per array with the same
//   swap-remove one particle at a time. Each pass restores the ages first, on both sides.
// - ParticleSystemBinaryRead: the binary read of 1,000 default systems from their stored bytes,
//   against a hand-written reader of the same bytes field by field into plain records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kParticles = 100000;
constexpr int kSystems = 1000;

std::vector<float> AgesWithATenthExpired()
{
    std::mt19937 random(5u);
    std::vector<float> ages(kParticles);
    for (float& age : ages)
        age = random() % 10 == 0 ? 150.0f : 50.0f;
    return ages;
}

void ParticleSweepMorix(benchmark::State& state)
{
    const std::vector<float> ages = AgesWithATenthExpired();
    ParticleStore store(kMemParticles);
    for (auto _ : state)
    {
        store.Reserve(kParticles);
        store.Resize(kParticles);
        std::memcpy(store.Floats(kParticleAgePercent), ages.data(), ages.size() * sizeof(float));
        store.RemoveExpired(0);
        benchmark::DoNotOptimize(store.GetCount());
    }
}

void ParticleSweepPeer(benchmark::State& state)
{
    const std::vector<float> ages = AgesWithATenthExpired();
    int arrays = 0;
    {
        const ParticleStore probe(kMemParticles);
        for (int id = 0; id < kParticleArrayCount; ++id)
            arrays += probe.HasArray(static_cast<ParticleArrayId>(id)) ? 1 : 0;
    }
    std::vector<std::vector<uint32_t>> columns(arrays, std::vector<uint32_t>(kParticles));
    std::vector<float> live;
    for (auto _ : state)
    {
        live = ages;
        size_t count = kParticles;
        for (size_t i = 0; i < count;)
        {
            if (live[i] > 100.0f)
            {
                live[i] = live[count - 1];
                for (std::vector<uint32_t>& column : columns)
                    column[i] = column[count - 1];
                --count;
            }
            else
                ++i;
        }
        live.resize(count);
        for (std::vector<uint32_t>& column : columns)
            column.resize(count);
        benchmark::DoNotOptimize(count);
        for (std::vector<uint32_t>& column : columns)
            column.resize(kParticles);
    }
}

std::vector<uint8_t> DefaultSystemBytes()
{
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    system->VirtualTransfer(write);
    write.GetCacheWriter().CompleteWriting();
    Object::Delete(system);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ParticleSystemBinaryReadMorix(benchmark::State& state)
{
    const std::vector<uint8_t> stored = DefaultSystemBytes();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.data(), stored.data() + stored.size());
    std::vector<ParticleSystem*> systems(kSystems);
    for (ParticleSystem*& system : systems)
        system = static_cast<ParticleSystem*>(
            ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    for (auto _ : state)
    {
        for (ParticleSystem* system : systems)
        {
            MemoryStreamCacheReader cache(bytes);
            BinaryReadTransfer read;
            read.GetCacheReader().InitRead(cache, 0, bytes.size());
            system->VirtualTransfer(read);
            read.GetCacheReader().EndReading();
        }
        benchmark::DoNotOptimize(systems.back()->GetSettings().lengthInSec);
    }
    for (ParticleSystem* system : systems)
        Object::Delete(system);
}

// The fields a default system's bytes hold, read one after another.
struct PlainSystem
{
    int32_t fileID;
    int64_t pathID;
    float length, speed;
    int32_t stopAction;
    uint8_t flags[6];
    int16_t delayState;
    float delay, minDelay;
    int32_t curves[8];
    int32_t space;
    int32_t customFile;
    int64_t customPath;
    int32_t scaling;
    uint32_t seed;
    uint8_t modules[22];
};

template<class T>
const uint8_t* Take(const uint8_t* at, T& value)
{
    std::memcpy(&value, at, sizeof(T));
    return at + sizeof(T);
}

void ParticleSystemBinaryReadPeer(benchmark::State& state)
{
    const std::vector<uint8_t> stored = DefaultSystemBytes();
    std::vector<PlainSystem> systems(kSystems);
    for (auto _ : state)
    {
        for (PlainSystem& system : systems)
        {
            const uint8_t* at = stored.data();
            at = Take(at, system.fileID);
            at = Take(at, system.pathID);
            at = Take(at, system.length);
            at = Take(at, system.speed);
            at = Take(at, system.stopAction);
            for (uint8_t& flag : system.flags)
                at = Take(at, flag);
            at += 2;
            at = Take(at, system.delayState);
            at += 2;
            at = Take(at, system.delay);
            at = Take(at, system.minDelay);
            for (int32_t& word : system.curves)
                at = Take(at, word);
            at = Take(at, system.space);
            at = Take(at, system.customFile);
            at = Take(at, system.customPath);
            at = Take(at, system.scaling);
            at = Take(at, system.seed);
            for (uint8_t& module : system.modules)
            {
                at = Take(at, module);
                at += 3;
            }
        }
        benchmark::DoNotOptimize(systems.back().length);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(ParticleSweepMorix)->Name("ParticleSweep/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSweepPeer)->Name("ParticleSweep/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSystemBinaryReadMorix)->Name("ParticleSystemBinaryRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSystemBinaryReadPeer)->Name("ParticleSystemBinaryRead/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
