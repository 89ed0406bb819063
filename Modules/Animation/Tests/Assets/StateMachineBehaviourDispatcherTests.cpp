// The dispatcher on the real runtime: the behaviours of "Morix.AnimationTestScripts.dll" write
// what they hear into one managed log; a test source plays an AnimatorController read from its
// hand-written binary form (state ids on both sides of 0x80000000, so that only an unsigned
// search finds them all).
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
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
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kHighState = 0x80000010u;
constexpr uint32_t kMachinePath = 0x90000001u;
constexpr const char* kNamespace = "Morix.AnimationTests";

std::function<void(int32_t)> s_OnNotify;
void NativeHooks_Notify(int32_t request)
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

// What a controller's behaviour tables hold, written into a loaded AnimatorController in the
// stored order (ranges ascending by state id, compared unsigned, then layer).
struct Table
{
    std::vector<InstanceID> behaviours;
    std::vector<std::vector<uint32_t>> ranges;
    std::vector<uint32_t> indices;

    void AddRange(uint32_t state, int32_t layer, std::initializer_list<uint32_t> rangeIndices)
    {
        ranges.push_back({state, uint32_t(layer), uint32_t(indices.size()), uint32_t(rangeIndices.size())});
        indices.insert(indices.end(), rangeIndices.begin(), rangeIndices.end());
    }
};

AnimatorController* LoadController(const Table& table)
{
    test::StoredTables stored;
    stored.ranges = table.ranges;
    stored.indices = table.indices;
    stored.behaviours.assign(table.behaviours.begin(), table.behaviours.end());
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    test::ReadObject(*controller, test::ControllerObjectBytes("Behaviours", test::EmptyPair(), stored));
    return controller;
}

// The played controller as the dispatcher reaches it.
class TestSource final : public StateMachineBehaviourSource
{
public:
    ~TestSource() override
    {
        if (controller != nullptr)
            Object::Delete(controller);
    }
    bool IsValid() override { return valid; }
    bool IsReadyForStateMachineStep() override { return true; }
    const StateMachineBehaviourList* GetBehaviours(const StateKey&, const ManagedCallArgs&, uint32_t, bool) override
    {
        return controller != nullptr ? &controller->GetStateMachineBehaviours() : nullptr;
    }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override
    {
        return controller != nullptr ? &controller->GetStateMachineBehaviourVectorDescription() : nullptr;
    }
    // A new controller in place of the current one, which is destroyed.
    void Replace(AnimatorController* next)
    {
        AnimatorController* previous = controller;
        controller = next;
        if (previous != nullptr)
            Object::Delete(previous);
    }

    AnimatorController* controller = nullptr;
    bool valid = true;
};

class DispatcherTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterInternalCall("Morix.AnimationTests.NativeHooks::Notify", reinterpret_cast<const void*>(&NativeHooks_Notify));
        RegisterStateMachineBehaviourMessages();
    }

    void SetUp() override
    {
        ASSERT_NE(TestScriptsImage(), nullptr);
        ASSERT_NE(GetAnimationModuleClassTable(), nullptr);
        // The animator: a native object whose managed object is a module Animator.
        m_Owner = m_Objects.MakeGameObject(true);
        MonoClass* animator = GetAnimationModuleClassTable()->Get(kAnimationClassAnimator);
        ASSERT_NE(animator, nullptr);
        ASSERT_NE(NewManagedWrapper(animator, m_Owner), nullptr);
        TakeBehaviourLog();
    }
    void TearDown() override { s_OnNotify = nullptr; }

    // A behaviour of the class, listed in the source's table; its index there.
    uint32_t Add(const char* className, bool enabled = true, MonoBehaviour** made = nullptr)
    {
        MonoBehaviour* behaviour = m_Objects.Make<MonoBehaviour>();
        behaviour->Reset();
        behaviour->SetScriptByClass(TestClass(className));
        behaviour->SetEnabled(enabled);
        if (made != nullptr)
            *made = behaviour;
        m_Table.behaviours.push_back(behaviour->GetInstanceID());
        return uint32_t(m_Table.behaviours.size() - 1);
    }
    InstanceID IDAt(uint32_t index) const { return m_Table.behaviours[index]; }
    std::string ID(uint32_t index) const { return std::to_string(IDAt(index)); }
    std::string OwnerID() const { return std::to_string(m_Owner->GetInstanceID()); }

    test::ScopedScriptingManager m_Scope;
    test::TestObjects m_Objects;
    GameObject* m_Owner = nullptr;
    Table m_Table;
    TestSource m_Source;
    // The dispatcher of the animator over the controller the table describes (loaded on first use).
    StateMachineBehaviourDispatcher Dispatcher(Playable* playable = nullptr)
    {
        if (m_Source.controller == nullptr)
            m_Source.controller = LoadController(m_Table);
        return {m_Owner, playable, m_Source};
    }
};

