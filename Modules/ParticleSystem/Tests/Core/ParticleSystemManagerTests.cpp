// The frame update: what the class and the module register, the active list, the scheduling
// rows (no systems, only sub-emitters, unscaled time at time scale 0, the world-collision
// budget, the sub-emitter error, a full callback list), job chains in dependency order after
// the geometry work, the same particles on one and on eight workers, and scripts' writes
// between positions 72 and 82 that wait through SyncJobs.
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleStateDump.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A given seed and count give the same particles on each call, which lets two runs of a scene
// start alike. The order in which the arguments of one constructor call draw from the generator is
// left to the compiler, so the values are comparable within one build and should not be written
// down as expected numbers.
std::vector<test::SeedParticle> Particles(uint32_t seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<test::SeedParticle> particles(static_cast<size_t>(count));
    for (test::SeedParticle& p : particles)
    {
        p.position = Vector3f(unit(random), unit(random), unit(random));
        p.velocity = Vector3f(unit(random) - 0.5f, unit(random) * 4.0f, unit(random) - 0.5f);
        // Ages stay below 90 percent and lifetimes lie between 0.5 and 6.5, so no particle is
        // seeded at the very end of its life.
        p.agePercent = 90.0f * unit(random);
        p.lifetime = 0.5f + 6.0f * unit(random);
    }
    return particles;
}

// The system is playing before the particles are put in, so callers get a running system with a
// known particle count and need no emission to reach it.
void StartWithParticles(ParticleSystem& system, uint32_t seed, int count)
{
    system.Play(false);
    test::SeedParticles(system, Particles(seed, count));
}

// Counts the physics synchronisations the frame asks for (both interfaces), while it lives.
class CountingPhysics
{
public:
    // The installed interfaces are read in the initialiser list, before the body replaces them, so
    // the destructor can put back exactly what was there.
    CountingPhysics() : m_Previous3D(GetPhysicsInterface()), m_Previous2D(GetPhysics2DInterface())
    {
        // The counters are static and would carry over from an earlier instance, so each new one
        // starts them at zero.
        s_Count3D = s_Count2D = 0;
        // The lambdas capture nothing and so have no instance to count in, which is why the
        // counters are static. Two live instances would share them.
        m_Record3D.SyncTransforms = [] { ++s_Count3D; };
        m_Record2D.SyncTransforms = [] { ++s_Count2D; };
        SetPhysicsInterface(&m_Record3D);
        SetPhysics2DInterface(&m_Record2D);
    }
    // Puts the earlier interfaces back before the two records are destroyed, so no pointer to a
    // dead member stays installed.
    ~CountingPhysics()
    {
        SetPhysicsInterface(m_Previous3D);
        SetPhysics2DInterface(m_Previous2D);
    }
    // A copy would restore the interfaces a second time from its own destructor, while the
    // installed pointers still led to the records of the first object.
    CountingPhysics(const CountingPhysics&) = delete;
    CountingPhysics& operator=(const CountingPhysics&) = delete;

    static inline int s_Count3D = 0;
    static inline int s_Count2D = 0;

private:
    const PhysicsModuleInterface* m_Previous3D;
    const Physics2DModuleInterface* m_Previous2D;
    // The interface setters are given the addresses of these two records, so they have to live as
    // long as they are installed.
    PhysicsModuleInterface m_Record3D;
    Physics2DModuleInterface m_Record2D;
};

