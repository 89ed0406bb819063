// A camera's command-buffer lists: references held per entry, every occurrence removed, events
// outside 0 to 24 refused, the lists played when the built-in loop reaches their event, and the
// buffers' temporaries kept through the camera's render and returned at its end.
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The cameras with the command buffers' record installed, as the scripting layer installs it.
class CameraCommandBuffers : public test::CameraTestWorld
{
protected:
    // The hooks are one process-wide pointer, so the previous value is saved before it is
    // replaced; TearDown hands it back for the tests that follow.
    void SetUp() override
    {
        test::CameraTestWorld::SetUp();
        m_Saved = GetCameraCommandBufferHooks();
        SetCameraCommandBufferHooks(&GetCommandBufferEventHooks());
    }
    // The base fixture is torn down while the command-buffer hooks are still installed, so
    // whatever it does to its cameras still goes through them. The pool goes next, and the
    // capabilities it was used under are put back last.
    void TearDown() override
    {
        test::CameraTestWorld::TearDown();
        SetCameraCommandBufferHooks(m_Saved);
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        if (m_SavedCaps != nullptr)
            GraphicsCapabilitiesInstance() = *m_SavedCaps;
    }

    // A pool whose textures the device can make: every colour format supported.
    TempRenderTexturePool& UsePool()
    {
        // Call this once per test. A second call would save the already altered capabilities as
        // the ones to restore, and would find the pool existing and so give up its ownership.
        m_SavedCaps = std::make_unique<GraphicsCapabilities>(GraphicsCapabilitiesInstance());
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // A pool that exists already belongs to someone else: it is used but not destroyed in
        // TearDown.
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        return *TempRenderTexturePool::Instance();
    }

private:
    const CameraCommandBufferHooks* m_Saved = nullptr;
    // Stays null unless UsePool ran, which is how TearDown knows whether there is anything to
    // restore.
    std::unique_ptr<GraphicsCapabilities> m_SavedCaps;
    bool m_OwnsPool = false;
};

TEST_F(CameraCommandBuffers, EntriesHoldReferencesAndRemovalDropsEveryOccurrence)
{
    Camera& camera = MakeCamera("Main");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    camera.AddCommandBuffer(11, buffer);
    camera.AddCommandBuffer(11, buffer);
    camera.AddCommandBuffer(12, buffer);
    // One reference from Create and one for each entry: 1 + 2 at event 11 + 1 at event 12 = 4.
    EXPECT_EQ(buffer->GetRefCount(), 4);
    EXPECT_EQ(camera.GetCommandBufferCount(11), 2);
    // A single call takes out both entries at event 11 and their two references, 4 - 2 = 2, and
    // leaves the entry at event 12 alone.
    camera.RemoveCommandBuffer(11, buffer);
    EXPECT_EQ(camera.GetCommandBufferCount(11), 0);
    EXPECT_EQ(camera.GetCommandBufferCount(12), 1);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    camera.RemoveAllCommandBuffers();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // The last reference is the test's own from Create; the lists hold none by now.
    buffer->Release();
}

