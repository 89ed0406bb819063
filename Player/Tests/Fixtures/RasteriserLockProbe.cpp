// Preloaded (LD_PRELOAD) into a drawn game by the player's tests: counts the mutexes destroyed
// while a thread still holds them, the mark of Mesa's llvmpipe freeing a batch's fence while the
// rasteriser thread that signalled it is still unlocking it. The rasteriser threads
// ("llvmpipe-N") signal a fence's waiters holding its mutex; with MORIX_LOCK_PROBE_DELAY_US each
// of their broadcasts first sleeps that long, so that a fence freed too early is caught holding
// its lock instead of at the rare moment the heap breaks. At exit the counts go to the file named
// by MORIX_LOCK_PROBE_REPORT: "mutexes destroyed D, held H".
//
// Outside the engine: plain C library calls, no sanitizer (the build clears its flags), so that
// it can sit in front of the sanitizers' runtimes.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using DestroyFunction = int (*)(pthread_mutex_t*);
using BroadcastFunction = int (*)(pthread_cond_t*);

std::atomic<long> g_Destroyed{0};
std::atomic<long> g_Held{0};
int g_DelayMicroseconds = 0;
thread_local int t_IsRasteriser = -1;

DestroyFunction RealDestroy()
{
    static DestroyFunction function = reinterpret_cast<DestroyFunction>(dlsym(RTLD_NEXT, "pthread_mutex_destroy"));
    return function;
}

BroadcastFunction RealBroadcast()
{
    static BroadcastFunction function = reinterpret_cast<BroadcastFunction>(dlsym(RTLD_NEXT, "pthread_cond_broadcast"));
    return function;
}

__attribute__((constructor)) void StartProbe()
{
    const char* delay = std::getenv("MORIX_LOCK_PROBE_DELAY_US");
    g_DelayMicroseconds = delay != nullptr ? std::atoi(delay) : 0;
}

__attribute__((destructor)) void ReportProbe()
{
    const char* path = std::getenv("MORIX_LOCK_PROBE_REPORT");
    if (path == nullptr || *path == 0)
        return;
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return;
    char line[96];
    const int length = std::snprintf(line, sizeof(line), "mutexes destroyed %ld, held %ld\n", g_Destroyed.load(), g_Held.load());
    if (length > 0)
        (void)!write(file, line, size_t(length));
    close(file);
}
} // namespace

extern "C" int pthread_mutex_destroy(pthread_mutex_t* mutex)
{
    g_Destroyed.fetch_add(1, std::memory_order_relaxed);
    // glibc's lock word and user count: either set means a thread is inside the mutex.
    if (mutex->__data.__lock != 0 || mutex->__data.__nusers != 0)
        g_Held.fetch_add(1, std::memory_order_relaxed);
    DestroyFunction destroy = RealDestroy();
    return destroy != nullptr ? destroy(mutex) : 0;
}

extern "C" int pthread_cond_broadcast(pthread_cond_t* condition)
{
    if (g_DelayMicroseconds > 0)
    {
        if (t_IsRasteriser < 0)
        {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            t_IsRasteriser = std::strncmp(name, "llvmpipe-", 9) == 0 ? 1 : 0;
        }
        if (t_IsRasteriser == 1)
            usleep(useconds_t(g_DelayMicroseconds));
    }
    BroadcastFunction broadcast = RealBroadcast();
    return broadcast != nullptr ? broadcast(condition) : 0;
}