TEST(ParticleSystemManager, TheClassAndTheModuleTakeTheirPlaces)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    ASSERT_NE(manager, nullptr);
    // Both change systems are handles where a negative value would mean that registration had not
    // happened.
    EXPECT_GE(manager->GetTransformChangeSystem(), 0);
    EXPECT_GE(manager->GetHierarchyChangeSystem(), 0);
    for (const char* name : {"ParticleSystem", "ParticleSystemRenderer"})
    {
        const TypeRecord* type = FindTypeByName(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_STREQ(type->module, "ParticleSystem") << name;
    }
    // The class numbers are pinned here, so a change of either number fails even when the lookup
    // by name still works.
    EXPECT_EQ(FindTypeByName("ParticleSystem")->classID, 198);
    EXPECT_EQ(FindTypeByName("ParticleSystemRenderer")->classID, 199);
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->GetFrameCallback(kPlayerLoopParticleSystemsUpdate), nullptr);
    EXPECT_NE(frame->GetFrameCallback(kPlayerLoopParticleSystemsEndUpdate), nullptr);
    // The enumerators are compared with plain numbers, so inserting a loop position in front of
    // them is noticed here.
    EXPECT_EQ(static_cast<int>(kPlayerLoopParticleSystemsUpdate), 72);
    EXPECT_EQ(static_cast<int>(kPlayerLoopParticleSystemsEndUpdate), 82);
    EXPECT_TRUE(GetEngineCallbacks().renderEvents[kRendererParticleSystem].Contains(&ParticleSystem::PrepareGeometryCallback));
    EXPECT_TRUE(GetEngineCallbacks().sceneIntegrated.Contains(&ParticleSystem::UpdateAllNowCallback));
    const ParticleSystemModuleInterface* particles = GetParticleSystemInterface();
    ASSERT_NE(particles, nullptr);
    EXPECT_NE(particles->CompleteAllJobs, nullptr);

    // Position 72 starts the job of a playing system, position 82 completes it.
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("slots", 1);
    StartWithParticles(system, 1, 8);
    // Only the clock moves here. The two frame callbacks are then called by hand, which allows a
    // look at the state between them.
    scene.time.Advance(0.02);
    frame->GetFrameCallback(kPlayerLoopParticleSystemsUpdate)();
    // The flag says that the job has not been synchronised yet, not that a worker is still busy.
    // It stays set until the finishing callback, however quickly the job ran.
    EXPECT_TRUE(system.jobPending);
    frame->GetFrameCallback(kPlayerLoopParticleSystemsEndUpdate)();
    EXPECT_FALSE(system.jobPending);
    EXPECT_GT(system.GetState().time, 0.0f);
}

void NoOp() {}

