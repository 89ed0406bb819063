/*
 * Runs the player's entry function in a child process and checks what it prints, logs and leaves
 * on disk. RunEntryScenario starts this same test binary again with an environment variable naming
 * a scenario; in the child, RunEntryScenarioIfRequested reads that variable and runs the scenario
 * instead of the tests. For the "walk" scenario the engine's steps are doubles that write log
 * lines, while an observer prints each start-up step, so the parent can compare the order. The
 * splash and start resolution tests need no child: they call the entry's helpers directly, with
 * file-level statics or the player preferences as shared state.
 */
#include "Player/PlayerEntry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/UserInput/InputManager.h"
#include "Player/PlayerOptions.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"

namespace morix
{
namespace test
{
namespace MORIX_TEST_LOCAL
{
InputManager* s_Input = nullptr;

// The start-up observer. It writes to the standard output itself, not through the log, so the
// steps reach the parent even when the log goes to a file. StepsOf reads these lines back, so the
// "step N" form has to match there.
void PrintStep(int step)
{
    std::fprintf(stdout, "step %d\n", step);
    // Flushed at once so that the line is not left in the buffer, out of order or lost, if the
    // process writes by another route or ends abruptly.
    std::fflush(stdout);
    // The first scene's stand-in input manager goes before the engine does.
    if (step == 38 && s_Input != nullptr)
    {
        // The slot is emptied before the object is deleted, so the manager table is not left
        // pointing at freed memory. Clearing s_Input afterwards makes a repeated step 38 harmless.
        SetGameManagerByIndex(kManagerSlotInputManager, nullptr);
        Object::Delete(s_Input);
        s_Input = nullptr;
    }
}

// The doubles write through the log output: to the log file once one is open.
void Print(const char* line) { LogPrintf("%s\n", line); }

// The project settings' names, once the engine without graphics has "loaded" them.
String CompanyName() { return String("Morix Tests"); }
String ProductName() { return String("Walk"); }
bool SettingsPresent() { return true; }
// The two names give the per-product folder its last two parts, "Morix Tests/Walk", which the
// fixture's productFolder repeats. Change them together.
const CompanyProductNames kProjectNames = {&CompanyName, &ProductName, &SettingsPresent};

// The project names are registered here and not earlier, so the entry can learn the per-product
// folder only after this step. That is what puts the lock, step 20, after step 25 in the expected
// order.
bool InitializeEngineNoGraphics(const String& dataFolder)
{
    LogPrintf("engine without graphics from %s\n", dataFolder.c_str());
    SetCompanyProductNames(&kProjectNames);
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    LogPrintf("engine with graphics, batch mode %d\n", batchMode ? 1 : 0);
    return true;
}

// The first scene asks to quit while it loads: the main loop ends before its first frame.
AsyncOperation* LoadFirstScene(bool asynchronous)
{
    // The tests look for this text, down to the 0 or 1, so rewording it breaks
    // RunsEveryStepInOrder.
    LogPrintf("first scene, asynchronous %d\n", asynchronous ? 1 : 0);
    s_Input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotInputManager, s_Input);
    s_Input->SetShouldQuit(true);
    // No operation is returned: the scene counts as loaded on the spot, and there is nothing for
    // the entry to wait for or release.
    return nullptr;
}

void SendInitialPauseAndFocus() { Print("initial pause and focus"); }
// Prints a line so that its absence can be checked: the walk quits before its first frame and must
// not get here.
bool Quit()
{
    Print("quit sequence");
    return true;
}
void ShutdownEngineOnExit() { Print("engine teardown on the way out"); }

// Built by a lambda called on the spot, so the table can be const although it is filled field by
// field. Steps not named here keep the defaults of PlayerEngineSteps.
const PlayerEngineSteps kWalkSteps = [] {
    PlayerEngineSteps services;
    services.initializeEngineNoGraphics = &InitializeEngineNoGraphics;
    services.initializeEngineGraphics = &InitializeEngineGraphics;
    services.loadFirstScene = &LoadFirstScene;
    services.sendInitialPauseAndFocus = &SendInitialPauseAndFocus;
    services.playerQuit = &Quit;
    services.shutdownEngineOnExit = &ShutdownEngineOnExit;
    return services;
}();
// Has static lifetime because its address is handed over before PlayerEntry runs and is used
// throughout the start.
const PlayerStartupObserver kObserver = {&PrintStep};

// Resolves the link the kernel keeps to the running executable, so the child is this very binary
// whatever the working directory or argv[0] was.
std::string ProgramPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
} // namespace MORIX_TEST_LOCAL

// Returns false, with status untouched, when no scenario is asked for, so the caller can go on
// with the ordinary tests. Otherwise it runs the scenario to its end, puts its exit status in
// status and returns true.
bool RunEntryScenarioIfRequested(int argc, char** argv, int& status)
{
    using namespace MORIX_TEST_LOCAL;
    const char* scenario = std::getenv(kEntryScenarioVariable);
    if (scenario == nullptr)
        return false;
    // Each name is compared whole, as a string and not as a pointer, so "vehicles3d" does not also
    // catch "vehicles3d-kept" and the order of the branches does not matter. A new scenario needs
    // its branch before the fallback at the end.
    if (std::string(scenario) == "quit")
    {
        status = RunQuitScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "builtin-shaders")
    {
        status = RunBuiltinShadersScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "scene-reloads")
    {
        status = RunSceneReloadsScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "physics2d")
    {
        status = RunPhysics2DScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "contacts2d")
    {
        status = RunContacts2DScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "physics3d")
    {
        status = RunPhysics3DScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "animator")
    {
        status = RunAnimatorScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "animatorassets")
    {
        status = RunAnimatorAssetsScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "joints3d")
    {
        status = RunJoints3DScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "vehicles3d")
    {
        status = RunVehicles3DScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "vehicles3d-kept")
    {
        status = RunVehicles3DKeptScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "legacy-animation")
    {
        status = RunLegacyAnimationScenario(argc, argv);
        return true;
    }
    if (std::string(scenario) == "tree-wind")
    {
        status = RunTreeWindScenario(argc, argv);
        return true;
    }
    // The observer is installed before the entry is called; otherwise step 1 would go unprinted.
    SetPlayerStartupObserver(&kObserver);
    // Any name not matched above ends up here, and only "walk" gets the doubles. Another name,
    // such as "no engine", gets a default PlayerEngineSteps, with which the initialisation fails
    // and the entry returns 1.
    status = PlayerEntry(argc, argv, std::string(scenario) == "walk" ? kWalkSteps : PlayerEngineSteps());
    return true;
}

// The program started is the test binary, but playerPath is passed as its argv[0]. The entry
// therefore finds the data folder as if the player at that path had been started, and the file
// there is not executed.
ChildResult RunEntryScenario(const char* scenario, const std::string& playerPath, const std::vector<std::string>& options,
                             const std::vector<std::pair<std::string, std::string>>& environment, const std::string& errorFile)
{
    std::vector<std::string> arguments{playerPath};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The scenario variable is what turns the child into a player; without it the child would run
    // the test suite again.
    std::vector<std::pair<std::string, std::string>> settings = {{kEntryScenarioVariable, scenario}};
    settings.insert(settings.end(), environment.begin(), environment.end());
    return RunProgram(MORIX_TEST_LOCAL::ProgramPath(), arguments, settings, errorFile);
}
} // namespace test

