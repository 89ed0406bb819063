/*
 * Deletes loaded objects that nothing in use reaches, by mark and sweep over a snapshot of the
 * instance ID map. Run takes four phases in a fixed order: the table of entries is built and its
 * first roots marked, the unmarked rest is indexed by instance ID, references are followed from
 * the roots, and entries still unmarked are deleted. The root list, the ID mapping and the
 * marker's pending stack all address entries by their position in that table. References found in
 * native fields, by root callbacks and by the managed liveness walk meet in MarkReachable.
 */
#include "Runtime/Assets/UnusedAssetCollector.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/ScriptComponentServices.h"

namespace morix
{
namespace
{
// The reference walk reads references as the file reads do, with the collection's own bit.
constexpr TransferOptionFlags kMarkingTransferFlags = static_cast<TransferOptionFlags>(0x02002000u);
// The last of the global managers' slots; the level managers are marked per loaded scene.
constexpr int kLastGlobalManagerSlot = 23;

double ElapsedMilliseconds(uint64_t startTicks) { return static_cast<double>(TicksToNanoseconds(GetWallClockTicks() - startTicks)) / 1e6; }

// The classes the collection tells apart, looked up once per collection; a class this build
// does not have stays null and never matches.
struct CollectionClasses
{
    const TypeRecord* scriptComponent = nullptr;
    const TypeRecord* assetBundle = nullptr;

    CollectionClasses()
    {
        if (GetTypeRegistryPtr() == nullptr)
            return;
        scriptComponent = FindTypeByName("MonoBehaviour");
        assetBundle = FindTypeByName("AssetBundle");
    }
};

bool IsOfClass(const Object& object, const TypeRecord* type) { return type != nullptr && object.IsDerivedFrom(type); }

class MarkReferenceFunctor : public PPtrRemapFunctor
{
public:
    explicit MarkReferenceFunctor(UnusedAssetCollector::Marker& marker) : m_Marker(marker) {}
    // Marks each reference the transfer presents and hands the same ID back, so the walk
    // substitutes nothing in the object.
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        UnusedAssetCollector::MarkReachable(instanceID, m_Marker);
        return instanceID;
    }

private:
    UnusedAssetCollector::Marker& m_Marker;
};

// The liveness walk's report: the engine objects behind the managed objects scripts reach.
void MarkManagedObjects(void* const* scriptObjects, int32_t count, void* userData)
{
    // userData is the marker that MarkObjects gave to beginLivenessWalk. What is marked here lands
    // on its pending stack and is visited by the loop there.
    UnusedAssetCollector::Marker& marker = *static_cast<UnusedAssetCollector::Marker*>(userData);
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->getInstanceIDOfScriptObject == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        UnusedAssetCollector::MarkReachable(hooks->getInstanceIDOfScriptObject(scriptObjects[i]), marker);
}
} // namespace

void UnloadUnusedAssets(bool includeManagedReferences)
{
    UnusedAssetCollector collector(includeManagedReferences);
    collector.Run();
}

// Entry point for root callbacks, which receive the marker as an untyped pointer. A null state is
// ignored.
void MarkUnusedAssetReachable(void* markingState, InstanceID instanceID)
{
    if (markingState != nullptr)
        UnusedAssetCollector::MarkReachable(instanceID, *static_cast<UnusedAssetCollector::Marker*>(markingState));
}

UnusedAssetCollector::Marker::Marker(UnusedAssetCollector& collector) : m_Collector(collector), m_Pending(kMemDynamicArray) {}

// Takes the newest index first. With this explicit stack in place of recursion, a long chain of
// references does not deepen the call stack. index is left unchanged when nothing is pending.
bool UnusedAssetCollector::Marker::Pop(int32_t& index)
{
    if (m_Pending.empty())
        return false;
    index = m_Pending.back();
    m_Pending.pop_back();
    return true;
}

UnusedAssetCollector::UnusedAssetCollector(bool includeManagedReferences)
    : m_Entries(kMemTempAlloc)
    , m_RootIndices(kMemDynamicArray)
    , m_Mapping(kMemTempAlloc)
    , m_IncludeManagedReferences(includeManagedReferences)
{
}

