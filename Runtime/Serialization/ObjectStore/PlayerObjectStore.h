#pragma once
// PlayerObjectStore: the player's object store, whose path table maps lower-cased paths
// to global file indices; and the process's one store, made during engine start-up
// (CreateObjectStore) and torn down at shutdown (DestroyObjectStore).
//
// CreateObjectStore also fills the object model's store hooks (handle dereferences,
// reference conversions, detaching destroyed objects), installs the reporter of mismatched
// object sizes and registers the tolerant read's conversions; DestroyObjectStore removes
// the hooks again. Both run on the main thread while no other thread uses the store.

#include <map>

#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

namespace morix
{
class PlayerObjectStore : public ObjectStore
{
public:
    explicit PlayerObjectStore(MemoryLabel label);
    ~PlayerObjectStore() override;

    int32_t PathToFileIndex(const String& path, bool create) override;
    String FileIndexToPath(int32_t index) const override;
    ExternalReference FileIndexToExternalReference(int32_t index) const override;
    String FileIndexToOpenPath(int32_t index) const override;

private:
    std::map<String, int32_t> m_PathToIndex;
    dynamic_array<String> m_IndexToPath;
    // The path as first given, for opening.
    dynamic_array<String> m_OpenPaths;
};

void CreateObjectStore();
void DestroyObjectStore();
// The process's store; GetObjectStore must not be called outside its lifetime.
ObjectStore& GetObjectStore();
ObjectStore* GetObjectStorePtr();

// Holds the store's mutex and then the object-registry lock, the one order of the two, for a
// path that destroys objects and tells the store about them under one hold (the quit
// teardown). Without a store only the registry lock is taken. Any thread.
class ObjectStoreAndRegistryLock
{
public:
    ObjectStoreAndRegistryLock();
    ~ObjectStoreAndRegistryLock();
    ObjectStoreAndRegistryLock(const ObjectStoreAndRegistryLock&) = delete;
    ObjectStoreAndRegistryLock& operator=(const ObjectStoreAndRegistryLock&) = delete;

private:
    ObjectStore* m_Store;
};

// 0 gives null; an object in memory its own class; otherwise the class recorded in its
// file, when that class has a factory. Any thread.
const TypeRecord* GetProducibleClassOfInstanceID(InstanceID instanceID);
} // namespace morix
