/*
 * Draws a terrain's detail patches by keeping built patch meshes in one map per render mode and
 * queuing a renderer for each mesh that passes the distance and frustum tests. Render drives the
 * work: it refreshes the prototypes and atlas, walks the patch grid, has BuildEntry fill entries
 * that lack a mesh, then draws the visible lists and, when collecting, releases entries this call
 * did not use. The maps own the entries, while the slot, ready and visible tables are shortcuts
 * into them, so code that erases or unbuilds an entry must update those tables too. The map nodes
 * come from a shared pool that the start-up hook creates and the shut-down hook destroys.
 */
#include "Modules/Terrain/DetailRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
namespace
{
// Indexed by render mode, so the order has to match the DetailRenderMode values. Render also
// relies on index 0 being the billboard shader.
constexpr const char* kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};
// Matches the 64-byte limit in DetailNodeAllocator: a map node that outgrows it goes to the
// general heap instead of the pool. 32768 bytes divide into 512 such blocks.
constexpr uint32_t kDetailNodeBlockSize = 64;
constexpr uint32_t kDetailNodeBubbleSize = 32768;

FixedBlockPool* s_DetailNodePool = nullptr;

struct DetailPropertyNames
{
    FastPropertyName cutoff, mainTex, maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint, cameraRight, cameraUp;
};
DetailPropertyNames s_DetailNames;

void LookUpDetailPropertyNames()
{
    // The first name stands for the whole set, so a new name belongs in this same batch. Both the
    // start-up hook and each DetailRenderer constructor come through here.
    if (s_DetailNames.cutoff.IsValid())
        return;
    s_DetailNames.cutoff.SetName("_Cutoff");
    s_DetailNames.mainTex.SetName("_MainTex");
    s_DetailNames.maxDistanceSqr.SetName("_maxDistanceSqr");
    s_DetailNames.cameraPosition.SetName("_CameraPosition");
    s_DetailNames.waveAndDistance.SetName("_WaveAndDistance");
    s_DetailNames.wavingTint.SetName("_WavingTint");
    s_DetailNames.cameraRight.SetName("_CameraRight");
    s_DetailNames.cameraUp.SetName("_CameraUp");
}

// The pool and the property names, once, before anything draws; the pool goes at shut-down.
void StartDetailRendering(void* userData)
{
    LookUpDetailPropertyNames();
    CreateDetailNodePool(userData);
}
// Constructing this static object registers the two hooks, so nothing else in the file has to call
// them.
const RegisterRuntimeInitializeAndCleanup s_DetailRegistration(&StartDetailRendering, &DestroyDetailNodePool,
                                                               kRuntimeInitializeOrderAfterDefault);

void DeleteDetailMesh(Mesh*& mesh)
{
    if (mesh != nullptr)
        DestroyObjectImmediate(mesh);
    mesh = nullptr;
}

Shader* LookUpDetailShader(const char* name)
{
    ScriptMapper* mapper = ScriptMapperInstance();
    return mapper != nullptr ? mapper->LookUpShaderByName(String(name)) : nullptr;
}

// The patch range one axis covers around the camera, clamped to the grid. A reach that ends
// before the grid's first patch or starts after its last covers no patch (lo > hi): clamping
// both ends would draw an edge row for a camera far outside.
void DetailAxisRange(float relative, float size, float distance, int32_t count, int32_t& lo, int32_t& hi)
{
    const float c = float(count);
    // The camera's position in patch units, rounded to the nearest patch border. With size 1000,
    // 16 patches, position 500 and distance 80, the centre is 8 and the reach ceil(1.28) + 1 = 3,
    // giving patches 5 to 11.
    const int32_t centre = int32_t(std::floor(relative * c / size + 0.5f));
    const int32_t reach = int32_t(std::ceil(distance * c / size) + 1.0f);
    lo = centre - reach;
    hi = centre + reach;
    if (hi < 0 || lo > count - 1)
    {
        // An empty range that makes the caller's loops run zero times. In the same example a
        // camera at -500 has centre -8, so hi is -5 and the axis covers nothing.
        lo = 0;
        hi = -1;
        return;
    }
    lo = std::clamp(lo, 0, count - 1);
    hi = std::clamp(hi, 0, count - 1);
}
} // namespace

FixedBlockPool* GetDetailNodePool() { return s_DetailNodePool; }