AnimatorStateInfo StateInfo(uint32_t fullPath)
{
    AnimatorStateInfo info;
    info.nameHash = 5;
    info.pathHash = 6;
    info.fullPathHash = int32_t(fullPath);
    info.normalizedTime = 0.25f;
    return info;
}

// Each message id reaches its method with the animator, the state (by its full path hash and
// layer) and the layer; the state-machine ids with the path id. The range of another layer of
// the same state and a low state id around the high ones stay silent.
TEST_F(DispatcherTest, EachMessageCallsItsMethodOnTheStatesBehavioursInOrder)
{
    const uint32_t a = Add("RecordingBehaviour");
    const uint32_t b = Add("DerivedRecordingBehaviour");
    const uint32_t other = Add("RecordingBehaviour");
    Table& table = m_Table;
    table.AddRange(5, 1, {other});
    table.AddRange(kHighState, 0, {other});
    table.AddRange(kHighState, 1, {a, b});
    table.AddRange(kMachinePath, 2, {b, a});
    StateMachineBehaviourDispatcher dispatcher = Dispatcher();
    const std::string state = " animator=" + OwnerID() + " path=" + std::to_string(int32_t(kHighState)) + " name=5 time=0.25 layer=1";
    const struct
    {
        uint32_t id;
        const char* method;
    } stateCases[] = {{1, "OnStateEnter"}, {2, "OnStateExit"}, {4, "OnStateUpdate"}, {8, "OnStateMove"}, {16, "OnStateIK"}};
    for (const auto& c : stateCases)
    {
        EXPECT_TRUE(dispatcher.SendStateMessage(StateInfo(kHighState), 1, c.id)) << c.method;
        EXPECT_EQ(TakeBehaviourLog(), ID(a) + " " + c.method + state + "\n" + ID(b) + " " + c.method + state);
    }
    const std::string machine = " animator=" + OwnerID() + " path=" + std::to_string(int32_t(kMachinePath));
    for (const auto& [id, method] : {std::pair<uint32_t, const char*>{32, "OnStateMachineEnter"}, {64, "OnStateMachineExit"}})
    {
        EXPECT_TRUE(dispatcher.SendStateMachineMessage(kMachinePath, 2, id)) << method;
        EXPECT_EQ(TakeBehaviourLog(), ID(b) + " " + method + machine + "\n" + ID(a) + " " + method + machine);
    }
}

