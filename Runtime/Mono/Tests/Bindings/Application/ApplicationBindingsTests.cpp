// MorixEngine.Application through the real runtime, driven by the fixtures' ApplicationScripts:
// one row per fixed answer, the quit flags, the build's scenes and tags, the command line,
// the settings and the log forwarding (from the main thread and from a thread the runtime has
// never seen).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Mono/Bindings/Application/ApplicationBindings.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Calls methods of the managed class named here and compares the text they return with the state
// of the native side. Get, Set and Call pack their arguments for that class, while the fixture
// installs player and build settings which the tests change directly and read back through
// scripts, or the other way round. The command line, target frame rate, focus hooks and stack
// trace types belong to the whole process, so a test that changes them puts them back before it
// ends. The log forwarding test stands apart from the fixture and brings its own scripting
// manager.
constexpr const char kScripts[] = "ApplicationScripts";

std::string Get(const char* property)
{
    void* arguments[] = {NewManagedString(property)};
    return test::CallForString(kScripts, "Get", arguments);
}

std::string Set(const char* property, int32_t value)
{
    // A reference argument is passed as the object pointer itself, a value type as the address of
    // its bytes. The script sets the property and answers with text, so Set("targetFrameRate", 30)
    // gives "30".
    void* arguments[] = {NewManagedString(property), &value};
    return test::CallForString(kScripts, "Set", arguments);
}

// The runtime looks up just one managed method, Call; the name given here is merely its first
// argument. All three arguments are passed even when the chosen action uses none of them, because
// the managed signature is fixed.
std::string Call(const char* method, int32_t number = 0, const char* text = "")
{
    void* arguments[] = {NewManagedString(method), &number, NewManagedString(text)};
    return test::CallForString(kScripts, "Call", arguments);
}

// Fills the manager slots for player and build settings on top of the input manager setup.
// settings and build are plain pointers to what made created, for the tests to edit directly.
class ApplicationBindings : public test::InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        settings = made.InstallPlayerSettings();
        build = made.Make<BuildSettings>();
        SetGameManagerByIndex(kManagerSlotBuildSettings, build);
        // The order of these two gives the scenes their indices: Menu is 0 and Level is 1, so 2 is
        // the first index out of range.
        build->scenes.push_back(String("Assets/Scenes/Menu.morix"));
        build->scenes.push_back(String("Assets/Scenes/Level.morix"));
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown, so the slots let go of both managers before
        // made goes away; otherwise they would point at dead objects in between.
        SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
        SetGameManagerByIndex(kManagerSlotPlayerSettings, nullptr);
        InputManagerTest::TearDown();
    }

    test::MadeManagers made;
    PlayerSettings* settings = nullptr;
    BuildSettings* build = nullptr;
};

TEST_F(ApplicationBindings, FixedAnswersOfThisPlatform)
{
    struct Row
    {
        const char* property;
        const char* expected;
    };
    // Naming Row in each element lets the loop deduce the list's type. An absent string and an
    // empty one differ: srcValue reads as the text "null", webSecurityHostUrl as "". isFocused is
    // False because no focus hooks are installed here; a later test installs some and reads True.
    for (const Row& row : {Row{"isEditor", "False"}, Row{"isWebPlayer", "False"}, Row{"streamedBytes", "0"}, Row{"srcValue", "null"},
                           Row{"webSecurityEnabled", "False"}, Row{"webSecurityHostUrl", ""}, Row{"platform", "13"},
                           Row{"internetReachability", "2"}, Row{"installMode", "0"}, Row{"sandboxType", "0"}, Row{"isFocused", "False"}})
        EXPECT_EQ(Get(row.property), row.expected) << row.property;
    EXPECT_EQ(Call("HasUserAuthorization", 1), "True");
    // By name the progress is 1 even for a scene that the build does not have, whereas an index
    // out of range gives 0 in the table of scenes further down.
    EXPECT_EQ(Call("GetStreamProgressForLevelByName", 0, "anything"), "1");
    EXPECT_EQ(Call("DontDestroyOnLoad"), "ignored");
}

