/*
 * Keeps a group's LOD levels, its record in the LOD group registry and the renderers it lists in
 * step with each other. AddToRegistry obtains an index from the registry, and RegisterRenderers
 * then writes that index and a level mask into the scene nodes of the listed renderers.
 * m_LODGroupIndex is 0 while the group is not registered, and most update paths test it first.
 * Setters that change levels, reference point or size refresh the record and link the renderers
 * anew. The bounds functions merge renderer boxes in the group's local space, and the quality
 * settings reach the registry through a services record installed after class initialization.
 */
#include "Runtime/Rendering/LOD/LODGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettingsServices.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
constexpr int32_t kLODGroupVersion = 2;
const float kDefaultLODHeights[] = {0.6f, 0.3f, 0.1f};

// The renderer an ID names (loaded when not in memory); null for 0, missing or another class.
Renderer* ResolveListedRenderer(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(&Renderer::s_TypeRecord) ? static_cast<Renderer*>(object) : nullptr;
}

// Points the renderer's scene node at a group index, 0 meaning no group. With writeMask false the
// node's level mask survives, which lets SetLODGroupIndex renumber a group without rebuilding
// masks. A renderer outside the scene has no node and is skipped.
void WriteRendererNodeLOD(Renderer& renderer, uint32_t index, uint8_t mask, bool writeMask)
{
    if (!renderer.IsInScene())
        return;
    RenderableSceneNode& node = GetRenderableScene().GetNode(renderer.GetSceneHandle());
    node.lodDataSetIndex = 0;
    node.SetLODGroupIndex(index);
    if (writeMask)
        node.lodMask = mask;
}

// False as soon as one center or extent component is NaN or infinite. Such a box would spoil the
// merged bounds for all other renderers.
bool IsFiniteLODBox(const AABB& box)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!std::isfinite(box.m_Center[axis]) || !std::isfinite(box.m_Extent[axis]))
            return false;
    }
    return true;
}

// Widens bounds by the box after moving it through the matrix. It works from EmptyLODBounds too:
// the minimum of +infinity and x is x, so the first box simply replaces the empty one.
void EncapsulateTransformedBox(MinMaxAABB& bounds, const AABB& box, const Matrix4x4f& matrix)
{
    AABB transformed;
    TransformAABBByCorners(box, matrix, transformed);
    const Vector3f low = transformed.GetMin();
    const Vector3f high = transformed.GetMax();
    bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, low.x), std::min(bounds.m_Min.y, low.y), std::min(bounds.m_Min.z, low.z));
    bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, high.x), std::max(bounds.m_Max.y, high.y), std::max(bounds.m_Max.z, high.z));
}

// An inverted box, minimum above maximum, that acts as the neutral start value for merging.
MinMaxAABB EmptyLODBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

// Looks for the untouched start value, all of the minimum at +infinity or all of the maximum at
// -infinity. Once a finite box has been merged neither holds, and a box of zero size therefore
// does not count as empty.
bool IsEmptyLODBounds(const MinMaxAABB& bounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
           (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf);
}

// Falls back to identity without a game object or transform, so the group's local space is then
// world space.
Matrix4x4f GroupWorldToLocalMatrix(const LODGroup& group)
{
    GameObject* gameObject = group.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

// Every listed renderer with a game object, once per listing, in LOD order.
template<class Visit>
void ForEachListedLODRenderer(const LODGroup& group, Visit&& visit)
{
    // A renderer listed in several levels is visited several times, which leaves a union of boxes
    // unchanged.
    for (const LOD& lod : group.GetLODs())
    {
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = ResolveListedRenderer(entry.renderer);
            if (renderer != nullptr && renderer->GetGameObjectPtr() != nullptr)
                visit(*renderer);
        }
    }
}

// The size is the longest edge, twice the largest extent: extents (1, 2, 0.5) give 4. Empty bounds
// give the origin and size 1, the same values Reset sets.
void LODBoundsCenterAndSize(const MinMaxAABB& bounds, Vector3f& outCenter, float& outSize)
{
    if (IsEmptyLODBounds(bounds))
    {
        outCenter = Vector3f(0.0f, 0.0f, 0.0f);
        outSize = 1.0f;
        return;
    }
    outCenter = bounds.GetCenter();
    const Vector3f extent = bounds.GetExtent();
    outSize = std::max(extent.x * 2.0f, std::max(extent.y * 2.0f, extent.z * 2.0f));
}