namespace MORIX_TEST_LOCAL
{
// A file that is missing or cannot be opened gives an empty string and no error, so a caller that
// compares two readings has to check first that they are not empty.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Collects the numbers PrintStep wrote, in order of output. Only a line that begins with "step "
// counts: "step 25" gives 25, while the same words later in a line are passed over. std::stoi
// throws if no number follows the prefix.
std::vector<int> StepsOf(const std::string& output)
{
    std::vector<int> steps;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("step ", 0) == 0)
            steps.push_back(std::stoi(line.substr(5)));
    }
    return steps;
}

// A user configuration folder of its own for each run, and the per-product folder the walk's
// project settings name.
class PlayerEntryWalk : public testing::Test
{
protected:
    // An empty root would make productFolder a relative path, and the files would land in the
    // working directory. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        productFolder = root / "morix3d" / "Morix Tests" / "Walk";
    }

    // Both variables point at the run folder, so the lock, the log and the preferences stay out of
    // the real user's configuration, and runs within one test share the same files.
    test::ChildResult Walk(const std::vector<std::string>& options, const std::string& player = MORIX_PLAYER_GAME_FOLDER "/MorixPlayer",
                           const char* scenario = "walk", const std::string& errorFile = {})
    {
        return test::RunEntryScenario(scenario, player, options, {{"XDG_CONFIG_HOME", root.string()}, {"HOME", root.string()}}, errorFile);
    }

    test::TestRunFolder folder{"walk"};
    // Bound by calling folder.Path(), so folder must stay declared above it: members are
    // initialised in order of declaration.
    const std::filesystem::path& root = folder.Path();
    std::filesystem::path productFolder;
};

