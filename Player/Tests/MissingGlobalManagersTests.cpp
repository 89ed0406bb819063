// A game whose data lacks one global manager, run by the built player in a process of its own:
// the sample game written without that manager's object in "globalgamemanagers" and with the
// managers' probe, a script that logs what the managers' scripting members answer, lets a 3D and a
// 2D body of its own fall for 30 fixed steps at a capture frame rate of 50 and quits. The six
// managers start-up needs before the graphics device refuse the start, naming the manager. Any
// other is made with its defaults, said by one warning naming it, and the game plays on as with a
// settings asset left at its defaults: the probe reads the values the managers' own tables give as
// defaults, and both bodies fall as the default gravity and fixed step make them fall (NumPy's
// semi-implicit Euler steps in single precision).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/CommandOutput.h"

extern char** environ;

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

const std::string kGameData = MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data";

enum class Outcome
{
    // The start is refused with the early step's text naming the manager.
    kRefused,
    // Made with its defaults; the probe runs and quits the game.
    kMade,
    // Made with its defaults, but without the scripting manager no script runs: the game plays
    // its first scene until it is asked to end.
    kMadeWithoutScripts,
};

struct MissingManager
{
    const char* className;
    int slot;
    Outcome outcome;
    // The probe's line of the manager ("managers probe <class>: ..."): its defaults. Null for a
    // manager without scripting members.
    const char* probeDefaults;
};

void PrintTo(const MissingManager& missing, std::ostream* stream) { *stream << missing.className; }

// The defaults below are those of the managers' field tables (Reset values), written out here.
const MissingManager kMissingManagers[] = {
    {"PlayerSettings", 0, Outcome::kRefused, nullptr},
    {"InputManager", 1, Outcome::kRefused, nullptr},
    {"TagManager", 2, Outcome::kMade, "layers [Default|TransparentFX|Ignore Raycast||Water|UI] UI at 5 tag Untagged"},
    {"AudioManager", 3, Outcome::kMade, "real voices 32 virtual voices 512"},
    // The name map's defaults map no name: the game's own shader is not found by it.
    {"ScriptMapper", 4, Outcome::kMade, "diffuse found false"},
    {"MonoManager", 5, Outcome::kMadeWithoutScripts, nullptr},
    {"GraphicsSettings", 6, Outcome::kRefused, nullptr},
    {"TimeManager", 7, Outcome::kMade, "fixed 0.02 maximum 0.333333343 particles 0.03 scale 1"},
    {"DelayedCallManager", 8, Outcome::kMade, "destroyed after its delay true"},
    {"PhysicsManager", 9, Outcome::kMade,
     "gravity 0,-9.81,0 contact offset 0.01 bounce 2 sleep 0.005 iterations 6 velocity iterations 1 hit triggers true hit backfaces "
     "false auto simulation true auto sync true"},
    {"BuildSettings", 10, Outcome::kRefused, nullptr},
    {"QualitySettings", 11, Outcome::kRefused, nullptr},
    {"ResourceManager", 12, Outcome::kMade, "loaded false"},
    {"NetworkManager", 13, Outcome::kMade, nullptr},
    {"MasterServerInterface", 14, Outcome::kMade, nullptr},
    {"NavMeshProjectSettings", 15, Outcome::kMade, nullptr},
    {"Physics2DSettings", 16, Outcome::kMade,
     "gravity 0,-9.81 iterations 8 3 velocity threshold 1 corrections 0.2 8 speeds 100 360 baumgarte 0.2 0.75 sleep 0.5 0.01 2 "
     "contact offset 0.01 hit triggers true start in colliders true change stops callbacks false callbacks on disable true auto "
     "simulation true auto sync true"},
    {"RuntimeInitializeOnLoadManager", 18, Outcome::kRefused, nullptr},
    {"MorixConnectSettings", 21, Outcome::kMade, nullptr},
    {"CrashReportManager", 22, Outcome::kMade, nullptr},
};

