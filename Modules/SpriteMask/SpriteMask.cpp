/*
 * Marks a sprite's shape in the stencil buffer with two render nodes per mask: a back node raises
 * the stencil value and a front node lowers it again, so renderers sorted between the two meet the
 * raised value. Loading and the setters store the sprite reference, cutoff and sorting range, then
 * refresh what drawing reads: a cached sprite pointer, a shader property block and two sorting
 * keys. InitializeClass hooks the node builders and the bounds job into the renderer system.
 * Stencil states and the mask material are shared by all masks and are filled in by graphics
 * callbacks, so they can still be empty when a mask is created.
 */
#include "Modules/SpriteMask/SpriteMask.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"
#include "Modules/SpriteMask/SpriteMaskNodes.h"

namespace morix
{
namespace
{
constexpr float kDefaultAlphaCutoff = 0.2f;
constexpr uint8_t kStencilIncrementSaturate = 3;
constexpr uint8_t kStencilDecrementSaturate = 4;
constexpr HideFlags kMaskMaterialHideFlags = static_cast<HideFlags>(61);
constexpr AABB kZeroBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// The material is held by instance ID, with 0 for none. The two state pointers belong to the
// current graphics device and are null while there is none.
constinit InstanceID s_MaskMaterial = 0;
constinit const DeviceStencilState* s_IncrementState = nullptr;
constinit const DeviceStencilState* s_DecrementState = nullptr;
FastPropertyName s_MainTexName;
FastPropertyName s_CutoffName;

// Can return null for a nonzero ID too, so callers test the result and not the ID.
Sprite* ResolveSprite(InstanceID id) { return id != 0 ? PPtr<Sprite>::FromInstanceID(id).Get() : nullptr; }

// Both faces get the same operation, so a mirrored sprite, whose winding is flipped, still marks
// the stencil. The compare always passes, which leaves the depth test as the only thing that can
// hold a write back. With one mask over a cleared pixel the value goes 0, 1, 0; where two masks
// overlap it reaches 2 between their nodes.
const DeviceStencilState* MakeMaskStencilState(GfxDevice& device, uint8_t passOperation)
{
    GfxStencilState state;
    state.enabled = 1;
    state.readMask = 255;
    state.writeMask = 255;
    for (GfxStencilFaceState* face : {&state.front, &state.back})
    {
        face->compare = kGfxCompareAlways;
        face->passOperation = passOperation;
        face->failOperation = kGfxStencilKeep;
        face->depthFailOperation = kGfxStencilKeep;
    }
    return device.CreateStencilState(state);
}

// Creating the states here as well as on device creation is harmless, because CreateStencilStates
// fills only pointers that are still null.
void InitializeGraphics()
{
    SpriteMask::CreateStencilStates();
    SpriteMask::LoadMaskMaterial();
}

// A string literal cannot be a template argument, so the class name needs a named array with
// static storage.
constexpr char kSpriteClassName[] = "Sprite";
using SpriteReference = NotAnimatableReference<kSpriteClassName>;

// Keeps the low 16 bits and wraps instead of clamping: 70000 becomes 4464 and 40000 becomes
// -25536.
int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu)); }
// Null means the current scene node is not a sprite mask, which the node builders take as the end
// of their run. The type check is what makes the downcast valid.
SpriteMask* MaskAt(RenderNodeBuildContext& context)
{
    const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
    if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererSpriteMask)
        return nullptr;
    return static_cast<SpriteMask*>(Renderer::FromCore(sceneNode.renderer));
}

// Both builders ask this same question, so a mask that is deferred is judged by the same rule when
// its nodes are added.
bool BuildsNodes(const RenderableSceneNode& sceneNode, const SpriteMask& mask)
{
    // A mask without its material would be drawn with a visible default one.
    return !sceneNode.IsRemovalPending() && mask.GetCachedSprite() != nullptr && mask.GetMaterialCount() > 0 && mask.GetMaterialID(0) != 0;
}

