#pragma once
// AssetReference: a handle through which native structures that are not engine objects (an
// animation playable, say) keep an asset alive across the unused-asset collection, which only
// follows references held by objects. While a handle holds an ID it owns one count of it in
// the process-wide AssetReferenceStorage; the collection treats every ID counted there as
// reachable (the storage's root callback in EngineCallbacks::collectUnusedAssetRoots).
//
// The storage is an open-addressing map from instance ID to count (IntHashMap: Robert
// Jenkins' integer hash with its two low bits cleared, triangular probing, 64 buckets on the
// first insertion, at most two thirds of the buckets used), made by a start-up entry under
// "AssetReference" and destroyed by its clean-up.
//
// Threads: main thread, where the collection reads the storage too.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class AssetReference
{
public:
    AssetReference() = default;
    // Counts the object's ID; none for null.
    explicit AssetReference(const Object* object);
    AssetReference(const AssetReference& other);
    // Releases the old ID when the IDs differ; the same ID changes nothing.
    AssetReference& operator=(const AssetReference& other);
    ~AssetReference() { Release(); }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    // Forgets the ID without releasing its count.
    void ClearWithoutRelease() { m_InstanceID = 0; }

private:
    void Release();

    InstanceID m_InstanceID = 0;
};

namespace asset_reference_storage
{
// The count of the ID, 0 when absent (also before the storage exists).
int32_t GetCount(InstanceID instanceID);
// The IDs counted, and the buckets of the map (0 while it has none of its own).
size_t GetEntryCount();
uint32_t GetBucketCount();
// The root callback's walk: every counted ID, in bucket order.
void ForEachInstanceID(void (*visit)(InstanceID instanceID, void* userData), void* userData);
// The start-up entry's two halves, for tests that need a fresh storage.
void Create();
void Destroy();
} // namespace asset_reference_storage
} // namespace morix
