#include "Player/PlayerEntry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogFiles.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Platform/TerminationDeadline.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Files/DataFolderLayout.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/RendererChoice.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/SingleInstanceLock.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/Platform/Linux/WindowGlue.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputManager.h"
#include "Player/PlayerLayer.h"
#include "Player/PlayerLoop.h"
#include "Player/PlayerTestFaults.h"
#include "Player/PlayerTestTraces.h"

namespace morix
{
namespace
{
constexpr int kFailure = 1;
constexpr int kScreenManagerFailure = -1;
constexpr size_t kWorkingDirectoryBufferSize = 1024;

constinit PlayerStartupState s_State;
constinit UpCallSlot<const PlayerStartupObserver*> s_Observer;

const char* const kFullscreenKey = "Screenmanager Is Fullscreen mode";
const char* const kWidthKey = "Screenmanager Resolution Width";
const char* const kHeightKey = "Screenmanager Resolution Height";
const char* const kMonitorKey = "MorixSelectMonitor";

void Step(int step)
{
    if (const PlayerStartupObserver* observer = s_Observer.Get(); observer != nullptr && observer->stepReached != nullptr)
        observer->stepReached(step);
}

// A printed line goes straight to the log output.
void PrintLine(const char* text) { LogPrintf("%s\n", text); }

// A start that ends says why on the standard error too when the log is a file: the terminal
// would show nothing of it otherwise. The text holds whole lines.
void SayEndOfStartOnStandardError(const char* text)
{
    if (GetConsoleFile() == stdout)
        return;
    std::fprintf(stderr, "%s(the start-up so far is in the log %s)\n", text, GetLogFilePath());
    std::fflush(stderr);
}

// A printed line that ends the start.
void PrintEndOfStart(const char* text)
{
    PrintLine(text);
    SayEndOfStartOnStandardError(FormatString("%s\n", text).c_str());
}

// The engine's steps as the entry takes them: a missing one answers as PlayerEntry.h says.
bool InitializeEngineNoGraphics(const PlayerEngineSteps& engine, const String& dataFolder)
{
    return engine.initializeEngineNoGraphics != nullptr && engine.initializeEngineNoGraphics(dataFolder);
}

bool InitializeEngineGraphics(const PlayerEngineSteps& engine, bool batchMode)
{
    return engine.initializeEngineGraphics != nullptr && engine.initializeEngineGraphics(batchMode);
}

bool SetupInitialScreenResolution(const PlayerEngineSteps& engine)
{
    return engine.setupInitialScreenResolution != nullptr && engine.setupInitialScreenResolution();
}

AsyncOperation* LoadFirstSceneOfEngine(const PlayerEngineSteps& engine, bool asynchronous)
{
    return engine.loadFirstScene != nullptr ? engine.loadFirstScene(asynchronous) : nullptr;
}

void ShowScreenSelector(const PlayerEngineSteps& engine)
{
    if (engine.showScreenSelector != nullptr)
        engine.showScreenSelector();
}

void SendInitialPauseAndFocus(const PlayerEngineSteps& engine)
{
    if (engine.sendInitialPauseAndFocus != nullptr)
        engine.sendInitialPauseAndFocus();
}

void SetPlayerPause(const PlayerEngineSteps& engine, PlayerPauseState state, bool notify)
{
    if (engine.setPlayerPause != nullptr)
        engine.setPlayerPause(state, notify);
    else
        SetPlayerPauseState(state);
}

bool PlayerQuit(const PlayerEngineSteps& engine) { return engine.playerQuit == nullptr || engine.playerQuit(); }

void ShutdownEngineOnExit(const PlayerEngineSteps& engine)
{
    if (engine.shutdownEngineOnExit != nullptr)
        engine.shutdownEngineOnExit();
}

// The exits that end the process where they stand, without the clean-up.
[[noreturn]] void ExitAtOnce(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

// Every return: the engine's teardown, when the engine came up and the quit sequence did not
// take it down, while the scripting runtime still runs; then the core services.
int ReturnAfterCleanup(const PlayerEngineSteps& engine, int status)
{
    ShutdownEngineOnExit(engine);
    CleanupRuntime();
    return status;
}

bool IsQuitRequested()
{
    const InputManager* input = InputManagerInstanceUnchecked();
    return input != nullptr && input->GetShouldQuit();
}

// Step 15: the executable's path from the first argument; empty when a link leads nowhere.
String FindExecutablePath(const char* firstArgument)
{
    String path(firstArgument != nullptr ? firstArgument : "");
    if (IsSymbolicLinkPath(path))
        path = ResolveSymbolicLink(path);
    return path;
}

// Step 16.
String SettleCurrentDirectory(String path)
{
    if (PathEntryExists(path))
    {
        // Kept absolute: the data folder beside it becomes the engine's current directory
        // later, where a relative path would name something else.
        if (!path.empty() && path[0] != '/')
        {
            char workingDirectory[kWorkingDirectoryBufferSize] = {};
            if (getcwd(workingDirectory, sizeof(workingDirectory)) != nullptr)
                path = JoinPaths(String(workingDirectory),
                                 String(path.length() > 2 && path[0] == '.' && path[1] == '/' ? path.c_str() + 2 : path.c_str()));
        }
        SetCurrentDirectory(ParentPath(path));
        return path;
    }
    char workingDirectory[kWorkingDirectoryBufferSize] = {};
    if (getcwd(workingDirectory, sizeof(workingDirectory)) == nullptr)
        workingDirectory[0] = '\0';
    SetCurrentDirectory(String(workingDirectory));
    LogPrintf("Set current directory to %s\n", workingDirectory);
    if (path.length() > 2 && path[0] == '.' && path[1] == '/')
        path = String(path.c_str() + 2);
    return ResolveFileSystemPath(path);
}

// Step 26: the preferences meet their file in the per-product folder.
void SyncPreferencesAfterSettings(const PlayerStartupState& state)
{
    PlayerPrefs::Sync();
    if (state.forcedFullscreen < 0)
        return;
    PlayerPrefs::SetInt(String(kFullscreenKey), state.forcedFullscreen);
    PlayerPrefs::Sync();
}

// Step 30.3: false only after the process should end.
bool ChooseRenderer()
{
    const BuildSettings* build = GetBuildSettingsIfPresent();
    GfxDeviceRenderer chosen = GfxDeviceRenderer::None;
    String failure;
    const bool found = ChooseStartupRenderer(build != nullptr ? &build->m_GraphicsAPIs : nullptr, GetForcedGfxRenderer(),
                                             GetForcedContextLevel(), GetMainWindow(), chosen, &failure);
    if (found && RendererNumber(chosen) >= 0)
        SetChosenRendererKind(chosen);
    if (!found)
        SayEndOfStartOnStandardError(failure.c_str());
    return found;
}

// Step 32.1: what the chosen back end draws the main window with (its window glue: for OpenGL
// core the window's context and its swap interval).
void SetUpWindowContext()
{
    const WindowGlue* glue = GetWindowGlue(GetChosenRendererKind());
    if (glue == nullptr || glue->SetUpMainWindow == nullptr)
        return;
    const QualitySetting* quality = GetCurrentQualityLevel();
    glue->SetUpMainWindow(quality != nullptr ? quality->vSyncCount : 0);
}

// "0 \"Very Low\", 1 \"Low\", ...": the project's levels as "screen-quality" takes them.
String DescribeQualityLevels(const dynamic_array<String>& names)
{
    String text;
    for (size_t level = 0; level < names.size(); ++level)
        text += FormatString("%s%zu \"%s\"", level == 0 ? "" : ", ", level, names[level].c_str());
    return text;
}

String DescribeQualityLevel(const QualitySettings& quality, int32_t level)
{
    const dynamic_array<QualitySetting>& levels = quality.GetLevels();
    const char* name = level >= 0 && static_cast<size_t>(level) < levels.size() ? levels[static_cast<size_t>(level)].name.c_str() : "";
    return FormatString("%d \"%s\"", level, name);
}

// Step 32.4: "screen-quality" among the project's levels. A value that names none changes
// nothing, and says so; a level the preferences keep in place of the project's default (an
// earlier run's option or script chose it) is said with where it came from, since every later
// start takes it.
void ApplyScreenQualityOption(PlayerStartupState& state)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr)
        return;
    if (HasCommandLineOption(command_line::kScreenQuality))
    {
        const String value = GetCommandLineOptionValue(command_line::kScreenQuality);
        const dynamic_array<String> names = quality->GetLevelNames();
        const int32_t level = ParseScreenQuality(value, names);
        const String current = DescribeQualityLevel(*quality, quality->GetQualityLevel());
        if (level < 0)
            MORIX_LOG_WARNING("-screen-quality %s names no quality level of the project (%s): quality level %s stays in force",
                              value.empty() ? "without a value" : value.c_str(), DescribeQualityLevels(names).c_str(), current.c_str());
        else if (state.batchMode || state.noGraphics)
            MORIX_LOG_WARNING("-screen-quality %s has no effect in batch mode: quality level %s stays in force", value.c_str(),
                              current.c_str());
        else
        {
            state.forcedQualityLevel = level;
            quality->SetQualityLevel(level, true);
            LogPrintf("Quality level %s from -screen-quality %s\n", DescribeQualityLevel(*quality, level).c_str(), value.c_str());
            return;
        }
    }
    const int32_t current = quality->GetQualityLevel();
    const int32_t project = quality->GetProjectQualityLevel();
    const String key(QualitySettings::kQualityPreferenceKey);
    if (current == project || !PlayerPrefs::HasKey(key))
        return;
    LogPrintf("Quality level %s is the one the preferences keep (\"%s\" in %s), not the project's default %s; -screen-quality "
              "chooses another\n",
              DescribeQualityLevel(*quality, current).c_str(), key.c_str(), JoinPaths(GetPreferencesFolder(), String("prefs")).c_str(),
              DescribeQualityLevel(*quality, project).c_str());
}

// Step 34.
void LoadFirstScene(PlayerStartupState& state, const PlayerEngineSteps& engine)
{
    const bool splash = !state.batchMode && engine.isSplashEnabled != nullptr && engine.isSplashEnabled();
    if (!splash)
    {
        state.splashActive = false;
        LoadFirstSceneOfEngine(engine, false);
        SendInitialPauseAndFocus(engine);
        return;
    }
    state.firstSceneOperation = LoadFirstSceneOfEngine(engine, true);
    state.splashActive = state.firstSceneOperation != nullptr;
    if (state.firstSceneOperation != nullptr)
        state.firstSceneOperation->SetAllowSceneActivation(false);
    if (engine.beginSplash != nullptr)
        engine.beginSplash();
    // The window has the focus while the splash shows (the scripts hear of it once the scene
    // is activated); the screen manager lets the cursor be locked again.
    if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        screen->SetAllowCursorLock(true);
}

// Lets the first scene in: activation allowed, the loading queue drained, the scripts told of
// the pause and focus the splash kept from them.
void ActivateFirstScene(PlayerStartupState& state, const PlayerEngineSteps& engine)
{
    state.firstSceneOperation->SetAllowSceneActivation(true);
    GetPreloadQueue().WaitForAllOperations();
    state.firstSceneOperation->Release();
    state.firstSceneOperation = nullptr;
    SendInitialPauseAndFocus(engine);
}

} // namespace

