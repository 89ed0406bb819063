// The internal calls of "MorixEngine.Debug" and "MorixEngine.DebugLogHandler": script messages
// and exceptions enter the log entry point here, so that they reach the log file, the cleaned
// log and the log callbacks (the exception reporter among them). Any managed thread may log;
// the context object's instance ID is read on the main thread only. The other Debug calls
// reach the developer console of the immediate-mode GUI module (none without it), the build
// settings and the log file; the drawing, breaking and diagnostic-switch calls do nothing in
// the player.

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
// The binding's own source position, which Warning and Error lines carry in their trailer.
constexpr const char kDebugBindingsFile[] = "artifacts/generated/common/runtime/DebugBindings.gen";
constexpr int32_t kInternalLogLine = 51;

// The managed LogType: 0 Error, 1 Assert, 2 Warning, 3 Log, 4 Exception; any other value logs
// as an assert.
LogMode ModeOfManagedLogType(int32_t logType)
{
    LogMode mode;
    switch (logType)
    {
        case 0: mode = kLogModeScriptError; break;
        case 2: mode = kLogModeWarning; break;
        case 3: mode = kLogModeScriptLog; break;
        case 4: mode = kLogModeException; break;
        default: mode = kLogModeScriptAssert; break;
    }
    return mode | kLogModeFromScript;
}

int32_t ContextInstanceID(MonoObject* context)
{
    if (context == nullptr || !CurrentThreadIsMainThread())
        return 0;
    const auto* object = static_cast<const Object*>(GetManagedObjectNativePointer(context));
    return object != nullptr ? object->GetInstanceID() : 0;
}

void DebugLogHandler_Internal_Log(int32_t logType, MonoString* message, MonoObject* context)
{
    const String text = ConvertManagedStringArgument(message);
    PostLogMessage(text.c_str(), 0, kDebugBindingsFile, kInternalLogLine, ModeOfManagedLogType(logType), ContextInstanceID(context), 0, 0);
}

void DebugLogHandler_Internal_LogException(MonoException* exception, MonoObject* context)
{
    LogManagedException(exception, ContextInstanceID(context), nullptr, true);
}

// The managed signatures: DrawLine (ref Vector3, ref Vector3, ref Color, float, bool),
// GetDiagnosticSwitches (object list), GetDiagnosticSwitch (string), SetDiagnosticSwitch
// (string, object, bool).
void Debug_INTERNAL_CALL_DrawLine(void*, void*, void*, float, bool) {}
void Debug_Break() {}
void Debug_DebugBreak() {}
void Debug_GetDiagnosticSwitches(MonoObject*) {}
MonoObject* Debug_GetDiagnosticSwitch(MonoString*) { return nullptr; }
void Debug_SetDiagnosticSwitch(MonoString*, MonoObject*, bool) {}

void Debug_ClearDeveloperConsole()
{
    const IMGUIModuleInterface* imgui = GetIMGUIInterface();
    if (imgui != nullptr && imgui->ClearDeveloperConsole != nullptr)
        imgui->ClearDeveloperConsole();
}

bool Debug_get_developerConsoleVisible()
{
    const IMGUIModuleInterface* imgui = GetIMGUIInterface();
    return imgui != nullptr && imgui->GetDeveloperConsoleVisible != nullptr && imgui->GetDeveloperConsoleVisible();
}

// Any non-zero byte is true.
void Debug_set_developerConsoleVisible(uint8_t visible)
{
    const IMGUIModuleInterface* imgui = GetIMGUIInterface();
    if (imgui != nullptr && imgui->SetDeveloperConsoleVisible != nullptr)
        imgui->SetDeveloperConsoleVisible(visible != 0);
}

bool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    return settings != nullptr && settings->isDebugBuild;
}

void Debug_OpenConsoleFile() { OpenLogFileExternally(); }

// clang-format off
const char* const kDebugCallNames[] = {
    "MorixEngine.DebugLogHandler::Internal_Log",
    "MorixEngine.DebugLogHandler::Internal_LogException",
    "MorixEngine.Debug::INTERNAL_CALL_DrawLine",
    "MorixEngine.Debug::Break",
    "MorixEngine.Debug::DebugBreak",
    "MorixEngine.Debug::GetDiagnosticSwitches",
    "MorixEngine.Debug::GetDiagnosticSwitch",
    "MorixEngine.Debug::SetDiagnosticSwitch",
    "MorixEngine.Debug::ClearDeveloperConsole",
    "MorixEngine.Debug::get_developerConsoleVisible",
    "MorixEngine.Debug::set_developerConsoleVisible",
    "MorixEngine.Debug::get_isDebugBuild",
    "MorixEngine.Debug::OpenConsoleFile",
    nullptr,
};
const void* const kDebugCallFunctions[] = {
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log),
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_LogException),
    reinterpret_cast<const void*>(&Debug_INTERNAL_CALL_DrawLine),
    reinterpret_cast<const void*>(&Debug_Break),
    reinterpret_cast<const void*>(&Debug_DebugBreak),
    reinterpret_cast<const void*>(&Debug_GetDiagnosticSwitches),
    reinterpret_cast<const void*>(&Debug_GetDiagnosticSwitch),
    reinterpret_cast<const void*>(&Debug_SetDiagnosticSwitch),
    reinterpret_cast<const void*>(&Debug_ClearDeveloperConsole),
    reinterpret_cast<const void*>(&Debug_get_developerConsoleVisible),
    reinterpret_cast<const void*>(&Debug_set_developerConsoleVisible),
    reinterpret_cast<const void*>(&Debug_get_isDebugBuild),
    reinterpret_cast<const void*>(&Debug_OpenConsoleFile),
    nullptr,
};
// clang-format on
} // namespace

void RegisterDebugBindings() { RegisterInternalCallTable(kDebugCallNames, kDebugCallFunctions); }
} // namespace morix