// The whole walk with the engine's start-up stood in for: every step in order, the lock
// taken only once the project settings name the per-product folder (step 20 after 25), the
// main loop left at once because the first scene asked to quit, and the engine taken down on
// the way out, since no quit sequence did.
TEST_F(PlayerEntryWalk, RunsEveryStepInOrder)
{
    // "-nolog" sends the log to the standard output, where the step lines go as well, so one
    // captured text holds both.
    const test::ChildResult result = Walk({"-nographics", "-single-instance", "-nolog"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<int> expected;
    // Gives 1 to 19, then 21 to 25, then 20, then 26 to 38: still 38 entries, with only step 20
    // moved.
    for (int step = 1; step <= 38; ++step)
    {
        if (step != 20)
            expected.push_back(step);
        if (step == 25)
            expected.push_back(20);
    }
    EXPECT_EQ(StepsOf(result.output), expected) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Found path: " MORIX_PLAYER_GAME_FOLDER "/MorixPlayer\n",
                                                      "engine without graphics from " MORIX_PLAYER_GAME_DATA_FOLDER,
                                                      "engine with graphics, batch mode 1", "first scene, asynchronous 0",
                                                      "initial pause and focus", "step 38", "engine teardown on the way out"}))
        << result.output;
    // A quit asked for before the first frame skips the quit sequence.
    EXPECT_EQ(result.output.find("quit sequence"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("-single-instance"), std::string::npos) << "the command line is not logged";

    // The lock file lies in the folder named by the project settings, and no "unknown" folder
    // exists beside it: nothing was written there before the names were known.
    EXPECT_TRUE(std::filesystem::exists(productFolder / "Lock"));
    EXPECT_FALSE(std::filesystem::exists(root / "morix3d" / "unknown"));
}

