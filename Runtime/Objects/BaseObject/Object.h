#pragma once
// Object: the base of every engine object, and the object registry that finds objects by
// instance ID, makes them through their class factories and deletes them.
//
// Layout is an external interface: the table pointer, then the instance ID at byte offset
// 8 (script code reads it straight from memory), then the packed flags word, the event
// list and the script-object handle. The flags hold, from bit 0: the 12-bit memory label,
// a scratch bit, 7 hide-flag bits, the persistent bit and the 11-bit cached type index
// (0x7FF until the object is registered).
//
// Threads: objects are created (ProduceObject) on any thread; the instance-ID map is
// written only under the registry lock, a recursive mutex. The plain lookups
// (DereferenceInstanceID, InstanceIDToObject without thread safety) take no lock and are
// meant for the main thread; other threads use FindLoadedObject with the lock or the
// thread-safe InstanceIDToObject. Deletion holds the registry lock across the teardown,
// the destructor and the free. The whole-registry queries, the event-callback functions,
// the callback restriction bits and the play-mode flag belong to the main thread.
//
// Lock order: the object store's store mutex, its pending mutex, then the registry lock, on
// every path. So code that runs under the registry lock (deletion's callbacks and
// destructors among it) does not call into the store; deletion tells the store before it
// takes the lock, and a path that needs both held takes them through the store layer's
// ObjectStoreAndRegistryLock.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Objects/BaseObject/TransferKinds.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
struct EventEntry;

using InstanceIDMap = IntKeyPointerMap<Object>;
// The codes an object's event list is invoked with. The list passes any code through to
// its callbacks; other modules raise codes of their own beyond these.
enum ObjectEventKind : int32_t
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventDestroyed = 2,        // raised by deletion, while the object is still registered
    kObjectEventBindingsReleased = 3, // an Animator let go of its animation bindings
};

// The callback of an object's event list: (user data, object, event kind).
using ObjectEventCallback = void (*)(void* userData, Object* object, ObjectEventKind eventKind);

enum class CreationMode : int
{
    kRegister = 0,       // insert under the registry lock (a runtime ID when the ID is 0)
    kDeferInsert = 1,    // a given ID is stored and the type index cached, not inserted
    kRegistryLocked = 2, // as kRegister, the caller already holding the registry lock
};

class Object
{
public:
    static constexpr size_t kInstanceIDOffset = 8;
    static constexpr uint32_t kLabelMask = 0xFFFu;
    static constexpr uint32_t kScratchBit = 1u << 12;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7Fu << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kTypeIndexShift = 21;
    static constexpr uint32_t kTypeIndexNotCached = 0x7FFu;

    explicit Object(MemoryLabel label);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Runs during deletion after the ID left the map and before the destructor, with the
    // registry lock held.
    virtual void CleanupBeforeDestroy() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode awakeMode) { (void)awakeMode; }
    virtual void AwakeOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetDefaults() {}
    virtual bool IsScriptComponent() const { return false; }
    virtual const TypeRecord* GetTypeRecord() const;
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    virtual bool ReservedClassQuery() const { return false; }
    virtual void SetHideFlags(HideFlags flags);
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptObject(void* scriptObject);
    virtual bool HasPerInstanceLayout() const { return false; }
    // True for classes whose references the unused-asset collection never follows (those of
    // the no-follow class set, see Runtime/Objects/Types/ClassAttributeSet.h).
    virtual bool SkipsReferenceTracking() const { return false; }
    // One entry per transfer kind, in the order of the kinds' table; Object's do nothing.
#define MORIX_OBJECT_TRANSFER_ENTRY(context, Kind, Declaration, Entry)                                                                     \
    virtual void VirtualTransfer(Kind& transfer) { (void)transfer; }
    MORIX_TRANSFER_KINDS(MORIX_OBJECT_TRANSFER_ENTRY, )
