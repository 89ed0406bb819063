// Render textures: the surface-owner map's lookups (hits and misses among 1,000 surfaces)
// against std::unordered_map<void*, RenderTexture*>::find; a steady frame of the temporary pool
// (8 requests handed out and returned) against a memcmp scan of a std::vector of the same 8
// descriptors; and SetActive of a created texture on the null device against the device's
// SetRenderTargets called directly with the same setup.

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times the render texture rows in Morix and peer pairs: a surface lookup, a frame of temporary
// requests, and a bind. Keys, descriptors, textures and surfaces are set up ahead of the timed
// loop, which then repeats just the operation under test. The lookup rows need no device, since
// their map is a local one filled with made-up addresses. Rows that create real textures or
// surfaces first put up a scope object that swaps the global device, capabilities, map and pool,
// and that scope has to outlive whatever the row creates.
constexpr int kSurfaceCount = 1000;

// Addresses spaced as device records are; only the keys matter.
std::vector<uintptr_t> SurfaceKeys(uintptr_t base)
{
    std::vector<uintptr_t> keys;
    // The step gives 1,000 distinct keys: from base 0x10000 they run up to 0x10000 + 999 * 96 =
    // 0x276A0.
    for (int i = 0; i < kSurfaceCount; ++i)
        keys.push_back(base + uintptr_t(i) * 96);
    return keys;
}

void BM_SurfaceMapFindMorix(benchmark::State& state)
{
    const bool hit = state.range(0) != 0;
    RenderTextureSurfaceMap map(kMemRenderer);
    const std::vector<uintptr_t> keys = SurfaceKeys(0x10000);
    // The stored pointer is the key plus 8, so it is non-null and differs for each key. It is
    // never dereferenced here.
    for (uintptr_t key : keys)
        map.Insert(reinterpret_cast<RenderSurfaceHandle>(key), reinterpret_cast<RenderTexture*>(key + 8));
    // The miss keys start at 0x900000, far above the last inserted key at 0x276A0, so none of them
    // can be in the map.
    const std::vector<uintptr_t> probes = hit ? keys : SurfaceKeys(0x900000);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(reinterpret_cast<RenderSurfaceHandle>(probes[i])));
        // Steps through the probes in insertion order and goes from 999 back to 0 by a compare,
        // which keeps a division out of the timed loop.
        i = i + 1 == probes.size() ? 0 : i + 1;
    }
}

void BM_SurfaceMapFindPeer(benchmark::State& state)
{
    const bool hit = state.range(0) != 0;
    std::unordered_map<void*, RenderTexture*> map;
    const std::vector<uintptr_t> keys = SurfaceKeys(0x10000);
    for (uintptr_t key : keys)
        map.emplace(reinterpret_cast<void*>(key), reinterpret_cast<RenderTexture*>(key + 8));
    const std::vector<uintptr_t> probes = hit ? keys : SurfaceKeys(0x900000);
    size_t i = 0;
    for (auto _ : state)
    {
        auto found = map.find(reinterpret_cast<void*>(probes[i]));
        // A miss becomes a null pointer, so hit and miss both end in one pointer value that the
        // compiler must really produce.
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        i = i + 1 == probes.size() ? 0 : i + 1;
    }
}

// The null device, the surface map and the pool for one benchmark.
class RenderTextureBenchScope
{
public:
    // The initialisers save the devices and capabilities before the body overwrites them; saving
    // any later would record the null device's own state.
    RenderTextureBenchScope()
        : m_PreviousMain(GetMainGfxDevice())
        , m_PreviousBackend(BackendGfxDevice())
        , m_Caps(GraphicsCapabilitiesInstance())
    {
        FillNullGraphicsCapabilities(GraphicsCapabilitiesInstance());
        SetMainGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        RenderTextureSurfaceMap::Create();
        TempRenderTexturePool::CreateInstance();
    }
    ~RenderTextureBenchScope()
    {
        // The pool's textures go first, while the surface map and the null device are still
        // installed. The globals are put back last, before the device member itself is destroyed.
        TempRenderTexturePool::Instance()->DestroyAll();
        TempRenderTexturePool::Destroy();
        RenderTextureSurfaceMap::Destroy();
        SetMainGfxDevice(m_PreviousMain);
        SetBackendGfxDevice(m_PreviousBackend);
        GraphicsCapabilitiesInstance() = m_Caps;
    }
    NullGfxDevice& Device() { return m_Device; }

private:
    // Declared first, so it is destroyed after the other members, when the globals no longer point
    // to it.
    NullGfxDevice m_Device{GfxDeviceRenderer::Null};
    GfxDevice* m_PreviousMain;
    GfxDevice* m_PreviousBackend;
    GraphicsCapabilities m_Caps;
};

