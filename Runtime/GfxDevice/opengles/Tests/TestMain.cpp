// The OpenGL back end's test program starts as the player does, up to this layer.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

int main(int argc, char** argv)
{
    return morix::test::RunLayerTestProgram(argc, argv, &morix::InitializeGfxDeviceGLESLayer, &morix::CleanupGfxDeviceGLESLayer);
}
