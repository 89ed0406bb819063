// The Animator's walk over its controller playables' state machine records: the due code of a
// layer's current state masked down to one message per pass point (7 the state pass, 8 the
// root motion step, 16 the IK callbacks), the behaviour queries by key, and the walk's end once
// the Animator lost its bindings.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MonoClass* ScriptClass(const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", name);
}

std::string TakeLog()
{
    MonoObject* text = CallStaticMethodByName(ScriptClass("BehaviourLog"), "Take", nullptr);
    return test::ToStdString(reinterpret_cast<MonoString*>(text));
}

// One state (full path 0) playing clip 0 on each of layerCount layers, each layer its own state
// machine; layer l has an IK pass when bit l of ikLayers is set. Every behaviour of the tables
// is registered for the state on every layer. Awake builds the clip binding table the Animator
// binds with.
AnimatorController* MakeBehaviourController(test::StoredTables& tables, BlobAllocator& allocator, uint32_t layerCount, uint32_t ikLayers)
{
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layers;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        BlendTreeConstant* trees[1] = {CreateSingleClipBlendTree(0, allocator)};
        StateConstant settings;
        StateConstant* states[1] = {CreateStateConstant(0, nullptr, 1, trees, settings, allocator)};
        machines.push_back(CreateStateMachineConstant(1, states, 0, nullptr, 0, nullptr, 0, 1, allocator));
        layers.push_back(CreateLayerConstant(l, 0, allocator));
        layers.back()->m_IKPass = (ikLayers >> l & 1u) != 0;
        layers.back()->m_DefaultWeight = 1.0f;
        tables.ranges.push_back({0u, l, 0u, uint32_t(tables.behaviours.size())});
    }
    const uint32_t types[1] = {kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, allocator);
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    ControllerConstant* constant =
        CreateControllerConstant(layerCount, layers.data(), layerCount, machines.data(), values, defaults, allocator);
    for (uint32_t i = 0; i < tables.behaviours.size(); ++i)
        tables.indices.push_back(i);
    AnimatorController* controller = test::ReadControllerObject("Behaving", constant, tables);
    controller->AwakeFromLoad(kAwakeModeDefault);
    return controller;
}

