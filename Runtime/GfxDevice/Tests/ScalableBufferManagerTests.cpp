#include "Runtime/GfxDevice/ScalableBufferManager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace
{
class FrameReceivingDevice : public test::SpyGfxDevice
{
public:
    void SetScalableBufferFrame(const ScalableBufferFrame* frame) override { frames.push_back(frame); }
    std::vector<const ScalableBufferFrame*> frames;
};

TEST(ScalableBufferManager, ConstructionFillsTheFirstEntryAndHandsItToTheCurrentDevice)
{
    FrameReceivingDevice device;
    SetCurrentGfxDevice(&device);
    {
        ScalableBufferManager manager;
        EXPECT_EQ(manager.GetWidthScaleFactor(), 1.0f);
        EXPECT_EQ(manager.GetHeightScaleFactor(), 1.0f);
        EXPECT_EQ(manager.GetFrameRingIndex(), 1u);
        ASSERT_EQ(device.frames.size(), 1u);
        EXPECT_EQ(device.frames[0], &manager.GetFrame(0));
        EXPECT_EQ(device.frames[0]->widthScale, 1.0f);
        EXPECT_EQ(device.frames[0]->heightScale, 1.0f);
        EXPECT_EQ(manager.GetRegisteredSurfaceCount(), 0u);

        // The ring wraps after five entries; each published entry is a distinct slot.
        for (int i = 0; i < 4; ++i)
            manager.PublishFrame();
        EXPECT_EQ(manager.GetFrameRingIndex(), 0u);
        manager.PublishFrame();
        EXPECT_EQ(manager.GetFrameRingIndex(), 1u);
        ASSERT_EQ(device.frames.size(), 6u);
        EXPECT_EQ(device.frames[4], &manager.GetFrame(4));
        EXPECT_EQ(device.frames[5], device.frames[0]);
    }
    SetCurrentGfxDevice(nullptr);
    // Without a device the record is still made.
    ScalableBufferManager alone;
    EXPECT_EQ(alone.GetFrameRingIndex(), 1u);
}

TEST(ScalableBufferManager, RegisteredSurfacesFormASet)
{
    ScalableBufferManager manager;
    RenderSurfaceBase a, b;
    manager.RegisterRenderSurface(&a);
    manager.RegisterRenderSurface(&a);
    manager.RegisterRenderSurface(&b);
    manager.RegisterRenderSurface(nullptr);
    EXPECT_EQ(manager.GetRegisteredSurfaceCount(), 2u);
    manager.UnregisterRenderSurface(&a);
    EXPECT_FALSE(manager.IsRenderSurfaceRegistered(&a));
    EXPECT_TRUE(manager.IsRenderSurfaceRegistered(&b));
}

TEST(FrameTimingManager, TheNullManagerReportsNothingAndWritesNothing)
{
    EXPECT_EQ(GetFrameTimingManager(), nullptr);
    CreateFrameTimingManager();
    FrameTimingManager* manager = GetFrameTimingManager();
    ASSERT_NE(manager, nullptr);
    CreateFrameTimingManager();
    EXPECT_EQ(GetFrameTimingManager(), manager);

    manager->CaptureFrameTimings();
    manager->FrameTimingsEnded();
    EXPECT_EQ(manager->GetVSyncsPerSecond(), 0.0f);
    EXPECT_EQ(manager->GetGpuTimerFrequency(), 0u);
    EXPECT_EQ(manager->GetCpuTimerFrequency(), 0u);
    FrameTiming timings[10];
    std::memset(timings, 0xAB, sizeof(timings));
    FrameTiming untouched[10];
    std::memcpy(untouched, timings, sizeof(timings));
    EXPECT_EQ(manager->GetLatestTimings(10, timings), 0u);
    EXPECT_EQ(std::memcmp(timings, untouched, sizeof(timings)), 0);

    DestroyFrameTimingManager();
    EXPECT_EQ(GetFrameTimingManager(), nullptr);
}
} // namespace
} // namespace morix
