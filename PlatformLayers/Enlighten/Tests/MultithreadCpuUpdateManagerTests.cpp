/*
 * Tests the update manager from its caller's side: a LiveScene holds a patch scene and a manager,
 * and the tests issue calls on them and check counters, buffers, versions or errors. Update queues
 * work for a command thread, and the following Update copies that work's output to the caller. So
 * the tests call Flush or Stop before they read what the thread did, and a further Update or
 * CommitOutput before they read lit texels. Some tests pass in a RecordingThreadGroup to count its
 * starts and stops, and some enqueue commands straight on the worker. The material and journal
 * tests at the end reuse the same scene.
 */
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace MORIX_TEST_LOCAL
{
using namespace KitTestObjects;
using namespace PatchSceneFixture;

// Collects error messages while it is in scope. The handler holds this object's address, so the
// object must stay where it was made. The destructor sets the handler to null, so a later error is
// not written to a dead object; a handler set earlier is not put back.
struct ErrorCapture
{
    std::vector<std::string> errors;
    ErrorCapture() { Geo::SetErrorHandler(&Record, this); }
    ~ErrorCapture() { Geo::SetErrorHandler(nullptr, nullptr); }
    // Other severities are dropped, so they do not change a test's error count. The text is copied
    // into a string, so the message need only live for the call.
    static void Record(Geo::Severity severity, const char* message, void* user)
    {
        if (severity == Geo::Severity::Error)
            static_cast<ErrorCapture*>(user)->errors.push_back(message);
    }
};

// One run of the scene test: which scene, how many threads its group has and which irradiance
// format the atlas uses.
struct SceneCase
{
    const char* name;
    int threads; // 0: the kit's own group
    Enlighten::IrradianceFormatKind kind;
};

class SceneThroughInterface : public testing::TestWithParam<SceneCase>
{
};

TEST_P(SceneThroughInterface, SolvesToTheNumPyReference)
{
    const SceneCase& c = GetParam();
    // With threads at 0 the scene gets a null group. The pointer is kept here only to read the
    // counters, which happens while live is still in scope.
    RecordingThreadGroup* group = c.threads > 0 ? new RecordingThreadGroup(c.threads) : nullptr;
    LiveScene live(c.name, group, c.kind);
    ASSERT_TRUE(live.MakeLive());
    ExpectSolvedToTheNumPyReference(live);
    if (group)
    {
        // One start for the whole solve shows that the group is not restarted for each update, and
        // a nonzero execute count shows that work really went through it.
        EXPECT_EQ(group->starts.load(), 1);
        EXPECT_GT(group->executes.load(), 0);
    }
}

// The runs cover both irradiance formats, a null group and groups of 1, 3 and 4 threads. The
// closed box runs twice, so that it is solved in each format.
INSTANTIATE_TEST_SUITE_P(PatchScenes, SceneThroughInterface,
                         testing::Values(SceneCase{"parallel_squares", 0, Enlighten::IrradianceFormatKind::Rgb9e5},
                                         SceneCase{"closed_box", 4, Enlighten::IrradianceFormatKind::Rgb9e5},
                                         SceneCase{"closed_box", 1, Enlighten::IrradianceFormatKind::Rgbm},
                                         SceneCase{"open_floor", 3, Enlighten::IrradianceFormatKind::Rgb9e5}));

// Solves to convergence, restarts, then steps the solver one update at a time. A restart that kept
// the old radiosity would show light after the first step, where black is expected.
TEST(MultithreadCpuUpdateManager, RelightAllRestartsTheSolutionFromZero)
{
    LiveScene live("closed_box", nullptr);
    ASSERT_TRUE(live.MakeLive(false));
    ASSERT_GT(live.UpdateUntilConverged(), 0);
    uint32_t lit;
    memcpy(&lit, live.AtlasTexel(live.irradiance, 0, 0), 4);
    // An RGB9e5 texel keeps its three 9-bit mantissas in the low 27 bits and the shared exponent
    // in the top 5. The mask drops the exponent, so zero means black whatever exponent was stored.
    ASSERT_NE(lit & 0x7ffffffu, 0u);
    // The closed box has no sky: the first update from B = 0 gathers nothing.
    live.manager->RelightAll();
    live.manager->Update();
    live.manager->Flush();
    // The output is committed by hand because the other way to commit it, another Update, would
    // also queue a second solver update and spoil the single step being checked.
    live.system->CommitOutput();
    uint32_t first;
    memcpy(&first, live.AtlasTexel(live.irradiance, 0, 0), 4);
    EXPECT_EQ(first & 0x7ffffffu, 0u);
    EXPECT_FALSE(Enlighten::IsSolutionConverged(live.system->GetSolutionData()));
    // The second update gathers the radiosity that the first one left behind, so the same texel is
    // now lit.
    live.manager->Update();
    live.manager->Flush();
    live.system->CommitOutput();
    uint32_t second;
    memcpy(&second, live.AtlasTexel(live.irradiance, 0, 0), 4);
    EXPECT_NE(second & 0x7ffffffu, 0u);
}

TEST(MultithreadCpuUpdateManager, OutputOutsideTheUpdatersRectangleIsNotWritten)
{
    // Each case shrinks one measure of the updater's rectangle and leaves the other two whole. For
    // a width of 8, a row of 4-byte texels needs 32 bytes and the first case gives a pitch of 28.
    struct Case
    {
        const char* name;
        int32_t pitchLess, widthLess, heightLess;
    } cases[] = {{"pitch shorter than a row", 4, 0, 0}, {"updater narrower", 0, 1, 0}, {"updater lower", 0, 0, 1}};
    for (const Case& c : cases)
    {
        LiveScene live("parallel_squares", nullptr);
        ASSERT_TRUE(live.scene.ok);
        KitRecordReader::Records& r = live.scene.records;
        // The system is put together by hand instead of by MakeLive, because the test needs its
        // own texture updater in the solution space.
        Enlighten::CpuSystem* system = live.manager->AllocateSystem(&r.workspace, r.visibility, Enlighten::AllocateSystemFlags::Default);
        ASSERT_TRUE(system && live.manager->AddSystem(system));
        int32_t w = live.scene.system.width, h = live.scene.system.height;
        // The buffer has room for the full atlas and 64 bytes more, whatever the case takes off
        // the updater. The fill byte 0xCD makes a changed byte visible.
        std::vector<uint8_t> buffer(size_t(w) * h * 4 + 64, 0xCD);
        Enlighten::IGpuTexture* textures[2] = {
            new AtlasTexture(buffer.data(), w * 4 - c.pitchLess, w - c.widthLess, h - c.heightLess, 11, 0, nullptr), nullptr};
        Enlighten::CpuSolutionSpace* space =
            live.manager->AllocateSystemSolutionSpace(&r.core, textures, Enlighten::IrradianceFormatKind::Rgb9e5);
        ASSERT_TRUE(space && system->SetSolutionSpaces(&space, 1));
        live.manager->Update();
        live.manager->Flush();
        EXPECT_EQ(space->GetOutputState(0), 0) << c.name;
        for (uint8_t byte : buffer)
            ASSERT_EQ(byte, 0xCD) << c.name;
    }
}

// Damages one record at a time and expects null and one error for each. The workspace and
// visibility damage is undone at once, because the last part needs both of them good; the core
// stays short, as nothing after it uses the core.
TEST(MultithreadCpuUpdateManager, CorruptDataMakesNoSystemOrProbeSet)
{
    LiveScene live("closed_box", nullptr);
    ASSERT_TRUE(live.scene.ok);
    KitRecordReader::Records& r = live.scene.records;
    ErrorCapture capture;
    r.workspace.m_Blocks[1].m_Length -= 24; // one input point short
    EXPECT_EQ(live.manager->AllocateSystem(&r.workspace, r.visibility, Enlighten::AllocateSystemFlags::Default), nullptr);
    r.workspace.m_Blocks[1].m_Length += 24;
    reinterpret_cast<Enlighten::VisibilityHead*>(r.visibility)->m_ClusterCount = 95;
    EXPECT_EQ(live.manager->AllocateSystem(&r.workspace, r.visibility, Enlighten::AllocateSystemFlags::Default), nullptr);
    reinterpret_cast<Enlighten::VisibilityHead*>(r.visibility)->m_ClusterCount = 96;
    r.core.m_Blocks[0].m_Length -= 4;
    Enlighten::IGpuTexture* none[2] = {nullptr, nullptr};
    EXPECT_EQ(live.manager->AllocateSystemSolutionSpace(&r.core, none, Enlighten::IrradianceFormatKind::Rgb9e5), nullptr);
    std::vector<float> output(27 * 2);
    // The stride of 27 * 4 bytes is one probe's 27 floats. The size of the output vector plays no
    // part in the refusal: it has room for two probes.
    EXPECT_EQ(live.manager->AllocateProbeSet(&r.probes, false, nullptr, 9, output.data(), 27 * 4), nullptr); // for one probe of two
    // Counted before the duplicate system is tried below, so the four are the workspace, the
    // visibility data, the core and the probe set.
    EXPECT_EQ(capture.errors.size(), 4u);
    for (const std::string& error : capture.errors)
        EXPECT_NE(error.find("corrupt data"), std::string::npos) << error;
    // The good data still makes a system, and a second one of the same GUID is refused.
    Enlighten::CpuSystem* system = live.manager->AllocateSystem(&r.workspace, r.visibility, Enlighten::AllocateSystemFlags::Default);
    EXPECT_NE(system, nullptr);
    EXPECT_EQ(live.manager->AllocateSystem(&r.workspace, r.visibility, Enlighten::AllocateSystemFlags::Default), nullptr);
}

TEST(MultithreadCpuUpdateManager, CommandsForRemovedOrUnknownGuidsDoNothing)
{
    LiveScene live("closed_box", new RecordingThreadGroup(2));
    ASSERT_TRUE(live.MakeLive());
    live.manager->Update();
    // The GUID is read while the system is still in the manager; every later command names the
    // system by this copy.
    Geo::GeoGuid guid = live.system->GetId();
    Enlighten::CpuSolutionSpace* space = live.space;
    live.manager->ReleaseSystemSolutionSpaces(&space, 1);
    live.manager->RemoveSystem(guid, Enlighten::RemoveFlags::None);
    live.manager->RemoveProbeSet(live.probeSet->GetId(), Enlighten::RemoveFlags::None);
    // Queued after the removals: each finds nothing.
    live.manager->SetSystemEnvironment(guid, kEnvironmentGuid);
    live.manager->GetWorker()->EnqueueCommand<AlbedoCommand>(guid, Enlighten::AlbedoRecord());
    // The pointer starts as a non-null address that is only compared, never followed. Finding null
    // afterwards proves that the copy command ran and reported no buffer, which a null start could
    // not show.
    Enlighten::InputLightingBuffer* copy = reinterpret_cast<Enlighten::InputLightingBuffer*>(&live);
    live.manager->GetWorker()->EnqueueCommand<InputCopyCommand>(guid, &copy);
    live.manager->RemoveSystem(guid, Enlighten::RemoveFlags::None);
    live.manager->RemoveLight({12345, 678});
    live.manager->Update();
    live.manager->Flush();
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(live.manager->GetSystemByGuid(guid), nullptr);
    EXPECT_EQ(live.texturesReleased.load(), 2);
    EXPECT_EQ(live.manager->GetNumQueuedUpdates(), 0);
    // Both Update calls count as solver updates, although the second one finds no system left to
    // solve.
    EXPECT_EQ(live.manager->GetNumSolverUpdates(), 2);
}

TEST(MultithreadCpuUpdateManager, PendingUpdateCountersAndProbeVersionsFollowTheSolverUpdates)
{
    LiveScene live("closed_box", new RecordingThreadGroup(3));
    ASSERT_TRUE(live.MakeLive());
    // A pending count of 2 falls by one with each solver update and then stays at zero, hence 1,
    // 0, 0 over the three steps.
    live.system->SetPendingUpdateCount(2);
    int32_t version = live.probeSet->GetOutputVersion();
    const int expected[] = {1, 0, 0};
    for (int step = 0; step < 3; ++step)
    {
        live.manager->Update();
        live.manager->Flush();
        // At step 0 there is no earlier output to commit, so the version is unchanged. Step 1
        // commits the output of step 0 and gives version + 1, and step 2 gives version + 2.
        EXPECT_EQ(live.system->GetPendingUpdateCount(), expected[step]) << step;
        // Each update request commits the probe output of the solver update before it.
        EXPECT_EQ(live.probeSet->GetOutputVersion(), version + step) << step;
    }
}

TEST(MultithreadCpuUpdateManager, SolverOutputReachesTheCallerOnlyThroughTheUpdateRequestsCommit)
{
    LiveScene live("open_floor", new RecordingThreadGroup(3));
    ASSERT_TRUE(live.MakeLive());
    // These are full copies, taken before the first update, so later writes to the live buffers
    // cannot change what they are compared with.
    const std::vector<uint8_t> untouched = live.irradiance;
    const std::vector<float> noProbes = live.probeOutput;
    live.manager->Update();
    live.manager->Flush();
    // Solved and handed over, but the caller's atlas and probe output are the caller's until
    // the next update request.
    EXPECT_TRUE(live.space->HasNewOutput());
    EXPECT_EQ(live.space->GetOutputState(0), 0);
    EXPECT_EQ(live.irradiance, untouched);
    EXPECT_EQ(live.probeOutput, noProbes);
    EXPECT_EQ(live.probeSet->GetOutputVersion(), 0);
    // The request commits on this thread; the solver update it queues may already be handing
    // its own output over, but never into the caller's buffers.
    live.manager->Update();
    EXPECT_EQ(live.space->GetOutputState(0), 1);
    EXPECT_NE(live.irradiance, untouched);
    EXPECT_NE(live.probeOutput, noProbes);
    EXPECT_EQ(live.probeSet->GetOutputVersion(), 1);
    const std::vector<uint8_t> committed = live.irradiance;
    live.manager->Flush();
    EXPECT_EQ(live.irradiance, committed) << "the second solver update stays in the kit until committed";
}

// Holds the command thread still so that the queue length is exact: three waiting updates leave
// room and the fourth fills the queue. Without the block, the thread could take updates off the
// queue between the checks.
TEST(MultithreadCpuUpdateManager, QueuedUpdateLimitHoldsUntilTheCommandThreadCatchesUp)
{
    LiveScene live("closed_box", nullptr);
    ASSERT_TRUE(live.MakeLive(false));
    // A flush blocks in a command of our own until the main thread lets it go, so the updates
    // behind it stay queued.
    std::mutex gate;
    // The main thread locks and unlocks this mutex itself, as std::mutex demands. The checks made
    // while it is held are EXPECTs, which carry on after a failure; an early return would leave
    // the command thread stuck while live is torn down.
    gate.lock();
    // Waits in lock until the main thread lets go, then unlocks at once, since the mutex is needed
    // only as a gate.
    struct Blocking : Enlighten::Command
    {
        std::mutex* gate;
        explicit Blocking(std::mutex* g) : gate(g) {}
        void Execute(Enlighten::MultithreadCpuWorker*) override
        {
            gate->lock();
            gate->unlock();
        }
    };
    live.manager->GetWorker()->EnqueueCommand<Blocking>(&gate);
    for (int i = 0; i < 3; ++i)
    {
        live.manager->Update();
        EXPECT_FALSE(live.manager->IsUpdateQueueFull()) << i;
    }
    live.manager->Update();
    EXPECT_TRUE(live.manager->IsUpdateQueueFull());
    // This must come before Flush, which waits for the blocked command and would otherwise never
    // return.
    gate.unlock();
    live.manager->Flush();
    EXPECT_FALSE(live.manager->IsUpdateQueueFull());
    // All four updates ran, so a full queue only reports its state and loses nothing.
    EXPECT_EQ(live.manager->GetNumSolverUpdates(), 4);
}

TEST(MultithreadCpuUpdateManager, StopJoinsTheCommandThreadAndTheNextCommandStartsItAgain)
{
    RecordingThreadGroup* group = new RecordingThreadGroup(2);
    LiveScene live("closed_box", group);
    ASSERT_TRUE(live.MakeLive());
    live.manager->Update();
    live.manager->Stop();
    // Stop ran every queued command first and called the group's Stop after its loop.
    EXPECT_EQ(live.manager->GetNumSolverUpdates(), 1);
    EXPECT_EQ(group->starts.load(), 1);
    EXPECT_EQ(group->stops.load(), 1);
    // No explicit restart is needed: queuing this update brings the thread back, which raises the
    // group's start count to 2.
    live.manager->Update();
    live.manager->Flush();
    EXPECT_EQ(live.manager->GetNumSolverUpdates(), 2);
    EXPECT_EQ(group->starts.load(), 2);
    EXPECT_GT(group->threadsThatRan.load(), 0);
}

TEST(MultithreadCpuUpdateManager, InputLightingCopyHoldsDirectEnvironmentAndEmissionPerInputPoint)
{
    LiveScene live("open_floor", new RecordingThreadGroup(2));
    ASSERT_TRUE(live.MakeLive(false));
    int32_t n = live.scene.system.clusterCount;
    Reference reference = SolveWithNumPy(live.scene.path, n, int(live.scene.scene.probes.size()));
    ASSERT_TRUE(reference.ok);
    live.manager->Update();
    Enlighten::InputLightingBuffer* copy = nullptr;
    // Queued behind the update, so the input lighting has been computed when the copy is made. The
    // command writes through the address of a local, which is why Flush must come before the
    // pointer is read.
    live.manager->GetWorker()->EnqueueCommand<InputCopyCommand>(live.system->GetId(), &copy);
    live.manager->Flush();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(Enlighten::GetNumberOfPointsInInputWorkspace(&live.scene.records.workspace), n);
    for (int32_t i = 0; i < n; ++i)
    {
        Enlighten::DebugPoint point;
        Enlighten::LitDebugPoint lit;
        ASSERT_TRUE(Enlighten::GetInputWorkspaceDebugPoint(&live.scene.records.workspace, &point, i));
        ASSERT_TRUE(Enlighten::GetInputWorkspaceLitDebugPoint(&live.scene.records.workspace, &lit, i, copy));
        // Positions must agree bit for bit over three floats. Colours get a tolerance instead: a
        // reference of 2.0 allows 1e-5 + 2e-4 = 2.1e-4, and the fixed part covers references of
        // zero.
        EXPECT_EQ(std::memcmp(point.m_Position, live.scene.system.clusters[i].position, 12), 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(lit.m_Colour[c], reference.inputLighting[3 * i + c], 1e-5f + 1e-4f * reference.inputLighting[3 * i + c]) << i;
    }
    Enlighten::DebugPoint outside;
    // Valid indices run from 0 to n - 1, so n is the first one refused.
    EXPECT_FALSE(Enlighten::GetInputWorkspaceDebugPoint(&live.scene.records.workspace, &outside, n));
    // The copy belongs to the caller, who has to release it.
    Enlighten::ReleaseInputLightingBuffer(copy, "inputBuffer");
}

TEST(EnlightenMaterials, DynamicEmissiveColourReplacesTheEmissionOfEveryClusterOfItsMaterial)
{
    LiveScene live("closed_box", nullptr);
    ASSERT_TRUE(live.MakeLive(false));
    live.manager->Flush(); // the queued albedo command has read the buffers
    KitRecordReader::Records& r = live.scene.records;
    // Patch 1 supplies the material here and is the patch tested for in the loop below, so the two
    // indices must stay the same.
    Geo::GeoGuid ceiling = GIDataWriter::PatchMaterialGuid(live.scene.scene, 1);
    Geo::GeoGuid unknown{1, 1};
    std::vector<uint8_t> scratch(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(&r.material));
    EXPECT_FALSE(Enlighten::InitialiseMaterialEmissiveAsDynamic(live.workspace, &r.material, unknown, Geo::GeoGuid::Invalid,
                                                                Geo::GeoGuid::Invalid, scratch.data()));
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(live.workspace, &r.material, ceiling, Geo::GeoGuid::Invalid,
                                                               Geo::GeoGuid::Invalid, scratch.data()));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(live.workspace, &r.material, ceiling, Geo::GeoGuid::Invalid, Geo::GeoGuid::Invalid,
                                                     {0.5f, 1.5f, 7.0f, 1.0f}, scratch.data()));
    int32_t w = live.scene.system.width, h = live.scene.system.height;
    // The buffer is filled again after the colour is set, because the new colour is to be seen in
    // the refilled buffer. The pitch is w * 8, as an emission texel takes 8 bytes.
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(live.workspace, &r.material,
                                                               {live.scene.emissionTexture.data(), w, h, w * 8}, 1, live.emissive));
    const float* emission = Enlighten::GetEmissiveColours(live.emissive);
    for (int32_t i = 0; i < live.scene.system.clusterCount; ++i)
    {
        bool isCeiling = live.scene.system.clusterPatch[i] == 1;
        const float* patchEmission = live.scene.scene.patches[live.scene.system.clusterPatch[i]].emission;
        EXPECT_EQ(emission[3 * i + 0], isCeiling ? 0.5f : patchEmission[0]) << i;
        EXPECT_EQ(emission[3 * i + 2], isCeiling ? 7.0f : patchEmission[2]) << i;
    }
    // Albedo buffers are the mean of each cluster's rectangle of the texture.
    const float* albedo = Enlighten::GetAlbedoColours(live.albedo);
    // There are three floats per cluster, so cluster 32 starts at index 96. The expected red is
    // 204 / 255 = 0.8 and the green 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(albedo[3 * 32 + 0], 204.0f / 255.0f); // the red wall's first cluster
    EXPECT_FLOAT_EQ(albedo[3 * 32 + 1], 51.0f / 255.0f);
}