// The quality settings reach the main registry through their services record: the record
// installed before is copied and completed with the two LOD members.
QualitySettingsServices s_LODQualityServices;
// Put back by CleanupClass; null when no services were installed before.
const QualitySettingsServices* s_PreviousLODQualityServices = nullptr;

// The result tells the caller whether a registry was there to take the value; without one the bias
// is not kept here.
bool QualitySetLODBias(float bias)
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (registry == nullptr)
        return false;
    registry->SetLODBias(bias);
    return true;
}

bool QualitySetMaximumLODLevel(int32_t level)
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (registry == nullptr)
        return false;
    registry->SetMaximumLODLevel(level);
    return true;
}
} // namespace

// The ID travels as a PPtr so that transfers treat it as an object reference. It is copied back
// afterwards because a reading or remapping transfer may have changed it.
template<class TransferFunction>
void LODRenderer::Transfer(TransferFunction& transfer)
{
    PPtr<Renderer> reference = PPtr<Renderer>::FromInstanceID(renderer);
    transfer.Transfer(reference, "renderer");
    renderer = reference.GetInstanceID();
}

template<class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
    transfer.Transfer(renderers, "renderers");
    transfer.Align();
}

// The version 1 layout, which stores a fade mode in each level. The field order has to match that
// stored data.
template<class TransferFunction>
void LODGroup::OldLOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(fadeMode, "fadeMode");
    transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
    transfer.Transfer(renderers, "renderers");
    transfer.Align();
}

LODGroup::LODGroup(MemoryLabel label) : Component(label), m_LODs(kMemDynamicArray), m_LinkedRenderers(kMemDynamicArray) {}

LODGroup::~LODGroup()
{
    // A group destroyed while linked (no deactivation first) leaves no renderer pointing at it.
    for (Renderer* renderer : m_LinkedRenderers)
    {
        if (renderer->GetLODGroup() == this)
            renderer->SetLODGroup(nullptr);
    }
    if (m_LODGroupIndex != 0)
    {
        if (LODGroupRegistry* registry = GetLODGroupRegistry())
            registry->RemoveLODGroup(m_LODGroupIndex);
        m_LODGroupIndex = 0;
    }
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLODGroupVersion);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    // The mode is transferred as a 32-bit integer and cast back only when reading, so other
    // transfers leave the member untouched.
    int32_t fadeMode = static_cast<int32_t>(m_FadeMode);
    transfer.Transfer(fadeMode, "m_FadeMode");
    if constexpr (TransferFunction::IsReading())
        m_FadeMode = static_cast<LODFadeMode>(fadeMode);
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();

    // Only the type tree reader is asked for a stored version; every other transfer uses the
    // current layout.
    bool storedVersion1 = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        storedVersion1 = transfer.IsStoredVersionAtMost(1);
    if (storedVersion1)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            dynamic_array<OldLOD> oldLODs(kMemTempAlloc);
            transfer.TransferWithTypeString(oldLODs, "m_LODs", "Array");
            // Without this test a missing field would run the upgrade with an empty array and
            // clear the levels the group already has.
            if (transfer.DidReadLastField())
                UpgradeOldLODs(oldLODs);
        }
    }
    else
    {
        transfer.Transfer(m_LODs, "m_LODs");
    }
    transfer.Align();
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

