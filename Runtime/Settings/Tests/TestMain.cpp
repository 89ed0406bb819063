// The settings test program starts as the player does, up to the settings layer.
#include <gtest/gtest.h>

#include "Runtime/Settings/SettingsLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeSettingsLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupSettingsLayer();
    return result;
}