// Fills the scene-integrated list up to its limit, brings the class up against it, then frees the
// list and brings the class up once more. One refused registration must not stop the manager or
// the geometry callback from being set up.
TEST(ParticleSystemManager, AFullCallbackListLogsTheRegistrationFailureAndTheRestStillRegisters)
{
    // Cleaning up the class takes the manager away, so no system may still be in its active list.
    ASSERT_TRUE(GetParticleSystemManager().GetActiveSystems().empty());
    ParticleSystem::CleanupClass();
    EXPECT_EQ(GetParticleSystemManagerPtr(), nullptr);
    // The list is global to the engine. Whatever this test adds has to leave it again, or later
    // registrations would find no room.
    CallbackList<void()>& list = GetEngineCallbacks().sceneIntegrated;
    int added = 0;
    // The same function is registered over and over until the list refuses it, so the count covers
    // the entries that went in, whatever the capacity is.
    while (list.Register(&NoOp))
        ++added;
    {
        // The capture lives in its own scope, so it sees the messages of this one initialisation
        // and not those of the later one.
        test::LogCapture log;
        ParticleSystem::InitializeClass();
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback.")) << "the scene-integrated entry";
    }
    EXPECT_FALSE(list.Contains(&ParticleSystem::UpdateAllNowCallback));
    ASSERT_NE(GetParticleSystemManagerPtr(), nullptr);
    EXPECT_TRUE(GetEngineCallbacks().renderEvents[kRendererParticleSystem].Contains(&ParticleSystem::PrepareGeometryCallback));
    // The class is taken down while the list is still full, then the fillers leave, so the next
    // initialisation starts from nothing and finds a free place.
    ParticleSystem::CleanupClass();
    for (int i = 0; i <= added; ++i)
        list.Unregister(&NoOp);
    ParticleSystem::InitializeClass();
    EXPECT_TRUE(list.Contains(&ParticleSystem::UpdateAllNowCallback));
    // Registered once, however often the class comes up.
    int entries = 0;
    CallbackListBase::Entry entry;
    // Reading past the last entry returns false, which ends the loop without knowing the size of
    // the list.
    for (uint32_t i = 0; list.ReadEntry(i, entry); ++i)
        entries += entry.function == reinterpret_cast<CallbackListBase::AnyFunction>(&ParticleSystem::UpdateAllNowCallback) ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

// Removal moves the last entry into the gap instead of shifting the rest. With a, b, c at 0, 1, 2,
// removing a puts c at 0 and leaves b at 1, so list order is not creation order. Each system's
// activeIndex has to follow its move.
TEST(ParticleSystemManager, TheActiveListSwapsTheLastEntryIntoAFreedPlace)
{
    test::ParticleTestScene scene;
    ParticleSystemManager& manager = GetParticleSystemManager();
    ASSERT_TRUE(manager.GetActiveSystems().empty());
    ParticleSystem& a = scene.AddSystem("a", 1);
    ParticleSystem& b = scene.AddSystem("b", 2);
    ParticleSystem& c = scene.AddSystem("c", 3);
    // All three are taken out first, so the places they get below come from the order of the calls
    // here and not from what creating them did.
    for (ParticleSystem* system : {&a, &b, &c})
        manager.RemoveActive(*system);
    manager.AddActive(a);
    manager.AddActive(b);
    manager.AddActive(c);
    // Already listed, so nothing is added and the size stays at 3.
    manager.AddActiveIfAbsent(b);
    ASSERT_EQ(manager.GetActiveSystems().size(), 3u);
    manager.RemoveActive(a);
    EXPECT_EQ(a.activeIndex, -1);
    ASSERT_EQ(manager.GetActiveSystems().size(), 2u);
    EXPECT_EQ(manager.GetActiveSystems()[0], &c);
    EXPECT_EQ(c.activeIndex, 0);
    EXPECT_EQ(b.activeIndex, 1);
    // The index is -1 by now. A second removal must do nothing, and above all must not take out
    // the system that moved into the old place.
    manager.RemoveActive(a);
    EXPECT_EQ(manager.GetActiveSystems().size(), 2u);
    // A destroyed system leaves the list.
    scene.Destroy(c);
    // c stood at 0 and b, the last entry, at 1, so destroying c moves b to 0.
    ASSERT_EQ(manager.GetActiveSystems().size(), 1u);
    EXPECT_EQ(manager.GetActiveSystems()[0], &b);
    EXPECT_EQ(b.activeIndex, 0);
}

TEST(ParticleSystemManager, AnEmptyListSchedulesNothingButStillWaitsForTheGeometry)
{
    test::ParticleTestScene scene;
    // Declared after the scene and so destroyed before it: the earlier physics interfaces are back
    // when the scene is torn down.
    CountingPhysics physics;
    ParticleSystemManager& manager = GetParticleSystemManager();
    ASSERT_TRUE(manager.GetActiveSystems().empty());
    // The job writes to this local variable from a worker, so the frame's wait for the geometry is
    // also what keeps the variable alive for long enough.
    std::atomic<bool> geometryDone{false};
    JobGroupHandle geometry;
    geometry.Submit([](void* done) { static_cast<std::atomic<bool>*>(done)->store(true); }, &geometryDone, kJobFlagStartAtOnce);
    // Any value but zero would do. The frame has to reset it to 0 as a sign that the fence was
    // waited for, even with no system to schedule.
    manager.SetGeometryFence(kParticleGeometryKindSecond, 7);
    manager.SetGeometryJob(kParticleGeometryKindSecond, geometry);
    scene.Frame(0.02);
    EXPECT_TRUE(geometryDone.load());
    EXPECT_EQ(manager.GetGeometryFence(kParticleGeometryKindSecond), 0u);
    EXPECT_EQ(CountingPhysics::s_Count3D + CountingPhysics::s_Count2D, 0) << "no root, no physics synchronisation";

    ParticleSystem& system = scene.AddSystem("root", 1);
    StartWithParticles(system, 2, 4);
    scene.Frame(0.02);
    // Each interface is asked once in the frame, and the counts include the earlier empty frame,
    // which added nothing.
    EXPECT_EQ(CountingPhysics::s_Count3D, 1);
    EXPECT_EQ(CountingPhysics::s_Count2D, 1);
}

// Scheduling starts from roots, the systems that nobody spawns into. In a closed ring of two each
// is the other's sub-emitter, so the walk has no place to start and neither gets a job.
TEST(ParticleSystemManager, SystemsThatSpawnIntoEachOtherHaveNoRootAndNoJob)
{
    test::ParticleTestScene scene;
    ParticleSystem& a = scene.AddSystem("a", 1);
    ParticleSystem& b = scene.AddSystem("b", 2);
    test::AddSubEmitter(a, b);
    test::AddSubEmitter(b, a);
    StartWithParticles(a, 1, 4);
    StartWithParticles(b, 2, 4);
    scene.time.Advance(0.02);
    // Calling the two halves of the update directly makes the flags and states visible before the
    // finishing half runs.
    GetParticleSystemManager().ScheduleFrameUpdate();
    EXPECT_TRUE(a.GetState().isSubEmitter);
    EXPECT_TRUE(b.GetState().isSubEmitter);
    EXPECT_FALSE(a.jobPending);
    EXPECT_FALSE(b.jobPending);
    GetParticleSystemManager().FinishFrameUpdate();
    // Without a job the system's clock has not moved, although the frame advanced by 0.02.
    EXPECT_EQ(a.GetState().time, 0.0f);
}

// A job is scheduled for both systems even at time scale 0. The difference lies in what it does:
// the scaled one gets a delta of 0 and leaves time and bounds alone, the unscaled one moves on and
// is completed.
TEST(ParticleSystemManager, AtTimeScaleZeroOnlyUnscaledSystemsAdvanceAndComplete)
{
    test::ParticleTestScene scene;
    ParticleSystem& scaled = scene.AddSystem("scaled", 1);
    ParticleSystem& unscaled = scene.AddSystem("unscaled", 2);
    unscaled.GetSettings().useUnscaledTime = true;
    StartWithParticles(scaled, 1, 4);
    StartWithParticles(unscaled, 2, 4);
    // Completion writes new bounds. A centre at 500, far from the seeded particles between 0 and
    // 1, shows whether that write took place.
    const AABB sentinel(Vector3f(500.0f, 500.0f, 500.0f), Vector3f(1.0f, 1.0f, 1.0f));
    scaled.GetParticleRenderer()->SetLocalBounds(sentinel);
    unscaled.GetParticleRenderer()->SetLocalBounds(sentinel);
    // The scale has to be 0 before the clock advances, because the delta of this frame is worked
    // out in that step.
    scene.time.Get().SetTimeScale(0.0f);
    scene.time.Advance(0.05);
    ASSERT_EQ(scene.time.Get().GetDeltaTime(), 0.0f);
    GetParticleSystemManager().ScheduleFrameUpdate();
    ASSERT_TRUE(scaled.jobPending);
    ASSERT_TRUE(unscaled.jobPending);
    // Completion has to happen inside this call. The finishing half of the frame comes only after
    // the checks and so cannot be what wrote the bounds.
    scaled.SyncJobs(true);
    unscaled.SyncJobs(true);
    EXPECT_FALSE(scaled.jobPending);
    EXPECT_EQ(scaled.GetState().time, 0.0f);
    EXPECT_EQ(scaled.GetParticleRenderer()->GetParticleBounds().m_Center, sentinel.m_Center) << "no completion without time";
    EXPECT_GT(unscaled.GetState().time, 0.0f);
    EXPECT_NE(unscaled.GetParticleRenderer()->GetParticleBounds().m_Center, sentinel.m_Center) << "completed by SyncJobs";
    GetParticleSystemManager().FinishFrameUpdate();
    scene.time.Get().SetTimeScale(1.0f);
}

// A quality manager in its slot with the given particle raycast budget on every level.
class TestQuality
{
public:
    // Takes note of the present occupant of the slot before the body puts the new manager there.
    explicit TestQuality(int32_t budget) : m_Previous(GetGameManagerByIndexUnchecked(kManagerSlotQualitySettings))
    {
        m_Quality = static_cast<QualitySettings*>(
            ProduceObject(&QualitySettings::s_TypeRecord, &QualitySettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // The reset comes before the budgets are written, so it cannot overwrite them.
        m_Quality->Reset();
        // Every level gets the budget, so the outcome does not depend on which level is current.
        for (QualitySetting& level : m_Quality->GetLevelsForWriting())
            level.particleRaycastBudget = budget;
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Quality);
    }
    // The slot gets its earlier occupant back first and the manager is deleted after that, so the
    // slot does not point at a deleted object in between.
    ~TestQuality()
    {
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Previous);
        Object::Delete(m_Quality);
    }
    // The destructor deletes the manager, so a copy would delete it twice.
    TestQuality(const TestQuality&) = delete;
    TestQuality& operator=(const TestQuality&) = delete;

private:
    QualitySettings* m_Quality = nullptr;
    Object* m_Previous = nullptr;
};

// Both settings matter to the budget: the type decides whether a system queries the world, the
// quality decides how many queries it gets.
void CollideWithTheWorld(ParticleSystem& system, ParticleCollisionQuality quality)
{
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.type = kParticleCollisionWorld;
    collision.quality = quality;
}

TEST(ParticleSystemManager, TheWorldCollisionBudgetIsSharedInTwoPasses)
{
    test::ParticleTestScene scene;
    TestQuality quality(256);
    ParticleSystemManager& manager = GetParticleSystemManager();
    ParticleSystem& large = scene.AddSystem("large", 1);
    ParticleSystem& small = scene.AddSystem("small", 2);
    ParticleSystem& high = scene.AddSystem("high", 3);
    ParticleSystem& planes = scene.AddSystem("planes", 4);
    // The counts are picked around the equal share of 128: 1000 is far above it, 10 is below it
    // and so leaves some over, and 700 exceeds the whole budget of 256.
    StartWithParticles(large, 1, 1000);
    StartWithParticles(small, 2, 10);
    StartWithParticles(high, 3, 700);
    StartWithParticles(planes, 4, 50);
    CollideWithTheWorld(large, kParticleCollisionQualityMedium);
    CollideWithTheWorld(small, kParticleCollisionQualityMedium);
    CollideWithTheWorld(high, kParticleCollisionQualityHigh);
    // The module is switched on but its type is left as it was, so this system collides without
    // asking for world queries.
    planes.GetModules().collision.enabled = true;
    manager.DistributeCollisionBudget();
    // 256 / 2 = 128 each: 128 and 10, and the 118 left to the first.
    EXPECT_EQ(large.collisionBudget, 246);
    EXPECT_EQ(small.collisionBudget, 10);
    EXPECT_EQ(high.collisionBudget, 700) << "high quality queries every particle";
    EXPECT_EQ(planes.collisionBudget, 0) << "plane collision queries nothing";
    // An inactive game object queries nothing.
    small.GetGameObject().SetActive(false);
    // Started and listed again, so the inactive game object alone accounts for the 0. The share is
    // then 256 / 1, and the large system gets all of it.
    StartWithParticles(small, 2, 10);
    manager.AddActiveIfAbsent(small);
    manager.DistributeCollisionBudget();
    EXPECT_EQ(small.collisionBudget, 0);
    EXPECT_EQ(large.collisionBudget, 256);
}

TEST(ParticleSystemManager, LowQualityQueriesOnEveryFifthFrame)
{
    test::ParticleTestScene scene;
    TestQuality quality(100);
    ParticleSystemManager& manager = GetParticleSystemManager();
    ParticleSystem& low = scene.AddSystem("low", 1);
    StartWithParticles(low, 1, 40);
    CollideWithTheWorld(low, kParticleCollisionQualityLow);
    std::vector<int32_t> budgets;
    for (int frame = 0; frame < 11; ++frame)
    {
        // Only the distribution runs, not the simulation, so the particle count stays at 40 and
        // each entry shows the countdown alone. The 40 is the particle count, which is below the
        // budget of 100.
        manager.DistributeCollisionBudget();
        budgets.push_back(low.collisionBudget);
    }
    // The countdown starts at 4 when the quality changes: 4, 3, 2, 1, then a query at 0.
    EXPECT_EQ(budgets, (std::vector<int32_t>{0, 0, 0, 0, 40, 0, 0, 0, 0, 40, 0}));
}

// The child is reached once through each root. The second visit logs the error under the spawner's
// instance and schedules the child again behind that spawner, so the child has two finished jobs
// and each root has one.
TEST(ParticleSystemManager, AChildOfTwoRootsIsReportedAndWaitedForBeforeItsSecondSpawner)
{
    test::ParticleTestScene scene;
    ParticleSystem& first = scene.AddSystem("first", 1);
    ParticleSystem& second = scene.AddSystem("second", 2);
    ParticleSystem& child = scene.AddSystem("child", 3);
    test::AddSubEmitter(first, child);
    test::AddSubEmitter(second, child);
    StartWithParticles(first, 1, 8);
    StartWithParticles(second, 2, 8);
    StartWithParticles(child, 3, 8);
    struct Runs
    {
        // The observer is called from the jobs, which may run on several workers at once, so the
        // map needs a lock.
        std::mutex mutex;
        std::map<ParticleSystem*, int> finished;
    } runs;
    GetParticleSystemManager().SetUpdateJobObserver(
        [](ParticleSystem& system, bool finished, void* user) {
            Runs& r = *static_cast<Runs*>(user);
            std::lock_guard<std::mutex> lock(r.mutex);
            // Called at the start and at the end of a job. The start adds 0, so the count is of
            // finished jobs.
            r.finished[&system] += finished ? 1 : 0;
        },
        &runs);
    test::LogCapture log;
    scene.Frame(0.02);
    // Detached before the counters go out of scope. The frame has completed its jobs by now, so
    // the map can be read without the lock.
    GetParticleSystemManager().SetUpdateJobObserver(nullptr, nullptr);
    int errors = 0;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find("Sub-emitters must be children of the system that spawns them") != std::string::npos)
        {
            ++errors;
            // Reported by the spawner scheduled second, whichever of the two roots that is.
            EXPECT_TRUE(record.instanceID == first.GetInstanceID() || record.instanceID == second.GetInstanceID());
        }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(runs.finished[&child], 2) << "scheduled again after the second spawner";
    EXPECT_EQ(runs.finished[&first], 1);
    EXPECT_EQ(runs.finished[&second], 1);
}