// Does nothing when the pool exists already. If the allocation fails the pointer stays null, and
// DetailNodeAllocator then takes nodes from the general heap.
void CreateDetailNodePool(void*)
{
    if (s_DetailNodePool != nullptr)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(FixedBlockPool), alignof(FixedBlockPool));
    if (memory == nullptr)
        return;
    s_DetailNodePool = ::new (memory) FixedBlockPool();
    s_DetailNodePool->Init(kMemPoolAlloc, "mempoolalloc", kDetailNodeBlockSize, kDetailNodeBubbleSize, 16);
    RegisterFixedBlockPool(s_DetailNodePool);
}

void DestroyDetailNodePool(void*)
{
    FixedBlockPool* pool = s_DetailNodePool;
    if (pool == nullptr)
        return;
    // The maps must have given back their pool nodes by now: with a null pool,
    // DetailNodeAllocator::deallocate passes a block to operator delete, which did not allocate
    // it.
    s_DetailNodePool = nullptr;
    pool->ReleaseAll();
    // The pool was built with placement new in aligned memory, so its destructor is called by hand
    // before the memory is freed.
    pool->~FixedBlockPool();
    MORIX_FREE(kMemPoolAlloc, pool);
}

DetailRenderer::DetailRenderer(InstanceID terrainData, const Vector3f& terrainPosition)
    : m_TerrainData(terrainData)
    , m_TerrainPosition(terrainPosition)
{
    LookUpDetailPropertyNames();
    bool fellBack = false;
    // A missing shader is replaced by "Diffuse", and the error is logged once after the loop
    // however many were missing. A material slot can end up null, which the users of the array
    // test for.
    for (int32_t mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = LookUpDetailShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = LookUpDetailShader("Diffuse");
            fellBack = true;
        }
        Material* material = Material::CreateWithShader(shader, HideFlags(kMaterialHideFlags));
        if (material != nullptr)
            material->SetFloat(s_DetailNames.cutoff, kCutoff);
        m_DetailMaterials[mode] = material;
    }
    if (fellBack)
        MORIX_LOG_ERROR(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

// Cleanup deletes the materials and meshes but keeps the map entries; EraseAll then removes those
// as well.
DetailRenderer::~DetailRenderer()
{
    Cleanup();
    for (DetailPatchMap& map : m_PatchEntries)
        EraseAll(map);
}

// The data is held by ID and looked up on each use, so callers must expect null and not keep the
// pointer between calls.
TerrainData* DetailRenderer::ResolveData() const { return PPtr<TerrainData>::FromInstanceID(m_TerrainData).Get(); }

// Removes one entry and the shortcuts to it. The map node goes last, because the steps before it
// still read its key and address. Callers pass it++, so their own iterator has moved on before the
// node disappears.
void DetailRenderer::EraseEntry(DetailPatchMap& map, DetailPatchMap::iterator it)
{
    DeleteDetailMesh(it->second.mesh);
    // The mode is the map's position in m_PatchEntries, so the reference must be to an element of
    // that array and not to a copy.
    const size_t mode = size_t(&map - m_PatchEntries);
    // A negative key turns into a huge size_t and fails this test too.
    if (size_t(it->first) < m_Slots[mode].size())
    {
        m_Slots[mode][size_t(it->first)] = nullptr;
        m_Ready[mode][size_t(it->first)] = 0;
    }
    // The last call's list keeps only entries that still exist.
    dynamic_array<DetailPatchEntry*>& visible = m_Visible[mode];
    visible.erase(std::remove(visible.begin(), visible.end(), &it->second), visible.end());
    map.erase(it);
}

void DetailRenderer::EraseAll(DetailPatchMap& map)
{
    for (auto& [key, entry] : map)
        DeleteDetailMesh(entry.mesh);
    map.clear();
    const size_t mode = size_t(&map - m_PatchEntries);
    std::fill(m_Slots[mode].begin(), m_Slots[mode].end(), nullptr);
    std::fill(m_Ready[mode].begin(), m_Ready[mode].end(), uint8_t(0));
    m_Visible[mode].clear();
}

// Costs three size comparisons while the grid stays the same. Plain pointers can be kept in the
// table because std::map does not move its nodes when others are inserted or erased.
void DetailRenderer::RefreshSlots()
{
    const size_t count = size_t(m_PatchCount) * size_t(m_PatchCount);
    for (int32_t mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        dynamic_array<DetailPatchEntry*>& slots = m_Slots[mode];
        if (slots.size() == count)
            continue;
        // A new grid size: the table is rebuilt from the map (keys beyond the grid have none).
        slots.resize_initialized(count, nullptr);
        std::fill(slots.begin(), slots.end(), nullptr);
        dynamic_array<uint8_t>& ready = m_Ready[mode];
        ready.resize_initialized(count, 0);
        std::fill(ready.begin(), ready.end(), uint8_t(0));
        for (auto& [key, entry] : m_PatchEntries[mode])
            if (key >= 0 && size_t(key) < count)
            {
                slots[size_t(key)] = &entry;
                ready[size_t(key)] = entry.built ? 1 : 0;
            }
    }
}

// Fetches a single patch outside Render's grid walk. It uses the patch count and terrain size
// stored by the last Render call, so Render has to come first.
DetailPatchEntry& DetailRenderer::GetOrCreatePatch(DetailDatabase& database, int32_t x, int32_t y, DetailRenderMode mode, float density)
{
    DetailPatchMap& map = m_PatchEntries[mode];
    // Row by row: in a 16 by 16 grid, patch (3, 2) has key 35. The same formula is used in
    // BuildEntry and Render.
    const int32_t key = x + y * m_PatchCount;
    DetailPatchEntry& entry = map.try_emplace(key).first->second;
    RefreshSlots();
    if (key >= 0 && size_t(key) < m_Slots[mode].size())
        m_Slots[mode][size_t(key)] = &entry;
    return BuildEntry(database, entry, x, y, mode, density);
}

DetailPatchEntry& DetailRenderer::BuildEntry(DetailDatabase& database, DetailPatchEntry& entry, int32_t x, int32_t y, DetailRenderMode mode,
                                             float density)
{
    // Terrain size and density matter just at the first build. A later call with another density
    // gets the cached mesh until the entry is erased or unbuilt.
    if (!entry.built)
    {
        entry.mesh = database.CreatePatchMesh(x, y, m_TerrainSize, mode, density);
        entry.x = x;
        entry.y = y;
        // A null mesh is remembered as an empty patch, so the database is not asked for it again
        // on each call.
        entry.empty = entry.mesh == nullptr;
        entry.built = true;
        ++m_Stats.built;
        const int32_t key = x + y * m_PatchCount;
        // The ready flag is raised only if the slot points to this very entry, so the flag and the
        // slot describe the same patch.
        if (key >= 0 && size_t(key) < m_Ready[mode].size() && m_Slots[mode][size_t(key)] == &entry)
            m_Ready[mode][size_t(key)] = 1;
    }
    // The stamp that keeps the entry alive through the collect step at the end of Render.
    entry.lastUsed = m_RenderCount;
    return entry;
}

void DetailRenderer::Render(const DetailRenderCamera& camera, int32_t layer, bool collect, float distance, float density)
{
    // Reset ahead of the early returns, so a call that draws nothing reports zeros.
    m_Stats = DetailRenderStats();
    density = std::clamp(density, 0.0f, 1.0f);
    TerrainData* data = ResolveData();
    // The caller only draws terrains whose data exists; one that went stays undrawn here.
    if (data == nullptr)
        return;
    DetailDatabase& database = data->GetDetailDatabase();
    const TimeManager* time = TimeManagerInstance();
    if (IsPlayModeActive() && time != nullptr)
        m_WaveTime += database.GetWavingGrassStrength() * time->GetDeltaTime() * 0.05f;
    // Raised before any entry is stamped: entries used in this call then carry the new number and
    // older ones a smaller one.
    ++m_RenderCount;

    m_TerrainSize = data->GetHeightmap().GetSize();
    m_PatchCount = database.GetPatchCount();
    // DetailAxisRange divides by the terrain size, so x and z must be above zero from here on.
    if (m_PatchCount <= 0 || m_TerrainSize.x <= 0.0f || m_TerrainSize.z <= 0.0f)
        return;

    // Has to run before the atlas is handed to the materials and before patches are built, since a
    // refresh can replace the texture and rewrites the prototypes' UVs.
    database.RefreshPrototypesIfDirty();
    for (Material* material : m_DetailMaterials)
        if (material != nullptr && material->HasProperty(s_DetailNames.mainTex))
            material->SetTexture(s_DetailNames.mainTex, database.GetAtlasTexture());

    // The camera in the terrain's own space, the same space as the patch mesh bounds.
    const Vector3f rel = camera.position - m_TerrainPosition;
    int32_t x0, x1, z0, z1;
    DetailAxisRange(rel.x, m_TerrainSize.x, distance, m_PatchCount, x0, x1);
    DetailAxisRange(rel.z, m_TerrainSize.z, distance, m_PatchCount, z0, z1);

    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(camera.worldToClip, planes);
    const Shader* billboardShader = m_DetailMaterials[0] != nullptr ? m_DetailMaterials[0]->GetShader() : nullptr;
    // Without a usable billboard shader, mode 0 is neither built nor tested, and its visible list
    // stays empty for the draw loop.
    const bool drawBillboards = billboardShader != nullptr && billboardShader->HasUsableRuntime();
    const int32_t firstMode = drawBillboards ? 0 : 1;
    const float distanceSqr = distance * distance;

    // The last call's visible entries are the only ones whose flags are set.
    for (dynamic_array<DetailPatchEntry*>& list : m_Visible)
    {
        for (DetailPatchEntry* entry : list)
            entry->visible = false;
        list.clear();
    }
    // A collecting call walks just the patches around the camera. Any other call walks the whole
    // grid, so patches out of range get built ahead of being needed.
    const int32_t zBegin = collect ? z0 : 0, zEnd = collect ? z1 : m_PatchCount - 1;
    const int32_t xBegin = collect ? x0 : 0, xEnd = collect ? x1 : m_PatchCount - 1;
    RefreshSlots();
    for (int32_t z = zBegin; z <= zEnd; ++z)
    {
        for (int32_t x = xBegin; x <= xEnd; ++x)
        {
            const bool inRange = x >= x0 && x <= x1 && z >= z0 && z <= z1;
            const int32_t key = x + z * m_PatchCount;
            // Built and out of range in every mode drawn: testing it would change nothing, empty
            // or not (collecting calls never get here).
            bool settled = !inRange;
            for (int32_t mode = firstMode; settled && mode < kDetailRenderModeCount; ++mode)
                settled = m_Ready[mode][size_t(key)] != 0;
            if (settled || database.IsPatchEmpty(x, z))
                continue;
            for (int32_t mode = firstMode; mode < kDetailRenderModeCount; ++mode)
            {
                if (!inRange && m_Ready[mode][size_t(key)] != 0)
                    continue;
                // The slot table finds the map's node without a search.
                DetailPatchEntry*& slot = m_Slots[mode][size_t(key)];
                // slot is a reference into the table, so a new entry's address is stored there for
                // later calls.
                if (slot == nullptr)
                    slot = &m_PatchEntries[mode].try_emplace(key).first->second;
                DetailPatchEntry& entry = BuildEntry(database, *slot, x, z, DetailRenderMode(mode), density);
                // Reached out of range when the entry had yet to be built: the mesh is now cached,
                // but not drawn in this call.
                if (!inRange || entry.empty)
                {
                    entry.visible = false;
                    continue;
                }
                const AABB& local = entry.mesh->GetBounds();
                // The distance is taken to the nearest point of the box, in terrain space, and
                // compared squared to save a root. The frustum planes are in world space, so the
                // box is moved by the terrain position for the second test.
                entry.visible = SqrDistancePointAABB(rel, local) <= distanceSqr &&
                                IntersectAABBFrustum(AABB(local.GetCenter() + m_TerrainPosition, local.GetExtent()), planes);
                if (entry.visible)
                    m_Visible[mode].push_back(&entry);
            }
        }
    }
    // Only this call's visible entries are drawn, in ascending key order (the order they were
    // tested in): an entry outside this call's range keeps a stale flag until the collect step
    // releases it, and is not drawn again.

    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTerrain);
    block->Reserve(6);
    Matrix4x4f world = Matrix4x4f::identity;
    world.SetTranslate(m_TerrainPosition);
    const Vector4f tint(database.GetWavingGrassTint().r, database.GetWavingGrassTint().g, database.GetWavingGrassTint().b,
                        database.GetWavingGrassTint().a);
    for (int32_t mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        // The mode with lit detail gets no wave amount. For the others an amount of 0.5 gives 3.0
        // in the third component.
        const Vector4f wave(m_WaveTime, 0.4f * database.GetWavingGrassSpeed(),
                            mode == kDetailModeLit ? 0.0f : 6.0f * database.GetWavingGrassAmount(), distanceSqr);
        m_LastWaveAndDistance[mode] = wave;
        block->SetFloat(s_DetailNames.maxDistanceSqr.GetId(), kShaderPropertyFlagsNone, distanceSqr);
        block->SetVector(s_DetailNames.cameraPosition.GetId(), Vector4f(rel.x, rel.y, rel.z, 1.0f / distanceSqr), kShaderPropertyFlagsNone);
        block->SetVector(s_DetailNames.waveAndDistance.GetId(), wave, kShaderPropertyFlagsNone);
        block->SetVector(s_DetailNames.wavingTint.GetId(), tint, kShaderPropertyFlagColor);
        block->SetVector(s_DetailNames.cameraRight.GetId(), Vector4f(camera.right.x, camera.right.y, camera.right.z, 0.0f),
                         kShaderPropertyFlagsNone);
        block->SetVector(s_DetailNames.cameraUp.GetId(), Vector4f(camera.up.x, camera.up.y, camera.up.z, 0.0f), kShaderPropertyFlagsNone);
        // Computed once the six properties of this mode are set and before renderers take the
        // block.
        block->ComputeHash();
        const InstanceID material = m_DetailMaterials[mode] != nullptr ? m_DetailMaterials[mode]->GetInstanceID() : 0;
        for (DetailPatchEntry* visible : m_Visible[mode])
        {
            const DetailPatchEntry& entry = *visible;
            MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
                world, entry.mesh, material, uint32_t(layer), kShadowCastingOff, true, 0, camera.sceneCullingMask, camera.cameraInstanceID);
            ++m_Stats.drawn;
            if (renderer == nullptr)
                continue;
            renderer->CopyPropertyBlock(*block);
            for (int32_t slot = 0; slot < 2; ++slot)
            {
                // 0xFFFF, the value both indices start with, is passed on as -1; other indices go
                // through unchanged.
                renderer->SetLightmapIndex(m_LightmapIndices[slot] == 0xFFFF ? -1 : int32_t(m_LightmapIndices[slot]), slot);
                renderer->SetLightmapST(m_LightmapScaleOffsets[slot], slot);
            }
        }
    }
    block->Release();

    if (!collect)
        return;
    for (DetailPatchMap& map : m_PatchEntries)
    {
        for (auto it = map.begin(); it != map.end();)
        {
            // In call 7 an entry last stamped in call 6 is released. That includes patches inside
            // the range which the database reports as empty, because the walk skips them before
            // BuildEntry can stamp them.
            if (it->second.lastUsed < m_RenderCount)
            {
                ++m_Stats.released;
                EraseEntry(map, it++);
            }
            else
                ++it;
        }
    }
}

