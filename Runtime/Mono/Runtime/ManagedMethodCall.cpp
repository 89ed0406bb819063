/*
 * Calls managed methods from native code in two ways. A ManagedMethodCall is prepared by an Init
 * method, given its arguments and then run; its typed Invoke forms go through Invoke, which hands
 * method, target and argument pack to InvokeManagedMethod. The CallStatic functions look a static
 * method up by name and take a ready array of argument pointers. An exception goes to
 * LogManagedException, unless logging is off for that call; it gets the text from managed code
 * through a ManagedMethodCall of its own and dispatches a log record.
 */
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStackTrace.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
constexpr LogMode kNotAttachedMode = kLogModeError | kLogModeNoStackTrace;
constexpr LogMode kManagedExceptionMode = kLogModeException | kLogModeScriptError;
// Searched in this order; the first namespace that has the class wins.
constexpr const char* kEngineClassNamespaces[] = {"MorixEngine", "MorixEditor", "MorixEditorInternal"};

// True for the tags whose argument pointer is itself a managed object, which is what HoldObjects
// needs to know before it makes a handle from it.
bool IsReference(ManagedCallArgs::Tag tag)
{
    return tag == ManagedCallArgs::kTagString || tag == ManagedCallArgs::kTagObject || tag == ManagedCallArgs::kTagArray;
}

// Copies the value out of a boxed result, whose data starts right after the object header. T must
// not be wider than the method's return type, or the copy reads past the boxed value. A null
// result, as a void method gives, yields neutral.
template<class T>
T UnboxedResult(MonoObject* result, T neutral)
{
    if (result == nullptr)
        return neutral;
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(result) + kManagedObjectHeaderSize, sizeof(value));
    return value;
}

void LogNotAttached() { PostLogMessage("Thread is not attached to scripting runtime", 0, MORIX_SOURCE_FILE, __LINE__, kNotAttachedMode); }

// An exception is logged here whether or not the caller asked for it, and the result is then null.
MonoObject* InvokeStatic(MonoMethod* method, void** arguments, MonoException** exception)
{
    MonoObject* thrown = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        LogManagedException(static_cast<MonoException*>(thrown), 0, nullptr, true);
        result = nullptr;
    }
    if (exception != nullptr)
        *exception = static_cast<MonoException*>(thrown);
    return result;
}

// Run before the lookup, so that a method not found or an unattached thread leaves null with the
// caller and not a stale pointer.
void ResetException(MonoException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
}

