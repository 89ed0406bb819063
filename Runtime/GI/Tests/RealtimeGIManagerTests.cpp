// The realtime-GI manager through the kit's call journal: the module's set-up and clean-up (no
// kit call until an update manager is asked for, nothing left behind), the update manager made
// from the tier's budget, the irradiance format and the lightmaps mode and remade when one of
// them changes, Reinitialise's call order, the solver settings pushed only when they change, and
// the shutdown that lets the solver finish before the manager goes.
#include "Runtime/GI/RealtimeGIManager.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Names = std::vector<std::string>;

// Counts this process's threads by name, reading the comm file the Linux kernel keeps for each
// task. The kernel holds at most 15 characters there, and "EnlightenWorker" is exactly 15, so the
// comparison sees the whole name; a longer name would arrive cut short and never match.
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* folder = opendir("/proc/self/task");
    // A folder that can't be opened gives -1 rather than 0, so a check that no worker is left
    // can't pass by accident.
    if (folder == nullptr)
        return -1;
    while (dirent* entry = readdir(folder))
    {
        // Skips the "." and ".." entries; the rest are thread ids.
        if (entry->d_name[0] == '.')
            continue;
        // A thread may end between the listing and this open. The read then leaves the line empty,
        // which matches no name, so the thread simply isn't counted.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    closedir(folder);
    return count;
}

// The module takes a plain function pointer, which can't carry a test's state, so the stored step
// lives in a global. The fixture resets it before each test.
void (*s_StoredFrameStep)() = nullptr;
void StoreFrameStep(void (*step)()) { s_StoredFrameStep = step; }

// Pins the inputs the manager reads (processor count, tier budget, RGB9E5 support) to known values
// and puts them back afterwards, as they are process-wide. With 8 processors and a budget of 25
// the expected worker count is 2 on any machine. The helpers are public because the table lambdas
// further down call one through a reference to this base class, which protected access would
// refuse.
class RealtimeGIManagerTest : public testing::Test
{
public:
    void SetUp() override
    {
        SetOnlineProcessorCountOverride(8);
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        // Saved before SetFormatSupport overwrites it, so that TearDown can restore the real
        // capability.
        m_SavedRGB9e5 = caps.supportsTextureFormat[kTexFormatRGB9E5];
        SetFormatSupport(true);
        m_SavedUsage = Tier().realtimeGICPUUsage;
        Tier().realtimeGICPUUsage = 25;
        s_StoredFrameStep = nullptr;
        Enlighten::EnableJournal(true);
        // Empties the journal, so that a test starts with no calls left over from an earlier one.
        Enlighten::TakeJournal();
    }
    void TearDown() override
    {
        Enlighten::EnableJournal(false);
        // The slot is cleared before the object is deleted, so it never holds a pointer to a dead
        // LightmapSettings.
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        if (m_Settings != nullptr)
            Object::Delete(m_Settings);
        m_Settings = nullptr;
        Tier().realtimeGICPUUsage = m_SavedUsage;
        SetFormatSupport(m_SavedRGB9e5);
        SetOnlineProcessorCountOverride(0);
    }

    // Returns a reference into the live settings of the active tier, so an assignment through it
    // changes what the manager reads next.
    static TierGraphicsSettings& Tier() { return GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier); }
    // Sets the capability and then has the format chosen again, because the flag alone would leave
    // the earlier choice standing. The tests below expect format 22 with support and 4 without.
    static void SetFormatSupport(bool supported)
    {
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = supported;
        ChooseIrradianceTextureFormat();
    }
    // Makes the settings object on first use and puts it in the manager slot. A test that never
    // calls this runs with an empty slot, which one test below relies on.
    LightmapSettings& CurrentSettings()
    {
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<LightmapSettings*>(ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0,
                                                                      kMemBaseObject, CreationMode::kRegister));
            SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);
        }
        return *m_Settings;
    }
    void SetLightmapsMode(LightmapsMode mode) { CurrentSettings().SetLightmapsMode(mode); }

    // The kit calls since the last look, without the command thread's solver passes, whose
    // place among the main thread's calls is the scheduler's.
    static Names Calls()
    {
        // Taking the journal also empties it, so each call returns just what happened since the
        // one before. Tests use a bare Calls() to throw away calls they don't want to compare.
        Names names;
        for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
            if (entry.name != "Solve")
                names.push_back(entry.name);
        return names;
    }

    // The workers' set-up lines stay out of the test output.
    test::ConsoleCapture m_Console{true};
    LightmapSettings* m_Settings = nullptr;
    bool m_SavedRGB9e5 = false;
    int32_t m_SavedUsage = 0;
};

