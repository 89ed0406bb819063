/*
 * Creates, registers, finds and deletes engine objects around one process-wide map from instance
 * ID to object. ProduceObject runs a class factory, gives the result an ID, caches its type index
 * in the flags and, unless told to defer, inserts it. The type queries walk the map and compare
 * those cached indices, so the index has to be cached before insertion. Lookups probe the map, and
 * those allowed to go further ask the object store. Deletion has two steps, Teardown while the
 * object is still whole and DestroyAndFree after it. InitializeObjectRegistry must have run before
 * objects can be registered or found.
 */
#include "Runtime/Objects/BaseObject/Object.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Events/EventManager.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
// The first fields of every object as script code sees them.
struct ObjectLayoutMirror
{
    void* table;
    InstanceID instanceID;
    uint32_t flags;
    EventEntry* eventList;
    ManagedObjectHandle scriptObject;
};
static_assert(offsetof(ObjectLayoutMirror, instanceID) == Object::kInstanceIDOffset, "the instance ID sits after the table pointer");
static_assert(offsetof(ObjectLayoutMirror, flags) == 12, "the flags follow the instance ID");
// With the offsets above, equal sizes catch a field added to Object without its mirror: 8 (table)
// + 4 (ID) + 4 (flags) + 8 (events) + 16 (script handle) = 40 bytes with 64-bit pointers.
static_assert(sizeof(Object) == sizeof(ObjectLayoutMirror), "Object adds nothing to its published fields");
static_assert(sizeof(ManagedObjectHandle) == 16, "the script handle is {handle, kind, pointer}");

// Teardown runs event callbacks and CleanupBeforeDestroy with this held, so a callback that
// deletes another object locks it again on the same thread; that works only because the mutex is
// recursive.
Mutex s_RegistryLock;
// Holds the last runtime ID handed out, not the next one.
std::atomic<int64_t> s_RuntimeIDCounter{-10};
// Null before InitializeObjectRegistry and after CleanupObjectRegistry; the functions below test
// for that and then answer as if nothing were registered.
InstanceIDMap* s_InstanceIDMap = nullptr;
MemoryLabel* s_BaseObjectLabelCell = nullptr;
ObjectCallbackRestrictions s_CallbackRestrictions = kObjectCallbackRestrictNone;
uint8_t s_PlayModeActive = 1;

RegisterRuntimeInitializeAndCleanup s_ObjectRegistryEntry([](void*) { InitializeObjectRegistry(); }, [](void*) { CleanupObjectRegistry(); },
                                                          kRuntimeInitializeOrderDefault);

// The 64-bit counter is cut to its low 32 bits through an unsigned type, which keeps small
// negative values intact: -12 becomes 0xFFFFFFF4 and reads back as -12.
InstanceID NextRuntimeInstanceID() { return static_cast<InstanceID>(static_cast<uint32_t>(TakeRuntimeInstanceID())); }

// The caller holds the registry lock and has set the object's ID. Insert's result is dropped: when
// the ID is already taken, the earlier object keeps the entry and this one cannot be found through
// the map.
void InsertIntoMap(Object* object)
{
    if (s_InstanceIDMap != nullptr)
        s_InstanceIDMap->Insert(object->GetInstanceID(), object);
}

bool PassesDerivationTest(uint32_t cachedTypeIndex, const TypeRecord* type)
{
    // One unsigned comparison tests both ends of the range. For a type with index 3 and
    // descendantCount 4, index 5 gives 2 and passes, 7 gives 4 and fails, and 2 wraps to
    // 4294967295 and fails. The count has to include the type itself, or an exact match
    // (difference 0) would fail for a class without subclasses.
    return type != nullptr && cachedTypeIndex - type->typeIndex < type->descendantCount;
}
} // namespace

TypeRecord Object::s_TypeRecord;

// Only the label and the type-index field start out non-zero. The object has no ID and is in no
// map until one of the registration functions handles it.
Object::Object(MemoryLabel label)
    : m_InstanceID(0)
    , m_Flags((static_cast<uint32_t>(label) & kLabelMask) | (kTypeIndexNotCached << kTypeIndexShift))
    , m_EventList(nullptr)
{
    ManagedObjectHandle::Acquire(m_ScriptObject, nullptr, ManagedObjectHandle::kWeak);
}

Object::~Object() = default;

const TypeRecord* Object::GetTypeRecord() const { return &s_TypeRecord; }

