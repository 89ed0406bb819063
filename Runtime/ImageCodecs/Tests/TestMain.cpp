// The image codecs' test program starts as the player does, up to the file system, the lowest
// layer the codecs need (PNG files are written through it).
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
