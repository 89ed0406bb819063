// Display lists of the client device: what a recording captures and what goes through at
// once, when a list is not kept, its first run, its references and the state a call leaves.
#include "Runtime/GfxDevice/Client/ClientDisplayList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::SpyGfxDevice;

// A client of the given mode in front of a spy; in modes 2 and 3 without a render thread until
// asked, so that recorded calls wait in the ring.
struct SpiedClient
{
    explicit SpiedClient(GfxThreadingMode mode)
    {
        previousOwner = GetBackendGfxDeviceOwnerThread();
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        spy.SetExpectOwnerThread(false);
        SetGfxThreadingMode(mode);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client->AttachBackend(&spy);
        spy.ClearCalls();
    }
    ~SpiedClient()
    {
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }
    int Count(const std::string& name)
    {
        const std::vector<std::string> names = spy.Names();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }

    SpyGfxDevice spy;
    std::unique_ptr<GfxDeviceClient> client;
    ThreadId previousOwner{};
};

// Mode 1: a recorded call waits for the list's first run, a serialize one (the pass count) goes
// through at once, and every call of the kept list applies the capture again.
TEST(ClientDisplayList, ModeOneCapturesRecordedCallsAndForwardsTheRest)
{
    SpiedClient run(kGfxThreadingModeNonThreadedClient);
    GfxDevice& device = *run.client;
    ASSERT_TRUE(device.BeginRecording());
    EXPECT_TRUE(device.IsRecording());
    device.SetViewport(RectInt{1, 2, 30, 40});
    device.IncrementSetPassCount();
    EXPECT_EQ(run.spy.Names(), std::vector<std::string>{"IncrementSetPassCount"});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(device.EndRecording(&list, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(device.IsRecording());
    EXPECT_EQ(list->GetRefCount(), 1);
    EXPECT_EQ(run.Count("SetViewport"), 1) << "the first run applies the capture";
    EXPECT_EQ(run.spy.Names().back(), "SetViewport");
    EXPECT_EQ(run.client->GetViewport().width, 30);
    list->Replay(nullptr);
    EXPECT_EQ(run.Count("SetViewport"), 2);
    EXPECT_EQ(run.Count("IncrementSetPassCount"), 1);
    list->Release();
}

// A captured call a list cannot keep: the list runs once and none is handed out.
TEST(ClientDisplayList, UnkeepableCallGivesNoListAndAppliesOnce)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        SpiedClient run(mode);
        GfxDevice& device = *run.client;
        ASSERT_TRUE(device.BeginRecording());
        device.SetTextureName(5, "bricks");
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&run);
        EXPECT_FALSE(device.EndRecording(&list, nullptr));
        EXPECT_EQ(list, nullptr);
        run.client->StartRenderThread();
        run.client->FinishRendering();
        EXPECT_EQ(run.Count("SetTextureName"), 1);
        // The next recording starts clean.
        ASSERT_TRUE(device.BeginRecording());
        device.SetViewport(RectInt{0, 0, 8, 8});
        EXPECT_TRUE(device.EndRecording(&list, nullptr));
        ASSERT_NE(list, nullptr);
        list->Release();
    }
}

// Constant-buffer blocks are job memory the upload's replay frees: a list replayed again would
// free them twice, so a recording holding an upload is not kept and uploads them once.
TEST(ClientDisplayList, ConstantUploadGivesNoListAndUploadsOnce)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        SpiedClient run(mode);
        GfxDevice& device = *run.client;
        ASSERT_TRUE(device.BeginRecording());
        const uint64_t key = 42;
        const size_t size = 64;
        void* block = nullptr;
        device.BeginConstantBufferWrites(&block, &key, &size, 1);
        ASSERT_NE(block, nullptr);
        std::memset(block, 7, size);
        JobGroupHandle none;
        device.EndConstantBufferWrites(none, &block, &key, &size, 1);
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&run);
        EXPECT_FALSE(device.EndRecording(&list, nullptr));
        EXPECT_EQ(list, nullptr);
        run.client->StartRenderThread();
        run.client->FinishRendering();
        EXPECT_EQ(run.Count("UpdateConstantBuffer"), 1);
    }
}