TEST_F(CameraCommandBuffers, EventsOutsideTheRangeAreRefused)
{
    Camera& camera = MakeCamera("Main");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // -1 and 25 are the nearest values outside each end of the range. The capture is opened anew
    // for each event, so the counts read 1 after the add and 2 after the remove.
    for (int32_t event : {-1, 25, 1000})
    {
        test::LogCapture log;
        camera.AddCommandBuffer(event, buffer);
        EXPECT_EQ(log.Messages().size(), 1u) << event;
        camera.RemoveCommandBuffer(event, buffer);
        EXPECT_EQ(log.Messages().size(), 2u) << event;
    }
    // A refused add must not have taken a reference, or the final Release would not free the
    // buffer.
    EXPECT_EQ(buffer->GetRefCount(), 1);
    camera.AddCommandBuffer(24, buffer);
    EXPECT_EQ(camera.GetCommandBufferCount(24), 1);
    camera.RemoveCommandBuffers(24);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

TEST_F(CameraCommandBuffers, AnEventRunsItsBuffersInOrderAndKeepsTheirTemporariesForTheRender)
{
    UsePool();
    Camera& camera = MakeCamera("Main");
    const int32_t name = ShaderPropertyNameToID("_CameraEventFloat");
    RenderingCommandBuffer* first = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* second = RenderingCommandBuffer::Create(kMemRenderer);
    // The float shows the order of play: the first buffer writes 1 and the second overwrites it
    // with 2, so reading 2 afterwards means the second ran last.
    first->AddSetGlobalFloat(name, 1.0f);
    first->AddGetTemporaryRT(ShaderPropertyNameToID("_EventTemp"), 8, 8, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone, false);
    second->AddSetGlobalFloat(name, 2.0f);
    camera.AddCommandBuffer(11, first);
    camera.AddCommandBuffer(11, second);
    camera.AddCommandBuffer(10, second);
    // From here only the camera's lists keep the buffers alive, one reference for the first and
    // two for the second. The raw pointers stay usable until RemoveAllCommandBuffers at the end of
    // the test.
    first->Release();
    second->Release();

    test::SpyGfxDevice device;
    device.SetExpectOwnerThread(false);
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    ShaderPassContext context(kMemTempAlloc);
    camera.ExecuteCommandBuffers(11, context);
    SetCurrentGfxDevice(saved);
    const int32_t index = context.properties.FindEntry(name, kShaderPropertyFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(context.properties.GetFloatAt(index), 2.0f);
    EXPECT_EQ(first->GetOwnTempRTs().size(), 1u) << "kept until the end of the camera's render";
    // Playing an event leaves the temporaries with their buffer; this separate step ends them. It
    // has to come before the lists are emptied, because that drops the first buffer's last
    // reference and it could not be inspected afterwards.
    ReleaseCommandBufferExecutionState(camera, nullptr);
    EXPECT_TRUE(first->GetOwnTempRTs().empty());
    camera.RemoveAllCommandBuffers();
}

// Two buffers of one camera render, at events 23 and then 20: the first's temporary (also its
// global texture) is still its own when the render reaches event 20, so the second, taking one
// of the same size there, gets another texture; both go back to the pool when the render ends.
TEST_F(CameraCommandBuffers, ATemporaryLastsTheWholeCameraRenderAndReturnsAtItsEnd)
{
    TempRenderTexturePool& pool = UsePool();
    // The pool may have existed before this test, so its counters are compared with their starting
    // values and not with fixed numbers.
    const int32_t usedBefore = pool.GetUsedCount();
    const int32_t createdBefore = pool.GetCreatedCount();
    Camera& camera = MakeCamera("Main");
    RenderingCommandBuffer* first = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* second = RenderingCommandBuffer::Create(kMemRenderer);
    first->AddGetTemporaryRT(ShaderPropertyNameToID("_SharedTemporary"), 8, 8, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone,
                             false);
    second->AddGetTemporaryRT(ShaderPropertyNameToID("_OtherTemporary"), 8, 8, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone,
                              false);
    camera.AddCommandBuffer(23, first);
    camera.AddCommandBuffer(20, second);
    // Event 20's callbacks run before its buffers: what the first buffer holds there.
    struct Seen
    {
        RenderingCommandBuffer* buffer;
        size_t temporaries = 0;
        // Tells a callback that ran once from one that was not reached or ran repeatedly, so that
        // the recorded temporary count can be relied on.
        int calls = 0;
    } seen{first};
    // The callback gets a bare pointer to the local variable, so that variable has to stay in
    // scope for the whole RenderCameras call.
    camera.AddRenderEventCallback(
        [](Camera&, void* data) {
            Seen& self = *static_cast<Seen*>(data);
            self.temporaries = self.buffer->GetOwnTempRTs().size();
            ++self.calls;
        },
        &seen, 20);

    test::SpyGfxDevice device;
    device.SetExpectOwnerThread(false);
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    RenderCameras(Manager(), 0, nullptr, &loop);
    SetCurrentGfxDevice(saved);

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.temporaries, 1u) << "the first buffer's temporary is kept through the render";
    // Had the first texture gone back before event 20, the equal request there could have been
    // served with it and the count would be 1.
    EXPECT_EQ(pool.GetCreatedCount() - createdBefore, 2) << "the second buffer gets a texture of its own";
    EXPECT_TRUE(first->GetOwnTempRTs().empty());
    EXPECT_TRUE(second->GetOwnTempRTs().empty());
    EXPECT_EQ(pool.GetUsedCount(), usedBefore);
    camera.RemoveAllCommandBuffers();
    // Unlike the test above, this one keeps its own references until here, which is why both
    // buffers can still be read after the render.
    first->Release();
    second->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
