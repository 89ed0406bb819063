// The connect module's test program starts as the player does, up to the platform layer.
#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/PlatformLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlatformLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupPlatformLayer();
    return result;
}
