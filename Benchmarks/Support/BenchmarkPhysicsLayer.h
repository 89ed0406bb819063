#pragma once
// What the benchmarks that drive the physics layer directly hand it: an aligned allocator, a
// silent error callback, a dispatcher that runs each task at once on the calling thread, and a
// filter that solves every pair; and a scene of a benchmark's own on them.

#include <cstdlib>
#include <vector>

#include "Modules/Physics/Module/PhysicsModule.h"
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

// A scene under gravity with the inline dispatcher, solving every pair, and a material, on the
// process's one SDK: the physics module's when the program has started it, else one made here
// and released with the scene. The actors left in the scene go with it.
struct PhysicsLayerScene
{
    PhysicsLayerScene()
    {
        physics = morix::GetPhysicsSDK();
        if (physics == nullptr)
        {
            foundation = PxCreateFoundation(physx::kPxPhysicsVersion, allocator, errors);
            physics = PxCreateBasePhysics(physx::kPxPhysicsVersion, *foundation, physx::PxTolerancesScale());
        }
        physx::PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = physx::PxVec3(0, -9.81f, 0);
        desc.filterShader = &SolveAllPairs;
        desc.cpuDispatcher = &dispatcher;
        scene = physics->createScene(desc);
        material = physics->createMaterial(0.5f, 0.5f, 0);
    }
    ~PhysicsLayerScene()
    {
        const physx::PxActorTypeSelectionFlags rigid(static_cast<physx::PxU16>(3));
        std::vector<physx::PxActor*> actors(scene->getNbActors(rigid));
        scene->getActors(rigid, actors.data(), static_cast<physx::PxU32>(actors.size()));
        for (physx::PxActor* actor : actors)
            actor->release();
        scene->release();
        material->release();
        if (foundation != nullptr)
        {
            physics->release();
            foundation->release();
        }
    }
    PhysicsLayerScene(const PhysicsLayerScene&) = delete;
    PhysicsLayerScene& operator=(const PhysicsLayerScene&) = delete;

    PhysicsLayerAllocator allocator;
    SilentPhysicsLayerErrors errors;
    InlinePhysicsLayerDispatcher dispatcher;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxScene* scene = nullptr;
    physx::PxMaterial* material = nullptr;
};
} // namespace morix::bench
