#pragma once
// DetailRenderer: one terrain's grass and detail meshes drawn for one camera. Per render mode it
// caches the patch meshes the detail database builds (built once per patch and mode, an empty
// build remembered), picks each frame the patches within the detail distance and the camera's
// frustum, sets the waving-grass properties and queues one camera-bound intermediate renderer
// per visible patch mesh, in ascending patch order. With collecting on, only the patches around
// the camera are kept; entries not asked for in a call are released at its end.
//
// The cache's map nodes come from the process-wide "mempoolalloc" pool of 64-byte blocks made by
// the detail start-up hook (GetDetailNodePool).
//
// Main thread (the terrain pass of a frame); the pool takes no lock.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/Terrain/DetailDatabase.h"

namespace morix
{
class Material;
class TerrainData;

constexpr int32_t kDetailRenderModeCount = 3;

struct DetailPatchEntry
{
    Mesh* mesh = nullptr;
    bool visible = false;
    bool empty = false;
    bool built = false;
    int32_t lastUsed = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// The shared pool of the cache's map nodes (null before the start-up hook and after shut-down).
FixedBlockPool* GetDetailNodePool();
void CreateDetailNodePool(void*);
void DestroyDetailNodePool(void*);

// A map allocator over the node pool: one node per block. The pool lives from start-up to
// shut-down; without it (no engine start-up) nodes come from the general heap.
template<class T>
struct DetailNodeAllocator
{
    using value_type = T;
    DetailNodeAllocator() = default;
    template<class U>
    DetailNodeAllocator(const DetailNodeAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        FixedBlockPool* pool = GetDetailNodePool();
        if (n == 1 && sizeof(T) <= 64 && pool != nullptr)
            if (void* block = pool->AllocateBlock())
                return static_cast<T*>(block);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        FixedBlockPool* pool = GetDetailNodePool();
        if (n == 1 && sizeof(T) <= 64 && pool != nullptr)
            pool->Free(p);
        else
            ::operator delete(p);
    }
    template<class U>
    bool operator==(const DetailNodeAllocator<U>&) const
    {
        return true;
    }
};

using DetailPatchMap =
    std::map<int32_t, DetailPatchEntry, std::less<int32_t>, DetailNodeAllocator<std::pair<const int32_t, DetailPatchEntry>>>;

// What Render reads of the camera.
struct DetailRenderCamera
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f right = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f up = Vector3f(0.0f, 1.0f, 0.0f);
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    uint64_t sceneCullingMask = 0;
    InstanceID cameraInstanceID = 0;
};

// What one Render call did (tools and tests).
struct DetailRenderStats
{
    int32_t built = 0;
    int32_t drawn = 0;
    int32_t released = 0;
};

class DetailRenderer
{
public:
    static constexpr float kCutoff = 0.375f;
    static constexpr int32_t kMaterialHideFlags = 61;

    DetailRenderer(InstanceID terrainData, const Vector3f& terrainPosition);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(const DetailRenderCamera& camera, int32_t layer, bool collectDetailPatches, float detailObjectDistance,
                float detailObjectDensity);
    DetailPatchEntry& GetOrCreatePatch(DetailDatabase& database, int32_t x, int32_t y, DetailRenderMode mode, float density);
    void RemoveDirtyPatches();
    void ReloadAllDetails();
    // The materials deleted and every mesh dropped (entries stay, unbuilt).
    void Cleanup();

    // Written by the Terrain: the baked index low, the realtime one high.
    void SetLightmapIndices(uint32_t pair)
    {
        m_LightmapIndices[0] = uint16_t(pair & 0xFFFFu);
        m_LightmapIndices[1] = uint16_t(pair >> 16);
    }
    void SetLightmapScaleOffset(int32_t which, const Vector4f& scaleOffset) { m_LightmapScaleOffsets[which & 1] = scaleOffset; }
    uint16_t GetLightmapIndex(int32_t which) const { return m_LightmapIndices[which & 1]; }
    const Vector4f& GetLightmapScaleOffset(int32_t which) const { return m_LightmapScaleOffsets[which & 1]; }

    Material* GetMaterial(DetailRenderMode mode) const
    {
        return mode >= 0 && mode < kDetailRenderModeCount ? m_DetailMaterials[mode] : nullptr;
    }
    const DetailPatchMap& GetEntries(DetailRenderMode mode) const { return m_PatchEntries[mode]; }
    int32_t GetRenderCount() const { return m_RenderCount; }
    float GetWaveTime() const { return m_WaveTime; }
    const Vector3f& GetTerrainSize() const { return m_TerrainSize; }
    const DetailRenderStats& GetLastStats() const { return m_Stats; }
    // The six per-draw vectors of the last mode drawn ("_WaveAndDistance" per mode).
    const Vector4f& GetLastWaveAndDistance(DetailRenderMode mode) const { return m_LastWaveAndDistance[mode]; }

private:
    // The entry built when it is not yet, and marked used by this call.
    DetailPatchEntry& BuildEntry(DetailDatabase& database, DetailPatchEntry& entry, int32_t x, int32_t y, DetailRenderMode mode,
                                 float density);
    void EraseEntry(DetailPatchMap& map, DetailPatchMap::iterator it);
    void EraseAll(DetailPatchMap& map);
    // The slot tables sized to the grid (rebuilt from the maps when the grid changed).
    void RefreshSlots();
    TerrainData* ResolveData() const;

    Material* m_DetailMaterials[kDetailRenderModeCount] = {};
    InstanceID m_TerrainData = 0;
    Vector3f m_TerrainSize = Vector3f(0.0f, 0.0f, 0.0f);
    uint16_t m_LightmapIndices[2] = {0xFFFF, 0xFFFF};
    Vector4f m_LightmapScaleOffsets[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    DetailPatchMap m_PatchEntries[kDetailRenderModeCount];
    Vector3f m_TerrainPosition;
    int32_t m_PatchCount = 0;
    int32_t m_RenderCount = 0;
    float m_WaveTime = 0.0f;
    DetailRenderStats m_Stats;
    // Per mode and patch index the map's entry, or null: the per-frame lookups skip the search.
    dynamic_array<DetailPatchEntry*> m_Slots[kDetailRenderModeCount] = {dynamic_array<DetailPatchEntry*>(kMemTerrain),
                                                                        dynamic_array<DetailPatchEntry*>(kMemTerrain),
                                                                        dynamic_array<DetailPatchEntry*>(kMemTerrain)};
    // This call's visible entries per mode, in ascending key order.
    dynamic_array<DetailPatchEntry*> m_Visible[kDetailRenderModeCount] = {dynamic_array<DetailPatchEntry*>(kMemTerrain),
                                                                          dynamic_array<DetailPatchEntry*>(kMemTerrain),
                                                                          dynamic_array<DetailPatchEntry*>(kMemTerrain)};
    // Per mode and slot: 1 while the slot's entry exists and is built. A non-collecting call
    // passes over such entries outside its range without touching them (their visible flags
    // were cleared with the last call's list; their last use matters only to a collecting call,
    // which tests the patches of its range alone), so that a frame reads the entries near the
    // camera and not the whole grid's.
    dynamic_array<uint8_t> m_Ready[kDetailRenderModeCount] = {dynamic_array<uint8_t>(kMemTerrain), dynamic_array<uint8_t>(kMemTerrain),
                                                              dynamic_array<uint8_t>(kMemTerrain)};
    Vector4f m_LastWaveAndDistance[kDetailRenderModeCount] = {};
};
} // namespace morix
