// The object store's loading steps: producing objects into the pending table and reading
// them from their files, for single objects and for the batches of the loading thread.
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include <algorithm>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"

namespace morix
{
namespace
{
constexpr int32_t kMonoBehaviourClassID = 114;
constexpr int32_t kMonoScriptClassID = 115;
// Only a starting capacity: a round with more records grows the array.
constexpr size_t kInitialReadRecords = 100;
} // namespace

// Groups the records by file and puts each file's objects in path ID order: (2, 5), (1, 9), (1, 3)
// becomes (1, 3), (1, 9), (2, 5). Records without a file carry index -1 and so come first.
void ObjectStore::SortRecords(dynamic_array<ReadRecord>& records)
{
    std::sort(records.begin(), records.end(), [](const ReadRecord& a, const ReadRecord& b) {
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.pathID < b.pathID;
    });
}

Object* ObjectStore::LoadObject(InstanceID instanceID)
{
    // The short path: an object that is already read needs only integrating, so the store mutex,
    // which a long read may be holding, is not taken. Locking is by hand because the mutex has to
    // be released before the awake, in the middle of the block.
    m_PendingMutex.Lock();
    PendingEntry* entry = m_Pending.Find(instanceID);
    if (entry != nullptr && entry->read)
    {
        Object* object = entry->object;
        m_Pending.Erase(instanceID);
        Object::RegisterInstanceID(object);
        m_PendingMutex.Unlock();
        AwakeObjectWithoutScriptContext(object, kAwakeModeLoadedFromFile);
        return object;
    }
    // Released before the store mutex is taken. The other methods lock the store first and the
    // pending table second; waiting for the store with the table locked could deadlock against
    // them.
    m_PendingMutex.Unlock();

    MutexLock lock(m_StoreMutex);
    // Another thread's read holds the store mutex until it ends, so an active read file
    // seen here belongs to this thread: a dereference from inside a transfer.
    if (m_ActiveReadFile != -1)
    {
        MORIX_LOG_ERROR("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may "
                        "not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = FindOrLoadObject(instanceID);
    // Integrates everything pending, not just this object, so the objects its read produced
    // through references are read and awoken as well before the caller gets it.
    if (object != nullptr)
        IntegrateAllPending();
    return object;
}

// Returns an object that may still be pending: registering and awaking it is left to the caller,
// as LoadObject does through IntegrateAllPending.
Object* ObjectStore::FindOrLoadObject(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    {
        MutexLock pending(m_PendingMutex);
        // An entry that was only produced for a reference is not returned here: it falls through
        // to ReadObjectByID, which marks it requested and fills it.
        if (PendingEntry* entry = m_Pending.Find(instanceID); entry != nullptr && entry->requested)
            return entry->object;
        // An object already integrated is never produced a second time.
        if (Object* loaded = FindInInstanceIDMap(instanceID, true); loaded != nullptr)
            return loaded;
    }
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return nullptr;
    return ReadObjectByID(instanceID, reference);
}

// Passing no file makes ReadObjectFromFile look up the one that holds the object.
Object* ObjectStore::ReadObjectByID(InstanceID instanceID, const FileObjectReference& reference)
{
    return ReadObjectFromFile(instanceID, reference, nullptr, true);
}

// Produces the object into the pending table, fills it from the file and marks it read. The store
// mutex is held throughout, so one thread reads at a time. It must be reentrant, since LoadObject
// and the batch loaders arrive here already holding it.
Object* ObjectStore::ReadObjectFromFile(InstanceID instanceID, const FileObjectReference& reference, AssetFile* file, bool persistent)
{
    MutexLock lock(m_StoreMutex);
    if (instanceID == 0)
        return nullptr;
    if (file == nullptr)
        file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    {
        // The table is locked only to get the entry, not during the read. Entry pointers are not
        // kept past this block, because the table may change once it is unlocked; the object
        // pointer is kept, and CompletePendingRead finds the entry again by ID.
        MutexLock pending(m_PendingMutex);
        PendingEntry* entry = ProduceIntoPending(file, reference.serializedFileIndex, reference.pathID, instanceID, true);
        if (entry == nullptr)
            return nullptr;
        // A pending object is read once.
        if (entry->read)
            return entry->object;
        object = entry->object;
    }

    const TypeTree* storedTree = nullptr;
    bool readWithTypeTree = false;
    // While this is set, LoadObject on this thread refuses to start a nested load. It has to go
    // back to -1 after the read, or every later LoadObject that gets past its short path would be
    // refused too.
    m_ActiveReadFile = reference.serializedFileIndex;
    file->ReadObject(reference.pathID, 1, persistent, &storedTree, &readWithTypeTree, *object);
    m_ActiveReadFile = -1;
    CompletePendingRead(instanceID, storedTree, readWithTypeTree);
    return object;
}

void ObjectStore::CompletePendingRead(InstanceID instanceID, const TypeTree* typeTree, bool usedTypeTree)
{
    MutexLock pending(m_PendingMutex);
    PendingEntry* entry = m_Pending.Find(instanceID);
    // With the entry gone there is nothing to complete.
    if (entry == nullptr)
        return;
    if (entry->object != nullptr)
        entry->object->AwakeOnLoadingThread();
    entry->typeTree = typeTree;
    entry->readWithTypeTree = usedTypeTree;
    // The flag that lets LoadObject and IntegrateLoadedObject take the object. It is set under the
    // same lock as the type tree fields and after AwakeOnLoadingThread, so a thread that sees it
    // under the mutex sees the finished state.
    entry->read = true;
}

// Keeps one entry per instance ID, producing the object only if the ID has none. The returned
// pointer is good only while the caller itself holds the pending mutex, so callers lock it first
// and the lock here is a nested one.
PendingEntry* ObjectStore::ProduceIntoPending(AssetFile* file, int32_t fileIndex, int64_t pathID, InstanceID instanceID, bool requested)
{
    MutexLock pending(m_PendingMutex);
    if (PendingEntry* entry = m_Pending.Find(instanceID))
    {
        // The mark only ever goes from false to true here: a later reference to a requested object
        // does not turn it back into one that ReadRemainingProduced would pick up.
        if (requested)
            entry->requested = true;
        return entry;
    }
    Object* object = ProduceObjectForFile(file, fileIndex, pathID, instanceID);
    if (object == nullptr)
        return nullptr;
    PendingEntry fresh;
    fresh.instanceID = instanceID;
    fresh.object = object;
    fresh.requested = requested;
    PendingEntry* inserted = m_Pending.Insert(fresh);
    // An object that found no place in the table would have no owner, so it is deleted at once and
    // the caller gets null.
    if (inserted == nullptr)
        Object::DeleteWithoutStore(object);
    return inserted;
}

Object* ObjectStore::ProduceObjectForFile(AssetFile* file, int32_t fileIndex, int64_t pathID, InstanceID instanceID)
{
    // ID 0 would make the object a run-time one, registered at once.
    if (file == nullptr || instanceID == 0)
        return nullptr;
    const TypeRecord* type = nullptr;
    LocalReference scriptReference;
    MemoryLabel label = kMemBaseObject;
    if (!file->GetObjectInfo(pathID, type, scriptReference, label))
        return nullptr;
    // Insertion into the ID map is deferred: until integration registers the object, it is reached
    // through the pending table.
    Object* object = ProduceObject(Object::GetStaticTypeRecord(), type, instanceID, label, CreationMode::kDeferInsert);
    if (object == nullptr)
    {
        if (type != nullptr)
            MORIX_LOG_ERROR("Could not produce class with ID %d.", type->classID);
        else
            MORIX_LOG_ERROR("Could not produce class with NULL type.");
        return nullptr;
    }
    // Path ID 0 means no script is stored. With a script reference, BindScriptReference calls the
    // hook itself and hands the result to the binding; without one, the result is cached on the
    // object here.
    if (scriptReference.m_PathID != 0)
        BindScriptReference(object, type, fileIndex, scriptReference);
    else if (m_ProduceHook != nullptr)
    {
        if (void* scriptObject = m_ProduceHook(m_ProduceHookUserData, instanceID, type, object))
            object->SetCachedScriptObject(scriptObject);
    }
    return object;
}

void ObjectStore::BindScriptReference(Object* object, const TypeRecord* type, int32_t fileIndex, const LocalReference& scriptReference)
{
    const TypeRecord* behaviourType = FindTypeByClassID(kMonoBehaviourClassID);
    // For a type that is not a behaviour the script reference is ignored, and the produce hook is
    // not called either.
    if (behaviourType == nullptr || type == nullptr || !type->IsDerivedFrom(behaviourType))
        return;
    const InstanceID scriptID = LocalReferenceToInstanceIDInFile(fileIndex, scriptReference);
    // The script may have been produced in this same load and not be registered yet, so the
    // pending table comes first. The ID map is the fallback, also when the pending object turns
    // out not to be a script.
    Object* script = FindPendingObject(scriptID);
    const TypeRecord* scriptType = FindTypeByClassID(kMonoScriptClassID);
    if (script == nullptr || scriptType == nullptr || !script->IsDerivedFrom(scriptType))
    {
        script = FindInInstanceIDMap(scriptID, true);
    }
    void* hookResult = m_ProduceHook != nullptr ? m_ProduceHook(m_ProduceHookUserData, object->GetInstanceID(), type, object) : nullptr;
    // The script can still be null here, so its ID is passed along with it.
    if (m_ScriptBinding.bindBehaviourScript != nullptr)
        m_ScriptBinding.bindBehaviourScript(object, scriptID, script, hookResult);
}

// Hook and user data are changed as a pair under both mutexes. ProduceIntoPending holds the
// pending mutex while the hook is called, so a production in progress never combines the new hook
// with the old data.
void ObjectStore::SetProduceHook(ObjectStoreProduceHook hook, void* userData)
{
    MutexLock lock(m_StoreMutex);
    MutexLock pending(m_PendingMutex);
    m_ProduceHook = hook;
    m_ProduceHookUserData = userData;
}

// Gives a reference an object to point at without reading it, which is what a transfer needs,
// since it cannot start a nested load. The object may therefore be unfilled when returned;
// ReadRemainingProduced reads it later.
Object* ObjectStore::GetOrProduceObject(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    MutexLock lock(m_StoreMutex);
    MutexLock pending(m_PendingMutex);
    if (Object* loaded = FindInInstanceIDMap(instanceID, true))
        return loaded;
    if (PendingEntry* entry = m_Pending.Find(instanceID))
        return entry->object;
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return nullptr;
    AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
        return nullptr;
    // Passing false for requested is what queues the object for ReadRemainingProduced.
    PendingEntry* entry = ProduceIntoPending(file, reference.serializedFileIndex, reference.pathID, instanceID, false);
    return entry != nullptr ? entry->object : nullptr;
}

// Reads in rounds until no entry is left unrequested. If A is pending and refers to B, round one
// reads A, which produces B; round two reads B; round three finds nothing and ends. Reference
// chains are thus followed by a loop instead of by recursion.
void ObjectStore::ReadRemainingProduced()
{
    MutexLock lock(m_StoreMutex);
    while (!IsAborting())
    {
        dynamic_array<ReadRecord> records(kMemTempAlloc);
        records.reserve(kInitialReadRecords);
        {
            MutexLock pending(m_PendingMutex);
            // The IDs are copied out first, because the reads below add entries to the table and
            // must not do so while it is being walked.
            m_Pending.ForEach([&](const PendingEntry& entry) {
                if (!entry.requested)
                    records.push_back(ReadRecord{-1, 0, entry.instanceID});
            });
        }
        if (records.empty())
            break;
        for (ReadRecord& record : records)
        {
            FileObjectReference reference;
            // An ID without a mapping keeps file index -1, so the loop below skips its read but
            // the record still gets marked at the end of the round.
            if (m_Remapper->InstanceIDToFileReference(record.instanceID, reference))
            {
                record.fileIndex = reference.serializedFileIndex;
                record.pathID = reference.pathID;
            }
        }
        SortRecords(records);
        for (const ReadRecord& record : records)
        {
            if (IsAborting())
                break;
            if (record.fileIndex != -1)
                ReadObjectByID(record.instanceID, FileObjectReference{record.fileIndex, record.pathID});
        }
        // An object of this round that could not be read (its mapping or its file went
        // away) stays as produced; marking it requested keeps the next round from picking
        // it up forever. Objects produced by this round's reads stay unrequested.
        MutexLock pending(m_PendingMutex);
        for (const ReadRecord& record : records)
            if (PendingEntry* entry = m_Pending.Find(record.instanceID))
                entry->requested = true;
    }
}

// Zeroes known IDs in place instead of removing them, so each position still matches the caller's
// other arrays: with 12 pending, {10, 12, 14} becomes {10, 0, 14}. The pending table is checked
// before the registry, because objects move from the first to the second; the other order could
// miss one moving in between.
void ObjectStore::FilterOutKnownInstanceIDs(InstanceID* instanceIDs, size_t count)
{
    if (instanceIDs == nullptr)
        return;
    {
        MutexLock pending(m_PendingMutex);
        for (size_t i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && m_Pending.Find(instanceIDs[i]) != nullptr)
                instanceIDs[i] = 0;
    }
    LockObjectRegistry();
    ClearRegisteredInstanceIDs(instanceIDs, count);
    UnlockObjectRegistry();
}

// Reads a batch but neither registers nor awakes it: the objects stay pending until a later
// integration. An ID given twice is read once, yet its handlers are called both times.
void ObjectStore::LoadObjects(const InstanceID* instanceIDs, size_t count, LoadProgress* progress, bool sort)
{
    if (count == 0 || instanceIDs == nullptr)
        return;
    MutexLock lock(m_StoreMutex);
    dynamic_array<InstanceID> unknown(kMemTempAlloc);
    unknown.assign(instanceIDs, instanceIDs + count);
    FilterOutKnownInstanceIDs(unknown.data(), count);

    dynamic_array<ReadRecord> records(kMemTempAlloc);
    records.reserve(count);
    for (InstanceID instanceID : unknown)
    {
        FileObjectReference reference;
        if (instanceID != 0 && m_Remapper->InstanceIDToFileReference(instanceID, reference))
            records.push_back(ReadRecord{reference.serializedFileIndex, reference.pathID, instanceID});
        else
            records.push_back(ReadRecord{-1, 0, 0});
    }
    if (sort)
        SortRecords(records);
    for (const ReadRecord& record : records)
    {
        if (IsAborting())
            break;
        if (progress != nullptr)
            progress->Step();
        if (record.instanceID == 0)
            continue;
        Object* object = ReadObjectByID(record.instanceID, FileObjectReference{record.fileIndex, record.pathID});
        // Handlers get the object after its read but before its registration and awake.
        if (object != nullptr && progress != nullptr)
            progress->CallHandlers(object);
    }
    // Covers objects the batch refers to, as well as entries the filter dropped because they had
    // been produced but not read.
    ReadRemainingProduced();
}

void ObjectStore::ReservePending(size_t count)
{
    MutexLock pendingLock(m_PendingMutex);
    // The table takes a 32-bit count. Without the clamp the cast would wrap, so that 4294967297
    // would reserve room for 1.
    m_Pending.Reserve(static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)));
}

// Returns true when the file cannot be found or opened, and false once loading has run, even if an
// abort cut it short. As with LoadObjects, the results are left pending.
bool ObjectStore::LoadFileObjects(const String& path, const int64_t* pathIDs, InstanceID* outInstanceIDs, int64_t count, bool rangeMode,
                                  LoadProgress* progress)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    if (index == -1)
        return true;
    AssetFile* file = GetFile(index);
    if (file == nullptr)
        return true;

