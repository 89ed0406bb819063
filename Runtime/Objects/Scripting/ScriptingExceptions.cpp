/*
 * Turns a printf-style call from a scripting binding into a managed exception. The public
 * functions differ only in the exception class they name; they open their argument list and share
 * one helper, which formats the text and picks between the runtime's hook and the log.
 */
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <cstdarg>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

namespace morix
{
namespace
{
void RaiseFormatted(const char* exceptionClass, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageSize];
    FormatToBufferV(message, sizeof(message), format, arguments);
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    // Both checks are needed: the hook table may be absent, and a table may leave this hook null.
    if (hooks != nullptr && hooks->raiseException != nullptr)
    {
        // The text lives in this stack frame, so a hook that needs it after the call has to copy
        // it.
        hooks->raiseException(exceptionClass, message);
        return;
    }
    MORIX_LOG_ERROR("%s: %s", exceptionClass, message);
}
} // namespace

void ThrowArgumentException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseFormatted("ArgumentException", format, arguments);
    va_end(arguments);
}

void ThrowEngineException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseFormatted("MorixException", format, arguments);
    va_end(arguments);
}

void ThrowManagedException(const char* exceptionClass, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseFormatted(exceptionClass, format, arguments);
    va_end(arguments);
}
} // namespace morix
