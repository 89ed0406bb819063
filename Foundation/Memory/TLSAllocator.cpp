/*
 * Routes temporary allocations to the stack allocator bound to the calling thread through a
 * pthread key. ThreadInitialize binds a stack and enters it in a shared table, ThreadCleanup
 * undoes both and deletes it, and the calls in between look up the binding without taking a lock.
 * The table, guarded by one mutex, exists for the totals across threads and for deleting remaining
 * stacks at destruction. On a thread with no binding, requests answer null, false or 0.
 */
#include "Foundation/Memory/TLSAllocator.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/StackAllocator.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
// Both atomic: a thread just starting reads them while the process's exit recreates the key
// (the registry's clean-up runs while such threads may still be starting). The flag is set after
// the key.
std::atomic<pthread_key_t> s_ThreadAllocatorKey{0};
std::atomic<bool> s_KeyCreated{false};

pthread_key_t Key() { return s_ThreadAllocatorKey.load(std::memory_order_relaxed); }
std::atomic<int> s_InstanceCount{0};

// Never destroyed, as the allocators it guards: a thread that starts while the process exits
// (after the statics' destructors ran) still registers its stack under it.
Mutex& TableMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    // The static is a bare pointer, so nothing is destroyed at exit, and the language guarantees
    // that the mutex is constructed once even if several threads arrive together.
    static Mutex* const mutex = new (storage) Mutex;
    return *mutex;
}

void CreateKey()
{
    pthread_key_t key = 0;
    // No destructor is given for the key, so a thread's end does not free its stack; ThreadCleanup
    // has to be called on that thread.
    const bool created = pthread_key_create(&key, nullptr) == 0;
    s_ThreadAllocatorKey.store(key, std::memory_order_relaxed);
    // The release store pairs with the acquire loads of the flag: a thread that sees true also
    // sees the key stored before it. The flag is separate because 0 can be a valid key.
    s_KeyCreated.store(created, std::memory_order_release);
    if (!created)
        PostLogMessage("Could not create the thread-local key of the temporary allocator", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
}

void DeleteKey()
{
    // The exchange lowers the flag before the key is deleted, and lets just one caller delete it.
    if (s_KeyCreated.exchange(false, std::memory_order_acq_rel))
        pthread_key_delete(Key());
}

// The clean-up of the registry gives every thread a fresh, unbound key.
void RecreateKey(void*)
{
    // A new pthread key reads null on every thread, so existing bindings are lost, but the stacks
    // stay in the table.
    DeleteKey();
    CreateKey();
}

struct KeyOwner
{
    KeyOwner() { CreateKey(); }
    ~KeyOwner() { DeleteKey(); }
};
// Creates the key during static initialization and deletes it when statics are destroyed.
KeyOwner s_KeyOwner;
RegisterRuntimeInitializeAndCleanup s_RecreateKeyAtCleanup(nullptr, &RecreateKey, kRuntimeInitializeOrderThreadLocalSlots);
} // namespace

StackAllocator* TLSAllocator::GetCurrentThreadAllocator()
{
    return s_KeyCreated.load(std::memory_order_acquire) ? static_cast<StackAllocator*>(pthread_getspecific(Key())) : nullptr;
}

