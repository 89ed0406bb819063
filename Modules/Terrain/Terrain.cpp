/*
 * Implements the terrain component: stored settings, registration with the terrain manager, splat
 * materials, and one set of terrain, tree and detail renderers per camera. Setters for drawing
 * values store them and push them into a splat material rebuild or the live renderer sets, while
 * GetCameraRenderers gives the same state to a set it creates later. Change flags from the terrain
 * data arrive through callbacks; those not handled at once wait in m_PendingChangeFlags for
 * ApplyPendingChanges. Renderers are built for one terrain data and one position, so the code
 * flushes them when either changes. Splat materials exist only between AddToManager and
 * RemoveFromManager.
 */
#include "Modules/Terrain/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/Terrain/CameraFacingTreeRenderer.h"
#include "Modules/Terrain/DetailRenderer.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/TreeRenderer.h"

namespace morix
{
namespace
{
constexpr TransferMetaFlags kTerrainHiddenValue = kMetaFlagHiddenPart | kMetaFlagNotAnimatable;
constexpr TransferMetaFlags kTerrainHiddenVector = kTerrainHiddenValue | kMetaFlagVectorField;

// Frame stamp for the use and age of renderer sets; it stays 0 when there is no time manager.
int32_t TerrainRenderedFrameCount()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

// The camera-facing tree renderer serves a device that is on.
bool XRDeviceServesFacingTrees()
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    // A device that supplies no IsActive call counts as on.
    return device != nullptr && (device->IsActive == nullptr || device->IsActive());
}

// Exact comparison, meant for detecting a changed value. A vector with a NaN never equals itself
// here and so always counts as changed.
bool SameTerrainVector(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The legacy specular colour as stored: a "ColorRGBA" (version 2) of one hidden "rgba" word whose
// bytes keep r, g, b, a order in files of either byte order.
struct StoredLegacySpecular
{
    ColorRGBA32& color;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(ColorRGBA32::kTypeVersion);
        uint32_t word;
        // Copies the four bytes starting at r as they lie in memory, which requires r, g, b, a to
        // be adjacent.
        std::memcpy(&word, &color.r, sizeof(word));
        bool swapped = false;
        // Transfer kinds without ConvertEndianess compile this out and never swap.
        if constexpr (requires { transfer.ConvertEndianess(); })
            swapped = transfer.ConvertEndianess();
        // Cancels the swap the transfer makes on the whole word. Bytes 10 20 30 FF load as
        // 0xFF302010 on a little-endian machine, become 0x102030FF here, and the transfer's own
        // swap restores the original byte order in the file. The second swap below undoes this
        // after a read, and also restores the old value if the read left the word untouched.
        if (swapped)
            word = __builtin_bswap32(word);
        transfer.Transfer(word, "rgba", kMetaFlagHiddenPart);
        if (swapped)
            word = __builtin_bswap32(word);
        std::memcpy(&color.r, &word, sizeof(word));
    }
};

// Takes the pointer by reference and clears it, so deleting the same member twice does nothing the
// second time.
template<class T>
void DeleteTerrainRenderer(T*& renderer)
{
    if (renderer != nullptr)
        MORIX_DELETE(renderer, kMemTerrain);
    renderer = nullptr;
}
} // namespace

Terrain::Terrain(MemoryLabel label) : Behaviour(label) {}

Terrain::~Terrain() { FlushRenderers(); }

