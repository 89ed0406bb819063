// The player test program starts as the player does: every layer it links, each through its
// own start-up, before any test; the clean-ups run in reverse after the last one.
#include <gtest/gtest.h>

#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/UserInput/UserInputLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeUserInputLayer(argc, argv);
    morix::InitializeAssetsLayer(argc, argv);
    morix::InitializeSettingsLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupSettingsLayer();
    morix::CleanupAssetsLayer();
    morix::CleanupUserInputLayer();
    return result;
}
