// AsyncOperation's completion: the callback runs only with a target that still exists, its
// clean-up always, once; the script object is pinned by a strong handle that completion
// frees right after raising the object's event.
#include "Runtime/Assets/AsyncOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test drives an operation through its completion calls and compares the strings that the
// recording functions have appended to this one list. The callback, the clean-up and the runtime
// hooks all write here, so a single vector comparison checks what ran, with which argument, how
// often and in what order. The fixture empties the list and makes a new operation before each
// test, and releases the operation afterwards.
std::vector<std::string> s_Events;

// The smallest concrete operation. It never reports itself done, so completion happens in these
// tests only where one calls InvokeCompletionCallback.
class PlainOperation : public AsyncOperation
{
public:
    explicit PlainOperation(MemoryLabel label) : AsyncOperation(label) {}
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.0f; }
};

void RecordCallback(Object* target, void* userData)
{
    // The target is dereferenced unchecked, which relies on the callback being run only with a
    // live object. User data "a" and instance ID 12 give "callback a 12".
    s_Events.push_back(std::string("callback ") + static_cast<const char*>(userData) + " " + std::to_string(target->GetInstanceID()));
}
void RecordCleanup(void* userData) { s_Events.push_back(std::string("cleanup ") + static_cast<const char*>(userData)); }

class AsyncOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives each fixture, so entries of an earlier test have to go first.
        s_Events.clear();
        m_Operation = MORIX_NEW(PlainOperation, kMemDefault, kMemDefault);
    }
    void TearDown() override { m_Operation->Release(); }

    static Object* MakeTarget()
    {
        return ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    }

    PlainOperation* m_Operation = nullptr;
};

TEST_F(AsyncOperationTest, CallbackRunsWithItsLiveTargetThenItsCleanupOnce)
{
    Object* target = MakeTarget();
    // A writable array, because user data travels as void* and a string literal does not convert
    // to that.
    char name[] = "a";
    m_Operation->SetCompletionCallback(&RecordCallback, target, name, &RecordCleanup);
    EXPECT_TRUE(m_Operation->HasCompletionCallback());
    m_Operation->InvokeCompletionCallback();
    // The second call must find nothing left to run, or the list would hold entries twice.
    m_Operation->InvokeCompletionCallback();
    EXPECT_FALSE(m_Operation->HasCompletionCallback());
    EXPECT_EQ(s_Events, (std::vector<std::string>{"callback a " + std::to_string(target->GetInstanceID()), "cleanup a"}));
    // Deleted only now, since the comparison above still reads the target's ID.
    Object::Delete(target);
}

TEST_F(AsyncOperationTest, WithoutATargetOrWithAGoneOneOnlyTheCleanupRuns)
{
    char none[] = "none";
    m_Operation->SetCompletionCallback(&RecordCallback, nullptr, none, &RecordCleanup);
    m_Operation->InvokeCompletionCallback();

    Object* target = MakeTarget();
    char gone[] = "gone";
    m_Operation->SetCompletionCallback(&RecordCallback, target, gone, &RecordCleanup);
    // Deleted between setting and invoking, so the operation is left with a target that is gone.
    Object::Delete(target);
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"cleanup none", "cleanup gone"}));
}

TEST_F(AsyncOperationTest, ReplacingOrDroppingACallbackRunsItsCleanup)
{
    char first[] = "first";
    char second[] = "second";
    m_Operation->SetCompletionCallback(&RecordCallback, nullptr, first, &RecordCleanup);
    m_Operation->SetCompletionCallback(&RecordCallback, nullptr, second, &RecordCleanup);
    // The first clean-up has run during the replacing call itself, before any completion.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"cleanup first"}));
    // An operation deleted with its callback still set cleans up too.
    PlainOperation* dropped = MORIX_NEW(PlainOperation, kMemDefault, kMemDefault);
    char third[] = "third";
    dropped->SetCompletionCallback(&RecordCallback, nullptr, third, &RecordCleanup);
    dropped->Release();
    m_Operation->ClearCompletionCallback();
    // Nothing is set after the clear, so this adds no second "cleanup second".
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"cleanup first", "cleanup third", "cleanup second"}));
}

// A stand-in runtime that records what the operation asks of it.
int32_t CreateHandle(void* scriptObject, ManagedObjectHandle::Kind kind)
{
    s_Events.push_back("create " + std::string(static_cast<const char*>(scriptObject)) + " kind " + std::to_string(kind));
    // FreeHandle has to be given this same value back, which shows up as "free 41".
    return 41;
}
void FreeHandle(int32_t handle) { s_Events.push_back("free " + std::to_string(handle)); }
void InvokeEvent(void* scriptObject) { s_Events.push_back("event " + std::string(static_cast<const char*>(scriptObject))); }

TEST_F(AsyncOperationTest, CompletionRaisesTheScriptEventThenFreesTheStrongHandle)
{
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = &CreateHandle;
    hooks.freeHandle = &FreeHandle;
    hooks.invokeCompletionEvent = &InvokeEvent;
    // The hooks live on this function's stack, so its last statement uninstalls them before it
    // returns.
    SetScriptingRuntimeHooks(&hooks);
    char script[] = "script";
    m_Operation->SetScriptObject(script);
    EXPECT_EQ(m_Operation->GetScriptObject(), script);
    char data[] = "data";
    m_Operation->SetCompletionCallback(&RecordCallback, nullptr, data, &RecordCleanup);
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(m_Operation->GetScriptObject(), nullptr);
    m_Operation->InvokeCompletionCallback();
    // The callback's own clean-up comes before the script event. No callback entry appears, as the
    // target is null, and the second invocation adds nothing.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"create script kind 2", "cleanup data", "event script", "free 41"}));

    // A handle still held when the operation goes is freed with it.
    s_Events.clear();
    PlainOperation* other = MORIX_NEW(PlainOperation, kMemDefault, kMemDefault);
    other->SetScriptObject(script);
    // Released without completing: the handle is freed but no event is raised.
    other->Release();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"create script kind 2", "free 41"}));
    SetScriptingRuntimeHooks(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
