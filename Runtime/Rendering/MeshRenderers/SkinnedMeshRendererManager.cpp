/*
 * Gives each registered skinned renderer a slot, tracks per slot which renderers need work, and
 * computes their bone and skin matrices. For a slot it caches a record, a flat parent-first list
 * of hierarchy elements that can be evaluated in one pass without visiting the bone objects.
 * Register hands out the slot, RebuildDirtyRecords builds records for dirty slots, and the
 * Calculate methods read clean ones. Records are also chained by the instance ID of a key
 * GameObject, so a hierarchy change at the key drops each record that depends on it. Wherever a
 * dirty bit is set here the record is freed with it, and a successful build clears the bit again.
 * The hierarchy callbacks are static and reach the manager through one global pointer, so
 * Initialize has to run first.
 */
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/SingleBlockAllocation.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix
{
namespace
{
// Set by Initialize and cleared by Cleanup. The hierarchy callbacks do nothing while it is null.
constinit SkinnedMeshRendererManager* s_Manager = nullptr;

// These are named objects because AddArray takes the fill values by address. The -1 matters most:
// it is the end mark of a bucket chain, so an unlinked slot must hold it.
const SkinnedMeshRenderer* const kNoRenderer = nullptr;
const SkinnedBoneRecord* const kNoRecord = nullptr;
const int32_t kNoNext = -1;

// Robert Jenkins' 32-bit integer mix.
uint32_t HashKey(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

int32_t BucketOf(InstanceID key)
{
    // Masking with the count minus one reaches each bucket only if kBucketCount is a power of two.
    // With 8 buckets, for example, the mask is 7 and the low three bits of the hash pick the
    // bucket.
    return static_cast<int32_t>(HashKey(static_cast<uint32_t>(key)) & (SkinnedMeshRendererManager::kBucketCount - 1));
}

Transform* TransformOfID(InstanceID id)
{
    // ID 0 stands for no object and skips the lookup. An object of another type gives null too, so
    // the cast below needs no further check at the call sites.
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Transform::GetStaticTypeRecord()) ? static_cast<Transform*>(object) : nullptr;
}

GameObject* GameObjectOfID(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()) ? static_cast<GameObject*>(object) : nullptr;
}

Transform* OwnTransform(const SkinnedMeshRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

// Not a pure query: a transform that has no hierarchy yet is given one. The pointer is read again
// afterwards, so false means that there is still no hierarchy to index.
bool HasHierarchy(Transform* transform)
{
    if (transform == nullptr)
        return false;
    if (transform->GetHierarchy() == nullptr)
        transform->EnsureHierarchy();
    return transform->GetHierarchy() != nullptr;
}

// Maps a changed hierarchy element back to the renderer on its GameObject. The result is null when
// the element has no transform, the transform has no GameObject or there is no skinned renderer on
// it.
SkinnedMeshRenderer* RendererOfElement(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

bool MeshHasBoneWeights(const Mesh* mesh) { return mesh != nullptr && !mesh->GetBoneWeights().empty(); }

// An unused bone's box keeps its starting values, minimum at +infinity and maximum at -infinity.
// Such a box must not reach the centre calculation, where infinity plus minus infinity gives NaN.
// All three components have to match.
bool IsUnusedBoneMin(const Vector3f& v)
{
    const float inf = std::numeric_limits<float>::infinity();
    return v.x == inf && v.y == inf && v.z == inf;
}
bool IsUnusedBoneMax(const Vector3f& v)
{
    const float inf = -std::numeric_limits<float>::infinity();
    return v.x == inf && v.y == inf && v.z == inf;
}

// Scratch of up to 2,000 bytes on the stack, else "TempAlloc".
template<class T, size_t kStackCount = 2000 / sizeof(T)>
class BoneScratch
{
public:
    // For int32_t the default limit is 2000 / 4 = 500 elements: a count of 500 stays on the stack
    // and 501 goes to the allocator. Both places are aligned to at least 16 bytes. Elements of
    // plain types start uninitialised, so callers write before they read.
    explicit BoneScratch(size_t count)
        : m_Data(count <= kStackCount
                     ? m_Stack
                     : static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T))))
    {
    }
    ~BoneScratch()
    {
        if (m_Data != m_Stack)
            MORIX_FREE(kMemTempAlloc, m_Data);
    }
    // A copy would carry an m_Data that points into the other object's stack array, or free the
    // same heap block twice.
    BoneScratch(const BoneScratch&) = delete;
    BoneScratch& operator=(const BoneScratch&) = delete;
    T* Data() { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    alignas(16) T m_Stack[kStackCount];
    T* m_Data;
};
} // namespace

// ---- Life cycle.

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    // Init comes before the arrays are added. The dirty set is the one added with true, and
    // Register relies on that: it sets no dirty bit itself, yet a new slot has to be picked up by
    // RebuildDirtyRecords.
    m_Slots.Init();
    m_Slots.AddBitSet(&m_RecordDirty, &m_RecordDirtyCount, true);
    m_Slots.AddBitSet(&m_Visible, &m_VisibleCount, false);
    m_Slots.AddBitSet(&m_UpdateWhenOffscreen, &m_UpdateWhenOffscreenCount, false);
    m_Slots.AddBitSet(&m_NeedsUpdate, &m_NeedsUpdateCount, false);
    m_Slots.AddBitSet(&m_UpdateThisFrame, &m_UpdateThisFrameCount, false);
    m_Slots.AddArray(sizeof(SkinnedMeshRenderer*), reinterpret_cast<void**>(&m_Renderers), &kNoRenderer, &kNoRenderer);
    m_Slots.AddArray(sizeof(SkinnedBoneRecord*), reinterpret_cast<void**>(&m_Records), &kNoRecord, &kNoRecord);
    m_Slots.AddArray(sizeof(int32_t), reinterpret_cast<void**>(&m_RecordNext), &kNoNext, &kNoNext);
    ResetIndexBuckets(m_RecordBuckets);
}

