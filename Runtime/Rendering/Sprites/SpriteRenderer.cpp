/*
 * Draws a sprite as it stands, or sliced or tiled to a chosen size, and keeps its bounds, material
 * properties and mesh in step with its settings. Setters, loading and sprite notifications lead to
 * UpdateGeneratedGeometry, which for the non-simple modes schedules a job that fills a mesh owned
 * by the renderer, then refreshes the bounds and sends a tiling message. Before drawing,
 * PrepareGeometry waits for that job and uploads the mesh, and GetRenderDataForRendering picks
 * between it and the sprite's own. Code that touches the generated mesh has to sync
 * m_GenerationJob first. A shared list of all generated data lets a device change reset their
 * buffers, and one stencil state per mask interaction is kept alongside.
 */
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Sprites/SpriteColliderTilingServices.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Sprites/SpriteRenderNodes.h"
#include "Runtime/Rendering/Sprites/SpriteRendererAnimationBinding.h"

namespace morix
{
MessageId kOnSpriteTilingPropertyChangeMessage("OnSpriteTilingPropertyChange", kMessageOptionNone, &kSpriteTilingPropertyTag);

namespace
{
constexpr int kMaskInteractionStateCount = 3;
// Indexed by mask interaction value. CreateStencilStates fills the slots and ForgetDeviceResources
// nulls them, so an entry may be null whenever no device exists.
const DeviceStencilState* s_MaskInteractionStates[kMaskInteractionStateCount] = {};

// Every live renderer's generated render data, re-uploaded when the device is made anew.
dynamic_array<SpriteRenderData*>& GeneratedRenderDataList()
{
    static dynamic_array<SpriteRenderData*> list(kMemSprites);
    return list;
}

// Refuses duplicates because removal takes out one entry only: a second one would stay behind as a
// pointer to destroyed data. The scan is linear in the number of live renderers.
void AddGeneratedRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = GeneratedRenderDataList();
    for (SpriteRenderData* entry : list)
    {
        if (entry == data)
        {
            MORIX_LOG_WARNING("Attempt to insert 9Slice RenderData twice");
            return;
        }
    }
    list.push_back(data);
}

// Fills the gap with the last entry, so the order of the list is not kept: removing A from [A, B,
// C] leaves [C, B]. Data that is not listed is ignored.
void RemoveGeneratedRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = GeneratedRenderDataList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == data)
        {
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }
}

// Returns null when the allocation fails, and the renderer then lives without generated data; that
// is why its users test m_GeneratedRenderData before touching it. The caller has to free with the
// same label.
SpriteRenderData* CreateGeneratedRenderData(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(SpriteRenderData), 16);
    if (memory == nullptr)
        return nullptr;
    SpriteRenderData* data = new (memory) SpriteRenderData();
    AddGeneratedRenderData(data);
    return data;
}

// The entry leaves the list before its destructor runs, so that ForgetDeviceResources cannot reach
// a destroyed object. The caller must have synced the generation job, which writes into this
// data's mesh.
void DestroyGeneratedRenderData(SpriteRenderData* data, MemoryLabel label)
{
    if (data == nullptr)
        return;
    RemoveGeneratedRenderData(data);
    data->~SpriteRenderData();
    MORIX_FREE(label, data);
}

// ID 0 stands for no sprite. A non-zero ID can also give null when its object cannot be found, so
// callers test the result and not the ID.
Sprite* ResolveSprite(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return PPtr<Sprite>::FromInstanceID(instanceID).Get();
}

bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const AABB kEmptyBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

FastPropertyName s_MainTexName;
FastPropertyName s_MainTexTexelSizeName;
FastPropertyName s_MaskInteractionEnabledName;

// The validity of the first name stands for all three, so a name added here must be set in this
// same function.
void InternMaterialPropertyNames()
{
    if (s_MainTexName.IsValid())
        return;
    s_MainTexName.SetName("_MainTex");
    s_MainTexTexelSizeName.SetName("_MainTex_TexelSize");
    s_MaskInteractionEnabledName.SetName("_MaskInteractionEnabled");
}

