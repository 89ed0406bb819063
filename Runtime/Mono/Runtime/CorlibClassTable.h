#pragma once
// The domain lifecycle lists and the core library's class table.
//
// Every cache of managed classes or methods in the engine (the engine managed class table,
// each module's table of its classes) registers a pair of plain functions once: the first
// looks its classes up again after the scripting domain was set up and its assemblies loaded,
// the second forgets them before the domain goes. SetupCorlibClassTable runs the first list
// and then fills the CorlibClassTable, the core-library classes and methods that boxing,
// arrays, type tests and coroutines use; ClearCorlibClassTable runs the second list and
// zeroes the table. Entries of a list are only added, never removed; each list holds 65.
//
// Main thread: registering, running and clearing are not safe against each other on
// different threads.

#include "Foundation/Callbacks/CallbackList.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// 33 entries, in this order; a lookup that fails leaves its entry null.
struct CorlibClassTable
{
    MonoImage* engineImage; // the image of the engine's MorixEngine.Object class
    MonoClass* enumClass;
    MonoClass* ienumeratorClass;
    MonoClass* objectClass;
    MonoClass* typeClass;
    MonoClass* valueTypeClass;
    MonoClass* attributeClass;
    MonoClass* fixedBufferAttributeClass;
    MonoClass* intPtrClass;
    MonoClass* uint16Class;
    MonoClass* uint32Class;
    MonoClass* uint64Class;
    MonoClass* int16Class;
    MonoClass* int32Class;
    MonoClass* int64Class;
    MonoClass* booleanClass;
    MonoClass* multicastDelegateClass;
    MonoClass* attributeUsageAttributeClass;
    MonoClass* hashtableClass;
    MonoClass* arrayListClass;
    MonoClass* dateTimeClass;
    MonoClass* idictionaryClass;
    MonoClass* ilistClass;
    MonoClass* sbyteClass;
    MonoClass* byteClass;
    MonoClass* charClass;
    MonoClass* stringClass;
    MonoClass* singleClass;
    MonoClass* floatArrayClass; // one-dimensional array of singleClass
    MonoClass* doubleClass;
    MonoMethod* moveNextMethod;   // System.Collections.IEnumerator.MoveNext
    MonoMethod* getCurrentMethod; // System.Collections.IEnumerator.get_Current
    MonoMethod* disposeMethod;    // System.IDisposable.Dispose
};
static_assert(sizeof(CorlibClassTable) == 33 * sizeof(void*), "the core library's class table has 33 entries");

using DomainCallback = void (*)();
using DomainCallbackList = CallbackList<void()>;

// Both functions must be given. Each list takes its function once (a function already there
// with no user data is skipped); a full list logs "Callback registration failed. Increase
// kMaxCallback." and is left as it is. The lists are handled independently.
void RegisterDomainCallbacks(DomainCallback onDomainCreated, DomainCallback onDomainUnloading);
// Removes both functions from their lists (a function not there is skipped).
void UnregisterDomainCallbacks(DomainCallback onDomainCreated, DomainCallback onDomainUnloading);
const DomainCallbackList& GetDomainCreatedCallbacks();
const DomainCallbackList& GetDomainUnloadingCallbacks();

// Runs the domain-created list in registration order (a callback that registers more has
// them run in the same pass), then fills the table; a class not found logs "Unable to find
// corlib type %s.%s" and the filling goes on.
void SetupCorlibClassTable(CorlibClassTable& table);
// Runs the domain-unloading list, then sets every entry to null.
void ClearCorlibClassTable(CorlibClassTable& table);
// The scripting manager's table; null while there is no manager.
CorlibClassTable* GetCorlibClassTable();
} // namespace morix