// The sequence of fields and Align calls is the stored layout, so reordering them changes the
// format. The two references are handled apart when reading, because new values have effects
// beyond the member itself.
template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    constexpr bool kReading = kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>;
    if constexpr (kReading)
    {
        // Read into a local so that SetTerrainData can still compare with the old reference, move
        // the user entry and flush the renderers. Reading into the member would make the two look
        // equal and skip all of that.
        PPtr<TerrainData> data = m_TerrainData;
        transfer.Transfer(data, "m_TerrainData");
        bool found = true;
        // Only a type-tree read can tell that the field was absent; the current terrain data is
        // then kept.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            found = transfer.DidReadLastField();
        if (found)
            SetTerrainData(data.GetInstanceID());
    }
    else
        transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    StoredLegacySpecular specular{m_LegacySpecular};
    transfer.TransferWithTypeString(specular, "m_LegacySpecular", "ColorRGBA");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    if constexpr (kReading)
    {
        // Compared by ID so that an unchanged template causes no rebuild. The material type and
        // legacy values used by the rebuild have been read above.
        PPtr<Material> material = m_MaterialTemplate;
        transfer.Transfer(material, "m_MaterialTemplate");
        if (material.GetInstanceID() != m_MaterialTemplate.GetInstanceID())
        {
            m_MaterialTemplate = material;
            UpdateSplatMaterials();
        }
    }
    else
        transfer.Transfer(m_MaterialTemplate, "m_MaterialTemplate");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kTerrainHiddenValue);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kTerrainHiddenValue);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kTerrainHiddenVector);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kTerrainHiddenVector);
    transfer.Transfer(m_ExplicitProbeSetHash, "m_ExplicitProbeSetHash", kTerrainHiddenValue);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", kTerrainHiddenVector);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kTerrainHiddenVector);
    // Needs the template reference and the stored type to have been read already, as it replaces
    // the type according to whether a template is set.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Before version 3 a template alone chose the custom material.
        if (transfer.IsStoredVersionAtMost(2))
            m_MaterialType = m_MaterialTemplate.IsNull() ? 1 : 3;
    }
}

// Assigns the members directly and not through the setters, so nothing is flushed, rebuilt or
// handed to renderers here.
void Terrain::RestoreDefaults()
{
    m_TerrainData = PPtr<TerrainData>();
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    // About half grey: 127 / 255 is roughly 0.498 per channel, with full alpha.
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_MaterialTemplate = PPtr<Material>();
    // Scale 1 and offset 0, the mapping that changes nothing. GetEffectiveLightmapScaleOffset also
    // yields (1, 1, 0, 0) when both of its inputs are this value.
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapIndex = kNoLightmap;
    m_LightmapIndexDynamic = kNoLightmap;
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    m_ExplicitProbeSetHash = Hash128();
    m_TreeLODBiasMultiplier = 1.0f;
    m_CollectDetailPatches = true;
    m_EditorRenderFlags = 7;
    std::fill(std::begin(m_Neighbors), std::end(m_Neighbors), 0);
    m_PendingChangeFlags = 0;
    m_FreeUnusedRenderingResources = true;
}

void Terrain::Reset()
{
    Behaviour::Reset();
    RestoreDefaults();
}

// Releases what the terrain made for itself, the quad mesh and its reference to the property
// block, before the base class cleans up. Clearing the pointers lets GetUnitQuadMesh and the block
// setters see that nothing is held.
void Terrain::CleanupBeforeDestroy()
{
    if (m_UnitQuadMesh != nullptr)
        DestroyObjectImmediate(m_UnitQuadMesh);
    m_UnitQuadMesh = nullptr;
    if (m_SplatPropertyBlock != nullptr)
        m_SplatPropertyBlock->Release();
    m_SplatPropertyBlock = nullptr;
    Behaviour::CleanupBeforeDestroy();
}

TerrainData* Terrain::GetTerrainDataPtr() const { return m_TerrainData.Get(); }

Material* Terrain::GetMaterialTemplate() const { return m_MaterialTemplate.IsNull() ? nullptr : m_MaterialTemplate.Get(); }

// Moves the terrain's game object from the old data's user list to the new one's. This happens
// only while registered, because AddToManager and RemoveFromManager handle the entry at the ends
// of that period.
void Terrain::SetTerrainData(InstanceID id)
{
    if (id == m_TerrainData.GetInstanceID())
        return;
    if (m_Registered && GetGameObjectPtr() != nullptr)
    {
        // Must come before the member changes, since GetTerrainDataPtr resolves the current
        // reference.
        if (TerrainData* old = GetTerrainDataPtr())
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* next = PPtr<TerrainData>::FromInstanceID(id).Get())
            next->AddUser(GetGameObjectPtr());
    }
    m_TerrainData.SetInstanceID(id);
    // Every renderer was built from the old data, so none can be kept.
    FlushRenderers();
}

