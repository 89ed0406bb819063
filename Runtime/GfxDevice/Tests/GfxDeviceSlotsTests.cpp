/*
 * Checks which thread sees which graphics device. The main and back-end devices are shared by the
 * process, while the current device is a slot of each thread, and one thread is recorded as the
 * back end's owner. Spy devices fill the slots and log their calls, and helper threads read them
 * from the other side. The last test follows the frame boundary from the main device to its job
 * sync and the dynamic geometry frame.
 */
#include "Runtime/GfxDevice/Base/GfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GfxDeviceSlots : public testing::Test
{
protected:
    // The back end is cleared before the owner changes, because a new owner is announced to the
    // back-end device, and the devices of these tests are locals that no longer exist here.
    void TearDown() override
    {
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
};

// A device that counts its owner changes and can be told to leave the frame's job sync to
// the device layer.
class OwnedSpy final : public test::SpyGfxDevice
{
public:
    // Counts the change and then passes it on, so the base spy still learns its owner.
    void OnOwnerThreadChanged(ThreadId thread) override
    {
        ++ownerChanges;
        lastOwner = thread;
        test::SpyGfxDevice::OnOwnerThreadChanged(thread);
    }
    bool ManagesJobSync() override { return managesJobSync; }
    int ownerChanges = 0;
    ThreadId lastOwner{};
    bool managesJobSync = true;
};

TEST_F(GfxDeviceSlots, BeforeADeviceExistsEverySlotIsEmpty)
{
    EXPECT_EQ(CurrentGfxDevice(), nullptr);
    EXPECT_EQ(CurrentOrMainGfxDevice(), nullptr);
    EXPECT_FALSE(HasMainGfxDevice());
}

TEST_F(GfxDeviceSlots, WorkerThreadsSeeNoCurrentDeviceButTheMainOne)
{
    test::SpyGfxDevice device;
    device.SetExpectOwnerThread(false);
    SetMainGfxDevice(&device);
    SetBackendGfxDevice(&device);
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    // The start values are the opposite of what is expected, so a worker that never wrote them
    // would fail the test.
    GfxDevice* workerCurrent = &device;
    GfxDevice* workerCurrentOrMain = nullptr;
    bool workerOwns = true;
    std::thread worker([&] {
        workerCurrent = CurrentGfxDevice();
        workerCurrentOrMain = CurrentOrMainGfxDevice();
        workerOwns = IsBackendGfxDeviceOwnerThread();
    });
    // Joining also makes the worker's writes visible here; the results must not be read before it.
    worker.join();
    EXPECT_EQ(workerCurrent, nullptr);
    EXPECT_EQ(workerCurrentOrMain, &device);
    EXPECT_FALSE(workerOwns);
    // Mode 0: the three are one object, owned by this thread.
    EXPECT_EQ(CurrentGfxDevice(), &device);
    EXPECT_EQ(GetMainGfxDevice(), &device);
    EXPECT_EQ(BackendGfxDevice(), &device);
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
}

TEST_F(GfxDeviceSlots, ARenderThreadOwnsTheBackEndWhileItRuns)
{
    test::SpyGfxDevice client;
    OwnedSpy backend;
    backend.SetExpectOwnerThread(false);
    SetMainGfxDevice(&client);
    SetBackendGfxDevice(&backend);
    bool renderThreadOwned = false;
    std::thread render([&] {
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        renderThreadOwned = IsBackendGfxDeviceOwnerThread() && CurrentGfxDevice() == nullptr && BackendGfxDevice() == &backend;
    });
    render.join();
    EXPECT_TRUE(renderThreadOwned);
    // The owner is a recorded thread id, so it still names the ended render thread until this
    // thread takes the back end over.
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread());
    EXPECT_EQ(CurrentGfxDevice(), &client);
    EXPECT_EQ(backend.ownerChanges, 1);
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    EXPECT_EQ(backend.ownerChanges, 2);
    EXPECT_TRUE(Thread::EqualIds(backend.lastOwner, Thread::CurrentId()));
}

TEST_F(GfxDeviceSlots, OwnerWithoutABackEndIsOnlyRecorded)
{
    // The id is taken from a thread that has already ended; it is only compared, so that does no
    // harm.
    ThreadId other{};
    std::thread worker([&] { other = Thread::CurrentId(); });
    worker.join();
    SetBackendGfxDeviceOwnerThread(other);
    EXPECT_TRUE(Thread::EqualIds(GetBackendGfxDeviceOwnerThread(), other));
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread());
}

TEST_F(GfxDeviceSlots, RuntimeInitialisationForgetsEveryThreadsBinding)
{
    test::SpyGfxDevice device;
    device.SetExpectOwnerThread(false);
    SetCurrentGfxDevice(&device);
    GfxDevice* seenAfterReset = &device;
    // Two semaphores fix the order: the worker binds, this thread resets, the worker reads.
    // Without them the worker could bind after the reset or read before it.
    Semaphore bound;
    Semaphore reset;
    std::thread worker([&] {
        SetCurrentGfxDevice(&device);
        bound.Signal();
        reset.WaitForSignal();
        seenAfterReset = CurrentGfxDevice();
    });
    bound.WaitForSignal();
    ResetCurrentGfxDeviceSlots();
    reset.Signal();
    worker.join();
    EXPECT_EQ(CurrentGfxDevice(), nullptr);
    EXPECT_EQ(seenAfterReset, nullptr);

    bool registered = false;
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::GetCount(); ++i)
    {
        // Looks for one entry with the right order from the right source file. The null check must
        // come before the string is built, as a std::string can't be made from a null pointer.
        const RuntimeInitializeEntryInfo info = RegisterRuntimeInitializeAndCleanup::GetEntryInfo(i);
        registered |= info.order == kRuntimeInitializeOrderThreadLocalSlots && info.sourceFile != nullptr &&
                      std::string(info.sourceFile).find("GfxDevice.cpp") != std::string::npos;
    }
    EXPECT_TRUE(registered) << "the reset runs with the runtime initialisation";
}

TEST_F(GfxDeviceSlots, FrameBoundarySyncsOnlyForDevicesThatLeaveItToTheLayer)
{
    OwnedSpy device;
    SetMainGfxDevice(&device);
    OnGfxDeviceFrameBoundary();
    EXPECT_EQ(device.Names(), (std::vector<std::string>{})) << "a device that manages its job sync is left alone";

    device.managesJobSync = false;
    // The boundary advances the frame once more, so if this call returns 7, the device must be
    // told 8.
    const uint32_t nextFrame = AdvanceDynamicGeometryFrame() + 1;
    OnGfxDeviceFrameBoundary();
    const std::vector<std::string> log = device.Log();
    ASSERT_GE(log.size(), 2u);
    // The job sync must be the first call; the frame number may come anywhere after it.
    EXPECT_EQ(log[0], "SyncAsyncJobs()");
    EXPECT_NE(std::find(log.begin(), log.end(), "SetDynamicGeometryFrame(" + std::to_string(nextFrame) + ")"), log.end());
    EXPECT_EQ(device.GetFrameIndex(), nextFrame);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
