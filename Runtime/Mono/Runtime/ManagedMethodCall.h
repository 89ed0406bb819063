#pragma once
// Every call from native code into managed code. A caller prepares a ManagedMethodCall (the
// method, the target object, the argument pack and the engine object that errors are
// attributed to) and invokes it in the form of the result it wants. A managed exception never
// reaches native code: the invoke hands it back through its out value and returns the
// neutral result of its form (null, false, 0, an empty string), and unless the caller turned
// logging off it is logged as an exception record attributed to the call's instance ID.
//
// A prepared call is a fixed-size value on the caller's stack, where the collector finds the
// objects it refers to. A copy of it (queued to be invoked on a later frame) keeps its target
// and its reference arguments alive through GC handles of its own until it is destroyed or
// prepared again; structures and out/ref arguments stay the caller's to keep alive.
//
// A call runs on the calling thread, which must be attached to the runtime; only the
// constructor runs and the static calls by name check it ("Thread is not attached to
// scripting runtime"). No locks.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ManagedCallArgs.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class ManagedMethodCall
{
public:
    ManagedMethodCall();
    ~ManagedMethodCall();
    ManagedMethodCall(const ManagedMethodCall& other);
    ManagedMethodCall& operator=(const ManagedMethodCall& other);

    // Each preparation starts a fresh argument pack and sets both flags.
    void InitStatic(MonoMethod* method);
    void InitInstance(MonoObject* target, MonoMethod* method);
    // The runtime receives the raw pointer as the target (a value that is no managed object).
    void InitForRawTarget(void* rawTarget, MonoMethod* method);
    // The method found by name (any parameter count) in the object's class and its bases.
    void InitByName(MonoObject* target, const char* methodName);
    void InitByClassAndName(MonoClass* klass, const char* methodName);
    void InitByPath(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
    // The method when its signature loads, else none (the loader error logged).
    void InitWithMethodChecked(MonoMethod* method);
    // Clears the method, the targets and the instance ID and sets both flags; the arguments stay.
    void ResetTarget();
    void ClampArgumentsToMethod();

    ManagedCallArgs& Arguments() { return m_Arguments; }
    const ManagedCallArgs& Arguments() const { return m_Arguments; }
    MonoMethod* GetMethod() const { return m_Method; }
    MonoObject* GetTarget() const { return m_Target; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetLogExceptions(bool log) { m_LogExceptions = log; }
    bool GetLogExceptions() const { return m_LogExceptions; }

    // The out exception is set to the thrown exception or null, whether or not it is logged.
    MonoObject* InvokeNoResult(MonoException** exception = nullptr);
    bool InvokeForBool(MonoException** exception = nullptr);
    int32_t InvokeForInt(MonoException** exception = nullptr);
    float InvokeForFloat(MonoException** exception = nullptr);
    MonoObject* InvokeForObject(MonoException** exception = nullptr);
    void* InvokeForPointer(MonoException** exception = nullptr);
    MonoString* InvokeForManagedString(MonoException** exception = nullptr);
    void InvokeForEngineString(String& result, MonoException** exception = nullptr);

    // The checks of InvokeChecked without the call: a null method ("Failed to call function
    // because it was null"), arguments that do not match (silent), an instance method without
    // a target ("Failed to call instance function %s because the no object was provided") and
    // a static one with a target ("Failed to call static function %s because an object was
    // provided").
    bool CheckCallable() const;
    // The checks, then the call as InvokeForObject.
    MonoObject* InvokeChecked(MonoException** exception = nullptr);

private:
    MonoObject* Invoke(MonoException** exception);
    void Prepare(MonoMethod* method, MonoObject* target, void* rawTarget);
    void HoldObjects();
    void ReleaseObjects();

    ManagedCallArgs m_Arguments;
    MonoMethod* m_Method;
    MonoObject* m_Target;
    void* m_RawTarget;
    int32_t m_InstanceID;
    // Kept for the engine's later users of prepared calls; nothing here reads them.
    void* m_Reserved[2];
    bool m_ReservedFlag;
    bool m_LogExceptions;
    // GC handles of a copy: the target's and those of its reference arguments.
    uint32_t m_Handles[ManagedCallArgs::kMaxArguments + 1];
    int32_t m_HandleCount;
};

// The raw invoke: the method on the target (or static with null), with the pack's argument
// pointers; a thrown exception comes back in the out value.
MonoObject* InvokeManagedMethod(MonoMethod* method, void* target, ManagedCallArgs& arguments, MonoException** exception);

// Static calls by name with the runtime's array of argument pointers; null when the class
// or the method is missing (an error names them), when the thread is not attached, or when
// the method throws (the exception is logged, and left in the out value of the forms that
// take one).
MonoObject* CallStaticMethodByName(MonoClass* klass, const char* methodName, void** arguments);
MonoObject* CallStaticMethodByNameWithException(MonoClass* klass, const char* methodName, void** arguments, MonoException** exception);
// The class by name in "MorixEngine", "MorixEditor" then "MorixEditorInternal".
MonoObject* CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments);
MonoObject* CallStaticMethodByClassNameWithException(const char* className, const char* methodName, void** arguments,
                                                     MonoException** exception);
MonoObject* CallStaticMethodByNamespace(const char* className, const char* nameSpace, const char* methodName, void** arguments);
MonoObject* CallStaticMethodByNamespaceWithException(const char* className, const char* nameSpace, const char* methodName, void** arguments,
                                                     MonoException** exception);

// Runs the class's own parameterless constructor on the object, when it has one.
void RunDefaultConstructorWithException(MonoObject* object, MonoException*& exception);
// The same with a thrown exception logged; nothing for a null object.
void RunDefaultConstructor(MonoObject* object);

// A native enumeration as the managed EnumInfo.
struct NativeEnumDescription
{
    int32_t count;
    const char* const* names;
    const int32_t* values;          // null: no value list
    const char* const* annotations; // null entries stay null
    bool isFlags;
};
MonoObject* CreateManagedEnumInfo(const NativeEnumDescription& description);

// The text of a managed exception for the log.
struct ManagedExceptionText
{
    String message;
    String postprocessedStackTrace;
    String stackTrace;
    intptr_t errorNumber = 0;
    String file;
    int32_t line = -1;
};
// Through the managed StackTraceUtility once the scripting manager offers it; otherwise
// everything stays empty and the line -1. An exception thrown while extracting is reported
// by one error of its own and leaves the text as it was.
void ExtractManagedExceptionText(MonoException* exception, ManagedExceptionText& text);
// Posts the exception as an exception record (mode 0x20100, no native stack trace gathered)
// with the instance ID; the prefix goes directly before the message. The force flag decides
// whether the log callbacks see the record.
void LogManagedException(MonoException* exception, int32_t instanceID, const char* prefix, bool force);
} // namespace morix