// The renderer half of what rectangles size themselves by.
const TypeRecord* GetSpriteRendererTypeRecord() { return &SpriteRenderer::s_TypeRecord; }
// The cast is unchecked: the component has to be of the type that GetSpriteRendererTypeRecord
// returns.
InstanceID GetRendererSprite(const Component& renderer) { return static_cast<const SpriteRenderer&>(renderer).GetSprite(); }
} // namespace

size_t GetGeneratedSpriteRenderDataCount() { return GeneratedRenderDataList().size(); }

// Also returns null for values 0 to 2 while no device has filled the table, so callers must cope
// with null for any value.
const DeviceStencilState* GetMaskInteractionStencilState(int32_t maskInteraction)
{
    // Values outside the table (a script or a file may store any) draw without a stencil state.
    if (maskInteraction < 0 || maskInteraction >= kMaskInteractionStateCount)
        return nullptr;
    return s_MaskInteractionStates[maskInteraction];
}

// Runs once graphics is initialised and again for each device created. Without a device the slots
// are set to null, and GetMaskInteractionStencilState passes that null on.
void SpriteRenderer::CreateStencilStates()
{
    GfxDevice* device = CurrentGfxDevice();
    for (int value = 0; value < kMaskInteractionStateCount; ++value)
        s_MaskInteractionStates[value] = device != nullptr ? CreateMaskInteractionStencilState(*device, value) : nullptr;
}

void SpriteRenderer::ForgetDeviceResources()
{
    // The generated meshes keep their texture coordinates (the generation job writes them with
    // the positions); only their buffers are due on the next device. Left flagged, a sliced or
    // tiled renderer would never be ready for the job pass again until its mesh was regenerated.
    for (SpriteRenderData* data : GeneratedRenderDataList())
    {
        // The order matters: resetting the buffers also flags the texture coordinates as due, and
        // the next call clears that flag again.
        data->ResetBuffers();
        data->MarkTexCoordsWritten();
    }
    // The states belong to the device that is going away, so the pointers are dropped here and
    // CreateStencilStates fetches new ones from the next device.
    for (const DeviceStencilState*& state : s_MaskInteractionStates)
        state = nullptr;
}

SpriteRenderer::SpriteRenderer(MemoryLabel label) : Renderer(kRendererSprite, label), m_SpriteUserNode(this)
{
    // No shadow casting and no shadow receiving by default.
    m_RenderData.flags[0] &= 0x3Fu;
    // The two masks clear the top two bits of the first flag byte and the lowest bit of the
    // second, and leave the rest as the base class set them: 0xFF would become 0x3F and 0xFE.
    m_RenderData.flags[1] &= static_cast<uint8_t>(~1u);
    m_RenderData.localAABB = kEmptyBounds;
    m_GeneratedRenderData = CreateGeneratedRenderData(label);
}

// After CleanupBeforeDestroy the generated data is already null and the last block is skipped. It
// serves a renderer destroyed without that call, and waits for the job before freeing the mesh the
// job writes.
SpriteRenderer::~SpriteRenderer()
{
    ReleasePropertyBlock();
    m_SpriteUserNode.RemoveFromList();
    if (m_GeneratedRenderData != nullptr)
    {
        SyncJobGroup(m_GenerationJob);
        DestroyGeneratedRenderData(m_GeneratedRenderData, GetMemoryLabel());
        m_GeneratedRenderData = nullptr;
    }
}

// One body serves reading and writing, so the order of the calls, the names and the alignments
// together define the stored layout. The sprite is held as an ID but transferred as a PPtr: the
// local is filled from m_Sprite and copied back, which changes nothing on a write.
template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    PPtr<Sprite> sprite = PPtr<Sprite>::FromInstanceID(m_Sprite);
    transfer.Transfer(sprite, "m_Sprite");
    m_Sprite = sprite.GetInstanceID();
    transfer.Transfer(m_Color, "m_Color", kMetaFlagVectorField);
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    transfer.Transfer(m_Size, "m_Size", kMetaFlagVectorField);
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    // Stored so that AwakeFromLoad can tell a size that was once set up for a sprite from one that
    // still has to be taken from it.
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    transfer.Align();
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
}