// Replaces the levels with converted ones. Heights, widths and renderer lists carry over, while
// the fade mode moves from the levels to the group.
void LODGroup::UpgradeOldLODs(const dynamic_array<OldLOD>& oldLODs)
{
    m_LODs.clear();
    m_LODs.reserve(oldLODs.size());
    for (const OldLOD& old : oldLODs)
    {
        LOD& lod = m_LODs.emplace_back(kMemDynamicArray);
        lod.screenRelativeHeight = old.screenRelativeHeight;
        lod.fadeTransitionWidth = old.fadeTransitionWidth;
        lod.renderers.assign(old.renderers.begin(), old.renderers.end());
    }
    if (oldLODs.empty())
        return;
    // The first level decides for the whole group: 2 becomes cross fade, 1 becomes percentage, and
    // with another value m_FadeMode keeps what was read before. The modes of later levels are
    // dropped.
    if (oldLODs[0].fadeMode == 2)
        m_FadeMode = kLODFadeModeCrossFade;
    else if (oldLODs[0].fadeMode == 1)
        m_FadeMode = kLODFadeModePercentage;
}

// Loaded data may change whether the group belongs in the registry, so it is taken out and added
// again if it still qualifies.
void LODGroup::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    RemoveFromRegistry();
    if (ShouldBeRegistered())
        AddToRegistry();
    // The index was 0 after the removal above, so a nonzero value means the group has just been
    // added.
    if (m_LODGroupIndex != 0)
    {
        RefreshRecord();
        UnregisterRenderers();
        RegisterRenderers();
    }
}

void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    // Levels beyond the limit are cut from the end, so the first kMaximumLODLevels keep their
    // positions and mask bits.
    if (m_LODs.size() > static_cast<size_t>(kMaximumLODLevels))
        m_LODs.erase(m_LODs.begin() + kMaximumLODLevels, m_LODs.end());
}

void LODGroup::Reset()
{
    Component::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    // Each renderer list frees owned storage under its own label, then the LOD storage goes;
    // storage the arrays do not own is only forgotten.
    if (!m_LODs.HasOutsideStorage())
    {
        for (LOD& lod : m_LODs)
            lod.renderers.ReleaseStorage();
    }
    m_LODs.ReleaseStorage();
}

// Appends three levels without renderers at heights 0.6, 0.3 and 0.1. The list is not cleared
// first, so levels already there would stay in front.
void LODGroup::ResetDefaultLODs()
{
    for (float height : kDefaultLODHeights)
    {
        LOD& lod = m_LODs.emplace_back(kMemDynamicArray);
        lod.screenRelativeHeight = height;
        lod.fadeTransitionWidth = 0.0f;
    }
}

void LODGroup::Deactivate(DeactivateOperation reason)
{
    Component::Deactivate(reason);
    RemoveFromRegistry();
}

// Needs a game object that is active in its hierarchy as well as the group's own enabled flag.
bool LODGroup::ShouldBeRegistered() { return m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy() && m_Enabled; }

void LODGroup::SetEnabled(bool value)
{
    if (m_Enabled == value)
        return;
    // Stored before the registry calls because ShouldBeRegistered reads it.
    m_Enabled = value;
    RemoveFromRegistry();
    if (ShouldBeRegistered())
        AddToRegistry();
}

void LODGroup::AddToRegistry()
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (registry == nullptr)
        return;
    m_LODGroupIndex = registry->AddLODGroup(*this, GetWorldReferencePoint(), true, GetWorldSpaceSize());
    // Linking waits for a valid index, since that index is written into the renderers' nodes. If
    // the registry returns 0 the group stays unregistered and links nothing.
    if (m_LODGroupIndex != 0)
        RegisterRenderers();
}

void LODGroup::RemoveFromRegistry()
{
    if (m_LODGroupIndex == 0)
        return;
    // The nodes are reset to index 0 before the record goes, so none of them names a removed
    // record.
    UnregisterRenderers();
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->RemoveLODGroup(m_LODGroupIndex);
    m_LODGroupIndex = 0;
}