void RunSplashFrame(PlayerStartupState& state, const PlayerEngineSteps& engine)
{
    GetPreloadQueue().Update();
    const bool showing = engine.isSplashShowing != nullptr && engine.isSplashShowing();
    if (engine.updateSplash != nullptr)
        engine.updateSplash(showing);
    if (!showing && state.firstSceneOperation != nullptr)
    {
        ActivateFirstScene(state, engine);
        if (engine.beginSplashFadeOut != nullptr)
            engine.beginSplashFadeOut();
    }
    if (engine.isSplashFinished == nullptr || engine.isSplashFinished())
    {
        // One long frame (a loaded machine, the first frame's shader builds) can carry the
        // splash from its logos through the whole fade while it was still showing at the top
        // of the frame: the first scene is let in before the splash ends, or the player would
        // run its frames without a scene for ever.
        if (state.firstSceneOperation != nullptr)
            ActivateFirstScene(state, engine);
        state.splashActive = false;
    }
}

namespace
{
void RunMainLoop(PlayerStartupState& state, const PlayerEngineSteps& engine)
{
    for (;;)
    {
        if (!state.quitConfirmed)
        {
            if (IsQuitRequested())
                state.quitConfirmed = true;
            else if (state.splashActive)
                RunSplashFrame(state, engine);
            else
            {
                PumpWindowEvents();
                if (GetPlayerPauseState() == kPlayerPaused)
                {
                    GetEngineCallbacks().pausedFrame.Invoke();
                    // A paused player waits for its window's events without spinning a core.
                    PlayerSleepBriefly();
                }
                else
                {
                    if (GetPlayerPauseState() == kPlayerPauseRequested)
                    {
                        SetPlayerPause(engine, kPlayerPaused, true);
                        SetScreenSaverEnabled(true);
                    }
                    SetBatchMode(state.batchMode);
                    PlayerLoop();
                }
            }
        }
        if (!IsQuitRequested())
            continue;
        AcknowledgeTerminationRequest();
        if (state.quitConfirmed)
            return;
        if (PlayerQuit(engine))
        {
            state.quitConfirmed = true;
            return;
        }
    }
}

// What a display option's value was taken as, or why it was not: the first half of its warning.
String DescribeOptionValue(CommandLineOption option, OptionValueFault fault, int32_t smallest)
{
    const char* name = GetCommandLineOptionName(option);
    const String text = GetCommandLineOptionValueNamed(name);
    int32_t value = 0;
    ParseIntegerOption(text.c_str(), value);
    switch (fault)
    {
        case OptionValueFault::kNone: break;
        case OptionValueFault::kNoValue: return FormatString("-%s needs a number", name);
        case OptionValueFault::kNotANumber: return FormatString("-%s %s is not a number", name, text.c_str());
        case OptionValueFault::kTrailingText: return FormatString("-%s %s is read as %d", name, text.c_str(), value);
        case OptionValueFault::kBelowSmallest:
            return smallest > 1 ? FormatString("-%s %s is below %d, the smallest the player starts with", name, text.c_str(), smallest)
                                : FormatString("-%s %s is below %d (displays count from 1)", name, text.c_str(), smallest);
    }
    return String();
}

// Step 29: a display option not taken as given, with the value in force.
void WarnOfRefusedDisplayOptions(const PlayerStartupState& state, const StartResolution& start)
{
    if (state.fullscreenFault != OptionValueFault::kNone)
        MORIX_LOG_WARNING(
            "%s: the window is %s (%s)", DescribeOptionValue(command_line::kScreenFullscreen.option, state.fullscreenFault, 0).c_str(),
            start.fullscreen ? "full screen" : "windowed", state.forcedFullscreen >= 0 ? "as read" : "the stored or the project's choice");
    // A size of -1 is the desktop's (a native full-screen start).
    const struct
    {
        CommandLineOption option;
        OptionValueFault fault;
        int32_t smallest;
        int32_t size;
        bool forced;
        const char* dimension;
        const char* measure;
    } sizes[] = {
        {command_line::kScreenWidth.option, state.widthFault, kSmallestForcedWidth, start.width, state.forcedWidth > 0, "width", "wide"},
        {command_line::kScreenHeight.option, state.heightFault, kSmallestForcedHeight, start.height, state.forcedHeight > 0, "height",
         "high"}};
    for (const auto& size : sizes)
    {
        if (size.fault == OptionValueFault::kNone)
            continue;
        const String inForce =
            size.size > 0 ? FormatString("%d %s", size.size, size.measure) : FormatString("of the desktop's %s", size.dimension);
        const String from = size.forced ? String("as read") : FormatString("the stored or the project's %s", size.dimension);
        MORIX_LOG_WARNING("%s: the window is %s (%s)", DescribeOptionValue(size.option, size.fault, size.smallest).c_str(), inForce.c_str(),
                          from.c_str());
    }
    if (state.monitorFault != OptionValueFault::kNone)
    {
        const String display = start.monitor >= 0 ? FormatString("display %d", start.monitor + 1) : String("the default display");
        MORIX_LOG_WARNING("%s: the player starts on %s (%s)",
                          DescribeOptionValue(command_line::kMonitor.option, state.monitorFault, 1).c_str(), display.c_str(),
                          state.forcedMonitor >= 0 ? "as read" : "the stored or the default display");
    }
}
} // namespace