void SpriteRenderer::Reset()
{
    Renderer::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
    m_DrawMode = kSpriteDrawModeSimple;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = kSpriteTileModeContinuous;
    // Reset together with m_DrawMode, so the next AwakeFromLoad sees no change of mode and leaves
    // the transform's scale alone.
    m_PreviousDrawMode = kSpriteDrawModeSimple;
    m_MaskInteraction = kSpriteMaskInteractionNone;
}

void SpriteRenderer::ResetDefaults()
{
    Renderer::ResetDefaults();
    SetMaterialCount(1);
    // The active pipeline's 2D material first, else the graphics settings' sprite material.
    Material* pipelineMaterial = GetRenderPipelineDefaultMaterial(kDefaultMaterial2D);
    SetMaterialID(0, pipelineMaterial != nullptr ? pipelineMaterial->GetInstanceID() : GetGraphicsSettings().GetDefaultSpriteMaterial());
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // The mode changes before the update, because KeepWorldSize compares the stored bounds of
        // the old mode with bounds calculated for the current one.
        m_DrawMode = kSpriteDrawModeSimple;
        UpdateGeneratedGeometry(true);
    }
    if (Sprite* sprite = ResolveSprite(m_Sprite))
        SetSizeFromSprite(*sprite);
}

// The natural size in units: a rectangle of 200 by 100 pixels at 100 pixels per unit gives 2 by 1.
void SpriteRenderer::SetSizeFromSprite(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRect();
    const float p = sprite.GetPixelsToUnits();
    m_Size = Vector2f(rect.width / p, rect.height / p);
}

// The steps depend on each other: the draw mode is repaired before anything reads it, and
// RefreshSprite sets the cached sprite that the size, the geometry and the material warning below
// rely on.
void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    CheckLoadedValues(awakeMode);
    ApplyMaterialProperties();
    RefreshSprite(true);
    bool drawModeChanged = false;
    // Only for awake modes whose low three bits are all clear is the size adopted or a change of
    // draw mode noticed. For the others drawModeChanged stays false, so the transform is not
    // rescaled.
    if ((static_cast<int32_t>(awakeMode) & 7) == 0)
    {
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            SetSizeFromSprite(*m_CachedSprite);
        drawModeChanged = m_DrawMode != m_PreviousDrawMode;
    }
    // Recorded on every awake, whatever its mode, as the value the next one compares against.
    m_PreviousDrawMode = m_DrawMode;
    SyncJobGroup(m_GenerationJob);
    UpdateGeneratedGeometry(drawModeChanged);
    WarnOfLoadedSpriteWithoutMaterial(awakeMode);
}

// A loaded renderer with a sprite but nothing in its material slot draws nothing: its data
// contradicts itself (every stored sprite renderer names a material), so it is said once.
void SpriteRenderer::WarnOfLoadedSpriteWithoutMaterial(AwakeFromLoadMode awakeMode) const
{
    // Compares against the whole constant, so every one of its bits has to be set and a partial
    // match does not count.
    if ((awakeMode & kAwakeModeLoadedFromFile) != kAwakeModeLoadedFromFile || m_CachedSprite == nullptr)
        return;
    if (GetMaterialCount() > 0 && PPtr<Material>::FromInstanceID(GetMaterialID(0)).Get() != nullptr)
        return;
    LogMessageOnce(FormatString("SpriteRenderer '%s' has no material: its sprite '%s' is not drawn", GetName(), m_CachedSprite->GetName()),
                   kLogModeWarning, GetInstanceID());
}

