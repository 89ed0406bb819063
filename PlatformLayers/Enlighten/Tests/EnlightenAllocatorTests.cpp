/*
 * Checks the kit's memory handling and the update manager's system lifetime, output commits and
 * environment clearing. The tests drive a manager from the main thread and use Flush as the point
 * after which effects of queued commands may be checked. Helper classes count allocations, commits
 * and destructions, so the checks compare plain numbers or lighting values.
 */
#include "PlatformLayers/Enlighten/GeoCore.h"

#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace MORIX_TEST_LOCAL
{
using namespace KitTestObjects;

// Counts what goes through the installed allocator: every live block with its descriptor.
class CountingAllocator : public Geo::IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* what) override
    {
        void* memory = m_Ansi.Allocate(size, alignment, file, line, what);
        // Kit threads may allocate at the same time as the test thread, so the map and the
        // counters change only under the lock.
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (memory)
        {
            m_Live[memory] = what ? what : "";
            ++allocations;
            if (!what || !*what)
                ++withoutDescriptor;
            if (reinterpret_cast<uintptr_t>(memory) % alignment != 0)
                ++misaligned;
        }
        return memory;
    }
    void Free(void* memory, const char* file, int line, const char* what) override
    {
        {
            // The entry is erased before the memory is given back. In the other order another
            // thread could receive the same address and record it, and this erase would then
            // remove the new block's entry.
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Live.erase(memory))
                ++unknownFrees;
        }
        m_Ansi.Free(memory, file, line, what);
    }
    size_t Live()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Live.size();
    }

    int allocations = 0, withoutDescriptor = 0, misaligned = 0, unknownFrees = 0;

private:
    Geo::AnsiAllocator m_Ansi;
    std::mutex m_Mutex;
    // The map takes its nodes from the standard allocator, so recording a block does not call
    // Allocate again while the mutex is held.
    std::map<void*, std::string> m_Live;
};

TEST(GeoAllocator, EveryKitAllocationGoesThroughTheInstalledAllocatorAndComesBack)
{
    CountingAllocator counting;
    Geo::SetMemoryAllocator(&counting);
    {
        // The inner scope makes the scene end while the counting allocator is still installed, so
        // that its last frees are counted too.
        LiveScene live("closed_box", new RecordingThreadGroup(2));
        ASSERT_TRUE(live.MakeLive());
        for (int i = 0; i < 3; ++i)
            live.manager->Update();
        live.manager->Flush();
        // Shows that blocks are really being tracked; without it, the zero expected at the end
        // could also come from an allocator that was never called.
        EXPECT_GT(counting.Live(), 0u);
        Enlighten::CpuSolutionSpace* space = live.space;
        live.manager->ReleaseSystemSolutionSpaces(&space, 1);
        live.manager->RemoveSystem(live.system->GetId(), Enlighten::RemoveFlags::None);
        live.manager->Flush();
    }
    // Uninstalled before the counting object goes out of scope, so the kit is not left with a
    // pointer to a dead allocator.
    Geo::SetMemoryAllocator(nullptr);
    EXPECT_GT(counting.allocations, 20);
    EXPECT_EQ(counting.withoutDescriptor, 0);
    EXPECT_EQ(counting.misaligned, 0);
    EXPECT_EQ(counting.unknownFrees, 0);
    EXPECT_EQ(counting.Live(), 0u) << "kit memory left behind";
}

// The engine's kind of system: made by the creation hook, released by the kit.
class CountedSystem : public Enlighten::CpuSystem
{
public:
    // The counter belongs to the test and is atomic because the destructor runs on the command
    // thread, while the test reads it from its own.
    explicit CountedSystem(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
    ~CountedSystem() override { m_Destroyed->fetch_add(1); }
    void CommitOutput() override
    {
        // A plain int is enough, as Update commits on the calling thread, which is also the one
        // that reads the count.
        ++commits;
        Enlighten::CpuSystem::CommitOutput();
    }
    int commits = 0;

private:
    std::atomic<int>* m_Destroyed;
};

class HookedManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    HookedManager(const Enlighten::UpdateManagerProperties& properties, std::atomic<int>* destroyed)
        : Enlighten::MultithreadCpuUpdateManager(properties, nullptr)
        , m_Destroyed(destroyed)
    {
    }
    Enlighten::CpuSystem* CreateSystemObject() override
    {
        ++hooked;
        // Allocated through the kit with a descriptor, because the kit and not the test destroys
        // the object.
        return Geo::GeoNew<CountedSystem>("AtlasedSystem", m_Destroyed);
    }
    int hooked = 0;

private:
    std::atomic<int>* m_Destroyed;
};

