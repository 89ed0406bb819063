#pragma once
// Managed exceptions made and thrown by native code. The scripting bindings are the one
// place in the engine that reports errors by throwing: an internal call that meets a null
// object, a bad index or argument or a wrong state throws into the managed code that called
// it. A throw never returns, and the runtime unwinds the native frames without running
// their destructors: a binding releases its locks and memory before it throws.
//
// Messages are printf-formatted into a kScriptingExceptionMessageSize-byte buffer in the
// frame of the routine that takes the arguments; a longer text is cut to its first 5,119
// bytes, and further back to the last whole UTF-8 character. Classes of "System" and
// "System.Security" are looked up in the core library; "MorixEngine.MorixException" in the
// scripting manager's assembly 0. A class the runtime cannot find (or a message it refuses)
// is logged as an error naming the class, and a System.Exception with the message is made
// in its place.
//
// ThrowArgumentException and ThrowEngineException are declared with the object model
// (Runtime/Objects/Scripting/ScriptingExceptions.h) and raise through it once the runtime
// has installed its hooks. The thread is the one running the calling binding.

#include <cstdarg>

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
MonoException* CreateExceptionFromNameV(const char* nameSpace, const char* className, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
MonoException* CreateExceptionFromName(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void ThrowExceptionFromNameV(const char* nameSpace, const char* className, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
[[noreturn]] void ThrowExceptionFromName(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void ThrowSystemExceptionV(const char* className, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

MonoException* CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* CreateNullReferenceExceptionWithMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The engine's own "MorixEngine.MorixException", as ThrowEngineException raises it.
MonoException* CreateEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A System.NullReferenceException with an empty message.
MonoException* CreateNullReferenceException();
// The runtime's argument-null exception for the parameter name.
MonoException* CreateArgumentNullException(const char* parameterName);

[[noreturn]] void ThrowInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowNotImplementedException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowInvalidCastException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowNullReferenceNoMessage();
[[noreturn]] void ThrowArgumentNullException(const char* parameterName);
// The two strings go to the class's two-string constructor in this order.
[[noreturn]] void ThrowObjectDisposedException(MonoString* first, MonoString* second);
// Throws a NullReferenceException with the message "(null)" when the pointer is null.
void ThrowIfNullArgument(const void* pointer);
[[noreturn]] void ThrowManagedException(MonoException* exception);

// The exception of a class of an image; the class missing, a null image or a refused
// message give the logged System.Exception instead. Never null once the runtime is up.
MonoException* CreateExceptionFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* message);
// The raise of the object model's exception routines (ScriptingRuntimeHooks::raiseException):
// "MorixException" is the engine's own class, a dotted name carries its namespace, any other
// name is a class of "System".
[[noreturn]] void RaiseExceptionByClassName(const char* exceptionClass, const char* message);
} // namespace morix
