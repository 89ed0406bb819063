// MonoBehaviour's coroutines: the starts of the scripting API and the four ways to stop them.

#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"

namespace morix
{
namespace
{
// Starts coroutines from an enumerator, a method name or a finished call's result, and stops them
// by name, enumerator, record or all at once. Each start ends in StartCoroutineManaged, which
// hands back the record. A stop works in two steps: CancelContinuations first removes the queued
// Coroutine::Continue calls, then the behaviour's m_Coroutines list is searched for a record still
// to be ended. That order matters, since a cancellation can itself end a record and change the
// list.
void CancelContinuations(InstanceID instanceID, DelayedCallMatch match, void* matchData)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(instanceID, &Coroutine::Continue, match, matchData);
}

// Ends a stopped coroutine's wait, so that what only the wait kept goes.
void StopRecord(Coroutine& record)
{
    record.Detach();
    record.ReleaseWait();
}
} // namespace

MonoObject* MonoBehaviour::StartCoroutineAuto(MonoObject* enumerator)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActiveInHierarchy())
    {
        const String message = FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    Coroutine* record = nullptr;
    // Both the result and the record are tested, because a start can leave no record to wrap; the
    // script then receives null.
    if (!StartCoroutineManaged(*this, enumerator, nullptr, &record) || record == nullptr)
        return nullptr;
    return record->CreateManagedCoroutine();
}

MonoObject* MonoBehaviour::StartCoroutineByName(const char* name, MonoObject* argument)
{
    // Keeps a null pointer out of the error messages and the method search.
    const char* methodName = name != nullptr ? name : "";
    if (m_GameObject == nullptr || !m_GameObject->IsActiveInHierarchy())
    {
        const String message =
            FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", methodName, GetName());
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    MonoMethod* method = GetInstance() != nullptr ? FindMethod(methodName) : nullptr;
    if (method == nullptr)
    {
        const String message = FormatString("Coroutine '%s' couldn't be started!", methodName);
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    // The ID and the instance are read before the invoke, because the script method may destroy
    // this behaviour; the exception log and the IsAlive check below depend on them.
    const InstanceID instanceID = GetInstanceID();
    MonoObject* instance = GetInstance();
    MonoException* exception = nullptr;
    MonoObject* result = InvokeWithArgument(*this, method, argument, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    // A method that returns no enumerator has still run in full by now; there is just no coroutine
    // to return for it.
    if (result == nullptr || !MethodReturnsEnumerator(method) || !IsAlive(instance))
        return nullptr;
    Coroutine* record = nullptr;
    if (!StartCoroutineManaged(*this, result, method, &record) || record == nullptr)
        return nullptr;
    return record->CreateManagedCoroutine();
}

// For callers that have already invoked the method. Unlike the two starts above it does not check
// that the game object is active, and the result may be null.
Coroutine* MonoBehaviour::StartCoroutineFromResult(MonoMethod* method, MonoObject* result)
{
    if (result == nullptr || !MethodReturnsEnumerator(method))
        return nullptr;
    Coroutine* record = nullptr;
    StartCoroutineManaged(*this, result, method, &record);
    return record;
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    // This step covers the queued continuations that match the name, while the loop below ends the
    // first matching record left in the list.
    CancelContinuations(GetInstanceID(), &Coroutine::MatchesMethodName, const_cast<char*>(name));
    for (CoroutineListNode* node = m_Coroutines.First(); node != m_Coroutines.End(); node = node->next)
    {
        Coroutine& record = *node->coroutine;
        if (Coroutine::MatchesMethodName(&record, const_cast<char*>(name)))
        {
            StopRecord(record);
            // Leaves at once, because StopRecord detaches the record and node->next can no longer
            // be relied on.
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    // The enumerator is compared by identity, so a second enumerator made by the same method is
    // left running.
    CancelContinuations(GetInstanceID(), &Coroutine::MatchesEnumerator, enumerator);
    for (CoroutineListNode* node = m_Coroutines.First(); node != m_Coroutines.End(); node = node->next)
    {
        Coroutine& record = *node->coroutine;
        if (record.GetEnumerator() == enumerator)
        {
            StopRecord(record);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByRecord(Coroutine* record)
{
    if (record == nullptr)
        return;
    CancelContinuations(GetInstanceID(), &Coroutine::MatchesRecord, record);
    // The cancellations may have ended it; only a record still on this behaviour is stopped.
    for (CoroutineListNode* node = m_Coroutines.First(); node != m_Coroutines.End(); node = node->next)
    {
        // Compares pointers only and touches the record after a match, so a record that the
        // cancellation has already ended is not read.
        if (node->coroutine == record)
        {
            StopRecord(*record);
            return;
        }
    }
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmpty())
        return;
    // No match function is given, so the cancel is not narrowed to one coroutine of this
    // behaviour.
    CancelContinuations(GetInstanceID(), nullptr, nullptr);
    // Takes the first entry afresh each time, since stopping a record alters the list.
    while (!m_Coroutines.IsEmpty())
        StopRecord(*m_Coroutines.First()->coroutine);
}

// Unlike StopAllCoroutines, this neither cancels queued continuations nor releases waits. The loop
// ends because Detach takes the record off the list.
void MonoBehaviour::DetachCoroutines()
{
    while (!m_Coroutines.IsEmpty())
        m_Coroutines.First()->coroutine->Detach();
}
} // namespace morix