// The journal of a newly made update manager: the creation itself, then the forced push of the
// solver settings, which accounts for the last two names.
const Names kCreation = {"CreateUpdateManager", "SetSolverSettings", "SetUpdateCounters"};
// The order in which an update manager is taken down. Both Reinitialise and the manager's
// destructor end with it, but only the destructor puts an "Update" in front.
const Names kTakeDown = {"Flush", "Stop", "DestroyUpdateManager"};

Names Concatenated(const Names& a, const Names& b)
{
    Names all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

TEST(RealtimeGIWorkers, TheBudgetIsAShareOfTheProcessorsTruncatedAndAtLeastOne)
{
    struct Row
    {
        int32_t percent, processors, workers;
    };
    // Worked rows: 5% of 8 is 0.4, truncated to 0 and raised to 1; 99% of 8 is 7.92, truncated to
    // 7; 50% of 3 is 1.5, truncated to 1. A budget of 250 stops at the 8 processors, and -40 ends
    // at the lower limit of 1.
    const Row rows[] = {{25, 8, 2}, {0, 8, 1}, {5, 8, 1}, {100, 8, 8}, {250, 8, 8}, {-40, 8, 1}, {50, 3, 1}, {99, 8, 7}, {100, 1, 1}};
    for (const Row& row : rows)
        EXPECT_EQ(RealtimeGIManager::WorkerCountFor(row.percent, row.processors), row.workers) << row.percent << "% of " << row.processors;
}

TEST_F(RealtimeGIManagerTest, SetUpInstallsTheManagerWithoutTouchingTheKitAndCleanUpLeavesNothing)
{
    // The counts and the kit allocator are noted before the module starts, so the end of the test
    // can compare against them instead of assuming the process began empty.
    const int64_t liveBefore = test::LiveAllocationCountOfLabel(kMemGI);
    const uint32_t capsEntriesBefore = GetEngineCallbacks().graphicsCapsReady.GetCount();
    Geo::IGeoAllocator* kitAllocatorBefore = Geo::GetMemoryAllocator();
    ASSERT_FALSE(HasRealtimeGIManager());

    InitializeRealtimeGIModule(&StoreFrameStep);
    ASSERT_TRUE(HasRealtimeGIManager());
    RealtimeGIManager& manager = *GetRealtimeGIManager();
    EXPECT_NE(Geo::GetMemoryAllocator(), kitAllocatorBefore) << "the module's own allocator is installed";
    EXPECT_TRUE(GetEngineCallbacks().cleanupBeforeObjects.Contains(&ShutdownRealtimeGIModule));
    EXPECT_EQ(GetEngineCallbacks().graphicsCapsReady.GetCount(), capsEntriesBefore + 1);
    EXPECT_EQ(s_StoredFrameStep, &UpdateRealtimeGI);
    const RealtimeGIModuleInterface* gi = GetRealtimeGIInterface();
    ASSERT_NE(gi, nullptr);
    ASSERT_NE(gi->GetRealtimeLightmapFormat, nullptr);
    EXPECT_EQ(gi->GetRealtimeLightmapFormat(), 22);

    // Asks for the update manager without making one. GetUpdateManager would create it here and
    // spoil the check that set-up leaves the kit alone.
    EXPECT_EQ(manager.GetUpdateManagerIfCreated(), nullptr);
    EXPECT_EQ(manager.GetEnvironmentResolution(), 8);
    EXPECT_EQ(manager.GetEnvironmentGuid()[0], 0u);
    EXPECT_EQ(manager.GetEnvironmentGuid()[1], 8u);
    EXPECT_EQ(manager.GetActiveIrradianceFormat(), 22);
    EXPECT_EQ(manager.GetActiveLightmapsMode(), 0);
    // The budget of 25% would give 2 workers, but the share is only worked out when an update
    // manager is made; until then the count stays at 1.
    EXPECT_EQ(manager.GetWorkerCount(), 1);
    EXPECT_EQ(manager.GetProcessorCount(), 8);
    // The block as constructed. A push later turns m_Mode from 1 to 2 and m_Value4 from 0.0625 to
    // 0.2, which is how other tests tell a pushed block from a fresh one.
    const Enlighten::SolverSettings& block = manager.GetSolverSettings();
    EXPECT_EQ(block.m_Mode, 1);
    EXPECT_EQ(block.m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(block.m_BounceScale, 0.9f);
    EXPECT_EQ(block.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(block.m_Value4, 0.0625f);
    EXPECT_EQ(block.m_Value5, 1.0f);
    EXPECT_EQ(block.m_Value6, 0);
    EXPECT_EQ(block.m_Flags, 0x3C);

    // The frame step finds no update manager and does nothing.
    UpdateRealtimeGI();
    EXPECT_EQ(manager.GetUpdateManagerIfCreated(), nullptr);

    // Called directly rather than through the engine's callback list, so the list still holds the
    // entry afterwards. The test has to unregister it by hand or it would carry over into later
    // tests.
    ShutdownRealtimeGIModule();
    EXPECT_EQ(GetRealtimeGIInterface(), nullptr);
    EXPECT_FALSE(HasRealtimeGIManager());
    EXPECT_EQ(Geo::GetMemoryAllocator(), kitAllocatorBefore);
    EXPECT_EQ(GetEngineCallbacks().graphicsCapsReady.GetCount(), capsEntriesBefore);
    EXPECT_TRUE(GetEngineCallbacks().cleanupBeforeObjects.Contains(&ShutdownRealtimeGIModule)) << "the engine's list runs it once";
    GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
    EXPECT_EQ(test::LiveAllocationCountOfLabel(kMemGI), liveBefore);
    // The journal hasn't been read since SetUp, so this one check covers set-up, the frame step
    // and shutdown together.
    EXPECT_EQ(Calls(), Names{});
    // Without a manager the frame step still finds nothing to do.
    UpdateRealtimeGI();
}

// Each case sets the three inputs before constructing a manager, then checks that they reach the
// kit's properties and the manager's own record of them. The workers follow from 8 processors: 25%
// gives 2, 100% gives 8 and 0% is raised to 1.
TEST_F(RealtimeGIManagerTest, TheFirstUpdateManagerIsMadeFromTheTiersBudgetTheFormatAndTheMode)
{
    struct Case
    {
        int32_t percent;
        bool rgb9e5;
        LightmapsMode mode;
        int32_t workers;
        Enlighten::IrradianceFormatKind kind;
        int32_t directional;
    };
    const Case cases[] = {
        {25, true, kLightmapsModeNonDirectional, 2, Enlighten::IrradianceFormatKind::Rgb9e5, 0},
        {100, false, kLightmapsModeDirectional, 8, Enlighten::IrradianceFormatKind::Rgbm, 1},
        {0, true, kLightmapsModeDirectional, 1, Enlighten::IrradianceFormatKind::Rgb9e5, 1},
    };
    for (const Case& c : cases)
    {
        Tier().realtimeGICPUUsage = c.percent;
        SetFormatSupport(c.rgb9e5);
        SetLightmapsMode(c.mode);
        {
            // The inner scope ends the manager before the journal is read again, so the take-down
            // calls can be checked after it.
            RealtimeGIManager manager;
            EXPECT_EQ(Calls(), Names{}) << "construction makes no kit call";
            HLRTManager* updateManager = manager.GetUpdateManager();
            ASSERT_NE(updateManager, nullptr);
            // The second request must return the same pointer. The journal check that follows
            // covers both requests, so a second creation would show up there as well.
            EXPECT_EQ(manager.GetUpdateManager(), updateManager) << "made once";
            EXPECT_EQ(Calls(), kCreation) << c.percent;
            const Enlighten::UpdateManagerProperties& properties = updateManager->GetProperties();
            EXPECT_EQ(properties.m_IrradianceFormatKind, c.kind) << c.percent;
            EXPECT_EQ(properties.m_DirectionalOutput, c.directional) << c.percent;
            // Asserted rather than expected, because the next line dereferences it.
            ASSERT_NE(properties.m_ThreadGroup, nullptr);
            EXPECT_EQ(properties.m_ThreadGroup->GetNumThreads(), c.workers) << c.percent;
            EXPECT_EQ(manager.GetWorkerCount(), c.workers);
            EXPECT_EQ(manager.GetActiveIrradianceFormat(), c.rgb9e5 ? 22 : 4);
            EXPECT_EQ(manager.GetActiveLightmapsMode(), static_cast<int32_t>(c.mode));
            // The kit's own values, in the table's order.
            EXPECT_EQ(properties.m_Reserved0, 0u);
            EXPECT_EQ(properties.m_Reserved1, 0);
            EXPECT_EQ(properties.m_Reserved2, 1);
            EXPECT_EQ(properties.m_MaxQueuedUpdates, 4);
            EXPECT_EQ(properties.m_Reserved3, 0);
            EXPECT_EQ(properties.m_Reserved4, 0u);
            EXPECT_EQ(properties.m_Reserved5[0], 0u);
            EXPECT_EQ(properties.m_Reserved5[1], 0u);
            EXPECT_EQ(properties.m_Reserved6, -1);
            EXPECT_EQ(properties.m_Reserved7, 0);
            EXPECT_EQ(properties.m_Flags[0], 0);
            EXPECT_EQ(properties.m_Flags[1], 0);
            EXPECT_EQ(updateManager->GetUpdateCounter(), -1);
            // The kit's command thread started the group: its workers run.
            EXPECT_TRUE(test::WaitUntil([&] { return ThreadsNamed("EnlightenWorker") == c.workers; })) << c.percent;
        }
        EXPECT_EQ(Calls(), Concatenated({"Update"}, kTakeDown)) << "the manager's end lets the last update finish";
        // No waiting here: the workers must already be gone when the destructor has returned.
        EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 0);
    }
}

TEST_F(RealtimeGIManagerTest, ReinitialiseTakesTheOldManagerDownAndForgetsLightsAndEnvironment)
{
    RealtimeGIManager manager;
    manager.GetUpdateManager();
    // Drops the creation calls, so the next comparison holds only what Reinitialise does.
    Calls();
    manager.GetRealtimeLights().Append(Hash128{1, 2}, 42);
    manager.SetEnvironmentHash(Hash128{3, 4});
    manager.Reinitialise();
    // The old manager is taken down completely before the new one is made. There is no leading
    // "Update" here, unlike at the manager's end.
    EXPECT_EQ(Calls(), Concatenated(kTakeDown, kCreation));
    EXPECT_TRUE(manager.GetRealtimeLights().Empty());
    EXPECT_EQ(manager.GetEnvironmentHash(), Hash128());
}

TEST_F(RealtimeGIManagerTest, SolverSettingsArePushedWhenForcedOrChangedAndNotOtherwise)
{
    // The values are written before the update manager is made, since its creation is what reads
    // and pushes them. They differ from the constructed block (0.9, 1 and 1), so a push that
    // ignored them would be noticed.
    GISettings& gi = CurrentSettings().GetWritableGISettings();
    gi.m_BounceScale = 0.75f;
    gi.m_IndirectOutputScale = 2.0f;
    gi.m_TemporalCoherenceThreshold = 0.5f;
    RealtimeGIManager manager;
    manager.GetUpdateManager();
    EXPECT_EQ(Calls(), kCreation) << "the forced push";
    const Enlighten::SolverSettings& block = manager.GetSolverSettings();
    EXPECT_EQ(block.m_Mode, 2);
    EXPECT_EQ(block.m_BounceScale, 0.75f);
    EXPECT_EQ(block.m_IndirectOutputScale, 2.0f);
    EXPECT_EQ(block.m_TemporalCoherenceThreshold, 0.5f);
    EXPECT_EQ(block.m_Value4, 0.2f);
    EXPECT_EQ(block.m_Value5, 1.0f);
    EXPECT_EQ(block.m_Flags & 0x40, 0);

    // Nothing has changed since the forced push, so two unforced calls must leave the journal
    // empty.
    manager.UpdateSolverSettings(false);
    manager.UpdateSolverSettings(false);
    EXPECT_EQ(Calls(), Names{});

    CurrentSettings().GetWritableGISettings().m_BounceScale = 0.5f;
    manager.UpdateSolverSettings(false);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(Calls(), (Names{"SetSolverSettings", "SetUpdateCounters"}));
    EXPECT_EQ(manager.GetSolverSettings().m_BounceScale, 0.5f);
    manager.UpdateSolverSettings(false);
    EXPECT_EQ(Calls(), Names{});
    // Forced with unchanged values: the calls go out all the same.
    manager.UpdateSolverSettings(true);
    EXPECT_EQ(Calls(), (Names{"SetSolverSettings", "SetUpdateCounters"}));
}

TEST_F(RealtimeGIManagerTest, AnUnforcedPushOfTheConstructionsOwnValuesStillHappensOnce)
{
    // The settings equal the block as constructed, but it was never pushed (mode 1).
    GISettings& gi = CurrentSettings().GetWritableGISettings();
    // Exactly the values of a newly constructed block, so comparing these three alone would find
    // nothing to push. The block must still move to mode 2.
    gi.m_BounceScale = 0.9f;
    gi.m_IndirectOutputScale = 1.0f;
    gi.m_TemporalCoherenceThreshold = 1.0f;
    RealtimeGIManager manager;
    manager.UpdateSolverSettings(false);
    EXPECT_EQ(manager.GetSolverSettings().m_Mode, 2);
    EXPECT_EQ(manager.GetSolverSettings().m_Value4, 0.2f);
    // The block is brought up to date even with no update manager, and no kit call is made for it.
    EXPECT_EQ(Calls(), Names{}) << "no update manager to tell yet";
}

TEST_F(RealtimeGIManagerTest, WithoutLightmapSettingsTheSolverValuesAreOne)
{
    // CurrentSettings() is never called here, so the manager slot is empty. The bounce scale shows
    // that the push ran: the constructed block holds 0.9, and it becomes 1.
    RealtimeGIManager manager;
    manager.GetUpdateManager();
    EXPECT_EQ(manager.GetSolverSettings().m_BounceScale, 1.0f);
    EXPECT_EQ(manager.GetSolverSettings().m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(manager.GetSolverSettings().m_TemporalCoherenceThreshold, 1.0f);
}

TEST_F(RealtimeGIManagerTest, TheFrameStepRemakesTheUpdateManagerWhenItsInputsChange)
{
    struct Row
    {
        const char* change;
        void (*apply)(RealtimeGIManagerTest& test);
        bool remade;
    };
    // Workers are compared after truncation: 50% of 8 is 4 and causes a remake, while 30% of 8 is
    // 2.4, still 2, and doesn't. In the processor row, 25% of 2 would come to 1 worker, so a
    // manager that read the count again would be remade and fail the row.
    const Row rows[] = {
        {"budget 25 -> 50", [](RealtimeGIManagerTest&) { Tier().realtimeGICPUUsage = 50; }, true},
        {"budget 25 -> 30 (still 2 workers)", [](RealtimeGIManagerTest&) { Tier().realtimeGICPUUsage = 30; }, false},
        {"format 22 -> 4", [](RealtimeGIManagerTest&) { SetFormatSupport(false); }, true},
        {"lightmaps mode 0 -> 1", [](RealtimeGIManagerTest& test) { test.SetLightmapsMode(kLightmapsModeDirectional); }, true},
        {"processors 8 -> 2, never read again", [](RealtimeGIManagerTest&) { SetOnlineProcessorCountOverride(2); }, false},
        {"nothing", [](RealtimeGIManagerTest&) {}, false},
    };
    for (const Row& row : rows)
    {
        // Every row starts from the same inputs, because the row before may have changed one. They
        // are set before the module starts, as the manager keeps the processor count it first
        // reads.
        Tier().realtimeGICPUUsage = 25;
        SetFormatSupport(true);
        SetLightmapsMode(kLightmapsModeNonDirectional);
        SetOnlineProcessorCountOverride(8);
        InitializeRealtimeGIModule(nullptr);
        RealtimeGIManager& manager = *GetRealtimeGIManager();
        // Makes the update manager up front; without one the frame step does nothing and no row
        // could show a remake.
        manager.GetUpdateManager();
        EXPECT_FALSE(manager.NeedsReinitialise());
        Calls();
        row.apply(*this);
        EXPECT_EQ(manager.NeedsReinitialise(), row.remade) << row.change;
        // One step must both notice the change and settle it, so NeedsReinitialise is false again
        // afterwards.
        UpdateRealtimeGI();
        // The full frame step follows: its one solver update request.
        EXPECT_EQ(Calls(), Concatenated(row.remade ? Concatenated(kTakeDown, kCreation) : Names{}, {"Update"})) << row.change;
        EXPECT_FALSE(manager.NeedsReinitialise()) << row.change;
        // Fetched after the step, since a remake destroys the earlier update manager along with
        // its properties. Its values must agree with what the manager has recorded, whether or not
        // the row caused a remake.
        const Enlighten::UpdateManagerProperties& properties = manager.GetUpdateManagerIfCreated()->GetProperties();
        EXPECT_EQ(properties.m_ThreadGroup->GetNumThreads(), manager.GetWorkerCount()) << row.change;
        EXPECT_EQ(properties.m_DirectionalOutput, manager.GetActiveLightmapsMode()) << row.change;
        EXPECT_EQ(properties.m_IrradianceFormatKind, manager.GetActiveIrradianceFormat() == 22 ? Enlighten::IrradianceFormatKind::Rgb9e5
                                                                                               : Enlighten::IrradianceFormatKind::Rgbm)
            << row.change;
        ShutdownRealtimeGIModule();
        GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
        // Drops the shutdown's calls so they don't appear in the next row's journal.
        Calls();
    }
}

// Every kit allocation, with where it came from and what it is.
class RecordingKitAllocator : public Geo::AnsiAllocator
{
public:
    // One journal line of the allocator. The names are copied into strings, so they stay valid
    // whatever happens to the caller's pointers. A free carries no alignment and is recorded with
    // 0.
    struct Call
    {
        std::string what, file;
        size_t alignment;
        bool free;
    };
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* what) override
    {
        Record({what, file, alignment, false});
        return Geo::AnsiAllocator::Allocate(size, alignment, file, line, what);
    }
    void Free(void* memory, const char* file, int line, const char* what) override
    {
        Record({what, file, 0, true});
        Geo::AnsiAllocator::Free(memory, file, line, what);
    }
    // Looks for a call that matches in all four fields, so a search for a free has to pass
    // alignment 0. The lock is needed because kit threads may allocate while the test is
    // searching.
    bool Has(const std::string& what, const std::string& file, size_t alignment, bool free)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Call& call : m_Calls)
            if (call.what == what && call.file == file && call.alignment == alignment && call.free == free)
                return true;
        return false;
    }

private:
    // Both overrides come through here, from whichever thread is allocating, and the lock keeps
    // the vector whole.
    void Record(const Call& call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(call);
    }
    std::mutex m_Mutex;
    std::vector<Call> m_Calls;
};