// State 10 goes to state 11 on the trigger 0x60 over 0.25 of its one-second clip; every behaviour
// of the tables is registered for both states.
AnimatorController* MakeTransitionController(test::StoredTables& tables, BlobAllocator& allocator)
{
    BlendTreeConstant* aTree = CreateSingleClipBlendTree(0, allocator);
    BlendTreeConstant* bTree = CreateSingleClipBlendTree(0, allocator);
    ConditionConstant* condition = CreateConditionConstant(kConditionIf, 0x60, 0.0f, allocator);
    TransitionConstant transition;
    transition.m_TransitionDuration = 0.25f;
    TransitionConstant* toB = CreateTransitionConstant(1, &condition, transition, allocator);
    toB->m_DestinationState = 1;
    StateConstant a;
    a.m_FullPathID = 10;
    StateConstant b;
    b.m_FullPathID = 11;
    StateConstant* states[2] = {CreateStateConstant(1, &toB, 1, &aTree, a, allocator),
                                CreateStateConstant(0, nullptr, 1, &bTree, b, allocator)};
    StateMachineConstant* machine = CreateStateMachineConstant(2, states, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    const uint32_t types[1] = {kTriggerType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, allocator);
    values->m_ValueArray[0].m_ID = 0x60;
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    for (uint32_t path : {10u, 11u})
        tables.ranges.push_back({path, 0u, 0u, uint32_t(tables.behaviours.size())});
    for (uint32_t i = 0; i < tables.behaviours.size(); ++i)
        tables.indices.push_back(i);
    AnimatorController* controller = test::ReadControllerObject("Transition", constant, tables);
    controller->AwakeFromLoad(kAwakeModeDefault);
    return controller;
}

float s_FrameDelta = 0.1f;
const DirectorFrameServices kFrameServices = {
    [] { return s_FrameDelta; }, [] { return 0.02f; }, [] { return s_FrameDelta; }, [] { return 1.0f; },
    [] { return true; },         [] { return true; },  [] { return true; },
};

// The frame's two animation phases as the player runs them.
void AnimationFrame()
{
    DirectorManager& director = *GetDirectorManager();
    director.BeginFrame();
    director.RunPhaseSlot(3);
    director.RunPhaseSlot(4);
}

class AnimatorBehaviourMessagesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterStateMachineBehaviourMessages(); }
    void SetUp() override
    {
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        m_Clip = test::ProduceForTest<AnimationClip>();
        m_Tables.clips = {m_Clip->GetInstanceID()};
        TakeLog();
    }
    void TearDown() override
    {
        if (m_Animator != nullptr)
            m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        for (AnimatorController* controller : m_Controllers)
            Object::Delete(controller);
        Object::Delete(m_Clip);
    }

    InstanceID Add(const char* className)
    {
        MonoBehaviour* behaviour = m_Objects.Make<MonoBehaviour>();
        behaviour->Reset();
        behaviour->SetScriptByClass(ScriptClass(className));
        m_Tables.behaviours.push_back(behaviour->GetInstanceID());
        return behaviour->GetInstanceID();
    }

    AnimatorController* MakeController()
    {
        AnimatorController* controller = MakeBehaviourController(m_Tables, m_Allocator, 1, 1);
        m_Controllers.push_back(controller);
        return controller;
    }

    StateMachineOutput& Output() { return *m_Animator->GetControllerPlayable()->GetControllerWorkspace()->m_StateMachineOutputs[0]; }
    // The codes of a state machine step as a frame leaves them (the playable has run).
    void SetCodes(int32_t current, int32_t interruption, int32_t next)
    {
        m_Animator->GetControllerPlayable()->GetControllerMemory()->m_FirstEval = kControllerFirstEvalDone;
        Output().m_CurrentStateEvent = current;
        Output().m_InterruptionEvent = interruption;
        Output().m_NextStateEvent = next;
        Output().m_TransitionFinished = false;
    }
    std::string Line(const char* method) const
    {
        return std::to_string(m_Instance) + " " + method + " animator=" + std::to_string(m_Animator->GetInstanceID()) +
               " path=0 name=0 time=0 layer=0";
    }

    test::ScopedScriptingManager m_Scope;
    test::TestObjects m_Objects;
    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    BlockBlobAllocator m_Allocator{kMemTempAlloc};
    test::StoredTables m_Tables;
    std::vector<AnimatorController*> m_Controllers;
    InstanceID m_Instance = 0;
    AnimationClip* m_Clip = nullptr;
};