void SpriteRenderer::CheckLoadedValues(AwakeFromLoadMode awakeMode)
{
    if ((awakeMode & kAwakeModeLoadedFromFile) != kAwakeModeLoadedFromFile)
        return;
    // The unsigned cast catches negative values with the same comparison: -1 becomes 4294967295,
    // which is above the last mode.
    if (static_cast<uint32_t>(m_DrawMode) > static_cast<uint32_t>(kSpriteDrawModeTiled))
    {
        LogMessageOnce(
            FormatString("SpriteRenderer '%s' has a draw mode of %d, which names none: it is drawn simple", GetName(), m_DrawMode),
            kLogModeWarning, GetInstanceID());
        m_DrawMode = kSpriteDrawModeSimple;
    }
    // Only reported: unlike the draw mode, the colour keeps its stored value.
    if (!std::isfinite(m_Color.r) || !std::isfinite(m_Color.g) || !std::isfinite(m_Color.b) || !std::isfinite(m_Color.a))
        LogMessageOnce(FormatString("SpriteRenderer '%s' has a colour that is not finite (%g, %g, %g, %g)", GetName(), m_Color.r, m_Color.g,
                                    m_Color.b, m_Color.a),
                       kLogModeWarning, GetInstanceID());
}

// Leaving the sprite's user list comes first, so the sprite no longer notifies a renderer being
// torn down. Afterwards both the cached sprite and the generated data are null, which the geometry
// methods test for.
void SpriteRenderer::CleanupBeforeDestroy()
{
    m_SpriteUserNode.RemoveFromList();
    m_CachedSprite = nullptr;
    Renderer::CleanupBeforeDestroy();
    // A deferred job nobody waits for would hold its mesh (and itself) until an idle worker
    // took it: the renderer finishes it before its data goes.
    SyncJobGroup(m_GenerationJob);
    DestroyGeneratedRenderData(m_GeneratedRenderData, GetMemoryLabel());
    m_GeneratedRenderData = nullptr;
}

// Only the cached pointer goes. m_Sprite keeps its ID, so a later RefreshSprite can resolve the
// sprite again.
void SpriteRenderer::OnSpriteDestroyed(Sprite&) { m_CachedSprite = nullptr; }

void SpriteRenderer::OnSpriteRenderDataReplaced(Sprite&) { RenderDataReplaced(); }

// When the same sprite merely got new data, RefreshSprite returns early, and
// UpdateGeneratedGeometry is what brings the bounds and the mesh up to date.
void SpriteRenderer::RenderDataReplaced()
{
    ApplyMaterialProperties();
    RefreshSprite(true);
    UpdateGeneratedGeometry(false);
}

// Brings the cached pointer and the user registration in line with m_Sprite. The renderer has a
// single list node, so it is taken out of the old sprite's list before it joins the new one's.
void SpriteRenderer::RefreshSprite(bool recomputeBounds)
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_SpriteUserNode.RemoveFromList();
    if (recomputeBounds)
        UpdateLocalBounds();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteUserNode);
}

void SpriteRenderer::SetSprite(InstanceID sprite)
{
    if (sprite == m_Sprite)
        return;
    Sprite* next = ResolveSprite(sprite);
    // The size is taken from the sprite only when going from none to one; swapping one sprite for
    // another keeps the current size. The test has to run before m_Sprite is overwritten.
    if (ResolveSprite(m_Sprite) == nullptr && next != nullptr)
        SetSizeFromSprite(*next);
    m_Sprite = sprite;
    RenderDataReplaced();
}

// Mesh generation takes no flip, so a generated mesh stays valid and only the bounds move to the
// other side of the pivot. The same holds for SetFlipY.
void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    UpdateLocalBounds();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    UpdateLocalBounds();
}

// A sprite with a tight mesh causes a warning but is still switched. The update is asked to keep
// the world size, so the object may get a new local scale.
void SpriteRenderer::SetDrawMode(SpriteDrawMode mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    if (mode != kSpriteDrawModeSimple && m_CachedSprite != nullptr &&
        (m_CachedSprite->GetRenderData().settingsRaw & kSpriteSettingMeshTypeTight) != 0)
        MORIX_LOG_WARNING("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, "
                          "change the Mesh Type in the Sprite's import setting to Full Rect");
    UpdateGeneratedGeometry(true);
}

