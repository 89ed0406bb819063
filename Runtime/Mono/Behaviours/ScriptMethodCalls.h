#pragma once
// Calls of script methods known by name or by message, with zero or one argument that is not
// statically typed (messages, Invoke, StartCoroutine by name, animation events, remote calls):
// the parameter count is checked against the argument, the argument is matched or converted
// to the parameter's type, the core module's SetupCoroutine.InvokeMember takes over when no
// native match exists, and a method that returns an IEnumerator starts a coroutine.
//
// FindMethodCached keeps a process-wide cache from {class, method name} to the method (a miss
// is cached too), emptied after every assembly reload. Names whose hashes collide keep
// entries of their own.
//
// Threads: main thread; the cache has no lock.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class MonoBehaviour;
class Coroutine;

// Exceptions are not logged here; they come back through the out value.
MonoObject* InvokeWithoutArguments(MonoBehaviour& behaviour, MonoMethod* method, MonoException** exception);
MonoObject* InvokeWithArgument(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* argument, MonoException** exception);
// The same with exceptions logged; a method declared to return IEnumerator whose result is an
// object starts that coroutine, whose record (when it goes on) is returned.
Coroutine* CallMethodOrStartCoroutineNoArgs(MonoBehaviour& behaviour, MonoMethod* method);
Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* argument);

// A boxed number converted to the type code's int32 (truncated), single or double; the value
// itself when it already has that code; null for every other pair.
MonoObject* ConvertNumberArgument(MonoObject* value, int32_t targetTypeCode);

MonoMethod* FindMethodCached(MonoClass* klass, const char* name);
void ClearLazyScriptCache();
// Entries of the cache, for its tests.
size_t GetLazyScriptCacheEntryCount();
size_t GetLazyScriptCacheBucketCount();
} // namespace morix