// Frees the records directly, without unlinking chains or clearing interest bits, because the
// buckets go away too and Cleanup has already unregistered both systems. Renderers that outlive
// the manager get slot -1, so their later calls see them as unregistered. The arrays are removed
// in the reverse of the order they were added.
SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    for (int32_t slot = 0; slot < m_Slots.GetCount(); ++slot)
    {
        if (m_Records != nullptr && m_Records[slot] != nullptr)
            MORIX_FREE(kMemDefault, m_Records[slot]);
        if (m_Renderers != nullptr && m_Renderers[slot] != nullptr)
            m_Renderers[slot]->SetManagerSlot(-1);
    }
    m_Slots.RemoveValueArray(reinterpret_cast<void**>(&m_RecordNext));
    m_Slots.RemoveValueArray(reinterpret_cast<void**>(&m_Records));
    m_Slots.RemoveValueArray(reinterpret_cast<void**>(&m_Renderers));
    m_Slots.RemoveBitArray(&m_UpdateThisFrame);
    m_Slots.RemoveBitArray(&m_NeedsUpdate);
    m_Slots.RemoveBitArray(&m_UpdateWhenOffscreen);
    m_Slots.RemoveBitArray(&m_Visible);
    m_Slots.RemoveBitArray(&m_RecordDirty);
    m_Slots.Destroy();
}

void SkinnedMeshRendererManager::Initialize()
{
    if (s_Manager != nullptr)
        return;
    // The global is set before the hooks and systems are registered, because the hierarchy
    // callbacks find the manager through it.
    s_Manager = MORIX_NEW(SkinnedMeshRendererManager, kMemDefault);
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
    {
        sync->SetPerFrameHook(kRendererSkinnedMesh, &BeginFrameUpdate);
        sync->RegisterRendererType(kRendererSkinnedMesh, &TransformChangedJob, &CreateTransformJobData, &CreateSingleTransformJobData,
                                   &FinishTransformJobs);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        // Two systems watch two kinds of transform. This one is for the renderer's own transform,
        // where a new hierarchy makes the record's hierarchy pointer and element indices stale.
        // The key system below also listens for parent, child and destruction changes, because the
        // parent links stored in a record depend on them.
        s_Manager->m_RendererSystem = dispatch->RegisterSystem(kHierarchyChangeNewHierarchy, &OnRendererHierarchyChanged);
        s_Manager->m_KeySystem = dispatch->RegisterSystem(kHierarchyChangeNewHierarchy | kHierarchyChangeChildrenChanged |
                                                              kHierarchyChangeParentChanged | kHierarchyChangeDestroyed,
                                                          &OnKeyHierarchyChanged);
    }
}

void SkinnedMeshRendererManager::Cleanup()
{
    SkinnedMeshRendererManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        // The systems are unregistered while the manager still exists, since their handles are
        // stored in it. The global is cleared before the delete, so Get never returns an object
        // that is being destroyed.
        dispatch->UnregisterSystem(manager->m_KeySystem);
        dispatch->UnregisterSystem(manager->m_RendererSystem);
    }
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->SetPerFrameHook(kRendererSkinnedMesh, nullptr);
    s_Manager = nullptr;
    MORIX_DELETE(manager, kMemDefault);
}

SkinnedMeshRendererManager* SkinnedMeshRendererManager::Get() { return s_Manager; }

// ---- Slots and flags.

void SkinnedMeshRendererManager::SetBit(uint32_t* words, int32_t& count, int32_t slot, bool on)
{
    // Slot 37 is word 37 >> 5 = 1 and bit 37 & 31 = 5. The count moves only when the bit flips, so
    // setting a bit twice does not count it twice. Change bits through this method, as
    // RebuildDirtyRecords and PrepareSkinnedRenderers rely on the counts.
    uint32_t& word = words[uint32_t(slot) >> 5];
    const uint32_t mask = 1u << (uint32_t(slot) & 31u);
    if (((word & mask) != 0) == on)
        return;
    word ^= mask;
    count += on ? 1 : -1;
}

void SkinnedMeshRendererManager::Register(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerSlot() != -1)
        return;
    const uint32_t index = m_Slots.Allocate();
    // When no slot can be had the renderer keeps slot -1, and the other methods then ignore it.
    if (index == SlotAllocator::kInvalidIndex)
        return;
    const int32_t slot = static_cast<int32_t>(index);
    // The slot is stored in the renderer before the flags are set, because RefreshNeedsUpdate asks
    // the renderer for it.
    renderer.SetManagerSlot(slot);
    m_Renderers[slot] = &renderer;
    SetBit(m_UpdateWhenOffscreen, m_UpdateWhenOffscreenCount, slot, renderer.GetUpdateWhenOffscreen());
    RefreshNeedsUpdate(renderer);
}

void SkinnedMeshRendererManager::Unregister(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    // The record goes first: removing it reads m_Renderers[slot] to clear the renderer's interest
    // bit, and after Free the slot may belong to another renderer.
    RemoveRecord(slot);
    m_Slots.Free(static_cast<uint32_t>(slot));
    renderer.SetManagerSlot(-1);
}

