// The graphics device layer: the calling thread's device, which render code asks for on every
// draw, beside a bare thread-local read of a pointer; the texture id map's lookups (hits and
// misses, 1k and 100k ids) beside std::unordered_map, its nodes placed as in a fresh heap; a
// merged vertex declaration's lookup beside std::map under std::mutex; SetViewport,
// SetBlendState and DrawBuffers through the forwarding client of threading mode 1 beside the
// same calls on its null back end directly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory_resource>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::TextureID;

thread_local morix::GfxDevice* t_PeerDevice = nullptr;

void CurrentGfxDeviceMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(morix::CurrentGfxDevice());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

void CurrentGfxDevicePeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            benchmark::DoNotOptimize(&t_PeerDevice);
            benchmark::DoNotOptimize(t_PeerDevice);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

// Ids registered as a texture layer hands them out (1, 2, 3 ...), looked up in a shuffled
// order; misses ask for ids above the registered ones.
std::vector<TextureID> LookupOrder(int count, bool hits)
{
    std::vector<TextureID> order;
    for (int i = 0; i < 4096; ++i)
        order.push_back(static_cast<TextureID>((i * 2654435761u) % static_cast<uint32_t>(count)) + 1 + (hits ? 0 : count));
    return order;
}

void* TextureValue(TextureID id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id) * 16); }

