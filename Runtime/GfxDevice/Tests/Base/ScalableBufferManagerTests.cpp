// The dynamic-resolution record: factors of 1.0 that ResizeBuffers does not change, exactly
// one history entry handed to the device at creation, the set of scalable surfaces, and the
// device asked to resize only when a factor is not exactly 1.0.
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A device that records the dynamic-resolution calls it receives.
class ScaleRecordingDevice final : public NullGfxDevice
{
public:
    // Installs itself as the main device, which is where a manager finds it. Tests therefore
    // declare the device before the manager; locals are destroyed in reverse order, so the manager
    // also goes while the device is still installed.
    ScaleRecordingDevice() { SetMainGfxDevice(this); }
    ~ScaleRecordingDevice() override { SetMainGfxDevice(nullptr); }

    // Keeps the pointer and no copy, so a recorded frame can be read only while the manager that
    // owns the entry is alive.
    void SetScalableBufferFrame(const ScalableBufferFrame* frame) override { frames.push_back(frame); }
    void SetSurfaceScale(RenderSurfaceHandle surface, float widthScale, float heightScale) override
    {
        resized.push_back(surface);
        (void)widthScale;
        (void)heightScale;
    }

    std::vector<const ScalableBufferFrame*> frames;
    std::vector<RenderSurfaceHandle> resized;
};

// Makes a handle from a bare number. No surface exists behind it; the tests just compare handles,
// and the numbers make the expected order plain.
RenderSurfaceHandle Surface(uintptr_t address) { return reinterpret_cast<RenderSurfaceHandle>(address); }

TEST(ScalableBufferManager, CreationHandsExactlyOneFullSizeEntryToTheDevice)
{
    ScaleRecordingDevice device;
    ScalableBufferManager manager;
    EXPECT_EQ(manager.GetWidthScale(), 1.0f);
    EXPECT_EQ(manager.GetHeightScale(), 1.0f);
    ASSERT_EQ(device.frames.size(), 1u);
    // Compares addresses: the device receives the manager's own history entry.
    EXPECT_EQ(device.frames[0], &manager.GetHistoryEntry(0));
    EXPECT_EQ(device.frames[0]->widthScale, 1.0f);
    EXPECT_EQ(device.frames[0]->heightScale, 1.0f);
    EXPECT_EQ(manager.GetHistoryNext(), 1u);
    // Asking for half size leaves both factors at 1.0 and sends the device no second frame.
    manager.ResizeBuffers(0.5f, 0.5f);
    EXPECT_EQ(manager.GetWidthScale(), 1.0f) << "no device of this build scales";
    EXPECT_EQ(manager.GetHeightScale(), 1.0f);
    EXPECT_EQ(device.frames.size(), 1u);
}

TEST(ScalableBufferManager, SurfacesAreKeptOnceInAddressOrderAndNeverResizedAtFullSize)
{
    ScaleRecordingDevice device;
    ScalableBufferManager manager;
    // 0x300 is registered twice and out of order; the set ends as 0x100, 0x200, 0x300.
    manager.RegisterSurface(Surface(0x300));
    manager.RegisterSurface(Surface(0x100));
    manager.RegisterSurface(Surface(0x300));
    manager.RegisterSurface(Surface(0x200));
    ASSERT_EQ(manager.GetSurfaces().size(), 3u);
    EXPECT_EQ(manager.GetSurfaces()[0], Surface(0x100));
    EXPECT_EQ(manager.GetSurfaces()[2], Surface(0x300));
    EXPECT_TRUE(device.resized.empty()) << "factors of 1.0";
    manager.UnregisterSurface(Surface(0x300), true);
    // This handle was never registered: removing it changes nothing, and two surfaces remain.
    manager.UnregisterSurface(Surface(0x999), false);
    ASSERT_EQ(manager.GetSurfaces().size(), 2u);
    EXPECT_EQ(manager.GetSurfaces()[1], Surface(0x200));
    EXPECT_TRUE(device.resized.empty()) << "nothing to reset at full size";
}

TEST(ScalableBufferManager, OnlyExactlyFullFactorsSkipTheResize)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float width, height;
        bool fullSize;
    };
    // 0.999999 shows that no tolerance is applied. NaN compares unequal to everything, 1.0
    // included, so a NaN in either factor counts as not full size.
    const Case cases[] = {{1.0f, 1.0f, true}, {0.5f, 1.0f, false}, {1.0f, 0.999999f, false}, {nan, 1.0f, false}, {1.0f, nan, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ScalableBufferManager::IsFullSize(c.width, c.height), c.fullSize) << c.width << " x " << c.height;
}

TEST(ScalableBufferManager, TheAccessorMakesTheManagerOnFirstUse)
{
    CreateScalableBufferManager();
    ScalableBufferManager* made = GetScalableBufferManagerPtr();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&GetScalableBufferManager(), made);
    // A second call keeps the existing manager, so pointers and references taken earlier stay
    // good.
    CreateScalableBufferManager();
    EXPECT_EQ(GetScalableBufferManagerPtr(), made) << "made once";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