// Starts the registered period: the manager learns of the terrain, a new splat material set is
// built, and the game object becomes a user of the data so that change callbacks can reach it.
void Terrain::AddToManager()
{
    // The manager's list, through the record it installs while it exists.
    if (const TerrainModuleInterface* manager = GetTerrainInterface(); manager != nullptr && manager->AddTerrain != nullptr)
        manager->AddTerrain(*this);
    m_Registered = true;
    TerrainData* data = GetTerrainDataPtr();
    if (m_SplatMaterials != nullptr)
    {
        // The set's destructor is defaulted and leaves its materials alive, so they are destroyed
        // explicitly before the set is deleted.
        m_SplatMaterials->DestroyMaterials();
        MORIX_DELETE(m_SplatMaterials, kMemTerrain);
    }
    m_SplatMaterials = MORIX_NEW(SplatMaterialSet, kMemTerrain);
    UpdateSplatMaterials();
    if (data != nullptr && GetGameObjectPtr() != nullptr)
        data->AddUser(GetGameObjectPtr());
}

// Undoes AddToManager. Once m_SplatMaterials is null, later setter calls store their value and
// UpdateSplatMaterials returns without work.
void Terrain::RemoveFromManager()
{
    if (const TerrainModuleInterface* manager = GetTerrainInterface(); manager != nullptr && manager->RemoveTerrain != nullptr)
        manager->RemoveTerrain(*this);
    m_Registered = false;
    if (TerrainData* data = GetTerrainDataPtr(); data != nullptr && GetGameObjectPtr() != nullptr)
        data->RemoveUser(GetGameObjectPtr());
    if (m_SplatMaterials != nullptr)
    {
        m_SplatMaterials->DestroyMaterials();
        MORIX_DELETE(m_SplatMaterials, kMemTerrain);
        m_SplatMaterials = nullptr;
    }
    FlushRenderers();
}

// Shared end point of the material setters. Outside the registered period it does nothing, and
// AddToManager later builds the materials from the stored values.
void Terrain::UpdateSplatMaterials()
{
    if (m_SplatMaterials == nullptr)
        return;
    TerrainData* data = GetTerrainDataPtr();
    if (data != nullptr)
    {
        // The flags of the previous rebuild: the new shaders' are only known after it.
        data->GetSplatDatabase().SetMaterialRequiresMetallic(m_SplatMaterials->RequiresMetallic());
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(m_SplatMaterials->RequiresSmoothness());
    }
    const SplatShaderNames* names = GetSplatShaderNames(m_MaterialType);
    if (names == nullptr)
        return;
    // Only type 3 uses the template. For other types, or type 3 with none set, null is passed on,
    // which also makes the set apply the legacy specular values.
    Material* material = m_MaterialType == 3 ? GetMaterialTemplate() : nullptr;
    m_SplatMaterials->UpdateMaterials(data, material, names, m_LegacySpecular, m_LegacyShininess);
}

// Compares instance IDs, so setting the same material again does not rebuild. Edits to that
// material's content are noticed by checksum at the next UpdateSplatMaterials.
void Terrain::SetMaterialTemplate(InstanceID material)
{
    if (material == m_MaterialTemplate.GetInstanceID())
        return;
    m_MaterialTemplate.SetInstanceID(material);
    UpdateSplatMaterials();
}

void Terrain::SetMaterialType(int32_t type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    UpdateSplatMaterials();
}

void Terrain::SetLegacySpecular(const ColorRGBA& color)
{
    // Compared after conversion to bytes, so a colour that differs too little to change a byte
    // causes no rebuild.
    const ColorRGBA32 bytes(color);
    if (bytes == m_LegacySpecular)
        return;
    m_LegacySpecular = bytes;
    UpdateSplatMaterials();
}

void Terrain::SetLegacyShininess(float shininess)
{
    // A NaN never equals the stored value, so it always rebuilds.
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    UpdateSplatMaterials();
}