void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    SetBit(m_Visible, m_VisibleCount, slot, visible);
    RefreshNeedsUpdate(renderer);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value)
{
    const int32_t slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    // A record stores whether bone bounds are used and has room for them only if they were wanted
    // when it was built, so it cannot outlive a change of this flag. The record is dropped even
    // when the value is the same, and RefreshRendererFlags therefore also forces a rebuild.
    InvalidateRecord(renderer);
    SetBit(m_UpdateWhenOffscreen, m_UpdateWhenOffscreenCount, slot, value);
    RefreshNeedsUpdate(renderer);
}

void SkinnedMeshRendererManager::RefreshRendererFlags(SkinnedMeshRenderer& renderer)
{
    SetUpdateWhenOffscreen(renderer, renderer.GetUpdateWhenOffscreen());
}

void SkinnedMeshRendererManager::OnRootBoneChanged(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerSlot() < 0)
        return;
    InvalidateRecord(renderer);
    RefreshNeedsUpdate(renderer);
}

void SkinnedMeshRendererManager::RefreshNeedsUpdate(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    // Any one of the three conditions is enough. A renderer that is hidden and has the offscreen
    // flag off still needs updates if it has a root bone, since its bounds then follow another
    // transform.
    const bool needs = TestBit(m_Visible, slot) || TestBit(m_UpdateWhenOffscreen, slot) || renderer.GetRootBoneID() != 0;
    SetBit(m_NeedsUpdate, m_NeedsUpdateCount, slot, needs);
}

void SkinnedMeshRendererManager::InvalidateRecord(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerSlot();
    if (slot < 0)
        return;
    // RemoveRecord does not touch the dirty bit, so both steps are needed. Without the bit the
    // slot would count as clean but have no record, and RebuildDirtyRecords would pass it by.
    SetBit(m_RecordDirty, m_RecordDirtyCount, slot, true);
    RemoveRecord(slot);
}

void SkinnedMeshRendererManager::SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    const int32_t slot = renderer.GetManagerSlot();
    // Patches the box in place, which avoids a rebuild. With no clean record there is nothing to
    // patch, and the next build copies the renderer's stored box in FillRecordHeader.
    if (slot < 0 || TestBit(m_RecordDirty, slot) || m_Records[slot] == nullptr)
        return;
    m_Records[slot]->localAABB = bounds;
}

// Null means that the caller has to work without a record, either because the slot is out of range
// or because it is dirty. The pointer is good until the record is next removed, so do not keep it
// across hierarchy changes.
const SkinnedBoneRecord* SkinnedMeshRendererManager::GetCleanRecord(int32_t slot) const
{
    if (slot < 0 || slot >= m_Slots.GetCount() || TestBit(m_RecordDirty, slot))
        return nullptr;
    return m_Records[slot];
}

void SkinnedMeshRendererManager::PrepareSkinnedRenderers(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* out)
{
    dynamic_array<SkinnedMeshRenderer*> collected(kMemTempAlloc);
    // An upper bound, because a slot with both bits is counted twice. With 3 visible and 2
    // offscreen slots, one of them shared, room is made for 5 and at most 4 are added.
    collected.reserve(static_cast<size_t>(m_UpdateWhenOffscreenCount + m_VisibleCount));
    for (int32_t slot = 0; slot < m_Slots.GetCount(); ++slot)
    {
        if (!TestBit(m_Visible, slot) && !TestBit(m_UpdateWhenOffscreen, slot))
            continue;
        SkinnedMeshRenderer* renderer = m_Renderers[slot];
        // Comparing the two booleans picks one side of the split: renderers without cloth when
        // withoutCloth is true, those with cloth when it is false.
        if (renderer != nullptr && (renderer->GetCloth() == nullptr) == withoutCloth)
            collected.push_back(renderer);
    }
    // Nothing collected leaves `out` as it was, not emptied, so a caller that reuses its array
    // must clear it first.
    if (collected.empty())
        return;
    SkinnedMeshRenderer::UpdateSkinnedMeshes(withoutCloth, collected.data(), static_cast<int32_t>(collected.size()));
    if (out != nullptr)
        out->assign(collected.begin(), collected.end());
}

void SkinnedMeshRendererManager::CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const
{
    // Appends to `out` without clearing it. The slots are chosen by the same two bits as in
    // PrepareSkinnedRenderers.
    for (int32_t slot = 0; slot < m_Slots.GetCount(); ++slot)
    {
        if (!TestBit(m_Visible, slot) && !TestBit(m_UpdateWhenOffscreen, slot))
            continue;
        SkinnedMeshRenderer* renderer = m_Renderers[slot];
        if (renderer != nullptr && renderer->GetCloth() != nullptr)
            out.push_back(renderer);
    }
}

// ---- Record bookkeeping.

void SkinnedMeshRendererManager::SetKeyInterest(InstanceID key, bool on)
{
    // The key is looked up by ID because a record may outlive its GameObject. If the key is gone,
    // or has no hierarchy, there is no interest bit left to change.
    GameObject* gameObject = GameObjectOfID(key);
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (m_KeySystem < 0 || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), m_KeySystem, on);
}

void SkinnedMeshRendererManager::SetRendererInterest(SkinnedMeshRenderer& renderer, bool on)
{
    Transform* transform = OwnTransform(renderer);
    if (m_RendererSystem < 0 || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), m_RendererSystem, on);
}