// Code 28 (update + move + IK) gives one message per mask; 25 with mask 7 enters; 128 gives
// nothing; the interruption and next codes stay silent while their slots hold no state.
TEST_F(AnimatorBehaviourMessagesTest, EachPassPointSendsTheOneMessageItsMaskSelects)
{
    Add("RecordingBehaviour");
    m_Animator->SetRuntimeAnimatorController(MakeController());
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    ASSERT_EQ(playable->GetBehaviourInstances().size(), 1u);
    m_Instance = playable->GetBehaviourInstances()[0].m_InstanceID;
    ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    playable->Play();
    TakeLog();

    // The interruption's slot reads the state too (its index starts at the machine's first
    // state); the next code's slot is empty outside a transition, unless the transition just
    // finished, when the next code reads the current state's slot.
    struct Case
    {
        int32_t current, interruption, next;
        bool finished;
        uint32_t mask;
        std::vector<const char*> methods;
    };
    const Case cases[] = {
        {28, 128, 28, false, 7, {"OnStateUpdate"}},
        {28, 128, 28, false, 8, {"OnStateMove"}},
        {28, 128, 28, false, 16, {"OnStateIK"}},
        {25, 128, 128, false, 7, {"OnStateEnter"}},
        {128, 128, 128, false, 7, {}},
        {128, 128, 128, false, 16, {}},
        {25, 128, 128, false, 32, {}},
        {26, 28, 128, false, 7, {"OnStateExit", "OnStateUpdate"}},
        {26, 128, 25, true, 7, {"OnStateExit", "OnStateEnter"}},
        {26, 128, 25, true, 8, {"OnStateMove", "OnStateMove"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        SetCodes(c.current, c.interruption, c.next);
        Output().m_TransitionFinished = c.finished;
        const bool sent = m_Animator->SendStateMachineMessages(c.mask);
        std::string expected;
        for (const char* method : c.methods)
            expected += (expected.empty() ? "" : "\n") + Line(method);
        EXPECT_EQ(TakeLog(), expected);
        EXPECT_EQ(sent, !c.methods.empty());
    }

    const dynamic_array<InstanceID> byKey = m_Animator->GetBehavioursByKey(0, 0);
    ASSERT_EQ(byKey.size(), 1u);
    EXPECT_EQ(byKey[0], m_Instance);
    EXPECT_EQ(m_Animator->GetBehavioursByKey(0, 1).size(), 0u);
    EXPECT_EQ(m_Animator->GetBehaviour(ScriptClass("RecordingBehaviour"))->GetInstanceID(), m_Instance);
    EXPECT_EQ(m_Animator->GetBehaviours(ScriptClass("RecordingBehaviour")).size(), 1u);
}

// A throwing behaviour is skipped for the result and the next one still hears the message; a
// paused playable and one whose state machines have not run yet are not walked.
TEST_F(AnimatorBehaviourMessagesTest, AThrowingBehaviourIsSkippedAndAPausedPlayableSendsNothing)
{
    Add("ThrowingBehaviour");
    Add("RecordingBehaviour");
    m_Animator->SetRuntimeAnimatorController(MakeController());
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    ASSERT_EQ(playable->GetBehaviourInstances().size(), 2u);
    const InstanceID thrower = playable->GetBehaviourInstances()[0].m_InstanceID;
    m_Instance = playable->GetBehaviourInstances()[1].m_InstanceID;
    playable->Play();
    TakeLog();
    SetCodes(25, 128, 128);
    EXPECT_TRUE(m_Animator->SendStateMachineMessages(7));
    EXPECT_EQ(TakeLog(), std::to_string(thrower) + " throws\n" + Line("OnStateEnter"));

    playable->Pause();
    EXPECT_FALSE(m_Animator->SendStateMachineMessages(7));
    EXPECT_EQ(TakeLog(), "");

    // Playing, but its state machines have not run yet.
    playable->Play();
    playable->GetControllerMemory()->m_FirstEval = kControllerFirstEvalPending;
    EXPECT_FALSE(m_Animator->SendStateMachineMessages(7));
    EXPECT_EQ(TakeLog(), "");
}

// Without bindings (released) the walk sends nothing.
TEST_F(AnimatorBehaviourMessagesTest, AnAnimatorWithoutBindingsEndsTheWalk)
{
    Add("RecordingBehaviour");
    m_Animator->SetRuntimeAnimatorController(MakeController());
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    playable->Play();
    SetCodes(25, 128, 128);
    m_Animator->ReleaseBindings();
    TakeLog();
    EXPECT_FALSE(m_Animator->SendStateMachineMessages(7));
    EXPECT_EQ(TakeLog(), "");
}
// A behaviour that tries to destroy the Animator in the state pass's walk is refused (the passes
// forbid immediate destruction, so the walk never runs on a freed Animator); when it then
// unbinds the Animator by deactivating its game object, the walk ends after that dispatch: the
// other behaviour of the state still hears it (the dispatch stops only for an invalid playable),
// the second layer and the move messages hear nothing.
TEST_F(AnimatorBehaviourMessagesTest, ABehaviourUnbindingTheAnimatorEndsTheWalk)
{
    SetDirectorFrameServices(&kFrameServices);
    Add("UnbindingBehaviour");
    Add("PassBehaviour");
    AnimatorController* controller = MakeBehaviourController(m_Tables, m_Allocator, 2, 0);
    m_Controllers.push_back(controller);
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    TakeLog();
    test::LogCapture log;
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "unbinds 0\nOnStateEnter 0");
    EXPECT_FALSE(m_Animator->IsInitialized());
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted"));
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted"));
    m_Tree.Root().GetGameObject().Activate();
    SetDirectorFrameServices(nullptr);
}

// The message table of a behaviour class: each message's method is looked up again from the
// class up to, not into, StateMachineBehaviour, and kept only when its parameters fit one of the
// message's two lists; each refusal logs one script error naming the class and the method.
TEST_F(AnimatorBehaviourMessagesTest, MessageMethodsAreFoundBelowTheBaseAndKeptOnlyWithFittingParameters)
{
    test::LogCapture log;
    MonoBehaviour* signature = m_Objects.Make<MonoBehaviour>();
    signature->Reset();
    signature->SetScriptByClass(ScriptClass("SignatureBehaviour"));
    const struct
    {
        int32_t position;
        const char* declaringClass; // null: dropped
        int32_t parameters;
    } rows[] = {
        {22, nullptr, 0},                     // (Animator, Int32, AnimatorStateInfo)
        {23, "SignatureBehaviourBase", 3},    // declared by the intermediate class
        {24, "SignatureBehaviour", 3},        // (object, AnimatorStateInfo, Int32)
        {25, "SignatureBehaviour", 3},        // (Behaviour, AnimatorStateInfo, Int32)
        {26, "SignatureBehaviour", 4},        // the longer list
        {27, nullptr, 0},                     // (Animator, Single)
        {28, nullptr, 0},                     // four parameters where at most three are passed
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.position);
        MonoMethod* method = signature->GetMethod(row.position);
        if (row.declaringClass == nullptr)
        {
            EXPECT_EQ(method, nullptr);
            continue;
        }
        ASSERT_NE(method, nullptr);
        EXPECT_STREQ(GetManagedClassName(GetManagedMethodClass(method)), row.declaringClass);
        EXPECT_EQ(GetManagedMethodParamCount(method), row.parameters);
    }
    const std::vector<std::string> expected = {
        "Script error(SignatureBehaviour): OnStateEnter.\nThe function parameters have to be of type: Animator and AnimatorStateInfo and "
        "Int32.\nThe function will be ignored.",
        "Script error(SignatureBehaviour): OnStateMachineEnter.\nThe function parameters have to be of type: Animator and Int32.\nThe "
        "function will be ignored.",
        "Script error (SignatureBehaviour): OnStateMachineExit.\nThe function must have exactly 2 parameters.\nThe function will be "
        "ignored.",
    };
    EXPECT_EQ(log.Messages(), expected);

    // A class that overrides none of them has none: StateMachineBehaviour's own empty methods are
    // never used, and nothing is logged.
    test::LogCapture quiet;
    MonoBehaviour* plain = m_Objects.Make<MonoBehaviour>();
    plain->Reset();
    plain->SetScriptByClass(ScriptClass("SharedBehaviour"));
    for (int32_t position = 22; position <= 28; ++position)
        EXPECT_EQ(plain->GetMethod(position), nullptr) << position;
    EXPECT_TRUE(quiet.Messages().empty()) << testing::PrintToString(quiet.Messages());
}