Material* Terrain::GetBaseMapMaterial() const { return m_SplatMaterials != nullptr ? m_SplatMaterials->GetBaseMapMaterial() : nullptr; }

void Terrain::GetSplatMaterials(dynamic_array<Material*>& out) const
{
    // Cleared here because CollectSplatMaterials appends; without a material set the caller gets
    // an empty list.
    out.clear();
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->CollectSplatMaterials(out);
}

void Terrain::SetDetailObjectDensity(float density)
{
    // Clamped before the comparison: asking for 1.7 while 1 is stored changes nothing and reloads
    // no details.
    density = std::clamp(density, 0.0f, 1.0f);
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    for (CameraRenderers& set : m_CameraRenderers)
        set.detailRenderer->ReloadAllDetails();
}

void Terrain::SetTreeLODBiasMultiplier(float multiplier)
{
    // Written as a negated comparison so that a NaN is replaced as well as zero and negative
    // values.
    if (!(multiplier > 0.0f))
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.");
        multiplier = 0.001f;
    }
    // Kept in the member too, since CreateTreeRenderer hands it to renderers made later.
    m_TreeLODBiasMultiplier = multiplier;
    for (CameraRenderers& set : m_CameraRenderers)
        set.treeRenderer->SetLODBiasMultiplier(multiplier);
}

// Changes one half of the index pair, the baked index when which is 0 and the realtime index
// otherwise. A value of -1 means no lightmap.
void Terrain::SetLightmapIndex(int32_t value, int32_t which)
{
    uint16_t stored;
    if (value == -1)
        stored = kNoLightmap;
    else if (uint32_t(value) > 65535u)
    {
        MORIX_LOG_ERROR("Lightmap index must be less than %d", 65535);
        stored = kNoLightmap;
    }
    else
        stored = uint16_t(value);
    uint32_t pair = GetLightmapIndices();
    // Replaces one 16-bit half and keeps the other. With pair 0x00020005, which 1 and value 3, the
    // result is 0x00030005.
    pair = which == 0 ? (pair & 0xFFFF0000u) | stored : (pair & 0xFFFFu) | uint32_t(stored) << 16;
    if (pair != GetLightmapIndices())
        SetLightmapIndices(pair);
}

// Unpacks the low half as the baked index and the high half as the realtime one. It pushes to the
// renderers without comparing; SetLightmapIndex does that check itself.
void Terrain::SetLightmapIndices(uint32_t pair)
{
    m_LightmapIndex = uint16_t(pair & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(pair >> 16);
    HandLightmapToRenderers();
}

int32_t Terrain::GetLightmapIndex(int32_t which) const
{
    const uint16_t index = which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic;
    return index == kNoLightmap ? -1 : int32_t(index);
}

// For the realtime lightmap two mappings are joined, first m_DynamicUVST and then the tiling
// offset: s * (u * uv + offset of u) + offset of s. With s = (0.5, 0.5, 0.25, 0) and u = (0.5,
// 0.5, 0.5, 0) the result is (0.25, 0.25, 0.5, 0).
Vector4f Terrain::GetEffectiveLightmapScaleOffset(int32_t which) const
{
    if (which == 0)
        return m_LightmapTilingOffset;
    const Vector4f& s = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    return Vector4f(s.x * u.x, s.y * u.y, s.x * u.z + s.z, s.y * u.w + s.w);
}

// Sends the complete lightmap state to each live terrain and detail renderer. GetCameraRenderers
// makes the same calls for a new set, so a value added here is needed there as well.
void Terrain::HandLightmapToRenderers()
{
    const uint32_t pair = GetLightmapIndices();
    const Vector4f baked = GetEffectiveLightmapScaleOffset(0);
    const Vector4f realtime = GetEffectiveLightmapScaleOffset(1);
    for (CameraRenderers& set : m_CameraRenderers)
    {
        set.terrainRenderer->SetLightmap(pair, baked, realtime);
        set.detailRenderer->SetLightmapIndices(pair);
        set.detailRenderer->SetLightmapScaleOffset(0, baked);
        set.detailRenderer->SetLightmapScaleOffset(1, realtime);
    }
}

void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which)
{
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (SameTerrainVector(stored, scaleOffset))
        return;
    stored = scaleOffset;
    HandLightmapToRenderers();
}

