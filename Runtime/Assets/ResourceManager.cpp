/*
 * Answers path lookups from an ordered multimap and dependency lookups from an array sorted by
 * instance ID. Transfer moves the multimap through a temporary array of pairs and sorts the
 * dependency records after a read, because FindDependencies searches by halves. Loading and
 * collecting share WalkDepthFirst and differ in the callbacks they pass: enter chooses which
 * records are expanded and so ends cycles, while arrive acts on each dependency met.
 */
#include "Runtime/Assets/ResourceManager.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"

namespace morix
{
namespace
{
// One "pair" of the stored "map": the path and the object.
using ContainerEntry = TransferPair<String, PPtr<Object>>;

// The class of the object without loading it: its own when in memory, else the one its file
// records.
const TypeRecord* ClassWithoutLoading(InstanceID instanceID)
{
    if (const Object* object = FindInInstanceIDMap(instanceID, false))
        return object->GetTypeRecord();
    // Without a store the class stays unknown; the null makes the scripts pass skip the ID and
    // leave it to the second pass.
    ObjectStore* store = GetObjectStorePtr();
    return store != nullptr ? store->ClassOfInstanceID(instanceID) : nullptr;
}

// The depth-first walk of both dependency walks, on a stack of its own: enter(ID) answers the
// record whose dependencies are to be visited next (null to go no deeper); arrive(ID) runs for
// each dependency, in order, before it is entered.
template<class Enter, class Arrive>
void WalkDepthFirst(InstanceID root, Enter enter, Arrive arrive)
{
    // A record being visited and the index of its next dependency. The records lie in the
    // manager's table, so the table must not change during a walk.
    struct Frame
    {
        const ResourceManager_Dependency* record;
        size_t next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    if (const ResourceManager_Dependency* record = enter(root))
        stack.push_back(Frame{record, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next == frame.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The index advances before the push below, which may move the stack's storage and leave
        // the frame reference dangling.
        const InstanceID dependency = frame.record->m_Dependencies[frame.next++].GetInstanceID();
        // With A listing B and C, and B listing D, the calls come in the order B, D, C; the root
        // is not announced.
        arrive(dependency);
        if (const ResourceManager_Dependency* record = enter(dependency))
            stack.push_back(Frame{record, 0});
    }
}
} // namespace

template<class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

MORIX_IMPLEMENT_TYPE_RECORD(ResourceManager);

ResourceManager::ResourceManager(MemoryLabel label) : GlobalGameManager(label), m_DependentAssets(kMemResource) {}

ResourceManager::~ResourceManager() = default;

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The container moves as an array of pairs; a read that finds no stored container keeps
    // the current entries.
    dynamic_array<ContainerEntry> entries(kMemTempAlloc);
    entries.reserve(m_Container.size());
    for (const Container::value_type& entry : m_Container)
        entries.push_back(
            ContainerEntry{String(entry.first.c_str(), entry.first.length(), kMemResource), PPtr<Object>::FromInstanceID(entry.second)});
    transfer.TransferWithTypeString(entries, "m_Container", "map");
    if constexpr (TransferFunction::IsReading())
    {
        m_Container.clear();
        // The end hint places a pair behind equal keys already inserted, so duplicates keep their
        // stored order, and keys arriving in ascending order need no search.
        for (ContainerEntry& entry : entries)
            m_Container.emplace_hint(m_Container.end(), String(entry.first.c_str(), entry.first.length(), kMemResource),
                                     entry.second.GetInstanceID());
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsApplyingResults())
        {
            // Written back by position: the entries were filled in container order and only the
            // IDs change, so the nth pair still belongs to the nth entry and the key order holds.
            size_t index = 0;
            for (Container::value_type& entry : m_Container)
                entry.second = entries[index++].second.GetInstanceID();
        }
    }
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ResourceManager);

void ResourceManager::SortDependentAssets()
{
    // Stable, so records with equal IDs keep their stored order and FindDependencies returns the
    // first one stored.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                         return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
                     });
}

// An unknown path gives an empty range, which callers can loop over without a check.
ResourceManager::Range ResourceManager::FindPath(const String& path) const { return m_Container.equal_range(AssignLowercase(path)); }

ResourceManager::Range ResourceManager::AllEntries() const { return Range(m_Container.begin(), m_Container.end()); }

const ResourceManager_Dependency* ResourceManager::FindDependencies(InstanceID instanceID) const
{
    const ResourceManager_Dependency* position =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                         [](const ResourceManager_Dependency& record, InstanceID key) { return record.m_Object.GetInstanceID() < key; });
    // The search stops at the first ID not below the key, which may be a different one: among 10,
    // 20, 30 the key 20 finds its record, while 25 stops at 30 and gives null.
    if (position == m_DependentAssets.end() || position->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return position;
}