std::vector<RenderTextureDesc> FrameRequests()
{
    // Only width and height are set; the other fields keep their defaults. The eight sizes all
    // differ, so no two requests can share a descriptor.
    std::vector<RenderTextureDesc> requests(8);
    const int32_t sizes[8][2] = {{256, 256}, {128, 128}, {64, 64}, {512, 256}, {32, 32}, {256, 128}, {16, 16}, {1024, 512}};
    for (int i = 0; i < 8; ++i)
    {
        requests[size_t(i)].width = sizes[i][0];
        requests[size_t(i)].height = sizes[i][1];
    }
    return requests;
}

void BM_TempPoolSteadyFrameMorix(benchmark::State& state)
{
    RenderTextureBenchScope scope;
    TempRenderTexturePool& pool = *TempRenderTexturePool::Instance();
    const std::vector<RenderTextureDesc> requests = FrameRequests();
    RenderTexture* held[8];
    for (auto _ : state)
    {
        // All eight are held before the first goes back, so one texture cannot serve two requests
        // of a frame.
        for (int i = 0; i < 8; ++i)
            held[i] = pool.Get(requests[size_t(i)]);
        for (int i = 0; i < 8; ++i)
            pool.Release(held[i]);
        benchmark::DoNotOptimize(held);
    }
    // Shows whether the frames were steady: 8 means the first frame's textures served all later
    // ones, while a count growing with the iterations means reuse failed.
    state.counters["made"] = pool.GetCreatedCount();
}

// What the pool does at least: find each descriptor among the free ones, by bytes.
void BM_TempPoolSteadyFramePeer(benchmark::State& state)
{
    const std::vector<RenderTextureDesc> requests = FrameRequests();
    std::vector<RenderTextureDesc> free = requests;
    size_t found[8];
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
        {
            // The size, 8, stands for not found. Request i can match no entry before i, so a frame
            // makes at least 0 + 1 + ... + 7 = 28 failing compares.
            found[i] = free.size();
            for (size_t j = 0; j < free.size(); ++j)
                if (std::memcmp(&free[j], &requests[size_t(i)], sizeof(RenderTextureDesc)) == 0)
                {
                    found[i] = j;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
        // Makes the compiler assume that the descriptors may have changed, so it cannot do the
        // scan once and reuse the result.
        benchmark::ClobberMemory();
    }
}

void BM_SetActiveMorix(benchmark::State& state)
{
    RenderTextureBenchScope scope;
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    texture->SetWidth(64);
    texture->SetHeight(64);
    // Created ahead of the loop, so that the first timed activation does not include making the
    // surfaces.
    texture->Create();
    for (auto _ : state)
        RenderTexture::SetActive(texture, 0, -1, 0, kActivateNone);
    // Deactivates the texture before it is deleted, so that the active target does not refer to a
    // dead object.
    RenderTexture::SetActive(nullptr, 0, -1, 0, kActivateNone);
    Object::Delete(texture);
}

void BM_SetActivePeer(benchmark::State& state)
{
    RenderTextureBenchScope scope;
    NullGfxDevice& device = scope.Device();
    // Same 64 x 64 size as the texture in the other row, with handles the row owns and must
    // destroy itself.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(0, 64, 64, 1, 1, kTexDim2D, 0, kSurfaceGenerateMips);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 64, 64, 1, 1, kTexDim2D, 2, kSurfaceFlagsNone);
    RenderTargetsDesc setup;
    setup.colors[0] = color;
    setup.depth = depth;
    for (auto _ : state)
    {
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt(0, 0, 64, 64));
    }
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}
} // namespace

// The argument selects hits (1) or misses (0). The library appends it to the name, so this row
// prints with a trailing /1.
BENCHMARK(BM_SurfaceMapFindMorix)->Arg(1)->Name("RenderTextureSurfaceMapFindHit_1k/Morix");
BENCHMARK(BM_SurfaceMapFindPeer)->Arg(1)->Name("RenderTextureSurfaceMapFindHit_1k/Peer");
BENCHMARK(BM_SurfaceMapFindMorix)->Arg(0)->Name("RenderTextureSurfaceMapFindMiss_1k/Morix");
BENCHMARK(BM_SurfaceMapFindPeer)->Arg(0)->Name("RenderTextureSurfaceMapFindMiss_1k/Peer");
BENCHMARK(BM_TempPoolSteadyFrameMorix)->Name("TempRenderTexturePoolSteadyFrame_8/Morix");
BENCHMARK(BM_TempPoolSteadyFramePeer)->Name("TempRenderTexturePoolSteadyFrame_8/Peer");
BENCHMARK(BM_SetActiveMorix)->Name("RenderTextureSetActive_Null/Morix");
BENCHMARK(BM_SetActivePeer)->Name("RenderTextureSetActive_Null/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
