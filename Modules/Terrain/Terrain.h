#pragma once
// Terrain (class 218, a Behaviour): puts a TerrainData into a scene. It holds the per-instance
// drawing settings (distances, pixel error, material choice, lightmap data), registers with the
// module's TerrainManager while enabled (then its game object is a user of its data and it owns
// a SplatMaterialSet), and keeps one CameraRenderers set per camera that has drawn it: the quad
// tree of height patches, the tree renderer and the detail renderer.
//
// Data changes arrive through OnTerrainChanged (called by the data for each user before the
// "OnTerrainChanged" message): 8 drops every set at once, 16 drops the dirty detail patches at
// once, the rest is gathered and applied by ApplyPendingChanges before the next draw.
//
// Stored form (version 3): Behaviour's fields, "m_TerrainData", the tree distances, detail
// distance and density, pixel error, base-map distance, maximum LOD, the three draw flags
// (aligned), probe usage, material type, "m_LegacySpecular" (ColorRGBA), shininess,
// "m_MaterialTemplate", the two lightmap indices and scale-offsets, "m_ExplicitProbeSetHash",
// "m_BakeLightProbesForTrees" (aligned), "m_DynamicUVST", "m_ChunkDynamicUVST". Reads hand the
// data to SetTerrainData; a stored version 2 or lower picks material type 3 (template) or 1.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
class DetailRenderer;
class Mesh;
class ShaderPropertyStore;
class SplatMaterialSet;
class TerrainQuadTree;
class TreeRenderer;
struct TreeInstance;

// One camera's renderers of a terrain.
struct CameraRenderers
{
    InstanceID camera = 0;
    TerrainQuadTree* terrainRenderer = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    DetailRenderer* detailRenderer = nullptr;
    // The rendered-frame count when the set was last asked for.
    int32_t lastUsedFrame = 0;
};

// What GetCameraRenderers reads of a camera.
struct TerrainCameraKey
{
    uint32_t cullingMask = 0;
    InstanceID camera = 0;
};

class Terrain final : public Behaviour
{
public:
    static constexpr int kClassVersion = 3;
    // A set unused for more frames than this is dropped (when freeing is on).
    static constexpr uint32_t kUnusedFrameLimit = 100;
    static constexpr uint16_t kNoLightmap = 0xFFFF;
    static constexpr int32_t kUnitQuadHideFlags = 61;

