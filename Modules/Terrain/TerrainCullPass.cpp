// The per-camera terrain pass (operation 7 of the terrain manager): every active terrain the
// camera sees brings its sets up to date and selects its levels of detail; then the terrains
// are linked to their neighbours, the level differences restricted across all of them, and
// each terrain submits its heightmap patches, details and trees for the camera.
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Modules/Terrain/DetailRenderer.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/TreeRenderer.h"

namespace morix
{
namespace
{
// Turns the camera's Euler angles, given in degrees, into radians: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// One terrain that passed phase 1, with its renderers for this camera. Both pointers are borrowed
// and used within a single CullAndRender call; neither is null, as an entry is pushed only after
// both were found.
struct PassEntry
{
    Terrain* terrain;
    CameraRenderers* set;
};

// Needs bit 1 of the editor flags as well as the terrain's own switch. Phases 1 to 4 and
// NeighbourTree all ask this one test, so a tree is linked, restricted and submitted under the
// same condition that selected its levels.
bool DrawsHeightmap(const Terrain& terrain) { return (terrain.m_EditorRenderFlags & 1) != 0 && terrain.m_DrawHeightmap; }

// The neighbour slots in the order the pass visits them, with their side's warning.
constexpr struct
{
    // Serves three uses in phase 2: the argument to GetNeighbor, the index into the sides array
    // and the bit in the warned mask.
    int32_t slot;
    const char* warning;
} kNeighbourSides[4] = {
    {0, "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring."},
    {1, "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring."},
    {2, "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring."},
    {3, "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring."},
};

// The neighbour's quad tree for this camera (none created), or null.
TerrainQuadTree* NeighbourTree(InstanceID neighbour, const TerrainCameraKey& key)
{
    // ID 0 stands for no neighbour on that side.
    if (neighbour == 0)
        return nullptr;
    Object* object = FindInInstanceIDMap(neighbour, false);
    // The ID may resolve to nothing or to an object of another type; the type test has to come
    // before the static_cast below.
    if (object == nullptr || !object->IsDerivedFrom(Terrain::GetStaticTypeRecord()))
        return nullptr;
    auto* terrain = static_cast<Terrain*>(object);
    if (!DrawsHeightmap(*terrain))
        return nullptr;
    CameraRenderers* set = terrain->GetCameraRenderers(key, false);
    return set != nullptr ? set->terrainRenderer : nullptr;
}

// The probe range of the terrain's explicit probe set, or (-1, 0).
void TreeProbeRange(const Terrain& terrain, int32_t& first, int32_t& count)
{
    // The "no range" result is written first, so every early return and a search without a match
    // leave both outputs set.
    first = -1;
    count = 0;
    if (!terrain.m_BakeLightProbesForTrees || terrain.GetTerrainDataPtr() == nullptr)
        return;
    const LightProbes* probes = GetActiveLightProbes();
    if (probes == nullptr)
        return;
    // A linear search by hash in which the first match wins. With sets (hash A, offset 0, size 40)
    // and (hash B, offset 40, size 12), a terrain holding B gets first 40 and count 12.
    for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
        if (set.m_Hash == terrain.m_ExplicitProbeSetHash)
        {
            first = set.m_Offset;
            count = set.m_Size;
            return;
        }
}

// Copies the camera into the tree renderer's form. Only the x and y angles are passed on, in
// radians; the scene mask comes from the cull parameters, not from the camera.
TreeRenderCamera TreeCameraOf(const ScriptableCullingParameters& camera, uint64_t sceneMask)
{
    TreeRenderCamera out;
    out.position = camera.cameraPosition;
    out.angleX = camera.eulerAngles.x * kDegreesToRadians;
    out.angleY = camera.eulerAngles.y * kDegreesToRadians;
    out.sceneCullingMask = sceneMask;
    out.cameraInstanceID = camera.cameraInstanceID;
    out.worldToClip = camera.viewProjection;
    out.forward = camera.forward;
    return out;
}

DetailRenderCamera DetailCameraOf(const ScriptableCullingParameters& camera, uint64_t sceneMask)
{
    DetailRenderCamera out;
    out.position = camera.cameraPosition;
    out.right = camera.right;
    out.up = camera.up;
    out.worldToClip = camera.viewProjection;
    out.sceneCullingMask = sceneMask;
    out.cameraInstanceID = camera.cameraInstanceID;
    return out;
}

// Gathers the terrain's materials and shadow and probe settings into one argument block for the
// quad tree. The caller makes sure that the terrain draws its heightmap.
void SubmitHeightmap(Terrain& terrain, CameraRenderers& set, const ScriptableCullingParameters& camera, uint32_t layer)
{
    dynamic_array<Material*> materials(kMemTempAlloc);
    terrain.GetSplatMaterials(materials);
    InstanceID splat[SplatMaterialSet::kMaxPasses] = {};
    size_t splatCount = 0;
    for (Material* material : materials)
    {
        // The first null material ends the list, so the IDs stay packed from the front: {A, B,
        // null, C} gives a count of 2 and C is not passed. The count test keeps the write within
        // the fixed array.
        if (material == nullptr || splatCount == SplatMaterialSet::kMaxPasses)
            break;
        splat[splatCount++] = material->GetInstanceID();
    }
    TerrainRenderArguments arguments;
    arguments.layer = layer;
    arguments.castShadows = terrain.m_CastShadows;
    // Keeps the low two bits, so the value passed lies between 0 and 3.
    arguments.reflectionProbeUsage = uint32_t(terrain.m_ReflectionProbeUsage) & 3u;
    // An anchor is given only if probes are in use and the terrain has a game object; otherwise it
    // is null.
    arguments.probeAnchor = terrain.m_ReflectionProbeUsage != 0 && terrain.GetGameObjectPtr() != nullptr
                                ? static_cast<const Object*>(terrain.GetGameObjectPtr()->QueryTransform())
                                : nullptr;
    // Points into the local array, so the arguments are valid only until this function returns.
    arguments.splatMaterials = splat;
    arguments.splatMaterialCount = splatCount;
    Material* basemap = terrain.GetBaseMapMaterial();
    arguments.basemapMaterial = basemap != nullptr ? basemap->GetInstanceID() : 0;
    set.terrainRenderer->Render(camera, arguments);
}

// Hands the terrain's probe range to the tree renderer before the render call, then passes the
// directional lights found for the layer. Without a light registry the list stays empty and the
// trees are still rendered.
void SubmitTrees(Terrain& terrain, CameraRenderers& set, const ScriptableCullingParameters& camera, uint64_t sceneMask, int32_t layer)
{
    int32_t first, count;
    TreeProbeRange(terrain, first, count);
    set.treeRenderer->SetLightProbeRange(first, count);
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (const LightRegistry* registry = GetLightRegistry())
        registry->GetLights(LightType::Directional, layer, lights);
    TreeRenderLights list;
    // Borrows the temporary array's storage, which has to outlive the Render call below.
    list.lights = lights.data();
    list.count = lights.size();
    // The test fault doubles the distance for this call alone, 50 becoming 100; the terrain's own
    // setting is untouched.
    const float billboardDistance =
        terrain.m_TreeBillboardDistance * (TestFaultTakesEffect(kTestFaultTreeBillboardDistanceDoubled) ? 2.0f : 1.0f);
    set.treeRenderer->Render(TreeCameraOf(camera, sceneMask), list, layer, terrain.m_TreeDistance, billboardDistance,
                             terrain.m_TreeCrossFadeLength);
}
} // namespace

// Works in four separate loops because each phase needs the one before it finished for all
// terrains. Phase 1 collects the entries and the later phases walk only those, so a terrain
// skipped there is neither linked nor submitted in this call.
void TerrainManager::CullAndRender(const ScriptableCullingParameters& camera, const NodeCullParameters& sceneCull)
{
    // The same key finds a terrain's own set and its neighbours' sets, so trees are linked only
    // within one camera and culling mask.
    const TerrainCameraKey key{sceneCull.cullingMask, camera.cameraInstanceID};
    dynamic_array<PassEntry> entries(kMemTempAlloc);
    entries.reserve(m_Terrains.size());

    // Phase 1: sets brought up to date, levels of detail selected.
    for (size_t k = 0; k < m_Terrains.size(); ++k)
    {
        Terrain& terrain = *GetTerrain(k);
        const GameObject* gameObject = terrain.GetGameObjectPtr();
        // Both masks must share a bit with the game object's: a culling mask of 0b0100 against a
        // layer mask of 0b1000 skips the terrain. The null test also lets phase 4 read the game
        // object's layer without asking again.
        if (gameObject == nullptr || (sceneCull.cullingMask & gameObject->GetLayerMask()) == 0 ||
            (sceneCull.sceneMask & gameObject->GetSceneCullingMask()) == 0)
            continue;
        terrain.RefreshCachedPosition();
        // Collection comes before this terrain's set is fetched, as the entry holds the raw set
        // pointer until phase 4.
        terrain.GarbageCollectRenderers();
        terrain.ApplyPendingChanges();
        terrain.UpdateSplatMaterials();
        // Here a missing set may be created, unlike in NeighbourTree. Without a set the data
        // pointer stays null too, so the one test below covers both cases.
        CameraRenderers* set = terrain.GetCameraRenderers(key, true);
        TerrainData* data = set != nullptr ? terrain.GetTerrainDataPtr() : nullptr;
        if (data == nullptr)
            continue;
        // A terrain with no extent in x or z is skipped. The height is not tested, so a terrain of
        // height 0 still takes part.
        const Vector3f size = data->GetHeightmap().GetSize();
        if (size.x == 0.0f || size.z == 0.0f)
            continue;
        entries.push_back({&terrain, set});
        // Brings a dirty base map up to date before phase 4 asks for the base map material,
        // whether or not the heightmap is drawn.
        if (data->GetSplatDatabase().IsBaseMapDirty())
            data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(terrain))
        {
            // Flags of exactly 1, the heightmap without details (4) and trees (2), replace the
            // splat distance with the largest float. Flags of 7 keep the terrain's own distance.
            const float splatDistance = terrain.m_EditorRenderFlags == 1 ? std::numeric_limits<float>::max() : terrain.m_SplatMapDistance;
            set->terrainRenderer->ComputeLOD(camera, terrain.m_HeightmapMaximumLOD, terrain.m_HeightmapPixelError, splatDistance);
        }
    }

