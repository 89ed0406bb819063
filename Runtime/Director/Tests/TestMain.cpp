// The playables' test program starts as the player does, up to the playables' layer.
#include <gtest/gtest.h>

#include "Runtime/Director/DirectorLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeDirectorLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupDirectorLayer();
    return result;
}
