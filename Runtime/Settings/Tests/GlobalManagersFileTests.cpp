// The player's settings as start-up loads them: a "globalgamemanagers" file written by the
// asset-file writer into a temporary data folder, loaded through the object store by the
// early (pre-graphics) step, then the engine callback list that start-up fires once the
// managers have loaded.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// These sit at namespace scope because the loader table holds a plain function address, which
// cannot carry a test object along. The list outlives a test, so whoever checks it must clear it
// first.
std::vector<std::string> s_Preloaded;
void RecordPreload(const String& name) { s_Preloaded.push_back(name.c_str()); }
const NativePluginLoader s_Loader = {&RecordPreload};

// Each test makes its own settings objects, writes them out with WriteManagers and lets the loader
// build a second set from the file. The manager context is process-wide, so the fixture lends it
// to the test and puts it back afterwards.
class GlobalManagersFileTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // The copy must be taken before the loop empties the slots. Only the managers are cleared;
        // the managerTypes stay, because WriteManagers reads them to know which class belongs to
        // which slot.
        m_SavedManagers = GetManagerContext();
        for (Object*& manager : GetManagerContext().managers)
            manager = nullptr;
        CreateObjectStore();
    }
    void TearDown() override
    {
        // Turning a path ID into an instance ID needs the object store, so the IDs are collected
        // before it is destroyed. The range 1 to kGlobalManagerSlotCount matches the path IDs that
        // WriteManagers gives out.
        dynamic_array<InstanceID> loaded(kMemTempAlloc);
        for (int64_t pathID = 1; pathID <= kGlobalManagerSlotCount; ++pathID)
            loaded.push_back(GetObjectStore().InstanceIDForFileObject(String(m_ManagersPath.c_str()), pathID));
        DestroyObjectStore();
        // Deletion waits until the store is gone and so uses the form that does without one. An ID
        // with no live object, such as that of a slot that was never loaded, is passed over.
        for (InstanceID instanceID : loaded)
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                Object::DeleteWithoutStore(object);
        // The context goes back after the deletions, so anything they do to the slots is
        // overwritten by the saved copy.
        GetManagerContext() = m_SavedManagers;
        // Loading the player settings hands their stack-trace types to the log, which outlives the
        // test. Without this, the full trace set for warnings would still apply in later tests.
        SetStackTraceTypesBack();
    }
    static void SetStackTraceTypesBack() { ResetStackTraceTypesToDefaults(); }

    // The file with the two settings at their slots' local IDs, and a default object for every
    // other global slot whose class this build has.
    void WriteManagers(PlayerSettings& player, BuildSettings& build)
    {
        AssetFileWriter writer;
        for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        {
            // A slot without a type is left out of the file, but its path ID is not reused, so the
            // slots after it keep their numbers.
            const TypeRecord* type = GetManagerContext().managerTypes[slot];
            if (type == nullptr)
                continue;
            Object* object = nullptr;
            if (slot == kManagerSlotPlayerSettings)
                object = &player;
            else if (slot == kManagerSlotBuildSettings)
                object = &build;
            if (object == nullptr)
            {
                // Only objects produced here go into m_Defaults and are deleted at the end. The
                // caller's two settings never enter that list, so they remain usable after the
                // call.
                object = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
                ASSERT_NE(object, nullptr) << type->className;
                object->Reset();
                m_Defaults.push_back(object);
            }
            AssetFileObjectOptions options;
            // Path IDs start at 1: slot 0 is stored as 1, slot 1 as 2 and so on.
            options.pathID = slot + 1;
            EXPECT_NE(writer.AddObject(*object, options), 0) << type->className;
        }
        m_ManagersPath = m_Folder.Join(kGlobalGameManagersFileName);
        EXPECT_TRUE(writer.WriteFile(m_ManagersPath.c_str()));
        // The writer received references to these objects, so they have to live until WriteFile
        // has returned.
        for (Object* object : m_Defaults)
            Object::Delete(object);
        m_Defaults.clear();
    }

    test::MadeManagers m_Made;
    std::vector<Object*> m_Defaults;
    // Set by WriteManagers and read again in TearDown, which needs the same path to ask the store
    // for the instance IDs.
    std::string m_ManagersPath;
    ManagerContext m_SavedManagers{};
};

