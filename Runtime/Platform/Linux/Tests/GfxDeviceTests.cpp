#include "Runtime/Platform/Linux/GraphicsServices/GfxDevice.h"

#include <gtest/gtest.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/BackendGfxDeviceRenderer.h"
#include "Runtime/Platform/Linux/GraphicsServices/NullGfxDevice.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace morix
{
namespace
{
// The device layer's slot follows the device slots: the back-end device's kind, else the main
// device's, else none.
TEST(GfxDeviceSlots, TheBackendDevicesKindIsPublishedToTheDeviceLayer)
{
    ASSERT_EQ(GetBackendGfxDeviceRenderer(), GfxDeviceRenderer::None);
    {
        test::RecordingGfxDevice device(GfxDeviceRenderer::OpenGLCore);
        EXPECT_EQ(GetBackendGfxDeviceRenderer(), GfxDeviceRenderer::OpenGLCore);
        // A client device in front of the real one: the real one's kind counts.
        GfxDevice* client = nullptr;
        {
            test::LogCapture quiet;
            client = CreateNullGfxDevice();
        }
        SetMainGfxDevice(client);
        EXPECT_EQ(GetBackendGfxDeviceRenderer(), GfxDeviceRenderer::OpenGLCore);
        SetBackendGfxDevice(nullptr);
        EXPECT_EQ(GetBackendGfxDeviceRenderer(), GfxDeviceRenderer::Null);
        SetMainGfxDevice(&device);
        MORIX_DELETE(client, kMemGfxDevice);
        EXPECT_EQ(GetBackendGfxDeviceRenderer(), GfxDeviceRenderer::OpenGLCore);
    }
    EXPECT_EQ(GetBackendGfxDeviceRenderer(), GfxDeviceRenderer::None);
}
} // namespace
} // namespace morix
