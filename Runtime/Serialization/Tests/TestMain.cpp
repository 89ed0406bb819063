// The serialization test program starts as the player does, up to the serialization layer.
#include <gtest/gtest.h>

#include "Runtime/Serialization/SerializationLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeSerializationLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupSerializationLayer();
    return result;
}
