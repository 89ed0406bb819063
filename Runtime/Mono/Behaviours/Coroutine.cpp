/*
 * Steps script enumerators and turns each yielded value into the event that runs the next step.
 * StartCoroutineManaged makes a record and calls Run, which invokes MoveNext, then ProcessCurrent
 * and HandleYield, which arrange a delayed call, a link to another coroutine or an operation's
 * callback. Each of these leads back to Run. Reference counting ties it together: whoever arranges
 * a resumption adds a reference first, and the resumption's end drops it, so a record that nothing
 * will resume cleans itself up.
 */
#include "Runtime/Mono/Behaviours/Coroutine.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
constexpr DelayedCallMode kNextFrameMode = kDelayedCallRunFrame | kDelayedCallWaitForNextFrame;

// Copies the field just behind the managed object's header. The caller picks the type: a float for
// WaitForSeconds, a native pointer for Coroutine and AsyncOperation objects.
template<class T>
T ReadFirstField(MonoObject* object)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + kManagedObjectNativePointerOffset, sizeof(value));
    return value;
}

// An engine class that was not found matches nothing, so such a yield falls through to the later
// tests and in the end waits for the next frame.
bool IsInstanceOf(MonoClass* klass, ManagedClassTableEntry entry)
{
    MonoClass* engineClass = GetEngineClass(entry);
    return engineClass != nullptr && IsManagedSubclassOf(klass, engineClass);
}
} // namespace

Coroutine::Coroutine(MonoBehaviour& owner, MonoObject* enumerator, MonoMethod* method, MonoMethod* current)
    : m_Method(method)
    , m_Current(current)
    , m_Behaviour(&owner)
    , m_OwnerInstanceID(owner.GetInstanceID())
{
    m_ListNode.coroutine = this;
    // The strong handle keeps the enumerator from being collected while only native code refers to
    // it.
    ManagedObjectHandle::AcquireStrong(m_Enumerator, enumerator);
}

Coroutine::~Coroutine()
{
    m_ListNode.RemoveFromList();
    ManagedObjectHandle::Release(m_Enumerator);
}

MonoObject* Coroutine::GetEnumerator() const { return static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(m_Enumerator)); }

// Answers from a copy taken at construction, so messages can still name the owner after Detach has
// cleared the behaviour pointer.
InstanceID Coroutine::GetOwnerInstanceID() const { return m_OwnerInstanceID; }

bool Coroutine::InvokeMoveNext(bool& threw)
{
    bool moved = false;
    MonoException* exception = nullptr;
    // The managed helper writes MoveNext's answer through the address of the local, which
    // therefore has to outlive the call.
    InvokeSetupCoroutineInvokeMoveNext::Invoke(GetEnumerator(), reinterpret_cast<intptr_t>(&moved), &exception);
    threw = exception != nullptr;
    if (threw)
        LogManagedException(exception, GetOwnerInstanceID(), nullptr, true);
    return moved && !threw;
}

bool Coroutine::Run(bool* threw)
{
    Retain();
    bool exceptionThrown = false;
    const bool moved = InvokeMoveNext(exceptionThrown);
    // Read before the release: 1 means only this step's own reference was left, so Release cleans
    // the record up and no member may be touched after it.
    const int32_t before = m_ReferenceCount;
    Release();
    if (before == 1)
        return false;
    if (threw != nullptr)
        *threw = exceptionThrown;
    // A coroutine that throws does not resume its waiter. The waiter's reference is dropped later,
    // in Cleanup.
    if (exceptionThrown)
        return true;
    if (moved)
    {
        // The step may have stopped this coroutine, and a detached one must not look at its yield
        // or schedule anything.
        if (m_Behaviour != nullptr)
            ProcessCurrent();
        return true;
    }
    if (Coroutine* waiter = m_Waiter)
    {
        // Both links are cut before the waiter runs, since its step may begin a new wait and set
        // them again.
        m_Waiter = nullptr;
        waiter->m_Awaited = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            // Set before the waiter runs, so that if it yields this same coroutine again it goes
            // on at once instead of waiting for a finished record.
            m_Done = 1;
            waiter->Run(nullptr);
        }
        // Drops the reference the waiter took when it began to wait, whether or not it was run.
        waiter->Release();
    }
    return true;
}

