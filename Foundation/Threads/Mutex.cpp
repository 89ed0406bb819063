/*
 * Wraps a recursive pthread mutex and builds a heap-held variant whose memory and mutex lifetime
 * are managed by separate steps.
 */
#include "Foundation/Threads/Mutex.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
void Mutex::Init()
{
    pthread_mutexattr_t attribute;
    pthread_mutexattr_init(&attribute);
    pthread_mutexattr_settype(&attribute, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attribute);
    pthread_mutexattr_destroy(&attribute);
}

void Mutex::Destroy() { pthread_mutex_destroy(&m_Mutex); }

void Mutex::Lock() { pthread_mutex_lock(&m_Mutex); }

void Mutex::Unlock() { pthread_mutex_unlock(&m_Mutex); }

bool Mutex::TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

bool Mutex::IsLocked()
{
    if (pthread_mutex_trylock(&m_Mutex) != 0)
        return true;
    // Undoes the lock the probe just took; for the owner it drops only the extra recursion level.
    pthread_mutex_unlock(&m_Mutex);
    return false;
}

// Waits by taking the lock and giving it back, so another thread may hold it again on return.
void Mutex::BlockUntilUnlocked()
{
    pthread_mutex_lock(&m_Mutex);
    pthread_mutex_unlock(&m_Mutex);
}

HeapMutex* CreateHeapMutex()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(HeapMutex), alignof(HeapMutex));
    if (memory == nullptr)
        return nullptr;
    HeapMutex* heapMutex = static_cast<HeapMutex*>(memory);
    heapMutex->reserved = nullptr;
    // The allocation is raw memory, so the constructor must run here to initialise the pthread
    // mutex.
    new (&heapMutex->mutex) Mutex();
    return heapMutex;
}

void DestroyHeapMutex(HeapMutex* heapMutex)
{
    if (heapMutex == nullptr)
        return;
    // Freeing runs no destructor, so the mutex is destroyed first.
    heapMutex->mutex.~Mutex();
    MORIX_FREE(kMemThread, heapMutex);
}
} // namespace morix
