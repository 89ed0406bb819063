// The peer session layer's test program starts the foundation layer, as every program does.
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
