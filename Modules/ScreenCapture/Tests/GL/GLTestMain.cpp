// The screen capture GL test program starts the module's layers and the OpenGL back end as the
// player does.
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Modules/ScreenCapture/ScreenCaptureLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace
{
void InitializeLayers(int argc, const char* const* argv)
{
    morix::InitializeScreenCaptureLayer(argc, argv);
    morix::InitializeGfxDeviceGLESLayer(argc, argv);
}
void CleanupLayers()
{
    morix::CleanupGfxDeviceGLESLayer();
    morix::CleanupScreenCaptureLayer();
}
} // namespace

int main(int argc, char** argv) { return morix::test::RunLayerTestProgram(argc, argv, &InitializeLayers, &CleanupLayers); }