void LODGroup::RefreshRecord()
{
    if (m_LODGroupIndex == 0)
        return;
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->UpdateLODGroup(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

// Links each listed renderer to this group and builds its node mask with one bit per level. A
// renderer in levels 0 and 2 gets 1 from the first listing, then 4 is merged in, giving 5. Expects
// m_LinkedRenderers to be empty, which is why the update paths call UnregisterRenderers first.
void LODGroup::RegisterRenderers()
{
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        // Masking with 7 keeps the shift inside the 8-bit mask: level 3 gives 8, while index 8
        // would wrap round to 1.
        const uint8_t bit = static_cast<uint8_t>(1u << (i & 7u));
        // The list is read by index: linking can load objects.
        for (size_t k = 0; k < m_LODs[i].renderers.size(); ++k)
        {
            Renderer* renderer = ResolveListedRenderer(m_LODs[i].renderers[k].renderer);
            if (renderer == nullptr)
                continue;
            RendererLODGroupLink* linked = renderer->GetLODGroup();
            if (linked == nullptr)
            {
                // The first listing takes the link and writes the whole mask, replacing whatever
                // the node held. Only this branch adds to m_LinkedRenderers, so each renderer
                // appears there once.
                renderer->SetLODGroup(this);
                WriteRendererNodeLOD(*renderer, m_LODGroupIndex, bit, true);
                m_LinkedRenderers.push_back(renderer);
            }
            else if (linked == this)
            {
                // Already linked by an earlier listing, so the bit is added and the earlier ones
                // are kept.
                if (renderer->IsInScene())
                    GetRenderableScene().GetNode(renderer->GetSceneHandle()).lodMask |= bit;
            }
            else
            {
                // Only LOD groups link renderers.
                MORIX_LOG_WARNING_OBJECT(renderer->GetInstanceID(),
                                         "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", renderer->GetName(),
                                         GetName(), static_cast<LODGroup*>(linked)->GetName());
            }
        }
    }
}

// Walks the linked renderers and not the LOD lists, so it also unlinks renderers that the lists no
// longer name. The pointers are followed directly, so a renderer has to leave through
// RemoveRenderer before it is destroyed.
void LODGroup::UnregisterRenderers()
{
    for (Renderer* renderer : m_LinkedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        WriteRendererNodeLOD(*renderer, 0, 0, true);
    }
    m_LinkedRenderers.clear();
}

// Takes a new index and passes it on to the linked renderers' nodes. The masks depend only on
// level positions and are left alone.
void LODGroup::SetLODGroupIndex(uint32_t index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_LinkedRenderers)
        WriteRendererNodeLOD(*renderer, index, 0, false);
}

// Rebuilds the mask from the stored IDs without loading objects or reading nodes. A renderer in no
// level still gets the group's index, but with mask 0.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, int32_t& outIndex, uint8_t& outMask) const
{
    outIndex = static_cast<int32_t>(m_LODGroupIndex);
    outMask = 0;
    const InstanceID id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            if (entry.renderer == id)
            {
                outMask = static_cast<uint8_t>(outMask | (1u << (i & 7u)));
                // One match settles this level; the outer loop goes on, as later levels may list
                // the renderer too.
                break;
            }
        }
    }
}

// Forgets the renderer without touching its link or its node. The last element fills the gap, so
// the order of m_LinkedRenderers is not kept; an unknown renderer changes nothing.
void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t i = 0; i < m_LinkedRenderers.size(); ++i)
    {
        if (m_LinkedRenderers[i] == &renderer)
        {
            m_LinkedRenderers[i] = m_LinkedRenderers.back();
            m_LinkedRenderers.pop_back();
            return;
        }
    }
}

void LODGroup::SetLODs(const dynamic_array<LOD>& lods)
{
    // Clearing m_LODs would also empty the source if the caller passed the group's own list. In
    // that case the copy is skipped, but the record and the links are still refreshed.
    if (&lods != &m_LODs)
    {
        m_LODs.clear();
        m_LODs.reserve(lods.size());
        for (const LOD& source : lods)
        {
            LOD& lod = m_LODs.emplace_back(source.renderers.GetLabel());
            lod.screenRelativeHeight = source.screenRelativeHeight;
            lod.fadeTransitionWidth = source.fadeTransitionWidth;
            lod.renderers.assign(source.renderers.begin(), source.renderers.end());
        }
    }
    if (m_LODGroupIndex != 0)
    {
        RefreshRecord();
        // The lists are already the new ones here. Unlinking still reaches the old renderers
        // because it works from m_LinkedRenderers.
        UnregisterRenderers();
        RegisterRenderers();
    }
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    if (m_LODGroupIndex != 0)
    {
        RefreshRecord();
        UnregisterRenderers();
        RegisterRenderers();
    }
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    if (m_LODGroupIndex != 0)
    {
        RefreshRecord();
        UnregisterRenderers();
        RegisterRenderers();
    }
}

