#include <gtest/gtest.h>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Files/PlayerFolders.h"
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

// The per-game folders are named after the settings' company and product names.
TEST(SettingsModule, StartUpHandsThePlayerFoldersTheCompanyAndProductNames)
{
    const CompanyProductNames* names = GetCompanyProductNames();
    ASSERT_NE(names, nullptr);
    DestroyPlayerSettings();
    EXPECT_STREQ(MakeCompanyProductPath(kCompanyProductInvalidPath).c_str(), "");
    ASSERT_NE(names->ArePresent, nullptr);
    EXPECT_FALSE(names->ArePresent());
    GetPlayerSettings().SetCompanyName(String("My.Co"));
    EXPECT_TRUE(names->ArePresent());
    GetPlayerSettings().SetProductName(String("Game:1"));
    EXPECT_STREQ(MakeCompanyProductPath(kCompanyProductInvalidPath).c_str(), "My_Co/Game_1");
    EXPECT_STREQ(MakeCompanyProductName(kCompanyProductAfterInvalid).c_str(), "My._o_Game:_");
    DestroyPlayerSettings();
}
} // namespace morix
