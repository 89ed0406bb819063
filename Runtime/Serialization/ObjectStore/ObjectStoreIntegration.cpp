// The object store's integration steps: pending objects whose read has finished are
// registered in the instance-ID map and awoken with mode 3, one by one or in bulk through
// an awake-order queue.
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"

namespace morix
{
// Returns the object whether or not its read has finished, so its fields may not be filled yet;
// FindReadPendingObject is the variant that insists on the read flag.
Object* ObjectStore::FindPendingObject(InstanceID instanceID)
{
    MutexLock pending(m_PendingMutex);
    PendingEntry* entry = m_Pending.Find(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}

Object* ObjectStore::FindReadPendingObject(InstanceID instanceID)
{
    MutexLock pending(m_PendingMutex);
    PendingEntry* entry = m_Pending.Find(instanceID);
    return entry != nullptr && entry->read ? entry->object : nullptr;
}

// The caller must already hold the pending mutex: nothing here locks it, and both paths release
// it, the failing one directly and the other inside IntegratePendingEntry.
Object* ObjectStore::IntegrateLoadedObject(InstanceID instanceID)
{
    PendingEntry* entry = m_Pending.Find(instanceID);
    if (entry == nullptr || !entry->read)
    {
        m_PendingMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    IntegratePendingEntry(*entry);
    return object;
}

void ObjectStore::IntegratePendingEntry(PendingEntry& entry)
{
    // Copied first, because the erase ends the life of the entry that the reference names.
    Object* object = entry.object;
    // Erase and registration share one hold of the mutex, so a thread that checks the table and
    // then the ID map under it finds the object in one of them.
    m_Pending.Erase(entry.instanceID);
    if (object != nullptr)
        Object::RegisterInstanceID(object);
    m_PendingMutex.Unlock();
    AwakeObjectWithoutScriptContext(object, kAwakeModeLoadedFromFile);
}

// Entered with the pending mutex held and left with it released; the check runs unlocked, on a
// pointer copied out beforehand.
void ObjectStore::CheckPendingConsistency(InstanceID instanceID)
{
    PendingEntry* entry = m_Pending.Find(instanceID);
    Object* object = entry != nullptr && entry->read ? entry->object : nullptr;
    m_PendingMutex.Unlock();
    if (object != nullptr)
        object->CheckConsistency();
}

void ObjectStore::IntegrateAllPending()
{
    // The store mutex first keeps the lock order for the reads; the pending mutex is only
    // held to look at the table, never across an awake.
    MutexLock lock(m_StoreMutex);
    // Entries added during an awake are picked up by another round.
    while (HasPendingObjects())
    {
        ReadRemainingProduced();
        AwakeAllPending();
    }
}

void ObjectStore::AwakeAllPending()
{
    AwakeOrderQueue queue(kMemTempAlloc);
    {
        MutexLock pending(m_PendingMutex);
        m_Pending.ForEach([&](const PendingEntry& entry) {
            if (entry.object != nullptr)
                queue.Add(entry.object);
        });
        m_Pending.Clear();
    }
    // IDs of the whole batch are registered before the first awake. IntegrateAllPending and
    // LoadWholeFile both hold the store mutex across the gap between clearing the table and
    // registering.
    queue.RegisterInstanceIDs();
    queue.SortAndAwakeAll();
}

void ObjectStore::MovePendingToAwakeQueue(const InstanceID* instanceIDs, size_t count, AwakeOrderQueue& queue)
{
    if (instanceIDs == nullptr)
        return;
    MutexLock pending(m_PendingMutex);
    for (size_t i = 0; i < count; ++i)
    {
        // An ID listed twice is queued once: the first pass erases its entry, so the second finds
        // nothing.
        PendingEntry* entry = m_Pending.Find(instanceIDs[i]);
        if (entry == nullptr)
            continue;
        if (entry->object != nullptr)
            queue.Add(entry->object);
        m_Pending.Erase(instanceIDs[i]);
    }
}

void ObjectStore::PushPendingInstanceIDs(dynamic_array<InstanceID>& integrationQueue)
{
    AwakeOrderQueue queue(kMemTempAlloc);
    MutexLock pending(m_PendingMutex);
    m_Pending.ForEach([&](const PendingEntry& entry) {
        if (entry.object != nullptr)
            queue.Add(entry.object);
    });
    // Only IDs are handed out; the entries stay pending and still have to be integrated.
    queue.CollectInstanceIDs(integrationQueue);
}

void ObjectStore::PushPendingInstanceIDsOfBucket(const AwakeOrderQueue& queue, int bucket, dynamic_array<InstanceID>& integrationQueue)
{
    for (const AwakeOrderQueue::Entry& entry : queue.GetBucket(bucket))
        integrationQueue.push_back(entry.instanceID);
}

// Empties the table without registering or awaking anything; the objects live on in the output
// queue, which the caller has to deal with.
void ObjectStore::DropAllPending(AwakeOrderQueue& output)
{
    MutexLock pending(m_PendingMutex);
    m_Pending.ForEach([&](const PendingEntry& entry) {
        if (entry.object != nullptr)
            output.Add(entry.object);
    });
    m_Pending.Clear();
}

bool ObjectStore::HasUnrequestedPending()
{
    MutexLock pending(m_PendingMutex);
    bool found = false;
    m_Pending.ForEach([&](const PendingEntry& entry) { found = found || !entry.requested; });
    return found;
}

bool ObjectStore::HasPendingObjects()
{
    MutexLock pending(m_PendingMutex);
    return !m_Pending.empty();
}

size_t ObjectStore::GetPendingCount()
{
    MutexLock pending(m_PendingMutex);
    return m_Pending.size();
}
} // namespace morix