// The mask after the shift confines the value to its seven bits. Without it a flag value of 0x80
// would land on bit 20 and turn the object persistent.
void Object::SetHideFlags(HideFlags flags) { m_Flags = (m_Flags & ~kHideFlagsMask) | ((flags << kHideFlagsShift) & kHideFlagsMask); }

void Object::ResetAndAwake()
{
    Reset();
    ResetDefaults();
    AwakeFromLoad(kAwakeModeDefault);
}

// A non-null script object replaces the current handle with a strong one. Null detaches: the
// script side forgets its native pointer and the handle is released.
void Object::SetCachedScriptObject(void* scriptObject)
{
    if (scriptObject != nullptr)
    {
        ManagedObjectHandle::Release(m_ScriptObject);
        ManagedObjectHandle::AcquireStrong(m_ScriptObject, scriptObject);
        return;
    }
    if (!m_ScriptObject.HasHandle())
        return;
    // The script object may already be gone although the handle remains; then there is no pointer
    // to clear and only the handle is released.
    if (void* existing = ManagedObjectHandle::GetScriptObject(m_ScriptObject))
    {
        const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
        if (hooks != nullptr && hooks->clearNativeObjectPointer != nullptr)
            hooks->clearNativeObjectPointer(existing);
    }
    ManagedObjectHandle::Release(m_ScriptObject);
}

// Index 0 would pass as every class because the root's range starts there and the flags keep just
// 11 bits: 0x80000000 & 0x7FF is 0.
void Object::CacheTypeIndex(Object* object)
{
    // A class without a type index (not numbered yet) stays "not cached" rather than
    // folding 0x80000000 to index 0, which would pass as every class.
    const TypeRecord* record = object->GetTypeRecord();
    const bool numbered = record != nullptr && record->typeIndex != kTypeIndexUnassigned;
    object->SetCachedTypeIndex(numbered ? record->typeIndex : kTypeIndexNotCached);
}

Object* Object::AssignNewInstanceID(Object* object)
{
    // Taken before the old entry is looked up, so that giving up the old ID and entering the new
    // one form a single step for other holders of the lock.
    MutexLock lock(s_RegistryLock);
    // An object that already holds an ID gives its entry up: left in the map, the old ID
    // would point at the object after its deletion, which erases only the new one.
    if (s_InstanceIDMap != nullptr && object->m_InstanceID != 0 && s_InstanceIDMap->Find(object->m_InstanceID) == object)
        s_InstanceIDMap->Erase(object->m_InstanceID);
    object->m_InstanceID = NextRuntimeInstanceID();
    // Cached before the insertion, because a type query reads the index from whatever the map
    // holds.
    CacheTypeIndex(object);
    InsertIntoMap(object);
    return object;
}

// Completes a kDeferInsert creation: the ID and the type index are expected to be set already, and
// unlike RegisterInstanceIDLocked this does not cache the index.
void Object::RegisterInstanceID(Object* object)
{
    MutexLock lock(s_RegistryLock);
    InsertIntoMap(object);
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    CacheTypeIndex(object);
    InsertIntoMap(object);
}

// fetch_sub returns the value before the subtraction, so 2 is taken off again to get the new one:
// the first call reads -10, leaves -12 in the counter and returns -12. Relaxed order is enough
// because only the uniqueness of the number matters.
int64_t TakeRuntimeInstanceID() { return s_RuntimeIDCounter.fetch_sub(2, std::memory_order_relaxed) - 2; }