    // Phase 2: links to the neighbours of equal level count, rewritten every frame.
    for (const PassEntry& entry : entries)
    {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        TerrainQuadTree* own = entry.set->terrainRenderer;
        // Starts as four nulls, so a side whose neighbour has gone loses last frame's link.
        TerrainQuadTree* sides[4] = {};
        for (const auto& side : kNeighbourSides)
        {
            TerrainQuadTree* neighbour = NeighbourTree(entry.terrain->GetNeighbor(side.slot), key);
            if (neighbour != nullptr && neighbour->GetLevels() != own->GetLevels())
            {
                // One bit a side keeps the warning from repeating every frame: a mismatch on slot
                // 2 sets bit value 4, and the next frame finds it set and logs nothing. The link
                // is dropped either way.
                uint8_t& warned = entry.terrain->WarnedNeighbourSides();
                if ((warned & (1u << side.slot)) == 0)
                {
                    warned = uint8_t(warned | (1u << side.slot));
                    MORIX_LOG_WARNING_OBJECT(entry.terrain->GetInstanceID(), "%s", side.warning);
                }
                neighbour = nullptr;
            }
            sides[side.slot] = neighbour;
        }
        // The arguments go top, right, bottom, left, while the slots start at the left; hence 1,
        // 2, 3, 0.
        own->SetNeighbours(sides[1], sides[2], sides[3], sides[0]);
    }

