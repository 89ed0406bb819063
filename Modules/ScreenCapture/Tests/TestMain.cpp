// The screen capture module's test program starts as the player does, up to this module.
#include "Modules/ScreenCapture/ScreenCaptureLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

int main(int argc, char** argv)
{
    return morix::test::RunLayerTestProgram(argc, argv, &morix::InitializeScreenCaptureLayer, &morix::CleanupScreenCaptureLayer);
}
