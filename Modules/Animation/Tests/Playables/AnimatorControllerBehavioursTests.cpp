// The controller playable's behaviours on the real runtime: the behaviours of
// "Morix.AnimationTestScripts.dll" listed in a loaded AnimatorController, instantiated by
// playables of one graph (shared or cloned), looked up by class, reached by the state machines'
// messages, and destroyed with the playable; a clone whose Awake resets the controller.
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.AnimationTests";
constexpr uint32_t kMachinePath = 0x51u;

std::function<void(int32_t)> s_OnNotify;
void AwakeHooks_Notify(int32_t request)
{
    if (s_OnNotify)
        s_OnNotify(request);
}

MonoImage* TestScriptsImage() { return test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot); }
MonoClass* TestClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(TestScriptsImage(), kNamespace, name); }

std::string TakeBehaviourLog()
{
    MonoObject* text = CallStaticMethodByName(TestClass("BehaviourLog"), "Take", nullptr);
    return test::ToStdString(reinterpret_cast<MonoString*>(text));
}

class ControllerBehavioursTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterInternalCall("Morix.AnimationTests.AwakeHooks::Notify", reinterpret_cast<const void*>(&AwakeHooks_Notify));
        RegisterStateMachineBehaviourMessages();
    }
    void SetUp() override
    {
        ASSERT_NE(TestScriptsImage(), nullptr);
        m_Graph = GetDirectorManager()->CreateGraph();
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        s_OnNotify = nullptr;
        test::DestroyGraphNow(m_Graph);
        for (AnimatorController* controller : m_Controllers)
            Object::Delete(controller);
    }

    // A behaviour of the class (null: without script), listed in the controller's table.
    InstanceID Add(const char* className)
    {
        MonoBehaviour* behaviour = m_Objects.Make<MonoBehaviour>();
        behaviour->Reset();
        if (className != nullptr)
            behaviour->SetScriptByClass(TestClass(className));
        m_Tables.behaviours.push_back(behaviour->GetInstanceID());
        return behaviour->GetInstanceID();
    }

    // One layer, one state playing clip 0; the stored tables as added.
    AnimatorController* MakeController(const test::StoredTables& tables)
    {
        BlendTreeConstant* trees[1] = {CreateSingleClipBlendTree(0, m_Allocator)};
        StateConstant settings;
        StateConstant* states[1] = {CreateStateConstant(0, nullptr, 1, trees, settings, m_Allocator)};
        StateMachineConstant* machine = CreateStateMachineConstant(1, states, 0, nullptr, 0, nullptr, 0, 1, m_Allocator);
        LayerConstant* layers[1] = {CreateLayerConstant(0, 0, m_Allocator)};
        const uint32_t types[1] = {kFloatType};
        ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, m_Allocator);
        ValueArray* defaults = ValueArrayAlloc(*values, m_Allocator);
        ControllerConstant* constant = CreateControllerConstant(1, layers, 1, &machine, values, defaults, m_Allocator);
        AnimatorController* controller = test::ReadControllerObject("Behaving", constant, tables);
        m_Controllers.push_back(controller);
        return controller;
    }

    AnimatorControllerPlayable* MakePlayable(AnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(*m_Graph);
        playable->SetAnimatorController(controller);
        return playable;
    }

    static std::vector<InstanceID> IDs(const AnimatorControllerPlayable& playable)
    {
        std::vector<InstanceID> ids;
        for (const MonoBehaviourReference& reference : playable.GetBehaviourInstances())
            ids.push_back(reference.m_InstanceID);
        return ids;
    }

    test::ScopedScriptingManager m_Scope;
    test::TestObjects m_Objects;
    BlockBlobAllocator m_Allocator{kMemTempAlloc};
    PlayableGraph* m_Graph = nullptr;
    test::StoredTables m_Tables;
    std::vector<AnimatorController*> m_Controllers;
};

MonoBehaviour* Behaviour(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// Two playables of one controller: the shared behaviour is the controller's own instance in
// both, each playable has its own hidden clone of the others, and ID 0 and a behaviour without
// script are kept as they are, in the controller's order. A second instantiation changes
// nothing; destroying a playable destroys its clones and leaves the shared instance.
TEST_F(ControllerBehavioursTest, SharedBehavioursAreTheControllersOwnAndTheOthersAreClonedPerPlayable)
{
    const InstanceID recording = Add("RecordingBehaviour");
    const InstanceID shared = Add("SharedBehaviour");
    m_Tables.behaviours.push_back(0);
    const InstanceID scriptless = Add(nullptr);
    AnimatorController* controller = MakeController(m_Tables);
    AnimatorControllerPlayable* first = MakePlayable(controller);
    AnimatorControllerPlayable* second = MakePlayable(controller);
    const std::vector<InstanceID> a = IDs(*first);
    const std::vector<InstanceID> b = IDs(*second);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(a[1], shared);
    EXPECT_EQ(b[1], shared);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], scriptless);
    EXPECT_EQ(b[3], scriptless);
    EXPECT_NE(a[0], recording);
    EXPECT_NE(b[0], recording);
    EXPECT_NE(a[0], b[0]);
    for (InstanceID clone : {a[0], b[0]})
    {
        MonoBehaviour* behaviour = Behaviour(clone);
        ASSERT_NE(behaviour, nullptr);
        EXPECT_EQ(behaviour->GetScriptClass(), TestClass("RecordingBehaviour"));
        EXPECT_EQ(uint32_t(behaviour->GetHideFlags()), 61u);
    }
    EXPECT_EQ(uint32_t(Behaviour(shared)->GetHideFlags()), 0u);
    EXPECT_EQ(uint32_t(Behaviour(recording)->GetHideFlags()), 0u);

    EXPECT_TRUE(first->InstantiateStateMachineBehaviours());
    EXPECT_EQ(IDs(*first), a);

    m_Graph->DestroyPlayable(first->GetHandle());
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(Behaviour(a[0]), nullptr) << "the clone goes with its playable";
    EXPECT_NE(Behaviour(shared), nullptr);
    EXPECT_NE(Behaviour(b[0]), nullptr);
    EXPECT_NE(Behaviour(recording), nullptr);
}

