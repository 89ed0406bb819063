/*
 * Steps script behaviours through simulated frames and collects what they log. ScriptFrames
 * installs a clock and a delayed-call manager of its own, and each frame advances that clock and
 * runs the update lists and delayed calls in a fixed order. Scripts and native code write to the
 * same managed log, so phase marks and script entries can be compared in sequence. The hooks let a
 * script disable or destroy its own native side and have to be registered before a script calls
 * them.
 */
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix::test
{
namespace
{
// File-wide because the clock is installed as a plain function without state. Creating a
// ScriptFrames resets it, so two alive at once would disturb each other.
DelayedCallClock s_Clock;
DelayedCallClock ReadClock() { return s_Clock; }

MonoMethod* ScriptLogMethod(const char* name)
{
    MonoClass* log = g_ScriptingRuntime.mono_class_from_name(TestScriptsImage(), "", "ScriptLog");
    // The -1 makes the lookup ignore the number of parameters, so "Take" and "Add" go through the
    // same helper.
    return log != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(log, name, -1) : nullptr;
}

MonoBehaviour* BehaviourOf(MonoObject* managed)
{
    return managed != nullptr ? static_cast<MonoBehaviour*>(GetManagedObjectNativePointer(managed)) : nullptr;
}

void HookSetEnabled(MonoObject* behaviour, bool enabled)
{
    if (MonoBehaviour* native = BehaviourOf(behaviour))
        native->SetEnabled(enabled);
}

void HookDestroyGameObjectImmediate(MonoObject* behaviour)
{
    MonoBehaviour* native = BehaviourOf(behaviour);
    if (native != nullptr && native->GetGameObjectPtr() != nullptr)
        DestroyObjectImmediate(native->GetGameObjectPtr());
}

void HookDestroyImmediate(MonoObject* behaviour)
{
    if (MonoBehaviour* native = BehaviourOf(behaviour))
    {
        // The test objects forget it: its game object's list no longer holds it.
        DestroyObjectImmediate(native);
    }
}
} // namespace

MonoClass* ScriptClass(const char* name, const char* nameSpace)
{
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(TestScriptsImage(), nameSpace, name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

MonoClass* CoreClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(CoreModuleImage(), "MorixEngine", name); }

std::string TakeScriptLog()
{
    MonoObject* exception = nullptr;
    MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(ScriptLogMethod("Take"), nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    return ToStdString(static_cast<MonoString*>(text));
}

void AddScriptLogEntry(const char* entry)
{
    // A string is a reference type, so the array holds the object pointer itself, not the address
    // of a variable as for an int.
    void* arguments[] = {NewManagedString(entry)};
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(ScriptLogMethod("Add"), nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
}

void RegisterScriptHooks()
{
    // Makes registration happen once per process, however many fixtures call this.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInternalCall("ScriptHooks::SetEnabled", reinterpret_cast<const void*>(&HookSetEnabled));
    RegisterInternalCall("ScriptHooks::DestroyImmediate", reinterpret_cast<const void*>(&HookDestroyImmediate));
    RegisterInternalCall("ScriptHooks::DestroyGameObjectImmediate", reinterpret_cast<const void*>(&HookDestroyGameObjectImmediate));
}

// The manager in the slot is remembered before the body replaces it, so the destructor can put it
// back.
ScriptFrames::ScriptFrames(bool marks) : m_PreviousCalls(GetGameManagerByIndex(kManagerSlotDelayedCallManager)), m_Marks(marks)
{
    s_Clock = DelayedCallClock();
    SetDelayedCallClock(&ReadClock);
    m_Calls = static_cast<DelayedCallManager*>(
        ProduceObject(DelayedCallManager::GetStaticTypeRecord(), DelayedCallManager::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Calls);
}

ScriptFrames::~ScriptFrames()
{
    // The frames' own manager is deleted first, and only then does the slot get the earlier one
    // back.
    Object::Delete(m_Calls);
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_PreviousCalls);
    SetDelayedCallClock(nullptr);
}

int32_t ScriptFrames::Frame() const { return s_Clock.frameCount; }
double ScriptFrames::Time() const { return s_Clock.frameTime; }

void ScriptFrames::Mark(const char* phase)
{
    if (m_Marks)
        AddScriptLogEntry(phase);
}

// One call is one frame with exactly one fixed step, whatever the length: RunFrame(0.5) adds 1 to
// frameCount and 0.5 to both frameTime and fixedTime.
void ScriptFrames::RunFrame(double deltaTime)
{
    s_Clock.frameCount += 1;
    s_Clock.frameTime += deltaTime;
    s_Clock.currentTime = s_Clock.frameTime;
    m_Calls->Update(kDelayedCallRunEarly);

    s_Clock.fixedTime += deltaTime;
    // currentTime follows the fixed time during the fixed step and returns to the frame time
    // before the update list runs.
    s_Clock.currentTime = s_Clock.fixedTime;
    GetFixedUpdateList()->ExecuteUpdate(0);
    m_Calls->Update(kDelayedCallRunFixedStep);
    Mark("fixed");

    s_Clock.currentTime = s_Clock.frameTime;
    GetUpdateList()->ExecuteUpdate(0);
    m_Calls->Update(kDelayedCallRunFrame);
    Mark("update");
    GetLateUpdateList()->ExecuteUpdate(0);
    // The frame's delayed calls get a second pass after the late updates, at the same clock values
    // as the first.
    m_Calls->Update(kDelayedCallRunFrame);
    Mark("late");
    m_Calls->Update(kDelayedCallRunEndOfFrame);
    Mark("rendered");
}

MonoBehaviour* AddScriptComponent(TestObjects& objects, GameObject* gameObject, MonoClass* klass)
{
    MonoBehaviour* behaviour = objects.MakeComponent<MonoBehaviour>(gameObject);
    behaviour->Reset();
    // The script is set between Reset and AwakeFromLoad, so the behaviour already has its class
    // when it awakes.
    behaviour->SetScriptByClass(klass, nullptr);
    behaviour->AwakeFromLoad(kAwakeModeClone);
    return behaviour;
}

GameObject* MakeHierarchyNode(const char* name, GameObject* parent, bool active)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", static_cast<const char*>(nullptr));
    // Keeps the local pose, so the node's world pose follows from its new parent.
    if (parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
    // Deactivated after it has been parented; an active node is left as it was created.
    if (!active)
        gameObject->SetActive(false);
    return gameObject;
}

MonoScript* MakeScript(TestObjects& objects, MonoClass* klass)
{
    MonoScript* script = objects.Make<MonoScript>();
    script->Reset();
    script->InitFromClass(klass);
    script->AwakeFromLoad(kAwakeModeClone);
    return script;
}
} // namespace morix::test