// The common end of the static calls by name: nothing for a method not found (the caller has
// logged it) or an unattached thread.
MonoObject* InvokeFoundStatic(MonoMethod* method, void** arguments, MonoException** exception)
{
    if (method == nullptr)
        return nullptr;
    if (GetCurrentManagedThread() == nullptr)
    {
        LogNotAttached();
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

// Through the scripting manager; nothing before it exists.
MonoClass* FindClassInAllLoadedImages(const char* nameSpace, const char* className)
{
    const MonoManager* manager = GetMonoManagerInstance();
    // The manager takes the class name first, the reverse of this function's order.
    return manager != nullptr ? manager->FindClassInAllImages(className, nameSpace) : nullptr;
}

// The first namespace that has the class settles the search: if MorixEngine has it without the
// method, a class of the same name in MorixEditor is not tried.
MonoMethod* FindEngineClassMethod(const char* className, const char* methodName)
{
    for (const char* nameSpace : kEngineClassNamespaces)
        if (MonoClass* klass = FindClassInAllLoadedImages(nameSpace, className))
            return SearchManagedMethod(klass, methodName, kAnyParameterCount);
    return nullptr;
}

// Looks in the given namespace alone, with no fallback to the engine's namespaces.
MonoMethod* FindClassMethodByNamespace(const char* className, const char* nameSpace, const char* methodName)
{
    MonoClass* klass = FindClassInAllLoadedImages(nameSpace != nullptr ? nameSpace : "", className);
    return klass != nullptr ? SearchManagedMethod(klass, methodName, kAnyParameterCount) : nullptr;
}

// The count must not be negative, since the cast would turn -1 into a huge length. The array has
// count elements even when texts is null; an element without a text stays null, so the indices of
// the others do not shift.
MonoArray* NewStringArray(const char* const* texts, int32_t count)
{
    MonoArray* array = NewManagedArray(g_ScriptingRuntime.mono_get_string_class(), 8, static_cast<uint64_t>(count));
    for (int32_t i = 0; array != nullptr && i < count; ++i)
        if (texts != nullptr && texts[i] != nullptr)
            SetManagedArrayObjectElement(array, i, NewManagedString(texts[i]));
    return array;
}
} // namespace

// Neither the method nor the argument types are checked here; InvokeChecked does that beforehand.
// With a null exception pointer Mono does not catch what the method throws, and the exception
// unwinds into the native caller.
MonoObject* InvokeManagedMethod(MonoMethod* method, void* target, ManagedCallArgs& arguments, MonoException** exception)
{
    if (arguments.HasOverflowed())
    {
        MORIX_LOG_ERROR("Failed to call function %s because it was given more than %d arguments", GetManagedMethodName(method),
                        ManagedCallArgs::kMaxArguments);
        // Cleared here because the runtime, which would otherwise write it, is not reached.
        if (exception != nullptr)
            *exception = nullptr;
        return nullptr;
    }
    return g_ScriptingRuntime.mono_runtime_invoke(method, target, arguments.GetArguments(), reinterpret_cast<MonoObject**>(exception));
}

ManagedMethodCall::ManagedMethodCall()
    : m_Method(nullptr)
    , m_Target(nullptr)
    , m_RawTarget(nullptr)
    , m_InstanceID(0)
    , m_Reserved{nullptr, nullptr}
    , m_ReservedFlag(true)
    , m_LogExceptions(true)
    , m_HandleCount(0)
{
}

ManagedMethodCall::~ManagedMethodCall() { ReleaseObjects(); }

// The handle count starts at 0 and is not copied: a handle belongs to one object, and a shared one
// would be freed by both destructors. HoldObjects makes the copy's own.
ManagedMethodCall::ManagedMethodCall(const ManagedMethodCall& other)
    : m_Arguments(other.m_Arguments)
    , m_Method(other.m_Method)
    , m_Target(other.m_Target)
    , m_RawTarget(other.m_RawTarget)
    , m_InstanceID(other.m_InstanceID)
    , m_Reserved{other.m_Reserved[0], other.m_Reserved[1]}
    , m_ReservedFlag(other.m_ReservedFlag)
    , m_LogExceptions(other.m_LogExceptions)
    , m_HandleCount(0)
{
    HoldObjects();
}

ManagedMethodCall& ManagedMethodCall::operator=(const ManagedMethodCall& other)
{
    // Without this test a self-assignment would free the pins before making them anew, leaving the
    // objects unpinned in between.
    if (&other == this)
        return *this;
    // Has to come before HoldObjects, which appends at m_HandleCount; this frees the old handles
    // and sets the count back to 0.
    ReleaseObjects();
    m_Arguments = other.m_Arguments;
    m_Method = other.m_Method;
    m_Target = other.m_Target;
    m_RawTarget = other.m_RawTarget;
    m_InstanceID = other.m_InstanceID;
    m_Reserved[0] = other.m_Reserved[0];
    m_Reserved[1] = other.m_Reserved[1];
    m_ReservedFlag = other.m_ReservedFlag;
    m_LogExceptions = other.m_LogExceptions;
    HoldObjects();
    return *this;
}

// Pinned, so that the pointers in the pack stay valid while the copy waits.
void ManagedMethodCall::HoldObjects()
{
    // A raw target gets no handle, so keeping its memory valid is up to the caller.
    if (m_Target != nullptr)
        m_Handles[m_HandleCount++] = g_ScriptingRuntime.mono_gchandle_new(m_Target, 1);
    for (int32_t i = 0; i < m_Arguments.GetCount(); ++i)
    {
        void* argument = m_Arguments.GetArgumentPointer(i);
        if (argument != nullptr && IsReference(m_Arguments.GetTag(i)))
            m_Handles[m_HandleCount++] = g_ScriptingRuntime.mono_gchandle_new(static_cast<MonoObject*>(argument), 1);
    }
}

// Setting the count to 0 makes a second call do nothing, which matters because the destructor,
// ResetTarget and the assignment all call this.
void ManagedMethodCall::ReleaseObjects()
{
    for (int32_t i = 0; i < m_HandleCount; ++i)
        g_ScriptingRuntime.mono_gchandle_free(m_Handles[i]);
    m_HandleCount = 0;
}

// The Init methods end here. The call starts over: handles, arguments, instance ID and the logging
// flag return to their defaults, so whatever a caller sets has to follow the Init. After a failed
// lookup the method is null; InvokeChecked reports that, while plain Invoke does not test for it.
void ManagedMethodCall::Prepare(MonoMethod* method, MonoObject* target, void* rawTarget)
{
    ResetTarget();
    m_Arguments = ManagedCallArgs();
    m_Method = method;
    m_Target = target;
    m_RawTarget = rawTarget;
}

void ManagedMethodCall::InitStatic(MonoMethod* method) { Prepare(method, nullptr, nullptr); }
void ManagedMethodCall::InitInstance(MonoObject* target, MonoMethod* method) { Prepare(method, target, nullptr); }
void ManagedMethodCall::InitForRawTarget(void* rawTarget, MonoMethod* method) { Prepare(method, nullptr, rawTarget); }

void ManagedMethodCall::InitByName(MonoObject* target, const char* methodName)
{
    // Searched from the target's actual class, with any number of parameters. A null target gives
    // a null method.
    MonoMethod* method = target != nullptr ? SearchManagedMethod(GetClassOfManagedObject(target), methodName, kAnyParameterCount) : nullptr;
    Prepare(method, target, nullptr);
}

void ManagedMethodCall::InitByClassAndName(MonoClass* klass, const char* methodName)
{
    Prepare(klass != nullptr ? SearchManagedMethod(klass, methodName, kAnyParameterCount) : nullptr, nullptr, nullptr);
}

void ManagedMethodCall::InitByPath(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    // An unknown assembly or class ends like an unknown method: the call is prepared with a null
    // method, and nothing is logged at this point.
    MonoClass* klass = FindManagedClassInAssembly(assembly, nameSpace, className);
    Prepare(klass != nullptr ? SearchManagedMethod(klass, methodName, kAnyParameterCount) : nullptr, nullptr, nullptr);
}

void ManagedMethodCall::InitWithMethodChecked(MonoMethod* method) { Prepare(CheckManagedMethodLoadable(method), nullptr, nullptr); }

// Leaves the argument pack alone; Prepare replaces that itself.
void ManagedMethodCall::ResetTarget()
{
    ReleaseObjects();
    m_Method = nullptr;
    m_Target = nullptr;
    m_RawTarget = nullptr;
    m_InstanceID = 0;
    m_Reserved[0] = nullptr;
    m_Reserved[1] = nullptr;
    m_ReservedFlag = true;
    m_LogExceptions = true;
}

// Works on the arguments present now, so it belongs after the Init and after the last argument is
// added.
void ManagedMethodCall::ClampArgumentsToMethod() { m_Arguments.ClampToParamCount(m_Method); }

// With logging on, an exception is logged under m_InstanceID and the result is null. With logging
// off, the runtime's result is returned as it came, and the exception out value is the sign of the
// throw.
MonoObject* ManagedMethodCall::Invoke(MonoException** exception)
{
    // A local takes the exception because Mono catches one only when given a place to store it,
    // and the code below must see it even when the caller passed null.
    MonoException* thrown = nullptr;
    MonoObject* result =
        InvokeManagedMethod(m_Method, m_Target != nullptr ? static_cast<void*>(m_Target) : m_RawTarget, m_Arguments, &thrown);
    if (exception != nullptr)
        *exception = thrown;
    if (thrown == nullptr)
        return result;
    if (m_LogExceptions)
    {
        LogManagedException(thrown, m_InstanceID, nullptr, true);
        return nullptr;
    }
    return result;
}

MonoObject* ManagedMethodCall::InvokeNoResult(MonoException** exception) { return Invoke(exception); }

// The managed bool is read as a byte and compared with 0, so a byte of 2 is true as well; a C++
// bool may hold only 0 or 1. A throw and a null result read as false, so a caller that must tell
// them apart needs the exception.
bool ManagedMethodCall::InvokeForBool(MonoException** exception)
{
    MonoException* thrown = nullptr;
    MonoObject* result = Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    return thrown == nullptr && UnboxedResult<uint8_t>(result, 0) != 0;
}

// The method has to return a 4-byte integer or an enum over one. A 0 may be the method's own value
// or stand for a throw or a null result.
int32_t ManagedMethodCall::InvokeForInt(MonoException** exception)
{
    MonoException* thrown = nullptr;
    MonoObject* result = Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    return thrown == nullptr ? UnboxedResult<int32_t>(result, 0) : 0;
}

// The method has to return a Single: of a boxed Double this would read the first four bytes as a
// float.
float ManagedMethodCall::InvokeForFloat(MonoException** exception)
{
    MonoException* thrown = nullptr;
    MonoObject* result = Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    return thrown == nullptr ? UnboxedResult<float>(result, 0.0f) : 0.0f;
}

MonoObject* ManagedMethodCall::InvokeForObject(MonoException** exception)
{
    MonoException* thrown = nullptr;
    MonoObject* result = Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    // Needed when logging is off, since Invoke then passes on the runtime's result even after a
    // throw.
    return thrown == nullptr ? result : nullptr;
}

// The pointer is the result object itself, not a value unboxed from it.
void* ManagedMethodCall::InvokeForPointer(MonoException** exception) { return InvokeForObject(exception); }

MonoString* ManagedMethodCall::InvokeForManagedString(MonoException** exception)
{
    // The cast is unchecked, so the method must be one that returns a string.
    return static_cast<MonoString*>(InvokeForObject(exception));
}

void ManagedMethodCall::InvokeForEngineString(String& result, MonoException** exception)
{
    result = ManagedStringToEngineString(InvokeForManagedString(exception));
}

bool ManagedMethodCall::CheckCallable() const
{
    // Tested first, because the checks below ask the method for its signature and kind.
    if (m_Method == nullptr)
    {
        MORIX_LOG_ERROR("Failed to call function because it was null");
        return false;
    }
    if (!m_Arguments.MatchesSignature(m_Method))
        return false;
    const bool instanceMethod = IsManagedInstanceMethod(m_Method);
    if (instanceMethod && m_Target == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(m_InstanceID, "Failed to call instance function %s because the no object was provided",
                               GetManagedMethodName(m_Method));
        return false;
    }
    if (!instanceMethod && m_Target != nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(m_InstanceID, "Failed to call static function %s because an object was provided",
                               GetManagedMethodName(m_Method));
        return false;
    }
    return true;
}

// A null result with a null exception means either a refused call or a method that returned null;
// for a refusal CheckCallable has the reason.
MonoObject* ManagedMethodCall::InvokeChecked(MonoException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (!CheckCallable())
        return nullptr;
    return InvokeForObject(exception);
}

// The arguments go to Mono as they are, with no check of count or type: one entry per parameter, a
// pointer to the value for a value type and the object itself for a reference type.
MonoObject* CallStaticMethodByNameWithException(MonoClass* klass, const char* methodName, void** arguments, MonoException** exception)
{
    ResetException(exception);
    MonoMethod* method = klass != nullptr ? SearchManagedMethod(klass, methodName, kAnyParameterCount) : nullptr;
    if (method == nullptr)
        MORIX_LOG_ERROR("Couldn't call method %s in class %s because it wasn't found.", methodName,
                        klass != nullptr ? GetManagedClassName(klass) : "(null)");
    return InvokeFoundStatic(method, arguments, exception);
}

MonoObject* CallStaticMethodByName(MonoClass* klass, const char* methodName, void** arguments)
{
    return CallStaticMethodByNameWithException(klass, methodName, arguments, nullptr);
}

// The class name is a bare one, looked for in the engine's namespaces; a class elsewhere needs the
// form that takes a namespace.
MonoObject* CallStaticMethodByClassNameWithException(const char* className, const char* methodName, void** arguments,
                                                     MonoException** exception)
{
    ResetException(exception);
    MonoMethod* method = FindEngineClassMethod(className, methodName);
    if (method == nullptr)
        MORIX_LOG_ERROR("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className);
    return InvokeFoundStatic(method, arguments, exception);
}

MonoObject* CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments)
{
    return CallStaticMethodByClassNameWithException(className, methodName, arguments, nullptr);
}

MonoObject* CallStaticMethodByNamespaceWithException(const char* className, const char* nameSpace, const char* methodName, void** arguments,
                                                     MonoException** exception)
{
    ResetException(exception);
    MonoMethod* method = FindClassMethodByNamespace(className, nameSpace, methodName);
    if (method == nullptr)
        MORIX_LOG_ERROR("Couldn't call method %s because the class %s couldn't be found.", methodName, className);
    return InvokeFoundStatic(method, arguments, exception);
}

// Its message names the method too, unlike the form with the exception.
MonoObject* CallStaticMethodByNamespace(const char* className, const char* nameSpace, const char* methodName, void** arguments)
{
    MonoMethod* method = FindClassMethodByNamespace(className, nameSpace, methodName);
    if (method == nullptr)
        MORIX_LOG_ERROR("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className);
    return InvokeFoundStatic(method, arguments, nullptr);
}

// The object must not be null, as its class is asked for at once. A class without a parameterless
// constructor is skipped with no log and no exception. What the constructor throws goes to the
// caller unlogged; RunDefaultConstructor is the form that logs it.
void RunDefaultConstructorWithException(MonoObject* object, MonoException*& exception)
{
    exception = nullptr;
    dynamic_array<MonoMethod*> methods;
    GetManagedClassMethods(GetClassOfManagedObject(object), methods);
    MonoMethod* constructor = nullptr;
    for (MonoMethod* method : methods)
    {
        // Instance constructors have this name, while a static one is ".cctor" and does not match.
        // The parameter count picks the default one among overloads.
        if (std::strcmp(GetManagedMethodName(method), ".ctor") == 0 && GetManagedMethodParamCount(method) == 0)
        {
            constructor = method;
            break;
        }
    }
    if (constructor == nullptr)
        return;
    if (GetCurrentManagedThread() == nullptr)
    {
        LogNotAttached();
        return;
    }
    g_ScriptingRuntime.mono_runtime_invoke(constructor, object, nullptr, reinterpret_cast<MonoObject**>(&exception));
}

void RunDefaultConstructor(MonoObject* object)
{
    if (object == nullptr)
        return;
    MonoException* exception = nullptr;
    RunDefaultConstructorWithException(object, exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
}

// Gives null when the managed factory method is not loaded or when it throws; in the second case
// the exception has been logged.
MonoObject* CreateManagedEnumInfo(const NativeEnumDescription& description)
{
    MonoMethod* method = GetEngineMethodIfLoaded(kEngineMethodEnumInfoCreateEnumInfoFromNativeEnum);
    if (method == nullptr)
        return nullptr;
    // NewStringArray relies on this bound: a count of -1 becomes 0 and gives empty arrays.
    const int32_t count = description.count > 0 ? description.count : 0;
    MonoArray* values =
        NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), 4, description.values != nullptr ? static_cast<uint64_t>(count) : 0);
    // The elements are plain 4-byte integers without references, so one block copy fills the array
    // and no write barrier is needed.
    if (values != nullptr && description.values != nullptr)
        std::memcpy(ManagedArrayElementAddress(values, 0, 4), description.values, sizeof(int32_t) * static_cast<size_t>(count));
    ManagedMethodCall call;
    call.InitStatic(method);
    // Arguments are passed in the order they are added, so this order has to match the managed
    // method's parameters.
    call.Arguments().AddArray(NewStringArray(description.names, count));
    call.Arguments().AddArray(values);
    call.Arguments().AddArray(NewStringArray(description.annotations, count));
    call.Arguments().AddBool(description.isFlags);
    return call.InvokeForObject();
}

// Managed code writes the message and stack trace into the two locals, and the rest is derived
// from them natively. If the extractor itself throws, an error naming the class of that second
// exception is logged and text stays as it was passed in. If the extractor is not loaded, both
// strings stay null and the conversion goes on with them.
void ExtractManagedExceptionText(MonoException* exception, ManagedExceptionText& text)
{
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    if (MonoMethod* extract = GetEngineMethodIfLoaded(kEngineMethodStackTraceUtilityExtractStringFromExceptionInternal))
    {
        ManagedMethodCall call;
        call.InitStatic(extract);
        // Has to follow InitStatic, which switches logging back on. With logging on, a throw from
        // the extractor would reach LogManagedException, which calls this function again, and an
        // extractor that keeps throwing would recurse without end.
        call.SetLogExceptions(false);
        call.Arguments().AddObject(exception);
        call.Arguments().AddOutRef(&message);
        call.Arguments().AddOutRef(&stackTrace);
        MonoException* thrown = nullptr;
        call.InvokeForObject(&thrown);
        if (thrown != nullptr)
        {
            String error("Couldn't extract exception string from exception (another exception of class '");
            error.AppendCString(GetManagedClassName(GetClassOfManagedObject(thrown)));
            error.AppendCString("' was thrown while processing the stack trace)");
            PostLogMessage(error.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
            return;
        }
    }
    text.message = ManagedStringToEngineString(message);
    text.stackTrace = ManagedStringToEngineString(stackTrace);
    text.postprocessedStackTrace.clear();
    text.errorNumber = 0;
    text.file.clear();
    // Stays -1 when there is no stack trace to search for a line.
    text.line = -1;
    if (!text.stackTrace.empty())
    {
        // Has to run first, since the file and line are read from the postprocessed trace and not
        // from the raw one.
        PostprocessManagedStackTrace(text.stackTrace.c_str(), text.postprocessedStackTrace);
        ExtractFileAndLineFromStackTrace(text.postprocessedStackTrace, text.line, text.file);
    }
}

void LogManagedException(MonoException* exception, int32_t instanceID, const char* prefix, bool force)
{
    ManagedExceptionText text;
    ExtractManagedExceptionText(exception, text);
    if (prefix != nullptr)
    {
        String prefixed(prefix);
        prefixed.Append(text.message);
        // Done before the record takes its pointers, because assigning a new message can free the
        // old buffer.
        text.message = prefixed;
    }
    // The record borrows the character pointers of text, so text must stay alive and unchanged
    // until DispatchLogRecord returns.
    LogRecord record;
    record.message = text.message.c_str();
    record.strippedStackTrace = text.postprocessedStackTrace.c_str();
    record.stackTrace = text.stackTrace.c_str();
    record.errorNumber = 0;
    record.file = text.file.c_str();
    record.line = text.line;
    record.mode = kManagedExceptionMode;
    record.instanceID = instanceID;
    record.identifier = 0;
    record.reserved = 0;
    record.invokeCallbacks = force;
    DispatchLogRecord(record);
}
} // namespace morix