int Coroutine::Continue(Object* behaviour, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    // A detached coroutine has a null behaviour and ends up here too. Answering 1 lets the
    // caller's clean-up drop the continuation's reference.
    if (behaviour == nullptr || static_cast<Object*>(coroutine->m_Behaviour) != behaviour)
    {
        MORIX_LOG_ERROR("Coroutine continue failure");
        return 1;
    }
    return coroutine->Run(nullptr) ? 1 : 0;
}

void Coroutine::ReleaseCallback(void* record) { static_cast<Coroutine*>(record)->Release(); }

void Coroutine::ProcessCurrent()
{
    MonoObject* enumerator = GetEnumerator();
    ManagedMethodCall call;
    MonoClass* getterClass = m_Current != nullptr ? GetManagedMethodClass(m_Current) : nullptr;
    // A method of a value type expects the address of the raw data, not of the boxed object, so a
    // struct enumerator is unboxed first.
    if (getterClass != nullptr && IsManagedValueType(getterClass))
        call.InitForRawTarget(UnboxManagedValue(enumerator), m_Current);
    else
        call.InitInstance(enumerator, m_Current);
    call.SetInstanceID(GetOwnerInstanceID());
    MonoException* exception = nullptr;
    MonoObject* value = call.InvokeForObject(&exception);
    // The getter may have stopped the coroutine or destroyed its owner: a detached coroutine is
    // not scheduled again.
    if (exception != nullptr || m_Behaviour == nullptr)
        return;
    if (value != nullptr)
    {
        HandleYield(value);
        return;
    }
    Retain();
    ScheduleContinue(kNextFrameMode, 0.0f);
}

void Coroutine::ScheduleContinue(DelayedCallMode mode, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        // Nothing would ever resume it: the reference goes at once.
        Release();
        return;
    }
    manager->CallDelayed(&Coroutine::Continue, GetOwnerInstanceID(), this, &Coroutine::ReleaseCallback, static_cast<DelayedCallMode>(mode),
                         delay, 0.0f);
}

void Coroutine::HandleYield(MonoObject* value)
{
    MonoClass* klass = GetClassOfManagedObject(value);
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (IsInstanceOf(klass, kEngineClassWaitForSeconds))
    {
        // Taken for the continuation; ReleaseCallback gives it back.
        Retain();
        const float seconds = ReadFirstField<float>(value);
        // NaN is only reported; the call is still scheduled with it.
        if (std::isnan(seconds))
            PostLogMessage("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", 0,
                           MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetOwnerInstanceID());
        ScheduleContinue(kNextFrameMode, seconds);
        return;
    }
    if (IsInstanceOf(klass, kEngineClassWaitForFixedUpdate))
    {
        Retain();
        ScheduleContinue(kDelayedCallRunFixedStep, 0.0f);
        return;
    }
    if (IsInstanceOf(klass, kEngineClassWaitForEndOfFrame))
    {
        Retain();
        ScheduleContinue(kDelayedCallRunEndOfFrame, -1.0f);
        return;
    }
    if (corlib != nullptr && corlib->ienumeratorClass != nullptr && IsManagedSubclassOf(klass, corlib->ienumeratorClass))
    {
        // Taken before the nested coroutine's first step, which runs inside the start call and may
        // stop this one.
        Retain();
        Coroutine* nested = nullptr;
        if (!StartCoroutineManaged(*m_Behaviour, value, nullptr, &nested))
        {
            // This coroutine is not resumed: the reference taken for it goes.
            Release();
            return;
        }
        // The nested coroutine finished within its first step, so there is nothing to link to and
        // the reference already taken serves the next-frame continuation.
        if (nested == nullptr)
        {
            ScheduleContinue(kNextFrameMode, 0.0f);
            return;
        }
        // The nested mark lets the match predicates find the inner coroutine through its waiter,
        // so stopping the outer one can reach it.
        m_Nested = 1;
        nested->m_Nested = 1;
        nested->m_Waiter = this;
        m_Awaited = nested;
        return;
    }
    if (IsInstanceOf(klass, kEngineClassCoroutine))
    {
        Coroutine* other = ReadFirstField<Coroutine*>(value);
        if (other != nullptr)
        {
            if (other->m_Done != 0)
            {
                // Runs the next step in the same frame, inside the current one. No reference is
                // added, as Run holds its own and nothing is scheduled.
                Continue(m_Behaviour, this);
                return;
            }
            if (other->m_Waiter != nullptr)
            {
                PostLogMessage(
                    "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another "
                    "coroutine!",
                    0, MORIX_SOURCE_FILE, __LINE__, kLogModeInfo, GetOwnerInstanceID());
                // No reference was taken and nothing is scheduled, so this coroutine is not
                // resumed after the message.
                return;
            }
            Retain();
            // Unlike an enumerator yielded directly, the awaited coroutine is not marked nested
            // here: it was started on its own and is not matched through this waiter.
            other->m_Waiter = this;
            m_Awaited = other;
            return;
        }
    }
    if (IsInstanceOf(klass, kEngineClassAsyncOperation))
    {
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(value))
        {
            Retain();
            WaitForAsyncOperation(*operation);
            return;
        }
    }
    Retain();
    ScheduleContinue(kNextFrameMode, 0.0f);
}