// Two ways out of a pending job are covered besides the finishing half of the frame: preparing the
// scene for culling, which completes the jobs of all systems, and destroying one system.
TEST(ParticleSystemManager, CompleteAllJobsRunsBeforeCullingAndADestroyedSystemWaitsForItsJob)
{
    test::ParticleTestScene scene;
    std::vector<ParticleSystem*> systems;
    for (uint32_t i = 0; i < 6; ++i)
    {
        systems.push_back(&scene.AddSystem("system", i + 1));
        StartWithParticles(*systems.back(), i + 1, 200);
    }
    scene.time.Advance(0.02);
    GetParticleSystemManager().ScheduleFrameUpdate();
    for (ParticleSystem* system : systems)
        ASSERT_TRUE(system->jobPending);
    // Destroyed with its job pending: the job finishes first, the list forgets it.
    scene.Destroy(*systems.back());
    // The pointer is dangling after the destruction, so it is dropped before the loops below go
    // through the list.
    systems.pop_back();
    PrepareSceneForCulling();
    for (ParticleSystem* system : systems)
        EXPECT_FALSE(system->jobPending);
    // Six systems were started and one destroyed, so five remain, and completing their jobs does
    // not take them off the list.
    EXPECT_EQ(GetParticleSystemManager().GetActiveSystems().size(), systems.size());
    GetParticleSystemManager().FinishFrameUpdate();
}

