// The particle store and the stored form of a particle system.
//
// - ParticleSweep: the sweep of 100,000 particles with 10% expired at random slots (every array
//   of a store with the always-present groups), against one std::vector per array with the same
//   swap-remove one particle at a time. Each pass restores the ages first, on both sides.
// - ParticleSystemBinaryRead: the binary read of 1,000 default systems from their stored bytes,
//   against a hand-written reader of the same bytes field by field into plain records: every
//   field of every module (the layout spelled out once from the system's type tree over the
//   default bytes, each array as its count and elements, the four-byte alignments kept).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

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

// One field of the stored form as a hand-written reader meets it: its size in bytes, and
// whether the stream is aligned to four bytes after it.
struct PlainField
{
    uint8_t size;
    bool alignAfter;
};

// The layout a hand-written reader would spell out field by field: every field of every module
// of the system's stored form (its layout walked once over the default bytes, each array as its
// count and then its elements). False when the layout does not cover the bytes exactly.
bool AppendFields(const TypeTreeCursor& node, const std::vector<uint8_t>& bytes, size_t& at, std::vector<PlainField>& fields)
{
    const TypeTreeNode& record = node.Node();
    if (record.isArray != 0)
    {
        const TypeTreeCursor size = node.FirstChild();
        const TypeTreeCursor data = size.IsValid() ? size.NextSibling() : TypeTreeCursor();
        int32_t count = 0;
        if (!data.IsValid() || at + 4 > bytes.size())
            return false;
        std::memcpy(&count, bytes.data() + at, 4);
        fields.push_back({4, false});
        at += 4;
        for (int32_t i = 0; i < count; ++i)
            if (!AppendFields(data, bytes, at, fields))
                return false;
    }
    else if (!node.FirstChild().IsValid())
    {
        if (record.byteSize != 1 && record.byteSize != 2 && record.byteSize != 4 && record.byteSize != 8)
            return false;
        fields.push_back({uint8_t(record.byteSize), false});
        at += size_t(record.byteSize);
    }
    else
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            if (!AppendFields(child, bytes, at, fields))
                return false;
    if (HasAnyFlag(record.metaFlags, kMetaFlagAlignBytes))
    {
        at = (at + 3) & ~size_t(3);
        if (!fields.empty())
            fields.back().alignAfter = true;
    }
    return at <= bytes.size();
}

// The hand-written reader: the layout spelled out once, then each system's fields copied one
// after another into a plain record of its own.
struct PlainSystemReader
{
    std::vector<uint8_t> stored = DefaultSystemBytes();
    std::vector<PlainField> fields;
    std::vector<std::vector<uint8_t>> systems;
    bool covered = false;

    PlainSystemReader()
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(
            ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*system, tree, kTransferOptionNone);
        Object::Delete(system);
        size_t end = 0;
        covered = AppendFields(tree.Root(), stored, end, fields) && end == stored.size();
        size_t recordBytes = 0;
        for (const PlainField& field : fields)
            recordBytes += field.size;
        systems.assign(kSystems, std::vector<uint8_t>(recordBytes));
    }

    void Read()
    {
        for (std::vector<uint8_t>& system : systems)
        {
            const uint8_t* const base = stored.data();
            const uint8_t* at = base;
            uint8_t* out = system.data();
            for (const PlainField& field : fields)
            {
                switch (field.size)
                {
                    case 1: *out = *at; break;
                    case 2: std::memcpy(out, at, 2); break;
                    case 4: std::memcpy(out, at, 4); break;
                    default: std::memcpy(out, at, 8); break;
                }
                at += field.size;
                out += field.size;
                if (field.alignAfter)
                    at = base + ((size_t(at - base) + 3) & ~size_t(3));
            }
        }
        benchmark::DoNotOptimize(systems.back().data());
        benchmark::ClobberMemory();
    }
};

// The engine's read and the peer's in turn (vs_peer, cores and load).
void ParticleSystemBinaryReadMorix(benchmark::State& state)
{
    PlainSystemReader peer;
    if (!peer.covered)
    {
        state.SkipWithError("the system's layout does not cover its stored bytes");
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(peer.stored.data(), peer.stored.data() + peer.stored.size());
    std::vector<ParticleSystem*> systems(kSystems);
    for (ParticleSystem*& system : systems)
        system = static_cast<ParticleSystem*>(
            ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    bench::RunPairedRow(
        state,
        [&] {
            for (ParticleSystem* system : systems)
            {
                MemoryStreamCacheReader cache(bytes);
                BinaryReadTransfer read;
                read.GetCacheReader().InitRead(cache, 0, bytes.size());
                system->VirtualTransfer(read);
                read.GetCacheReader().EndReading();
            }
            benchmark::DoNotOptimize(systems.back()->GetSettings().lengthInSec);
        },
        [&] { peer.Read(); });
    for (ParticleSystem* system : systems)
        Object::Delete(system);
}

void ParticleSystemBinaryReadPeer(benchmark::State& state)
{
    PlainSystemReader peer;
    if (!peer.covered)
    {
        state.SkipWithError("the system's layout does not cover its stored bytes");
        return;
    }
    for (auto _ : state)
        peer.Read();
    state.counters["fields"] = double(peer.fields.size());
}
} // namespace

BENCHMARK(ParticleSweepMorix)->Name("ParticleSweep/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSweepPeer)->Name("ParticleSweep/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSystemBinaryReadMorix)->Name("ParticleSystemBinaryRead/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(ParticleSystemBinaryReadPeer)->Name("ParticleSystemBinaryRead/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