// Entry 0 the back node (incrementing), entry 1 the front; only masks with a sprite get here.
SpriteMaskNodeSource MaskNodeSource(SpriteMask& mask, int32_t entry)
{
    // Dereferences the cached sprite, so a caller must have ruled out null first, as BuildsNodes
    // and FillRenderNode do.
    return SpriteMaskNodeSource{.renderer = mask,
                                .sprite = *mask.GetCachedSprite(),
                                .sortingEntry = mask.GetSortingEntry(entry),
                                .stencil = SpriteMask::GetStencilState(entry == 0)};
}
} // namespace

// The bounds stay an empty box at the origin until RefreshSprite resolves a sprite.
SpriteMask::SpriteMask(MemoryLabel label) : Renderer(kRendererSpriteMask, label), m_SpriteUserNode(this)
{
    m_RenderData.localAABB = kZeroBounds;
}

// The node sits in the sprite's user list and points back at this mask, so it must be unlinked
// before the memory goes, or the sprite would call a dead object.
SpriteMask::~SpriteMask()
{
    ReleasePropertyBlock();
    m_SpriteUserNode.RemoveFromList();
}

// One function serves both directions: the reference is copied into a wrapper, transferred and
// copied back, which changes nothing when writing. The order of the calls is the order of the
// stored data, and the final Align pads after the bool, so moving a field breaks existing binary
// data.
template<class TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // Both parts of the stored reference are hidden and kept out of animation.
    SpriteReference sprite{m_Sprite};
    transfer.Transfer(sprite, "m_Sprite");
    m_Sprite = sprite.instanceID;
    transfer.Transfer(m_MaskAlphaCutoff, "m_MaskAlphaCutoff");
    transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", kMetaFlagHiddenPart);
    transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", kMetaFlagHiddenPart);
    transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", kMetaFlagHiddenPart);
    transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", kMetaFlagHiddenPart);
    transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive", kMetaFlagNotAnimatable);
    transfer.Align();
}

void SpriteMask::CleanupBeforeDestroy()
{
    m_SpriteUserNode.RemoveFromList();
    m_CachedSprite = nullptr;
    Renderer::CleanupBeforeDestroy();
}

void SpriteMask::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    // The renderer's awake registers with the scene and runs UpdateSortingKey.
    Renderer::AwakeFromLoad(awakeMode);
    // With this bit set the awake ends here, leaving the property block and the cached sprite as
    // they were.
    if ((static_cast<int32_t>(awakeMode) & 0x20) != 0)
        return;
    // Does not depend on the cached sprite, since it resolves m_Sprite itself; it can therefore
    // run before RefreshSprite.
    UpdateMaskProperties();
    RefreshSprite(true);
}

void SpriteMask::CheckConsistency()
{
    Renderer::CheckConsistency();
    // A NaN cutoff from a file would pass the clamp: it takes the default.
    m_MaskAlphaCutoff = std::isnan(m_MaskAlphaCutoff) ? kDefaultAlphaCutoff : std::clamp(m_MaskAlphaCutoff, 0.0f, 1.0f);
    ClampRange();
}

void SpriteMask::Reset()
{
    Renderer::Reset();
    m_Sprite = 0;
    m_CachedSprite = nullptr;
    m_MaskAlphaCutoff = kDefaultAlphaCutoff;
}

// The front bound is put back before the back one because ClampRange holds back at or below front.
// With front at layer value -2 and a default of 0, setting back first would clamp it to -2, and
// raising front afterwards would leave it there. The same holds for the two orders.
void SpriteMask::ResetDefaults()
{
    Renderer::ResetDefaults();
    SetMaterialCount(1);
    // Before InitializeGraphics has run this ID is 0, and BuildsNodes then skips the mask.
    SetMaterialID(0, s_MaskMaterial);
    if (m_IsCustomRangeActive)
    {
        m_IsCustomRangeActive = false;
        UpdateSortingKey();
    }
    TagManager* tags = GetTagManager();
    const int32_t defaultID = tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromName(String("Default"))) : 0;
    SetSortingLayerID(1, defaultID);
    if (m_FrontSortingOrder != 0)
    {
        m_FrontSortingOrder = 0;
        ClampRange();
        UpdateSortingKey();
    }
    SetSortingLayerID(0, defaultID);
    if (m_BackSortingOrder != 0)
    {
        m_BackSortingOrder = 0;
        ClampRange();
        UpdateSortingKey();
    }
}