// Erases the entries of patches the database marks dirty, so that the next Render builds them
// anew. The marks are just read here, so this must run while they are still set.
void DetailRenderer::RemoveDirtyPatches()
{
    TerrainData* data = ResolveData();
    if (data == nullptr)
        return;
    const DetailDatabase& database = data->GetDetailDatabase();
    for (DetailPatchMap& map : m_PatchEntries)
    {
        for (auto it = map.begin(); it != map.end();)
        {
            if (database.IsPatchDirty(it->second.x, it->second.y))
                EraseEntry(map, it++);
            else
                ++it;
        }
    }
}

// Drops every cached patch in all modes; later Render calls rebuild them with the density and
// terrain size of that time.
void DetailRenderer::ReloadAllDetails()
{
    for (DetailPatchMap& map : m_PatchEntries)
        EraseAll(map);
}

void DetailRenderer::Cleanup()
{
    for (Material*& material : m_DetailMaterials)
    {
        if (material != nullptr)
            Object::Delete(material);
        material = nullptr;
    }
    for (DetailPatchMap& map : m_PatchEntries)
        for (auto& [key, entry] : map)
        {
            // Unbuilt entries get a new mesh when BuildEntry next meets them. The nodes stay in
            // the maps, so the slot pointers remain valid.
            entry.built = false;
            DeleteDetailMesh(entry.mesh);
        }
    // Must go together with clearing built: a flag left at 1 would let Render pass over an
    // out-of-range entry that no longer has a mesh.
    for (dynamic_array<uint8_t>& ready : m_Ready)
        std::fill(ready.begin(), ready.end(), uint8_t(0));
}
} // namespace morix