TEST(EnlightenJournal, RecordsEveryCallInOrderAndFailsTheInjectedOne)
{
    // The inner scope ends before the journal is taken, so that the destruction of the manager is
    // recorded too.
    Enlighten::EnableJournal(true);
    {
        LiveScene live("closed_box", nullptr);
        Enlighten::InjectFailure("AddProbeSet");
        EXPECT_FALSE(live.MakeLive());
        live.manager->Update();
        live.manager->Flush();
    }
    std::vector<Enlighten::JournalEntry> journal = Enlighten::TakeJournal();
    Enlighten::EnableJournal(false);
    std::vector<std::string> names;
    for (const Enlighten::JournalEntry& entry : journal)
        names.push_back(entry.name);
    // Gives the position of the first call with that name, or names.size() if there was none.
    // Names and journal entries share their indices, so a position found here also indexes the
    // journal.
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("AllocateSystem"), at("AddSystem"));
    ASSERT_LT(at("AddSystem"), at("AllocateSystemSolutionSpace"));
    ASSERT_LT(at("AllocateSystemSolutionSpace"), at("SetSolutionSpaces"));
    ASSERT_LT(at("AddProbeSet"), at("Update"));
    ASSERT_LT(at("Update"), at("Flush"));
    ASSERT_LT(at("Flush"), at("DestroyUpdateManager"));
    EXPECT_LT(size_t(at("UpdateLight")), names.size());
    EXPECT_LT(size_t(at("SetAlbedoData")), names.size());
    // The injected failure is still recorded as a call, and it is not tried a second time.
    EXPECT_EQ(std::count(names.begin(), names.end(), "AddProbeSet"), 1);
    const Enlighten::JournalEntry& add = journal[size_t(at("AddSystem"))];
    EXPECT_NE(add.guid, Geo::GeoGuid::Invalid);
    EXPECT_EQ(journal[size_t(at("SetSolutionSpaces"))].guid, add.guid);
}
} // namespace MORIX_TEST_LOCAL
