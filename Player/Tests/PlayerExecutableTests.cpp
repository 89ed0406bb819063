// The player executable as a child process, from the folders the tests lay out: alone, with a
// log file it cannot use, with a cleaned log it cannot open, without its managed runtime, with a runtime that lacks two of
// its functions, and started through a symbolic link; and the libraries its start loads.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Player/Tests/Fixtures/TestRunFolder.h"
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

    static test::ChildResult Run(const std::string& player, std::vector<std::string> options = {}, const std::string& errorFile = {})
    {
        options.insert(options.begin(), player);
        return test::RunProgram(player, options, {{"XDG_CONFIG_HOME", MORIX_PLAYER_TEST_RUNS}}, errorFile);
    }

    test::TestRunFolder folder{"player"};
    const std::filesystem::path& root = folder.Path();
};

// Without its data the player says so and names the folder it looked for: the executable's
// name without its extension, followed by "_Data", beside it.
TEST_F(PlayerExecutable, AloneItFindsNoDataFolder)
{
    const std::filesystem::path game = root / "Game.x86_64";
    std::filesystem::create_hard_link(MORIX_PLAYER_EXECUTABLE, game);
    for (const auto& [player, expected] : {std::pair<std::string, std::string>{MORIX_PLAYER_EXECUTABLE, MORIX_PLAYER_EXECUTABLE "_Data"},
                                           std::pair<std::string, std::string>{game.string(), (root / "Game_Data").string()}})
    {
        const test::ChildResult result = Run(player, {"-zzz-not-logged", "17"});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Found path: " + player + "\n", "no boot config - using default values",
                                                          "There is no data folder\n",
                                                          "Expected the data folder " + expected +
                                                              " beside the executable (its name followed by \"_Data\"; "
                                                              "or a folder \"Data\" or \"DataSource\" beside it)"}))
            << result.output;
        EXPECT_EQ(result.output.find("zzz-not-logged"), std::string::npos) << "the command line is not logged";
    }
}

// With its log in a file, the player that cannot start says why on the standard error as well,
// naming the log; without graphics it asks no display server for anything, so a missing
// XDG_RUNTIME_DIR (which a display server's client library complains of) says nothing.
TEST_F(PlayerExecutable, WithALogFileTheReasonTheStartEndsReachesTheStandardError)
{
    const std::filesystem::path log = root / "player.log";
    const std::filesystem::path errors = root / "errors.txt";
    const test::ChildResult result =
        test::RunProgram(MORIX_PLAYER_EXECUTABLE, {MORIX_PLAYER_EXECUTABLE, "-nographics", "-logfile", log.string()},
                         {{"XDG_CONFIG_HOME", MORIX_PLAYER_TEST_RUNS},
                          {"XDG_RUNTIME_DIR", ""},
                          {"SDL_VIDEODRIVER", ""},
                          {"DISPLAY", ""},
                          {"WAYLAND_DISPLAY", ""}},
                         errors.string());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(result.output, "") << "everything goes to the log file";
    std::ifstream file(errors);
    std::stringstream said;
    said << file.rdbuf();
    // Nothing before it (a sanitizer's summary may come after).
    const std::string expected =
        "There is no data folder\nExpected the data folder " MORIX_PLAYER_EXECUTABLE "_Data beside the executable (its "
        "name followed by \"_Data\"; or a folder \"Data\" or \"DataSource\" beside it), holding \"globalgamemanagers\" "
        "or \"data.morix3d\"\n(the start-up so far is in the log " +
        log.string() + ")\n";
    EXPECT_EQ(said.str().rfind(expected, 0), 0u) << said.str();
    EXPECT_EQ(said.str().find("XDG_RUNTIME_DIR"), std::string::npos) << said.str();
}

// What the system answers for a log file at the path, found out here: the step that fails
// ("open" or "write") and its reason; empty when the file takes a line.
std::pair<std::string, std::string> LogFileFailure(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return {"open", std::strerror(errno)};
    const bool written = std::fputs("probe\n", file) >= 0 && std::fflush(file) == 0;
    const int error = errno;
    std::fclose(file);
    if (written)
        return {};
    return {"write", std::strerror(error)};
}

// A log file the player cannot use (a missing folder, a folder, a full disk, a file of the
// kernel's that takes no text) is said once on the standard error, with the system's reason,
// and the whole log reaches the standard output instead.
TEST_F(PlayerExecutable, ALogFileItCannotUseIsSaidOnceOnTheStandardError)
{
    const std::filesystem::path errors = root / "errors.txt";
    for (const std::string& path :
         {(root / "no such folder/player.log").string(), root.string(), std::string("/dev/full"), std::string("/proc/version")})
    {
        SCOPED_TRACE(path);
        const auto [step, reason] = LogFileFailure(path);
        ASSERT_FALSE(step.empty()) << "the file takes text";
        const test::ChildResult result = Run(MORIX_PLAYER_EXECUTABLE, {"-logfile", path}, errors.string());
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Found path: " MORIX_PLAYER_EXECUTABLE "\n",
                                                          "no boot config - using default values", "There is no data folder\n"}))
            << result.output;
        // The window layer may say something of its own there too.
        std::ifstream file(errors);
        std::vector<std::string> said;
        for (std::string line; std::getline(file, line);)
            if (line.find("log file") != std::string::npos)
                said.push_back(line);
        EXPECT_EQ(said, std::vector<std::string>{"Unable to " + step + " the log file " + path + ": " + reason +
                                                 "; logging to the standard output instead"});
        EXPECT_EQ(result.output.find("the log file"), std::string::npos) << result.output;
    }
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
    EXPECT_TRUE(test::HasLinesInOrder(
        result.output, {"Found path: " + player + "\n",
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
    EXPECT_TRUE(
        test::HasLinesInOrder(result.output, {"Found path: " MORIX_PLAYER_GAME_FOLDER "/MorixPlayer\n", "Failed to initialize player\n"}))
        << result.output;
    EXPECT_EQ(result.output.find("There is no data folder"), std::string::npos) << result.output;
}
// The libraries of features a start may never use are opened by the feature's first call, not
// by the loader: the start maps none of them, nor the drawing library the movie decoder needs
// (the loader's own list of what the program loads).
TEST_F(PlayerExecutable, ItsStartLoadsNoLibraryOfAFeatureItMayNotUse)
{
    const test::ChildResult listed =
        test::RunProgram(MORIX_PLAYER_EXECUTABLE, {MORIX_PLAYER_EXECUTABLE}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    // The list is the loader's: it names the C library the program needs.
    EXPECT_NE(listed.output.find("libc.so.6"), std::string::npos) << listed.output;
    for (const char* library : {"libtheoradec", "libcairo", "libstb", "libkissfft", "libtinyexr", "libtess2", "libopenmpt", "libwebsockets",
                                "libvpx", "libcurl", "libcrypto", "libenet", "libsodium"})
        EXPECT_EQ(listed.output.find(library), std::string::npos) << library << " in\n" << listed.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