PlayerStartupState& GetPlayerStartupState() { return s_State; }

void SetPlayerStartupObserver(const PlayerStartupObserver* observer) { s_Observer.Set(observer); }

void PlayerSleepBriefly() { Thread::SleepSeconds(0.01); }

ScreenDefaults GetProjectScreenDefaults()
{
    ScreenDefaults defaults;
    if (const PlayerSettings* settings = GetPlayerSettingsIfPresent())
    {
        defaults.width = settings->defaultScreenWidth;
        defaults.height = settings->defaultScreenHeight;
        defaults.fullscreen = settings->defaultIsFullScreen;
        defaults.nativeResolution = settings->defaultIsNativeResolution;
    }
    return defaults;
}

StartResolution SettleStartResolution(const PlayerStartupState& state, const ScreenDefaults& defaults)
{
    const String fullscreenKey(kFullscreenKey);
    const String widthKey(kWidthKey);
    const String heightKey(kHeightKey);
    const String monitorKey(kMonitorKey);
    StartResolution start;
    start.fullscreen = PlayerPrefs::GetInt(fullscreenKey, defaults.fullscreen ? 1 : 0) != 0;
    const bool native = start.fullscreen && defaults.nativeResolution;
    start.width = PlayerPrefs::GetInt(widthKey, defaults.width);
    start.height = PlayerPrefs::GetInt(heightKey, defaults.height);
    start.monitor = PlayerPrefs::GetInt(monitorKey, -1);

    if (state.forcedFullscreen >= 0)
        start.fullscreen = state.forcedFullscreen != 0;
    if (state.forcedWidth > 0)
        start.width = state.forcedWidth;
    if (state.forcedHeight > 0)
        start.height = state.forcedHeight;
    if (state.forcedMonitor >= 0)
        start.monitor = state.forcedMonitor;

    // A native full-screen project without a stored size starts at the desktop size.
    if (native && (!PlayerPrefs::HasKey(widthKey) || !PlayerPrefs::HasKey(heightKey)) && state.forcedWidth <= 0 && state.forcedHeight <= 0)
    {
        start.fullscreen = true;
        start.width = -1;
        start.height = -1;
    }
    WarnOfRefusedDisplayOptions(state, start);
    PlayerPrefs::SetInt(widthKey, start.width);
    PlayerPrefs::SetInt(heightKey, start.height);
    PlayerPrefs::SetInt(fullscreenKey, start.fullscreen ? 1 : 0);
    PlayerPrefs::SetInt(monitorKey, start.monitor);
    return start;
}