// A method of a message's name whose parameters fit neither list of the message is refused with a
// script error when the class's methods are resolved, and the message reaches nothing.
TEST_F(DispatcherTest, AMethodWithOtherParametersIsRefusedWithAScriptError)
{
    test::LogCapture log;
    MonoBehaviour* made = nullptr;
    const uint32_t wrong = Add("WrongParametersBehaviour", true, &made);
    EXPECT_EQ(made->GetMethod(22), nullptr);
    EXPECT_EQ(made->GetMethod(28), nullptr);
    EXPECT_TRUE(log.Contains("(WrongParametersBehaviour): OnStateEnter.\nThe function must have exactly 3 parameters."))
        << testing::PrintToString(log.Messages());
    EXPECT_TRUE(log.Contains("(WrongParametersBehaviour): OnStateMachineExit.\nThe function parameters have to be of type: Animator and Int32."))
        << testing::PrintToString(log.Messages());
    m_Table.AddRange(kHighState, 0, {wrong});
    m_Table.AddRange(kMachinePath, 0, {wrong});
    StateMachineBehaviourDispatcher dispatcher = Dispatcher();
    EXPECT_FALSE(dispatcher.SendStateMessage(StateInfo(kHighState), 0, 1));
    EXPECT_FALSE(dispatcher.SendStateMachineMessage(kMachinePath, 0, 64));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// A state without a range answers false and calls nothing; so does a machine path on another layer.
TEST_F(DispatcherTest, AStateWithoutARangeAnswersFalse)
{
    const uint32_t a = Add("RecordingBehaviour");
    m_Table.AddRange(kHighState, 1, {a});
    StateMachineBehaviourDispatcher dispatcher = Dispatcher();
    EXPECT_FALSE(dispatcher.SendStateMessage(StateInfo(kHighState + 1), 1, 1));
    EXPECT_FALSE(dispatcher.SendStateMessage(StateInfo(kHighState), 0, 1));
    EXPECT_FALSE(dispatcher.SendStateMachineMessage(kHighState, 2, 32));
    EXPECT_EQ(TakeBehaviourLog(), "");
    m_Source.Replace(nullptr);
    EXPECT_FALSE(dispatcher.SendStateMessage(StateInfo(kHighState), 1, 1)) << "no controller at all";
}

// The longer parameter lists get the controller playable's handle after the base arguments; the
// next behaviour of the range starts again from the base arguments.
TEST_F(DispatcherTest, TheLongerMethodsGetThePlayablesHandle)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    PlayableHandle handle;
    ASSERT_TRUE(AnimationClipPlayable::Create(graph->GetHandle(), nullptr, &handle));
    Playable* playable = Playable::FromHandle(handle);
    ASSERT_NE(playable, nullptr);
    const uint32_t longer = Add("PlayableBehaviour");
    const uint32_t base = Add("RecordingBehaviour");
    m_Table.AddRange(kHighState, 0, {longer, base});
    m_Table.AddRange(kMachinePath, 0, {longer, base});
    StateMachineBehaviourDispatcher dispatcher = Dispatcher(playable);
    const std::string handleText =
        " handle=" + std::to_string(int64_t(reinterpret_cast<intptr_t>(handle.node))) + ":" + std::to_string(handle.version);
    const std::string state = " animator=" + OwnerID() + " path=" + std::to_string(int32_t(kHighState)) + " name=5 time=0.25 layer=0";
    EXPECT_TRUE(dispatcher.SendStateMessage(StateInfo(kHighState), 0, 1));
    EXPECT_EQ(TakeBehaviourLog(), ID(longer) + " OnStateEnter" + state + handleText + "\n" + ID(base) + " OnStateEnter" + state);
    const std::string machine = " animator=" + OwnerID() + " path=" + std::to_string(int32_t(kMachinePath));
    EXPECT_TRUE(dispatcher.SendStateMachineMessage(kMachinePath, 0, 32));
    EXPECT_EQ(TakeBehaviourLog(), ID(longer) + " OnStateMachineEnter" + machine + handleText + "\n" + ID(base) + " OnStateMachineEnter" + machine);
    // Without a playable the handle is the null one.
    EXPECT_TRUE(Dispatcher().SendStateMessage(StateInfo(kHighState), 0, 1));
    EXPECT_EQ(TakeBehaviourLog(), ID(longer) + " OnStateEnter" + state + " handle=0:" + std::to_string(PlayableHandle::Null().version) +
                                      "\n" + ID(base) + " OnStateEnter" + state);
    test::DestroyGraphNow(graph);
}