    // Phase 3: only once every terrain has its levels, as a tree may split its neighbours'.
    for (const PassEntry& entry : entries)
        if (DrawsHeightmap(*entry.terrain))
            entry.set->terrainRenderer->EnforceNeighbourLevels();

    // Phase 4: submission.
    for (const PassEntry& entry : entries)
    {
        Terrain& terrain = *entry.terrain;
        const uint32_t layer = terrain.GetGameObjectPtr()->GetLayer();
        if (DrawsHeightmap(terrain))
            SubmitHeightmap(terrain, *entry.set, camera, layer);
        if ((terrain.m_EditorRenderFlags & 4) != 0)
        {
            // Leaving the loop body here loses no trees, as their test below needs the same
            // switch.
            if (!terrain.m_DrawTreesAndFoliage)
                continue;
            // A distance of 0.001 or less counts as off, for the details here and for the trees
            // below.
            if (terrain.m_DetailObjectDistance > 0.001f)
                entry.set->detailRenderer->Render(DetailCameraOf(camera, sceneCull.sceneMask), int32_t(layer),
                                                  terrain.m_CollectDetailPatches, terrain.m_DetailObjectDistance,
                                                  terrain.GetDetailObjectDensity());
        }
        if ((terrain.m_EditorRenderFlags & 2) != 0 && terrain.m_DrawTreesAndFoliage && terrain.m_TreeDistance > 0.001f)
            SubmitTrees(terrain, *entry.set, camera, sceneCull.sceneMask, int32_t(layer));
    }
}
} // namespace morix