TLSAllocator::TLSAllocator(const char* name) : AllocatorBase(name)
{
    // fetch_add answers the previous count, so the first instance sees 0. A further instance is
    // reported but still constructed, and it shares the same key.
    if (s_InstanceCount.fetch_add(1, std::memory_order_acq_rel) > 0)
        PostLogMessage("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeError);
}

TLSAllocator::~TLSAllocator()
{
    {
        MutexLock lock(TableMutex());
        StackAllocator* current = GetCurrentThreadAllocator();
        for (StackAllocator*& slot : m_Slots)
        {
            if (slot == nullptr)
                continue;
            // Only the calling thread's binding can be cleared from here, so other threads must
            // have finished with their stacks before the allocator is destroyed.
            if (slot == current)
                pthread_setspecific(Key(), nullptr);
            MORIX_DELETE(slot, kMemManager);
            slot = nullptr;
        }
    }
    s_InstanceCount.fetch_sub(1, std::memory_order_acq_rel);
}

// Must run on the thread that will use the stack. The argument has to be a StackAllocator, as the
// cast is unchecked, or null to clear the binding. From here on the stack is deleted by
// ThreadCleanup or the destructor.
void TLSAllocator::ThreadInitialize(AllocatorBase* perThreadAllocator)
{
    StackAllocator* stack = static_cast<StackAllocator*>(perThreadAllocator);
    if (s_KeyCreated.load(std::memory_order_acquire))
        pthread_setspecific(Key(), stack);
    if (stack == nullptr)
        return;
    MutexLock lock(TableMutex());
    // The stack takes the first free slot. With none free, it still serves its thread but is
    // absent from the totals.
    for (StackAllocator*& slot : m_Slots)
    {
        if (slot == nullptr)
        {
            slot = stack;
            return;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = GetCurrentThreadAllocator();
    if (stack == nullptr)
        return;
    // The binding and the slot are both cleared before the delete. The totals read stacks through
    // their slots under the mutex, so none of them can reach this stack once its slot is empty.
    pthread_setspecific(Key(), nullptr);
    {
        MutexLock lock(TableMutex());
        for (StackAllocator*& slot : m_Slots)
        {
            if (slot == stack)
                slot = nullptr;
        }
    }
    MORIX_DELETE(stack, kMemManager);
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    StackAllocator* stack = GetCurrentThreadAllocator();
    return stack ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    StackAllocator* stack = GetCurrentThreadAllocator();
    return stack ? stack->Reallocate(block, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* block)
{
    if (StackAllocator* stack = GetCurrentThreadAllocator())
        stack->Deallocate(block);
    else if (block != nullptr)
        PostLogMessage("Temporary memory freed on a thread without a temporary allocator", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
}

bool TLSAllocator::TryDeallocate(void* block)
{
    StackAllocator* stack = GetCurrentThreadAllocator();
    // False tells the caller that the block was not handled; unlike Deallocate, nothing is logged.
    return stack ? stack->TryDeallocate(block) : false;
}

bool TLSAllocator::Contains(const void* pointer) const
{
    // Asks the calling thread's stack and its overflow allocator; the stacks of other threads are
    // not searched.
    StackAllocator* stack = GetCurrentThreadAllocator();
    return stack ? stack->Contains(pointer) : false;
}

size_t TLSAllocator::GetBlockSize(const void* block) const
{
    StackAllocator* stack = GetCurrentThreadAllocator();
    return stack ? stack->GetBlockSize(block) : 0;
}

bool TLSAllocator::IsActiveOnThread() const { return GetCurrentThreadAllocator() != nullptr; }

void TLSAllocator::FrameUpdate(bool cleanup)
{
    // Each thread must call this for itself, as a pending resize is applied to its own stack
    // alone.
    if (StackAllocator* stack = GetCurrentThreadAllocator())
        stack->FrameUpdate(cleanup);
}

uint64_t TLSAllocator::GetUsedBytes() const
{
    // Holding the mutex keeps the stacks alive while they are read, since ThreadCleanup needs it
    // to empty a slot before deleting. Other threads may go on allocating, so the sum is a
    // snapshot.
    MutexLock lock(TableMutex());
    uint64_t total = 0;
    for (const StackAllocator* slot : m_Slots)
        total += slot ? slot->GetUsedBytes() : 0;
    return total;
}

uint64_t TLSAllocator::GetReservedBytes() const
{
    MutexLock lock(TableMutex());
    uint64_t total = 0;
    for (const StackAllocator* slot : m_Slots)
        total += slot ? slot->GetStackBlockSize() : 0;
    return total;
}

uint64_t TLSAllocator::GetOverheadBytes() const
{
    MutexLock lock(TableMutex());
    uint64_t total = 0;
    for (const StackAllocator* slot : m_Slots)
        total += slot ? slot->GetOverheadBytes() : 0;
    return total;
}

int TLSAllocator::GetRegisteredCount() const
{
    MutexLock lock(TableMutex());
    int count = 0;
    for (const StackAllocator* slot : m_Slots)
        count += slot != nullptr;
    return count;
}
} // namespace morix