Object* ProduceObject(const TypeRecord* expectedType, const TypeRecord* classType, InstanceID instanceID, MemoryLabel label,
                      CreationMode mode)
{
    if (classType == nullptr || classType->factory == nullptr)
        return nullptr;
    Object* object = classType->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    switch (mode)
    {
        case CreationMode::kDeferInsert:
            if (instanceID != 0)
            {
                // The object stays out of the map, so lookups by ID miss it until
                // RegisterInstanceID is called.
                object->m_InstanceID = instanceID;
                Object::CacheTypeIndex(object);
                break;
            }
            // With no ID given there is nothing to defer: the object gets a runtime ID and is
            // inserted at once, even in this mode.
            Object::AssignNewInstanceID(object);
            break;
        case CreationMode::kRegistryLocked:
            // The caller's lock covers both the ID and the insertion, so no lock is taken here.
            object->m_InstanceID = instanceID != 0 ? instanceID : NextRuntimeInstanceID();
            Object::RegisterInstanceIDLocked(object);
            break;
        case CreationMode::kRegister:
        default:
            if (instanceID != 0)
            {
                MutexLock lock(s_RegistryLock);
                object->m_InstanceID = instanceID;
                Object::RegisterInstanceIDLocked(object);
                break;
            }
            Object::AssignNewInstanceID(object);
            break;
    }

    // The test reads the cached type index, which is why it can only follow the switch above. A
    // null expectedType accepts any class.
    if (expectedType == nullptr || PassesDerivationTest(object->GetCachedTypeIndex(), expectedType))
        return object;

    object->Reset();
    // The store is told before the registry lock is taken, in keeping with the lock order, and
    // while the object still has the ID the call needs.
    if (object->IsPersistent())
        object_store::MakeObjectUnpersistent(object->m_InstanceID, kUnpersistRecordDestroyed);
    MutexLock lock(s_RegistryLock);
    Object::PrepareForDelete(object);
    Object::DestroyAndFree(object);
    return nullptr;
}

// Takes the object out of use but leaves its memory valid; the caller holds the registry lock. The
// order matters: the destroyed event fires while the ID still resolves, CleanupBeforeDestroy runs
// after the entry has left the map but can still read m_InstanceID, and only then is the ID
// zeroed.
void Object::Teardown(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        InvokeEvent(object, kObjectEventDestroyed);
        if (EventManager* events = GetEventManagerPtr())
            events->FreeList(object->m_EventList);
        object->m_EventList = nullptr;
    }
    // Only the object's own entry leaves: another object may hold the ID when this one's
    // insertion found it taken.
    if (s_InstanceIDMap != nullptr && object->m_InstanceID != 0 && s_InstanceIDMap->Find(object->m_InstanceID) == object)
        s_InstanceIDMap->Erase(object->m_InstanceID);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    // Done here rather than in the destructor so that the virtual call still reaches a derived
    // class's override.
    if (GetMonoManagerPtr() != nullptr && object->m_ScriptObject.HasHandle())
        object->SetCachedScriptObject(nullptr);
}

void Object::PrepareForDelete(Object* object)
{
    if (object != nullptr)
        Teardown(object);
}

void Object::DestroyAndFree(Object* object)
{
    if (object == nullptr)
        return;
    // The label lives in the object's own flags, so it has to be read before the destructor ends
    // the object's lifetime.
    const MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    MORIX_FREE(label, object);
}

void Object::DeleteLocked(Object* object)
{
    if (object == nullptr)
        return;
    Teardown(object);
    DestroyAndFree(object);
}

void Object::DeleteWithoutStore(Object* object)
{
    if (object == nullptr)
        return;
    MutexLock lock(s_RegistryLock);
    DeleteLocked(object);
}

void Object::Delete(Object* object)
{
    if (object == nullptr)
        return;
    // Must come first: the store may not be called under the registry lock, and Teardown zeroes
    // the ID that identifies the object to it.
    if (object->IsPersistent())
        object_store::MakeObjectUnpersistent(object->m_InstanceID, kUnpersistRecordDestroyed);
    DeleteWithoutStore(object);
}

void DeleteObjectByInstanceID(InstanceID instanceID, bool detachFromStore)
{
    // Runs whether or not an object is loaded under the ID, and with kUnpersistForgetFile where
    // Delete passes kUnpersistRecordDestroyed.
    if (detachFromStore)
        object_store::MakeObjectUnpersistent(instanceID, kUnpersistForgetFile);
    if (instanceID == 0 || s_InstanceIDMap == nullptr)
        return;
    if (Object* object = s_InstanceIDMap->Find(instanceID))
        Object::DeleteWithoutStore(object);
}