// Every mode is granted: the request's operation is done, and nothing keeps it once the
// script lets it go.
TEST_F(ApplicationBindings, RequestUserAuthorizationGivesAnOperationThatIsDone)
{
    // The text is compared right after the request, with no frame run in between, so the operation
    // must be complete from the start.
    for (int32_t mode : {0, 1, 2})
    {
        void* arguments[] = {&mode};
        EXPECT_EQ(test::CallForString(kScripts, "RequestUserAuthorization", arguments), "MorixEngine.AsyncOperation True 1 completed")
            << mode;
    }
    // Made on a thread of its own, whose stack goes with it, so that a conservative scan of
    // this thread's stack cannot keep the operation alive.
    std::thread requester([] {
        // A thread has to be attached to the runtime before it runs managed code, and it detaches
        // again before it ends.
        AttachThreadToScripting(GetRootManagedDomain());
        test::CallTestMethod(kScripts, "RequestAndWatch");
        DetachThreadFromScripting();
    });
    requester.join();
    bool alive = true;
    // Asks up to ten times and stops at the first false, since a garbage collector does not
    // promise to free an object on the first attempt.
    for (int pass = 0; pass < 10 && alive; ++pass)
        alive = *static_cast<bool*>(UnboxManagedValue(test::CallTestMethod(kScripts, "IsRequestAlive")));
    EXPECT_FALSE(alive);
}

TEST_F(ApplicationBindings, QuitSetsBothFlagsAndCancelQuitClearsThem)
{
    Call("Quit");
    EXPECT_TRUE(input->GetShouldQuit());
    EXPECT_TRUE(input->IsQuitRequested());
    Call("CancelQuit");
    EXPECT_FALSE(input->IsQuitRequested());
    // GetShouldQuit is checked for false only after this call, so by the end both flags have been
    // seen set and then cleared.
    Call("QuitThenCancel");
    EXPECT_FALSE(input->GetShouldQuit());
}

