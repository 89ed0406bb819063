// The kit's test program starts the foundation layer, as every program does (the global
// operators new and delete of every program are the engine's); the kit itself uses none of it.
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
