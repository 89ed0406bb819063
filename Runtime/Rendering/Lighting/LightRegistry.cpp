/*
 * Keeps the active lights in a circular list threaded through nodes the lights own, and shares
 * falloff tables between lights by hash. Adding a light also marks its transform as watched under
 * the registry's system id, and UpdateChangedLights later collects the changed transforms and
 * updates their lights. Shared tables sit in an array that is sorted only when a lookup needs it;
 * the registry holds its own reference to each. RefreshAllLights bypasses the list and walks the
 * object map instead.
 */
#include "Runtime/Rendering/Lighting/LightRegistry.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
LightRegistry* s_Registry = nullptr;

// Passed to RegisterSystem, so a new parent or sibling order is asked for as well as a move.
constexpr TransformChangeKind kAllTransformChanges = kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale |
                                                     kTransformChangeBounds | kTransformChangeParent | kTransformChangeSiblingOrder |
                                                     kTransformChangeAnimation;

bool AreAllZero(const float* samples)
{
    // The three groups of four and the last value, as realtime GI packs them.
    for (int i = 0; i < 4; ++i)
        if (samples[i] + samples[i + 4] + samples[i + 8] != 0.0f || samples[i] != 0.0f || samples[i + 4] != 0.0f || samples[i + 8] != 0.0f)
            return false;
    return samples[12] == 0.0f;
}

void SetTransformWatched(Light& light, int32_t system, bool on)
{
    // The system id is negative until the dispatch has accepted the registry, and there is then
    // nothing to set.
    if (system < 0 || light.GetGameObjectPtr() == nullptr)
        return;
    if (Transform* transform = light.GetGameObjectPtr()->QueryTransform())
        transform->SetSystemInterested(system, on);
}
} // namespace

LightRegistry* GetLightRegistry() { return s_Registry; }

LightRegistry::LightRegistry() : m_Tables(kMemRenderer)
{
    // The head links to itself, so an empty list needs no null checks and walks stop at once.
    m_Head.next = &m_Head;
    m_Head.prev = &m_Head;
    float samples[kLightFalloffSampleCount];
    GetDefaultFalloffSamples(samples);
    m_DefaultTable = LightFalloffTable::Create(samples);
    EnsureTransformSystem();
}

LightRegistry::~LightRegistry()
{
    // Lights still linked are left unlinked: the registry's list goes away.
    while (m_Head.next != &m_Head)
    {
        LightListNode* node = m_Head.next;
        m_Head.next = node->next;
        // Null links make IsLinked false; otherwise adding the light to a later registry would
        // write through pointers into this destroyed head.
        node->next = nullptr;
        node->prev = nullptr;
    }
    // Drops only the registry's references; lights that took their own through GetFalloffTable
    // must release those themselves.
    for (LightFalloffTable* table : m_Tables)
        table->Release();
    m_Tables.ReleaseStorage();
    m_DefaultTable->Release();
    if (m_TransformSystem >= 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->UnregisterSystem(m_TransformSystem);
}

void LightRegistry::Create()
{
    if (s_Registry == nullptr)
        s_Registry = MORIX_NEW(LightRegistry, kMemRenderer);
}

void LightRegistry::Destroy()
{
    LightRegistry* registry = s_Registry;
    // Cleared before the delete, so GetLightRegistry returns null while the destructor runs.
    s_Registry = nullptr;
    MORIX_DELETE(registry, kMemRenderer);
}

void LightRegistry::EnsureTransformSystem()
{
    // Called from the constructor and again from AddLight, so a dispatch that did not exist at
    // first is picked up later, and registration happens once.
    if (m_TransformSystem >= 0)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        m_TransformSystem = dispatch->RegisterSystem(kAllTransformChanges);
}

void LightRegistry::AddLight(Light& light)
{
    LightListNode& node = light.GetRegistryNode();
    // A light added twice is taken out first, which keeps the count right and moves it to the
    // newest place, last in ForEachLight.
    if (node.IsLinked())
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
        --m_LightCount;
    }
    node.light = &light;
    node.next = m_Head.next;
    node.prev = &m_Head;
    m_Head.next->prev = &node;
    m_Head.next = &node;
    ++m_LightCount;
    EnsureTransformSystem();
    SetTransformWatched(light, m_TransformSystem, true);
}

void LightRegistry::RemoveLight(Light& light)
{
    LightListNode& node = light.GetRegistryNode();
    if (!node.IsLinked())
        return;
    // Neighbours are joined before the node's own links are cleared, as those links are what reach
    // them.
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.next = nullptr;
    node.prev = nullptr;
    --m_LightCount;
    SetTransformWatched(light, m_TransformSystem, false);
}

