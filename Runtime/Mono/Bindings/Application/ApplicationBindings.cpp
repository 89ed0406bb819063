/*
 * Native side of the script class MorixEngine.Application: small functions that turn script calls
 * into reads and writes of engine settings, managers and command line options, converting strings
 * and arrays on the way. Two tables generated from one list pair each script name with its
 * function, and RegisterApplicationBindings hands both to the scripting runtime. Functions that
 * fetch a manager or settings object which may be absent test the pointer and answer a default
 * such as false, 0 or an empty text. Log messages travel the opposite way, from the engine's log
 * callback into managed code, and only while SetLogCallbackDefined has that forwarding switched
 * on.
 */
#include "Runtime/Mono/Bindings/Application/ApplicationBindings.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Platform/ForceCrash.h"
#include "Foundation/Platform/ProcessLauncher.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Settings/ApplicationIdentity.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Platform/Linux/SystemFacts.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
namespace
{
constexpr int32_t kInternetReachableViaLocalAreaNetwork = 2;

// The length is passed along with the pointer, so the end of the text does not depend on a
// terminating zero.
MonoString* Text(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length())); }

// ---- Fixed answers.

bool Never() { return false; }
int32_t StreamedBytes() { return 0; }
MonoString* SrcValue() { return nullptr; }
MonoString* EmptyText() { return NewManagedString(""); }
bool HasUserAuthorization(int32_t) { return true; }
// Every mode is granted already: the request is done when it is made.
MonoObject* RequestUserAuthorization(int32_t) { return CreateCompletedScriptAsyncOperation(); }
int32_t Platform() { return GetRuntimePlatform(); }
// A constant answer; no network state is queried.
int32_t InternetReachability() { return kInternetReachableViaLocalAreaNetwork; }
// The name is not looked at, so any name answers 1, while the variant by index below checks the
// range.
float StreamProgressForLevelByName(MonoString*) { return 1.0f; }

int32_t InstallMode()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetInstallMode() : 0;
}

int32_t SandboxType()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetSandboxType() : 0;
}

// ---- The quit request: both flags of the InputManager, which the main loop polls.

void Quit()
{
    // Only a flag is set and the call returns to the script, which therefore keeps running;
    // CancelQuit clears the same flag.
    if (InputManager* input = InputManagerInstance())
        input->SetShouldQuit(true);
}

void CancelQuit()
{
    if (InputManager* input = InputManagerInstance())
        input->SetShouldQuit(false);
}

// ---- Loading and the build's scenes.

bool IsLoadingLevel()
{
    // A missing queue counts as not loading, so the question can be asked before the queue exists.
    PreloadQueue* queue = GetPreloadQueuePtr();
    return queue != nullptr && queue->IsLoading();
}

int32_t SceneCount()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

// With 3 scenes, levels 0 to 2 answer 1, while -1 and 3 answer 0. Without build settings the count
// is 0, so no level is in range.
float StreamProgressForLevel(int32_t level) { return level >= 0 && level < SceneCount() ? 1.0f : 0.0f; }
bool CanStreamedLevelBeLoaded(int32_t level) { return level >= 0 && level < SceneCount(); }

// A scene the build settings list; this player has no asset bundles to provide others.
bool CanStreamedLevelBeLoadedByName(MonoString* name)
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    return settings != nullptr && settings->FindSceneIndex(ConvertManagedStringArgument(name)) >= 0;
}

bool IsPlaying() { return IsPlayModeActive(); }

bool IsFocused()
{
    // Both the hook table and the single hook may be absent; the player then counts as not
    // focused.
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    return hooks != nullptr && hooks->IsPlayerFocused != nullptr && hooks->IsPlayerFocused();
}

MonoArray* GetBuildTags()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    // A count of 0 for missing settings also protects the loop below, which dereferences settings
    // without a test of its own.
    const size_t count = settings != nullptr ? settings->buildTags.size() : 0;
    // The array is new on each call and holds references, hence the element size of a pointer.
    // Changes a script makes to it reach the settings only through SetBuildTags.
    MonoArray* array = NewManagedArray(g_ScriptingRuntime.mono_get_string_class(), sizeof(void*), count);
    for (size_t i = 0; i < count; ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), reinterpret_cast<MonoObject*>(Text(settings->buildTags[i])));
    return array;
}

void SetBuildTags(MonoArray* tags)
{
    BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings == nullptr)
        return;
    const int32_t count = ManagedArrayLength(tags);
    // The whole list is replaced, not extended: 3 old tags and an array of 1 leave a single tag.
    // The strings are converted to engine strings, so the settings hold no managed references.
    settings->buildTags.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        settings->buildTags[static_cast<size_t>(i)] =
            ManagedStringToEngineString(reinterpret_cast<MonoString*>(ManagedArrayObjectElement(tags, i)));
}

