// The built-in shaders' tests start as the player does, up to the graphics assets.
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

int main(int argc, char** argv)
{
    return morix::test::RunLayerTestProgram(argc, argv, &morix::InitializeGraphicsAssetsLayer, &morix::CleanupGraphicsAssetsLayer);
}