// Every line the probe logs, whichever manager is missing.
const char* const kProbeLines[] = {"PhysicsManager", "Physics2DSettings", "TimeManager",        "TagManager", "AudioManager",
                                   "ScriptMapper",   "ResourceManager",   "DelayedCallManager", "bodies"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The probe's line for one answer, "(not logged)" without it.
std::string ProbeLine(const std::string& logged, const std::string& what)
{
    const std::string prefix = "managers probe " + what + ": ";
    const size_t at = logged.find(prefix);
    if (at == std::string::npos)
        return "(not logged)";
    const size_t start = at + prefix.size();
    return logged.substr(start, logged.find('\n', start) - start);
}

double NumberAfter(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + prefix.size(), nullptr);
}

// Height from 100 after the steps of 0.02 s under gravity -9.81: the velocity takes the step's
// gravity, then the position the step's velocity, in single precision.
double FallenHeight(int steps)
{
    char model[512];
    std::snprintf(model, sizeof(model),
                  "/usr/bin/python3 -c \"import numpy as np; f=np.float32; h=f(0.02); g=f(-9.81); v=f(0); y=f(100)\n"
                  "for _ in range(%d):\n  v=f(v+h*g); y=f(y+h*v)\nprint('%%.9g' %% y)\" 2>&1",
                  steps);
    return std::strtod(test::CommandOutput(model).c_str(), nullptr);
}

// A body's logged height and velocity after the probe's 30 fixed updates: the velocity gives the
// steps it took (those before the body's first step and the report's own are not counted), the
// height must be where that many steps of the defaults put it.
void ExpectFallenByTheDefaults(const std::string& line, const std::string& which)
{
    const double y = NumberAfter(line, which + " y ");
    const double velocity = NumberAfter(line.substr(line.find(which + " y ")), " velocity ");
    ASSERT_FALSE(std::isnan(y) || std::isnan(velocity)) << which << ": " << line;
    const double stepVelocity = 0.02 * -9.81;
    const int steps = static_cast<int>(std::lround(velocity / stepVelocity));
    EXPECT_GE(steps, 25) << which << " falls every fixed step: " << line;
    EXPECT_LE(steps, 31) << which << ": " << line;
    EXPECT_NEAR(velocity, steps * stepVelocity, 1e-3) << which << " falls at the default gravity: " << line;
    EXPECT_NEAR(y, FallenHeight(steps), 1e-3) << which << " after " << steps << " steps: " << line;
}

