#include "Foundation/Threads/Thread.h"

#include <sched.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Messages name the thread; an unnamed thread gets an empty name, never a null "%s".
const char* NameForMessages(const Thread* thread)
{
    const char* name = thread->GetName();
    return name != nullptr ? name : "";
}

// The system's thread name, visible to debuggers and tools, holds 15 characters.
void OnThreadEnter(const Thread* thread)
{
    const char* name = thread->GetName();
    if (name == nullptr || name[0] == '\0')
        return;
    char systemName[16];
    strncpy(systemName, name, sizeof(systemName) - 1);
    systemName[sizeof(systemName) - 1] = '\0';
    pthread_setname_np(pthread_self(), systemName);
}

// A time beyond this many seconds cannot be a real wait and would overflow the interval.
constexpr double kLongestSleepSeconds = 1.0e15;
} // namespace

void PlatformThread::Create(Thread* thread, size_t stackSize, uint32_t mask)
{
    basePriority = 0;
    processorMask = mask;

    pthread_attr_t attribute;
    pthread_attr_t* attributeInUse = nullptr;
    if (stackSize != 0)
    {
        memset(&attribute, 0, sizeof(attribute));
        pthread_attr_init(&attribute);
        pthread_attr_setstacksize(&attribute, stackSize);
        attributeInUse = &attribute;
    }

    // The handle is written by the system before the new thread runs, so the thread may
    // compare it with its own id.
    const int result = pthread_create(&handle, attributeInUse, &Thread::EntryPoint, thread);
    if (attributeInUse != nullptr)
        pthread_attr_destroy(attributeInUse);
    if (result != 0)
    {
        // No thread exists: leave the Thread idle so that nobody waits for it to finish.
        handle = 0;
        thread->m_Running.store(0);
        MORIX_LOG_ERROR("Failed to create thread '%s' (%s)", NameForMessages(thread), strerror(result));
        return;
    }

    if (thread->m_Priority == Thread::kNormalPriority)
        return;
    ApplyPriority(thread, true);
}

void PlatformThread::ApplyPriority(const Thread* thread, bool atCreation)
{
    int policy = 0;
    sched_param parameters;
    memset(&parameters, 0, sizeof(parameters));
    if (pthread_getschedparam(handle, &policy, &parameters) != 0)
        return;
    const int target = TargetPriority(thread->m_Priority, basePriority, parameters.sched_priority, sched_get_priority_min(policy),
                                      sched_get_priority_max(policy), atCreation);
    if (target != parameters.sched_priority)
    {
        parameters.sched_priority = target;
        pthread_setschedparam(handle, policy, &parameters);
    }
}

bool PlatformThread::Join(const Thread* thread)
{
    if (handle != 0 && pthread_equal(handle, pthread_self()))
    {
        // Joining oneself is undefined for pthread_join; report the failure it stands for
        // and keep the handle, so that the owner's own join still waits for the thread.
        MORIX_LOG_ERROR("***Thread '%s' tried to join itself!***", NameForMessages(thread));
        MORIX_LOG_ERROR("Error joining threads: %d", EDEADLK);
        return false;
    }
    if (handle == 0)
        return true;

    const int result = pthread_join(handle, nullptr);
    if (result != 0)
        MORIX_LOG_ERROR("Error joining threads: %d", result);
    handle = 0;
    return true;
}

void PlatformThread::UpdatePriority(const Thread* thread)
{
    if (handle == 0)
        return;
    ApplyPriority(thread, false);
}

void PlatformThread::ApplyProcessorMask(uint32_t mask) { (void)mask; }

int PlatformThread::TargetPriority(int32_t priorityClass, int32_t basePriority, int currentPriority, int minimum, int maximum,
                                   bool atCreation)
{
    switch (priorityClass)
    {
        case Thread::kBelowNormalPriority: return minimum + (basePriority - minimum) / 2;
        case Thread::kNormalPriority: return atCreation ? currentPriority : basePriority;
        case Thread::kHighPriority:
        case Thread::kRealtimePriority: return maximum;
        default: return minimum;
    }
}

void Thread::Start(EntryFunction entry, void* userData, size_t stackSize, uint32_t processorMask)
{
    if (m_Platform.handle != 0)
    {
        // Starting over a live handle would lose the running thread and change the entry
        // and user data under it.
        MORIX_LOG_ERROR("Thread '%s' was started again before it was joined", NameForMessages(this));
        return;
    }
    m_QuitRequested.store(0);
    m_Entry = entry;
    m_UserData = userData;
    m_Result = nullptr;
    m_Running.store(1);
    m_Platform.Create(this, stackSize, processorMask);
}

void Thread::Join(bool requestQuit)
{
    if (requestQuit && IsRunning())
        m_QuitRequested.store(1);
    if (m_Platform.Join(this))
        m_Running.store(0);
}

void Thread::RequestQuit() { m_QuitRequested.store(1); }

void Thread::ChangePriority(PriorityClass priorityClass)
{
    if (priorityClass == m_Priority)
        return;
    m_Priority = priorityClass;
    if (IsRunning())
        m_Platform.UpdatePriority(this);
}

void* Thread::EntryPoint(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemorySystem().ThreadInitialize(thread->m_TemporaryAllocatorSize);
    thread->m_Platform.ApplyProcessorMask(thread->m_Platform.processorMask);
    OnThreadEnter(thread);

    void* result = thread->m_Entry(thread->m_UserData);
    thread->m_Result = result;
    // The owner may tear the Thread down once it has joined; nothing below touches it.
    thread->m_Running.store(0);

    GetMemorySystem().ThreadCleanup();
    return result;
}

timespec Thread::SleepInterval(double seconds)
{
    if (!(std::fabs(seconds) <= kLongestSleepSeconds))
    {
        MORIX_LOG_ERROR("Cannot sleep for %g seconds", seconds);
        return timespec{0, 0};
    }
    // Whole seconds in single precision, floored for negative times.
    float single = static_cast<float>(seconds);
    if (single < 0.0f)
        single -= 0.99999994f;
    const time_t wholeSeconds = static_cast<time_t>(single);
    const long microseconds = static_cast<long>((seconds - static_cast<double>(wholeSeconds)) * 1000000.0);
    return timespec{wholeSeconds, microseconds * 1000};
}

void Thread::SleepSeconds(double seconds)
{
    const timespec interval = SleepInterval(seconds);
    nanosleep(&interval, nullptr);
}
} // namespace morix