TEST_F(GlobalManagersFileTest, TheEarlyStepGivesThePlayerItsSettings)
{
    PlayerSettings& player = *m_Made.Make<PlayerSettings>();
    player.companyName = "Morix Games";
    player.productName = "Sample";
    player.defaultScreenWidth = 1600;
    player.defaultScreenHeight = 900;
    player.defaultIsFullScreen = false;
    player.m_ActiveColorSpace = kColorSpaceLinear;
    player.m_StackTraceTypes[kLogTypeWarning] = kStackTraceFull;
    player.m_SplashScreen.m_ShowMorixSplashLogo = false;
    player.m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference(), 3.0f});
    BuildSettings& build = *m_Made.Make<BuildSettings>();
    dynamic_array<String> scenes(kMemTempAlloc);
    scenes.push_back(String("Assets/Scenes/Start.morix"));
    scenes.push_back(String("Assets/Scenes/Level.morix"));
    build.SetScenes(scenes);
    build.preloadedPlugins.push_back(String("native"));
    build.hasShadows = false;
    build.m_Version = "2017.1.0f3";
    build.m_GraphicsAPIs.push_back(17);
    build.m_GraphicsAPIs.push_back(21);
    WriteManagers(player, build);

    // With the slots empty, both lookups give null and the colour space is uninitialized, although
    // two settings objects already exist. What is found later therefore comes from the load.
    EXPECT_EQ(GetPlayerSettingsIfPresent(), nullptr);
    EXPECT_EQ(GetBuildSettingsIfPresent(), nullptr);
    EXPECT_EQ(GetActiveColorSpace(), kColorSpaceUninitialized);

    // The capture starts before the load so that a failed load can print the first message that
    // was logged.
    test::LogCapture capture;
    ASSERT_TRUE(LoadGlobalManagersWithoutGraphics(String(m_Folder.Path().c_str())))
        << (capture.Messages().empty() ? std::string() : capture.Messages().front());
    const PlayerSettings* loadedPlayer = GetPlayerSettingsIfPresent();
    const BuildSettings* loadedBuild = GetBuildSettingsIfPresent();
    ASSERT_NE(loadedPlayer, nullptr);
    ASSERT_NE(loadedBuild, nullptr);
    // A different address shows that the values below travelled through the file and were not read
    // from the object that was written.
    EXPECT_NE(loadedPlayer, &player);

    EXPECT_STREQ(loadedPlayer->GetCompanyName().c_str(), "Morix Games");
    EXPECT_STREQ(loadedPlayer->GetProductName().c_str(), "Sample");
    EXPECT_EQ(loadedPlayer->defaultScreenWidth, 1600);
    EXPECT_EQ(loadedPlayer->defaultScreenHeight, 900);
    EXPECT_FALSE(loadedPlayer->defaultIsFullScreen);
    EXPECT_EQ(GetActiveColorSpace(), kColorSpaceLinear);
    EXPECT_EQ(GetStackTraceType(kLogTypeWarning), kStackTraceFull) << "the awake hands the stack-trace types to the log";
    EXPECT_FALSE(loadedPlayer->m_SplashScreen.m_ShowMorixSplashLogo);
    ASSERT_EQ(loadedPlayer->m_SplashScreen.m_SplashScreenLogos.size(), 1u);
    EXPECT_EQ(loadedPlayer->m_SplashScreen.m_SplashScreenLogos[0].duration, 3.0f);
    // The owner must be the loaded object; a group still tied to the object it was written from
    // would fail here.
    EXPECT_EQ(loadedPlayer->m_SplashScreen.GetOwner(), loadedPlayer);

    ASSERT_EQ(loadedBuild->GetSceneCount(), 2);
    // The level file name comes from the scene's index, not its path: index 1 gives "level1". The
    // lookup by name uses the path without folder and extension, so "Assets/Scenes/Level.morix" is
    // found as "Level".
    EXPECT_STREQ(loadedBuild->GetLevelFileName(1).c_str(), "level1");
    EXPECT_EQ(loadedBuild->FindSceneIndex(String("Level")), 1);
    EXPECT_FALSE(loadedBuild->hasShadows);
    // The test never set this flag, so it shows that clearing hasShadows left the related flag
    // alone.
    EXPECT_TRUE(loadedBuild->hasSoftShadows);
    ASSERT_EQ(loadedBuild->m_GraphicsAPIs.size(), 2u);
    EXPECT_EQ(loadedBuild->m_GraphicsAPIs[0], 17);
    EXPECT_EQ(loadedBuild->m_GraphicsAPIs[1], 21);

    // Start-up fires the callback list once the managers have loaded: the plug-ins preload.
    s_Preloaded.clear();
    // The loader must be in place before the callbacks fire, and it is taken out right after so
    // that later tests do not record into s_Preloaded.
    SetNativePluginLoader(&s_Loader);
    GetEngineCallbacks().engineInitializedNoGraphics.Invoke();
    SetNativePluginLoader(nullptr);
    EXPECT_EQ(s_Preloaded, std::vector<std::string>{"native"});
}

TEST_F(GlobalManagersFileTest, DataOfAnOlderEngineStopsThePlayerDuringTheEarlyStep)
{
    // In this style the child process starts the test binary afresh and runs this test from its
    // beginning, so it writes its own managers file before it reaches the statement that exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PlayerSettings& player = *m_Made.Make<PlayerSettings>();
    BuildSettings& build = *m_Made.Make<BuildSettings>();
    build.m_Version = "4.7.2f1";
    WriteManagers(player, build);
    const String folder(m_Folder.Path().c_str());
    // The pattern is matched against the child's standard error only, which is why the statement
    // first sends console output there. The load happens in the child alone, so the parent's
    // manager slots stay empty.
    EXPECT_EXIT(
        {
            SetConsoleHook(&test::EchoConsoleToStderr);
            LoadGlobalManagersWithoutGraphics(folder);
        },
        testing::ExitedWithCode(1), "Incompatible build settings\\.");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