// An empty recording keeps a list of the end command alone; a begin while one is open is
// refused and leaves the open recording as it was.
TEST(ClientDisplayList, EmptyRecordingHoldsOnlyTheEndAndBeginsDoNotNest)
{
    SpiedClient run(kGfxThreadingModeThreaded);
    GfxDevice& device = *run.client;
    ASSERT_TRUE(device.BeginRecording());
    CrossThreadStream* recording = run.client->GetCommandStream();
    EXPECT_FALSE(device.BeginRecording());
    EXPECT_EQ(run.client->GetCommandStream(), recording);
    EXPECT_EQ(run.client->GetRecordingDepth(), 1);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(device.EndRecording(&list, nullptr));
    auto* recorded = static_cast<ClientDisplayList*>(list);
    ASSERT_EQ(recorded->bytes.size(), 4u);
    uint32_t id = 0;
    std::memcpy(&id, recorded->bytes.data(), 4);
    EXPECT_EQ(id, static_cast<uint32_t>(kGfxCmd_DisplayListEnd));
    EXPECT_FALSE(device.EndRecording(&list, nullptr)) << "nothing is open";
    EXPECT_EQ(list, nullptr);
    recorded->Release();
}

// Each call recorded while the client records holds a reference until the render thread has
// replayed it; the owner's stays.
TEST(ClientDisplayList, RecordedCallsHoldReferencesUntilReplayed)
{
    SpiedClient run(kGfxThreadingModeThreaded);
    GfxDevice& device = *run.client;
    ASSERT_TRUE(device.BeginRecording());
    device.SetViewport(RectInt{3, 3, 9, 9});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(device.EndRecording(&list, nullptr));
    EXPECT_EQ(list->GetRefCount(), 2) << "the owner and the first run";
    list->Replay(nullptr);
    list->Replay(nullptr);
    EXPECT_EQ(list->GetRefCount(), 4);
    EXPECT_EQ(run.Count("SetViewport"), 0);
    run.client->StartRenderThread();
    run.client->FinishRendering();
    EXPECT_EQ(run.Count("SetViewport"), 3);
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
}

// A list that calls another (a frame recorded whole calls the lists of its passes) is kept:
// it holds one reference of the inner list, each of its calls replays the inner one's commands
// without dropping that reference, and it drops it when it goes. In mode 1 and with the render
// thread.
TEST(ClientDisplayList, AListCallingAnotherIsKeptAndHoldsItsCallee)
{
    for (const GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(int(mode));
        SpiedClient run(mode);
        GfxDevice& device = *run.client;
        if (mode == kGfxThreadingModeThreaded)
            run.client->StartRenderThread();
        ASSERT_TRUE(device.BeginRecording());
        device.SetViewport(RectInt{1, 2, 3, 4});
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(device.EndRecording(&inner, nullptr));
        run.client->FinishRendering();
        EXPECT_EQ(inner->GetRefCount(), 1);

        ASSERT_TRUE(device.BeginRecording());
        inner->Replay(nullptr);
        device.SetScissorRect(RectInt{0, 0, 5, 5});
        GfxDisplayList* outer = nullptr;
        ASSERT_TRUE(device.EndRecording(&outer, nullptr)) << "a call of a kept list keeps the list";
        for (int call = 0; call < 3; ++call)
            outer->Replay(nullptr);
        run.client->FinishRendering();
        EXPECT_EQ(run.Count("SetViewport"), 1 + 4) << "the inner list's first run, then the outer list's four";
        EXPECT_EQ(run.Count("SetScissorRect"), 4);
        EXPECT_EQ(inner->GetRefCount(), 2) << "its owner and the outer list";
        EXPECT_EQ(outer->GetRefCount(), 1);
        outer->Release();
        run.client->FinishRendering();
        EXPECT_EQ(inner->GetRefCount(), 1);
        inner->Replay(nullptr);
        run.client->FinishRendering();
        EXPECT_EQ(run.Count("SetViewport"), 6);
        inner->Release();
    }
}

// A call sets the stencil reference bits the recording set, 0 when it set none; the stage
// flags are those the recording left only when it bound programs.
TEST(ClientDisplayList, CallsRestoreStencilBits)
{
    SpiedClient run(kGfxThreadingModeNonThreadedClient);
    GfxDevice& device = *run.client;
    struct Case
    {
        bool setBits;
        int expected;
    };
    for (const Case& item : {Case{false, 0}, Case{true, 3}})
    {
        ASSERT_TRUE(device.BeginRecording());
        if (item.setBits)
            device.SetStencilRefBits(3);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(device.EndRecording(&list, nullptr));
        device.SetStencilRefBits(9);
        list->Replay(nullptr);
        EXPECT_EQ(device.GetStencilRefBits(), item.expected);
        list->Release();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