// Expects a slot that holds no record, since the old pointer would be overwritten without being
// freed. Dirty slots meet this. The record belongs to the manager from here on.
void SkinnedMeshRendererManager::InsertRecord(int32_t slot, SkinnedBoneRecord* record)
{
    m_Records[slot] = record;
    const int32_t bucket = BucketOf(record->keyInstanceID);
    bool keyShared = false;
    // A bucket can mix different keys, so the IDs are compared as well. The interest bit on the
    // key's element is shared by the records of that key and is set when the first one arrives.
    // This slot is not linked yet and cannot find itself.
    for (int32_t other = m_RecordBuckets[bucket]; other != -1; other = m_RecordNext[other])
    {
        if (m_Records[other] != nullptr && m_Records[other]->keyInstanceID == record->keyInstanceID)
        {
            keyShared = true;
            break;
        }
    }
    if (!keyShared)
        SetKeyInterest(record->keyInstanceID, true);
    SetRendererInterest(*m_Renderers[slot], true);
    m_RecordNext[slot] = m_RecordBuckets[bucket];
    m_RecordBuckets[bucket] = slot;
}

void SkinnedMeshRendererManager::RemoveRecord(int32_t slot)
{
    SkinnedBoneRecord* record = m_Records[slot];
    if (record == nullptr)
        return;
    const InstanceID key = record->keyInstanceID;
    const int32_t bucket = BucketOf(key);
    bool keyShared = false;
    // Points at whichever integer leads to the current slot, the bucket head or a predecessor's
    // next, so both are unlinked the same way. In the chain 7, 3, 5, removing 3 writes 5 into the
    // next of 7. The walk then goes on to the end, because a later record may still share the key.
    int32_t* link = &m_RecordBuckets[bucket];
    while (*link != -1)
    {
        const int32_t at = *link;
        if (at == slot)
        {
            *link = m_RecordNext[at];
            continue;
        }
        if (m_Records[at] != nullptr && m_Records[at]->keyInstanceID == key)
            keyShared = true;
        link = &m_RecordNext[at];
    }
    m_RecordNext[slot] = -1;
    // The key's interest ends with its last record. Clearing it earlier would leave the remaining
    // records of that key without notice of changes.
    if (!keyShared)
        SetKeyInterest(key, false);
    if (m_Renderers[slot] != nullptr)
        SetRendererInterest(*m_Renderers[slot], false);
    // The record's arrays lie in the same block, so this one call frees them too. No destructor
    // runs, so a record must not come to own anything else.
    MORIX_FREE(kMemDefault, record);
    m_Records[slot] = nullptr;
}

// Drops the records of one key in a single walk and marks their slots dirty for a rebuild. The
// link moves on only past records that stay. After a removal it already leads to the next slot.
void SkinnedMeshRendererManager::RemoveRecordsForKey(GameObject& key)
{
    const InstanceID id = key.GetInstanceID();
    int32_t* link = &m_RecordBuckets[BucketOf(id)];
    while (*link != -1)
    {
        const int32_t at = *link;
        SkinnedBoneRecord* record = m_Records[at];
        if (record == nullptr || record->keyInstanceID != id)
        {
            link = &m_RecordNext[at];
            continue;
        }
        SetBit(m_RecordDirty, m_RecordDirtyCount, at, true);
        if (m_Renderers[at] != nullptr)
            SetRendererInterest(*m_Renderers[at], false);
        MORIX_FREE(kMemDefault, record);
        m_Records[at] = nullptr;
        *link = m_RecordNext[at];
        m_RecordNext[at] = -1;
    }
    // The key's bit is cleared once, after the walk, since no record with this key is left by
    // then.
    if (Transform* transform = key.QueryTransform(); transform != nullptr && transform->GetHierarchy() != nullptr && m_KeySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), m_KeySystem, false);
}

void SkinnedMeshRendererManager::OnRendererHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    SkinnedMeshRendererManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = RendererOfElement(handles[i]);
        if (renderer == nullptr || renderer->GetManagerSlot() < 0)
            continue;
        // The record holds the old hierarchy's pointer and element indices, so it has to go before
        // anything evaluates it again.
        SetBit(manager->m_RecordDirty, manager->m_RecordDirtyCount, renderer->GetManagerSlot(), true);
        manager->RemoveRecord(renderer->GetManagerSlot());
    }
}

void SkinnedMeshRendererManager::OnKeyHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    SkinnedMeshRendererManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy != nullptr ? handles[i].hierarchy->transforms[handles[i].index] : nullptr;
        if (GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr)
            manager->RemoveRecordsForKey(*gameObject);
    }
}

// ---- Record builds.

void SkinnedMeshRendererManager::RebuildDirtyRecords()
{
    if (m_RecordDirtyCount == 0)
        return;
    // A failed build leaves the bit set, so that slot is tried again on the next call. A slot can
    // therefore stay dirty for long, and the Calculate methods must cope without its record.
    for (int32_t slot = 0; slot < m_Slots.GetCount(); ++slot)
    {
        if (TestBit(m_RecordDirty, slot))
            RebuildRecord(slot);
    }
}

void SkinnedMeshRendererManager::RebuildRecord(int32_t slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[slot];
    // The record copies the renderer's stored box, so the build waits until that box is up to
    // date.
    if (renderer == nullptr || renderer->GetDirtyAABB())
        return;
    const Mesh* mesh = renderer->GetCachedMesh();
    // Bind poses without a bone list mean that the pose comes from the animator. In the other
    // cases the bone list is used, even when it is empty. CalculateBoneMatrices makes the same
    // choice, and the two have to agree.
    if (!renderer->GetBones().empty() || mesh == nullptr || mesh->GetBindposes().empty())
        BuildBoneRecord(slot);
    else
        BuildAnimatorRecord(slot);
}

