#include "Runtime/SceneContent/GameManagers/BuildSettings.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(m_Settings, nullptr);
        dynamic_array<String> scenes(kMemTempAlloc);
        scenes.push_back(String("Assets/Levels/Main.morix"));
        scenes.push_back(String("Assets/Levels/Menu.morix"));
        scenes.push_back(String("Extra/Bonus.morix"));
        m_Settings->SetScenes(scenes);
    }
    void TearDown() override { Object::Delete(m_Settings); }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(BuildSettingsTest, FindSceneIndexMatchesNamesAndPathsIgnoringCase)
{
    struct Case
    {
        const char* reference;
        int expected;
    };
    const Case cases[] = {
        {"Main", 0},
        {"main", 0},
        {"MAIN", 0},
        {"Menu", 1},
        {"Bonus", 2},
        {"Levels", -1},
        {"", -1},
        {"Assets/Levels/Main.morix", 0},
        {"assets/levels/menu.MORIX", 1},
        {"Levels/Main", 0},
        {"Levels/Main.morix", -1},
        // Only stored paths in the assets folder lose their first folder.
        {"Extra/Bonus", 2},
        {"Bonus.morix", -1},
        {"Assets/Levels/Main", -1},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(m_Settings->FindSceneIndex(String(entry.reference)), entry.expected) << entry.reference;
}

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheSceneListAndOutOfRangeGivesEmpty)
{
    ASSERT_EQ(m_Settings->levelFileNames.size(), 3u);
    EXPECT_STREQ(m_Settings->GetLevelFileName(0).c_str(), "level0");
    EXPECT_STREQ(m_Settings->GetLevelFileName(2).c_str(), "level2");
    EXPECT_TRUE(m_Settings->GetLevelFileName(3).empty());
    EXPECT_TRUE(m_Settings->GetLevelFileName(-1).empty());
    EXPECT_STREQ(m_Settings->GetLevelFileNameForScene(String("menu")).c_str(), "level1");
    EXPECT_TRUE(m_Settings->GetLevelFileNameForScene(String("Nowhere")).empty());
    EXPECT_STREQ(m_Settings->GetSceneName(2).c_str(), "Bonus");
    EXPECT_TRUE(m_Settings->GetSceneName(-1).empty());

    test::LogCapture capture;
    EXPECT_EQ(m_Settings->FindSceneIndexOrLogError(String("Nowhere")), -1);
    EXPECT_TRUE(capture.Contains("Level Nowhere couldn't be found because it has not been added to the build settings."));
}

TEST(BuildSettings, FullAndRelativeScenePathsAddOnlyWhatIsMissing)
{
    struct Case
    {
        const char* input;
        const char* full;
        const char* relative;
    };
    const Case cases[] = {
        {"Levels/Main", "Assets/Levels/Main.morix", "Levels/Main"},
        {"assets/Levels/Main.MORIX", "assets/Levels/Main.MORIX", "Levels/Main"},
        {"Main", "Assets/Main.morix", "Main"},
        {"Assets", "Assets/Assets.morix", "Assets"},
        {"Extra/Bonus.morix", "Assets/Extra/Bonus.morix", "Extra/Bonus"},
    };
    for (const Case& entry : cases)
    {
        EXPECT_STREQ(BuildSettings::GetFullScenePath(String(entry.input)).c_str(), entry.full) << entry.input;
        EXPECT_STREQ(BuildSettings::GetAssetRelativeScenePath(String(entry.input)).c_str(), entry.relative) << entry.input;
    }
}

TEST(BuildSettings, SlotAccessorsAnswerOnlyForTheInstalledManager)
{
    EXPECT_EQ(GetBuildSettingsIfPresent(), nullptr);
    {
        test::LogCapture capture;
        EXPECT_EQ(GetBuildSettings(), nullptr);
        EXPECT_FALSE(capture.Records().empty());
    }
    BuildSettings* settings = static_cast<BuildSettings*>(
        ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotBuildSettings, settings);
    EXPECT_EQ(GetBuildSettings(), settings);
    EXPECT_EQ(settings->GetTypeRecord()->classID, 141);
    Object::Delete(settings);
    EXPECT_EQ(GetBuildSettingsIfPresent(), nullptr);
}
} // namespace
} // namespace morix