void DeleteObjectsBatch(const InstanceID* instanceIDs, size_t count)
{
    if (instanceIDs == nullptr || s_InstanceIDMap == nullptr)
        return;
    // Every object is torn down before any is freed: a component's clean-up may still read
    // its game object, or a renderer its transform, listed before it.
    dynamic_array<Object*> tornDown(kMemTempAlloc);
    tornDown.reserve(count);
    // The lock is dropped between batches so other threads can get in. For 600 IDs the ranges are
    // 0-255, 256-511 and 512-599. Comparing count - first with the batch size also keeps first +
    // kDeleteBatchSize from being computed past the end.
    for (size_t first = 0; first < count; first += kDeleteBatchSize)
    {
        const size_t end = count - first < kDeleteBatchSize ? count : first + kDeleteBatchSize;
        MutexLock lock(s_RegistryLock);
        for (size_t i = first; i < end; ++i)
        {
            if (instanceIDs[i] == 0)
                continue;
            // An ID listed twice is torn down once: the first pass over it erased the map entry,
            // so the second lookup finds nothing.
            if (Object* object = s_InstanceIDMap->Find(instanceIDs[i]))
            {
                Object::PrepareForDelete(object);
                tornDown.push_back(object);
            }
        }
    }
    // These objects are no longer in the map; tornDown holds the pointers through which they are
    // freed.
    for (size_t first = 0; first < tornDown.size(); first += kDeleteBatchSize)
    {
        const size_t end = tornDown.size() - first < kDeleteBatchSize ? tornDown.size() : first + kDeleteBatchSize;
        MutexLock lock(s_RegistryLock);
        for (size_t i = first; i < end; ++i)
            Object::DestroyAndFree(tornDown[i]);
    }
}

// May load: a miss on a positive ID goes to the store. Runtime IDs are negative, so a miss on one
// ends in null.
Object* DereferenceInstanceID(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (s_InstanceIDMap != nullptr)
        if (Object* object = s_InstanceIDMap->Find(instanceID))
            return object;
    return LoadObjectByInstanceID(instanceID);
}

Object* LoadObjectByInstanceID(InstanceID instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    return object_store::LoadObject(instanceID);
}

Object* InstanceIDToObject(InstanceID instanceID, bool threadSafe)
{
    if (!threadSafe)
        return DereferenceInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (GetObjectStoreHooks() == nullptr || GetObjectStoreHooks()->getOrProduceObject == nullptr)
    {
        // Without a store only the map can answer; probe it as the store would, under the lock.
        return FindInInstanceIDMap(instanceID, true);
    }
    return object_store::GetOrProduceObject(instanceID);
}

Object* FindInInstanceIDMap(InstanceID instanceID, bool lock)
{
    if (instanceID == 0)
        return nullptr;
    if (!lock)
        return s_InstanceIDMap != nullptr ? s_InstanceIDMap->Find(instanceID) : nullptr;
    MutexLock registryLock(s_RegistryLock);
    return s_InstanceIDMap != nullptr ? s_InstanceIDMap->Find(instanceID) : nullptr;
}

void FindManyInInstanceIDMap(const InstanceID* instanceIDs, size_t count, Object** out)
{
    // Far enough ahead to cover a memory access behind the few probes in between.
    constexpr size_t kAhead = 32;
    if (s_InstanceIDMap == nullptr)
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = nullptr;
        return;
    }
    // Primes the first 32 buckets; the main loop then stays 32 ahead. With 100 IDs this fetches
    // 0-31, and the loop fetches 32-99 while it probes 0-67, so each ID is prefetched once.
    for (size_t i = 0; i < count && i < kAhead; ++i)
        s_InstanceIDMap->Prefetch(instanceIDs[i]);
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            s_InstanceIDMap->Prefetch(instanceIDs[i + kAhead]);
        out[i] = instanceIDs[i] != 0 ? s_InstanceIDMap->Find(instanceIDs[i]) : nullptr;
    }
}

// The two modes differ in more than locking. Without lock a miss may load the object; with it the
// function reports only what is in the map or pending in the store.
Object* FindLoadedObject(InstanceID instanceID, bool lock)
{
    if (!lock)
        return InstanceIDToObject(instanceID, false);
    if (instanceID == 0)
        return nullptr;
    // The registry lock is released again when this call returns, so the store is not entered with
    // it held.
    if (Object* object = FindInInstanceIDMap(instanceID, true))
        return object;
    return object_store::FindReadPendingObject(instanceID);
}

bool Object::IsAvailable(InstanceID instanceID)
{
    if (s_InstanceIDMap != nullptr && s_InstanceIDMap->Find(instanceID) != nullptr)
        return true;
    return object_store::IsObjectAvailable(instanceID);
}