void SpriteRenderer::SetSpriteTileMode(SpriteTileMode mode)
{
    if (mode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = mode;
    UpdateGeneratedGeometry(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    // Changes of up to a millionth are ignored, which spares a regeneration for rounding noise.
    if (std::fabs(m_AdaptiveModeThreshold - threshold) <= 1e-6f)
        return;
    m_AdaptiveModeThreshold = threshold;
    UpdateGeneratedGeometry(false);
}

// There is no test for an equal size: each call in a sliced or tiled mode schedules a new
// generation, while in simple mode it at most refreshes the bounds and sends the tiling message.
void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    UpdateGeneratedGeometry(false);
}

// Any value is stored; GetMaskInteractionStencilState deals with those outside its table. The
// property block has to be rebuilt because it carries the on/off flag for masking.
void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    ApplyMaterialProperties();
}

// Simple mode uses the sprite's own bounds; the other modes derive them from m_Size, with the
// pivot as a fraction of that size.
AABB SpriteRenderer::CalculateLocalBounds() const
{
    const Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return kEmptyBounds;
    if (!UsesGeneratedGeometry())
        return sprite->GetBounds(Vector2f(0.0f, 0.0f), m_FlipX, m_FlipY);
    const Vector2f& pivot = sprite->GetPivot();
    const float sx = m_FlipX ? -1.0f : 1.0f;
    const float sy = m_FlipY ? -1.0f : 1.0f;
    const float w = m_Size.x, h = m_Size.y;
    // With width 4, pivot 0.25 and no flip, x runs from -1 to 3. Flipped, x0 is 1 and x1 is -3,
    // which gives centre -1 and half-width 2.
    const float x0 = -pivot.x * w * sx, x1 = w * sx - pivot.x * w * sx;
    const float y0 = -pivot.y * h * sy, y1 = h * sy - pivot.y * h * sy;
    // A flip or a negative size swaps the two ends, so they are sorted here to keep the extents
    // from turning negative.
    const float minX = std::fmin(x0, x1), maxX = std::fmax(x0, x1);
    const float minY = std::fmin(y0, y1), maxY = std::fmax(y0, y1);
    return AABB(Vector3f((minX + maxX) / 2.0f, (minY + maxY) / 2.0f, 0.0f), Vector3f((maxX - minX) / 2.0f, (maxY - minY) / 2.0f, 0.1f));
}

void SpriteRenderer::UpdateLocalBounds()
{
    m_RenderData.localAABB = CalculateLocalBounds();
    MarkBoundsDirty();
}

// Having no sprite counts as supporting tiling; only a sprite with a tight mesh rules it out.
bool SpriteRenderer::ShouldSupportTiling() const
{
    return m_CachedSprite == nullptr || (m_CachedSprite->GetRenderData().settingsRaw & kSpriteSettingMeshTypeTight) == 0;
}

// Without a sprite only the draw mode is written, so the caller must not rely on the other fields.
// Borders and the old size are converted from pixels to units: a 16 pixel border at 100 pixels per
// unit becomes 0.16.
void SpriteRenderer::GetSpriteTilingProperty(SpriteTilingProperty& property) const
{
    property.drawMode = m_DrawMode;
    if (m_CachedSprite == nullptr)
        return;
    const Sprite& sprite = *m_CachedSprite;
    const float p = sprite.GetPixelsToUnits();
    const Vector4f& border = sprite.GetBorder();
    property.border = Vector4f(border.x / p, border.y / p, border.z / p, border.w / p);
    property.pivot = sprite.GetPivot();
    property.oldSize = Vector2f(sprite.GetRect().width / p, sprite.GetRect().height / p);
    property.newSize = m_Size;
    property.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
    property.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

void SpriteRenderer::SendTilingPropertyChange()
{
    SpriteTilingProperty property;
    // With a sprite its real values are sent. Without one, a sliced or tiled renderer sends
    // nothing, and a simple one sends a zeroed property.
    if (m_CachedSprite != nullptr)
        GetSpriteTilingProperty(property);
    else if (UsesGeneratedGeometry())
        return;
    else
    {
        property.border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        property.pivot = Vector2f(0.0f, 0.0f);
        property.oldSize = Vector2f(0.0f, 0.0f);
        property.newSize = Vector2f(0.0f, 0.0f);
        property.drawMode = kSpriteDrawModeSimple;
        property.adaptiveTiling = false;
        property.adaptiveTilingThreshold = 0.0f;
    }
    if (GetGameObjectPtr() == nullptr)
        return;
    MessageData data;
    data.parameterType = &kSpriteTilingPropertyTag;
    // The message carries the address of a local variable, so receivers may read it only while
    // SendMessage runs and must copy what they want to keep.
    data.value = reinterpret_cast<intptr_t>(&property);
    SendMessage(kOnSpriteTilingPropertyChangeMessage, data);
}

// With waitForJob false the caller has to know that no job is pending, for example from
// PrepareGeometry(true), because the mesh the job writes is read here.
SpriteRenderData* SpriteRenderer::GetRenderDataForRendering(bool waitForJob)
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    if (UsesGeneratedGeometry() && m_GeneratedRenderData != nullptr)
    {
        if (waitForJob)
            SyncJobGroup(m_GenerationJob);
        const MeshSharedData* mesh = m_GeneratedRenderData->GetMeshData();
        // A generated mesh without exactly one submesh or with too few indices is passed over, and
        // the sprite's own mesh is returned in its place.
        if (mesh != nullptr && mesh->subMeshes.size() == 1 && mesh->indexBuffer.size() >= 2)
            return m_GeneratedRenderData;
    }
    return &m_CachedSprite->GetRenderData();
}

