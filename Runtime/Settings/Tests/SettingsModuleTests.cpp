#include <gtest/gtest.h>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
// Nothing in this program refers to the settings layer's start-up entries: the records and
// the classes are there only if linking the library kept the entries and the start-up ran
// them.
TEST(SettingsModule, StartUpHandsTheLogOutputThePlayerSettingsQuery)
{
    const LogOutputHooks* hooks = GetLogOutputHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->playerSettingsPresent, nullptr);
    EXPECT_FALSE(hooks->playerSettingsPresent());
    {
        test::MadeManagers made;
        made.InstallPlayerSettings();
        EXPECT_TRUE(hooks->playerSettingsPresent());
    }
    EXPECT_FALSE(hooks->playerSettingsPresent());
}

// The per-game folders are named after the settings' company and product names.
TEST(SettingsModule, StartUpHandsThePlayerFoldersTheCompanyAndProductNames)
{
    const CompanyProductNames* names = GetCompanyProductNames();
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(MakeCompanyProductPath(kCompanyProductInvalidPath).c_str(), "");
    ASSERT_NE(names->ArePresent, nullptr);
    EXPECT_FALSE(names->ArePresent());
    test::MadeManagers made;
    PlayerSettings* settings = made.InstallPlayerSettings();
    EXPECT_TRUE(names->ArePresent());
    settings->companyName = "My.Co";
    settings->productName = "Game:1";
    EXPECT_STREQ(MakeCompanyProductPath(kCompanyProductInvalidPath).c_str(), "My_Co/Game_1");
    EXPECT_STREQ(MakeCompanyProductName(kCompanyProductAfterInvalid).c_str(), "My._o_Game:_");
}

// The player settings are class 129 in manager slot 0, and their class callback registered
// the old field names before anything could be read.
TEST(SettingsModule, StartUpRegistersThePlayerSettingsClassWithItsOldFieldNames)
{
    const TypeRecord* type = FindTypeByClassID(129);
    ASSERT_EQ(type, PlayerSettings::GetStaticTypeRecord());
    EXPECT_STREQ(type->className, "PlayerSettings");
    EXPECT_EQ(type->base, GlobalGameManager::GetStaticTypeRecord());
    EXPECT_EQ(type->isAbstract, 0);
    EXPECT_EQ(GetManagerContext().managerTypes[kManagerSlotPlayerSettings], type);

    struct Rename
    {
        const char* oldName;
        const char* currentName;
    };
    const Rename renames[] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"preloadShaders", "keepLoadedShadersAlive"},
        {"Override IPod Music", "muteOtherAudioSources"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"},
    };
    for (const Rename& rename : renames)
    {
        const FieldRenameSet* set = FindFieldRenames(GetGlobalFieldRenames(), "PlayerSettings", rename.currentName);
        ASSERT_NE(set, nullptr) << rename.currentName;
        EXPECT_TRUE(set->Contains(rename.oldName)) << rename.oldName;
    }
}
} // namespace morix
