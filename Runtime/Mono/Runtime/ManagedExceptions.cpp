/*
 * Builds managed exceptions from native text and throws them into managed code. Messages are
 * formatted into a fixed stack buffer, trimmed to whole UTF-8 characters and passed to
 * CreateExceptionFromImage, which replaces a class it cannot make with System.Exception. The
 * Create functions return the exception to the caller, whereas the Throw and Raise functions end
 * in Raise, which does not return. Core library classes are looked up in corlib, and the engine's
 * own exception class in the scripting manager's first assembly.
 */
#include "Runtime/Mono/Runtime/ManagedExceptions.h"

#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro, Clang through __has_feature.
#define MORIX_ASAN_UNWINDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse it on the same line as the defined() check.
#define MORIX_ASAN_UNWINDS 1
#endif
#endif
#ifdef MORIX_ASAN_UNWINDS
#include <sanitizer/asan_interface.h>
#endif

namespace morix
{
namespace
{
constexpr const char kSystemNamespace[] = "System";
constexpr const char kEngineNamespace[] = "MorixEngine";
constexpr const char kEngineExceptionClass[] = "MorixException";
constexpr int32_t kEngineAssemblyIndex = 0;

// The runtime refuses text that is not UTF-8: a cut inside a character drops the character.
void TrimIncompleteCharacter(char* text)
{
    const size_t length = std::strlen(text);
    size_t lead = length;
    // Steps back over continuation bytes (binary 10xxxxxx), at most three, since a UTF-8 character
    // has no more than that. Afterwards text[lead - 1] is the byte that should start the last
    // character.
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80 && length - lead < 3)
        --lead;
    // Reached for empty text, or for up to three bytes that are all continuation bytes; there is
    // no lead byte to judge, so the text stays as it is.
    if (lead == 0)
        return;
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    size_t sequenceLength = 1;
    if (first >= 0xF0)
        sequenceLength = 4;
    else if (first >= 0xE0)
        sequenceLength = 3;
    else if (first >= 0xC0)
        sequenceLength = 2;
    // Cuts at the lead byte when fewer bytes follow than it promises. For the bytes 61 E2 82 the
    // length is 3 and lead ends at 2; E2 promises 3 bytes but only 2 are there, so the text
    // becomes "a". With the closing AC present, 3 of 3 are there and nothing is cut.
    if (first >= 0xC0 && length - (lead - 1) < sequenceLength)
        text[lead - 1] = '\0';
}

// Taking the buffer by reference to an array keeps its size in the type, so sizeof gives the full
// capacity and not that of a pointer.
void FormatMessage(char (&buffer)[kScriptingExceptionMessageSize], const char* format, va_list arguments)
{
    // A negative result means that formatting failed and the buffer's content cannot be relied on,
    // so the message becomes empty. The exception is still made.
    if (FormatToBufferV(buffer, sizeof(buffer), format, arguments) < 0)
        buffer[0] = '\0';
    TrimIncompleteCharacter(buffer);
}

MonoException* FallbackException(const char* nameSpace, const char* className, const char* message)
{
    // The class that was asked for survives only in this log entry, as the managed side sees a
    // plain System.Exception.
    MORIX_LOG_ERROR("The managed exception class %s.%s could not be made; throwing System.Exception", nameSpace, className);
    MonoImage* corlib = g_ScriptingRuntime.mono_get_corlib();
    MonoException* exception = g_ScriptingRuntime.mono_exception_from_name_msg(corlib, kSystemNamespace, "Exception", message);
    // The message itself may be what the runtime refused, so the second attempt goes without it.
    return exception != nullptr ? exception : g_ScriptingRuntime.mono_exception_from_name_msg(corlib, kSystemNamespace, "Exception", "");
}

// The runtime's unwinder leaves the native frames it skips as they were; the address
// sanitizer must forget their poisoned stack before the jump, as it does for longjmp.
[[noreturn]] void Raise(MonoException* exception)
{
#ifdef MORIX_ASAN_UNWINDS
    __asan_handle_no_return();
#endif
    // Native frames between here and the managed caller are skipped without running their
    // destructors. Code that calls a throwing function must not hold a lock or an owning local at
    // that point; the message buffers in this file are plain char arrays, which need no cleanup.
    g_ScriptingRuntime.mono_raise_exception(exception);
    // Not reached as long as the runtime raises the exception. It keeps the noreturn promise, on
    // which the functions above this one in the call chain rely by having no code after the throw.
    std::abort();
}

// The engine's exception class lives in the scripting manager's first assembly.
MonoException* CreateEngineExceptionWithMessage(const char* message)
{
    const MonoManager* manager = GetMonoManagerInstance();
    // Before the manager exists the image is null, which CreateExceptionFromImage answers with the
    // System.Exception fallback, so an engine exception can be asked for at any stage.
    MonoImage* engineImage = manager != nullptr ? manager->GetAssemblyImage(kEngineAssemblyIndex) : nullptr;
    return CreateExceptionFromImage(engineImage, kEngineNamespace, kEngineExceptionClass, message);
}

// Declared apart from its definition because GCC does not accept an attribute in this position on
// a definition. The 0 says that the arguments come as a va_list, so only the format string is
// checked.
MonoException* CreateSystemException(const char* className, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
MonoException* CreateSystemException(const char* className, const char* format, va_list arguments)
{
    return CreateExceptionFromNameV(kSystemNamespace, className, format, arguments);
}
} // namespace

MonoException* CreateExceptionFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    // The class is looked up beforehand so that a missing one leads to the fallback and the
    // runtime is not asked to create it.
    if (image == nullptr || g_ScriptingRuntime.mono_class_from_name(image, nameSpace, className) == nullptr)
        return FallbackException(nameSpace, className, message);
    MonoException* exception = g_ScriptingRuntime.mono_exception_from_name_msg(image, nameSpace, className, message);
    return exception != nullptr ? exception : FallbackException(nameSpace, className, message);
}