// Expects the renderer's own transform and its actual root bone to exist and share a hierarchy,
// which both builders check first. The counts start at zero and the builders fill them in
// afterwards, so anything they set before this call would be lost.
void SkinnedMeshRendererManager::FillRecordHeader(SkinnedBoneRecord& record, SkinnedMeshRenderer& renderer, const Transform* key) const
{
    const Mesh* mesh = renderer.GetCachedMesh();
    // No mesh counts as skinned. A mesh without bone weights does not, and it then keeps the root
    // scale unless there is cloth, and never uses bone bounds.
    const bool skinned = mesh == nullptr || MeshHasBoneWeights(mesh);
    record.fromAnimator = 0;
    record.dropRootScale = (skinned || renderer.GetCloth() != nullptr) ? 1 : 0;
    record.useBoneBounds = (renderer.GetUpdateWhenOffscreen() && skinned) ? 1 : 0;
    record.anyBoneFound = 0;
    const Transform* own = OwnTransform(renderer);
    record.hierarchy = own->GetHierarchy();
    record.rendererIndex = own->GetElementIndex();
    record.rootBoneIndex = renderer.GetActualRootBone()->GetElementIndex();
    record.transformCount = 0;
    record.boneCount = 0;
    record.boneBoundsCount = 0;
    record.localAABB = renderer.GetStoredAABB();
    const GameObject* keyObject = key != nullptr ? key->GetGameObjectPtr() : nullptr;
    record.keyInstanceID = keyObject != nullptr ? keyObject->GetInstanceID() : 0;
}

// The used bones' boxes of a record, as centre and extent, with the transform entry each bone
// reads (`entryOf(bone)`); boxes the mesh marks unused are left out.
template<class EntryOf>
void FillBoneBounds(SkinnedBoneRecord& record, const dynamic_array<MinMaxAABB>& boneBounds, int32_t count, EntryOf entryOf)
{
    for (int32_t k = 0; k < count; ++k)
    {
        const MinMaxAABB& box = boneBounds[size_t(k)];
        if (IsUnusedBoneMin(box.m_Min) || IsUnusedBoneMax(box.m_Max))
            continue;
        // The boxes are packed without gaps, so a box's position is not its bone's index. If bone
        // 1 of three is unused, bone 2 gets position 1 and floats 6 to 11. A box from -1 to 3 on
        // one axis is stored as centre 1 and extent 2.
        const int32_t at = record.boneBoundsCount++;
        record.boneBoundsEntries[at] = entryOf(k);
        const Vector3f center = (box.m_Min + box.m_Max) * 0.5f;
        const Vector3f extent = (box.m_Max - box.m_Min) * 0.5f;
        float* out = record.boneBounds + size_t(at) * 6;
        out[0] = center.x;
        out[1] = center.y;
        out[2] = center.z;
        out[3] = extent.x;
        out[4] = extent.y;
        out[5] = extent.z;
    }
}

namespace
{
// The transform entries of a bone record: every found bone's element and its ancestors, each
// ancestor before its descendants, numbered from 1 (entry 0 is world space) into
// entryOfElement (-1 for elements outside the record) and listed in order. Returns the entry
// count.
int32_t FlattenBoneAncestors(const TransformHierarchy& hierarchy, BoneScratch<int32_t>& elements, size_t boneCount,
                             BoneScratch<int32_t>& entryOfElement, BoneScratch<int32_t>& order)
{
    const uint32_t capacity = hierarchy.capacity;
    for (uint32_t e = 0; e < capacity; ++e)
        entryOfElement[e] = -1;
    BoneScratch<int32_t> stack(capacity);
    int32_t next = 1;
    // Climbs from each bone to the first ancestor already numbered, then numbers the climbed
    // elements from the top down. With bones 4 and 9, where 9 is under 4 and 4 under 0, the first
    // climb gives element 0 entry 1 and element 4 entry 2. The second gives element 9 entry 3, and
    // the result is 4.
    for (size_t b = 0; b < boneCount; ++b)
    {
        int32_t element = elements[b];
        // Skips bones that were not found and those already numbered, as a repeated bone or as an
        // ancestor of an earlier one.
        if (element < 0 || entryOfElement[uint32_t(element)] != -1)
            continue;
        int32_t depth = 0;
        while (element >= 0 && entryOfElement[uint32_t(element)] == -1 && depth < int32_t(capacity))
        {
            stack[size_t(depth++)] = element;
            entryOfElement[uint32_t(element)] = -2; // visited, entry pending
            element = hierarchy.parentIndices[element];
        }
        while (depth > 0)
        {
            const int32_t popped = stack[size_t(--depth)];
            entryOfElement[uint32_t(popped)] = next;
            order[size_t(next)] = popped;
            ++next;
        }
    }
    return next;
}

// A bone record and its arrays (parent entries and transform indices per entry, the entry of
// each bone, the bounds' entries and boxes) in one block; null when it cannot be had.
SkinnedBoneRecord* AllocateBoneRecord(int32_t transformCount, size_t boneCount, int32_t boundsCapacity)
{
    // The variables are reserved by address, and Allocate fills them in once the total size is
    // known. They are read only after it succeeds.
    SkinnedBoneRecord* record = nullptr;
    SingleBlockMember members[6];
    SingleBlockAllocation block(members, 6);
    block.Reserve(reinterpret_cast<uintptr_t>(&record), -1, 1, sizeof(SkinnedBoneRecord), alignof(SkinnedBoneRecord));
    int32_t* parentEntries = nullptr;
    int32_t* transformIndices = nullptr;
    int32_t* boneToEntry = nullptr;
    int32_t* boundsEntries = nullptr;
    float* bounds = nullptr;
    block.Reserve(reinterpret_cast<uintptr_t>(&parentEntries), -1, size_t(transformCount), sizeof(int32_t), 4);
    block.Reserve(reinterpret_cast<uintptr_t>(&transformIndices), -1, size_t(transformCount), sizeof(int32_t), 4);
    block.Reserve(reinterpret_cast<uintptr_t>(&boneToEntry), -1, boneCount, sizeof(int32_t), 4);
    block.Reserve(reinterpret_cast<uintptr_t>(&boundsEntries), -1, size_t(boundsCapacity), sizeof(int32_t), 4);
    block.Reserve(reinterpret_cast<uintptr_t>(&bounds), -1, size_t(boundsCapacity) * 6, sizeof(float), 16);
    if (block.Allocate(kMemDefault) == nullptr)
        return nullptr;
    // The record is constructed before its pointers are set, because construction would overwrite
    // them.
    new (record) SkinnedBoneRecord();
    record->parentEntries = parentEntries;
    record->transformIndices = transformIndices;
    record->boneToEntry = boneToEntry;
    record->boneBoundsEntries = boundsEntries;
    record->boneBounds = bounds;
    return record;
}
} // namespace

