// The input tests start as the player does, up to the input layer.
#include <gtest/gtest.h>

#include "Runtime/UserInput/UserInputLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeUserInputLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupUserInputLayer();
    return result;
}