// Stores and pushes without an equality check. Only m_DynamicUVST enters the effective mapping;
// the chunk value is just kept.
void Terrain::SetDynamicUVST(const Vector4f& dynamicUVST, const Vector4f& chunkDynamicUVST)
{
    m_DynamicUVST = dynamicUVST;
    m_ChunkDynamicUVST = chunkDynamicUVST;
    HandLightmapToRenderers();
}

// Keeps instance IDs and not pointers, so a destroyed neighbour leaves an ID behind but no
// dangling pointer. An absent neighbour is stored as 0.
void Terrain::SetNeighbors(Terrain* a, Terrain* b, Terrain* c, Terrain* d)
{
    Terrain* given[4] = {a, b, c, d};
    for (int32_t k = 0; k < 4; ++k)
        m_Neighbors[k] = given[k] != nullptr ? given[k]->GetInstanceID() : 0;
}

Vector3f Terrain::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Takes the bounds of the single patch at the top level, which spans the heightmap, and shifts
// them by the position. Rotation and scale of the transform play no part. Without data the box has
// zero extent at the terrain's position.
AABB Terrain::GetWorldBounds() const
{
    const Vector3f position = GetPosition();
    const TerrainData* data = GetTerrainDataPtr();
    if (data == nullptr)
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const Heightmap& heightmap = data->GetHeightmap();
    const AABB root = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
    return AABB(root.GetCenter() + position, root.GetExtent());
}

// Uses only x and z of the given point. The height comes back as the heightmap gives it, without
// the terrain's own y position added.
float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = m_TerrainData.IsNull() ? nullptr : GetTerrainDataPtr();
    if (data == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Terrain has no valid TerrainData!");
        return 0.0f;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    const Vector3f local = worldPosition - GetPosition();
    // The heightmap is sampled in fractions of its size: a terrain at x 100 with size.x 500 and a
    // world x of 350 gives (350 - 100) / 500 = 0.5.
    return heightmap.GetInterpolatedHeight(local.x / size.x, local.z / size.z);
}