void ClearRegisteredInstanceIDs(InstanceID* instanceIDs, size_t count)
{
    if (instanceIDs == nullptr || s_InstanceIDMap == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        if (instanceIDs[i] != 0 && s_InstanceIDMap->Find(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
}

// Results are appended to what output already holds, but sorting reorders the whole array, earlier
// contents included.
void Object::FindAllOfType(const TypeRecord* type, dynamic_array<Object*>& output, bool sort)
{
    if (type == nullptr || s_InstanceIDMap == nullptr)
        return;
    s_InstanceIDMap->ForEach([&](InstanceID, Object* object) {
        if (PassesDerivationTest(object->GetCachedTypeIndex(), type))
            output.push_back(object);
    });
    if (sort)
        std::sort(output.begin(), output.end(), [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindAllInstanceIDsOfType(const TypeRecord* type, dynamic_array<InstanceID>& output, bool sort)
{
    if (type == nullptr || s_InstanceIDMap == nullptr)
        return;
    s_InstanceIDMap->ForEach([&](InstanceID instanceID, Object* object) {
        if (PassesDerivationTest(object->GetCachedTypeIndex(), type))
            output.push_back(instanceID);
    });
    if (sort)
        std::sort(output.begin(), output.end());
}

// The list needs a terminating null pointer, since the loop has no other way to tell where the
// arguments end. A null first type is skipped and the rest still count.
void Object::FindAllInstanceIDsOfTypes(dynamic_array<InstanceID>& output, const TypeRecord* first, ...)
{
    constexpr int kMaxTypes = 64;
    const TypeRecord* types[kMaxTypes];
    int typeCount = 0;
    if (first != nullptr)
        types[typeCount++] = first;
    va_list arguments;
    va_start(arguments, first);
    for (const TypeRecord* type = va_arg(arguments, const TypeRecord*); type != nullptr; type = va_arg(arguments, const TypeRecord*))
    {
        // The array is full after 64 types, so a 65th is reported and reading stops; the query
        // still runs with the first 64.
        if (typeCount == kMaxTypes)
        {
            MORIX_LOG_ERROR("FindAllInstanceIDsOfTypes takes at most %d types; the rest are ignored", kMaxTypes);
            break;
        }
        types[typeCount++] = type;
    }
    va_end(arguments);
    if (typeCount == 0 || s_InstanceIDMap == nullptr)
        return;
    s_InstanceIDMap->ForEach([&](InstanceID instanceID, Object* object) {
        for (int i = 0; i < typeCount; ++i)
        {
            if (PassesDerivationTest(object->GetCachedTypeIndex(), types[i]))
            {
                output.push_back(instanceID);
                // Leaves the visit for this object only, so an object that matches several of the
                // types is listed once.
                return;
            }
        }
    });
}

void InstanceIDToSerializedReference(InstanceID instanceID, LocalReference& reference)
{
    reference = LocalReference{};
    if (instanceID == 0)
        return;
    // The store fills a local copy, so a failed lookup leaves the caller with the null reference,
    // whatever was written to the copy.
    LocalReference mapped;
    if (object_store::InstanceIDToLocalReference(instanceID, mapped))
        reference = mapped;
}

void SerializedReferenceToInstanceID(const LocalReference& reference, InstanceID& instanceID)
{
    // Path ID 0 is null whatever the file ID says, so the store is not asked.
    instanceID = reference.m_PathID == 0 ? 0 : object_store::LocalReferenceToInstanceID(reference);
}

ObjectCallbackRestrictions GetObjectCallbackRestrictions() { return s_CallbackRestrictions; }

ObjectCallbackRestrictions SetObjectCallbackRestrictions(ObjectCallbackRestrictions value)
{
    const ObjectCallbackRestrictions previous = s_CallbackRestrictions;
    // The value replaces the whole set. To add a restriction, combine it with the current bits: 1
    // in force and 4 to add means passing 5.
    s_CallbackRestrictions = value;
    return previous;
}

bool IsPlayModeActive() { return s_PlayModeActive != 0; }

void SetPlayModeActive(bool active) { s_PlayModeActive = active ? 1 : 0; }

void LockObjectRegistry() { s_RegistryLock.Lock(); }
void UnlockObjectRegistry() { s_RegistryLock.Unlock(); }

InstanceIDMap* GetInstanceIDMap() { return s_InstanceIDMap; }

void InitializeObjectRegistry()
{
    if (s_InstanceIDMap != nullptr)
        return;
    // The label cell comes first because the map is allocated under its label, and the type
    // registry before RegisterClass, which enters Object in it.
    s_BaseObjectLabelCell = CreateLabelCell(kMemBaseObject);
    CreateTypeRegistry();
    s_InstanceIDMap = MORIX_NEW(InstanceIDMap, *s_BaseObjectLabelCell, *s_BaseObjectLabelCell, kInstanceIDMapInitialCapacity);

    RegisterClass<Object>({.className = "Object", .classID = 0, .flags = kClassAbstract});
}

void CleanupObjectRegistry()
{
    if (s_InstanceIDMap == nullptr)
        return;
    // Copied out because the cell is freed at the end, while the map's deletion still needs the
    // label.
    const MemoryLabel label = *s_BaseObjectLabelCell;
    MORIX_DELETE(s_InstanceIDMap, label);
    s_InstanceIDMap = nullptr;
    DestroyTypeRegistry();
    FreeLabelCell(s_BaseObjectLabelCell);
}

void Object::AddEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr || callback == nullptr)
    {
        MORIX_LOG_ERROR("AddEventCallback needs an object and a callback");
        return;
    }
    if (GetEventManagerPtr() == nullptr)
    {
        MORIX_LOG_ERROR("AddEventCallback called before the event manager exists");
        return;
    }
    // The current head is passed along and the returned entry becomes the new head; on null the
    // list stays as it was. Existing entries are not searched, so adding the same pair twice makes
    // two entries.
    if (EventEntry* entry = GetEventManager().AllocateEntry(callback, userData, object->m_EventList))
        object->m_EventList = entry;
}

void Object::RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr || GetEventManagerPtr() == nullptr)
        return;
    // Walking the address of each link lets the head and a later entry be unlinked by the same
    // assignment. Only the first match goes; a pair added twice needs two removals.
    EventEntry** link = &object->m_EventList;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            // The entry keeps its next, so a walk standing on it can still move on.
            *link = entry->next;
            GetEventManager().ReleaseEntry(entry);
            return;
        }
        link = &entry->next;
    }
}