template<int Count, bool Hits>
void TextureIdMapMorix(benchmark::State& state)
{
    morix::TextureIdMap map;
    for (int id = 1; id <= Count; ++id)
        map.Insert(static_cast<TextureID>(id), TextureValue(static_cast<TextureID>(id)));
    const std::vector<TextureID> order = LookupOrder(Count, Hits);
    for (auto _ : state)
    {
        for (TextureID id : order)
            benchmark::DoNotOptimize(map.Find(id));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
    // The tables the growth retired.
    morix::ProcessDeferredReleases();
    morix::ProcessDeferredReleases();
}

// Blocks carved in order from one buffer made for the row, each spaced as glibc's heap spaces a
// block of its size (a word of header, rounded up to 16 bytes): the peer map's nodes lie as a
// fresh process lays them, not among the holes the rows before this one left in the heap.
class FreshHeapArena final : public std::pmr::memory_resource
{
public:
    explicit FreshHeapArena(size_t bytes) : m_Lines((bytes + sizeof(Line) - 1) / sizeof(Line)) {}

    static size_t Spacing(size_t bytes) { return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t(15)); }

private:
    void* do_allocate(size_t bytes, size_t alignment) override
    {
        const size_t spacing = Spacing(bytes);
        if (alignment <= sizeof(Line) && Bytes() - m_Used >= spacing)
        {
            void* block = Start() + m_Used;
            m_Used += spacing;
            return block;
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }

    void do_deallocate(void* block, size_t bytes, size_t alignment) override
    {
        // Blocks of the buffer go with it; only those it had no room for went to the heap.
        if (!std::less_equal<const void*>()(Start(), block) || !std::less<const void*>()(block, Start() + Bytes()))
            std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    struct alignas(16) Line
    {
        std::byte bytes[16];
    };
    std::byte* Start() { return m_Lines.front().bytes; }
    size_t Bytes() const { return m_Lines.size() * sizeof(Line); }

    std::vector<Line> m_Lines;
    size_t m_Used = 0;
};

template<int Count, bool Hits>
void TextureIdMapPeer(benchmark::State& state)
{
    // Room for every node and for the bucket arrays the growth makes (their sizes sum to about
    // twice the last one's).
    FreshHeapArena arena(Count * FreshHeapArena::Spacing(sizeof(void*) * 3) + Count * sizeof(void*) * 6 + 4096);
    std::pmr::unordered_map<TextureID, void*> map(&arena);
    for (int id = 1; id <= Count; ++id)
        map.emplace(static_cast<TextureID>(id), TextureValue(static_cast<TextureID>(id)));
    const std::vector<TextureID> order = LookupOrder(Count, Hits);
    for (auto _ : state)
    {
        for (TextureID id : order)
        {
            const auto found = map.find(id);
            benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}

class TokenDeclarationCache final : public morix::VertexDeclarationCache
{
public:
    ~TokenDeclarationCache() override { Clear(); }

protected:
    morix::VertexDeclaration* CreateDeclaration(const morix::VertexDeclarationKey& key) override
    {
        return reinterpret_cast<morix::VertexDeclaration*>(static_cast<uintptr_t>(key.words[0] + 1) * 16);
    }
    void DestroyDeclaration(morix::VertexDeclaration*) override {}
};

std::vector<morix::VertexDeclarationKey> DeclarationKeys()
{
    std::vector<morix::VertexDeclarationKey> keys(64);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        keys[i].words[0] = i;
        keys[i].words[3] = i % 5;
    }
    return keys;
}

void VertexDeclarationGetMorix(benchmark::State& state)
{
    TokenDeclarationCache cache;
    const std::vector<morix::VertexDeclarationKey> keys = DeclarationKeys();
    for (const morix::VertexDeclarationKey& key : keys)
        cache.Get(key);
    cache.MergePending();
    for (auto _ : state)
    {
        for (const morix::VertexDeclarationKey& key : keys)
            benchmark::DoNotOptimize(cache.Get(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void VertexDeclarationGetPeer(benchmark::State& state)
{
    std::map<morix::VertexDeclarationKey, morix::VertexDeclaration*> map;
    std::mutex mutex;
    const std::vector<morix::VertexDeclarationKey> keys = DeclarationKeys();
    for (const morix::VertexDeclarationKey& key : keys)
        map.emplace(key, reinterpret_cast<morix::VertexDeclaration*>(static_cast<uintptr_t>(key.words[0] + 1) * 16));
    for (auto _ : state)
    {
        for (const morix::VertexDeclarationKey& key : keys)
        {
            std::lock_guard<std::mutex> lock(mutex);
            benchmark::DoNotOptimize(map.find(key)->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
// The null device with declarations of its own, as the drawing back ends have: the client
// asks for the declaration once, not on every draw.
class DeclaringNullDevice final : public morix::NullGfxDevice
{
public:
    morix::VertexDeclaration* GetVertexDeclaration(const morix::VertexDeclarationKey&) override
    {
        return reinterpret_cast<morix::VertexDeclaration*>(&m_Declaration);
    }

private:
    uint64_t m_Declaration = 0;
};

// A null back end, alone or behind a forwarding client; the draws name one vertex buffer, one
// range and a declaration, as a mesh draw does.
struct ForwardingWorld
{
    explicit ForwardingWorld(bool throughClient)
    {
        savedMode = morix::GetGfxThreadingMode();
        morix::SetGfxThreadingMode(throughClient ? morix::kGfxThreadingModeNonThreadedClient : morix::kGfxThreadingModeDirect);
        if (throughClient)
        {
            client = MORIX_NEW(morix::GfxDeviceClient, morix::kMemGfxDevice, morix::kMemGfxDevice, morix::kGfxDeviceClientPrimary, 0u);
            client->AttachBackend(&backend);
            device = client;
        }
        morix::GfxBufferDesc desc;
        desc.size = 1024;
        desc.target = 1;
        buffer = device->CreateBuffer(desc, nullptr);
        morix::GfxBlendState blendDesc;
        blend = device->CreateBlendState(blendDesc);
        morix::VertexDeclarationKey key;
        key.words[0] = 3;
        declaration = device->GetVertexDeclaration(key);
        range.vertexCount = 3;
    }
    ~ForwardingWorld()
    {
        device->DeleteBuffer(buffer);
        if (client != nullptr)
            MORIX_DELETE(client, morix::kMemGfxDevice);
        morix::SetGfxThreadingMode(savedMode);
    }

    DeclaringNullDevice backend;
    morix::GfxDeviceClient* client = nullptr;
    morix::GfxDevice* device = &backend;
    morix::GfxBuffer* buffer = nullptr;
    const morix::DeviceBlendState* blend = nullptr;
    morix::VertexDeclaration* declaration = nullptr;
    morix::DrawBuffersRange range;
    morix::GfxThreadingMode savedMode = morix::kGfxThreadingModeDirect;
};

template<bool ThroughClient>
void ForwardedSetViewport(benchmark::State& state)
{
    ForwardingWorld world(ThroughClient);
    morix::GfxDevice& device = *world.device;
    // Rectangles made beforehand, as a camera keeps its own.
    morix::RectInt rects[8];
    for (int r = 0; r < 8; ++r)
        rects[r] = morix::RectInt{r, 0, 640, 480};
    int i = 0;
    for (auto _ : state)
    {
        device.SetViewport(rects[i & 7]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

template<bool ThroughClient>
void ForwardedSetBlendState(benchmark::State& state)
{
    ForwardingWorld world(ThroughClient);
    morix::GfxDevice& device = *world.device;
    for (auto _ : state)
    {
        device.SetBlendState(world.blend);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

template<bool ThroughClient>
void ForwardedDrawBuffers(benchmark::State& state)
{
    ForwardingWorld world(ThroughClient);
    morix::GfxDevice& device = *world.device;
    const int stride = 12;
    for (auto _ : state)
    {
        device.DrawBuffers(nullptr, &world.buffer, &stride, 1, &world.range, 1, world.declaration, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(ForwardedSetViewport<true>)->Name("ClientSetViewport/Morix");
BENCHMARK(ForwardedSetViewport<false>)->Name("ClientSetViewport/Peer");
BENCHMARK(ForwardedSetBlendState<true>)->Name("ClientSetBlendState/Morix");
BENCHMARK(ForwardedSetBlendState<false>)->Name("ClientSetBlendState/Peer");
BENCHMARK(ForwardedDrawBuffers<true>)->Name("ClientDrawBuffers/Morix");
BENCHMARK(ForwardedDrawBuffers<false>)->Name("ClientDrawBuffers/Peer");
BENCHMARK(CurrentGfxDeviceMorix)->Name("CurrentGfxDevice/Morix");
BENCHMARK(CurrentGfxDevicePeer)->Name("CurrentGfxDevice/Peer");
BENCHMARK(TextureIdMapMorix<1000, true>)->Name("TextureIdMapHit1k/Morix");
BENCHMARK(TextureIdMapPeer<1000, true>)->Name("TextureIdMapHit1k/Peer");
BENCHMARK(TextureIdMapMorix<1000, false>)->Name("TextureIdMapMiss1k/Morix");
BENCHMARK(TextureIdMapPeer<1000, false>)->Name("TextureIdMapMiss1k/Peer");
BENCHMARK(TextureIdMapMorix<100000, true>)->Name("TextureIdMapHit100k/Morix");
BENCHMARK(TextureIdMapPeer<100000, true>)->Name("TextureIdMapHit100k/Peer");
BENCHMARK(TextureIdMapMorix<100000, false>)->Name("TextureIdMapMiss100k/Morix");
BENCHMARK(TextureIdMapPeer<100000, false>)->Name("TextureIdMapMiss100k/Peer");
BENCHMARK(VertexDeclarationGetMorix)->Name("VertexDeclarationGet/Morix");
BENCHMARK(VertexDeclarationGetPeer)->Name("VertexDeclarationGet/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
