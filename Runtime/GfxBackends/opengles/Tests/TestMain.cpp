// The OpenGL back end's test program starts as the player does, up to this layer, with the
// graphics assets beside it: the tests draw with their property stores and textures.
#include <cstdlib>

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

int main(int argc, char** argv)
{
    // Mesa gives a deleted object's name out again only when told to, as most GPU drivers do
    // unasked; the binding caches must meet that here. Read when the first context is made.
    setenv("force_gl_names_reuse", "true", 0);
    return morix::test::RunLayerTestProgram(argc, argv, &InitializeLayers, &CleanupLayers);
}