void UnusedAssetCollector::Run()
{
    const uint64_t start = GetWallClockTicks();
    FindLiveObjects();
    CreateObjectMapping();
    MarkObjects();
    DeleteObjects();
    const double total = ElapsedMilliseconds(start);
    const InstanceIDMap* map = GetInstanceIDMap();
    const int32_t now = map != nullptr ? static_cast<int32_t>(map->GetCount()) : 0;
    // The first number is the net drop in the map's count over the whole run: 21 objects before
    // and 14 after print 7.
    LogPrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", m_InitialObjectCount - now, now);
    LogPrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n", total,
              m_PhaseMilliseconds[0], m_PhaseMilliseconds[1], m_PhaseMilliseconds[2], m_PhaseMilliseconds[3]);
}

// Sets the mark that spares the entry from deletion and returns whether its references are to be
// followed. An object of a no-follow class is kept itself, yet what only it refers to stays
// unmarked and is deleted.
bool UnusedAssetCollector::MarkEntry(int32_t index)
{
    Entry& entry = m_Entries[static_cast<size_t>(index)];
    entry.bits |= Entry::kMarkedBit;
    return !GetNoFollowClassSet().Contains(entry.GetTypeIndex());
}

void UnusedAssetCollector::AddRoot(int32_t index)
{
    if (MarkEntry(index))
        m_RootIndices.push_back(index);
}

void UnusedAssetCollector::FindLiveObjects()
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    m_InitialObjectCount = static_cast<int32_t>(map->GetCount());
    const uint64_t start = GetWallClockTicks();
    m_CheckedObjectCount = map->GetCount();

    m_Entries.reserve(map->GetCount());
    map->ForEach([this](InstanceID, Object* object) {
        if (object == nullptr)
            return;
        uint32_t bits = object->GetCachedTypeIndex() & Entry::kTypeIndexMask;
        if (object->IsPersistent())
            bits |= Entry::kPersistentBit;
        if ((object->GetHideFlags() & kHideFlagKeepLoaded) != 0)
            bits |= Entry::kKeepLoadedBit;
        m_Entries.push_back(Entry{object, bits});
    });

    const CollectionClasses classes;
    // A removed entry is replaced by the last one, which is then classified in its place.
    size_t index = 0;
    while (index < m_Entries.size())
    {
        const Entry& entry = m_Entries[index];
        const Object& object = *entry.object;
        bool remove = false;
        bool root = false;
        bool decided = false;
        if (!entry.IsPersistent())
        {
            // Scene game objects and transforms leave the table: they are neither deleted nor
            // visited, and a reference to one finds no candidate. Their other components stay in
            // it as roots and so hold the assets the scene uses.
            if (object.IsDerivedFrom(GameObject::GetStaticTypeRecord()) || object.IsDerivedFrom(Transform::GetStaticTypeRecord()))
                remove = decided = true;
            else if (IsOfClass(object, classes.scriptComponent))
            {
                // A script component on no game object is left undecided: without the keep-loaded
                // flag it becomes a candidate like an ordinary asset.
                if (static_cast<const Component&>(object).GetGameObjectPtr() != nullptr)
                    root = decided = true;
            }
            else if (object.IsDerivedFrom(Component::GetStaticTypeRecord()))
                root = decided = true;
        }
        // Persistent objects arrive here whatever their class, so the parts of a prefab are plain
        // candidates. An asset bundle is taken out of the table, and so not deleted here, even
        // when its keep-loaded flag is not set.
        if (!decided)
        {
            if (IsOfClass(object, classes.assetBundle))
                remove = true;
            else if (entry.IsKeptLoaded())
                root = true;
        }
        if (remove)
        {
            // Only positions from index onwards change, so root indices already stored stay valid.
            // With five entries, removing position 1 moves the entry at 4 there, and the next pass
            // classifies it at position 1.
            m_Entries[index] = m_Entries.back();
            m_Entries.pop_back();
            continue;
        }
        if (root)
            AddRoot(static_cast<int32_t>(index));
        ++index;
    }
    m_PhaseMilliseconds[0] = ElapsedMilliseconds(start);
}

void UnusedAssetCollector::CreateObjectMapping()
{
    const uint64_t start = GetWallClockTicks();
    size_t candidates = 0;
    for (const Entry& entry : m_Entries)
        candidates += entry.IsMarked() ? 0 : 1;
    // One allocation for every candidate, made before the first insertion.
    m_Mapping.reserve(candidates);
    // The mapping stores table positions, so m_Entries must not be reordered from here on. Entries
    // already marked are left out: looking one up fails as it does for an unknown ID, which is
    // right because it needs no second visit.
    for (size_t index = 0; index < m_Entries.size(); ++index)
    {
        if (!m_Entries[index].IsMarked())
            m_Mapping.insert(m_Entries[index].object->GetInstanceID(), static_cast<int32_t>(index));
    }
    m_PhaseMilliseconds[1] = ElapsedMilliseconds(start);
}

