#pragma once
// The exceptions scripting bindings raise into the calling script. The message is formatted
// into a buffer of kScriptingExceptionMessageSize bytes (longer text is cut) and handed to
// the scripting runtime, which does not return to the binding. Without a runtime (or with one
// that returns, as test runtimes do) the exception is logged as an error and the call returns:
// callers follow it with their neutral result.
//
// Threads: the thread that runs the calling script.

#include <cstddef>

namespace morix
{
constexpr size_t kScriptingExceptionMessageSize = 5120;

void ThrowArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The engine's own "MorixException".
void ThrowEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Any managed exception class by name.
void ThrowManagedException(const char* exceptionClass, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace morix
