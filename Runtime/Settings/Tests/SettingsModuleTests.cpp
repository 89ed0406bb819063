#include <gtest/gtest.h>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace morix
{
// Nothing in this program refers to the settings layer's start-up entry: the record is there
// only if linking the library kept the entry and the start-up ran it.
TEST(SettingsModule, StartUpHandsTheLogOutputThePlayerSettingsQuery)
{
    const LogOutputHooks* hooks = GetLogOutputHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->playerSettingsPresent, nullptr);
    DestroyPlayerSettings();
    EXPECT_FALSE(hooks->playerSettingsPresent());
    GetPlayerSettings();
    EXPECT_TRUE(hooks->playerSettingsPresent());
}
} // namespace morix