TEST_F(RealtimeGIManagerTest, TheUpdateManagerAndItsSystemsAreKitAllocationsUnderTheirOwnDescriptors)
{
    RecordingKitAllocator allocator;
    // Installed before the manager is constructed, so that the update manager's allocation is
    // seen. The allocator sits on the stack and has to outlive what it handed out, hence the inner
    // scope below and the reset at the end.
    Geo::SetMemoryAllocator(&allocator);
    const std::string source = "Runtime/GI/Enlighten/HLRTManager";
    {
        RealtimeGIManager manager;
        HLRTManager* updateManager = manager.GetUpdateManager();
        EXPECT_TRUE(allocator.Has("HLRTManager (properties)", source, 8, false));
        Enlighten::CpuSystem* system = updateManager->CreateSystemObject();
        ASSERT_NE(system, nullptr);
        EXPECT_TRUE(allocator.Has("AtlasedSystem", source, 16, false));
        EXPECT_EQ(static_cast<AtlasedSystem*>(system)->atlas, nullptr);
        // The system is released while the update manager that created it still exists.
        system->Release();
    }
    // Checked after the scope, because the free takes place in the manager's destructor.
    EXPECT_TRUE(allocator.Has("HLRTManager this", source, 0, true));
    Geo::SetMemoryAllocator(nullptr);
}