// With queryOnly it changes nothing and just reports readiness; otherwise it does the work. A
// missing sprite is not ready for the query, but leaves the preparing call nothing to do, so that
// one returns true.
bool SpriteRenderer::PrepareGeometry(bool queryOnly)
{
    if (m_CachedSprite == nullptr)
        return !queryOnly;
    if (!UsesGeneratedGeometry() || m_GeneratedRenderData == nullptr)
        return queryOnly ? m_CachedSprite->IsRenderDataReady() : m_CachedSprite->PrepareRenderData(true);
    // A job handle that is still set counts as not ready, even if the work has finished: the
    // preparing call has to sync it first.
    if (queryOnly)
        return m_GeneratedRenderData->GetMeshBuffers() != nullptr && !m_GeneratedRenderData->IsUVDirty() &&
               !m_GeneratedRenderData->IsUploadDirty() && !m_GenerationJob.IsSet();
    // The upload reads the vertices the job writes, so the wait must come before it.
    SyncJobGroup(m_GenerationJob);
    m_GeneratedRenderData->UploadMesh();
    return true;
}

// If the new allocation fails, the old data still goes and the member becomes null, which the
// geometry methods handle by using the sprite's own mesh.
void SpriteRenderer::ReplaceGeneratedRenderData()
{
    SyncJobGroup(m_GenerationJob);
    // Made before the old one goes: the fresh one takes the old one's place in the list.
    SpriteRenderData* fresh = CreateGeneratedRenderData(GetMemoryLabel());
    DestroyGeneratedRenderData(m_GeneratedRenderData, GetMemoryLabel());
    m_GeneratedRenderData = fresh;
}

void SpriteRenderer::RegenerateGeometry()
{
    if (m_GeneratedRenderData == nullptr || m_CachedSprite == nullptr)
        return;
    const SpriteRenderData& source = m_CachedSprite->GetRenderData();
    // The generated data carries its own texture references, so they are copied again on each
    // regeneration to follow a changed sprite.
    m_GeneratedRenderData->texture = source.texture;
    m_GeneratedRenderData->alphaTexture = source.alphaTexture;
    // An earlier job may still be writing this mesh; it has to end before the mesh is handed out
    // for writing again.
    SyncJobGroup(m_GenerationJob);
    MeshSharedData* mesh = m_GeneratedRenderData->GetWritableMeshData();
    // The job is tracked by m_GenerationJob, and from here on the mesh belongs to it until the
    // next SyncJobGroup.
    GenerateSlicedTiledSpriteMesh(m_GenerationJob, mesh, m_Size, static_cast<SpriteDrawMode>(m_DrawMode), m_SpriteTileMode == kSpriteTileModeAdaptive, *m_CachedSprite,
                                  m_AdaptiveModeThreshold);
    m_GeneratedRenderData->ResetBuffers();
    // The job writes the texture coordinates with the positions: only the buffers are due, so
    // the job pass can draw the mesh once it is uploaded.
    m_GeneratedRenderData->MarkTexCoordsWritten();
}

