// GPU fences from C# scripts (GpuFenceScripts in ScriptDrawScripts.cs) on real Mono, over a
// null device whose fences stay pending for as many queries as the test says: without the fence
// manager scripts get null fences; with it a fence is inserted, waited on, passes at a poll (its
// version moves on, its record goes back to the pool), and a reference held for a command keeps
// the record out of the pool past the pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Scripting/ScriptGpuFences.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Counts fence calls and lets the test choose how long fences stay pending. The countdown is
// shared by all fences and by whoever asks; at 0 a fence passes at its first query.
class PendingFenceDevice : public NullGfxDevice
{
public:
    void InsertGpuFence(GpuFenceRecord* fence) override
    {
        ++inserts;
        // A fixed mark that ReleaseGpuFence below looks for, to tell that it was given the handle
        // stored here.
        fence->deviceFence = 7;
    }
    void WaitOnGpuFence(GpuFenceRecord*) override { ++waits; }
    bool HasGpuFencePassed(uint64_t) override
    {
        if (pendingQueries > 0)
        {
            --pendingQueries;
            return false;
        }
        return true;
    }
    // The right handle adds 1 and a wrong one adds 100, so an expected total of 1 fails for a
    // second release as well as for a mistaken handle.
    void ReleaseGpuFence(uint64_t fence) override { releases += fence == 7 ? 1 : 100; }

    int inserts = 0;
    int waits = 0;
    int releases = 0;
    int pendingQueries = 0;
};

class GPUFenceBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // One device plays all three roles, with the test's own thread named as the backend's
        // owner, since the polls run on this thread.
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        m_SavedAsyncCompute = GraphicsCapabilitiesInstance().supportsAsyncCompute;
    }
    void TearDown() override
    {
        // The manager goes first, while the devices are still set. This also runs after the test
        // that never creates one.
        DestroyGpuFenceManager();
        GraphicsCapabilitiesInstance().supportsAsyncCompute = m_SavedAsyncCompute;
        SetBackendGfxDevice(nullptr);
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    static std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return test::CallForString("GpuFenceScripts", method, arguments.empty() ? nullptr : arguments.data(),
                                   static_cast<int>(arguments.size()));
    }
    // The script returns the record's address as a 64-bit integer. This helper adds no reference,
    // so the record may go back to the pool while the pointer is held.
    static GpuFenceRecord* Held()
    {
        return reinterpret_cast<GpuFenceRecord*>(test::Unboxed<int64_t>(test::CallTestMethod("GpuFenceScripts", "Address", nullptr, 0)));
    }

    PendingFenceDevice device;
    bool m_SavedAsyncCompute = false;
};

const char* const kNullFenceVersion = "System.NullReferenceException|GPUFence internals are null, fence has not been initialised correctly "
                                      "see CommandBuffer.CreateGPUFence() or Graphics.CreateGPUFence()";

TEST_F(GPUFenceBindings, WithoutTheManagerFencesAreNullAndPassOnlyWithoutAsyncCompute)
{
    // The manager is global, so one left behind by another test would make the null fence checks
    // below meaningless.
    ASSERT_EQ(GetGpuFenceManager(), nullptr);
    GraphicsCapabilitiesInstance().supportsAsyncCompute = false;
    EXPECT_EQ(Call("Create"), "null True");
    EXPECT_EQ(device.inserts, 0);
    // True asks for the version of a fence that was never created; the later test passes false to
    // read the one the script holds.
    bool none = true;
    EXPECT_EQ(Call("Version", {&none}), kNullFenceVersion);
    EXPECT_EQ(Call("WaitOnNone"), "returned");
    EXPECT_EQ(device.waits, 0) << "waiting on null does nothing";
    GraphicsCapabilitiesInstance().supportsAsyncCompute = true;
    EXPECT_EQ(Call("Passed"), "False") << "a null fence never passes once the device can compute asynchronously";
}

TEST_F(GPUFenceBindings, AFencePassesAtThePollThatSeesItAndItsRecordReturnsToThePool)
{
    GpuFenceManager* manager = CreateGpuFenceManager();
    ASSERT_NE(manager, nullptr);
    GraphicsCapabilitiesInstance().supportsAsyncCompute = true;
    // The device answers "pending" twice in all, whoever asks. The fence must still be pending
    // after the first poll and pass at the second.
    device.pendingQueries = 2;
    EXPECT_EQ(Call("Create"), "fence False");
    EXPECT_EQ(device.inserts, 1);
    GpuFenceRecord* record = Held();
    ASSERT_NE(record, nullptr);
    const int32_t version = record->version.load();
    bool none = false;
    EXPECT_EQ(Call("Version", {&none}), std::to_string(version));
    EXPECT_EQ(Call("Wait"), "returned");
    EXPECT_EQ(device.waits, 1);

    PollGpuFences(*manager);
    EXPECT_EQ(record->version.load(), version) << "still pending";
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 1);
    PollGpuFences(*manager);
    EXPECT_EQ(record->version.load(), version + 1);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 0);
    // The pool is back at its starting size although the script still holds its fence. That fence
    // carries the old version, which no longer matches the record, and so it reads as passed.
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), kInitialGpuFencePoolSize);
    EXPECT_EQ(device.releases, 1) << "the device fence let go once";
    EXPECT_EQ(Call("Passed"), "True") << "the version moved on";
}

TEST_F(GPUFenceBindings, AReferenceForACommandKeepsTheRecordPastThePass)
{
    GpuFenceManager* manager = CreateGpuFenceManager();
    ASSERT_NE(manager, nullptr);
    GpuFenceRecord* fence = AcquireGpuFenceForCommand();
    ASSERT_NE(fence, nullptr);
    const int32_t version = fence->version.load();
    // pendingQueries is 0 here, so the first poll already sees the fence pass and moves the
    // version on; only the command's reference keeps the record from the pool.
    PollGpuFences(*manager);
    EXPECT_EQ(fence->version.load(), version + 1);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), kInitialGpuFencePoolSize - 1) << "the command still holds it";
    // This was the last reference, so the record belongs to the pool from here on and the pointer
    // is not used again.
    ReleaseGpuFenceReference(fence);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), kInitialGpuFencePoolSize);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