// The caller has already added a reference for the resumption. Each path passes it on, either to a
// delayed call or to the operation's callback.
void Coroutine::WaitForAsyncOperation(AsyncOperation& operation)
{
    if (operation.IsDone())
    {
        ScheduleContinue(kNextFrameMode, 0.0f);
        return;
    }
    if (operation.HasCompletionCallback())
    {
        PostLogMessage("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be "
                       "yielded once.",
                       0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetOwnerInstanceID());
        ScheduleContinue(kNextFrameMode, 0.0f);
        return;
    }
    // The new operation is retained before the old one is released, so the count cannot reach zero
    // in between if both are the same object.
    operation.Retain();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    m_AsyncOperation = &operation;
    m_AsyncCallbackSet = 1;
    operation.SetCompletionCallback(&Coroutine::ResumeFromAsyncOperation, DereferenceInstanceID(GetOwnerInstanceID()), this,
                                    &Coroutine::ReleaseCallback);
}

// The operation calls it only while the owner exists.
void Coroutine::ResumeFromAsyncOperation(Object* owner, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    // The operation lets go of its callback now; its clean-up drops the reference afterwards.
    coroutine->m_AsyncCallbackSet = 0;
    if (owner != nullptr)
        Continue(owner, coroutine);
}

// May free the record, so a caller without another reference must not use it afterwards.
void Coroutine::Release()
{
    if (--m_ReferenceCount == 0)
        Cleanup();
}

void Coroutine::Cleanup()
{
    m_Done = 1;
    if (Coroutine* waiter = m_Waiter)
    {
        // The waiter is released without being run. After a normal finish Run has already cleared
        // this link, so this serves coroutines that threw or were stopped.
        m_Waiter = nullptr;
        waiter->m_Awaited = nullptr;
        waiter->Release();
    }
    if (m_Awaited != nullptr)
    {
        m_Awaited->m_Waiter = nullptr;
        m_Awaited = nullptr;
    }
    m_ListNode.RemoveFromList();
    if (AsyncOperation* operation = m_AsyncOperation)
    {
        // Every way out of the wait clears the flag first, so a callback is never left set
        // here; were it, it is taken away (its clean-up finds the count below 1 and does
        // nothing more) so that the operation cannot call a freed record.
        m_AsyncOperation = nullptr;
        if (m_AsyncCallbackSet != 0)
        {
            m_AsyncCallbackSet = 0;
            operation->ClearCompletionCallback();
        }
        operation->Release();
    }
    ManagedObjectHandle::Release(m_Enumerator);
    // The main thread and the finalizer each change their bit atomically, and whichever comes
    // second frees the record. With state 1 this leaves 3 and frees nothing; the finalizer then
    // sees 3 and deletes. With state 0 there is no managed holder and it is deleted here.
    const uint32_t previous = m_ManagedState.fetch_or(kCleanedUp, std::memory_order_acq_rel);
    if ((previous & kManagedHolds) == 0)
        MORIX_DELETE(this, kMemMono);
}

