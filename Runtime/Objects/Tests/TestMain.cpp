// The object-model test program starts as the player does, up to the object model: the
// test classes register through their start-up entries.
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectsLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeObjectsLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupObjectsLayer();
    return result;
}