// Disabled and destroyed behaviours, a zero instance ID, an index past the behaviour array and
// a position past the index array are skipped; only the live, enabled one hears the message.
TEST_F(DispatcherTest, EntriesThatCannotHearAreSkipped)
{
    const uint32_t disabled = Add("RecordingBehaviour", false);
    MonoBehaviour* doomed = nullptr;
    const uint32_t destroyed = Add("RecordingBehaviour", true, &doomed);
    const uint32_t live = Add("RecordingBehaviour");
    m_Table.behaviours.push_back(0);
    const uint32_t zero = uint32_t(m_Table.behaviours.size() - 1);
    m_Objects.Delete(doomed);
    Table& table = m_Table;
    table.AddRange(kHighState, 0, {disabled, destroyed, zero, 99, live});
    table.AddRange(kHighState, 1, {disabled, destroyed, zero});
    // A range reaching past the index array.
    table.ranges.push_back({kMachinePath, 0, uint32_t(table.indices.size()) - 1, 3});
    StateMachineBehaviourDispatcher dispatcher = Dispatcher();
    EXPECT_TRUE(dispatcher.SendStateMessage(StateInfo(kHighState), 0, 4));
    EXPECT_EQ(TakeBehaviourLog(), ID(live) + " OnStateUpdate animator=" + OwnerID() + " path=" + std::to_string(int32_t(kHighState)) +
                                      " name=5 time=0.25 layer=0");
    EXPECT_FALSE(dispatcher.SendStateMessage(StateInfo(kHighState), 1, 4)) << "no one heard it";
    EXPECT_FALSE(dispatcher.SendStateMachineMessage(kMachinePath, 0, 32));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// A throwing behaviour is reported with its own instance ID and the next one still runs; the
// result is true when some call returned normally, false when none did.
TEST_F(DispatcherTest, AThrowingBehaviourIsReportedAndTheNextRuns)
{
    const uint32_t thrower = Add("ThrowingBehaviour");
    const uint32_t after = Add("RecordingBehaviour");
    m_Table.AddRange(kHighState, 0, {thrower, after});
    m_Table.AddRange(kHighState, 1, {thrower});
    StateMachineBehaviourDispatcher dispatcher = Dispatcher();
    {
        test::LogCapture log;
        EXPECT_TRUE(dispatcher.SendStateMessage(StateInfo(kHighState), 0, 1));
        EXPECT_TRUE(log.ContainsFor("behaviour failed", IDAt(thrower))) << testing::PrintToString(log.Messages());
    }
    EXPECT_EQ(TakeBehaviourLog(), ID(thrower) + " throws\n" + ID(after) + " OnStateEnter animator=" + OwnerID() + " path=" +
                                      std::to_string(int32_t(kHighState)) + " name=5 time=0.25 layer=0");
    test::LogCapture quiet;
    EXPECT_FALSE(dispatcher.SendStateMessage(StateInfo(kHighState), 1, 1));
    EXPECT_EQ(TakeBehaviourLog(), ID(thrower) + " throws");
}

// The source turning invalid inside a callback stops the rest of the range.
TEST_F(DispatcherTest, TheSourceTurningInvalidStopsTheRest)
{
    MonoBehaviour* requesting = nullptr;
    const uint32_t first = Add("RequestingBehaviour", true, &requesting);
    const uint32_t next = Add("RecordingBehaviour");
    m_Table.AddRange(kHighState, 0, {first, next});
    s_OnNotify = [this](int32_t request) {
        if (request == 0)
            m_Source.valid = false;
    };
    StateMachineBehaviourDispatcher dispatcher = Dispatcher();
    EXPECT_TRUE(dispatcher.SendStateMessage(StateInfo(kHighState), 0, 1));
    EXPECT_EQ(TakeBehaviourLog(), ID(first) + " requests 0");
    EXPECT_FALSE(dispatcher.IsValid());
}

// An id that names no message warns once per behaviour of the range, with the animator's
// instance ID, as the engine spells it; no method runs.
TEST_F(DispatcherTest, AnUnknownMessageIdWarnsOncePerBehaviour)
{
    const uint32_t a = Add("RecordingBehaviour");
    const uint32_t b = Add("RecordingBehaviour");
    m_Table.AddRange(kHighState, 0, {a, b});
    test::LogCapture log;
    EXPECT_FALSE(Dispatcher().SendStateMessage(StateInfo(kHighState), 0, 3));
    std::vector<std::string> warnings;
    for (const test::CapturedRecord& record : log.Records())
    {
        EXPECT_EQ(record.type, kLogTypeWarning);
        EXPECT_EQ(record.instanceID, m_Owner->GetInstanceID());
        warnings.push_back(record.message);
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{"Unknow Message ID: 3", "Unknow Message ID: 3"}));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// A callback that gives the animator another controller frees the table being walked: the walk
// goes on in the new table at the next place of the state's range (AddressSanitizer sees any
// read of the freed one).
TEST_F(DispatcherTest, ACallbackThatSwapsTheControllerReadsTheNewTable)
{
    const uint32_t swapper = Add("RequestingBehaviour");
    const InstanceID swapperID = IDAt(swapper);
    const uint32_t old = Add("RecordingBehaviour");
    m_Table.AddRange(kHighState, 0, {swapper, old});
    MonoObject* instance = static_cast<MonoBehaviour*>(DereferenceInstanceID(swapperID))->GetInstance();
    int32_t request = 2;
    g_ScriptingRuntime.mono_field_set_value(instance, g_ScriptingRuntime.mono_class_get_field_from_name(TestClass("RequestingBehaviour"), "request"),
                                            &request);
    MonoBehaviour* fresh = nullptr;
    Add("RecordingBehaviour", true, &fresh);
    const InstanceID freshID = fresh->GetInstanceID();
    s_OnNotify = [&](int32_t) {
        Table replacement;
        replacement.behaviours = {0, freshID};
        replacement.AddRange(1, 0, {0});
        replacement.AddRange(kHighState, 0, {0, 1, 1});
        m_Source.Replace(LoadController(replacement));
    };
    EXPECT_TRUE(Dispatcher().SendStateMessage(StateInfo(kHighState), 0, 1));
    const std::string heard = std::to_string(freshID) + " OnStateEnter animator=" + OwnerID() + " path=" + std::to_string(int32_t(kHighState)) +
                              " name=5 time=0.25 layer=0";
    EXPECT_EQ(TakeBehaviourLog(), std::to_string(swapperID) + " requests 2\n" + heard + "\n" + heard);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