Vector3f Terrain::GetPatchBoundsMultiplier() const
{
    const TerrainData* data = GetTerrainDataPtr();
    return data != nullptr ? data->GetPatchBoundsMultiplier() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The multiplier is stored in the terrain data, so all terrains that share the data see it.
// Without data the call has no effect.
void Terrain::SetPatchBoundsMultiplier(const Vector3f& multiplier)
{
    if (TerrainData* data = GetTerrainDataPtr())
        data->SetPatchBoundsMultiplier(multiplier);
}

// Picks the kind of renderer at creation. A renderer already in use keeps its kind until it is
// deleted, even if the XR device is switched on or off. The caller owns the result.
TreeRenderer* Terrain::CreateTreeRenderer(TerrainData& data, const Vector3f& position) const
{
    TreeRenderer* renderer;
    if (XRDeviceServesFacingTrees())
        renderer = MORIX_NEW(CameraFacingTreeRenderer, kMemTerrain, data.GetTreeDatabase(), position);
    else
        renderer = MORIX_NEW(TreeRenderer, kMemTerrain, data.GetTreeDatabase(), position, true);
    renderer->SetLODBiasMultiplier(m_TreeLODBiasMultiplier);
    return renderer;
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainDataPtr();
    if (data == nullptr)
        return;
    // Has to be asked before the tree is added. The first tree replaces each tree renderer, which
    // had been built for an empty database; later trees are only announced to the existing one.
    const bool wasEmpty = data->GetTreeDatabase().GetInstances().empty();
    if (!data->GetTreeDatabase().AddTree(instance))
        return;
    const Vector3f position = GetPosition();
    for (CameraRenderers& set : m_CameraRenderers)
    {
        if (wasEmpty)
        {
            DeleteTerrainRenderer(set.treeRenderer);
            set.treeRenderer = CreateTreeRenderer(*data, position);
        }
        else
            set.treeRenderer->AddTreeInstance();
    }
}

void Terrain::RemoveTrees(const Vector2f& position, float radius, int32_t prototypeIndex)
{
    TerrainData* data = GetTerrainDataPtr();
    if (data == nullptr)
        return;
    // The database takes the prototype index before the radius, the reverse of this method's
    // order. Zero trees removed means the renderers are still up to date.
    if (data->GetTreeDatabase().RemoveTrees(position, prototypeIndex, radius) == 0)
        return;
    // The renderers' instance tables follow the database's compacted list.
    for (CameraRenderers& set : m_CameraRenderers)
        set.treeRenderer->RebuildCells(TreeRenderer::kLeafLimit);
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainDataPtr();
    if (data == nullptr)
        return;
    // Receives the patches that were recomputed; when there are none, trees and renderers are left
    // alone.
    dynamic_array<int32_t> changed(kMemTempAlloc);
    data->GetHeightmap().RecomputeInvalidPatches(changed);
    if (changed.empty())
        return;
    // Tree positions depend on the heights, so they follow the recomputation. The terrain
    // renderers then refresh errors and bounds, and details are reloaded onto the new surface.
    data->GetTreeDatabase().RecalculateTreePositions();
    for (CameraRenderers& set : m_CameraRenderers)
    {
        set.terrainRenderer->RefreshErrors();
        set.terrainRenderer->RefreshBounds();
        set.detailRenderer->ReloadAllDetails();
    }
}

void Terrain::UpdateTreeInstance(int32_t index)
{
    for (CameraRenderers& set : m_CameraRenderers)
        set.treeRenderer->UpdateTreeInstance(index);
}

// Copies the caller's block, which therefore need not outlive the call. Null removes the block
// from the terrain and from every renderer.
void Terrain::SetSplatMaterialPropertyBlock(const ShaderPropertyStore* block)
{
    if (block != nullptr)
    {
        // The block is overwritten in place only when the terrain holds the sole reference.
        // Otherwise other holders would see its content change under them, so this reference is
        // given up and a new block is made.
        if (m_SplatPropertyBlock == nullptr || m_SplatPropertyBlock->GetRefCount() != 1)
        {
            if (m_SplatPropertyBlock != nullptr)
                m_SplatPropertyBlock->Release();
            m_SplatPropertyBlock = ShaderPropertyStore::Create(kMemTerrain);
        }
        m_SplatPropertyBlock->CopyFrom(*block);
        // The hash must be computed after the copy, as it describes the new content.
        m_SplatPropertyBlock->ComputeHash();
    }
    else if (m_SplatPropertyBlock != nullptr)
    {
        m_SplatPropertyBlock->Release();
        m_SplatPropertyBlock = nullptr;
    }
    for (CameraRenderers& set : m_CameraRenderers)
        set.terrainRenderer->SetPropertyBlock(m_SplatPropertyBlock);
}

void Terrain::GetSplatMaterialPropertyBlock(ShaderPropertyStore& out) const
{
    if (m_SplatPropertyBlock != nullptr)
        out.CopyFrom(*m_SplatPropertyBlock);
    else
        out.Clear(true);
}

uint32_t Terrain::GameObjectLayerBit() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    // The mask keeps the shift within 0 to 31, where it is defined for 32 bits. Layer 8 gives
    // 0x100; without a game object layer 0 gives 1.
    return 1u << ((gameObject != nullptr ? gameObject->GetLayer() : 0u) & 31u);
}

