// The player executable as a child process, from the folders the tests lay out: alone, with a
// cleaned log it cannot open, without its managed runtime, with a runtime that lacks two of
// its functions, and started through a symbolic link.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/Player/Tests/Fixtures/TestRunFolder.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class PlayerExecutable : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(root.empty()); }

    // A copy of the player (a hard link: the run folders lie in the build tree) named
    // Game.x86_64, beside Game_Data with "globalgamemanagers" and, when given, a runtime.
    std::string MakeGame(const char* runtimeLibrary)
    {
        const std::filesystem::path player = root / "Game.x86_64";
        std::filesystem::create_hard_link(MORIX_PLAYER_EXECUTABLE, player);
        const std::filesystem::path data = root / "Game_Data";
        std::filesystem::create_directories(data / "MonoBleedingEdge/x86_64");
        std::ofstream(data / "globalgamemanagers") << "";
        std::ofstream(data / "boot.config") << "scripting-runtime-version=latest\n";
        if (runtimeLibrary != nullptr)
            std::filesystem::create_symlink(runtimeLibrary, data / "MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so");
        return player.string();
    }

    static test::ChildResult Run(const std::string& player, std::vector<std::string> options = {})
    {
        options.insert(options.begin(), player);
        return test::RunProgram(player, options, {{"XDG_CONFIG_HOME", MORIX_PLAYER_TEST_RUNS}});
    }

    test::TestRunFolder folder{"player"};
    const std::filesystem::path& root = folder.Path();
};

TEST_F(PlayerExecutable, AloneItFindsNoDataFolder)
{
    const test::ChildResult result = Run(MORIX_PLAYER_EXECUTABLE, {"-zzz-not-logged", "17"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Found path: " MORIX_PLAYER_EXECUTABLE "\n", "no boot config - using default values",
                                                      "There is no data folder\n"}))
        << result.output;
    EXPECT_EQ(result.output.find("zzz-not-logged"), std::string::npos) << "the command line is not logged";
}

TEST_F(PlayerExecutable, ACleanedLogItCannotOpenEndsAtOnceWith127)
{
    const test::ChildResult result = Run(MORIX_PLAYER_EXECUTABLE, {"-cleanedLogFile", "/etc/passwd/x"});
    EXPECT_EQ(result.exitCode, 127) << result.output;
    EXPECT_NE(result.output.find("Unable to open log /etc/passwd/x"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Found path"), std::string::npos) << result.output;
}

TEST_F(PlayerExecutable, WithoutItsRuntimeLibrary)
{
    const std::string player = MakeGame(nullptr);
    const test::ChildResult result = Run(player);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output,
                                      {"Found path: " + player + "\n",
                                       "Unable to load mono library from " + (root / "Game_Data/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so").string(),
                                       "Failed to load mono\n"}))
        << result.output;
}

TEST_F(PlayerExecutable, WithARuntimeMissingTwoFunctions)
{
    const test::ChildResult result = Run(MakeGame(MORIX_INCOMPLETE_RUNTIME));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"mono: function lookup failed\n", "Failed to load mono\n"})) << result.output;
}

// Through a link the data folder beside the link's target is found; the runtime boots, and
// the engine's own start-up, which this build does not have yet, refuses.
TEST_F(PlayerExecutable, ThroughASymbolicLinkItUsesTheTargetsFolder)
{
    const std::filesystem::path link = root / "Launcher";
    std::filesystem::create_symlink(MORIX_PLAYER_GAME_FOLDER "/MorixPlayer", link);
    const test::ChildResult result = Run(link.string());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Found path: " MORIX_PLAYER_GAME_FOLDER "/MorixPlayer\n", "Failed to initialize player\n"}))
        << result.output;
    EXPECT_EQ(result.output.find("There is no data folder"), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
