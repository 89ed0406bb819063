#pragma once
// A recursive mutex: the owning thread may lock it again and must unlock it as often.
// Any thread. The results of the system calls are ignored.

#include <pthread.h>

namespace morix
{
class Mutex
{
public:
    Mutex() { Init(); }
    ~Mutex() { Destroy(); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Init();
    void Destroy();
    void Lock();
    void Unlock();
    bool TryLock();
    // True when another thread holds it; the owner itself sees false.
    bool IsLocked();
    void BlockUntilUnlocked();

private:
    pthread_mutex_t m_Mutex;
};

class MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~MutexLock() { m_Mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_Mutex;
};

// The heap form: a zeroed word followed by a mutex, allocated under "Thread".
struct HeapMutex
{
    void* reserved;
    Mutex mutex;
};
HeapMutex* CreateHeapMutex();
void DestroyHeapMutex(HeapMutex* heapMutex);
} // namespace morix