// Returns false without changing the slot, which then stays dirty. Nothing is allocated for the
// record until the checks have passed.
bool SkinnedMeshRendererManager::BuildBoneRecord(int32_t slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[slot];
    Transform* own = OwnTransform(renderer);
    Transform* root = renderer.GetActualRootBone();
    // The record has one hierarchy pointer for its element indices, so the renderer, its root bone
    // and the bones found must all live in that hierarchy.
    if (!HasHierarchy(own) || !HasHierarchy(root) || own->GetHierarchy() != root->GetHierarchy())
        return false;
    TransformHierarchy& hierarchy = *own->GetHierarchy();
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    const size_t boneCount = bones.size();

    // Elements of the bones (-1 for none), and the key: the lowest common ancestor of the root
    // bone and every found bone.
    BoneScratch<int32_t> elements(boneCount == 0 ? 1 : boneCount);
    Transform* key = root;
    for (size_t b = 0; b < boneCount; ++b)
    {
        elements[b] = -1;
        Transform* bone = TransformOfID(bones[b].GetInstanceID());
        if (bone == nullptr)
            continue;
        if (!HasHierarchy(bone) || bone->GetHierarchy() != &hierarchy)
            return false;
        elements[b] = bone->GetElementIndex();
        // Moves the key up until the bone lies under it. With the root bone at a spine and a bone
        // in a leg, the key rises to their shared hips. Earlier bones stay below it, as the key
        // only ever moves up.
        while (key != nullptr && !bone->IsChildOf(*key))
            key = key->GetParent();
    }

    // Flatten: ancestors before descendants, entry 0 for world space.
    const uint32_t capacity = hierarchy.capacity;
    BoneScratch<int32_t> entryOfElement(capacity);
    // One more than the capacity, since entries count from 1 and each element could be in the
    // record.
    BoneScratch<int32_t> order(capacity + 1);
    const int32_t transformCount = FlattenBoneAncestors(hierarchy, elements, boneCount, entryOfElement, order);

    // Bone bounds.
    int32_t boundsCapacity = 0;
    Mesh* mesh = renderer.GetCachedMesh();
    if (renderer.GetUpdateWhenOffscreen())
    {
        if (mesh == nullptr)
            return false;
        if (MeshHasBoneWeights(mesh))
        {
            // FillBoneBounds reads one box per bone, so the number of boxes has to equal the
            // number of bones.
            if (!mesh->CheckBoneIndices(static_cast<int32_t>(boneCount)) || mesh->GetBoneBounds().size() != boneCount)
                return false;
            boundsCapacity = static_cast<int32_t>(boneCount);
        }
    }

    SkinnedBoneRecord* record = AllocateBoneRecord(transformCount, boneCount, boundsCapacity);
    if (record == nullptr)
        return false;
    FillRecordHeader(*record, renderer, key);
    record->transformCount = transformCount;
    record->boneCount = static_cast<int32_t>(boneCount);
    // Entry 0 has no element behind it. Its values are placeholders that EvaluateRecord skips,
    // because its loop starts at 1.
    record->parentEntries[0] = 0;
    record->transformIndices[0] = 0;
    for (int32_t entry = 1; entry < transformCount; ++entry)
    {
        const int32_t element = order[size_t(entry)];
        const int32_t parent = hierarchy.parentIndices[element];
        record->transformIndices[entry] = element;
        // The flattening takes in the whole chain above a bone, so a parent has an entry and it is
        // lower than this one. An element at the top of the hierarchy hangs from entry 0.
        record->parentEntries[entry] = parent >= 0 ? entryOfElement[uint32_t(parent)] : 0;
    }
    int32_t* boneToEntry = record->boneToEntry;
    for (size_t b = 0; b < boneCount; ++b)
    {
        // A bone that was not found reads entry 0, the start matrix. That is the identity for bone
        // matrices, the same as the fallback path in CalculateBoneMatrices.
        boneToEntry[b] = elements[b] >= 0 ? entryOfElement[uint32_t(elements[b])] : 0;
        if (elements[b] >= 0)
            record->anyBoneFound = 1;
    }
    if (record->useBoneBounds && boundsCapacity > 0)
    {
        FillBoneBounds(*record, mesh->GetBoneBounds(), boundsCapacity, [&](int32_t k) { return boneToEntry[k]; });
    }
    InsertRecord(slot, record);
    SetBit(m_RecordDirty, m_RecordDirtyCount, slot, false);
    return true;
}