TEST_F(ApplicationBindings, TheBuildsScenesAndTags)
{
    struct Row
    {
        const char* method;
        int32_t number;
        const char* text;
        const char* expected;
    };
    // With two scenes, -1 and 2 lie just outside the valid indices. A name matches either the bare
    // file name, as "Level" does, or the full path. The BuildTags rows send tags separated by
    // commas and get them back joined by bars.
    const Row rows[] = {
        {"CanStreamedLevelBeLoaded", -1, "", "False"},
        {"CanStreamedLevelBeLoaded", 2, "", "False"},
        {"CanStreamedLevelBeLoaded", 1, "", "True"},
        {"GetStreamProgressForLevel", 0, "", "1"},
        {"GetStreamProgressForLevel", 2, "", "0"},
        {"CanStreamedLevelBeLoadedByName", 0, "Level", "True"},
        {"CanStreamedLevelBeLoadedByName", 0, "Assets/Scenes/Menu.morix", "True"},
        {"CanStreamedLevelBeLoadedByName", 0, "Missing", "False"},
        {"BuildTags", 0, "alpha,beta", "alpha|beta"},
        {"BuildTags", 0, "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Call(row.method, row.number, row.text), row.expected) << row.method << " " << row.number << " " << row.text;
    Call("BuildTags", 0, "one");
    // One tag after the earlier rows sent two and then none: setting the tags replaces the list
    // and does not append to it. The check is fatal because the next line reads the first element.
    ASSERT_EQ(build->buildTags.size(), 1u);
    EXPECT_EQ(build->buildTags[0], String("one"));

    // The leading zero digit and the zero word would show up a formatter that drops zeros: four
    // words of eight hex digits must give 32 characters.
    build->buildGUID = GUID(0x01234567, 0x89abcdef, 0, 0xffffffff);
    EXPECT_EQ(Get("buildGUID"), FormatGUIDHex(build->buildGUID).c_str());
    EXPECT_EQ(Get("buildGUID").size(), 32u);
    EXPECT_EQ(Get("isLoadingLevel"), "False");
}

TEST_F(ApplicationBindings, CommandLineOptionsAndTheirValues)
{
    // The command line is shared by the whole process, so it is saved here and restored at the
    // end. The checks in between are all EXPECTs, which do not return early, so a failing row
    // still reaches the restore.
    const int savedCount = GetArgc();
    const char* const* savedArguments = GetArgv();
    const char* arguments[] = {"player", "-quit-after-frames", "600", "-flag", "-Number", "-3"};
    SetupCommandLine(6, arguments);
    struct Row
    {
        const char* method;
        const char* option;
        const char* expected;
    };
    // Options are named without their dash and match whatever the case: "FLAG" finds -flag and
    // "number" finds -Number. The value is the next argument unless that is an option itself, so
    // -flag, followed by -Number, has none. A dash before a digit is a value, hence "[-3]". The
    // brackets make an empty value visible.
    const Row rows[] = {
        {"HasARGV", "quit-after-frames", "True"}, {"HasARGV", "FLAG", "True"},
        {"HasARGV", "missing", "False"},          {"GetValueForARGV", "quit-after-frames", "[600]"},
        {"GetValueForARGV", "flag", "[]"},        {"GetValueForARGV", "missing", "[]"},
        {"GetValueForARGV", "number", "[-3]"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Call(row.method, 0, row.option), row.expected) << row.method << " " << row.option;
    EXPECT_EQ(Get("isBatchmode"), "False");
    SetupCommandLine(savedCount, savedArguments);
}

// The hooks are plain function pointers and cannot carry state, so the recorder writes to a
// variable at namespace scope, which the test clears before use.
std::vector<std::string> s_Pauses;
void RecordPause(PlayerPauseState state, bool notify) { s_Pauses.push_back(std::to_string(state) + (notify ? " notify" : "")); }
bool Focused() { return true; }
// Filled by position: only the pause and focus hooks are set, and the others stay null.
const PlayerFocusHooks kFocusHooks = {nullptr, &RecordPause, nullptr, nullptr, &Focused};

TEST_F(ApplicationBindings, SettingsFocusAndFrameRate)
{
    settings->productName = String("Game");
    settings->companyName = String("Maker");
    settings->cloudProjectId = String("cloud-id");
    settings->absoluteURL = String("https://example.invalid/game");
    struct Row
    {
        const char* property;
        // Holds its own copy of the text, because several rows are built from temporaries, such as
        // the result of std::to_string, whose pointer would be dead once the table is made.
        std::string expected;
    };
    const Row rows[] = {
        {"productName", "Game"},
        {"companyName", "Maker"},
        {"cloudProjectId", "cloud-id"},
        {"absoluteURL", "https://example.invalid/game"},
        {"submitAnalytics", settings->GetSubmitAnalytics() ? "True" : "False"},
        {"morixVersion", GetEngineVersionString()},
        {"dataPath", GetDataPath().c_str()},
        {"streamingAssetsPath", GetStreamingAssetsPath().c_str()},
        {"persistentDataPath", GetPersistentDataPath().c_str()},
        {"temporaryCachePath", GetTemporaryCachePath().c_str()},
        {"systemLanguage", std::to_string(GetSystemLanguage())},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Get(row.property), row.expected) << row.property;

    EXPECT_EQ(Get("targetFrameRate"), "-1");
    EXPECT_EQ(Set("targetFrameRate", 30), "30");
    EXPECT_EQ(GetTargetFrameRate(), 30);
    // A negative rate comes back as it was given and is not changed to -1.
    EXPECT_EQ(Set("targetFrameRate", -5), "-5");
    SetTargetFrameRate(-1);

    // Switching run-in-background on resumes a paused player; the same value changes nothing.
    s_Pauses.clear();
    SetPlayerFocusHooks(&kFocusHooks);
    // Written straight to the settings, so the script's first call is a real change from false to
    // true.
    settings->runInBackground = false;
    EXPECT_EQ(Set("runInBackground", 1), "True");
    EXPECT_TRUE(settings->runInBackground);
    EXPECT_EQ(Set("runInBackground", 1), "True");
    EXPECT_EQ(Set("runInBackground", 0), "False");
    // Three calls leave one record: false to true resumes, true to true is no change, and true to
    // false does not call the pause hook.
    EXPECT_EQ(s_Pauses, std::vector<std::string>{"0 notify"});
    EXPECT_EQ(Get("isFocused"), "True");
    // Taken out again, so that later tests neither record pauses nor read as focused.
    SetPlayerFocusHooks(nullptr);

    EXPECT_EQ(Set("stackTraceLogType", 0), "0");
    EXPECT_EQ(Set("stackTraceLogType", 1), "1");
    EXPECT_EQ(Call("SetStackTraceLogType", kLogTypeWarning), "2");
    EXPECT_EQ(Call("GetStackTraceLogType", kLogTypeWarning), "2");
    // These settings outlive the test, so the defaults are restored for whatever logs next.
    ResetStackTraceTypesToDefaults();
}

TEST_F(ApplicationBindings, LoggedLinesOfTheLegacyCalls)
{
    test::LogCapture capture;
    Call("ExternalCall", 0, "alert('x')");
    Call("Unload");
    EXPECT_EQ(Call("ForceCrash", 1), "returned");
    EXPECT_EQ(Call("ForceCrash", 9), "returned");
    const std::vector<test::CapturedRecord>& records = capture.Records();
    // Four calls but three records: the two ForceCrash calls, which both return to the script,
    // leave a single error between them.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "External Call: alert('x')");
    EXPECT_EQ(records[0].type, kLogTypeLog);
    EXPECT_EQ(records[1].message, "Application.Unload is only supported on iOS, Android and Windows Store apps.");
    EXPECT_EQ(records[1].type, kLogTypeWarning);
    EXPECT_EQ(records[2].message, "Intentionally caused fatal error");
    EXPECT_EQ(records[2].type, kLogTypeError);
}

// Two listeners register the forwarding callback once; removing them removes it. A record
// posted from a thread the runtime has never seen reaches the threaded listener, the thread
// attached for the call and detached after.
TEST(ApplicationLogCallback, ForwardsRecordsToScriptsFromAnyThread)
{
    test::ScopedScriptingManager scripting;
    // Other parts may listen to the log as well, so the test compares with this count and not with
    // zero.
    const uint32_t before = GetEngineCallbacks().log.GetCount();
    test::CallTestMethod(kScripts, "Listen");
    EXPECT_TRUE(IsLogCallbackDefined());
    EXPECT_EQ(GetEngineCallbacks().log.GetCount(), before + 1);
    // The result is dropped: reading Logs also empties it, so lines collected before this point do
    // not count below.
    test::CallForString(kScripts, "Logs");

    const int32_t attached = GetAttachedScriptingThreadCount();
    MORIX_LOG_WARNING("from the main thread");
    // Joined at once, so the worker's line is complete, and last, before the script's list is
    // read.
    std::thread([] { MORIX_LOG_WARNING("from a worker"); }).join();
    // The main-thread event has its handler twice.
    EXPECT_EQ(test::CallForString(kScripts, "Logs"), "Warning: from the main thread\n"
                                                     "Warning: from the main thread\n"
                                                     "threaded Warning: from the main thread\n"
                                                     "threaded Warning: from a worker");
    EXPECT_EQ(GetAttachedScriptingThreadCount(), attached) << "the worker left no attachment behind";

    test::CallTestMethod(kScripts, "StopListening");
    EXPECT_FALSE(IsLogCallbackDefined());
    EXPECT_EQ(GetEngineCallbacks().log.GetCount(), before);
    MORIX_LOG_WARNING("nobody listens");
    EXPECT_EQ(test::CallForString(kScripts, "Logs"), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