MonoException* CreateExceptionFromNameV(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageSize];
    FormatMessage(message, format, arguments);
    // Searches corlib only, whatever namespace is given. A class that lives in another assembly is
    // not found there and ends up as the fallback.
    return CreateExceptionFromImage(GetCorlibImage(), nameSpace, className, message);
}

MonoException* CreateExceptionFromName(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = CreateExceptionFromNameV(nameSpace, className, format, arguments);
    va_end(arguments);
    return exception;
}

void ThrowExceptionFromNameV(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    // The exception is complete before the raise, so the arguments and the message buffer are no
    // longer needed once the frames are left.
    Raise(CreateExceptionFromNameV(nameSpace, className, format, arguments));
}

void ThrowExceptionFromName(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ThrowExceptionFromNameV(nameSpace, className, format, arguments);
}

void ThrowSystemExceptionV(const char* className, const char* format, va_list arguments)
{
    ThrowExceptionFromNameV(kSystemNamespace, className, format, arguments);
}

// A variadic function cannot pass its "..." on to another one, so each generated function opens
// its own va_list and hands that to the shared helper.
#define MORIX_CREATE_SYSTEM_EXCEPTION(function, className)                                                                                 \
    MonoException* function(const char* format, ...)                                                                                       \
    {                                                                                                                                      \
        va_list arguments;                                                                                                                 \
        va_start(arguments, format);                                                                                                       \
        MonoException* exception = CreateSystemException(className, format, arguments);                                                    \
        va_end(arguments);                                                                                                                 \
        return exception;                                                                                                                  \
    }
// These return the exception without throwing it, so the caller can release what it holds first
// and then pass the exception to ThrowManagedException.
MORIX_CREATE_SYSTEM_EXCEPTION(CreateArgumentException, "ArgumentException")
MORIX_CREATE_SYSTEM_EXCEPTION(CreateInvalidOperationException, "InvalidOperationException")
MORIX_CREATE_SYSTEM_EXCEPTION(CreateNullReferenceExceptionWithMessage, "NullReferenceException")
MORIX_CREATE_SYSTEM_EXCEPTION(CreateIndexOutOfRangeException, "IndexOutOfRangeException")
#undef MORIX_CREATE_SYSTEM_EXCEPTION

#define MORIX_THROW_SYSTEM_EXCEPTION(function, className)                                                                                  \
    void function(const char* format, ...)                                                                                                 \
    {                                                                                                                                      \
        va_list arguments;                                                                                                                 \
        va_start(arguments, format);                                                                                                       \
        ThrowSystemExceptionV(className, format, arguments);                                                                               \
    }
MORIX_THROW_SYSTEM_EXCEPTION(ThrowInvalidOperationException, "InvalidOperationException")
MORIX_THROW_SYSTEM_EXCEPTION(ThrowNullReferenceException, "NullReferenceException")
MORIX_THROW_SYSTEM_EXCEPTION(ThrowIndexOutOfRangeException, "IndexOutOfRangeException")
MORIX_THROW_SYSTEM_EXCEPTION(ThrowNotImplementedException, "NotImplementedException")
MORIX_THROW_SYSTEM_EXCEPTION(ThrowInvalidCastException, "InvalidCastException")
#undef MORIX_THROW_SYSTEM_EXCEPTION