namespace
{
// Steps 1 to 14: the command line, the runtime, the display and device options, the log files
// and the window layer.
void StartFromCommandLine(int argc, char** argv, PlayerStartupState& state, LogFileOptions& logOptions)
{
    Step(1);
    SetupCommandLine(argc, argv);
    Step(2);
    InitializeRuntime();
    Step(3);
    SecondsSinceLaunch();
    Step(4);
    if (IsBatchMode())
        state.batchMode = true;
    Step(5);
    ReadDisplayOptions(state);
    Step(6);
    if (HasCommandLineOption(command_line::kNoGraphics))
    {
        state.noGraphics = true;
        state.batchMode = true;
    }
    Step(7);
    ParseGfxDeviceOptions();
    Step(8);
    state.singleInstance = HasCommandLineOption(command_line::kSingleInstance);

    // Steps 9 to 11: "nolog", "logfile" (opened now), "cleanedLogFile".
    Step(9);
    const bool cleanedLogOpened = OpenLogFilesFromCommandLine(logOptions);
    state.noLog = logOptions.noLog;
    Step(10);
    Step(11);
    if (!cleanedLogOpened)
        ExitAtOnce(kCleanedLogFailureExitStatus);
    // Said once the log file is open, so that the log holds them.
    WarnOfUnusableOptions();

    Step(12);
    state.popupWindow = HasCommandLineOption(command_line::kPopupWindow);
    Step(13);
    if (HasCommandLineOption(command_line::kForceWayland))
        setenv("SDL_VIDEODRIVER", "wayland", 1);
    Step(14);
    // Without graphics no display is needed: SDL's dummy video driver asks no display server
    // (whose client libraries complain of a missing XDG_RUNTIME_DIR), unless one is chosen.
    // An X display alone is tried and then offscreen drawing: SDL would otherwise go on to
    // Wayland, whose client library complains of XDG_RUNTIME_DIR, before drawing offscreen.
    bool offscreenAfterX = false;
    if (state.noGraphics)
        PreferSdlVideoDriver("dummy");
    else if (!HasDisplayServer() && PreferSdlVideoDriver("offscreen"))
        // SDL would otherwise probe every display server in turn, and Wayland's client library
        // prints its own complaint about XDG_RUNTIME_DIR; one line of ours says what happens.
        LogPrintf("No display (DISPLAY and WAYLAND_DISPLAY are unset): the window is drawn offscreen\n");
    else if (!HasWaylandDisplay())
        offscreenAfterX = PreferSdlVideoDriver("x11,offscreen");
    StartWindowLayer();
    if (offscreenAfterX && std::strcmp(GetSdlVideoDriver(), "offscreen") == 0)
        LogPrintf("The display DISPLAY=%s does not answer: the window is drawn offscreen\n", std::getenv("DISPLAY"));
    // In front of the window layer's SIGTERM and SIGINT handlers: a main thread that never
    // takes their quit request does not keep the process alive.
    InstallTerminationDeadline();
}

// Steps 15 to 25 and then 20: the executable's path, the data folder and its boot
// configuration, the scripting runtime, the plug-ins and the engine without graphics, and the
// single-instance lock. False when the player cannot go on, with the status it ends with.
bool StartEngineWithoutGraphics(int argc, char** argv, const PlayerEngineSteps& engine, PlayerStartupState& state, int& exitStatus)
{
    Step(15);
    String path = FindExecutablePath(argc > 0 ? argv[0] : nullptr);
    if (path.empty())
    {
        PrintEndOfStart("No path found");
        exitStatus = ReturnAfterCleanup(engine, kFailure);
        return false;
    }
    Step(16);
    path = SettleCurrentDirectory(path);
    Step(17);
    LogPrintf("Found path: %s\n", path.c_str());
    SetApplicationPath(path);

    Step(18);
    const String dataFolder = GetDataFolder();
    Step(19);
    BootConfigData& bootConfig = GetBootConfigData();
    const int optionCount = argc > 0 ? argc - 1 : 0;
    if (!bootConfig.InitFromFileFormatted(argv + 1, optionCount, "%s/%s", dataFolder.c_str(), "boot.config"))
    {
        MORIX_LOG_WARNING("no boot config - using default values");
        bootConfig.InitFromArgs(argv + 1, optionCount);
    }
    // The key counts by its presence: "single-instance=0" asks for the lock too.
    state.singleInstance = state.singleInstance || bootConfig.HasKey("single-instance");

    Step(21);
    if (state.noGraphics)
        SetForcedGfxRenderer(GfxDeviceRenderer::Null);
    Step(22);
    if (dataFolder.empty())
    {
        // The boot configuration's warning came first; the second line says where to put the data.
        const String expected = FormatString("There is no data folder\nExpected the data folder %s beside the executable (its name "
                                             "followed by \"_Data\"; or a folder \"Data\" or \"DataSource\" beside it), holding "
                                             "\"globalgamemanagers\" or \"data.morix3d\"\n",
                                             ExpectedDataFolder(path).c_str());
        LogPrintf("%s", expected.c_str());
        SayEndOfStartOnStandardError(expected.c_str());
        exitStatus = ReturnAfterCleanup(engine, kFailure);
        return false;
    }
    Step(23);
    if (!StartScriptingRuntime(argc, argv))
    {
        SayEndOfStartOnStandardError("Failed to load mono\n");
        exitStatus = ReturnAfterCleanup(engine, kFailure);
        return false;
    }
    Step(24);
    PreloadPlugins();
    Step(25);
    if (!InitializeEngineNoGraphics(engine, dataFolder))
    {
        PrintEndOfStart("Failed to initialize player");
        exitStatus = ReturnAfterCleanup(engine, kFailure);
        return false;
    }
    // Step 20, in the per-product folder the project settings name.
    Step(20);
    if (state.singleInstance && IsAnotherPlayerInstanceRunning())
    {
        SayEndOfStartOnStandardError("Player is already running\n");
        exitStatus = ReturnAfterCleanup(engine, 0);
        return false;
    }
    return true;
}

// Steps 26 to 32: the preferences, the default log file, the screen selector, the start
// resolution, the screen manager and the renderer, the engine's graphics and the window. False
// when the player cannot go on, with the status it ends with.
bool StartGraphics(const PlayerEngineSteps& engine, PlayerStartupState& state, const LogFileOptions& logOptions, int& exitStatus)
{
    Step(26);
    SyncPreferencesAfterSettings(state);
    Step(27);
    OpenDefaultLogFile(logOptions, GetPreferencesFolder());
    Step(28);
    if (!state.batchMode && !state.noGraphics)
        ShowScreenSelector(engine);
    Step(29);
    const StartResolution start = SettleStartResolution(state, GetProjectScreenDefaults());

    Step(30);
    if (!state.noGraphics)
    {
        SetGLContextVersion(GetForcedContextLevel());
        ScreenManagerLinux* screen = GetScreenManagerLinux();
        if (screen == nullptr || !screen->InitializeScreenManager(state.batchMode, start.width, start.height, start.fullscreen,
                                                                  start.monitor, state.popupWindow))
        {
            PrintEndOfStart("Failed to initialize ScreenManager");
            exitStatus = ReturnAfterCleanup(engine, kScreenManagerFailure);
            return false;
        }
        if (!ChooseRenderer())
            ExitAtOnce(kFailure);
    }
    Step(31);
    if (!InitializeEngineGraphics(engine, state.batchMode))
    {
        PrintEndOfStart("Failed to initialize player");
        exitStatus = ReturnAfterCleanup(engine, kFailure);
        return false;
    }
    Step(32);
    if (state.batchMode || state.noGraphics)
    {
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
            screen->SetupBatchModeScreen();
        // Without a window there is no stored resolution to apply, but the stored quality level
        // is read all the same: the managers awoke before the preferences file was read.
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->AwakeFromLoad(kAwakeModeDefault);
    }
    else
    {
        SetUpWindowContext();
        NotifyDisplaysToScripts();
        if (!SetupInitialScreenResolution(engine))
        {
            if (ScreenManagerLinux* screen = GetScreenManagerLinux())
                screen->RequestResolution(1024, 768, false, 0);
        }
    }
    ApplyScreenQualityOption(state);
    return true;
}
} // namespace

