#pragma once
// Load-time ownership of one module object. A module that owns a single object made at
// start-up and destroyed at shutdown declares it in static storage:
//
//     StaticObject<InputEventQueue> s_Queue(kMemInput, "GUIEventManager");
//     ...
//     InputEventQueue& GetInputEventQueue() { return s_Queue.GetOrCreate(); }
//
// The declaration registers one start-up entry (order 0 unless given) whose initialise
// function allocates the object under the holder's label and alignment and constructs it
// unless it already exists, and whose clean-up function destroys it, frees it under the same
// label and empties the holder, also when the object was never made. GetOrCreate makes the
// object on first use, so it may be used before the start-up pass (which then leaves it
// alone); Get only answers what exists.
//
// Beside it, two smaller load-time forms: a label cell (a heap word holding a memory label,
// made at start-up, from which a module reads the label of its later allocations, and freed
// as its last clean-up step) and a once-guarded entry (a registration made from code that
// many translation units compile, which must exist once however many of them run it).
//
// Main thread only: the registrations happen during static initialisation, the objects are
// made and destroyed by the start-up and shutdown passes.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
// The holder record: the object, its label and alignment, and two identification texts that
// nothing reads back.
struct StaticObjectHolder
{
    static constexpr size_t kNameCapacity = 32;

    void* instance = nullptr;
    MemoryLabel label = kMemDefault;
    uint64_t alignment = 16;
    char areaName[kNameCapacity] = {};
    char objectName[kNameCapacity] = {};
};

// Fills the record's label, alignment 16 and names (cut at 31 characters; null is empty).
void InitializeStaticObjectHolder(StaticObjectHolder& holder, MemoryLabel label, const char* areaName, const char* objectName);

template<class T>
class StaticObject
{
public:
    explicit StaticObject(MemoryLabel label, const char* areaName = "", const char* objectName = "",
                          int32_t order = kRuntimeInitializeOrderDefault, RegistrationSource source = RegistrationSource())
    {
        InitializeStaticObjectHolder(m_Holder, label, areaName, objectName);
        m_Ticket = RegisterRuntimeInitializeAndCleanup::Register(&Create, &Destroy, order, &m_Holder, source);
    }
    // The entry goes with the object (after the process entry returned, for a static one).
    ~StaticObject() { RegisterRuntimeInitializeAndCleanup::Unregister(m_Ticket); }
    StaticObject(const StaticObject&) = delete;
    StaticObject& operator=(const StaticObject&) = delete;

    // Null until made, and again after the clean-up.
    T* Get() const { return static_cast<T*>(m_Holder.instance); }
    T& GetOrCreate()
    {
        Create(&m_Holder);
        return *Get();
    }
    const StaticObjectHolder& GetHolder() const { return m_Holder; }
    uint64_t GetTicket() const { return m_Ticket; }

    // The standard pair, with the holder as user data.
    static void Create(void* userData)
    {
        StaticObjectHolder& holder = *static_cast<StaticObjectHolder*>(userData);
        if (holder.instance != nullptr)
            return;
        void* block =
            AllocateWithLabel(sizeof(T), static_cast<size_t>(holder.alignment), holder.label, kAllocateOptionNone, __FILE__, __LINE__);
        holder.instance = new (block) T();
    }
    static void Destroy(void* userData)
    {
        StaticObjectHolder& holder = *static_cast<StaticObjectHolder*>(userData);
        T* object = static_cast<T*>(holder.instance);
        if (object == nullptr)
            return;
        holder.instance = nullptr;
        object->~T();
        FreeWithLabel(object, holder.label);
    }

private:
    StaticObjectHolder m_Holder;
    uint64_t m_Ticket = 0;
};

// A label cell under its own label; null when no block can be had.
MemoryLabel* CreateLabelCell(MemoryLabel label);
// Frees the cell under the label it holds and nulls the pointer; nothing for null.
void FreeLabelCell(MemoryLabel*& cell);

// A registration that translation units share: the first to run sets the flag, clears the
// shared pointer and registers the entry; later runs register nothing and answer false.
inline bool RegisterOnce(bool& onceFlag, void** sharedPointer, RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup,
                         int32_t order, void* userData, RegistrationSource source = RegistrationSource())
{
    if (onceFlag)
        return false;
    onceFlag = true;
    if (sharedPointer != nullptr)
        *sharedPointer = nullptr;
    RegisterRuntimeInitializeAndCleanup::Register(initialize, cleanup, order, userData, source);
    return true;
}
} // namespace morix