// The scene of the ordering and determinism tests: 64 systems, among them chains three deep,
// a child spawned into at depths 0 and 1, and a cycle below a root.
struct ChainScene
{
    // In creation order, which is also the order in which the dumps are joined. The pointers refer
    // to objects owned elsewhere, so the test scene has to outlive this struct.
    std::vector<ParticleSystem*> systems;
    // (spawner, child): the child's job runs after the spawner's.
    std::vector<std::pair<ParticleSystem*, ParticleSystem*>> order;
};

ChainScene MakeChainScene(test::ParticleTestScene& scene)
{
    ChainScene chains;
    uint32_t seed = 100;
    // Each system has its own seed, counting up from 100, so every call builds the same scene. The
    // reference stays usable because the vector stores pointers, not systems.
    auto add = [&](const char* name) -> ParticleSystem& {
        ParticleSystem& system = scene.AddSystem(name, seed);
        chains.systems.push_back(&system);
        // Gives counts from 20 to 319. For seed 100, 3700 % 300 is 100, so the system starts with
        // 120 particles.
        StartWithParticles(system, seed, 20 + static_cast<int>(seed * 37 % 300));
        ++seed;
        return system;
    };
    for (int c = 0; c < 8; ++c)
    {
        ParticleSystem& root = add("chain root");
        ParticleSystem& one = add("depth 0");
        ParticleSystem& two = add("depth 1");
        ParticleSystem& three = add("depth 2");
        test::AddSubEmitter(root, one);
        test::AddSubEmitter(one, two, kParticleSubEmitterDeath);
        test::AddSubEmitter(two, three);
        chains.order.push_back({&root, &one});
        chains.order.push_back({&one, &two});
        chains.order.push_back({&two, &three});
    }
    // The shared child is reached at depth 0 from the root and at depth 1 through the system
    // between, and must run once, after the deeper spawner.
    for (int d = 0; d < 4; ++d)
    {
        ParticleSystem& root = add("shared root");
        ParticleSystem& between = add("between");
        ParticleSystem& shared = add("shared");
        test::AddSubEmitter(root, shared);
        test::AddSubEmitter(root, between);
        test::AddSubEmitter(between, shared);
        // Listed twice by one spawner (two kinds): one job.
        test::AddSubEmitter(between, shared, kParticleSubEmitterDeath);
        chains.order.push_back({&root, &between});
        chains.order.push_back({&between, &shared});
    }
    for (int y = 0; y < 3; ++y)
    {
        ParticleSystem& root = add("cycle root");
        ParticleSystem& a = add("cycle a");
        ParticleSystem& b = add("cycle b");
        test::AddSubEmitter(root, a);
        test::AddSubEmitter(a, b);
        // Closes the ring. Unlike a ring on its own, this one hangs below a root, so the walk
        // enters it at a and has to stop on coming back there.
        test::AddSubEmitter(b, a);
        chains.order.push_back({&root, &a});
        chains.order.push_back({&a, &b});
    }
    // The groups above make 8 * 4 + 4 * 3 + 3 * 3 = 53 systems, so 11 single ones fill up the 64.
    while (chains.systems.size() < 64)
        add("alone");
    return chains;
}