void ThrowSecurityException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Goes past ThrowSystemExceptionV, which fixes the namespace to System, because this class
    // lives in System.Security.
    ThrowExceptionFromNameV("System.Security", "SecurityException", format, arguments);
}

MonoException* CreateEngineException(const char* format, ...)
{
    char message[kScriptingExceptionMessageSize];
    va_list arguments;
    va_start(arguments, format);
    FormatMessage(message, format, arguments);
    va_end(arguments);
    // The finished text is passed on as a plain message and not as a format, so a percent sign
    // that came in through an argument is not interpreted a second time.
    return CreateEngineExceptionWithMessage(message);
}

MonoException* CreateNullReferenceException()
{
    return CreateExceptionFromImage(GetCorlibImage(), kSystemNamespace, "NullReferenceException", "");
}

MonoException* CreateArgumentNullException(const char* parameterName)
{
    // The runtime has its own factory for this exception and takes the parameter name directly, so
    // the message buffer and the class lookup play no part.
    return g_ScriptingRuntime.mono_get_exception_argument_null(parameterName);
}

void ThrowNullReferenceNoMessage() { Raise(CreateNullReferenceException()); }
void ThrowArgumentNullException(const char* parameterName) { Raise(CreateArgumentNullException(parameterName)); }

void ThrowObjectDisposedException(MonoString* first, MonoString* second)
{
    // Uses the two-string constructor, whose arguments are the object's name and the message. Both
    // are managed strings already, so no formatting or UTF-8 trimming is involved.
    MonoException* exception = g_ScriptingRuntime.mono_exception_from_name_two_strings(GetCorlibImage(), kSystemNamespace,
                                                                                       "ObjectDisposedException", first, second);
    Raise(exception != nullptr ? exception : FallbackException(kSystemNamespace, "ObjectDisposedException", ""));
}

// Despite the name, a null pointer raises NullReferenceException with the text "(null)", not
// ArgumentNullException. For any other pointer it simply returns.
void ThrowIfNullArgument(const void* pointer)
{
    if (pointer == nullptr)
        ThrowNullReferenceException("(null)");
}

void ThrowManagedException(MonoException* exception)
{
    // A null exception still results in a throw, of System.Exception with an empty message, so the
    // caller can count on control not coming back.
    Raise(exception != nullptr ? exception : FallbackException(kSystemNamespace, "Exception", ""));
}

// The class name must not be null, as it is compared straight away; a null message counts as
// empty.
void RaiseExceptionByClassName(const char* exceptionClass, const char* message)
{
    char text[kScriptingExceptionMessageSize];
    std::strncpy(text, message != nullptr ? message : "", sizeof(text) - 1);
    // strncpy writes no terminator when the message fills the space it was given, so the last byte
    // is set by hand.
    text[sizeof(text) - 1] = '\0';
    TrimIncompleteCharacter(text);

    // Tested before the search for a dot: this bare name has none and would otherwise be looked up
    // in System.
    if (std::strcmp(exceptionClass, kEngineExceptionClass) == 0)
        Raise(CreateEngineExceptionWithMessage(text));
    // The last dot separates the class, since namespaces contain dots themselves:
    // "System.IO.FileNotFoundException" gives a 9-character namespace "System.IO" and the class
    // "FileNotFoundException". A name without a dot, such as "ArgumentException", is taken to be
    // in System.
    const char* dot = std::strrchr(exceptionClass, '.');
    if (dot == nullptr)
        Raise(CreateExceptionFromImage(GetCorlibImage(), kSystemNamespace, exceptionClass, text));
    char nameSpace[256];
    // A namespace of more than 255 characters is cut to 255, which leaves room for the terminator.
    // memcpy does not add one, so it is written afterwards.
    const size_t length = static_cast<size_t>(dot - exceptionClass) < sizeof(nameSpace) - 1 ? static_cast<size_t>(dot - exceptionClass)
                                                                                            : sizeof(nameSpace) - 1;
    std::memcpy(nameSpace, exceptionClass, length);
    nameSpace[length] = '\0';
    Raise(CreateExceptionFromImage(GetCorlibImage(), nameSpace, dot + 1, text));
}
} // namespace morix
