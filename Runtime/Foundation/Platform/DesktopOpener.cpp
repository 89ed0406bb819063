/*
 * Starts child processes with posix_spawnp and keeps finished ones from lingering as zombies. A
 * child that nobody waits for goes into a fixed table of pids, and the next such launch first
 * frees the slots of children that have ended. One mutex guards the table for both launch
 * functions.
 */
#include "Runtime/Foundation/Platform/DesktopOpener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Threads/Mutex.h"

extern char** environ;

namespace morix
{
namespace
{
constexpr const char* kOpenerProgram = "xdg-open";
constexpr int kMaxPendingChildren = 32;

// Children not yet reaped; the opener exits quickly, so a few slots are plenty.
pid_t s_PendingChildren[kMaxPendingChildren] = {};

Mutex& PendingChildrenMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    // Never destroyed: a static destructor may still open a file.
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

void ReapFinishedChildren()
{
    // waitpid with WNOHANG answers 0 while the child still runs, its pid once reaped and -1 on an
    // error such as ECHILD; the last two both free the slot.
    for (pid_t& child : s_PendingChildren)
    {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) != 0)
            child = 0;
    }
}

void RememberChild(pid_t child)
{
    for (pid_t& slot : s_PendingChildren)
    {
        if (slot == 0)
        {
            slot = child;
            return;
        }
    }
    // Every slot is taken by a child still running: this one is left to the process exit.
}
} // namespace

bool OpenWithDesktopOpener(const String& pathOrUrl)
{
    MutexLock lock(PendingChildrenMutex());
    ReapFinishedChildren();

    char* arguments[] = {const_cast<char*>(kOpenerProgram), const_cast<char*>(pathOrUrl.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(result)
    // below.
    const int result = posix_spawnp(&child, kOpenerProgram, nullptr, nullptr, arguments, environ);
    if (result != 0)
    {
        MORIX_LOG_ERROR("Could not start %s to open '%s': %s", kOpenerProgram, pathOrUrl.c_str(), std::strerror(result));
        return false;
    }
    RememberChild(child);
    return true;
}

bool LaunchApplication(const char* program, const char* const* arguments, bool waitForExit)
{
    constexpr int kMaxArguments = 16;
    char* argumentVector[kMaxArguments + 2] = {const_cast<char*>(program)};
    int count = 1;
    // At most sixteen arguments are taken; count then stops at 17, the last index of the
    // 18-element vector, which is left for the terminating null.
    for (; arguments != nullptr && arguments[count - 1] != nullptr && count <= kMaxArguments; ++count)
        argumentVector[count] = const_cast<char*>(arguments[count - 1]);
    argumentVector[count] = nullptr;

    pid_t child = 0;
    if (program == nullptr || posix_spawnp(&child, program, nullptr, nullptr, argumentVector, environ) != 0)
    {
        MORIX_LOG_ERROR("LaunchApplication failed to launch %s", program != nullptr ? program : "");
        return false;
    }
    if (!waitForExit)
    {
        MutexLock lock(PendingChildrenMutex());
        ReapFinishedChildren();
        RememberChild(child);
        return true;
    }
    // This child is not in the table, so ReapFinishedChildren cannot take its status first, and
    // the mutex is not held during the wait. A wait interrupted by a signal is restarted; the exit
    // status does not change the answer.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}
} // namespace morix
