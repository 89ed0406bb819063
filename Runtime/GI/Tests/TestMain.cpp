// The realtime-GI test program starts as the player does, up to the rendering layer beneath it.
#include "Runtime/Rendering/RenderingLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

int main(int argc, char** argv)
{
    return morix::test::RunLayerTestProgram(argc, argv, &morix::InitializeRenderingLayer, &morix::CleanupRenderingLayer);
}
