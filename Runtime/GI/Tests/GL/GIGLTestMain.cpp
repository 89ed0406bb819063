// The realtime GI's GL test program starts the rendering layer and the OpenGL back end as the
// player does.
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace
{
void InitializeLayers(int argc, const char* const* argv)
{
    morix::InitializeRenderingLayer(argc, argv);
    morix::InitializeGfxDeviceGLESLayer(argc, argv);
}
void CleanupLayers()
{
    morix::CleanupGfxDeviceGLESLayer();
    morix::CleanupRenderingLayer();
}
} // namespace

int main(int argc, char** argv) { return morix::test::RunLayerTestProgram(argc, argv, &InitializeLayers, &CleanupLayers); }
