/*
 * Connects PhysX to the engine's memory, log and job system through three stateless objects with
 * static storage. StartPhysX passes the allocator and the error callback to the foundation, which
 * keeps using them until it is released. Tasks handed to the dispatcher become jobs that run
 * through RunPhysXTask.
 */
#include "Modules/Physics/Module/PhysXCallbacks.h"

#include <cstdio>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
PhysXAllocator s_Allocator;
PhysXErrorCallback s_ErrorCallback;
PhysXCpuDispatcher s_Dispatcher;

void RunPhysXTask(void* userData)
{
    // The order matters: release tells PhysX that the task is finished and lets its continuation
    // go ahead, so it must follow run, and the task must not be touched afterwards.
    physx::PxBaseTask* task = static_cast<physx::PxBaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

void* PhysXAllocator::allocate(size_t size, const char* typeName, const char* filename, int line)
{
    (void)typeName;
    (void)filename;
    (void)line;
    return AllocateWithLabel(size, 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
}

void PhysXAllocator::deallocate(void* ptr) { FreeWithLabel(ptr, kMemPhysics); }

void PhysXErrorCallback::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (code == physx::PxErrorCode::ePERF_WARNING || code == physx::PxErrorCode::eDEBUG_WARNING)
        return;
    // snprintf cuts at kBufferSize - 1 characters and always terminates.
    char text[kBufferSize];
    // A null message is logged as the prefix alone.
    std::snprintf(text, sizeof(text), "[Physics.PhysX] %s", message != nullptr ? message : "");
    if (code == physx::PxErrorCode::eDEBUG_INFO)
        PostLogMessage(text, 0, "", 0, kLogModeInfo);
    PostLogMessage(text, 0, file, line, kLogModeError);
}

void PhysXCpuDispatcher::submitTask(physx::PxBaseTask& task)
{
    // The simulation waits for every task it hands over: one that is not scheduled runs here.
    JobGroupHandle handle;
    handle.SubmitOrRunHere(&RunPhysXTask, &task, kJobFlagStartAtOnce);
}

// With 7 job workers PhysX is told 8, and with none it is told 1.
physx::PxU32 PhysXCpuDispatcher::getWorkerCount() const { return static_cast<physx::PxU32>(GetJobWorkerCount()) + 1; }

PhysXAllocator& GetPhysXAllocator() { return s_Allocator; }
PhysXErrorCallback& GetPhysXErrorCallback() { return s_ErrorCallback; }
PhysXCpuDispatcher& GetPhysXCpuDispatcher() { return s_Dispatcher; }
} // namespace morix
