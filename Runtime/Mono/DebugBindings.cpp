// The internal calls of "MorixEngine.Debug" and "MorixEngine.DebugLogHandler": script messages
// and exceptions enter the log entry point here, so that they reach the log file, the cleaned
// log and the log callbacks (the exception reporter among them). Any managed thread may log;
// the context object's instance ID is read on the main thread only.

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/BindingRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedObjects.h"
#include "Runtime/Mono/ManagedStrings.h"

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

// clang-format off
const char* const kDebugCallNames[] = {
    "MorixEngine.DebugLogHandler::Internal_Log",
    "MorixEngine.DebugLogHandler::Internal_LogException",
    nullptr,
};
const void* const kDebugCallFunctions[] = {
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log),
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_LogException),
    nullptr,
};
// clang-format on
} // namespace

void RegisterDebugBindings() { RegisterInternalCallTable(kDebugCallNames, kDebugCallFunctions); }
} // namespace morix