#undef MORIX_OBJECT_TRANSFER_ENTRY
    virtual void ReservedTransferEntry1() {}

    // Object contributes no serialized fields; derived routines call it first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        (void)transfer;
    }

    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }

    // Reset, ResetDefaults, then AwakeFromLoad with mode 0: an object made to fit what it
    // was just given (a primitive's collider after its mesh was assigned).
    void ResetAndAwake();

    InstanceID GetInstanceID() const { return m_InstanceID; }
    // For the object store, which assigns persistent IDs before registering.
    void SetInstanceIDForStore(InstanceID instanceID) { m_InstanceID = instanceID; }
    uint32_t GetObjectFlags() const { return m_Flags; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Flags & kLabelMask); }
    HideFlags GetHideFlags() const { return static_cast<HideFlags>((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetPersistent(bool persistent) { m_Flags = persistent ? (m_Flags | kPersistentBit) : (m_Flags & ~kPersistentBit); }
    bool GetScratchBit() const { return (m_Flags & kScratchBit) != 0; }
    void SetScratchBit(bool set) { m_Flags = set ? (m_Flags | kScratchBit) : (m_Flags & ~kScratchBit); }
    uint32_t GetCachedTypeIndex() const { return m_Flags >> kTypeIndexShift; }
    // The range test on the cached type index.
    bool IsDerivedFrom(const TypeRecord* type) const { return GetCachedTypeIndex() - type->typeIndex < type->descendantCount; }
    EventEntry* GetEventList() const { return m_EventList; }
    const ManagedObjectHandle& GetScriptObjectHandle() const { return m_ScriptObject; }

    // Registration.
    static Object* AssignNewInstanceID(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDLocked(Object* object);
    static void CacheTypeIndex(Object* object);

    // Deletion. Each takes the registry lock itself unless its name says the caller holds it.
    static void Delete(Object* object);
    static void DeleteWithoutStore(Object* object);
    static void DeleteLocked(Object* object);
    static void PrepareForDelete(Object* object);
    static void DestroyAndFree(Object* object);

    static bool IsAvailable(InstanceID instanceID);

    // Whole-registry queries, in bucket order; sorting orders by instance ID ascending.
    static void FindAllOfType(const TypeRecord* type, dynamic_array<Object*>& output, bool sort);
    static void FindAllInstanceIDsOfType(const TypeRecord* type, dynamic_array<InstanceID>& output, bool sort);
    // Types end at the first null after the first; the first may itself be null.
    static void FindAllInstanceIDsOfTypes(dynamic_array<InstanceID>& output, const TypeRecord* first, ...);

    // Event callbacks (main thread).
    static void AddEventCallback(Object* object, ObjectEventCallback callback, void* userData);
    static void RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData);
    static bool HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData);
    static void InvokeEvent(Object* object, ObjectEventKind eventKind);

protected:
    ManagedObjectHandle& GetScriptObjectHandleForWrite() { return m_ScriptObject; }

private:
    void SetCachedTypeIndex(uint32_t typeIndex)
    {
        m_Flags = (m_Flags & ~(kTypeIndexNotCached << kTypeIndexShift)) | ((typeIndex & kTypeIndexNotCached) << kTypeIndexShift);
    }
    static void Teardown(Object* object);
    friend Object* ProduceObject(const TypeRecord* expectedType, const TypeRecord* classType, InstanceID instanceID, MemoryLabel label,
                                 CreationMode mode);

    InstanceID m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventList;
    ManagedObjectHandle m_ScriptObject;
};

// The allocation and construction every concrete class's factory performs: aligned to 16,
// counted under the label.
template<class T>
Object* ProduceObjectOfClass(MemoryLabel label, CreationMode creationMode)
{
    (void)creationMode;
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(T), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(label);
}

// Makes an object of class type through its factory and registers it as the mode says;
// null when the class has no factory, the factory fails, or the class is not an
// expectedType (the object made is destroyed again).
Object* ProduceObject(const TypeRecord* expectedType, const TypeRecord* classType, InstanceID instanceID, MemoryLabel label,
                      CreationMode mode);
// The next runtime ID (-12, -14, ...), nothing registered. Any thread.
int64_t TakeRuntimeInstanceID();

// When asked, detaches the ID from the store first; then deletes the object under the ID
// as Object::DeleteWithoutStore does. An ID without an object does nothing.
void DeleteObjectByInstanceID(InstanceID instanceID, bool detachFromStore);

// Deletes the objects of the IDs kDeleteBatchSize at a time, each batch under the registry
// lock: all are looked up, taken out of the instance-ID map and torn down, then all are
// destroyed and freed (the object store keeps their files' mappings, so a later dereference
// loads them again). IDs without an object are skipped.
constexpr size_t kDeleteBatchSize = 256;
void DeleteObjectsBatch(const InstanceID* instanceIDs, size_t count);

// The handle dereference: 0 gives null, a hit the object, else LoadObjectByInstanceID.
Object* DereferenceInstanceID(InstanceID instanceID);
// The store's slow path; null for IDs of 0 or less.
Object* LoadObjectByInstanceID(InstanceID instanceID);
Object* InstanceIDToObject(InstanceID instanceID, bool threadSafe);
Object* FindLoadedObject(InstanceID instanceID, bool lock);
// The instance-ID map alone, never the store: null for 0 and for IDs not registered. With lock
// the probe holds the registry lock (for threads other than the main thread).
Object* FindInInstanceIDMap(InstanceID instanceID, bool lock);
// FindInInstanceIDMap(id, false) for each of count IDs into out: the map's buckets are fetched
// ahead of the probes, for long runs of IDs whose objects sit anywhere in memory.
void FindManyInInstanceIDMap(const InstanceID* instanceIDs, size_t count, Object** out);
// Sets to 0 every entry whose ID is in the map; the caller holds the registry lock.
void ClearRegisteredInstanceIDs(InstanceID* instanceIDs, size_t count);

void InstanceIDToSerializedReference(InstanceID instanceID, LocalReference& reference);
void SerializedReferenceToInstanceID(const LocalReference& reference, InstanceID& instanceID);

// What code called back from the engine may not do right now.
enum ObjectCallbackRestrictions : uint32_t
{
    kObjectCallbackRestrictNone = 0,
    kObjectCallbackRestrictDestroyImmediate = 1u,
    kObjectCallbackRestrictSendMessage = 4u,
};
MORIX_ENUM_FLAGS(ObjectCallbackRestrictions);
ObjectCallbackRestrictions GetObjectCallbackRestrictions();
// Returns the restrictions before the call, for the caller to put back.
ObjectCallbackRestrictions SetObjectCallbackRestrictions(ObjectCallbackRestrictions value);
bool IsPlayModeActive();
// The player never leaves play mode; tests do, to run what the engine does outside it. Main
// thread, between frames.
void SetPlayModeActive(bool active);

void LockObjectRegistry();
void UnlockObjectRegistry();

// The object registry's start-up and clean-up, run by its start-up entry (order 0).
void InitializeObjectRegistry();
void CleanupObjectRegistry();
// The process's map; null outside the registry's lifetime. Writers hold the registry lock.
InstanceIDMap* GetInstanceIDMap();
constexpr uint32_t kInstanceIDMapInitialCapacity = 262144;
} // namespace morix