void Coroutine::ReleaseFromManaged(Coroutine* record)
{
    if (record == nullptr)
        return;
    const uint32_t previous = record->m_ManagedState.fetch_and(~kManagedHolds, std::memory_order_acq_rel);
    if ((previous & kManagedHolds) == 0)
        return;
    if ((previous & kCleanedUp) != 0)
        MORIX_DELETE(record, kMemMono);
}

MonoObject* Coroutine::CreateManagedCoroutine()
{
    MonoObject* managed = NewManagedObjectOrNull(GetEngineClass(kEngineClassCoroutine));
    if (managed == nullptr)
        return nullptr;
    // Marked as held before the object receives the pointer. If no object could be made, the bit
    // stays clear and Cleanup frees the record itself.
    m_ManagedState.fetch_or(kManagedHolds, std::memory_order_acq_rel);
    SetManagedObjectNativePointer(managed, this);
    return managed;
}

bool Coroutine::MatchesMethodName(void* record, void* name)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(record);
    return coroutine->m_Method != nullptr && std::strcmp(GetManagedMethodName(coroutine->m_Method), static_cast<const char*>(name)) == 0;
}

bool Coroutine::MatchesEnumerator(void* record, void* enumerator)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(record);
    if (coroutine->GetEnumerator() == enumerator)
        return true;
    // A nested coroutine also matches by the enumerator of the one waiting for it, so a
    // cancellation given the outer enumerator takes both.
    return coroutine->m_Nested != 0 && coroutine->m_Waiter != nullptr && coroutine->m_Waiter->GetEnumerator() == enumerator;
}

bool Coroutine::MatchesRecord(void* record, void* other)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(record);
    return coroutine == other || (coroutine->m_Nested != 0 && coroutine->m_Waiter == other);
}

void Coroutine::Detach()
{
    m_ListNode.RemoveFromList();
    m_Behaviour = nullptr;
}

void Coroutine::ReleaseWait()
{
    if (Coroutine* awaited = m_Awaited)
    {
        // The awaited coroutine keeps running and merely has no waiter any more. The release may
        // free this record, hence the immediate return.
        awaited->m_Waiter = nullptr;
        m_Awaited = nullptr;
        Release();
        return;
    }
    if (m_AsyncOperation != nullptr && m_AsyncCallbackSet != 0)
    {
        // The operation's clean-up is the one that drops the wait's reference.
        m_AsyncCallbackSet = 0;
        m_AsyncOperation->ClearCompletionCallback();
    }
}

bool StartCoroutineManaged(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* method, Coroutine** record)
{
    *record = nullptr;
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoMethod* moveNext = nullptr;
    MonoMethod* current = nullptr;
    if (enumerator != nullptr && corlib != nullptr && corlib->moveNextMethod != nullptr && corlib->getCurrentMethod != nullptr)
    {
        // The corlib methods are interface methods, so the enumerator's own implementations are
        // looked up per object.
        moveNext = CheckManagedMethodLoadable(GetVirtualMethodOfObject(enumerator, corlib->moveNextMethod));
        current = CheckManagedMethodLoadable(GetVirtualMethodOfObject(enumerator, corlib->getCurrentMethod));
    }
    if (moveNext == nullptr || current == nullptr)
    {
        const String message = method != nullptr ? FormatString("Coroutine '%s' couldn't be started!", GetManagedMethodName(method))
                                                 : String("Coroutine couldn't be started!");
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeInfo, behaviour.GetInstanceID());
        return false;
    }
    Coroutine* coroutine = MORIX_NEW(Coroutine, kMemMono, behaviour, enumerator, method, current);
    // Listed before the first step, so that a stop call made during that step can find it.
    behaviour.GetCoroutines().PushBack(coroutine->GetListNode());
    bool threw = false;
    coroutine->Run(&threw);
    // The start call holds one reference. A count of 2 means the step arranged a resumption; a
    // count of 1 means it finished, threw or will not be resumed, and the release below cleans it
    // up.
    if (coroutine->GetReferenceCount() > 1)
    {
        coroutine->Release();
        *record = coroutine;
        return true;
    }
    coroutine->Release();
    return !threw;
}
} // namespace morix
