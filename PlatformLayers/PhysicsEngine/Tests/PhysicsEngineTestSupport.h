/*
 * Counts the blocks taken and given back, records reported errors in order, and runs simulation
 * tasks inline, on worker threads or on demand. Engine ties these together: its allocator, error
 * recorder and dispatcher exist before the SDK objects that refer to them, and outlive them. A
 * step hands its work to the dispatcher in simulate and is finished by fetchResults, so the scene
 * can be read and changed once step returns.
 */
#pragma once

// What the physics engine's tests share: an allocator that counts, an error callback that
// records, dispatchers with worker threads or none, and one SDK with a scene.

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace physx_test
{
using namespace physx;

class CountingAllocator final : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++allocations;
        // allocations already includes this request, so failAfter = 3 lets three succeed and
        // refuses the fourth and later ones. A refused request raises allocations but not live; -1
        // turns refusal off.
        if (failAfter >= 0 && allocations > failAfter)
            return nullptr;
        // aligned_alloc wants a size that is a multiple of the alignment: 20 becomes 32, and 32
        // stays 32.
        void* block = std::aligned_alloc(16, (size + 15) & ~size_t(15));
        if (reinterpret_cast<uintptr_t>(block) % 16 != 0)
            misaligned = true;
        ++live;
        return block;
    }
    void deallocate(void* ptr) override
    {
        // A null pointer must not lower live, or a leak elsewhere could be cancelled out.
        if (ptr)
        {
            --live;
            std::free(ptr);
        }
    }
    std::atomic<long> allocations{0};
    std::atomic<long> live{0};
    long failAfter = -1;
    bool misaligned = false;
};

class RecordingErrors final : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        // Worker threads may report at the same time; the lock keeps codes and messages at
        // matching indices. count and clear take no lock, so call them while no step runs.
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
        messages.push_back(message);
    }
    int count(PxErrorCode::Enum code) const
    {
        int n = 0;
        for (PxErrorCode::Enum c : codes)
            n += c == code;
        return n;
    }
    void clear()
    {
        codes.clear();
        messages.clear();
    }
    std::mutex mutex;
    std::vector<PxErrorCode::Enum> codes;
    std::vector<std::string> messages;
};

// Runs tasks at once on the submitting thread (workers 0) or on a pool of threads.
class ThreadDispatcher final : public PxCpuDispatcher
{
public:
    explicit ThreadDispatcher(unsigned workers)
    {
        // Threads start in the constructor's body, not its initialiser list, because work uses the
        // mutex, queue and condition declared after m_Threads.
        for (unsigned i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { work(); });
    }
    ~ThreadDispatcher() override
    {
        {
            // Setting the flag under the lock keeps a worker from missing the notification between
            // testing its condition and going to sleep.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Condition.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void submitTask(PxBaseTask& task) override
    {
        ++submitted;
        if (m_Threads.empty())
        {
            // A task that submits another from run or release makes it run nested here, so
            // submitTask returns after the whole chain is done.
            task.run();
            task.release();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(&task);
        }
        m_Condition.notify_one();
    }
    PxU32 getWorkerCount() const override { return static_cast<PxU32>(m_Threads.size()); }
    std::atomic<int> submitted{0};

private:
    void work()
    {
        for (;;)
        {
            PxBaseTask* task;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Condition.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
                // Quitting ends a worker once the queue is empty, so tasks already queued still
                // run before the join.
                if (m_Queue.empty())
                    return;
                task = m_Queue.front();
                m_Queue.pop_front();
            }
            // The lock is dropped by now: a running task may call submitTask, which takes the same
            // non-recursive mutex.
            task->run();
            task->release();
        }
    }
    std::vector<std::thread> m_Threads;
    std::deque<PxBaseTask*> m_Queue;
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Quit = false;
};

// Holds tasks until the test runs them, so a step can be caught in flight.
class ManualDispatcher final : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override { pending.push_back(&task); }
    PxU32 getWorkerCount() const override { return 0; }
    void runAll()
    {
        // Tasks submitted while another runs join the back of the queue, so one call drains a
        // whole chain in order.
        while (!pending.empty())
        {
            PxBaseTask* task = pending.front();
            pending.pop_front();
            task->run();
            task->release();
        }
    }
    std::deque<PxBaseTask*> pending;
};

inline PxFilterFlags SolveAllShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                                    PxPairFlags& flags, const void*, PxU32)
{
    // The two attributes are joined, so one trigger in the pair is enough.
    const bool trigger = ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) != 0;
    flags = PxPairFlags(PxU16(trigger ? 0x414 : 0x401));
    return PxFilterFlags();
}

// One foundation, SDK and scene, released in order at the end.
struct Engine
{
    explicit Engine(unsigned workers = 0, PxSimulationFilterShader shader = SolveAllShader, PxU32 sceneFlags = 0) : dispatcher(workers)
    {
        foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
        physics = PxCreateBasePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = shader;
        desc.cpuDispatcher = &dispatcher;
        desc.flags = PxSceneFlags(sceneFlags);
        scene = physics->createScene(desc);
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    }
    ~Engine()
    {
        // The mask 3 selects static and dynamic actors. An actor that was not added to the scene
        // is not found here; the test that made it releases it.
        std::vector<PxActor*> actors(scene->getNbActors(PxActorTypeSelectionFlags(PxU16(3))));
        scene->getActors(PxActorTypeSelectionFlags(PxU16(3)), actors.data(), static_cast<PxU32>(actors.size()));
        for (PxActor* actor : actors)
            actor->release();
        scene->release();
        physics->release();
        foundation->release();
    }
    void step(PxReal dt = 1.0f / 60.0f)
    {
        scene->simulate(dt);
        scene->fetchResults(true);
    }
    PxRigidStatic* addStatic(const PxGeometry& geometry, const PxTransform& pose, PxShape** shape = nullptr)
    {
        PxRigidStatic* actor = physics->createRigidStatic(pose);
        PxShape* created = actor->createShape(geometry, *material);
        if (shape)
            *shape = created;
        scene->addActor(*actor);
        return actor;
    }
    // With add false the body stays outside the scene, and the caller must add or release it.
    PxRigidDynamic* addDynamic(const PxGeometry& geometry, const PxTransform& pose, PxShape** shape = nullptr, bool add = true)
    {
        PxRigidDynamic* actor = physics->createRigidDynamic(pose);
        PxShape* created = actor->createShape(geometry, *material);
        if (shape)
            *shape = created;
        if (add)
            scene->addActor(*actor);
        return actor;
    }

    // Members are destroyed after the destructor's body, so the foundation's last deallocations
    // still reach the allocator.
    CountingAllocator allocator;
    RecordingErrors errors;
    ThreadDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
};

} // namespace physx_test