// The common end of nearly every setting change. Without a sprite that has a usable texture it
// neither updates the bounds nor sends a message, but drops any mesh left over.
void SpriteRenderer::UpdateGeneratedGeometry(bool keepWorldSize)
{
    if (m_CachedSprite != nullptr && m_CachedSprite->GetRenderData().GetUsableTexture() != nullptr)
    {
        m_WasSpriteAssigned = true;
        // Must run before UpdateLocalBounds below, which overwrites the old bounds that
        // KeepWorldSize measures against.
        if (keepWorldSize)
            KeepWorldSize();
        if (UsesGeneratedGeometry())
            RegenerateGeometry();
        UpdateLocalBounds();
        SendTilingPropertyChange();
        return;
    }
    // Cleared so that a later load takes the size from whichever sprite is there by then.
    m_WasSpriteAssigned = false;
    if (m_GeneratedRenderData != nullptr)
    {
        SyncJobGroup(m_GenerationJob);
        const MeshSharedData* mesh = m_GeneratedRenderData->GetMeshData();
        // An empty mesh is left alone, which avoids a new allocation each time a renderer without
        // a sprite is updated.
        if (mesh != nullptr && mesh->vertexData.GetVertexCount() > 0)
            ReplaceGeneratedRenderData();
    }
}

// Rescales the transform so that a change of bounds leaves the size in the world as it was. With
// an old half-width of 1, a new one of 2 and a scale of 3, the scale becomes 1.5 and the product
// stays 3. Depth is not touched. Bounds that are not finite end it early, as they would otherwise
// spread into the scale.
void SpriteRenderer::KeepWorldSize()
{
    if (ResolveSprite(m_Sprite) == nullptr || !IsFiniteVector(m_RenderData.localAABB.GetCenter()) ||
        !IsFiniteVector(m_RenderData.localAABB.GetExtent()))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    const AABB next = CalculateLocalBounds();
    const Vector3f oldExtent = m_RenderData.localAABB.GetExtent();
    const Vector3f newExtent = next.GetExtent();
    Vector3f scale = transform->GetLocalScale();
    // An axis whose new extent is 0 keeps its scale rather than dividing by 0.
    if (newExtent.x != 0.0f)
        scale.x = scale.x * oldExtent.x / newExtent.x;
    if (newExtent.y != 0.0f)
        scale.y = scale.y * oldExtent.y / newExtent.y;
    transform->SetLocalScale(scale);
}

// Writes the sprite's texture, its texel size and the masking flag into the property block.
// Without a sprite the block keeps its former contents.
void SpriteRenderer::ApplyMaterialProperties()
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return;
    InternMaterialPropertyNames();
    ShaderPropertyStore& block = GetWritablePropertyBlock();
    block.Reserve(3);
    const Texture2D* texture = sprite->GetRenderData().GetUsableTexture();
    if (texture != nullptr)
    {
        float sx = 0.0f, sy = 0.0f;
        texture->GetTexelSize(sx, sy);
        block.SetTextureRaw2D(TexturePropertyIds(s_MainTexName.GetId()), static_cast<int32_t>(texture->GetTextureID()), texture->GetGLWidth(), texture->GetGLHeight(),
                              sx, sy);
    }
    else
        block.SetTextureRaw2D(TexturePropertyIds(s_MainTexName.GetId()), 0, 0, 0, 0.0f, 0.0f);
    // A texture of 256 by 128 gives (0.00390625, 0.0078125, 256, 128). Without a texture zeros are
    // written, which replaces a former sprite's values and avoids dividing by 0.
    const Vector4f texelSize = texture != nullptr ? Vector4f(1.0f / float(texture->GetGLWidth()), 1.0f / float(texture->GetGLHeight()),
                                                             float(texture->GetGLWidth()), float(texture->GetGLHeight()))
                                                  : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    block.SetVector(s_MainTexTexelSizeName.GetId(), texelSize, kShaderPropertyFlagsNone);
    // Every non-zero interaction sets the same 1; what tells them apart is the stencil state
    // chosen by value.
    block.SetFloat(s_MaskInteractionEnabledName.GetId(), kShaderPropertyFlagsNone, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    // Has to follow the last change, since the hash stands for the block's contents.
    block.ComputeHash();
}

