// The binding manager's two hot paths against their plain forms: a field lookup in a table of
// 200 fields against std::lower_bound over the same sorted hashes, and 10,000 float writes
// through bound properties against a plain store loop over the same floats (the suite prints
// the ratio of each pair).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kFields = 200;
constexpr int kWrites = 10000;

// A table block laid out as the manager builds one, over hashes of 200 field names.
struct FieldRig
{
    FieldRig()
    {
        for (int i = 0; i < kFields; ++i)
        {
            char name[32];
            const int length = std::snprintf(name, sizeof(name), "m_Field%d.value", i);
            hashes.push_back(morix::ComputeCrc32(name, static_cast<size_t>(length)));
        }
        std::sort(hashes.begin(), hashes.end());
        const size_t bytes = sizeof(morix::TypeTreeFieldTable) + hashes.size() * sizeof(morix::TypeTreeField);
        block.resize(bytes / sizeof(uint64_t) + 2);
        table = reinterpret_cast<morix::TypeTreeFieldTable*>(block.data());
        *table = morix::TypeTreeFieldTable{nullptr, nullptr, static_cast<uint32_t>(hashes.size()), 0};
        morix::TypeTreeField* entries = reinterpret_cast<morix::TypeTreeField*>(table + 1);
        for (size_t i = 0; i < hashes.size(); ++i)
            entries[i] = morix::TypeTreeField{hashes[i], static_cast<uint32_t>(i * 4), morix::kBoundPropertyFloatField, nullptr};
        // Every other probe misses.
        for (size_t i = 0; i < hashes.size(); ++i)
            probes.push_back(i % 2 == 0 ? hashes[i] : hashes[i] + 1);
    }
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> probes;
    std::vector<uint64_t> block;
    morix::TypeTreeFieldTable* table = nullptr;
};

void FindFieldPeer(benchmark::State& state)
{
    FieldRig rig;
    for (auto _ : state)
        for (uint32_t probe : rig.probes)
        {
            auto found = std::lower_bound(rig.hashes.begin(), rig.hashes.end(), probe);
            benchmark::DoNotOptimize(found != rig.hashes.end() && *found == probe);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFields);
}

void FindFieldInTable(benchmark::State& state)
{
    FieldRig rig;
    // Find only reads the object as the bound target's address.
    alignas(16) static unsigned char s_Target[sizeof(void*) * 64];
    morix::Object& target = *reinterpret_cast<morix::Object*>(s_Target);
    for (auto _ : state)
        for (uint32_t probe : rig.probes)
        {
            morix::BoundProperty bound;
            benchmark::DoNotOptimize(rig.table->Find(probe, false, target, s_Target, bound));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFields);
}

void StoreFloatsPeer(benchmark::State& state)
{
    std::vector<float> values(kWrites, 0.0f);
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        for (float& value : values)
            value = x;
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}

void StoreFloatsThroughBoundProperties(benchmark::State& state)
{
    std::vector<float> values(kWrites, 0.0f);
    std::vector<morix::BoundProperty> bound(kWrites);
    for (int i = 0; i < kWrites; ++i)
    {
        bound[static_cast<size_t>(i)].kind = morix::kBoundPropertyFloatField;
        bound[static_cast<size_t>(i)].value = &values[static_cast<size_t>(i)];
    }
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        for (const morix::BoundProperty& property : bound)
            benchmark::DoNotOptimize(morix::SetBoundFloatValue(property, x));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}
} // namespace

BENCHMARK(FindFieldPeer)->Name("TypeTreeFieldTableFind200/Peer");
BENCHMARK(FindFieldInTable)->Name("TypeTreeFieldTableFind200/Morix");
BENCHMARK(StoreFloatsPeer)->Name("BoundPropertySetFloat10000/Peer");
BENCHMARK(StoreFloatsThroughBoundProperties)->Name("BoundPropertySetFloat10000/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
