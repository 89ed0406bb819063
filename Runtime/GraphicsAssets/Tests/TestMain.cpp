// The graphics assets' test program starts as the player does, up to this layer.
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

int main(int argc, char** argv)
{
    return morix::test::RunLayerTestProgram(argc, argv, &morix::InitializeGraphicsAssetsLayer, &morix::CleanupGraphicsAssetsLayer);
}