// Keeps the range ordered by pulling the back bound down, never by pushing the front up. Front
// layer 2 order 5 with back layer 3 order 9 gives back layer 2, and since the layers are now
// equal, back order min(5, 9) = 5. In different layers the orders are independent. Raising the
// front later does not bring back the old value.
void SpriteMask::ClampRange()
{
    m_BackSortingLayer = std::min(m_FrontSortingLayer, m_BackSortingLayer);
    if (m_BackSortingLayer == m_FrontSortingLayer)
        m_BackSortingOrder = std::min(m_FrontSortingOrder, m_BackSortingOrder);
}

// Slot 1 is the front and slot 0 the back. Without a custom range the keys are the largest and
// smallest 32-bit values, so the mask spans every sorting key. Each setter that changes the range
// must end here, because the node builders read m_EntryKeys and not the layer and order fields.
void SpriteMask::UpdateSortingKey()
{
    Renderer::UpdateSortingKey();
    ClampRange();
    if (m_IsCustomRangeActive)
    {
        m_EntryKeys[1] = ComputeSortingKey(m_FrontSortingLayer, m_FrontSortingOrder);
        m_EntryKeys[0] = ComputeSortingKey(m_BackSortingLayer, m_BackSortingOrder);
    }
    else
    {
        m_EntryKeys[1] = 0xFFFFFFFFu;
        m_EntryKeys[0] = 0u;
    }
    // One grouped entry is enough to require the refresh; the entries carry separate group data.
    if (GetSortingGroupID(0) != kSortingGroupNone || GetSortingGroupID(1) != kSortingGroupNone)
        RefreshSortingGroup();
}

// Each entry packs the group ID in the upper 20 bits and the order within the group in the lower
// 12: ID 5 with order 3 is 0x5003. Masking the slot with 1 keeps the index inside the two-element
// array, so slot 2 reads slot 0.
uint32_t SpriteMask::GetSortingGroupID(int32_t slot) const { return m_EntryGroups[slot & 1] >> 12; }
void SpriteMask::SetSortingGroupID(uint32_t id, int32_t slot) { m_EntryGroups[slot & 1] = (id << 12) | (m_EntryGroups[slot & 1] & 0xFFFu); }
uint32_t SpriteMask::GetSortingGroupOrder(int32_t slot) const { return m_EntryGroups[slot & 1] & 0xFFFu; }
void SpriteMask::SetSortingGroupOrder(uint32_t order, int32_t slot)
{
    // An order above 4095 loses its high bits and cannot spill into the group ID: 4097 is stored
    // as 1.
    m_EntryGroups[slot & 1] = (m_EntryGroups[slot & 1] & ~0xFFFu) | (order & 0xFFFu);
}
uint32_t SpriteMask::GetSortingKey(int32_t slot) const { return m_EntryKeys[slot & 1]; }
// The group word is the high half, so comparing entries as integers orders by group first and by
// sorting key only within equal groups.
uint64_t SpriteMask::GetSortingEntry(int32_t slot) const
{
    return static_cast<uint64_t>(m_EntryKeys[slot & 1]) | (static_cast<uint64_t>(m_EntryGroups[slot & 1]) << 32);
}

// Adds a single node, made from entry 1 and so using the decrementing state. Every failure returns
// -1.
int32_t SpriteMask::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_CachedSprite == nullptr || args.cursor == nullptr)
        return -1;
    // As the main pass does: a sprite not drawn before has no device buffers yet.
    m_CachedSprite->PrepareRenderData(true);
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    if (index < 0)
        return -1;
    if (!FillSpriteMaskNode(MaskNodeSource(*this, 1), queue.GetNode(index), *args.cursor, 1))
    {
        // The base call has already filled the node, so its references must be given back before
        // the node is refused.
        ReleaseRenderNodeReferences(queue.GetNode(index));
        NoteRefusedNodeData(args);
        return -1;
    }
    return index;
}

