#pragma once
// The three callback objects the physics engine runs on, one each for the whole process: the
// allocator (engine memory, label "Physics", 16-byte alignment), the error callback (the
// engine's log) and the CPU dispatcher (the engine's job workers).
//
// Threads: the allocator and the error callback are called from any thread the engine runs on;
// the dispatcher from the thread that steps a scene and from running tasks.

#include "PlatformLayers/PhysicsEngine/Foundation/PhysicsEngineFoundation.h"

namespace morix
{
class PhysXAllocator final : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class PhysXErrorCallback final : public physx::PxErrorCallback
{
public:
    // Room for the prefixed text, terminator included: longer texts are cut.
    static constexpr int kBufferSize = 10240;

    // Debug and performance warnings are dropped. Every other report becomes an error carrying
    // the engine's file and line, "[Physics.PhysX] " ahead of the text; debug information is
    // posted as a plain log line first.
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class PhysXCpuDispatcher final : public physx::PxCpuDispatcher
{
public:
    // One job on the main queue's last-in first-out stack that runs the task, then releases it;
    // nothing waits for it here. Without a job queue the task runs at once.
    void submitTask(physx::PxBaseTask& task) override;
    // The job workers and the main thread, which helps while it waits for a step.
    physx::PxU32 getWorkerCount() const override;
};

PhysXAllocator& GetPhysXAllocator();
PhysXErrorCallback& GetPhysXErrorCallback();
PhysXCpuDispatcher& GetPhysXCpuDispatcher();
} // namespace morix