    dynamic_array<int64_t> listed(kMemTempAlloc);
    // A negative count or a missing list means every object of the file.
    const bool listFile = count < 0 || pathIDs == nullptr;
    if (listFile)
    {
        ListObjectsOfFile(path, listed);
        pathIDs = listed.data();
        count = static_cast<int64_t>(listed.size());
        // The caller could not know this number beforehand, so it is added to the total now.
        if (progress != nullptr)
            progress->total += static_cast<int32_t>(count);
    }
    const size_t objectCount = static_cast<size_t>(count);
    dynamic_array<InstanceID> temporaryIDs(kMemTempAlloc);
    InstanceID* instanceIDs = outInstanceIDs;
    // A listed file hands its IDs out nowhere: the caller could not have sized an array.
    if (instanceIDs == nullptr || listFile)
    {
        // Zeros make the loops below skip any ID that was not assigned.
        temporaryIDs.resize_initialized(objectCount, 0);
        instanceIDs = temporaryIDs.data();
    }

    // A range holds path IDs 0 up to the highest; a file with a path ID below 0 or too
    // large for the IDs left is remapped the ordinary way, so none of its objects is lost.
    int64_t highest = 0;
    bool reserved = false;
    if (rangeMode)
    {
        bool fits = true;
        for (size_t i = 0; i < objectCount; ++i)
        {
            fits = fits && pathIDs[i] >= 0;
            highest = std::max(highest, pathIDs[i]);
        }
        InstanceID rangeStart = 0;
        InstanceID rangeEnd = 0;
        // The order matters: a range is reserved only if all path IDs are usable and the remapper
        // has room for the highest one.
        reserved = fits && m_Remapper->CanReserveRange(highest, index) && m_Remapper->ReserveRange(highest, index, rangeStart, rangeEnd);
        if (reserved)
        {
            // IDs lie two apart: with a range start of 1000, path ID 0 gets 1000 and path ID 3
            // gets 1006.
            for (size_t i = 0; i < objectCount; ++i)
                instanceIDs[i] = static_cast<InstanceID>(rangeStart + 2 * pathIDs[i]);
        }
    }
    if (!reserved)
    {
        // Mapping a large file takes long too: an abort stops it, leaving the rest 0.
        for (size_t i = 0; i < objectCount && !IsAborting(); ++i)
            instanceIDs[i] = m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathIDs[i]});
        FilterOutKnownInstanceIDs(instanceIDs, objectCount);
    }

    ReservePending(objectCount);
    for (size_t i = 0; i < objectCount; ++i)
    {
        if (IsAborting())
            break;
        if (progress != nullptr)
            progress->Step();
        if (instanceIDs[i] == 0)
            continue;
        // The flag follows the mode asked for, not the outcome: when no range could be reserved,
        // range mode still reads its objects as not persistent.
        Object* object = ReadObjectFromFile(instanceIDs[i], FileObjectReference{index, pathIDs[i]}, file, !rangeMode);
        if (object != nullptr && progress != nullptr)
            progress->CallHandlers(object);
    }
    // Has to run while the range or the mappings still exist, because it turns instance IDs back
    // into file references.
    ReadRemainingProduced();
    if (reserved)
        m_Remapper->ClearRange();
    else if (rangeMode)
    {
        // As after a range: the objects asked for are not persistent, and nothing maps
        // them back to the file.
        for (size_t i = 0; i < objectCount; ++i)
            if (instanceIDs[i] != 0)
                m_Remapper->RemoveInstanceID(instanceIDs[i]);
    }
    return false;
}