// Consumes a run of neighbouring masks and leaves position on the first other renderer or at
// listEnd. Masks that build no nodes are passed over without being deferred.
void DeferSpriteMaskRenderNodes(RenderNodeBuildContext& context)
{
    while (context.position < context.listEnd)
    {
        SpriteMask* mask = MaskAt(context);
        if (mask == nullptr)
            break;
        if (BuildsNodes(context.GetCurrentSceneNode(), *mask))
            context.DeferCurrentRenderer();
        ++context.position;
    }
}

// Writes a back and a front node for each mask in the run. The output index advances by two only
// when both succeed; otherwise it stays put and the next mask writes over the same slot.
void AddSpriteMaskRenderNodes(RenderNodeBuildContext& context)
{
    RenderNodeQueue* queue = context.buildData != nullptr ? context.buildData->queue : nullptr;
    while (context.position < context.listEnd)
    {
        SpriteMask* mask = MaskAt(context);
        if (mask == nullptr)
            break;
        if (queue == nullptr || !BuildsNodes(context.GetCurrentSceneNode(), *mask))
        {
            ++context.position;
            continue;
        }
        mask->GetCachedSprite()->PrepareRenderData(true);
        // The back node goes into the slot at the current output index; only the front node needs
        // extra room.
        const int32_t back = context.outputIndex;
        if (!FillSpriteMaskNode(MaskNodeSource(*mask, 0), context.nodes[back], context.cursor, 0))
        {
            ++context.position;
            continue;
        }
        // The second node: the queue grows by exactly one.
        dynamic_array<RenderNode>& nodes = queue->GetNodes();
        // With back = 4 and 5 nodes, needed is 6 and the array grows to 6. With 10 nodes already
        // there it grows to 11, which leaves room for the renderers still to come.
        const size_t needed = static_cast<size_t>(back) + 2;
        const size_t grown = nodes.size() < needed ? needed : nodes.size() + 1;
        // Room grows geometrically (the end of the build trims it): growing by the one node of
        // each mask moved the whole array once a mask, quadratic in the masks of a frame.
        if (nodes.capacity() < grown && !nodes.reserve(std::max(grown, nodes.capacity() * 2)))
            nodes.reserve(grown);
        nodes.resize_uninitialized(grown);
        // Growing may have moved the array, so the context's pointer must be renewed before the
        // next node is written.
        context.nodes = nodes.data();
        queue->AddExtraNode();
        if (!FillSpriteMaskNode(MaskNodeSource(*mask, 1), context.nodes[back + 1], context.cursor, 1))
        {
            // A back node alone would raise the stencil with nothing to lower it again, so it is
            // withdrawn when the front node fails.
            ReleaseSpriteMaskNode(*queue, back);
            ReleaseRenderNodeReferences(context.nodes[back]);
            ++context.position;
            continue;
        }
        context.outputIndex = back + 2;
        ++context.position;
    }
}

// m_Sprite keeps its ID, so a later RefreshSprite can resolve the sprite again. Until then the
// null pointer keeps the mask out of the render queue.
void SpriteMask::OnSpriteDestroyed(Sprite&) { m_CachedSprite = nullptr; }

// The texture in the property block comes from the sprite's render data, so the block has to be
// rewritten when that data is replaced.
void SpriteMask::OnSpriteRenderDataReplaced(Sprite&)
{
    UpdateMaskProperties();
    RefreshSprite(true);
}

void SpriteMask::RefreshSprite(bool updateBounds)
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    // The node can be in one list at a time, so it leaves the old sprite's list before joining the
    // new one.
    m_SpriteUserNode.RemoveFromList();
    if (updateBounds)
    {
        // A missing sprite gives zero bounds here, so a cleared mask does not keep the old
        // sprite's extent.
        m_RenderData.localAABB = GetSpriteBounds();
        MarkBoundsDirty();
    }
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteUserNode);
}

void SpriteMask::SetSprite(InstanceID sprite)
{
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    RefreshSprite(true);
    // When the new sprite is null this returns early and the old texture stays in the block; it is
    // not drawn, because node building refuses a mask without a cached sprite.
    UpdateMaskProperties();
}

