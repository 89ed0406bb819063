/*
 * Checks what is up once the Vulkan layer is: the services below it, their survival when a second
 * user comes and goes, and the probe registered for the Vulkan kind. The tests make no bring-up
 * call of their own, so the layer must be up before they run.
 */
#include "Runtime/GfxBackends/vulkan/GfxDeviceVulkanLayer.h"

#include <gtest/gtest.h>

#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool LayersBelowUp() { return GetVirtualFileSystem() != nullptr && GetPlayerDisplayServices() != nullptr; }

TEST(GfxDeviceVulkanLayer, BringsUpTheWindowLayerBelowIt)
{
    test::ExpectSceneContentUp();
    EXPECT_NE(GetPlayerDisplayServices(), nullptr);
}

TEST(GfxDeviceVulkanLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeGfxDeviceVulkanLayer, &CleanupGfxDeviceVulkanLayer, &LayersBelowUp);
    EXPECT_NE(GetGfxDeviceProbe(GfxDeviceRenderer::Vulkan), nullptr);
}

// The renderer choice's question reaches the detection through the probe slot.
TEST(GfxDeviceVulkanLayer, TheProbeOfTheVulkanKindIsTheDetection)
{
    const GfxDeviceProbe probe = GetGfxDeviceProbe(GfxDeviceRenderer::Vulkan);
    ASSERT_NE(probe, nullptr);
    // The capture has to exist before the probe runs, since the detection prints its line during
    // that call.
    test::ConsoleLineCapture console;
    EXPECT_TRUE(probe(GfxDeviceRenderer::Vulkan));
    ASSERT_FALSE(console.Lines().empty());
    EXPECT_EQ(console.Lines().back(), "Vulkan detection: 2\n");
    EXPECT_EQ(GetGfxDeviceProbe(GfxDeviceRenderer::OpenGLCore), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