int32_t UnusedAssetCollector::FindCandidate(InstanceID instanceID) const
{
    if (instanceID == 0)
        return -1;
    IntHashMap<InstanceID, int32_t>::const_iterator found = m_Mapping.find(instanceID);
    if (found == m_Mapping.end())
        return -1;
    const int32_t index = found->value();
    // An entry marked after the mapping was built is still in it, so the bit is tested again.
    // Refusing marked entries also ends cycles: if A refers to B and B back to A, the second
    // meeting with A gives -1 and nothing is pushed.
    return m_Entries[static_cast<size_t>(index)].IsMarked() ? -1 : index;
}

// Adds to the root list, so it must run before MarkObjects copies the list's size into the
// counter. Later finds go through MarkReachable instead.
void UnusedAssetCollector::MarkRoot(InstanceID instanceID, UnusedAssetCollector& collector)
{
    const int32_t index = collector.FindCandidate(instanceID);
    if (index >= 0)
        collector.AddRoot(index);
}

void UnusedAssetCollector::MarkReachable(InstanceID instanceID, Marker& marker)
{
    UnusedAssetCollector& collector = marker.GetCollector();
    const int32_t index = collector.FindCandidate(instanceID);
    if (index >= 0 && collector.MarkEntry(index))
        marker.Push(index);
}

// Hands a managed object to the open liveness walk, which reports engine objects back through
// MarkManagedObjects. It does nothing without an object, a walk or the hook.
void UnusedAssetCollector::GiveManagedObjectToWalk(void* scriptObject, void* markerPointer)
{
    Marker& marker = *static_cast<Marker*>(markerPointer);
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (scriptObject != nullptr && marker.managedWalk != nullptr && hooks != nullptr && hooks->livenessWalkFromRoot != nullptr)
        hooks->livenessWalkFromRoot(scriptObject, marker.managedWalk);
}

void UnusedAssetCollector::VisitReferences(Marker& marker, int32_t index)
{
    Object& object = *m_Entries[static_cast<size_t>(index)].object;
    const bool persistent = m_Entries[static_cast<size_t>(index)].IsPersistent();
    const TypeRecord* type = object.GetTypeRecord();
    // The exact type is compared, here and below, so a class derived from GameObject or Transform
    // takes the general transfer walk at the end.
    if (type == GameObject::GetStaticTypeRecord())
    {
        if (persistent)
        {
            const GameObject& gameObject = static_cast<const GameObject&>(object);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                if (Component* component = gameObject.GetComponentPtrAtIndex(i))
                    MarkReachable(component->GetInstanceID(), marker);
        }
        return;
    }
    if (type == Transform::GetStaticTypeRecord())
    {
        const Transform& transform = static_cast<const Transform&>(object);
        // Links are followed both up and down, so reaching one transform of a prefab spreads to
        // its parents, its children and, through the game objects, their components.
        if (persistent && transform.GetGameObjectPtr() != nullptr)
            MarkReachable(transform.GetGameObjectPtr()->GetInstanceID(), marker);
        for (const Transform* child : transform.GetChildrenInternal())
            if (child != nullptr)
                MarkReachable(child->GetInstanceID(), marker);
        if (transform.GetParent() != nullptr)
            MarkReachable(transform.GetParent()->GetInstanceID(), marker);
        return;
    }
    const TypeRecord* scriptComponentType = GetTypeRegistryPtr() != nullptr ? FindTypeByName("MonoBehaviour") : nullptr;
    if (type != nullptr && type == scriptComponentType)
    {
        const Component& component = static_cast<const Component&>(object);
        if (persistent && component.GetGameObjectPtr() != nullptr)
            MarkReachable(component.GetGameObjectPtr()->GetInstanceID(), marker);
        // Without a managed walk (no scripting runtime) its serialized references are walked.
        if (m_IncludeManagedReferences && marker.managedWalk != nullptr)
        {
            const ScriptComponentServices* scripts = GetScriptComponentServices();
            if (scripts != nullptr && scripts->getScriptInstanceID != nullptr)
                MarkReachable(scripts->getScriptInstanceID(component), marker);
            // The managed walk stands in for the serialized references, so the transfer below is
            // skipped. Without the forEachManagedObject service only the component's own script
            // object is handed over.
            if (scripts != nullptr && scripts->forEachManagedObject != nullptr)
                scripts->forEachManagedObject(component, &GiveManagedObjectToWalk, &marker);
            else
                GiveManagedObjectToWalk(ManagedObjectHandle::GetScriptObject(component.GetScriptObjectHandle()), &marker);
            return;
        }
    }
    // Every other class: every reference its transfer routine presents.
    MarkReferenceFunctor functor(marker);
    PPtrRemapTransfer walk(kMarkingTransferFlags, functor, false);
    object.VirtualTransfer(walk);
}