bool Object::HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr)
        return false;
    for (const EventEntry* entry = object->m_EventList; entry != nullptr; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

// Pins the entries, then calls them, then unpins them one by one. An entry added by a callback is
// not in the snapshot and is first called by the next event.
void Object::InvokeEvent(Object* object, ObjectEventKind eventKind)
{
    if (object == nullptr || object->m_EventList == nullptr || GetEventManagerPtr() == nullptr)
        return;
    // The walk follows a snapshot of the pinned entries, not the live links: a callback that
    // unlinks an entry rewrites its predecessor's next, and a walk along the links would
    // then never reach (and never unpin) the entry it skipped.
    constexpr size_t kInlineEntries = 16;
    EventEntry* inlineEntries[kInlineEntries];
    dynamic_array<EventEntry*> spilled(kMemTempAlloc);
    size_t count = 0;
    for (EventEntry* entry = object->m_EventList; entry != nullptr; entry = entry->next)
    {
        entry->referenceCount.fetch_add(1, std::memory_order_acq_rel);
        if (count < kInlineEntries)
            inlineEntries[count] = entry;
        else
        {
            // On the 17th entry the 16 inline ones are copied over first, so spilled holds the
            // full list in order and entries can point at one contiguous array.
            if (count == kInlineEntries)
                spilled.assign(inlineEntries, inlineEntries + kInlineEntries);
            spilled.push_back(entry);
        }
        ++count;
    }
    EventEntry** entries = count <= kInlineEntries ? inlineEntries : spilled.data();
    // A size that falls short of count means the temporary array could not grow, so the snapshot
    // is incomplete and cannot be used to unpin.
    if (count > kInlineEntries && spilled.size() != count)
    {
        // Out of temporary memory: the pins are still released, nothing is called.
        for (EventEntry* entry = object->m_EventList; entry != nullptr;)
        {
            // Read before the release, which may give the entry up.
            EventEntry* next = entry->next;
            GetEventManager().ReleaseEntry(entry);
            entry = next;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        EventEntry* entry = entries[i];
        // A count of 1 is this walk's own pin: the list's reference went when an earlier callback
        // removed the entry, so it is not called, and the release below drops the last hold on it.
        if (entry->referenceCount.load(std::memory_order_acquire) > 1)
            entry->callback(entry->userData, object, eventKind);
        GetEventManager().ReleaseEntry(entry);
    }
}
} // namespace morix
