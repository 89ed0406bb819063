#pragma once
// The resolution of a script class's callbacks and messages into its method table. When a
// class's script cache is made, BuildScriptMethodCache finds, for every position of the
// script message table (Update, Start, OnEnable, ...) and for every message scripts receive,
// at most one method of the class or its bases, checks its signature, logs once what is wrong
// (the method is then left out) and stores the usable methods by position:
//
//     MonoMethod* update = cache.methods[kScriptMethodUpdate];
//     MonoMethod* onMessage = cache.methods[kScriptMethodFirstMessage + message.messageIndex];
//
// Script errors are logged with the source "Runtime/Mono/MonoScriptCache", mode 0x804, the
// holder's instance ID and the scripting manager's instance ID as identifier.
//
// Threads: the table positions 22 to 28 are registered at start-up on the main thread; the
// build runs on the thread that makes the cache (the main thread, or the loading thread while
// a script asset wakes there) and writes only the new cache.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct MonoScriptCache;
struct CorlibClassTable;
class MonoManager;

enum ScriptMethodPosition : int32_t
{
#define MORIX_SCRIPT_METHOD(enumerator, name, check, rule) kScriptMethod##enumerator,
#include "Runtime/Mono/Scripts/ScriptMessageTable.inc"
#undef MORIX_SCRIPT_METHOD
    kScriptMethodFirstRegistered,
    kScriptMessageTableSize = 29,
    // Message i of the message registry sits at kScriptMethodFirstMessage + i.
    kScriptMethodFirstMessage = kScriptMessageTableSize,
};
static_assert(kScriptMethodFirstRegistered == 22, "22 fixed positions");

// (method, class, holder) -> the method when it may be used, else null (having logged why).
using ScriptMethodCheck = MonoMethod* (*)(MonoMethod* method, MonoClass* klass, Object* holder);

struct ScriptMessageTableEntry
{
    const char* name;
    ScriptMethodCheck check;
};
// The entry of a position (0 to 28); an empty entry past the table.
ScriptMessageTableEntry GetScriptMessageTableEntry(int32_t position);
// Positions 22 to 28 only (start-up, before any cache is built); other positions are refused.
void RegisterScriptMessageMethod(int32_t position, ScriptMethodCheck check, const char* name);

// Resizes the cache's method table to 29 + the number of registered messages and fills it.
void BuildScriptMethodCache(MonoScriptCache& cache, MonoClass* klass, Object* holder);

// True when the method has exactly count parameters and each fits its expected class (a
// parameter of the core library's Object class takes anything); otherwise logs and answers
// false. A null expected class fits no parameter: it is named "null" in the message.
bool CheckMethodParameters(MonoMethod* method, MonoClass* klass, MonoClass* const* expected, int32_t count, Object* holder,
                           MonoManager* manager);
bool CheckMethodParameters1(MonoMethod* method, MonoClass* klass, MonoClass* first, Object* holder, MonoManager* manager);
bool CheckMethodParameters2(MonoMethod* method, MonoClass* klass, MonoClass* first, MonoClass* second, Object* holder,
                            MonoManager* manager);
bool CheckMethodParameters3(MonoMethod* method, MonoClass* klass, MonoClass* first, MonoClass* second, MonoClass* third,
                            Object* holder, MonoManager* manager);
bool CheckMethodParameters4(MonoMethod* method, MonoClass* klass, MonoClass* first, MonoClass* second, MonoClass* third,
                            MonoClass* fourth, Object* holder, MonoManager* manager);

// The built-in checks. An expected engine class that the core module lacks refuses the
// method, naming the class as the engine class table names it.
MonoMethod* CheckOnRenderImageMethod(MonoMethod* method, MonoClass* klass, Object* holder);
MonoMethod* CheckOnSerializeNetworkViewMethod(MonoMethod* method, MonoClass* klass, Object* holder);
MonoMethod* CheckOnNetworkInstantiateMethod(MonoMethod* method, MonoClass* klass, Object* holder);
MonoMethod* CheckOnAudioFilterReadMethod(MonoMethod* method, MonoClass* klass, Object* holder);

// The method's declared return type is the core library's IEnumerator (false without a
// table or a method).
bool MethodReturnsEnumerator(MonoMethod* method, const CorlibClassTable* corlib);
bool MethodReturnsEnumerator(MonoMethod* method);

// The log entry of the resolution's script errors.
extern const char* const kScriptCacheSource; // "Runtime/Mono/MonoScriptCache"
void LogScriptCacheError(const char* message, Object* holder);
} // namespace morix