void UnusedAssetCollector::MarkObjects()
{
    const uint64_t start = GetWallClockTicks();
    for (int slot = 0; slot <= kLastGlobalManagerSlot; ++slot)
        if (Object* manager = GetGameManagerByIndexUnchecked(slot))
            MarkRoot(manager->GetInstanceID(), *this);
    // What finished asset requests from bundles hold.
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
    {
        dynamic_array<InstanceID> requested(kMemTempAlloc);
        registry->CollectLoadAssetOperationObjects(requested);
        for (InstanceID instanceID : requested)
            MarkRoot(instanceID, *this);
    }

    Marker marker(*this);
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    const bool managed = m_IncludeManagedReferences && hooks != nullptr && hooks->beginLivenessWalk != nullptr;
    if (managed)
        marker.managedWalk = hooks->beginLivenessWalk(static_cast<int32_t>(m_Entries.size()), &MarkManagedObjects, &marker);

    // Set once the root list is complete. The callbacks and the statics walk below push on the
    // marker instead, so this count stays in step with the list.
    m_RootCounter.store(static_cast<int32_t>(m_RootIndices.size()), std::memory_order_release);
    GetEngineCallbacks().collectUnusedAssetRoots.Invoke(&marker);
    if (marker.managedWalk != nullptr && hooks->livenessWalkFromStatics != nullptr)
        hooks->livenessWalkFromStatics(marker.managedWalk);

    int32_t index = 0;
    for (;;)
    {
        // Counts down through the list: three roots give 2, 1, 0 and then -1. The pass that gets
        // -1 still drains the pending stack, so what callbacks pushed is visited even when there
        // are no roots.
        const int32_t root = m_RootCounter.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (root >= 0)
            VisitReferences(marker, m_RootIndices[static_cast<size_t>(root)]);
        while (marker.Pop(index))
            VisitReferences(marker, index);
        if (root < 0)
            break;
    }
    // The walk stays open until the loop is done, because visiting script components feeds it.
    if (marker.managedWalk != nullptr && hooks->endLivenessWalk != nullptr)
        hooks->endLivenessWalk(marker.managedWalk);
    marker.managedWalk = nullptr;
    m_PhaseMilliseconds[2] = ElapsedMilliseconds(start);

    // Compared before deletion, which changes the count itself. An object made during marking has
    // no entry, so it is left alone, and the run still goes on to delete what it found unmarked.
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map != nullptr && map->GetCount() != m_CheckedObjectCount)
        MORIX_LOG_ERROR("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
}

void UnusedAssetCollector::DeleteObjects()
{
    const uint64_t start = GetWallClockTicks();
    const CollectionClasses classes;
    dynamic_array<InstanceID> unused(kMemTempAlloc);
    dynamic_array<InstanceID> scriptComponents(kMemTempAlloc);
    for (const Entry& entry : m_Entries)
    {
        if (entry.IsMarked())
            continue;
        // IDs are gathered before any notification or deletion runs, so the later steps do not
        // depend on the object pointers in the entries.
        unused.push_back(entry.object->GetInstanceID());
        if (IsOfClass(*entry.object, classes.scriptComponent))
            scriptComponents.push_back(entry.object->GetInstanceID());
    }
    const ScriptComponentServices* scripts = GetScriptComponentServices();
    if (scripts != nullptr && scripts->notifyBeforeUnload != nullptr)
    {
        // Each component is looked up again by ID, and one that has left the map by then is
        // skipped.
        for (InstanceID instanceID : scriptComponents)
            if (Object* component = FindInInstanceIDMap(instanceID, false))
                scripts->notifyBeforeUnload(*component);
    }
    DeleteObjectsBatch(unused.data(), unused.size());
    m_DeletedObjectCount = static_cast<int32_t>(unused.size());
    m_PhaseMilliseconds[3] = ElapsedMilliseconds(start);
}
} // namespace morix
