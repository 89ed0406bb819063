// The player test program starts as the player does: every layer it links, each through its
// own start-up, before any test; the clean-ups run in reverse after the last one.
#include <gtest/gtest.h>

#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlatformLayer(argc, argv);
    morix::InitializeAssetsLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupAssetsLayer();
    morix::CleanupPlatformLayer();
    return result;
}
