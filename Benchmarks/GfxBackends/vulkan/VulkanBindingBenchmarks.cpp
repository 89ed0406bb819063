// The Vulkan back end's resource binding, each beside the plain form of the same work in one run:
// - ResourceBindingState::Flush of a four-set state that did not change since the last flush
//   (lavapipe; every set cached and clean, nothing recorded) against four bare tests of a used
//   mask and a clean flag.
// - DescriptorSetCache::FindOrCreate of a cached key (64 keys of one layout, 96 compared bytes,
//   CityHash64 and a probe, no lock) against absl::flat_hash_map::find over the same bytes with
//   the same hash; one thread, and eight threads on one cache (items per second tell the scaling).
// - ConstantBufferSet::Write of 64 unchanged bytes after a draw (one comparison, nothing
//   copied) against memcmp of the same 64 bytes, its length known at run time only.

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/CityHash.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetCache.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The flush and constant-buffer benchmarks share one Vulkan context and skip themselves when it is
// null, while the set-cache pair runs on made-up handles and passes no device. Each benchmark
// first brings its state to the cached or unchanged condition, then times only the repeat. The
// keys, the engine's cache and the peer map are function-local statics: the first caller fills
// them, threads arriving meanwhile wait, and the timed loops then look up keys that are already
// there.
constexpr int kKeys = 64;
constexpr uint32_t kComparedBindings = 4;