void SpriteMask::SetAlphaCutoff(float cutoff)
{
    // The raw argument is compared, before clamping. NaN fails this test and goes on to take the
    // default, while 1.5 on a mask already at 1 is stored as 1 again.
    if (std::fabs(m_MaskAlphaCutoff - cutoff) <= 1e-6f)
        return;
    m_MaskAlphaCutoff = std::isnan(cutoff) ? kDefaultAlphaCutoff : std::clamp(cutoff, 0.0f, 1.0f);
    UpdateMaskProperties();
}

void SpriteMask::SetCustomRangeActive(bool active)
{
    if (active == m_IsCustomRangeActive)
        return;
    m_IsCustomRangeActive = active;
    UpdateSortingKey();
}

// Bound 1 is the front and any other value the back. The argument is the layer's unique ID, but
// the field stores its 16-bit sorting value, which is what ClampRange and the keys compare. ID 0
// is accepted without a lookup; an unknown ID is logged and changes nothing.
void SpriteMask::SetSortingLayerID(int32_t bound, int32_t uniqueID)
{
    TagManager* tags = GetTagManager();
    const auto id = static_cast<uint32_t>(uniqueID);
    if (id != 0 && (tags == nullptr || !tags->IsSortingLayerIDValid(id)))
    {
        MORIX_LOG_ERROR(
            "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : %d "
            "Node : %d",
            uniqueID, bound);
        return;
    }
    const auto value = static_cast<int16_t>(tags != nullptr ? tags->GetSortingLayerValueFromID(id) : 0);
    (bound == 1 ? m_FrontSortingLayer : m_BackSortingLayer) = value;
    ClampRange();
    UpdateSortingKey();
}

// Translates the stored sorting value back to a unique ID, the reverse of SetSortingLayerID.
int32_t SpriteMask::GetFrontSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromValue(m_FrontSortingLayer)) : 0;
}

int32_t SpriteMask::GetBackSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromValue(m_BackSortingLayer)) : 0;
}

void SpriteMask::SetFrontSortingOrder(int32_t order)
{
    if (order == static_cast<int32_t>(m_FrontSortingOrder))
        return;
    m_FrontSortingOrder = Low16(order);
    ClampRange();
    UpdateSortingKey();
}

void SpriteMask::SetBackSortingOrder(int32_t order)
{
    if (order == static_cast<int32_t>(m_BackSortingOrder))
        return;
    // The stored order may end up lower than requested: in the front's own layer, 9 against a
    // front order of 5 becomes 5.
    m_BackSortingOrder = Low16(order);
    ClampRange();
    UpdateSortingKey();
}

AABB SpriteMask::GetSpriteBounds() const
{
    const Sprite* sprite = ResolveSprite(m_Sprite);
    return sprite != nullptr ? sprite->GetBounds(Vector2f(0.0f, 0.0f), false, false) : kZeroBounds;
}

void SpriteMask::UpdateMaskProperties()
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return;
    // The validity of the first name stands for both, so the two must be set together.
    if (!s_MainTexName.IsValid())
    {
        s_MainTexName.SetName("_MainTex");
        s_CutoffName.SetName("_Cutoff");
    }
    ShaderPropertyStore& block = GetWritablePropertyBlock();
    block.Reserve(2);
    const Texture2D* texture = sprite->GetRenderData().GetUsableTexture();
    if (texture != nullptr)
    {
        float sx = 0.0f, sy = 0.0f;
        texture->GetTexelSize(sx, sy);
        block.SetTextureRaw2D(TexturePropertyIds(s_MainTexName.GetId()), static_cast<int32_t>(texture->GetTextureID()),
                              texture->GetGLWidth(), texture->GetGLHeight(), sx, sy);
    }
    else
        block.SetTextureRaw2D(TexturePropertyIds(s_MainTexName.GetId()), 0, 0, 0, 0.0f, 0.0f);
    block.SetFloat(s_CutoffName.GetId(), kShaderPropertyFlagsNone, m_MaskAlphaCutoff);
    // Must follow the last write, since the hash covers the block's contents.
    block.ComputeHash();
}