// Finds or creates the renderer set of one camera. The pointer returned refers into
// m_CameraRenderers, so it is good only until a set is added or removed.
CameraRenderers* Terrain::GetCameraRenderers(const TerrainCameraKey& camera, bool create)
{
    // A camera that does not draw this layer gets null even if it has a set. Its frame stamp is
    // then not renewed, which lets GarbageCollectRenderers remove the set in time.
    if ((camera.cullingMask & GameObjectLayerBit()) == 0)
        return nullptr;
    for (CameraRenderers& set : m_CameraRenderers)
    {
        if (set.camera == camera.camera)
        {
            set.lastUsedFrame = TerrainRenderedFrameCount();
            return &set;
        }
    }
    // With create false this is a pure lookup, and an unknown camera gives null just as missing
    // terrain data does.
    TerrainData* data = create ? GetTerrainDataPtr() : nullptr;
    if (data == nullptr)
        return nullptr;
    const Vector3f position = GetPosition();
    // Grows the capacity by doubling from one: 1, 2, 4, 8.
    if (m_CameraRenderers.size() == m_CameraRenderers.capacity())
        m_CameraRenderers.reserve(std::max<size_t>(1, 2 * m_CameraRenderers.capacity()));
    CameraRenderers& set = m_CameraRenderers.emplace_back();
    set.camera = camera.camera;
    set.terrainRenderer = MORIX_NEW(TerrainQuadTree, kMemTerrain, data->GetInstanceID(), position);
    set.treeRenderer = CreateTreeRenderer(*data, position);
    set.detailRenderer = MORIX_NEW(DetailRenderer, kMemTerrain, data->GetInstanceID(), position);
    // A new set has missed all earlier setter calls, so the property block and lightmap state are
    // handed over here.
    set.terrainRenderer->SetPropertyBlock(m_SplatPropertyBlock);
    const Vector4f baked = GetEffectiveLightmapScaleOffset(0);
    const Vector4f realtime = GetEffectiveLightmapScaleOffset(1);
    set.terrainRenderer->SetLightmap(GetLightmapIndices(), baked, realtime);
    set.detailRenderer->SetLightmapIndices(GetLightmapIndices());
    set.detailRenderer->SetLightmapScaleOffset(0, baked);
    set.detailRenderer->SetLightmapScaleOffset(1, realtime);
    set.lastUsedFrame = TerrainRenderedFrameCount();
    return &set;
}

// Frees the three renderers but leaves the entry in the array; callers erase or clear it
// afterwards.
void Terrain::DestroyRenderers(CameraRenderers& set)
{
    DeleteTerrainRenderer(set.treeRenderer);
    DeleteTerrainRenderer(set.terrainRenderer);
    // The detail renderer needs its Cleanup call before it is deleted.
    if (set.detailRenderer != nullptr)
        set.detailRenderer->Cleanup();
    DeleteTerrainRenderer(set.detailRenderer);
}

// Removes sets whose camera no longer exists, and sets unused for more than kUnusedFrameLimit
// frames. Turning m_FreeUnusedRenderingResources off suspends only the age test.
void Terrain::GarbageCollectRenderers()
{
    const int32_t now = TerrainRenderedFrameCount();
    for (size_t k = 0; k < m_CameraRenderers.size();)
    {
        CameraRenderers& set = m_CameraRenderers[k];
        // Unsigned subtraction keeps the age right when the frame counter wraps: from 2147483647
        // to -2147483648 is an age of 1.
        const bool recent = !m_FreeUnusedRenderingResources || uint32_t(now) - uint32_t(set.lastUsedFrame) <= kUnusedFrameLimit;
        if (recent && FindInInstanceIDMap(set.camera, false) != nullptr)
        {
            ++k;
            continue;
        }
        DestroyRenderers(set);
        // Erasing moves the next set into position k, so k is not advanced.
        m_CameraRenderers.erase(m_CameraRenderers.begin() + k);
    }
}

// The entries hold raw pointers, so the renderers are deleted before the array is cleared. Pending
// changes are dropped because sets created later are built from the current data.
void Terrain::FlushRenderers()
{
    for (CameraRenderers& set : m_CameraRenderers)
        DestroyRenderers(set);
    m_CameraRenderers.clear();
    m_CameraRenderers.shrink_to_fit();
    m_PendingChangeFlags = 0;
}

void Terrain::OnTerrainChanged(TerrainChangedFlags flags)
{
    // Dirty detail patches are removed at once and do not wait for ApplyPendingChanges.
    if ((flags & kTerrainChangedDetails) != 0)
        for (CameraRenderers& set : m_CameraRenderers)
            set.detailRenderer->RemoveDirtyPatches();
    // Flushing makes all other flags pointless, including those already pending, so nothing is
    // recorded.
    if ((flags & kTerrainChangedFlushRenderData) != 0)
    {
        FlushRenderers();
        return;
    }
    m_PendingChangeFlags |= flags;
}