bool LightRegistry::IsLightUpToDate(const Light& light) const
{
    if (!light.GetRegistryNode().IsLinked())
        return false;
    // Without a system or a game object no change can be recorded for the light, so it counts as
    // up to date.
    if (m_TransformSystem < 0 || light.GetGameObjectPtr() == nullptr)
        return true;
    const Transform* transform = light.GetGameObjectPtr()->QueryTransform();
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return true;
    // Each system owns one bit of the element's 64-bit change mask: system 3 tests the value 8.
    const uint64_t bit = uint64_t(1) << m_TransformSystem;
    return (transform->GetHierarchy()->elementChanged[transform->GetElementIndex()] & bit) == 0;
}

void LightRegistry::UpdateChangedLights()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_TransformSystem < 0)
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    if (dispatch->GetChangedTransforms(m_TransformSystem, handles) == 0)
        return;
    for (const TransformHierarchyHandle& handle : handles)
    {
        // The handle names a slot in its hierarchy, and the slot may hold no transform.
        Transform* transform = handle.hierarchy->transforms[handle.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        if (Light* light = gameObject->QueryComponent<Light>())
            light->UpdateFromTransform();
    }
}

void LightRegistry::GetAllLights(dynamic_array<Light*>& out) const
{
    out.clear();
    ForEachLight([&out](Light& light) { out.push_back(&light); });
}

void LightRegistry::GetLights(LightType type, int32_t layer, dynamic_array<Light*>& out) const
{
    out.clear();
    // Only the low five bits of layer count, which keeps the shift in range: layer 33 tests bit 1.
    const uint32_t layerBit = uint32_t(1) << (static_cast<uint32_t>(layer) & 31u);
    ForEachLight([&](Light& light) {
        const LightRenderData& data = light.GetLightData();
        if (data.type == type && (static_cast<uint32_t>(data.cullingMask) & layerBit) != 0)
            out.push_back(&light);
    });
}

// Every path adds a reference before returning, so the caller must release the table in each case,
// the default one included.
LightFalloffTable* LightRegistry::GetFalloffTable(const float* samples)
{
    if (samples == nullptr || AreAllZero(samples))
    {
        m_DefaultTable->AddRef();
        return m_DefaultTable;
    }
    const LightFalloffHash hash = HashFalloffSamples(samples);
    // Samples equal to the default by hash share its table, which is kept outside m_Tables.
    if (hash == m_DefaultTable->GetHash())
    {
        m_DefaultTable->AddRef();
        return m_DefaultTable;
    }
    // The binary search below needs hash order, which the last insertion may have broken.
    if (m_NeedsSort)
        SortFalloffTables();
    LightFalloffTable** found =
        std::lower_bound(m_Tables.begin(), m_Tables.end(), hash,
                         [](const LightFalloffTable* table, const LightFalloffHash& key) { return table->GetHash() < key; });
    if (found != m_Tables.end() && (*found)->GetHash() == hash)
    {
        (*found)->AddRef();
        return *found;
    }
    LightFalloffTable* table = LightFalloffTable::Create(samples);
    // The array keeps the reference made by Create, which the destructor releases; the AddRef
    // below is the caller's. Appending leaves the order broken until the next lookup sorts, so a
    // run of new tables does not have to insert in place.
    m_Tables.push_back(table);
    m_NeedsSort = true;
    m_TablesChanged = true;
    table->AddRef();
    return table;
}

void LightRegistry::SortFalloffTables()
{
    if (m_Tables.size() > 1)
    {
        std::sort(m_Tables.begin(), m_Tables.end(),
                  [](const LightFalloffTable* a, const LightFalloffTable* b) { return a->GetHash() < b->GetHash(); });
        // Equal hashes are now neighbours, and kept counts the entries retained at the front. For
        // hashes A, A, B the second A is released, B moves to index 1 and the array shrinks to 2.
        size_t kept = 1;
        for (size_t i = 1; i < m_Tables.size(); ++i)
        {
            if (m_Tables[i]->GetHash() == m_Tables[kept - 1]->GetHash())
                m_Tables[i]->Release();
            else
                m_Tables[kept++] = m_Tables[i];
        }
        m_Tables.resize_uninitialized(kept);
    }
    m_NeedsSort = false;
}

void RefreshAllLights()
{
    // Collected first: a refresh may touch the map (halo and flare entries).
    dynamic_array<InstanceID> lights(kMemTempAlloc);
    if (const InstanceIDMap* map = GetInstanceIDMap())
    {
        LockObjectRegistry();
        // Only ids are gathered while the lock is held; the refreshes run after it is released.
        map->ForEach([&lights](int32_t instanceID, Object* object) {
            if (object != nullptr && object->IsDerivedFrom(&Light::s_TypeRecord))
                lights.push_back(instanceID);
        });
        UnlockObjectRegistry();
    }
    for (InstanceID instanceID : lights)
        if (Object* object = FindInInstanceIDMap(instanceID, false))
            static_cast<Light*>(object)->RefreshLightData();
}
} // namespace morix
