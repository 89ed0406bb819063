// The graphics device layer's test program starts as the player does, up to this layer.
#include "Runtime/GfxDevice/Device/GfxDeviceLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

int main(int argc, char** argv)
{
    return morix::test::RunLayerTestProgram(argc, argv, &morix::InitializeGfxDeviceLayer, &morix::CleanupGfxDeviceLayer);
}