// "screen-fullscreen" waits for the per-product preferences: step 26 reads them, stores the
// value and writes them back with every earlier key.
TEST_F(PlayerEntryWalk, FullscreenOptionJoinsTheProductPreferences)
{
    std::filesystem::create_directories(productFolder);
    {
        std::ofstream prefs(productFolder / "prefs");
        // The earlier key and the stored size are there to show that writing the preferences back
        // keeps what the options did not touch.
        prefs << "<morix_prefs version_major=\"1\" version_minor=\"1\">\n"
                 "\t<pref name=\"Earlier Key\" type=\"int\">42</pref>\n"
                 "\t<pref name=\"Screenmanager Resolution Width\" type=\"int\">800</pref>\n"
                 "\t<pref name=\"Screenmanager Resolution Height\" type=\"int\">600</pref>\n"
                 "</morix_prefs>";
    }
    const test::ChildResult result = Walk({"-nographics", "-nolog", "-screen-fullscreen", "0", "-monitor", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string prefs = ReadFile(productFolder / "prefs");
    EXPECT_NE(prefs.find("<pref name=\"Earlier Key\" type=\"int\">42</pref>"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("<pref name=\"Screenmanager Is Fullscreen mode\" type=\"int\">0</pref>"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("<pref name=\"Screenmanager Resolution Width\" type=\"int\">800</pref>"), std::string::npos) << prefs;
    // The option counts displays from 1 and the stored key from 0, so "-monitor 2" is stored as 1.
    EXPECT_NE(prefs.find("<pref name=\"MorixSelectMonitor\" type=\"int\">1</pref>"), std::string::npos) << prefs;
    EXPECT_FALSE(std::filesystem::exists(root / "morix3d" / "unknown"));
}

// An option the player cannot use is said once the log file is open (before anything else), a
// display option's with the value in force once that is settled (step 29; the walk's project
// starts at the desktop's size); the game's own options say nothing.
TEST_F(PlayerEntryWalk, OptionsItCannotUseAreSaidInTheLog)
{
    const std::string log = (root / "walk.log").string();
    // The width is given twice: "abc" comes first and stays in force, so the usable 800 is ignored
    // and the width falls back. The two "-sample" options belong to the game and must go
    // unmentioned.
    const test::ChildResult result =
        Walk({"-nographics", "-logfile", log, "-screen-width", "abc", "-screen-height", "150", "-screen-fullscreen", "yes", "-monitor", "0",
              "-force-glcore99", "-sample-windowed", "-screen-width", "800", "-sample-scene", "Lights"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string text = ReadFile(log);
    // The order matters as much as the text. The repeated and the unknown option can be reported
    // from the command line alone, but the display lines name the value in force, so they come
    // only after the engine without graphics has supplied the project's settings.
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"-screen-width is given 2 times: the first value, abc, is in force; the later ones (800) are ignored\n",
               "-force-glcore99 is not an option of the player (did you mean -force-glcore32?); it has no effect unless the game's scripts "
               "read it\n",
               "Found path: ", "engine without graphics from ",
               "-screen-fullscreen yes is not a number: the window is full screen (the stored or the project's choice)\n",
               "-screen-width abc is not a number: the window is of the desktop's width (the stored or the project's width)\n",
               "-screen-height 150 is below 200, the smallest the player starts with: the window is of the desktop's height (the stored or "
               "the project's height)\n",
               "-monitor 0 is below 1 (displays count from 1): the player starts on the default display (the stored or the default "
               "display)\n",
               "engine with graphics"}))
        << text;
    for (const char* unsaid : {"sample-windowed", "sample-scene", "Lights"})
        EXPECT_EQ(text.find(unsaid), std::string::npos) << unsaid << "\n" << text;
}

// A start that ends says why on the standard error too when the log is a file, pointing at the
// log; logging to the standard output, it says it there once.
TEST_F(PlayerEntryWalk, AStartThatEndsSaysWhyOnTheStandardErrorWhenTheLogIsAFile)
{
    const std::string log = (root / "ended.log").string();
    const std::string errors = (root / "errors.txt").string();
    // Without the engine's steps its initialisation fails.
    test::ChildResult result = Walk({"-nographics", "-logfile", log}, MORIX_PLAYER_GAME_FOLDER "/MorixPlayer", "no engine", errors);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(ReadFile(log).find("Failed to initialize player\n"), std::string::npos) << ReadFile(log);
    // The leak checker may add its summary after.
    EXPECT_EQ(ReadFile(errors).rfind("Failed to initialize player\n(the start-up so far is in the log " + log + ")\n", 0), 0u)
        << ReadFile(errors);

    // The same errors file is used again, so the last check can pass only if this run does not
    // keep the first run's text in it.
    result = Walk({"-nographics", "-nolog"}, MORIX_PLAYER_GAME_FOLDER "/MorixPlayer", "no engine", errors);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("Failed to initialize player\n"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(errors).find("Failed to initialize player"), std::string::npos) << ReadFile(errors);
}

// A second instance, the option or the boot key (with any value) asking for the lock, stops
// after the engine without graphics and leaves the first instance's files as they were.
TEST_F(PlayerEntryWalk, SecondInstanceLeavesTheFilesAlone)
{
    // Run without "-nolog", so that this first instance leaves a Player.log as well as preferences
    // to compare with later.
    ASSERT_EQ(Walk({"-nographics"}).exitCode, 0);
    const std::string log = ReadFile(productFolder / "Player.log");
    const std::string prefs = ReadFile(productFolder / "prefs");
    // Two empty readings would compare equal below and prove nothing, so both files must have
    // content here.
    ASSERT_FALSE(log.empty());
    ASSERT_FALSE(prefs.empty());

    // A player with its own data folder whose boot.config holds "single-instance=0".
    const std::filesystem::path other = root / "other";
    const std::filesystem::path data = other / "MorixPlayer_Data";
    std::filesystem::create_directories(data);
    // Links all of the game's data except boot.config, whose place has to be free for the file
    // written next; writing through a link would change the shared original.
    for (const auto& entry : std::filesystem::directory_iterator(MORIX_PLAYER_GAME_DATA_FOLDER))
    {
        if (entry.path().filename() != "boot.config")
            std::filesystem::create_symlink(entry.path(), data / entry.path().filename());
    }
    std::ofstream(data / "boot.config") << "scripting-runtime-version=latest\nsingle-instance=0\n";
    // An empty file is enough, since only its path is used, to lead the entry to the data folder
    // beside it. The temporary stream closes at the end of the statement, so the file exists
    // before the child starts.
    std::ofstream(other / "MorixPlayer") << "";

    // The test itself plays the first instance by holding the lock while the children run. LOCK_NB
    // makes a lock already taken fail the assertion at once instead of blocking the test.
    const int lock = open((productFolder / "Lock").c_str(), O_RDWR | O_CREAT, 0700);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    struct Case
    {
        std::vector<std::string> options;
        std::string player;
    };
    // The first case asks for the lock by option, the second by the boot key. Each also carries a
    // display option that would change the stored preferences if the start went on past the lock.
    const Case cases[] = {
        {{"-nographics", "-single-instance", "-screen-fullscreen", "1"}, MORIX_PLAYER_GAME_FOLDER "/MorixPlayer"},
        {{"-nographics", "-screen-width", "640"}, (other / "MorixPlayer").string()},
    };
    for (const Case& c : cases)
    {
        const test::ChildResult result = Walk(c.options, c.player);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("Player is already running"), std::string::npos) << result.output;
        const std::vector<int> steps = StepsOf(result.output);
        ASSERT_FALSE(steps.empty());
        // Step 20 must be the last one printed: the start ends at the lock, before step 26 could
        // write the preferences.
        EXPECT_EQ(steps.back(), 20) << result.output;
        EXPECT_EQ(ReadFile(productFolder / "Player.log"), log);
        EXPECT_EQ(ReadFile(productFolder / "prefs"), prefs);
    }
    close(lock);
}

// Step 29 with the four preference keys, the project's defaults and the options.
// The splash as a list of frames: whether it still shows at the top of the frame and whether it
// has finished by the frame's end.
struct SplashFrame
{
    bool showing;
    bool finished;
};
// The engine's steps are plain function pointers with no argument for context, so the script of
// frames, the current frame and the call counts are kept in statics. The test resets them for each
// case.
std::vector<SplashFrame> s_SplashFrames;
size_t s_SplashFrame = 0;
int s_PauseAndFocusSent = 0;
int s_FadeOutsBegun = 0;

// The index is not checked: the splash doubles may be called only while s_SplashFrame is below the
// number of scripted frames, which the test's loop ensures.
bool SplashShowing() { return s_SplashFrames[s_SplashFrame].showing; }
bool SplashFinished() { return s_SplashFrames[s_SplashFrame].finished; }
void CountPauseAndFocus() { ++s_PauseAndFocusSent; }
void CountFadeOut() { ++s_FadeOutsBegun; }

// Reports itself finished from the start, so the permission to activate is the only thing holding
// the scene back. The test reads that permission straight from allowed.
class FirstSceneOperation final : public AsyncOperation
{
public:
    FirstSceneOperation() : AsyncOperation(kMemBaseObject) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    bool GetAllowSceneActivation() const override { return allowed; }
    void SetAllowSceneActivation(bool allow) override { allowed = allow; }
    bool allowed = false;
};

// The first scene, held back while the splash shows, is let in once the splash stops showing,
// and at the latest on the frame the splash finishes: one long frame (a loaded machine) can
// carry the splash from its logos through its whole fade, and a scene never let in left the
// player running frames without it.
TEST(PlayerSplashFrames, TheFirstSceneIsLetInBeforeTheSplashEnds)
{
    struct Case
    {
        const char* name;
        std::vector<SplashFrame> frames;
        size_t letInOnFrame;
        int fadeOuts;
    };
    // In the first case the splash stops showing on frame 1, so the scene is let in there, and one
    // fade-out begins although frame 2 is not showing either. In the second, frame 1 still shows
    // at its top but has finished by its end: the scene is let in on that frame without a
    // fade-out. In the third, all of this happens on frame 0.
    const Case cases[] = {
        {"the splash stops showing, then fades", {{true, false}, {false, false}, {false, false}, {false, true}}, 1, 1},
        {"one long frame takes the splash through its fade", {{true, false}, {true, true}}, 1, 0},
        {"the whole splash within the first frame", {{true, true}}, 0, 0},
    };
    PlayerEngineSteps engine;
    engine.isSplashShowing = &SplashShowing;
    engine.isSplashFinished = &SplashFinished;
    engine.sendInitialPauseAndFocus = &CountPauseAndFocus;
    engine.beginSplashFadeOut = &CountFadeOut;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        s_SplashFrames = test.frames;
        s_PauseAndFocusSent = 0;
        s_FadeOutsBegun = 0;
        FirstSceneOperation* operation = new FirstSceneOperation();
        // The test takes a reference of its own, because the state's reference is released when
        // the scene is let in and the operation is still read after the loop.
        operation->Retain();
        PlayerStartupState state;
        state.splashActive = true;
        state.firstSceneOperation = operation;
        // The number of frames is no valid index, so it stands for "not let in yet"; if it is
        // still there at the end, the comparison with the expected frame fails.
        size_t letInOnFrame = test.frames.size();
        // The loop counts with the static itself, so the doubles answer for the frame being run.
        // It also stops as soon as the entry marks the splash as over.
        for (s_SplashFrame = 0; s_SplashFrame < test.frames.size() && state.splashActive; ++s_SplashFrame)
        {
            RunSplashFrame(state, engine);
            if (operation->allowed && letInOnFrame == test.frames.size())
                letInOnFrame = s_SplashFrame;
        }
        EXPECT_FALSE(state.splashActive);
        EXPECT_EQ(state.firstSceneOperation, nullptr);
        EXPECT_TRUE(operation->allowed);
        EXPECT_EQ(letInOnFrame, test.letInOnFrame);
        EXPECT_EQ(operation->GetReferenceCount(), 1) << "the entry's reference is released once";
        EXPECT_EQ(s_PauseAndFocusSent, 1);
        EXPECT_EQ(s_FadeOutsBegun, test.fadeOuts);
        // Gives back the test's own reference, the last one if the count above is 1.
        operation->Release();
    }
}

TEST(PlayerStartResolution, PreferencesDefaultsAndOverrides)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, int>> stored;
        ScreenDefaults defaults;
        PlayerStartupState options;
        StartResolution expected;
    };
    // Takes fullscreen, width, height, monitor, while the expected results list width, height,
    // fullscreen, monitor. -1 means the option was not given, so 0 remains a real value: windowed,
    // or the first display.
    auto options = [](int fullscreen, int width, int height, int monitor) {
        PlayerStartupState state;
        state.forcedFullscreen = fullscreen;
        state.forcedWidth = width;
        state.forcedHeight = height;
        state.forcedMonitor = monitor;
        return state;
    };
    const ScreenDefaults windowed = {800, 600, false, false};
    const ScreenDefaults native = {1024, 768, true, true};
    // Options win over stored keys, and stored keys over the defaults. With native defaults and
    // full screen, -1 by -1 stands for the desktop's size, and a stored size counts only when both
    // keys exist: width 1280 alone still gives -1 by -1. A width option of 1920 takes the default
    // height, giving 1920 by 768, and a stored windowed mode gives the default 1024 by 768.
    const Case cases[] = {
        {"defaults only", {}, windowed, options(-1, -1, -1, -1), {800, 600, false, -1}},
        {"stored keys",
         {{"Screenmanager Resolution Width", 1280},
          {"Screenmanager Resolution Height", 720},
          {"Screenmanager Is Fullscreen mode", 1},
          {"MorixSelectMonitor", 1}},
         windowed,
         options(-1, -1, -1, -1),
         {1280, 720, true, 1}},
        {"options win",
         {{"Screenmanager Resolution Width", 1280}, {"Screenmanager Is Fullscreen mode", 1}},
         windowed,
         options(0, 1600, 900, 0),
         {1600, 900, false, 0}},
        {"native without stored size: the desktop", {}, native, options(-1, -1, -1, -1), {-1, -1, true, -1}},
        {"native with one stored key: the desktop",
         {{"Screenmanager Resolution Width", 1280}},
         native,
         options(-1, -1, -1, -1),
         {-1, -1, true, -1}},
        {"native with a stored size keeps it",
         {{"Screenmanager Resolution Width", 1280}, {"Screenmanager Resolution Height", 720}},
         native,
         options(-1, -1, -1, -1),
         {1280, 720, true, -1}},
        {"native with a width option", {}, native, options(-1, 1920, -1, -1), {1920, 768, true, -1}},
        {"native, stored windowed", {{"Screenmanager Is Fullscreen mode", 0}}, native, options(-1, -1, -1, -1), {1024, 768, false, -1}},
    };
    for (const Case& c : cases)
    {
        // Settling writes all four keys, so without this the results of one case would be the
        // stored values of the next.
        PlayerPrefs::DeleteAll();
        for (const auto& [key, value] : c.stored)
            PlayerPrefs::SetInt(String(key), value);
        const StartResolution start = SettleStartResolution(c.options, c.defaults);
        EXPECT_EQ(start.width, c.expected.width) << c.what;
        EXPECT_EQ(start.height, c.expected.height) << c.what;
        EXPECT_EQ(start.fullscreen, c.expected.fullscreen) << c.what;
        EXPECT_EQ(start.monitor, c.expected.monitor) << c.what;
        // The settled values must also have been written back, -1 included. The fallbacks 0 and -5
        // are values no case expects for their keys, so a key that was not written fails the
        // check.
        EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Resolution Width"), 0), c.expected.width) << c.what;
        EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Resolution Height"), 0), c.expected.height) << c.what;
        EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Is Fullscreen mode"), -5), c.expected.fullscreen ? 1 : 0) << c.what;
        EXPECT_EQ(PlayerPrefs::GetInt(String("MorixSelectMonitor"), -5), c.expected.monitor) << c.what;
    }
    // Leaves no keys behind for other tests in this process that read the preferences.
    PlayerPrefs::DeleteAll();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
