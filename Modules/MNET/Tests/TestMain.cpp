// The transport's test program starts as the player does, up to the foundation.
#include <gtest/gtest.h>

#include "Foundation/Startup/FoundationLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeFoundationLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupFoundationLayer();
    return result;
}