TEST(MultithreadCpuUpdateManager, SystemsComeFromTheCreationHookAndTheUpdateRequestCommitsThemFirst)
{
    PatchSceneFixture::LoadedScene scene("parallel_squares");
    ASSERT_TRUE(scene.ok);
    std::atomic<int> destroyed{0};
    Enlighten::UpdateManagerProperties properties;
    // The manager owns the group once it is handed over, so the test does not delete it.
    properties.m_ThreadGroup = new RecordingThreadGroup(1);
    auto* manager = new HookedManager(properties, &destroyed);
    // The downcast holds because AllocateSystem takes its object from the overridden hook, which
    // the hooked count then confirms.
    auto* system = static_cast<CountedSystem*>(
        manager->AllocateSystem(&scene.records.workspace, scene.records.visibility, Enlighten::AllocateSystemFlags::Default));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(manager->hooked, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    manager->Update();
    manager->Update();
    EXPECT_EQ(system->commits, 2); // on this thread, before each queued update
    manager->RemoveSystem(system->GetId(), Enlighten::RemoveFlags::None);
    manager->Flush();
    EXPECT_EQ(destroyed.load(), 1); // the kit released it on its command thread
    delete manager;
    // The manager's destructor releases systems that are still live; the count staying at 1 shows
    // that the removed one is not destroyed a second time.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(MultithreadCpuUpdateManager, ClearingTheEnvironmentLightsAsIfItWasNeverSent)
{
    enum class Sky
    {
        Kept,
        ClearedAfterAnUpdate,
        ClearedBeforeAnyUpdate,
    };
    // Builds a fresh scene per case and returns three floats per lit point, or an empty vector if
    // the scene cannot be made live.
    auto inputLighting = [](Sky sky) {
        LiveScene live("open_floor", nullptr);
        std::vector<float> lighting;
        if (!live.MakeLive(false))
            return lighting;
        if (sky == Sky::ClearedAfterAnUpdate)
        {
            // This update lets a solve see the environment before it is cleared, whereas in the
            // third case the clear is queued ahead of the first solve.
            live.manager->Update();
            live.manager->ClearEnvironment(kEnvironmentGuid);
        }
        else if (sky == Sky::ClearedBeforeAnyUpdate)
            live.manager->ClearEnvironment(kEnvironmentGuid);
        live.manager->Update();
        Enlighten::InputLightingBuffer* copy = nullptr;
        // The command gets the address of a local, so the Flush below must finish before copy is
        // read or the lambda returns.
        live.manager->GetWorker()->EnqueueCommand<InputCopyCommand>(live.system->GetId(), &copy);
        live.manager->Flush();
        for (int32_t i = 0; copy && i < live.scene.system.clusterCount; ++i)
        {
            Enlighten::LitDebugPoint point;
            if (Enlighten::GetInputWorkspaceLitDebugPoint(&live.scene.records.workspace, &point, i, copy))
                lighting.insert(lighting.end(), point.m_Colour, point.m_Colour + 3);
        }
        Enlighten::ReleaseInputLightingBuffer(copy, "inputBuffer");
        return lighting;
    };
    std::vector<float> kept = inputLighting(Sky::Kept), cleared = inputLighting(Sky::ClearedAfterAnUpdate),
                       never = inputLighting(Sky::ClearedBeforeAnyUpdate);
    // Two failed runs would both be empty and compare equal, so an empty result is ruled out
    // first.
    ASSERT_FALSE(cleared.empty());
    // Exact float equality is intended: no trace of the earlier environment may remain in the
    // input lighting.
    EXPECT_EQ(cleared, never);
    ASSERT_EQ(kept.size(), cleared.size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_GT(kept[i], cleared[i]) << "the sky lights every point of the open floor";
}
} // namespace MORIX_TEST_LOCAL