// Recomputes the world data of each mask whose transform is in the batch; entries without a game
// object or mask are skipped. The world box is derived from localAABB, so RefreshSprite must have
// set that first.
void SpriteMask::UpdateWorldBoundsJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        SpriteMask* mask = gameObject != nullptr ? gameObject->QueryComponent<SpriteMask>() : nullptr;
        if (mask == nullptr)
            continue;
        const TransformHierarchyHandle element = handles[i];
        Matrix4x4f world;
        element.hierarchy->GetLocalToWorldMatrix(static_cast<int32_t>(element.index), world);
        RendererRenderData& record = mask->GetRenderData();
        // Unlike the sprite renderer's, the odd-negative-scale flag stays.
        record.transformType = element.hierarchy->GetCombinedScaleKind(static_cast<int32_t>(element.index));
        RollPreviousMatrix(*mask, world, data.frameIndex);
        TransformAABB(record.localAABB, world, record.worldAABB);
        // A negative handle means there is no slot in the scene's bounds array, so only the mask's
        // own record is updated.
        const int32_t handle = mask->GetSceneHandle();
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

void SpriteMask::CreateStencilStates()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    if (s_IncrementState == nullptr)
        s_IncrementState = MakeMaskStencilState(*device, kStencilIncrementSaturate);
    if (s_DecrementState == nullptr)
        s_DecrementState = MakeMaskStencilState(*device, kStencilDecrementSaturate);
}

// Drops the pointers without destroying anything. Nulling them is what lets CreateStencilStates
// make new states for the next device.
void SpriteMask::ForgetStencilStates()
{
    s_IncrementState = nullptr;
    s_DecrementState = nullptr;
}

// If the mask shader is not found the error shader takes its place. With neither, the ID becomes 0
// and masks reset from then on build no nodes.
void SpriteMask::LoadMaskMaterial()
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = ScriptMapperInstance())
        shader = mapper->LookUpShaderByName(String("Sprites/Mask"));
    if (shader == nullptr)
        shader = LoadErrorShader();
    Material* material = shader != nullptr ? Material::CreateWithShader(shader, kMaskMaterialHideFlags) : nullptr;
    s_MaskMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

const DeviceStencilState* SpriteMask::GetStencilState(bool increment) { return increment ? s_IncrementState : s_DecrementState; }

InstanceID SpriteMask::GetMaskMaterial() { return s_MaskMaterial; }

void SpriteMask::InitializeClass()
{
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererSpriteMask, &SpriteMask::UpdateWorldBoundsJob, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
    EngineCallbacks& callbacks = GetEngineCallbacks();
    // CleanupClass leaves this callback registered, so the check keeps a second initialization
    // from adding it twice.
    if (!callbacks.engineInitializedGraphics.Contains(&InitializeGraphics))
        callbacks.engineInitializedGraphics.Register(&InitializeGraphics);
    callbacks.graphicsDeviceCreated.Register(&SpriteMask::CreateStencilStates);
    GetGfxDeviceCleanupCallbacks().Register(&SpriteMask::ForgetStencilStates);
    RegisterRenderNodeCallbacks(kRendererSpriteMask, &AddSpriteMaskRenderNodes, &DeferSpriteMaskRenderNodes);
}

void SpriteMask::CleanupClass()
{
    GetEngineCallbacks().graphicsDeviceCreated.Unregister(&SpriteMask::CreateStencilStates);
    GetGfxDeviceCleanupCallbacks().Unregister(&SpriteMask::ForgetStencilStates);
    // Null callbacks detach the builders from this renderer type.
    RegisterRenderNodeCallbacks(kRendererSpriteMask, nullptr, nullptr);
    s_MaskMaterial = 0;
}

MORIX_IMPLEMENT_TYPE_RECORD(SpriteMask);
MORIX_IMPLEMENT_OBJECT_TRANSFER(SpriteMask);

// The stencil states, material and node callbacks all depend on the initialize hook passed here.
void RegisterSpriteMaskType()
{
    RegisterClass<SpriteMask>({.className = "SpriteMask",
                               .module = "SpriteMask",
                               .classID = 331,
                               .base = &Renderer::s_TypeRecord,
                               .flags = kClassSealed,
                               .initializeClass = &SpriteMask::InitializeClass,
                               .cleanupClass = &SpriteMask::CleanupClass});
}
} // namespace morix