int PlayerEntry(int argc, char** argv, const PlayerEngineSteps& engine)
{
    PlayerStartupState& state = s_State;
    LogFileOptions logOptions;
    StartFromCommandLine(argc, argv, state, logOptions);
    int exitStatus = 0;
    if (!StartEngineWithoutGraphics(argc, argv, engine, state, exitStatus))
        return exitStatus;
    if (!StartGraphics(engine, state, logOptions, exitStatus))
        return exitStatus;
    Step(33);
    InitializeInputBackends();
    PlantRequestedEngineFaults();
    ArmRequestedQuitAtLoadStep();
    Step(34);
    LoadFirstScene(state, engine);
    Step(35);
    ApplyAutomationWebOption();
    Step(36);
    if (SDL_Window* window = GetMainWindow())
        RaiseWindow(window);
    Step(37);
    PlantRequestedTestFault();
    InstallRequestedTestTraces();
    RunMainLoop(state, engine);
    Step(38);
    // The engine's teardown releases device objects in the window layer's contexts: when the
    // quit sequence did not run it (a quit asked for before the main loop), it runs before the
    // window layer stops, not after.
    ShutdownEngineOnExit(engine);
    StopWindowLayer();
    PlayerPrefs::Sync();
    // A game that found itself unable to run as asked ends with the status its scripts chose.
    return ReturnAfterCleanup(engine, GetScriptsExitCode());
}
} // namespace morix
