#pragma once
// What the benchmarks that drive the physics layer directly hand it: an aligned allocator, a
// silent error callback, a dispatcher that runs each task at once on the calling thread, and a
// filter that solves every pair.

#include <cstdlib>

#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"

namespace morix::bench
{
struct PhysicsLayerAllocator final : physx::PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct SilentPhysicsLayerErrors final : physx::PxErrorCallback
{
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};

struct InlinePhysicsLayerDispatcher final : physx::PxCpuDispatcher
{
    void submitTask(physx::PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    physx::PxU32 getWorkerCount() const override { return 0; }
};

inline physx::PxFilterFlags SolveAllPairs(physx::PxFilterObjectAttributes, physx::PxFilterData, physx::PxFilterObjectAttributes,
                                          physx::PxFilterData, physx::PxPairFlags& flags, const void*, physx::PxU32)
{
    flags = physx::PxPairFlags(static_cast<physx::PxU16>(0x401));
    return physx::PxFilterFlags();
}
} // namespace morix::bench