void LODGroup::SetFadeMode(LODFadeMode mode)
{
    if (m_FadeMode == mode)
        return;
    m_FadeMode = mode;
    // The renderer links stay as they are, since node masks do not depend on the fade mode.
    // RefreshRecord does nothing while the group is unregistered.
    RefreshRecord();
}

void LODGroup::SetAnimateCrossFading(bool value)
{
    if (m_AnimateCrossFading == value)
        return;
    m_AnimateCrossFading = value;
    RefreshRecord();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// Scales the size by the largest absolute axis scale, so mirrored objects still get a positive
// factor. A size of 2 under scale (1, -3, 2) gives 6.
float LODGroup::GetWorldSpaceSize() const
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetWorldScaleLossy();
    return m_Size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

// Merges the renderers' current local boxes in the group's space and changes nothing in the group.
// Boxes that are not finite are left out, and with none left the result is the origin and size 1.
void LODGroup::CalculateBounds(Vector3f& outCenter, float& outSize) const
{
    MinMaxAABB bounds = EmptyLODBounds();
    const Matrix4x4f worldToLocal = GroupWorldToLocalMatrix(*this);
    ForEachListedLODRenderer(*this, [&](Renderer& renderer) {
        const AABB local = renderer.GetLocalAABB();
        if (!IsFiniteLODBox(local))
            return;
        Transform* rendering = renderer.GetRenderingTransform();
        const Matrix4x4f toWorld = rendering != nullptr ? rendering->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        // Read from right to left: renderer space to world, then world to the group's local space.
        EncapsulateTransformedBox(bounds, local, worldToLocal * toWorld);
    });
    LODBoundsCenterAndSize(bounds, outCenter, outSize);
}

// Stores the calculated values through the setters, so a registered group also updates its record
// and links.
void LODGroup::RecalculateBounds()
{
    Vector3f center;
    float size = 1.0f;
    CalculateBounds(center, size);
    SetLocalReferencePoint(center);
    SetSize(size);
}

bool LODGroup::IsBoundsOutOfDate() const
{
    Vector3f center;
    float size = 1.0f;
    CalculateBounds(center, size);
    const Vector3f delta = center - m_LocalReferencePoint;
    const float distanceSquared = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    // Squared distance is compared with the squared tolerance, which avoids a square root: an
    // offset of 0.001 gives 1e-6, above 1e-10, so the bounds are out of date. The negated form
    // also makes a NaN count as out of date, because every comparison with NaN is false.
    return !(distanceSquared <= 1e-5f * 1e-5f && std::fabs(m_Size - size) <= 1e-6f);
}

// A negative index passes the count test and sends mask 0, while index 2 sends 4. The group must
// be registered, because the mask is kept under its registry index.
void LODGroup::ForceLOD(int32_t index)
{
    if (index >= GetLODCount())
    {
        MORIX_LOG_WARNING("%s", "SetLODs: Attempting to force a LOD outside the number available LODs");
        return;
    }
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (m_LODGroupIndex == 0 || registry == nullptr)
    {
        MORIX_LOG_WARNING("%s", "SetLODs: Attempting to force a LOD on a disabled LODGroup");
        return;
    }
    registry->SetForcedLODMask(m_LODGroupIndex, index < 0 ? uint8_t(0) : static_cast<uint8_t>(1u << (index & 7)));
}

// Like CalculateBounds, but takes the boxes from the mesh or billboard assets and not from the
// renderers. The result is in the group's local space and stays the inverted empty box when no
// renderer contributes, so callers have to expect that.
void CalculateLODGroupBoundsFromAssets(MinMaxAABB& outBounds, const LODGroup& group)
{
    outBounds = EmptyLODBounds();
    const Matrix4x4f worldToLocal = GroupWorldToLocalMatrix(group);
    ForEachListedLODRenderer(group, [&](Renderer& renderer) {
        AABB local;
        bool found = false;
        if (renderer.IsDerivedFrom(&MeshRenderer::s_TypeRecord))
        {
            MeshFilter* filter = renderer.GetGameObject().QueryComponent<MeshFilter>();
            Object* object = filter != nullptr ? DereferenceInstanceID(filter->GetSharedMeshID()) : nullptr;
            if (object != nullptr && object->IsDerivedFrom(&Mesh::s_TypeRecord))
            {
                const Mesh& mesh = *static_cast<Mesh*>(object);
                const RendererRenderData& data = renderer.GetRenderData();
                // A count of 0 means the renderer draws from the whole mesh; otherwise only its
                // own range of submeshes in the batched mesh counts.
                if (data.staticBatchSubMeshCount == 0)
                {
                    local = mesh.GetBounds();
                    found = true;
                }
                else
                {
                    MinMaxAABB range = EmptyLODBounds();
                    // Clamped to the submeshes that exist: first 4 and count 3 in a mesh of 6
                    // covers 4 and 5. If the range starts past the end, the loop does not run and
                    // the renderer is skipped as empty.
                    const uint32_t end =
                        std::min<uint32_t>(data.staticBatchFirstSubMesh + data.staticBatchSubMeshCount, mesh.GetSubMeshCount());
                    for (uint32_t sub = data.staticBatchFirstSubMesh; sub < end; ++sub)
                        EncapsulateTransformedBox(range, mesh.GetSubMesh(sub).localAABB, Matrix4x4f::identity);
                    if (!IsEmptyLODBounds(range))
                    {
                        local = range.ToAABB();
                        found = true;
                    }
                }
            }
        }
        else if (renderer.IsDerivedFrom(&BillboardRenderer::s_TypeRecord))
        {
            if (const BillboardAsset* asset = static_cast<BillboardRenderer&>(renderer).GetCachedAsset())
            {
                local = asset->GetData().GetLocalBounds();
                found = true;
            }
        }
        // Also drops renderers of other classes and those without a mesh or billboard asset, for
        // which no box was found.
        if (!found || !IsFiniteLODBox(local))
            return;
        Transform* rendering = renderer.GetRenderingTransform();
        const Matrix4x4f toWorld = rendering != nullptr ? rendering->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        EncapsulateTransformedBox(outBounds, local, worldToLocal * toWorld);
    });
}

void LODGroup::InitializeClass() {}

void LODGroup::CleanupClass()
{
    // The earlier services return only if this record is still the installed one; a record
    // installed later is not overwritten.
    if (GetQualitySettingsServices() == &s_LODQualityServices)
        SetQualitySettingsServices(s_PreviousLODQualityServices);
    s_PreviousLODQualityServices = nullptr;
}

namespace
{
void PostInitializeLODGroupClass()
{
    const QualitySettingsServices* current = GetQualitySettingsServices();
    // A second run would otherwise save this record as its own predecessor, and CleanupClass would
    // then put it back in place of the earlier one.
    if (current == &s_LODQualityServices)
        return;
    s_PreviousLODQualityServices = current;
    // Copying keeps the other services of the earlier record working; only the two LOD members are
    // replaced.
    s_LODQualityServices = current != nullptr ? *current : QualitySettingsServices{};
    s_LODQualityServices.SetLODBias = &QualitySetLODBias;
    s_LODQualityServices.SetMaximumLODLevel = &QualitySetMaximumLODLevel;
    SetQualitySettingsServices(&s_LODQualityServices);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(LODGroup);
MORIX_IMPLEMENT_OBJECT_TRANSFER(LODGroup);

void RegisterClass_LODGroup()
{
    // The post-initialize step installs the quality services and the cleanup step takes them out
    // again, so the two have to stay paired.
    RegisterClass<LODGroup>({.className = "LODGroup",
                             .classID = 205,
                             .base = &Component::s_TypeRecord,
                             .initializeClass = &LODGroup::InitializeClass,
                             .postInitializeClass = &PostInitializeLODGroupClass,
                             .cleanupClass = &LODGroup::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(LODGroup);
} // namespace morix
