// The Vulkan back end's test program starts as the player does, up to this layer, with the
// graphics assets beside it.
#include "Runtime/GfxBackends/vulkan/GfxDeviceVulkanLayer.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace
{
void InitializeLayers(int argc, const char* const* argv)
{
    morix::InitializeGraphicsAssetsLayer(argc, argv);
    morix::InitializeGfxDeviceVulkanLayer(argc, argv);
}
void CleanupLayers()
{
    morix::CleanupGfxDeviceVulkanLayer();
    morix::CleanupGraphicsAssetsLayer();
}
} // namespace

int main(int argc, char** argv) { return morix::test::RunLayerTestProgram(argc, argv, &InitializeLayers, &CleanupLayers); }
