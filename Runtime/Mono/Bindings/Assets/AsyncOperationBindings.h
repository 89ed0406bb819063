#pragma once
// The script side of AsyncOperation (Runtime/Assets/AsyncOperation.h): the managed
// "MorixEngine.AsyncOperation" object that holds the native operation's pointer in its first
// field, and the class's internal calls ("MorixEngine.AsyncOperation::...", registered by
// RegisterAsyncOperationBindings).
//
// A binding that starts a task wraps its operation with CreateScriptAsyncOperation and hands
// the result to the script:
//     AsyncOperation* operation = sceneManager.LoadSceneByNameOrIndex(...);
//     return CreateScriptAsyncOperation(operation);
//
// Main thread (the thread that runs scripts); the managed finalizer's InternalDestroy runs on
// the runtime's finalizer thread.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class AsyncOperation;

// A new script object of the class (an "AsyncOperation" subclass; null takes
// "AsyncOperation" itself) made without running a constructor, holding the operation's
// pointer; the operation takes a strong handle on it. The caller's reference on the
// operation becomes the script object's, dropped by its finalizer. A null operation, or no
// class to make, gives null (the operation's reference is dropped then).
MonoObject* CreateScriptAsyncOperation(AsyncOperation* operation, MonoClass* managedClass = nullptr);
// The script object of an operation that is done from the start (progress 1), for requests
// this platform grants at once. Its completion has run, so nothing pins the script object and
// a handler added later runs at once. Null when no script object can be made.
MonoObject* CreateCompletedScriptAsyncOperation();
// The operation behind a script object; null for a null object or pointer.
AsyncOperation* GetNativeAsyncOperation(MonoObject* scriptObject);
} // namespace morix