// Brings the existing renderers up to date with the flags collected since the last call, doing
// each kind of work once however often the change was reported.
void Terrain::ApplyPendingChanges()
{
    // The flush empties the sets and clears the flags, so the rest of the method then has nothing
    // to do.
    if (GetTerrainDataPtr() == nullptr)
        FlushRenderers();
    const int32_t flags = m_PendingChangeFlags;
    for (CameraRenderers& set : m_CameraRenderers)
    {
        if ((flags & kTerrainChangedDelayedHeightmap) != 0)
            set.terrainRenderer->RefreshErrors();
        // Trees stand on the surface, so a height change rebuilds their cells just as a change of
        // the instances does.
        if ((flags & (kTerrainChangedHeightmap | kTerrainChangedTreeInstances)) != 0)
            set.treeRenderer->RebuildCells(TreeRenderer::kLeafLimit);
        if ((flags & kTerrainChangedHeightmap) != 0)
        {
            set.detailRenderer->ReloadAllDetails();
            set.terrainRenderer->Reset();
        }
    }
    m_PendingChangeFlags = 0;
}

// Renderers receive the position when they are built, so any movement, however small, flushes
// them. Returns true when that happened.
bool Terrain::RefreshCachedPosition()
{
    const Vector3f position = GetPosition();
    if (position.x == m_CachedPosition.x && position.y == m_CachedPosition.y && position.z == m_CachedPosition.z)
        return false;
    m_CachedPosition = position;
    FlushRenderers();
    return true;
}

// Built on first use and then reused until CleanupBeforeDestroy destroys it. If the mesh cannot be
// produced, nothing is cached and the next call tries again.
Mesh* Terrain::GetUnitQuadMesh()
{
    if (m_UnitQuadMesh != nullptr)
        return m_UnitQuadMesh;
    Object* object = ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    auto* mesh = static_cast<Mesh*>(object);
    if (mesh == nullptr)
        return nullptr;
    mesh->SetHideFlags(HideFlags(kUnitQuadHideFlags));
    // One unit square in the xz plane at y 0, with texture coordinates equal to x and z. The two
    // triangles share the edge between corners 1 and 2 and are wound the same way.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUVVector2(0, uvs, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
    m_UnitQuadMesh = mesh;
    return mesh;
}

namespace
{
// The terrain data lists game objects as its users, so the component is looked up for each call. A
// user without a Terrain component is ignored.
void UserTerrainChanged(GameObject& user, TerrainChangedFlags flags)
{
    if (Terrain* terrain = user.QueryComponent<Terrain>())
        terrain->OnTerrainChanged(flags);
}

void UserTreeInstanceChanged(GameObject& user, int32_t treeIndex)
{
    if (Terrain* terrain = user.QueryComponent<Terrain>())
        terrain->UpdateTreeInstance(treeIndex);
}
} // namespace

// Installs the two callbacks through which changes to terrain data reach the components;
// CleanupClass replaces them with an empty table.
void Terrain::InitializeClass()
{
    SetTerrainUserCalls(TerrainUserCalls{.terrainChanged = &UserTerrainChanged, .treeInstanceChanged = &UserTreeInstanceChanged});
}

void Terrain::CleanupClass() { SetTerrainUserCalls(TerrainUserCalls{}); }

MORIX_IMPLEMENT_TYPE_RECORD(Terrain);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Terrain);

void RegisterClass_Terrain()
{
    RegisterClass<Terrain>({.className = "Terrain",
                            .module = "Terrain",
                            .classID = 218,
                            .base = &Behaviour::s_TypeRecord,
                            .initializeClass = &Terrain::InitializeClass,
                            .cleanupClass = &Terrain::CleanupClass});
}
MORIX_REGISTER_MODULE_CLASS(Terrain, Terrain);
} // namespace morix
