/*
 * Checks the player preferences from both ends: the in-memory store behind the static operations,
 * and the file that Sync exchanges it with. The in-process tests work on the one global store and
 * rely on TearDown to empty it. Tests that need another environment or a new store run their body
 * in a child process and hand back one bool. There BeginRun points the configuration folder at a
 * temporary one before the store is made again. The files left in that folder carry data from one
 * child run to the next.
 */
#include "Runtime/Settings/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Tools/TestSupport/ChildProcess.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Converts by pointer and length, so that the comparisons are between std::string values and not
// between pointers.
std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }

// The global store is the one a test program's start-up made; each test leaves it empty.
class PlayerPrefsTest : public test::TempFolderTest
{
protected:
    void TearDown() override { PlayerPrefs::DeleteAll(); }
};

TEST_F(PlayerPrefsTest, TheRunsStoreAnswersTheOperations)
{
    PlayerPrefsStore* store = PlayerPrefs::GetStore();
    ASSERT_NE(store, nullptr);
    const String key("Screenmanager Resolution Width");
    EXPECT_FALSE(PlayerPrefs::HasKey(key));
    EXPECT_EQ(PlayerPrefs::GetInt(key, 7), 7);
    EXPECT_TRUE(PlayerPrefs::SetInt(key, 1920));
    EXPECT_EQ(PlayerPrefs::GetInt(key), 1920);
    EXPECT_EQ(store->GetInt(key, 0), 1920);
    EXPECT_TRUE(PlayerPrefs::SetString(key, String("wide")));
    // A key holds one value of one type. SetString replaced the 1920, so reading an int now gives
    // the caller's default of -1.
    EXPECT_EQ(PlayerPrefs::GetInt(key, -1), -1);
    EXPECT_EQ(Text(PlayerPrefs::GetString(key)), "wide");
    EXPECT_TRUE(PlayerPrefs::SetFloat(key, 0.5f));
    EXPECT_EQ(Text(PlayerPrefs::GetString(key, String("other type"))), "other type");
    EXPECT_EQ(PlayerPrefs::GetFloat(key), 0.5f);
    PlayerPrefs::DeleteKey(key);
    EXPECT_FALSE(PlayerPrefs::HasKey(key));
    // Deleting the key does not undo the pending change: the store stays dirty, as nothing here
    // has synchronized it.
    EXPECT_EQ(store->IsDirty(), 1);
}

TEST_F(PlayerPrefsTest, KeysAreExactAndCanBeDeleted)
{
    PlayerPrefs::SetInt(String("a"), 1);
    PlayerPrefs::SetInt(String("A"), 2);
    EXPECT_EQ(PlayerPrefs::GetInt(String("a")), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(String("A")), 2);
    PlayerPrefs::DeleteKey(String("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey(String("a")));
    EXPECT_TRUE(PlayerPrefs::HasKey(String("A")));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey(String("A")));
}

// A run in a child process, with a fresh store: nothing kept of the user folders, the store
// empty and clean.
void BeginRun(const std::string& configFolder)
{
    // The last argument replaces a value that is already set. The variable is set before the store
    // is made again, so that the new run sees this folder from its start.
    setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
    CleanupPlayerPrefs();
    InitializePlayerPrefs();
}

TEST_F(PlayerPrefsTest, SyncExchangesTheStoreWithThePrefsFileUnderTheConfigurationFolder)
{
    const std::string config = m_Folder.MakeFolder("config");
    const std::string unknownPrefs = config + "/morix3d/unknown/unknown/prefs";
    const std::string gamePrefs = config + "/morix3d/My Co_/Game_1/prefs";
    // The body reports through its return value, as the checks are evaluated in the child and the
    // parent sees just the outcome.
    EXPECT_TRUE(test::InChildProcess([&] {
        BeginRun(config);
        test::ConsoleLineCapture lines;
        // Before the player settings exist the folder is unknown/unknown.
        PlayerPrefs::Sync();
        // Synchronizing an empty, clean store makes the folders but writes no prefs file.
        if (PlayerPrefs::GetStore()->IsDirty() != 0 || std::filesystem::exists(unknownPrefs))
            return false;
        // The two levels under morix3d are reported parent first, one line for each folder made.
        const std::vector<std::string> expected = {"PlayerPrefs - Creating folder: " + config + "/morix3d/unknown\n",
                                                   "PlayerPrefs - Creating folder: " + config + "/morix3d/unknown/unknown\n"};
        if (lines.Lines() != expected)
            return false;
        PlayerPrefs::SetInt(String("MorixGraphicsQuality"), 2);
        PlayerPrefs::Sync();
        return std::filesystem::exists(unknownPrefs);
    }));
    // A run of a game: the player settings name the folder.
    EXPECT_TRUE(test::InChildProcess([&] {
        // The names are not used as they stand: "My Co." becomes the folder "My Co_" and "Game/1"
        // becomes "Game_1", so the slash does not add a level.
        BeginRun(config);
        test::MadeManagers made;
        PlayerSettings* settings = made.InstallPlayerSettings();
        settings->companyName = "My Co.";
        settings->productName = "Game/1";
        PlayerPrefs::SetString(String("player"), String("Ada"));
        PlayerPrefs::Sync();
        // A second store reads the file, which shows that "Ada" reached the disk and is not just
        // held by the global store.
        PlayerPrefsStore written;
        return written.ReadFile(String(gamePrefs.c_str())) && Text(written.GetString(String("player"), String())) == "Ada";
    }));
    // This run must follow the one above, whose file is where "Ada" comes from. The quality key
    // was written under unknown/unknown, so it must not turn up here.
    EXPECT_TRUE(test::InChildProcess([&] {
        BeginRun(config);
        test::MadeManagers made;
        PlayerSettings* settings = made.InstallPlayerSettings();
        settings->companyName = "My Co.";
        settings->productName = "Game/1";
        PlayerPrefs::Sync();
        return PlayerPrefs::GetStore()->IsDirty() == 0 && Text(PlayerPrefs::GetString(String("player"))) == "Ada" &&
               !PlayerPrefs::HasKey(String("MorixGraphicsQuality"));
    }));
}

TEST_F(PlayerPrefsTest, WithoutAHomeFolderSyncSaysItCannotSynchronize)
{
    EXPECT_TRUE(test::InChildProcess([&] {
        // Both variables go, since either one could still lead to a configuration folder. The
        // child process keeps the change away from the other tests.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        PlayerPrefs::SetInt(String("k"), 1);
        test::ConsoleLineCapture lines;
        test::LogCapture log;
        PlayerPrefs::Sync();
        return lines.Lines() == std::vector<std::string>{"Unable to synchronize player prefs\n"} &&
               log.Contains("Can't get home directory!");
    }));
}

TEST_F(PlayerPrefsTest, GlobalSettingsGoThroughATemporaryStore)
{
    const String path(m_Folder.Join("global.prefs").c_str());
    EXPECT_EQ(Text(GetGlobalSettingsString(path, String("device"), String("none"))), "none");
    EXPECT_TRUE(SetGlobalSettingsString(path, String("device"), String("gpu0")));
    EXPECT_TRUE(SetGlobalSettingsString(path, String("other"), String("x")));
    // Writing "other" must keep "device": the second call has to load what the file holds before
    // it saves, or this would read "none".
    EXPECT_EQ(Text(GetGlobalSettingsString(path, String("device"), String("none"))), "gpu0");
    EXPECT_EQ(Text(GetGlobalSettingsString(path, String("other"), String())), "x");
    // The run's own store is not touched.
    EXPECT_FALSE(PlayerPrefs::HasKey(String("device")));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