TEST_F(RealtimeGIManagerTest, TheSceneSetUpMakesTheUpdateManagerAndCleanUpLetsTheSolverFinishFirst)
{
    const int64_t liveBefore = test::LiveAllocationCountOfLabel(kMemGI);
    InitializeRealtimeGIModule(nullptr);
    const RealtimeGIModuleInterface* gi = GetRealtimeGIInterface();
    ASSERT_NE(gi, nullptr);
    // Beginning a load only marks it as pending. The update manager is made by OnSceneLoaded, as
    // the journal shows after it.
    gi->OnSceneLoadBegin();
    EXPECT_TRUE(GetRealtimeGIManager()->IsSceneLoadPending());
    gi->OnSceneLoaded(1, 0);
    EXPECT_EQ(Calls(), kCreation);
    // The second load finds an update manager already there and flushes it instead of making
    // another.
    gi->OnSceneLoaded(1, 0);
    EXPECT_EQ(Calls(), Names{"Flush"}) << "a later set-up flushes the running one";
    ShutdownRealtimeGIModule();
    GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
    // The same sequence as a manager's destructor: one last "Update", then the take-down.
    EXPECT_EQ(Calls(), Concatenated({"Update"}, kTakeDown));
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 0);
    EXPECT_EQ(test::LiveAllocationCountOfLabel(kMemGI), liveBefore);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
