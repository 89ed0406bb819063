/*
 * Checks that a device takes its helper objects from an installed table of functions and gives
 * them back through the same table. The counting table adds to s_Counts and then forwards to the
 * table the layer had installed, kept in s_LayerParts, so the parts themselves are real ones.
 * s_LayerParts must therefore be set before a device is made with the counting table.
 */
#include "Runtime/GfxDevice/Base/GfxDeviceParts.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A record that counts the parts it makes and destroys, through the record the layer installed.
struct PartCounts
{
    int jobTasksMade = 0;
    int jobTasksDestroyed = 0;
    int immediatesMade = 0;
    int immediatesDestroyed = 0;
    int buffersDestroyed = 0;
};
// Shared by the counting functions, which have no context argument to carry it; the test that uses
// them resets it first.
PartCounts s_Counts;
const GfxDeviceParts* s_LayerParts = nullptr;

GeometryJobTasks* CountedJobTasks(MemoryLabel label)
{
    ++s_Counts.jobTasksMade;
    return s_LayerParts->createGeometryJobTasks(label);
}
void CountedJobTasksDestroyed(GeometryJobTasks* tasks, MemoryLabel label)
{
    ++s_Counts.jobTasksDestroyed;
    s_LayerParts->destroyGeometryJobTasks(tasks, label);
}
ImmediateModeGeometry* CountedImmediate(GfxDevice& device, MemoryLabel label)
{
    ++s_Counts.immediatesMade;
    return s_LayerParts->createImmediateModeGeometry(device, label);
}
void CountedImmediateDestroyed(ImmediateModeGeometry* immediate, MemoryLabel label)
{
    ++s_Counts.immediatesDestroyed;
    s_LayerParts->destroyImmediateModeGeometry(immediate, label);
}
void CountedBufferDestroyed(DynamicGeometryBuffer* buffer, MemoryLabel label)
{
    ++s_Counts.buffersDestroyed;
    s_LayerParts->destroyDynamicGeometryBuffer(buffer, label);
}
// Filled by position, so the entries must keep the order of the members of GfxDeviceParts.
const GfxDeviceParts kCountedParts = {&CountedJobTasks, &CountedJobTasksDestroyed, &CountedImmediate, &CountedImmediateDestroyed,
                                      &CountedBufferDestroyed};

TEST(GfxDeviceParts, TheLayerInstallsThePartsADeviceIsMadeWith)
{
    ASSERT_NE(GetGfxDeviceParts(), nullptr);
    NullGfxDevice device;
    EXPECT_NE(&device.GetGeometryJobTasks(), nullptr);
    EXPECT_NE(device.GetImmediateModeGeometry(), nullptr);
    EXPECT_NE(device.GetDynamicGeometryBuffer(), nullptr);
}

TEST(GfxDeviceParts, ADeviceMakesAndDestroysItsPartsThroughTheRecordItWasMadeWith)
{
    s_LayerParts = GetGfxDeviceParts();
    ASSERT_NE(s_LayerParts, nullptr);
    s_Counts = PartCounts();
    {
        SetGfxDeviceParts(&kCountedParts);
        NullGfxDevice device;
        // Another record installed after the device was made is not the device's.
        SetGfxDeviceParts(s_LayerParts);
        EXPECT_EQ(s_Counts.jobTasksMade, 1);
        EXPECT_EQ(s_Counts.immediatesMade, 1);
        // Destroys the first immediate-mode geometry; the one made by the reset goes with the
        // device, which gives 2 made and 2 destroyed. The dynamic geometry buffer is still there
        // after the reset and is destroyed once in all.
        device.ReleaseDeviceResources();
        EXPECT_EQ(device.GetImmediateModeGeometry(), nullptr);
        EXPECT_EQ(s_Counts.immediatesDestroyed, 1);
        // A reset makes the immediate-mode geometry again.
        device.InitializeState();
        EXPECT_NE(device.GetImmediateModeGeometry(), nullptr);
        EXPECT_EQ(s_Counts.immediatesMade, 2);
        ASSERT_NE(device.GetDynamicGeometryBuffer(), nullptr);
    }
    // Read after the scope has closed, because the device's destructor gives back the remaining
    // parts.
    EXPECT_EQ(s_Counts.jobTasksDestroyed, 1);
    EXPECT_EQ(s_Counts.immediatesDestroyed, 2);
    EXPECT_EQ(s_Counts.buffersDestroyed, 1);
    EXPECT_EQ(GetGfxDeviceParts(), s_LayerParts);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
