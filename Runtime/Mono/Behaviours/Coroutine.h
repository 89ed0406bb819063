#pragma once
// Coroutine: the native record of one running coroutine, a script method's enumerator that the
// engine steps (MoveNext through the core module's SetupCoroutine), looking at what each step
// yields to decide when the next runs:
//
//     null, or anything else      after Update of the next frame (delayed-call mode 10)
//     WaitForSeconds(t)           the same, once t seconds have passed
//     WaitForFixedUpdate          in the next fixed step, after physics (mode 1)
//     WaitForEndOfFrame           after this frame is rendered (mode 32, delay -1)
//     an enumerator               when that nested coroutine finishes
//     a Coroutine                 when that one finishes (at once when it already has)
//     an AsyncOperation           when the operation completes
//
// A record belongs to one behaviour (its coroutine list, oldest first) and counts one
// reference for the start call, each scheduled continuation, each wait for another coroutine
// (counted on the waiting record) and the step in progress. At 0 it is cleaned up, and freed
// unless a managed Coroutine object still holds it; that object's finalizer frees it then.
//
// Threads: main thread; only ReleaseFromManaged runs on the runtime's finalizer thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class AsyncOperation;
class MonoBehaviour;
class Coroutine;

struct CoroutineListNode : IntrusiveListLinks<CoroutineListNode>
{
    Coroutine* coroutine = nullptr;
};
using CoroutineList = IntrusiveList<CoroutineListNode>;

class Coroutine
{
public:
    Coroutine(MonoBehaviour& owner, MonoObject* enumerator, MonoMethod* method, MonoMethod* current);
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // One step; false when the record is gone afterwards (every other reference went during
    // the step). threw, when given, says whether the step threw.
    bool Run(bool* threw);
    // The continuation callback: 0 when the record is gone (its clean-up must not run).
    static int Continue(Object* behaviour, void* record);
    // The clean-up of a continuation: drops its reference.
    static void ReleaseCallback(void* record);
    void Retain() { ++m_ReferenceCount; }
    void Release();
    // The managed Coroutine object's finalizer.
    static void ReleaseFromManaged(Coroutine* record);

    // Hands the record to a managed Coroutine object (null when the class is missing).
    MonoObject* CreateManagedCoroutine();

    // The predicates of the cancellations (record, match data).
    static bool MatchesMethodName(void* record, void* name);
    static bool MatchesEnumerator(void* record, void* enumerator);
    static bool MatchesRecord(void* record, void* other);

    // Leaves the owner's list and the owner (a stopped coroutine completes at most its step).
    void Detach();
    // Stopping: the wait for another coroutine or for an operation ends, releasing it.
    void ReleaseWait();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    MonoMethod* GetMethod() const { return m_Method; }
    MonoObject* GetEnumerator() const;
    int32_t GetReferenceCount() const { return m_ReferenceCount; }
    bool IsDone() const { return m_Done != 0; }
    bool IsNested() const { return m_Nested != 0; }
    bool HasManagedReference() const { return (m_ManagedState.load(std::memory_order_acquire) & kManagedHolds) != 0; }
    Coroutine* GetWaiter() const { return m_Waiter; }
    Coroutine* GetAwaited() const { return m_Awaited; }
    AsyncOperation* GetAsyncOperation() const { return m_AsyncOperation; }
    CoroutineListNode& GetListNode() { return m_ListNode; }

private:
    static constexpr uint32_t kManagedHolds = 1u;
    static constexpr uint32_t kCleanedUp = 2u;

    bool InvokeMoveNext(bool& threw);
    void ProcessCurrent();
    void HandleYield(MonoObject* value);
    // Schedules the continuation with the reference the caller added for it.
    void ScheduleContinue(DelayedCallMode mode, float delay);
    void WaitForAsyncOperation(AsyncOperation& operation);
    static void ResumeFromAsyncOperation(Object* owner, void* record);
    void Cleanup();
    InstanceID GetOwnerInstanceID() const;

    CoroutineListNode m_ListNode;
    ManagedObjectHandle m_Enumerator;
    MonoMethod* m_Method;
    MonoMethod* m_Current;
    MonoBehaviour* m_Behaviour;
    InstanceID m_OwnerInstanceID;
    int32_t m_ReferenceCount = 1;
    std::atomic<uint32_t> m_ManagedState{0};
    uint8_t m_Done = 0;
    uint8_t m_Nested = 0;
    // Set while the operation's callback holds a reference of this record.
    uint8_t m_AsyncCallbackSet = 0;
    Coroutine* m_Waiter = nullptr;
    Coroutine* m_Awaited = nullptr;
    AsyncOperation* m_AsyncOperation = nullptr;
};

// The core start: finds the enumerator's MoveNext and Current, makes the record at the end of
// the behaviour's list and runs its first step. True with the record when it goes on; true
// without a record when it finished at once; false when it could not start or its first step
// threw.
bool StartCoroutineManaged(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* method, Coroutine** record);
} // namespace morix