int32_t SpriteRenderer::AddRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    return AddSpriteRenderNode(*this, queue, args);
}

// Recomputes the world matrix and world bounds for a batch of transforms, reading the local bounds
// last stored by UpdateLocalBounds. Elements without a game object or a sprite renderer are
// skipped.
void SpriteRenderer::UpdateWorldBoundsJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        const TransformHierarchyHandle element = handles[i];
        Matrix4x4f world;
        element.hierarchy->GetLocalToWorldMatrix(static_cast<int32_t>(element.index), world);
        RendererRenderData& record = renderer->GetRenderData();
        // Sprites never take the odd-negative-scale path: bit 2 of the transform type is cleared.
        record.transformType = element.hierarchy->GetCombinedScaleKind(static_cast<int32_t>(element.index)) & ~4;
        RollPreviousMatrix(*renderer, world, data.frameIndex);
        TransformAABB(record.localAABB, world, record.worldAABB);
        const int32_t handle = renderer->GetSceneHandle();
        // A negative handle means the renderer has no slot in the scene's bounds array, so only
        // its own record is updated.
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

void SpriteRenderer::InitializeClass()
{
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererSprite, &SpriteRenderer::UpdateWorldBoundsJob, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
    EngineCallbacks& callbacks = GetEngineCallbacks();
    // CleanupClass leaves this callback registered, so the test keeps a second initialisation from
    // adding it twice.
    if (!callbacks.engineInitializedGraphics.Contains(&SpriteRenderer::CreateStencilStates))
        callbacks.engineInitializedGraphics.Register(&SpriteRenderer::CreateStencilStates);
    callbacks.graphicsDeviceCreated.Register(&SpriteRenderer::CreateStencilStates);
    // The counterpart of the registration above: one drops what belongs to the old device, the
    // other makes it for the new one.
    GetGfxDeviceCleanupCallbacks().Register(&SpriteRenderer::ForgetDeviceResources);
    RegisterSpriteRenderNodeCallbacks();
    RectTransformSpriteServices& services = GetSpriteRectTransformServices();
    services.GetSpriteRendererType = &GetSpriteRendererTypeRecord;
    services.GetSpriteRendererSprite = &GetRendererSprite;
    RegisterSpriteRendererAnimationBinding();
    InstallSpriteColliderTilingServices();
}

// Undoes the registrations in the reverse order of InitializeClass. The service pointers are
// nulled, so their users must test them before a call.
void SpriteRenderer::CleanupClass()
{
    RemoveSpriteColliderTilingServices();
    UnregisterSpriteRendererAnimationBinding();
    RectTransformSpriteServices& services = GetSpriteRectTransformServices();
    services.GetSpriteRendererType = nullptr;
    services.GetSpriteRendererSprite = nullptr;
    UnregisterSpriteRenderNodeCallbacks();
    GetGfxDeviceCleanupCallbacks().Unregister(&SpriteRenderer::ForgetDeviceResources);
    GetEngineCallbacks().graphicsDeviceCreated.Unregister(&SpriteRenderer::CreateStencilStates);
}

MORIX_IMPLEMENT_TYPE_RECORD(SpriteRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(SpriteRenderer);

void RegisterClass_SpriteRenderer()
{
    RegisterClass<SpriteRenderer>({.className = "SpriteRenderer",
                                   .classID = 212,
                                   .base = &Renderer::s_TypeRecord,
                                   .initializeClass = &SpriteRenderer::InitializeClass,
                                   .cleanupClass = &SpriteRenderer::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(SpriteRenderer);
} // namespace morix