struct JobStamps
{
    // A counter, not a time. Each event takes the next number, so events on different threads can
    // be compared: a spawner finishing at 8 and its child starting at 9 are in order.
    std::atomic<uint64_t> clock{1};
    std::mutex mutex;
    std::map<ParticleSystem*, std::vector<std::pair<uint64_t, uint64_t>>> runs;
    // One open start per system, which is enough as long as two jobs of the same system do not
    // overlap.
    std::map<ParticleSystem*, uint64_t> started;
    std::atomic<uint64_t> geometryEnd{0};
};

void StampJob(ParticleSystem& system, bool finished, void* user)
{
    JobStamps& stamps = *static_cast<JobStamps*>(user);
    // The number is drawn before the lock is taken, so waiting for the lock does not delay the
    // stamp of the event.
    const uint64_t now = stamps.clock.fetch_add(1);
    std::lock_guard<std::mutex> lock(stamps.mutex);
    if (!finished)
        stamps.started[&system] = now;
    else
        stamps.runs[&system].push_back({stamps.started[&system], now});
}

// 300 frames of the chain scene on the given number of workers: every system's dump after
// every frame, in one string; the chain order and the geometry wait are checked on the way.
std::string RunChainScene(int32_t workers)
{
    test::ParticleTestScene scene(workers);
    ChainScene chains = MakeChainScene(scene);
    JobStamps stamps;
    ParticleSystemManager& manager = GetParticleSystemManager();
    manager.SetUpdateJobObserver(&StampJob, &stamps);
    std::string dumps;
    // Steps of different lengths repeat every five frames, and frame 150 takes one of 3 seconds
    // instead, so that both runs also cover long steps.
    const double deltas[] = {1.0 / 60.0, 1.0 / 30.0, 0.1, 1.0 / 60.0, 0.25};
    for (int frame = 0; frame < 300; ++frame)
    {
        {
            // Last frame's runs are dropped, so the checks below see the jobs of one frame only.
            std::lock_guard<std::mutex> lock(stamps.mutex);
            stamps.runs.clear();
        }
        // Last frame's geometry work, which every job of this frame must wait for.
        JobGroupHandle geometry;
        geometry.Submit(
            [](void* user) { static_cast<JobStamps*>(user)->geometryEnd.store(static_cast<JobStamps*>(user)->clock.fetch_add(1)); },
            &stamps, kJobFlagStartAtOnce);
        // The fence and the job are set anew in each frame, because the frame update consumes
        // them.
        manager.SetGeometryFence(kParticleGeometryKindFirst, 1);
        manager.SetGeometryJob(kParticleGeometryKindFirst, geometry);
        scene.Frame(frame == 150 ? 3.0 : deltas[frame % 5]);
        std::lock_guard<std::mutex> lock(stamps.mutex);
        // Every job has to start after the stamp that the geometry job took as its last act.
        for (const auto& [system, runs] : stamps.runs)
            for (const auto& run : runs)
                EXPECT_GT(run.first, stamps.geometryEnd.load()) << "frame " << frame;
        for (const auto& [spawner, child] : chains.order)
        {
            const auto parentRuns = stamps.runs.find(spawner);
            const auto childRuns = stamps.runs.find(child);
            // A system without a job in this frame leaves nothing to compare, so the pair is
            // passed over.
            if (parentRuns == stamps.runs.end() || childRuns == stamps.runs.end())
                continue;
            // This also covers the shared children, which have two spawners and one of them listed
            // twice, yet may run only once.
            EXPECT_EQ(childRuns->second.size(), 1u) << "frame " << frame;
            EXPECT_GT(childRuns->second.front().first, parentRuns->second.back().second) << "frame " << frame;
        }
        for (ParticleSystem* system : chains.systems)
            dumps += test::DumpSystem(*system).Bytes();
        // Stops at the first bad frame, since the following ones would mostly repeat the same
        // messages.
        if (testing::Test::HasFailure())
            break;
    }
    // The stamps are local to this function, so the observer must be gone before it returns.
    manager.SetUpdateJobObserver(nullptr, nullptr);
    return dumps;
}