MonoString* BuildGUID()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    // Without build settings a default-constructed GUID is formatted, so the script receives a
    // text and not null.
    return Text(FormatGUIDHex(settings != nullptr ? settings->buildGUID : GUID()));
}

// ---- Run in background: the player setting; switching it on resumes a paused player.

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->runInBackground;
}

void SetRunInBackground(bool run)
{
    PlayerSettings* settings = GetPlayerSettingsIfPresent();
    // An unchanged value returns early, so setting true twice does not call the pause hook a
    // second time.
    if (settings == nullptr || settings->runInBackground == run)
        return;
    settings->runInBackground = run;
    const PlayerFocusHooks* hooks = GetPlayerFocusHooks();
    // The setting is stored before the hook runs, so code reached through the hook already reads
    // the new value. Switching it off only stores the value; the player is not paused here.
    if (run && hooks != nullptr && hooks->SetPlayerPause != nullptr)
        hooks->SetPlayerPause(kPlayerRunning, true);
}

// ---- Command line.

bool IsBatchmode() { return IsBatchMode(); }
// The wrapper has a name of its own because one equal to the engine function's would get in the
// way of the unqualified call inside it.
bool IsTestRunCall() { return IsTestRun(); }
bool IsHumanControllingUsCall() { return IsHumanControllingUs(); }
// The converted string is a temporary that lives until the end of the full expression, so its
// c_str() stays valid during the call.
bool HasARGV(MonoString* name) { return HasCommandLineOptionNamed(ConvertManagedStringArgument(name).c_str()); }
MonoString* GetValueForARGV(MonoString* name) { return Text(GetCommandLineOptionValueNamed(ConvertManagedStringArgument(name).c_str())); }

void DontDestroyOnLoadCall(MonoObject* object)
{
    // A null reference, or a managed object without a native pointer, is ignored without a
    // message. The static_cast relies on the stored pointer being that of an Object.
    Object* native = object != nullptr ? static_cast<Object*>(GetManagedObjectNativePointer(object)) : nullptr;
    SceneManager* scenes = GetSceneManagerPtr();
    if (native != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(native);
}

// ---- Paths, versions and the project's identity.

template<String (*Read)()>
MonoString* Path()
{
    // The reader is a template argument and not a parameter, so each instantiation is a plain
    // function without arguments, whose address can stand in a function table.
    return Text(Read());
}

// These readers return references into the settings object; SettingsText makes a managed string
// from them at once and keeps none.
const String& AbsoluteURL(const PlayerSettings& settings) { return settings.absoluteURL; }
const String& ProductName(const PlayerSettings& settings) { return settings.productName; }
const String& CompanyName(const PlayerSettings& settings) { return settings.companyName; }
const String& CloudProjectId(const PlayerSettings& settings) { return settings.cloudProjectId; }

template<const String& (*Read)(const PlayerSettings&)>
MonoString* SettingsText()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? Text(Read(*settings)) : NewManagedString("");
}

bool SubmitAnalytics()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->GetSubmitAnalytics();
}

MonoString* MorixVersion() { return NewManagedString(GetEngineVersionString()); }

template<String (ApplicationInfo::*Read)() const>
MonoString* InfoText()
{
    const ApplicationInfo* info = GetApplicationInfo();
    // The reader returns its String by value; the temporary lasts until Text has built the managed
    // string from it.
    return info != nullptr ? Text((info->*Read)()) : NewManagedString("");
}
MonoString* Version() { return InfoText<&ApplicationInfo::GetVersion>(); }
MonoString* InstallerName() { return InfoText<&ApplicationInfo::GetInstallerName>(); }
MonoString* Identifier() { return InfoText<&ApplicationInfo::GetIdentifier>(); }

bool RequestAdvertisingIdentifierAsync(MonoObject* callback)
{
    AdvertisingIdentifierManager* manager = GetAdvertisingIdentifierManager();
    // False also means that no manager was there to take the request; the callback is then not
    // passed on to anyone.
    return manager != nullptr && manager->RequestAdvertisingIdentifierAsync(callback);
}

void OpenURLCall(MonoString* url) { OpenURL(ConvertManagedStringArgument(url)); }

void ExternalCall(MonoString* script)
{
    const String text = ConvertManagedStringArgument(script);
    // The script text is only logged, not run. It goes in as an argument of "%s", so percent signs
    // within it are printed and not read as format codes.
    PostLogMessageFormat(kLogModeInfo, 0, MORIX_SOURCE_FILE, __LINE__, "External Call: %s", text.c_str());
}