    explicit Terrain(MemoryLabel label);
    ~Terrain() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Deletes the unit quad and releases the splat property block.
    void CleanupBeforeDestroy() override;
    void Reset() override;
    void ResetDefaults() override { Reset(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    void SetTerrainData(InstanceID terrainData);
    InstanceID GetTerrainDataID() const { return m_TerrainData.GetInstanceID(); }
    TerrainData* GetTerrainDataPtr() const;
    bool IsRegistered() const { return m_Registered; }

    void UpdateSplatMaterials();
    void SetMaterialTemplate(InstanceID material);
    InstanceID GetMaterialTemplateID() const { return m_MaterialTemplate.GetInstanceID(); }
    Material* GetMaterialTemplate() const;
    void SetMaterialType(int32_t type);
    int32_t GetMaterialType() const { return m_MaterialType; }
    void SetLegacySpecular(const ColorRGBA& color);
    ColorRGBA32 GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacyShininess(float shininess);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    SplatMaterialSet* GetSplatMaterialSet() const { return m_SplatMaterials; }
    Material* GetBaseMapMaterial() const;
    void GetSplatMaterials(dynamic_array<Material*>& out) const;

    void SetDetailObjectDensity(float density);
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    void SetTreeLODBiasMultiplier(float multiplier);
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }

    // which: 0 baked, 1 realtime. -1 and 65535 mean none; larger (as unsigned) logs an error.
    void SetLightmapIndex(int32_t value, int32_t which);
    // The pair as one word: the baked index low, the realtime one high.
    void SetLightmapIndices(uint32_t pair);
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | uint32_t(m_LightmapIndexDynamic) << 16; }
    // -1 for none.
    int32_t GetLightmapIndex(int32_t which) const;
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which);
    const Vector4f& GetLightmapScaleOffset(int32_t which) const
    {
        return which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    }
    // The baked one as stored; the realtime one within the dynamic UV rectangle.
    Vector4f GetEffectiveLightmapScaleOffset(int32_t which) const;
    void SetDynamicUVST(const Vector4f& dynamicUVST, const Vector4f& chunkDynamicUVST);
    const Vector4f& GetDynamicUVST() const { return m_DynamicUVST; }
    const Vector4f& GetChunkDynamicUVST() const { return m_ChunkDynamicUVST; }

    // Neighbours in argument order (0 for null); the terrain pass reads them.
    void SetNeighbors(Terrain* a, Terrain* b, Terrain* c, Terrain* d);
    InstanceID GetNeighbor(int32_t slot) const { return slot >= 0 && slot < 4 ? m_Neighbors[slot] : 0; }

    Vector3f GetPosition() const;
    AABB GetWorldBounds() const;
    float SampleHeight(const Vector3f& worldPosition) const;
    Vector3f GetPatchBoundsMultiplier() const;
    void SetPatchBoundsMultiplier(const Vector3f& multiplier);

    void AddTreeInstance(const TreeInstance& instance);
    void RemoveTrees(const Vector2f& position, float radius, int32_t prototypeIndex);
    void ApplyDelayedHeightmapModification();
    void UpdateTreeInstance(int32_t index);

    // Null copies nothing and drops the block.
    void SetSplatMaterialPropertyBlock(const ShaderPropertyStore* block);
    void GetSplatMaterialPropertyBlock(ShaderPropertyStore& out) const;
    ShaderPropertyStore* GetSplatPropertyStore() const { return m_SplatPropertyBlock; }

    // The set of the camera (made when create and the data resolves); null when the terrain's
    // layer is not in the camera's mask.
    CameraRenderers* GetCameraRenderers(const TerrainCameraKey& camera, bool create);
    void GarbageCollectRenderers();
    void FlushRenderers();
    void ApplyPendingChanges();
    void OnTerrainChanged(TerrainChangedFlags flags);
    int32_t GetPendingChangeFlags() const { return m_PendingChangeFlags; }
    size_t GetCameraRendererCount() const { return m_CameraRenderers.size(); }
    CameraRenderers& GetCameraRendererAt(size_t index) { return m_CameraRenderers[index]; }

    // The terrain pass's view of the position: true (and every set flushed) when the
    // Transform moved since the last call.
    bool RefreshCachedPosition();
    const Vector3f& GetCachedPosition() const { return m_CachedPosition; }
    // Neighbour sides (bit per slot) whose resolution mismatch was reported.
    uint8_t& WarnedNeighbourSides() { return m_WarnedNeighbourSides; }

    // A unit quad (four vertices, two triangles) made on first use and kept.
    Mesh* GetUnitQuadMesh();

    // Plain settings, read when drawing.
    float m_HeightmapPixelError = 5.0f;
    int32_t m_HeightmapMaximumLOD = 0;
    float m_SplatMapDistance = 1000.0f;
    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int32_t m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    int32_t m_ReflectionProbeUsage = 1;
    bool m_BakeLightProbesForTrees = true;
    Hash128 m_ExplicitProbeSetHash;
    bool m_CollectDetailPatches = true;
    // 1 heightmap, 2 trees, 4 details.
    int32_t m_EditorRenderFlags = 7;
    bool m_FreeUnusedRenderingResources = true;

    static void InitializeClass();
    static void CleanupClass();

private:
    void RestoreDefaults();
    void DestroyRenderers(CameraRenderers& set);
    TreeRenderer* CreateTreeRenderer(TerrainData& data, const Vector3f& position) const;
    void HandLightmapToRenderers();
    uint32_t GameObjectLayerBit() const;

    bool m_Registered = false;
    PPtr<TerrainData> m_TerrainData;
    float m_DetailObjectDensity = 1.0f;
    int32_t m_MaterialType = 0;
    ColorRGBA32 m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    float m_LegacyShininess = 0.078125f;
    PPtr<Material> m_MaterialTemplate;
    SplatMaterialSet* m_SplatMaterials = nullptr;
    ShaderPropertyStore* m_SplatPropertyBlock = nullptr;
    Vector4f m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    uint16_t m_LightmapIndex = kNoLightmap;
    uint16_t m_LightmapIndexDynamic = kNoLightmap;
    Vector4f m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Mesh* m_UnitQuadMesh = nullptr;
    float m_TreeLODBiasMultiplier = 1.0f;
    InstanceID m_Neighbors[4] = {0, 0, 0, 0};
    int32_t m_PendingChangeFlags = 0;
    Vector3f m_CachedPosition = Vector3f(0.0f, 0.0f, 0.0f);
    uint8_t m_WarnedNeighbourSides = 0;
    dynamic_array<CameraRenderers> m_CameraRenderers{kMemDynamicArray};
};

void RegisterClass_Terrain();
} // namespace morix