VKContext* BindingBenchmarkContext()
{
    // Runs once for the process. A failed creation is remembered too, so later callers get the
    // same null without another try.
    static VKContext* context = [] {
        // Has to come before the context is made, since the Vulkan loader reads the variable when
        // it looks for drivers. The final 0 keeps a value that the user has already set.
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

// A frame clock, release queue and buffer manager; nothing is ever in flight.
struct BindingBuffers
{
    // The queue is built on the fence ring and the manager on the queue, so each constructor takes
    // a reference to a member declared before it.
    explicit BindingBuffers(VKContext& context) : queue(context.device, fences), manager(context.physicalDevice, context.device, queue)
    {
        fences.Init(context.device, 3);
    }
    ~BindingBuffers()
    {
        // The queue is emptied while the buffer manager still exists; the manager is torn down
        // after it.
        queue.DestroyAll();
        manager.Destroy();
    }
    // The declaration order is the construction order, and destruction runs backwards, so neither
    // the queue nor the manager outlives what it refers to. Reordering these members would break
    // that.
    FenceRing fences;
    DeferredReleaseQueue queue;
    BufferManager manager;
};

// ---- Flush of an unchanged state ----

void BM_VulkanFlushUnchangedMorix(benchmark::State& state)
{
    VKContext* context = BindingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        BindingBuffers buffers(*context);
        DescriptorSetLayoutCache layouts(context->device);
        VulkanBuffer* uniforms =
            buffers.manager.CreateBuffer(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        DescriptorSetLayoutDesc desc;
        desc.Clear();
        // One uniform buffer at binding 0, seen by the vertex and fragment stages. The same
        // description serves all the sets.
        desc.AddBinding(MakeBindingWord(0, 0, kBindingStageVertex | kBindingStageFragment), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);

        ProgramResourceLayout program;
        program.Init(context->device);
        VkDescriptorSetLayout handles[kMaxDescriptorSets];
        for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
        {
            // Each GetProvider call here is matched by one Release at the end, even though the
            // description is the same each time.
            program.providers[set] = layouts.GetProvider(desc);
            handles[set] = program.providers[set]->GetLayout();
            // Every slot is first marked as having no descriptor, and then slot 0 alone gets its
            // type, in agreement with the single binding in the layout.
            for (int32_t& type : program.types[set])
                type = kNoDescriptorType;
            program.types[set][0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        }
        program.setCount = kMaxDescriptorSets;
        VkPipelineLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = kMaxDescriptorSets;
        info.pSetLayouts = handles;
        g_Vulkan.vkCreatePipelineLayout(context->device, &info, nullptr, &program.pipelineLayout);

        VKCommandBuffer recorder(context->device, context->queueFamilyIndex);
        // The flush records its bind commands here, so the command buffer has to be in the
        // recording state. It is never submitted, so nothing has to be waited for at the end.
        recorder.Begin(VKCommandBufferMode::Primary);
        ResourceBindingState binding;
        binding.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
        binding.ApplyProgramLayout(program);
        // Each set gets its own 64-byte range, at offsets 0, 256, 512 and 768 of the 4096-byte
        // buffer. Steps of 256 suit every device, as Vulkan allows no larger uniform-offset
        // alignment.
        for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
            binding.BindConstantBuffer(MakeBindingWord(set, 0, kBindingStageVertex | kBindingStageFragment),
                                       VkDescriptorBufferInfo{uniforms->GetBuffer(), 256u * set, 64}, nullptr);
        // The first flush sees newly bound buffers and does the real work. Without it, the first
        // timed iteration would pay for that.
        binding.Flush(recorder, program.providers, nullptr);

        for (auto _ : state)
        {
            binding.Flush(recorder, program.providers, nullptr);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations());

        // Recording ends before the pipeline layout and the providers are let go. The uniform
        // buffer is released inside this block, while the manager that made it is still alive.
        recorder.End();
        g_Vulkan.vkDestroyPipelineLayout(context->device, program.pipelineLayout, nullptr);
        for (VKDescriptorSetProvider* provider : program.providers)
            provider->Release();
        uniforms->Release();
    }
}

void BM_VulkanFlushUnchangedPeer(benchmark::State& state)
{
    struct PlainSet
    {
        void* cachedSet;
        uint32_t dirty;
    };
    PlainSet sets[kMaxDescriptorSets];
    // A non-null pointer and a dirty value of 0 make each set count as cached and clean, so
    // rebuilt stays 0 in the loop.
    for (PlainSet& set : sets)
        set = {&sets, 0};
    uint32_t usedMask = 0xF;
    // Hides the value from the optimizer, which could otherwise fold the mask tests away.
    benchmark::DoNotOptimize(usedMask);
    for (auto _ : state)
    {
        uint32_t rebuilt = 0;
        for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
            if ((usedMask & (1u << set)) != 0 && (sets[set].cachedSet == nullptr || sets[set].dirty != 0))
                ++rebuilt;
        benchmark::DoNotOptimize(rebuilt);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Set cache hit ----

DescriptorSetKey KeyNumber(int n)
{
    // Hash and comparison work on the raw bytes of the infos, so the key is cleared first;
    // leftover bytes would make equal keys differ.
    DescriptorSetKey key;
    key.Clear();
    key.layout = 0x1234;
    key.compareLength = kDescriptorInfoSize * kComparedBindings;
    for (uint32_t binding = 0; binding < kComparedBindings; ++binding)
    {
        key.mask |= 1u << binding;
        key.types[binding] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        // The buffer handle is a made-up number, unique to key and binding: key 2, binding 3 gives
        // 0x1000 + 32 + 3 = 0x1023. Steps of 16 leave room for the four bindings, so no two keys
        // share a handle.
        key.SetInfo(binding, VkDescriptorBufferInfo{reinterpret_cast<VkBuffer>(uint64_t(0x1000 + n * 16 + binding)), 256u * binding, 64});
    }
    return key;
}

// Stands where a real allocator would be called on a miss. The result comes from the key's first
// buffer, so key 0 gives 0x1001 and key 1 gives 0x1011: never null, and different for each key.
// Nothing here passes it to Vulkan.
VkDescriptorSet FakeSet(void*, const DescriptorSetKey& key)
{
    return reinterpret_cast<VkDescriptorSet>(uint64_t(key.GetInfo<VkDescriptorBufferInfo>(0).buffer) | 1);
}

struct Keys
{
    Keys()
    {
        for (int n = 0; n < kKeys; ++n)
            keys.push_back(KeyNumber(n));
    }
    std::vector<DescriptorSetKey> keys;
};
const Keys& BenchmarkKeys()
{
    static const Keys keys;
    return keys;
}

// Inserts each key once through the same call that the benchmark times, so the timed calls ask
// only for keys already inserted.
DescriptorSetCache& FilledCache()
{
    static DescriptorSetCache* cache = [] {
        static DescriptorSetCache made;
        made.Create();
        for (const DescriptorSetKey& key : BenchmarkKeys().keys)
            made.FindOrCreate(key, &FakeSet, nullptr);
        return &made;
    }();
    return *cache;
}

struct PeerKeyHash
{
    // Hashes just the compared bytes and keeps the low 32 bits of the result.
    size_t operator()(const DescriptorSetKey& key) const { return static_cast<uint32_t>(CityHash64(key.infos, key.GetCompareLength())); }
};
struct PeerKeyEqual
{
    bool operator()(const DescriptorSetKey& a, const DescriptorSetKey& b) const
    {
        // The lengths are compared first, so memcmp runs only when its length holds for both keys.
        // The mask and types take no part.
        return a.compareLength == b.compareLength && std::memcmp(a.infos, b.infos, a.GetCompareLength()) == 0;
    }
};
using PeerMap = absl::flat_hash_map<DescriptorSetKey, VkDescriptorSet, PeerKeyHash, PeerKeyEqual>;

// The map is const once filled, so the eight-thread run can call find on it without a lock.
const PeerMap& FilledPeer()
{
    static const PeerMap* map = [] {
        static PeerMap made;
        for (const DescriptorSetKey& key : BenchmarkKeys().keys)
            made.emplace(key, FakeSet(nullptr, key));
        return &made;
    }();
    return *map;
}

void BM_VulkanDescriptorSetCacheHitMorix(benchmark::State& state)
{
    DescriptorSetCache& cache = FilledCache();
    const std::vector<DescriptorSetKey>& keys = BenchmarkKeys().keys;
    // Threads start on different keys, thread 3 on key 3, and then walk round all 64, going from
    // 63 back to 0.
    int next = state.thread_index() % kKeys;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.FindOrCreate(keys[next], &FakeSet, nullptr));
        next = (next + 1) % kKeys;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VulkanDescriptorSetCacheHitPeer(benchmark::State& state)
{
    const PeerMap& map = FilledPeer();
    const std::vector<DescriptorSetKey>& keys = BenchmarkKeys().keys;
    int next = state.thread_index() % kKeys;
    for (auto _ : state)
    {
        // The result is used without a test against end(), which holds only because the map was
        // filled from this same key list.
        benchmark::DoNotOptimize(map.find(keys[next])->second);
        next = (next + 1) % kKeys;
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Constant-buffer write of unchanged bytes ----

void BM_VulkanConstantBufferWriteUnchangedMorix(benchmark::State& state)
{
    VKContext* context = BindingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        BindingBuffers buffers(*context);
        VKRingBuffer ring(buffers.manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 1024 * 1024, false, 256, RingMemoryMode::HostVisible,
                          nullptr);
        ConstantBufferSet constants;
        constants.Init(&ring, 256);
        const ConstantBufferDesc program[] = {{1, 256, MakeBindingWord(0, 0, kBindingStageVertex)}};
        constants.SetupForProgram(0, program, 1, 256);
        uint8_t bytes[64];
        for (int i = 0; i < 64; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        // Stores the bytes once, so that each timed write brings the same ones and finds nothing
        // changed.
        constants.Write(0, 0, bytes, sizeof(bytes), 64, false);
        ResourceBindingState binding;
        binding.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
        // Binds the constants between the first write and the timed ones, as a draw would.
        constants.BindAll(binding);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(constants.Write(0, 0, bytes, sizeof(bytes), 64, false));
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations());
    }
}

void BM_VulkanConstantBufferWriteUnchangedPeer(benchmark::State& state)
{
    // Only bytes 64 to 127 are filled and compared; the rest of the block stays uninitialised and
    // is never read.
    uint8_t* storage = static_cast<uint8_t*>(std::malloc(256));
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    std::memcpy(storage + 64, bytes, sizeof(bytes));
    // The length as the engine has it: known only at run time.
    size_t length = sizeof(bytes);
    benchmark::DoNotOptimize(length);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::memcmp(storage + 64, bytes, length) != 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    std::free(storage);
}
} // namespace

BENCHMARK(BM_VulkanFlushUnchangedMorix)->Name("VulkanFlushUnchanged/Morix");
BENCHMARK(BM_VulkanFlushUnchangedPeer)->Name("VulkanFlushUnchanged/Peer");
BENCHMARK(BM_VulkanDescriptorSetCacheHitMorix)->Name("VulkanDescriptorSetCacheHit/Morix");
BENCHMARK(BM_VulkanDescriptorSetCacheHitPeer)->Name("VulkanDescriptorSetCacheHit/Peer");
// Wall time is the base for the rate here, so items per second shows what the eight threads get
// through together.
BENCHMARK(BM_VulkanDescriptorSetCacheHitMorix)->Name("VulkanDescriptorSetCacheHit8Threads/Morix")->Threads(8)->UseRealTime();
BENCHMARK(BM_VulkanDescriptorSetCacheHitPeer)->Name("VulkanDescriptorSetCacheHit8Threads/Peer")->Threads(8)->UseRealTime();
BENCHMARK(BM_VulkanConstantBufferWriteUnchangedMorix)->Name("VulkanConstantBufferWriteUnchanged/Morix");
BENCHMARK(BM_VulkanConstantBufferWriteUnchangedPeer)->Name("VulkanConstantBufferWriteUnchanged/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
