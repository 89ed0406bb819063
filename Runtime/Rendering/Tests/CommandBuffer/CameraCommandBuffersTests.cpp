// A camera's command-buffer lists: references held per entry, every occurrence removed, events
// outside 0 to 24 refused, and the lists played when the built-in loop reaches their event.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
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
    void SetUp() override
    {
        test::CameraTestWorld::SetUp();
        m_Saved = GetCameraCommandBufferHooks();
        SetCameraCommandBufferHooks(&GetCommandBufferEventHooks());
    }
    void TearDown() override
    {
        test::CameraTestWorld::TearDown();
        SetCameraCommandBufferHooks(m_Saved);
    }

private:
    const CameraCommandBufferHooks* m_Saved = nullptr;
};

TEST_F(CameraCommandBuffers, EntriesHoldReferencesAndRemovalDropsEveryOccurrence)
{
    Camera& camera = MakeCamera("Main");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    camera.AddCommandBuffer(11, buffer);
    camera.AddCommandBuffer(11, buffer);
    camera.AddCommandBuffer(12, buffer);
    EXPECT_EQ(buffer->GetRefCount(), 4);
    EXPECT_EQ(camera.GetCommandBufferCount(11), 2);
    camera.RemoveCommandBuffer(11, buffer);
    EXPECT_EQ(camera.GetCommandBufferCount(11), 0);
    EXPECT_EQ(camera.GetCommandBufferCount(12), 1);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    camera.RemoveAllCommandBuffers();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

TEST_F(CameraCommandBuffers, EventsOutsideTheRangeAreRefused)
{
    Camera& camera = MakeCamera("Main");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    for (int32_t event : {-1, 25, 1000})
    {
        test::LogCapture log;
        camera.AddCommandBuffer(event, buffer);
        EXPECT_EQ(log.Messages().size(), 1u) << event;
        camera.RemoveCommandBuffer(event, buffer);
        EXPECT_EQ(log.Messages().size(), 2u) << event;
    }
    EXPECT_EQ(buffer->GetRefCount(), 1);
    camera.AddCommandBuffer(24, buffer);
    EXPECT_EQ(camera.GetCommandBufferCount(24), 1);
    camera.RemoveCommandBuffers(24);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

TEST_F(CameraCommandBuffers, AnEventRunsItsBuffersInOrderAndReturnsTheirTemporaries)
{
    Camera& camera = MakeCamera("Main");
    const int32_t name = ShaderPropertyNameToID("_CameraEventFloat");
    RenderingCommandBuffer* first = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* second = RenderingCommandBuffer::Create(kMemRenderer);
    first->AddSetGlobalFloat(name, 1.0f);
    first->AddGetTemporaryRT(ShaderPropertyNameToID("_EventTemp"), 8, 8, 0, kTexFilterNearest, 0, 1, 1, false, kRTMemorylessNone, false);
    second->AddSetGlobalFloat(name, 2.0f);
    camera.AddCommandBuffer(11, first);
    camera.AddCommandBuffer(11, second);
    camera.AddCommandBuffer(10, second);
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
    EXPECT_TRUE(first->GetOwnTempRTs().empty()) << "released after the run";
    camera.RemoveAllCommandBuffers();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
