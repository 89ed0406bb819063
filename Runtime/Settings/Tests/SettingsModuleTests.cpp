#include <gtest/gtest.h>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace morix
{
// Nothing in this program refers to the settings layer's start-up entry: the query is there
// only if linking the library kept the entry and the start-up ran it.
TEST(SettingsModule, StartUpHandsTheLogOutputThePlayerSettingsQuery)
{
    const PlayerSettingsPresentQuery query = GetPlayerSettingsPresentQuery();
    ASSERT_NE(query, nullptr);
    DestroyPlayerSettings();
    EXPECT_FALSE(query());
    GetPlayerSettings();
    EXPECT_TRUE(query());
}
} // namespace morix