void Unload() { MORIX_LOG_WARNING("Application.Unload is only supported on iOS, Android and Windows Store apps."); }

void ForceCrashCall(ForcedCrashMode mode) { ForceCrash(mode); }

int32_t SystemLanguage() { return morix::GetSystemLanguage(); }

// This pair is fixed to the plain log type; the pair below takes the log type from the script.
int32_t GetPlainStackTraceLogType() { return GetStackTraceType(kLogTypeLog); }
void SetPlainStackTraceLogType(StackTraceLogType mode) { SetStackTraceType(kLogTypeLog, mode); }
int32_t GetStackTraceLogTypeCall(int32_t logType) { return GetStackTraceType(logType); }
void SetStackTraceLogTypeCall(int32_t logType, StackTraceLogType mode) { SetStackTraceType(logType, mode); }

int32_t GetBackgroundLoadingPriority() { return GetPreloadQueue().GetBackgroundLoadingPriority(); }
void SetBackgroundLoadingPriority(int32_t priority)
{
    // The number from the script is cast as it is, so scripts and Thread::PriorityClass have to
    // agree on the values; renumbering the enum would change what a script's number means.
    GetPreloadQueue().SetBackgroundLoadingPriority(static_cast<Thread::PriorityClass>(priority));
}

// ---- Log forwarding.

// Managed code only while a scripting manager has the engine's assemblies. Another thread is
// attached for the call (counted, so a thread already attached stays so).
void ForwardLogToScripts(const LogRecord& record, LogType type, bool isMainThread)
{
    // Messages can arrive while no scripting manager exists or its assemblies are not loaded; they
    // are then skipped for scripts, since there is no managed method to call.
    if (GetMonoManagerInstance() == nullptr || GetEngineMethodIfLoaded(kEngineMethodApplicationCallLogCallback) == nullptr)
        return;
    // Both tests have to agree. A record marked as coming from another thread may be delivered on
    // the main thread, and attaching there would be followed by a detach of the main thread. The
    // result is kept in a constant so that the attach and the detach below stay paired.
    const bool attach = !isMainThread && !CurrentThreadIsMainThread();
    if (attach)
        AttachThreadToScripting(GetRootManagedDomain());
    // A missing stack trace is sent as an empty text, so the managed side gets a string in either
    // case.
    InvokeApplicationCallLogCallback::Invoke(record.message, record.stackTrace != nullptr ? record.stackTrace : "", type, isMainThread);
    if (attach)
        DetachThreadFromScripting();
}

// clang-format off
const char* const kApplicationNames[] = {
#define MORIX_APPLICATION_BINDING(method, function) "MorixEngine.Application::" #method,
#include "Runtime/Mono/Bindings/Application/ApplicationBindings.inc"
#undef MORIX_APPLICATION_BINDING
    nullptr,
};
// Built from the same list as the names, so index i means the same binding in both tables and a
// new entry in the list reaches both. The names end with a null entry and the functions do not: 3
// bindings give 4 names and 3 functions, which is the + 1 in the assertion. The cast to a plain
// pointer drops the signature, so the compiler cannot check it against the script declaration.
const void* const kApplicationFunctions[] = {
#define MORIX_APPLICATION_BINDING(method, function) reinterpret_cast<const void*>(&function),
#include "Runtime/Mono/Bindings/Application/ApplicationBindings.inc"
#undef MORIX_APPLICATION_BINDING
};
// clang-format on
static_assert(sizeof(kApplicationNames) / sizeof(kApplicationNames[0]) ==
                  sizeof(kApplicationFunctions) / sizeof(kApplicationFunctions[0]) + 1,
              "one function per name");
} // namespace

void SetLogCallbackDefined(bool defined)
{
    auto& callbacks = GetEngineCallbacks().log;
    // Registering uniquely makes repeated calls with true harmless: a message is still forwarded
    // once, and a single call with false ends it.
    if (defined)
        callbacks.RegisterUnique(&ForwardLogToScripts);
    else
        callbacks.Unregister(&ForwardLogToScripts);
}

// Asks the callback list itself, so there is no separate flag that could fall out of step with the
// registration.
bool IsLogCallbackDefined() { return GetEngineCallbacks().log.Contains(&ForwardLogToScripts); }

// Registers the script-callable functions only; log forwarding stays off until
// SetLogCallbackDefined(true) is called.
void RegisterApplicationBindings() { RegisterInternalCallTable(kApplicationNames, kApplicationFunctions); }
} // namespace morix
