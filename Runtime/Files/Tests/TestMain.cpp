// The file-system test program starts as the player does, up to the file-system layer.
#include <gtest/gtest.h>

#include "Runtime/Files/FilesLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeFilesLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupFilesLayer();
    return result;
}