TEST(ParticleSystemManager, JobChainsRunInDependencyOrderAndGiveTheSameParticlesOnOneOrEightWorkers)
{
    const std::string one = RunChainScene(1);
    // A run with a failure has ended early, and comparing its shorter dump would say nothing about
    // the workers.
    ASSERT_FALSE(HasFailure());
    const std::string eight = RunChainScene(8);
    ASSERT_EQ(one.size(), eight.size());
    // Compared as a bool on purpose: an equality check on the strings themselves would print both
    // dumps, 300 frames of raw bytes, on failure.
    EXPECT_TRUE(one == eight) << "the dumps differ";
}

TEST(ParticleSystemManager, ScriptsWritingBetweenThePositionsWaitThroughSyncJobs)
{
    test::ParticleTestScene scene(8);
    ChainScene chains = MakeChainScene(scene);
    ParticleSystemManager& manager = GetParticleSystemManager();
    // The seed is constant, so the same systems are touched in the same order on each run, while
    // the timing of the workers still varies.
    std::mt19937 random(3u);
    size_t total = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        scene.time.Advance(1.0 / 60.0);
        manager.ScheduleFrameUpdate();
        // What a script's setters and getters do: wait for the system's job, then touch it.
        for (int call = 0; call < 16; ++call)
        {
            // The same system may come up twice in a frame, in which case the wait has to cope
            // with a job that is already done.
            ParticleSystem& system = *chains.systems[random() % chains.systems.size()];
            system.SyncJobs(true);
            EXPECT_FALSE(system.jobPending);
            // One of 0.5, 1.5, 2.5 or 3.5.
            system.SetSimulationSpeed(0.5f + static_cast<float>(random() % 4));
            system.GetModules().rotation.enabled = (random() & 1) != 0;
            // Called after the module was switched and before the particles are touched, so the
            // arrays are set up for the new module state.
            system.ConfigureParticleArrays();
            total += system.GetParticleCount();
            // Index 0 exists only when there is a particle, and a system may have lost all of its
            // own by now.
            if (system.GetParticleCount() > 0)
                system.GetParticles().Floats(kParticleVelocityY)[0] = 1.0f;
        }
        manager.FinishFrameUpdate();
        for (ParticleSystem* system : chains.systems)
            ASSERT_FALSE(system->jobPending);
    }
    // Without this the test would also pass if all the systems had run empty and nothing had been
    // touched.
    EXPECT_GT(total, 0u);
}
// A child is spawned into by its spawners' jobs as well as updated by its own: touched from
// outside the jobs (a script's setter), a child waits for every pending job, so neither a second
// spawner nor a cycle's back edge still writes into it. A root waits for its own job only.
TEST(ParticleSystemManager, AChildTouchedFromOutsideWaitsForEveryJobThatMaySpawnIntoIt)
{
    test::ParticleTestScene scene(4);
    ParticleSystem& root = scene.AddSystem("root", 1);
    ParticleSystem& a = scene.AddSystem("a", 2);
    ParticleSystem& b = scene.AddSystem("b", 3);
    ParticleSystem& other = scene.AddSystem("other", 4);
    for (ParticleSystem* system : {&root, &a, &b, &other})
        StartWithParticles(*system, 7, 50);
    // The links make a ring of a and b below the root, while the fourth system is tied to none of
    // them.
    test::AddSubEmitter(root, a);
    test::AddSubEmitter(a, b);
    test::AddSubEmitter(b, a, kParticleSubEmitterDeath);
    ParticleSystemManager& manager = GetParticleSystemManager();
    scene.time.Advance(1.0 / 60.0);
    manager.ScheduleFrameUpdate();
    root.SyncJobs(false);
    EXPECT_FALSE(root.jobPending);
    // Shows that the wait for a root does not spill over to a system it has nothing to do with.
    EXPECT_TRUE(other.jobPending);
    a.SyncJobs(false);
    EXPECT_FALSE(a.jobPending);
    EXPECT_FALSE(b.jobPending);
    // This system cannot spawn into a, but the wait for a child does not sort the pending jobs by
    // spawner, so it is completed as well.
    EXPECT_FALSE(other.jobPending);
    manager.FinishFrameUpdate();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
