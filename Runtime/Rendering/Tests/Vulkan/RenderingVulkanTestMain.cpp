// The rendering layer's Vulkan test program starts the rendering layer and the Vulkan back end as
// the player does.
#include "Runtime/GfxBackends/vulkan/GfxDeviceVulkanLayer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace
{
void InitializeLayers(int argc, const char* const* argv)
{
    morix::InitializeRenderingLayer(argc, argv);
    morix::InitializeGfxDeviceVulkanLayer(argc, argv);
}
void CleanupLayers()
{
    morix::CleanupGfxDeviceVulkanLayer();
    morix::CleanupRenderingLayer();
}
} // namespace

int main(int argc, char** argv) { return morix::test::RunLayerTestProgram(argc, argv, &InitializeLayers, &CleanupLayers); }
