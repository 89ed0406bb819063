/*
 * Ties a native asynchronous operation to the managed object that scripts hold, and serves that
 * object's calls. The two refer to each other: the object stores the native pointer, the operation
 * keeps a handle on the object. Creation takes over the caller's reference, property calls find
 * the operation through one lookup that throws when the pointer is gone, and destruction undoes
 * the link and drops the reference. An operation that is complete from the start is created along
 * the same path.
 */
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
MonoObject* CreateScriptAsyncOperation(AsyncOperation* operation, MonoClass* managedClass)
{
    if (operation == nullptr)
        return nullptr;
    if (managedClass == nullptr)
        managedClass = GetEngineClass(kEngineClassAsyncOperation);
    // A missing class and a failed allocation both leave null here, so the one error path below
    // covers the two.
    MonoObject* scriptObject = managedClass != nullptr ? NewManagedObjectOrNull(managedClass) : nullptr;
    if (scriptObject == nullptr)
    {
        MORIX_LOG_ERROR("The script object of an asynchronous operation could not be made");
        operation->Release();
        return nullptr;
    }
    SetManagedObjectNativePointer(scriptObject, operation);
    operation->SetScriptObject(scriptObject);
    return scriptObject;
}

namespace
{
// Overrides only completion and progress; priority and scene activation keep the behaviour of the
// base class.
class CompletedAsyncOperation final : public AsyncOperation
{
public:
    explicit CompletedAsyncOperation(MemoryLabel label) : AsyncOperation(label) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};
} // namespace

MonoObject* CreateCompletedScriptAsyncOperation()
{
    AsyncOperation* operation = MORIX_NEW(CompletedAsyncOperation, kMemDefault, kMemDefault);
    MonoObject* scriptObject = CreateScriptAsyncOperation(operation);
    // Without a script object the operation is gone already.
    if (scriptObject != nullptr)
        operation->InvokeCompletionCallback();
    return scriptObject;
}

AsyncOperation* GetNativeAsyncOperation(MonoObject* scriptObject)
{
    return scriptObject != nullptr ? static_cast<AsyncOperation*>(GetManagedObjectNativePointer(scriptObject)) : nullptr;
}

namespace
{
// Unlike GetNativeAsyncOperation, never answers null: the throw does not return, so the
// dereference is reached only with an operation.
AsyncOperation& GetRef(MonoObject* self)
{
    AsyncOperation* operation = GetNativeAsyncOperation(self);
    if (operation == nullptr)
        ThrowNullReferenceException("GetRef");
    return *operation;
}

// A null or already destroyed object is silently accepted here, while the property calls throw for
// it.
void AsyncOperation_InternalDestroy(MonoObject* self)
{
    AsyncOperation* operation = GetNativeAsyncOperation(self);
    if (operation == nullptr)
        return;
    // Cleared first: a second destroy of the same object finds nothing to release.
    SetManagedObjectNativePointer(self, nullptr);
    // The handle goes before the reference, since Release may free the operation and nothing can
    // be called on it afterwards.
    operation->ReleaseScriptObject();
    operation->Release();
}

bool AsyncOperation_Get_IsDone(MonoObject* self) { return GetRef(self).IsDone(); }
float AsyncOperation_Get_Progress(MonoObject* self) { return GetRef(self).GetProgress(); }
int32_t AsyncOperation_Get_Priority(MonoObject* self) { return GetRef(self).GetPriority(); }

void AsyncOperation_Set_Priority(MonoObject* self, int32_t priority)
{
    // The clamp comes before the lookup. Priority -5 logs the error and stores 0; on an object
    // without its operation it logs first and then throws.
    if (priority < 0)
    {
        MORIX_LOG_ERROR("Priority can't be set to negative value");
        priority = 0;
    }
    GetRef(self).SetPriority(priority);
}

bool AsyncOperation_Get_AllowSceneActivation(MonoObject* self) { return GetRef(self).GetAllowSceneActivation(); }
void AsyncOperation_Set_AllowSceneActivation(MonoObject* self, bool allow) { GetRef(self).SetAllowSceneActivation(allow); }

const char* const kAsyncOperationNames[] = {
#define MORIX_ASYNC_OPERATION_BINDING(method, function) "MorixEngine.AsyncOperation::" #method,
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.inc"
#undef MORIX_ASYNC_OPERATION_BINDING
    nullptr,
};
const void* const kAsyncOperationFunctions[] = {
#define MORIX_ASYNC_OPERATION_BINDING(method, function) reinterpret_cast<const void*>(&function),
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.inc"
#undef MORIX_ASYNC_OPERATION_BINDING
};
static_assert(sizeof(kAsyncOperationNames) / sizeof(kAsyncOperationNames[0]) ==
                  sizeof(kAsyncOperationFunctions) / sizeof(kAsyncOperationFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterAsyncOperationBindings() { RegisterInternalCallTable(kAsyncOperationNames, kAsyncOperationFunctions); }
} // namespace morix