// The environment with the given names replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& settings)
{
    std::vector<std::string> result;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        bool replaced = false;
        for (const auto& [name, value] : settings)
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced)
            result.push_back(text);
    }
    for (const auto& [name, value] : settings)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class MissingGlobalManager : public testing::TestWithParam<MissingManager>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        fs::create_directories(home / ".config");
    }

    // The sample game with the probe, without the manager.
    std::string Build(const char* className)
    {
        const fs::path data = root / "Missing_Data";
        const test::ChildResult built =
            test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template", kGameData, "--player",
                                                         MORIX_PLAYER_EXECUTABLE, "--managers-probe", "--without-manager", className});
        EXPECT_EQ(built.exitCode, 0) << built.output;
        return (root / "Missing").string();
    }

    // Starts the game headless with its log in the test's folder; the caller waits.
    pid_t Start(const std::string& game)
    {
        std::vector<std::string> arguments = {game, "-nographics", "-logfile", log.string(), "-quit-after-frames", "0"};
        std::vector<std::string> environment =
            EnvironmentWith({{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
        std::vector<char*> argumentPointers = Pointers(arguments);
        std::vector<char*> environmentPointers = Pointers(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = -1;
        if (posix_spawn(&child, game.c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data()) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // Waits (within the children's limit) for the text in the game's log; false when the game
    // ended or the limit passed first.
    bool WaitForLogged(pid_t child, const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + test::kChildTimeLimit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ReadFile(log).find(text) != std::string::npos)
                return true;
            if (kill(child, 0) != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    test::TestRunFolder folder{"missing_manager"};
    const fs::path& root = folder.Path();
    const fs::path home = root / "home";
    const fs::path log = root / "player.log";
    const fs::path output = root / "output.txt";
};

TEST_P(MissingGlobalManager, TheGameStartsWithItsDefaultsOrIsRefusedBeforeGraphics)
{
    const MissingManager& missing = GetParam();
    const std::string game = Build(missing.className);
    ASSERT_FALSE(HasFailure());
    const pid_t child = Start(game);
    ASSERT_GT(child, 0);
    const std::string made = std::string("The game's data has no ") + missing.className + " (internal index #" +
                             std::to_string(missing.slot) + "): it is made with its default settings";
    if (missing.outcome == Outcome::kMadeWithoutScripts)
    {
        // The first scene's behaviours find no script to run; the game goes on until asked to end.
        EXPECT_TRUE(WaitForLogged(child, "The referenced script")) << ReadFile(output) << ReadFile(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(child, SIGTERM);
    }
    const test::ChildResult end = test::WaitForChild(child);
    const std::string logged = ReadFile(log);
    const std::string printed = ReadFile(output);
    for (const char* crash : {"Receiving unhandled", "ERROR: AddressSanitizer", "runtime error:", "Got a SIG"})
        EXPECT_EQ((printed + logged).find(crash), std::string::npos) << crash << "\n" << printed << logged;

    if (missing.outcome == Outcome::kRefused)
    {
        EXPECT_EQ(end.exitCode, 1) << printed << logged;
        const std::string refusal = std::string("PlayerInitEngineNoGraphics settings: Failed to load ") + missing.className +
                                    " (internal index #" + std::to_string(missing.slot) + ").";
        EXPECT_NE((printed + logged).find(refusal), std::string::npos) << refusal << "\n" << printed << logged;
        EXPECT_EQ(logged.find("The game's data has no "), std::string::npos) << logged;
        return;
    }
    EXPECT_EQ(end.exitCode, 0) << printed << logged;
    EXPECT_EQ(Occurrences(logged, made), 1u) << logged;
    EXPECT_EQ(Occurrences(logged, "The game's data has no "), 1u) << "only the one left out is made: " << logged;
    if (missing.outcome == Outcome::kMadeWithoutScripts)
    {
        EXPECT_EQ(logged.find("managers probe "), std::string::npos) << logged;
        return;
    }
    for (const char* what : kProbeLines)
    {
        const std::string line = ProbeLine(logged, what);
        EXPECT_NE(line, "(not logged)") << what << "\n" << logged;
        EXPECT_EQ(line.rfind("exception ", 0), std::string::npos) << what << ": " << line;
    }
    if (missing.probeDefaults != nullptr)
    {
        EXPECT_EQ(ProbeLine(logged, missing.className), missing.probeDefaults);
    }
    const std::string bodies = ProbeLine(logged, "bodies");
    ExpectFallenByTheDefaults(bodies, "3d");
    ExpectFallenByTheDefaults(bodies, "2d");
}

// The table holds a row for every global slot whose class the player has, and no other.
TEST(MissingGlobalManagers, TheTableCoversEveryGlobalManagerThePlayerKnows)
{
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* type = GetManagerContext().managerTypes[slot];
        const MissingManager* row = nullptr;
        for (const MissingManager& candidate : kMissingManagers)
            row = candidate.slot == slot ? &candidate : row;
        if (type == nullptr)
            EXPECT_EQ(row, nullptr) << "slot " << slot << " has no class in the player";
        else if (row == nullptr)
            ADD_FAILURE() << "no row for " << type->className << " (slot " << slot << ")";
        else
            EXPECT_STREQ(row->className, type->className) << "slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGlobalManager, MissingGlobalManager, testing::ValuesIn(kMissingManagers),
                         [](const testing::TestParamInfo<MissingManager>& info) { return std::string(info.param.className); });
} // namespace MORIX_TEST_LOCAL
} // namespace morix
