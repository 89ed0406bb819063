/*
 * Counts, per instance ID, how many handles hold an asset, and shows those IDs to the unused-asset
 * collection. Constructors and assignment go through AddReference, and Release goes through
 * RemoveReference. Both work on one shared map that exists only between Create and Destroy. Create
 * also registers the walk that marks the map's IDs reachable, and Destroy withdraws it.
 */
#include "Runtime/Assets/AssetReference.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Assets/UnusedAssetCollector.h"

namespace morix
{
namespace
{
using ReferenceCounts = IntHashMap<InstanceID, int32_t>;

ReferenceCounts* s_Counts = nullptr;

void AddReference(InstanceID instanceID)
{
    // With no storage the handle still keeps its ID but owns no count, so nothing protects the
    // asset.
    if (instanceID == 0 || s_Counts == nullptr)
        return;
    ++(*s_Counts)[instanceID];
}

void RemoveReference(InstanceID instanceID)
{
    if (instanceID == 0 || s_Counts == nullptr)
        return;
    ReferenceCounts::iterator entry = s_Counts->find(instanceID);
    // An ID can lack an entry when its handle was made before the storage existed, or when the
    // storage was recreated since.
    if (entry == s_Counts->end())
        return;
    // The marking walk looks at keys and ignores counts, so an entry left at 0 would keep its
    // asset alive. A count of 2 drops to 1 and stays; a count of 1 drops to 0 and is erased.
    if (--entry->value() <= 0)
        s_Counts->erase(entry);
}

// Every counted ID is reachable; markingState is the collection's.
void MarkCountedAssetsReachable(void* counts, void* markingState)
{
    for (const ReferenceCounts::Bucket& entry : *static_cast<ReferenceCounts*>(counts))
        MarkUnusedAssetReachable(markingState, entry.key());
}

void CreateStorageEntry(void*) { asset_reference_storage::Create(); }
void DestroyStorageEntry(void*) { asset_reference_storage::Destroy(); }

RegisterRuntimeInitializeAndCleanup s_StorageEntry(&CreateStorageEntry, &DestroyStorageEntry, kRuntimeInitializeOrderDefault);
} // namespace

AssetReference::AssetReference(const Object* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0)
{
    AddReference(m_InstanceID);
}

AssetReference::AssetReference(const AssetReference& other) : m_InstanceID(other.m_InstanceID) { AddReference(m_InstanceID); }

AssetReference& AssetReference::operator=(const AssetReference& other)
{
    // This also covers self-assignment, where Release would zero the ID before it is copied from
    // the same handle.
    if (other.m_InstanceID == m_InstanceID)
        return *this;
    Release();
    m_InstanceID = other.m_InstanceID;
    AddReference(m_InstanceID);
    return *this;
}

void AssetReference::Release()
{
    RemoveReference(m_InstanceID);
    m_InstanceID = 0;
}

namespace asset_reference_storage
{
int32_t GetCount(InstanceID instanceID)
{
    if (s_Counts == nullptr)
        return 0;
    ReferenceCounts::const_iterator entry = static_cast<const ReferenceCounts*>(s_Counts)->find(instanceID);
    return entry != static_cast<const ReferenceCounts*>(s_Counts)->end() ? entry->value() : 0;
}

size_t GetEntryCount() { return s_Counts != nullptr ? s_Counts->size() : 0; }
uint32_t GetBucketCount() { return s_Counts != nullptr ? s_Counts->bucket_count() : 0; }

void ForEachInstanceID(void (*visit)(InstanceID instanceID, void* userData), void* userData)
{
    if (s_Counts == nullptr)
        return;
    for (const ReferenceCounts::Bucket& entry : *s_Counts)
        visit(entry.key(), userData);
}

void Create()
{
    if (s_Counts != nullptr)
        return;
    s_Counts = MORIX_NEW(ReferenceCounts, kMemAssetReference, kMemAssetReference);
    GetEngineCallbacks().collectUnusedAssetRoots.Register(&MarkCountedAssetsReachable, s_Counts);
}

void Destroy()
{
    if (s_Counts == nullptr)
        return;
    // The callback list holds the map's address, so the entry goes before the map is deleted.
    // Unregister names the same function and pointer that Create registered.
    GetEngineCallbacks().collectUnusedAssetRoots.Unregister(&MarkCountedAssetsReachable, s_Counts);
    MORIX_DELETE(s_Counts, kMemAssetReference);
    s_Counts = nullptr;
}
} // namespace asset_reference_storage
} // namespace morix