// The lookups by class: the first live instance of the class or of a class derived from it,
// in the instances' order; every one of them for the list; the clones, not the controller's.
TEST_F(ControllerBehavioursTest, LookupsFindInstancesOfTheClassOrDerivedFromIt)
{
    Add("SharedBehaviour");
    Add("DerivedRecordingBehaviour");
    Add("RecordingBehaviour");
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(m_Tables));
    const std::vector<InstanceID> ids = IDs(*playable);
    ASSERT_EQ(ids.size(), 3u);
    MonoBehaviour* found = playable->GetBehaviour(TestClass("RecordingBehaviour"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetInstanceID(), ids[1]) << "the derived class comes first";
    const dynamic_array<InstanceID> all = playable->GetBehaviours(TestClass("RecordingBehaviour"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], ids[1]);
    EXPECT_EQ(all[1], ids[2]);
    EXPECT_EQ(playable->GetBehaviour(TestClass("DerivedRecordingBehaviour"))->GetInstanceID(), ids[1]);
    EXPECT_EQ(playable->GetBehaviours(TestClass("StateMachineBehaviour")).size(), 0u) << "not the module's class";
    EXPECT_EQ(playable->GetBehaviour(TestClass("PlayableBehaviour")), nullptr);
    EXPECT_EQ(playable->GetBehaviour(nullptr), nullptr);
}

// A state machine's message reaches the playable's clone through the controller's ranges.
TEST_F(ControllerBehavioursTest, StateMachineMessagesReachThePlayablesInstances)
{
    Add("RecordingBehaviour");
    m_Tables.ranges.push_back({kMachinePath, 0, 0, 1});
    m_Tables.indices.push_back(0);
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(m_Tables));
    TakeBehaviourLog();
    playable->SendStateMachineMessage(kMachinePath, 0, kStateMachineMessageMachineEnter);
    EXPECT_EQ(TakeBehaviourLog(),
              std::to_string(IDs(*playable)[0]) + " OnStateMachineEnter animator=0 path=" + std::to_string(kMachinePath));
}

// A clone's Awake resets the controller (its behaviour list is read again, empty): the error
// names the class, the instances are dropped with the clone made, the playable is no longer
// initialized.
TEST_F(ControllerBehavioursTest, AResetDuringAwakeEndsInstantiationWithTheError)
{
    Add("AwakeRequestingBehaviour");
    Add("RecordingBehaviour");
    AnimatorController* controller = MakeController(m_Tables);
    int32_t requests = 0;
    s_OnNotify = [&](int32_t request) {
        ++requests;
        if (request == 4)
            test::ReadObject(*controller, test::ControllerObjectBytes("Behaving", test::EmptyPair(), test::StoredTables()));
    };
    test::LogCapture log;
    AnimatorControllerPlayable* playable = MakePlayable(controller);
    EXPECT_EQ(requests, 1);
    const std::string awake = TakeBehaviourLog();
    ASSERT_NE(awake.find(" awake"), std::string::npos);
    const InstanceID cloneID = std::stoi(awake.substr(0, awake.find(' ')));
    EXPECT_EQ(Behaviour(cloneID), nullptr) << "the clone made is not left behind";
    EXPECT_TRUE(log.Contains("An animator Reset was caused during Morix.AnimationTests.AwakeRequestingBehaviour::Awake. This will "
                             "lead to undefined behaviour"));
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_TRUE(playable->GetBehaviourInstances().empty());
    EXPECT_TRUE(playable->InstantiateStateMachineBehaviours());
}

// A clone's Awake destroys the playable: nothing more is cloned for it, and its destruction
// destroys the clone it made.
TEST_F(ControllerBehavioursTest, APlayableDestroyedDuringAwakeMakesNoMoreClones)
{
    Add("AwakeRequestingBehaviour");
    Add("AwakeRequestingBehaviour");
    AnimatorController* controller = MakeController(m_Tables);
    int32_t requests = 0;
    s_OnNotify = [&](int32_t) {
        ++requests;
        Playable* made = m_Graph->GetPlayables().First()->playable;
        m_Graph->DestroyPlayable(made->GetHandle());
    };
    AnimatorControllerPlayable* playable = MakePlayable(controller);
    EXPECT_EQ(requests, 1) << "the second behaviour is not cloned";
    ASSERT_EQ(playable->GetBehaviourInstances().size(), 1u);
    const InstanceID clone = IDs(*playable)[0];
    EXPECT_NE(Behaviour(clone), nullptr);
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(Behaviour(clone), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
