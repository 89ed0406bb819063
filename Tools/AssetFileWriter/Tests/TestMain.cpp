// The tools test program starts as the player does, up to the serialization layer the
// writer builds on, so that the files it makes can be opened by the engine's reader.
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