// Unlike LoadFileObjects it also integrates what it read. True again means the file could not be
// opened.
bool ObjectStore::LoadWholeFile(const String& path)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    AssetFile* file = index == -1 ? nullptr : GetFile(index);
    if (file == nullptr)
        return true;
    dynamic_array<int64_t> listed(kMemTempAlloc);
    ListObjectsOfFile(path, listed);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    instanceIDs.reserve(listed.size());
    // After an abort zeros are still added, so that both arrays keep the same length and can share
    // an index.
    for (int64_t pathID : listed)
        instanceIDs.push_back(IsAborting() ? 0 : m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID}));
    FilterOutKnownInstanceIDs(instanceIDs.data(), instanceIDs.size());
    ReservePending(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        if (IsAborting())
            break;
        if (instanceIDs[i] != 0)
            ReadObjectFromFile(instanceIDs[i], FileObjectReference{index, listed[i]}, file, true);
    }
    ReadRemainingProduced();
    // Awakes whatever is pending in the store, including objects that earlier loads left there.
    AwakeAllPending();
    return false;
}

// Reads the stored data into the existing object, so pointers to it stay valid. The object is
// already live and does not pass through the pending table; only what its references produce does.
bool ObjectStore::ReloadObjectFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    MutexLock lock(m_StoreMutex);
    const InstanceID instanceID = object->GetInstanceID();
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Trying to reload asset but can't find object on disk");
        return false;
    }
    const TypeTree* storedTree = nullptr;
    bool readWithTypeTree = false;
    m_ActiveReadFile = reference.serializedFileIndex;
    file->ReadObject(reference.pathID, 1, true, &storedTree, &readWithTypeTree, *object);
    // Called while the read file is still marked active, so a LoadObject from inside it is refused
    // unless the object wanted is already read and pending.
    object->AwakeOnLoadingThread();
    m_ActiveReadFile = -1;
    AwakeObjectWithoutScriptContext(object, kAwakeModeLoadedFromFile);
    // Integrates the objects the reload produced through references; this happens after the
    // reloaded object's own awake.
    IntegrateAllPending();
    return true;
}
} // namespace morix
