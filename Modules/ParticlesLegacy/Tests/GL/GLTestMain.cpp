// The legacy particle GL test program starts the graphics assets and the OpenGL back end as the
// player does.
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace
{
void InitializeLayers(int argc, const char* const* argv)
{
    morix::InitializeGraphicsAssetsLayer(argc, argv);
    morix::InitializeGfxDeviceGLESLayer(argc, argv);
}
void CleanupLayers()
{
    morix::CleanupGfxDeviceGLESLayer();
    morix::CleanupGraphicsAssetsLayer();
}
} // namespace

int main(int argc, char** argv) { return morix::test::RunLayerTestProgram(argc, argv, &InitializeLayers, &CleanupLayers); }