bool SkinnedMeshRendererManager::BuildAnimatorRecord(int32_t slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[slot];
    Mesh* mesh = renderer.GetCachedMesh();
    const int32_t boneCount = mesh != nullptr ? static_cast<int32_t>(mesh->GetBindposes().size()) : 0;
    AnimatorPoseJobData pose;
    if (!renderer.FillAnimatorPoseJobData(pose, boneCount, false, 1, 0))
        return false;
    Transform* own = OwnTransform(renderer);
    const TransformHierarchyHandle animator = pose.animatorTransform;
    // The key is the animator's transform here, not a common ancestor of bones, as this kind of
    // record has no bone list.
    Transform* key = animator.hierarchy != nullptr ? animator.hierarchy->transforms[animator.index] : nullptr;
    if (!HasHierarchy(own) || key == nullptr || key->GetHierarchy() != own->GetHierarchy())
        return false;
    // The record's root bone is an element of the renderer's hierarchy: a root bone elsewhere
    // would index the wrong one.
    Transform* root = renderer.GetActualRootBone();
    if (!HasHierarchy(root) || root->GetHierarchy() != own->GetHierarchy())
        return false;
    int32_t boundsCapacity = 0;
    if (renderer.GetUpdateWhenOffscreen() && (mesh == nullptr || MeshHasBoneWeights(mesh)))
    {
        if (mesh == nullptr || !mesh->CheckBoneIndices(boneCount) || mesh->GetBoneBounds().size() != size_t(boneCount))
            return false;
        boundsCapacity = boneCount;
    }
    SkinnedBoneRecord* record = nullptr;
    int32_t* boundsEntries = nullptr;
    float* bounds = nullptr;
    AnimatorPoseJobData* ownPose = nullptr;
    SingleBlockMember members[4];
    SingleBlockAllocation block(members, 4);
    // There are no parent, element or bone arrays in this block, so EvaluateRecord must not be run
    // on an animator record that has transform entries.
    block.Reserve(reinterpret_cast<uintptr_t>(&record), -1, 1, sizeof(SkinnedBoneRecord), alignof(SkinnedBoneRecord));
    block.Reserve(reinterpret_cast<uintptr_t>(&boundsEntries), -1, size_t(boundsCapacity), sizeof(int32_t), 4);
    block.Reserve(reinterpret_cast<uintptr_t>(&bounds), -1, size_t(boundsCapacity) * 6, sizeof(float), 16);
    block.Reserve(reinterpret_cast<uintptr_t>(&ownPose), -1, 1, sizeof(AnimatorPoseJobData), alignof(AnimatorPoseJobData));
    if (block.Allocate(kMemDefault) == nullptr)
        return false;
    new (record) SkinnedBoneRecord();
    record->boneBoundsEntries = boundsEntries;
    record->boneBounds = bounds;
    FillRecordHeader(*record, renderer, key);
    // Set after FillRecordHeader, which writes 0 here.
    record->fromAnimator = 1;
    // With bone bounds there is one entry for the animator and one per bone, so 20 bones give 21.
    // Without them no entries are needed.
    record->transformCount = record->useBoneBounds ? boneCount + 1 : 0;
    // Zero although the mesh has bones: a request for one or more matrices through this record
    // then fails the count check before it can read the absent bone array.
    record->boneCount = 0;
    // The pose is copied into the record's own block, because `pose` ends with this method while
    // the record lives on.
    record->animatorPose = new (ownPose) AnimatorPoseJobData(pose);
    if (record->useBoneBounds)
    {
        // The animator's transform is entry 0, bone k entry k + 1.
        FillBoneBounds(*record, mesh->GetBoneBounds(), boundsCapacity, [](int32_t k) { return k + 1; });
    }
    InsertRecord(slot, record);
    SetBit(m_RecordDirty, m_RecordDirtyCount, slot, false);
    return true;
}

// ---- Bone and skin matrices.

namespace
{
// The first three rows of the local matrix's columns: R(q) e_x s_x, R(q) e_y s_y, R(q) e_z s_z
// and the position, the quaternion taken as unit length.
inline void LocalTRSColumns(const TransformTRS& trs, float (&columns)[4][3])
{
    const float x = trs.rotation.x, y = trs.rotation.y, z = trs.rotation.z, w = trs.rotation.w;
    const float sx = trs.scale.x, sy = trs.scale.y, sz = trs.scale.z;
    // Each column carries its own axis scale, so scale applies before rotation. The identity
    // rotation gives sx, sy and sz on the diagonal. A quarter turn about y, with y and w near
    // 0.7071, sends the x axis to (0, 0, -sx). A quaternion that is not of unit length would
    // distort the result.
    columns[0][0] = (1.0f - 2.0f * (y * y + z * z)) * sx;
    columns[0][1] = 2.0f * (x * y + w * z) * sx;
    columns[0][2] = 2.0f * (x * z - w * y) * sx;
    columns[1][0] = 2.0f * (x * y - w * z) * sy;
    columns[1][1] = (1.0f - 2.0f * (x * x + z * z)) * sy;
    columns[1][2] = 2.0f * (y * z + w * x) * sy;
    columns[2][0] = 2.0f * (x * z + w * y) * sz;
    columns[2][1] = 2.0f * (y * z - w * x) * sz;
    columns[2][2] = (1.0f - 2.0f * (x * x + y * y)) * sz;
    columns[3][0] = trs.position.x;
    columns[3][1] = trs.position.y;
    columns[3][2] = trs.position.z;
}
} // namespace