void ResourceManager::LoadDependenciesPass(InstanceID instanceID, bool scriptsOnly) const
{
    const TypeRecord* scriptType = scriptsOnly && GetTypeRegistryPtr() != nullptr ? FindTypeByName("MonoScript") : nullptr;
    IntHashMap<InstanceID, bool> visited(kMemTempAlloc);
    // A visited ID, or one without a record, is neither expanded nor added.
    auto enter = [&](InstanceID id) -> const ResourceManager_Dependency* {
        if (visited.contains(id))
            return nullptr;
        const ResourceManager_Dependency* record = FindDependencies(id);
        // Marked before its dependencies are visited, so when A needs B and B needs A, the second
        // arrival at A goes no deeper.
        if (record != nullptr)
            visited.insert(id, true);
        return record;
    };
    auto load = [&](InstanceID dependency) {
        // The filter restricts loading only; the walk still passes through other classes, so a
        // script listed beneath a material is found. If the script class or the dependency's class
        // is unknown, nothing is loaded in this pass.
        if (scriptsOnly)
        {
            const TypeRecord* type = ClassWithoutLoading(dependency);
            if (scriptType == nullptr || type == nullptr || !TypeRecord::IsDerivedFrom(type, scriptType))
                return;
        }
        // A dependency shared by several records arrives here once for each, so those already in
        // memory are passed over.
        if (FindInInstanceIDMap(dependency, false) == nullptr)
            LoadObjectByInstanceID(dependency);
    };
    WalkDepthFirst(instanceID, enter, load);
}

void ResourceManager::LoadDependencies(InstanceID instanceID) const
{
    // Each pass starts with its own visited set. The second walks the same records again, and
    // finds the scripts loaded by the first already in memory.
    LoadDependenciesPass(instanceID, true);
    LoadDependenciesPass(instanceID, false);
}

void ResourceManager::CollectDependencies(InstanceID instanceID, dynamic_array<InstanceID>& list) const
{
    // What the list holds already, for a lookup that does not walk it.
    IntHashMap<InstanceID, bool> listed(kMemTempAlloc);
    for (InstanceID present : list)
        listed.insert(present, true);
    auto enter = [&](InstanceID id) -> const ResourceManager_Dependency* {
        // An ID already listed is not expanded either, which relies on its dependencies having
        // been listed with it, as earlier calls on the same list do.
        if (!listed.insert(id, true).second)
            return nullptr;
        // Listed before the record lookup, so an ID without a record is still included. If 5 lists
        // 7 and 8, and 7 lists 9, an empty list becomes 5, 7, 9, 8.
        list.push_back(id);
        return FindDependencies(id);
    };
    WalkDepthFirst(instanceID, enter, [](InstanceID) {});
}

void ResourceManager::AddEntry(const String& path, InstanceID instanceID)
{
    // The key is stored as passed, so it must be in lower case already: FindPath lower-cases its
    // query and would not match an upper-case key.
    m_Container.emplace(String(path.c_str(), path.length(), kMemResource), instanceID);
}

void ResourceManager::AddDependencies(InstanceID instanceID, const InstanceID* dependencies, size_t count)
{
    ResourceManager_Dependency record;
    record.m_Object = PPtr<Object>::FromInstanceID(instanceID);
    for (size_t i = 0; i < count; ++i)
        record.m_Dependencies.push_back(PPtr<Object>::FromInstanceID(dependencies[i]));
    // After the records of equal IDs, so the table stays sorted as a read leaves it.
    ResourceManager_Dependency* position =
        std::upper_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                         [](InstanceID key, const ResourceManager_Dependency& other) { return key < other.m_Object.GetInstanceID(); });
    // Inserting shifts later records and may move the storage, so pointers obtained from
    // FindDependencies do not outlive this call.
    m_DependentAssets.insert(position, record);
}

// The cast is unchecked and relies on the slot holding this class; a null slot stays null.
ResourceManager* GetResourceManager() { return static_cast<ResourceManager*>(GetGameManagerByIndex(kManagerSlotResourceManager)); }

void RegisterClass_ResourceManager()
{
    RegisterClass<ResourceManager>({.className = "ResourceManager",
                                    .classID = 147,
                                    .base = &GlobalGameManager::s_TypeRecord,
                                    .attributes = kNoFollowClassAttributeList});
}
MORIX_REGISTER_CORE_CLASS(ResourceManager);
} // namespace morix