// Through the Animator's walk, the behaviour hears only the messages whose methods were kept:
// the object and Behaviour parameters receive the Animator, the longer list the playable.
TEST_F(AnimatorBehaviourMessagesTest, ABehaviourHearsOnlyItsWellFormedMessages)
{
    Add("SignatureBehaviour");
    m_Animator->SetRuntimeAnimatorController(MakeController());
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    ASSERT_EQ(playable->GetBehaviourInstances().size(), 1u);
    playable->Play();
    TakeLog();
    const PlayableHandle handle = playable->GetHandle();
    const std::string handleText =
        " handle=" + std::to_string(int64_t(reinterpret_cast<intptr_t>(handle.node))) + ":" + std::to_string(handle.version);
    const struct
    {
        int32_t current;
        uint32_t mask;
        std::string heard;
    } cases[] = {
        {25, 7, ""},
        {28, 7, "object OnStateUpdate True"},
        {28, 8, "behaviour OnStateMove True"},
        {28, 16, "playable OnStateIK" + handleText},
        {26, 7, "base OnStateExit layer=0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.current * 100 + int32_t(c.mask));
        SetCodes(c.current, 128, 128);
        EXPECT_EQ(m_Animator->SendStateMachineMessages(c.mask), !c.heard.empty());
        EXPECT_EQ(TakeLog(), c.heard);
    }
}
// Through the frame's phases: the state pass sends enter (then update) after its events, the
// root-motion step "OnStateMove" after "OnAnimatorMove"; a generic Animator has no IK pass.
TEST_F(AnimatorBehaviourMessagesTest, TheStatePassSendsStateMessagesAndTheRootMotionStepTheMove)
{
    SetDirectorFrameServices(&kFrameServices);
    Add("PassBehaviour");
    ASSERT_NE(test::AddScriptComponent(m_Objects, &m_Tree.Root().GetGameObject(), ScriptClass("PassCallbacks")), nullptr);
    m_Animator->SetRuntimeAnimatorController(MakeController());
    ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    TakeLog();
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnStateEnter 0\nOnAnimatorMove\nOnStateMove 0");
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnStateUpdate 0\nOnAnimatorMove\nOnStateMove 0");
    SetDirectorFrameServices(nullptr);
}

// Scripts jump layer 0 through the public Play and CrossFade forms (by hash, the layer and times
// defaulted or given): a cross-fade starts a transition to the state, Play goes there at once.
TEST_F(AnimatorBehaviourMessagesTest, ScriptsPlayAndCrossFadeByThePublicForms)
{
    RegisterAnimationModuleBindings();
    SetDirectorFrameServices(&kFrameServices);
    AnimatorController* controller = MakeTransitionController(m_Tables, m_Allocator);
    m_Controllers.push_back(controller);
    m_Animator->SetRuntimeAnimatorController(controller);
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    auto jump = [&](const char* how) {
        void* arguments[] = {animator, NewManagedString(how)};
        CallStaticMethodByName(ScriptClass("AnimatorJumps"), "Jump", arguments);
    };
    auto where = [&] {
        void* arguments[] = {animator};
        return test::ToStdString(reinterpret_cast<MonoString*>(CallStaticMethodByName(ScriptClass("AnimatorJumps"), "Where", arguments)));
    };
    AnimationFrame();
    EXPECT_EQ(where(), "current 10 0.1 next 0 0 transition False 0 False");
    // The arguments as the public forms pass them: the destination's offset (none: 0, or the
    // one given), the duration (0.5 of the state, or 0.3 seconds) and the state time of a play.
    struct Case
    {
        const char* how;
        const char* after;
    };
    const Case cases[] = {
        {"crossfade", "current 10 0.2 next 11 0 transition True 0.5 False"},
        {"play", "current 10 0 next 0 0 transition False 0 False"},
        {"play-at", "current 11 0.5 next 0 0 transition False 0 False"},
        {"play", "current 10 0 next 0 0 transition False 0 False"},
        {"crossfade-offset", "current 10 0.1 next 11 0.25 transition True 0.5 False"},
        {"play", "current 10 0 next 0 0 transition False 0 False"},
        {"crossfade-fixed", "current 10 0.1 next 11 0 transition True 0.3 True"},
    };
    for (const Case& c : cases)
    {
        jump(c.how);
        AnimationFrame();
        EXPECT_EQ(where(), c.after) << c.how;
    }
    SetDirectorFrameServices(nullptr);
}

// Through a transition: enter and update of the first state, then both states' messages while
// it runs (from the step it starts at its time 0 until its time passes 0.25), and in the step it
// finishes the exit of the state just left (slot 2) before the
// update of the new current state (slot 0).
TEST_F(AnimatorBehaviourMessagesTest, ATransitionsFinishingStepExitsTheStateLeftThenUpdatesTheCurrentOne)
{
    SetDirectorFrameServices(&kFrameServices);
    Add("PathBehaviour");
    AnimatorController* controller = MakeTransitionController(m_Tables, m_Allocator);
    m_Controllers.push_back(controller);
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    TakeLog();
    std::vector<std::string> frames;
    for (int k = 0; k < 8; ++k)
    {
        if (k == 2)
        {
            EXPECT_EQ(m_Animator->SetTrigger(0x60), uint32_t(kAnimatorParameterDone));
        }
        AnimationFrame();
        frames.push_back(TakeLog());
    }
    const std::vector<std::string> expected = {
        "OnStateEnter 10",
        "OnStateUpdate 10",
        "OnStateUpdate 10\nOnStateEnter 11",
        "OnStateUpdate 10\nOnStateUpdate 11",
        "OnStateUpdate 10\nOnStateUpdate 11",
        "OnStateExit 10\nOnStateUpdate 11",
        "OnStateUpdate 11",
        "OnStateUpdate 11",
    };
    EXPECT_EQ(frames, expected);
    SetDirectorFrameServices(nullptr);
}

// A humanoid whose controller has two layers, only layer 1 with an IK pass: "OnAnimatorIK" with 1
// and then "OnStateIK" for layer 1 alone, after the state and move messages of both layers.
TEST(AnimatorBehaviourMessagesHuman, TheIKCallbacksOfALayerSendTheStateIKOfThatLayerAlone)
{
    RegisterStateMachineBehaviourMessages();
    test::ScopedScriptingManager scope;
    SetDirectorFrameServices(&kFrameServices);
    test::TestObjects objects;
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    test::StoredTables tables;
    tables.clips = {clip->GetInstanceID()};
    MonoBehaviour* behaviour = objects.Make<MonoBehaviour>();
    behaviour->Reset();
    behaviour->SetScriptByClass(ScriptClass("PassBehaviour"));
    tables.behaviours.push_back(behaviour->GetInstanceID());
    BlockBlobAllocator allocator(kMemTempAlloc);
    AnimatorController* controller = MakeBehaviourController(tables, allocator, 2, 0b10);

    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(test::AddScriptComponent(objects, &tree.Root(), ScriptClass("PassCallbacks")), nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->HasStateMachineBehaviours());
    TakeLog();
    AnimationFrame();
    EXPECT_EQ(TakeLog(),
              "OnStateEnter 0\nOnStateEnter 1\nOnAnimatorMove\nOnStateMove 0\nOnStateMove 1\nOnAnimatorIK 1\nOnStateIK 1");
    AnimationFrame();
    EXPECT_EQ(TakeLog(),
              "OnStateUpdate 0\nOnStateUpdate 1\nOnAnimatorMove\nOnStateMove 0\nOnStateMove 1\nOnAnimatorIK 1\nOnStateIK 1");

    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetAvatar(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    Object::Delete(avatar);
    SetDirectorFrameServices(nullptr);
}
// A bone rotation a script sets in "OnAnimatorIK" is the bone's written local rotation in that
// frame (public bone 10, the head), also over a look-at turning the head: the head's neighbours
// keep their pose, the next frame without the call gives the animated pose back, and a layer
// without an IK pass, an unknown bone or a generic Animator take nothing.
TEST(AnimatorBehaviourMessagesHuman, ABoneRotationSetInTheIKCallbackIsWrittenToItsTransform)
{
    RegisterStateMachineBehaviourMessages();
    test::ScopedScriptingManager scope;
    RegisterAnimationModuleBindings();
    SetDirectorFrameServices(&kFrameServices);
    test::TestObjects objects;
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    test::StoredTables tables;
    tables.clips = {clip->GetInstanceID()};
    BlockBlobAllocator allocator(kMemTempAlloc);
    AnimatorController* withIK = MakeBehaviourController(tables, allocator, 1, 0b1);
    test::StoredTables plainTables;
    plainTables.clips = tables.clips;
    AnimatorController* withoutIK = MakeBehaviourController(plainTables, allocator, 1, 0b0);

    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(test::AddScriptComponent(objects, &tree.Root(), ScriptClass("BoneRotationCallbacks")), nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(withIK);
    ASSERT_TRUE(animator->IsInitialized());
    Transform& head = tree.TransformOf(tree.Find("B_Head"));
    Transform& neck = tree.TransformOf(tree.Find("B_Neck"));
    Transform& ponytail = tree.TransformOf(tree.Find("Ponytail"));
    ASSERT_EQ(animator->GetBoneTransform(HumanTrait::BoneIndexFromPublic(10)), &head);

    auto choose = [](int32_t bone, const Quaternionf& q, bool lookAt = false) {
        float x = q.x, y = q.y, z = q.z, w = q.w;
        void* arguments[] = {&bone, &x, &y, &z, &w, &lookAt};
        CallStaticMethodByName(ScriptClass("BoneRotationCallbacks"), "Choose", arguments);
    };
    auto boneName = [&](int32_t bone) {
        void* arguments[] = {GetOrCreateManagedObject(animator), &bone};
        return test::ToStdString(reinterpret_cast<MonoString*>(CallStaticMethodByName(ScriptClass("BoneRotationCallbacks"), "BoneName", arguments)));
    };
    EXPECT_EQ(boneName(10), "B_Head");
    EXPECT_EQ(boneName(9), "B_Neck");
    EXPECT_EQ(boneName(99), "null");
    auto expectRotation = [](const Quaternionf& actual, const Quaternionf& expected) {
        const float sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(actual.x * sign, expected.x, 2e-6f);
        EXPECT_NEAR(actual.y * sign, expected.y, 2e-6f);
        EXPECT_NEAR(actual.z * sign, expected.z, 2e-6f);
        EXPECT_NEAR(actual.w * sign, expected.w, 2e-6f);
    };
    const Quaternionf nod = test::AxisAngle(0.6f, 0.0f, 0.8f, 40.0f);

    choose(-1, Quaternionf());
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    const Quaternionf animatedHead = head.GetLocalRotation();
    const Quaternionf animatedNeck = neck.GetLocalRotation();
    const Quaternionf animatedPonytail = ponytail.GetLocalRotation();
    // The fixture's rest head is not the chosen rotation, so the write below is the override's.
    ASSERT_LT(std::fabs(animatedHead.x * nod.x + animatedHead.y * nod.y + animatedHead.z * nod.z + animatedHead.w * nod.w), 0.99f);

    choose(10, nod);
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    {
        SCOPED_TRACE("override");
        expectRotation(head.GetLocalRotation(), nod);
        expectRotation(neck.GetLocalRotation(), animatedNeck);
        expectRotation(ponytail.GetLocalRotation(), animatedPonytail);
    }
    choose(-1, Quaternionf());
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    {
        SCOPED_TRACE("consumed");
        expectRotation(head.GetLocalRotation(), animatedHead);
    }
    // The look-at turns the head; the bone rotation set after it has the last word.
    choose(-1, Quaternionf(), true);
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    const Quaternionf lookingHead = head.GetLocalRotation();
    EXPECT_LT(std::fabs(lookingHead.x * animatedHead.x + lookingHead.y * animatedHead.y + lookingHead.z * animatedHead.z +
                        lookingHead.w * animatedHead.w),
              0.9999f)
        << "the look-at turns the head";
    choose(10, nod, true);
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    {
        SCOPED_TRACE("over the look-at");
        expectRotation(head.GetLocalRotation(), nod);
    }

    // A rotation of another length is taken normalized; one without length as the identity.
    choose(10, Quaternionf(nod.x * 2.0f, nod.y * 2.0f, nod.z * 2.0f, nod.w * 2.0f));
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    {
        SCOPED_TRACE("normalized");
        expectRotation(head.GetLocalRotation(), nod);
    }
    choose(10, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    {
        SCOPED_TRACE("without length");
        expectRotation(head.GetLocalRotation(), Quaternionf::identity());
    }

    choose(99, nod);
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "OnAnimatorIK 0");
    {
        SCOPED_TRACE("unknown bone");
        expectRotation(head.GetLocalRotation(), animatedHead);
    }

    // No IK pass on the layer: no callback, so nothing is set.
    animator->SetRuntimeAnimatorController(withoutIK);
    choose(10, nod);
    AnimationFrame();
    EXPECT_EQ(TakeLog(), "");
    {
        SCOPED_TRACE("no IK pass");
        expectRotation(head.GetLocalRotation(), animatedHead);
    }

    // Without a human avatar the call finds no bone and stores nothing.
    animator->SetAvatar(nullptr);
    animator->SetBoneLocalRotation(HumanTrait::BoneIndexFromPublic(10), nod);
    EXPECT_EQ(animator->GetAvatarBindingSet().workspace == nullptr ||
                  animator->GetAvatarBindingSet().workspace->m_RotationOverrideCount == 0,
              true);

    choose(-1, Quaternionf());
    animator->SetRuntimeAnimatorController(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(withIK);
    Object::Delete(withoutIK);
    Object::Delete(clip);
    Object::Delete(avatar);
    SetDirectorFrameServices(nullptr);
}

// The IK goal a script sets in "OnAnimatorIK" is the one the IK solve takes: a left hand goal
// moved from the animated hand with weight 1 brings the hand there; the next frame without the
// call gives the animated hand back.
TEST(AnimatorBehaviourMessagesHuman, AHandGoalSetInTheIKCallbackMovesTheHand)
{
    RegisterStateMachineBehaviourMessages();
    test::ScopedScriptingManager scope;
    RegisterAnimationModuleBindings();
    SetDirectorFrameServices(&kFrameServices);
    test::TestObjects objects;
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    test::StoredTables tables;
    tables.clips = {clip->GetInstanceID()};
    BlockBlobAllocator allocator(kMemTempAlloc);
    AnimatorController* controller = MakeBehaviourController(tables, allocator, 1, 0b1);
    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(test::AddScriptComponent(objects, &tree.Root(), ScriptClass("HandGoalCallbacks")), nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    Transform& hand = tree.TransformOf(tree.Find("B_LeftHand"));
    auto choose = [](bool reach, const Vector3f& offset) {
        float x = offset.x, y = offset.y, z = offset.z;
        void* arguments[] = {&reach, &x, &y, &z};
        CallStaticMethodByName(ScriptClass("HandGoalCallbacks"), "Choose", arguments);
    };
    auto expectNear = [](const Vector3f& actual, const Vector3f& expected, float tolerance) {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    };

    choose(false, Vector3f(0, 0, 0));
    AnimationFrame();
    const Vector3f animated = hand.GetPosition();
    const Vector3f target = animated + Vector3f(0.0f, 0.08f, 0.06f);
    choose(true, target);
    AnimationFrame();
    {
        SCOPED_TRACE("reached");
        Vector3f read;
        float weight = 0.0f;
        const std::string line = TakeLog();
        ASSERT_EQ(std::sscanf(line.c_str(), "%f %f %f %f", &read.x, &read.y, &read.z, &weight), 4) << line;
        expectNear(read, target, 0.0f);
        EXPECT_EQ(weight, 1.0f);
        expectNear(hand.GetPosition(), target, 2e-3f);
    }
    choose(false, Vector3f(0, 0, 0));
    AnimationFrame();
    {
        SCOPED_TRACE("consumed");
        expectNear(hand.GetPosition(), animated, 1e-4f);
    }

    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetAvatar(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    Object::Delete(avatar);
    SetDirectorFrameServices(nullptr);
}

// The behaviour list the Animator answers is its internal controller playable's, while it has a
// controller reference; with the reference gone (remapped to none) it answers null although the
// playable is still there.
TEST_F(AnimatorBehaviourMessagesTest, TheBehaviourListIsThePlayablesOnlyWithAControllerReference)
{
    EXPECT_EQ(m_Animator->ForwardToControllerPlayable(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr) << "no controller";
    Add("RecordingBehaviour");
    AnimatorController* controller = MakeController();
    m_Animator->SetRuntimeAnimatorController(controller);
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    const void* list = m_Animator->ForwardToControllerPlayable(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(list, &playable->GetBehaviourInstances());
    ASSERT_EQ(static_cast<const StateMachineBehaviourList*>(list)->size(), 1u);

    test::RecordingRemap functor;
    functor.mapping = {{controller->GetInstanceID(), 0}};
    PPtrRemapTransfer remap(kTransferOptionNone, functor, true);
    m_Animator->VirtualTransfer(remap);
    ASSERT_EQ(m_Animator->GetControllerID(), 0);
    ASSERT_EQ(m_Animator->GetControllerPlayable(), playable);
    EXPECT_EQ(m_Animator->ForwardToControllerPlayable(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