// Expands the three-row columns to a full matrix by adding the bottom row 0, 0, 0, 1. The result
// is relative to the element's parent, not to the world.
void ComputeLocalTRSMatrix(const TransformHierarchy& hierarchy, int32_t element, Matrix4x4f& out)
{
    float columns[4][3];
    LocalTRSColumns(hierarchy.localTRS[element], columns);
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out.Get(row, column) = columns[column][row];
        out.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
}

// Fills one matrix per entry, so `scratch` needs room for transformCount of them. With no entries
// it writes nothing. The start matrix is carried down to each entry: the identity gives world
// matrices, another matrix gives that matrix times world.
void SkinnedMeshRendererManager::EvaluateRecord(const SkinnedBoneRecord& record, const Matrix4x4f& start, Matrix4x4f* scratch)
{
    if (record.transformCount <= 0)
        return;
    scratch[0] = start;
    float columns[4][3];
    for (int32_t i = 1; i < record.transformCount; ++i)
    {
        // The local values are read from the hierarchy at each call, so a bone that merely moves
        // needs no new record.
        LocalTRSColumns(record.hierarchy->localTRS[record.transformIndices[i]], columns);
        // Parents have lower entries than their children, so the parent's matrix is already final
        // here and one forward pass is enough.
        MultiplyMatrixByAffineColumns(scratch[record.parentEntries[i]].m_Data, columns, scratch[i].m_Data);
    }
}

bool SkinnedMeshRendererManager::CalculateBoneMatrices(const SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count)
{
    const Mesh* mesh = renderer.GetCachedMesh();
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    if (bones.empty() && mesh != nullptr && !mesh->GetBindposes().empty())
    {
        // The pose job writes to `out`. If the job cannot run, its data is destroyed here. After
        // the call to AnimatorPoseJob it is not touched again by this method.
        AnimatorPoseJobData* data = const_cast<SkinnedMeshRenderer&>(renderer).CreateAnimatorPoseJobData(out, count, false, 1);
        const AnimationModuleInterface* animation = GetAnimationInterface();
        if (data == nullptr || animation == nullptr || animation->AnimatorPoseJob == nullptr)
        {
            DestroyAnimatorPoseJobData(data);
            return false;
        }
        animation->AnimatorPoseJob(data);
        return true;
    }
    if (const SkinnedBoneRecord* record = GetCleanRecord(renderer.GetManagerSlot()))
    {
        // A record with fewer bones than requested fails outright and leaves `out` untouched,
        // rather than filling part of it.
        if (record->boneCount < count)
            return false;
        // 31 matrices of 64 bytes take 1,984 bytes, just within the stack budget. Larger skeletons
        // use the temporary allocator.
        BoneScratch<Matrix4x4f, 31> scratch(size_t(record->transformCount > 0 ? record->transformCount : 1));
        EvaluateRecord(*record, Matrix4x4f::Identity(), scratch.Data());
        for (int32_t b = 0; b < count; ++b)
            out[b] = scratch[size_t(record->boneToEntry[b])];
        // False when no bone was found, though `out` has been filled with the start matrix by
        // then. Callers should go by the return value.
        return record->anyBoneFound != 0;
    }
    // Without a clean record the bones are looked up one at a time, which gives the same matrices
    // more slowly. This path also serves renderers whose bones span several hierarchies, for which
    // no record can be built.
    if (count <= 0 || bones.size() < size_t(count))
        return false;
    bool anyFound = false;
    for (int32_t b = 0; b < count; ++b)
    {
        Transform* bone = TransformOfID(bones[size_t(b)].GetInstanceID());
        if (bone == nullptr)
        {
            out[b] = Matrix4x4f::Identity();
            continue;
        }
        bone->GetLocalToWorldMatrixInto(out[b]);
        anyFound = true;
    }
    return anyFound;
}

bool SkinnedMeshRendererManager::CalculateSkinMatrices(const SkinnedMeshRenderer& renderer, const Matrix4x4f& root,
                                                       const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    const Mesh* mesh = renderer.GetCachedMesh();
    const bool meshHasBones = mesh != nullptr && !mesh->GetBindposes().empty();
    const SkinnedBoneRecord* record = GetCleanRecord(renderer.GetManagerSlot());
    // A mesh with bind poses but no bone list takes its pose from the animator, so it goes to
    // CalculateBoneMatrices below even if it has a clean record.
    if (record != nullptr && (!renderer.GetBones().empty() || !meshHasBones))
    {
        if (record->boneCount < count)
            return false;
        BoneScratch<Matrix4x4f, 31> scratch(size_t(record->transformCount > 0 ? record->transformCount : 1));
        // Starting from `root` folds it into each bone through the chain. The loop then needs one
        // product per bone, where the path below needs two.
        EvaluateRecord(*record, root, scratch.Data());
        for (int32_t b = 0; b < count; ++b)
        {
            const Matrix4x4f& bone = scratch[size_t(record->boneToEntry[b])];
            out[b] = bindPoses != nullptr ? bone * bindPoses[b] : bone;
        }
        return record->anyBoneFound != 0;
    }
    // Here `out` first holds the plain bone matrices and is then rewritten in place as root * bone
    // * bind pose, the same product as above. Null bind poses leave that factor out.
    if (!CalculateBoneMatrices(renderer, out, count))
        return false;
    for (int32_t b = 0; b < count; ++b)
        out[b] = root * (bindPoses != nullptr ? out[b] * bindPoses[b] : out[b]);
    return true;
}
} // namespace morix
