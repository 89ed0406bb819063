// The Animator's script operations: the result codes over its controller playables, the damped
// float against its closed form (NumPy), the goal orientation offsets against quaternions
// computed apart (NumPy), the statistics text, and the internal calls as C# scripts on the
// booted runtime make them: neutral answers, calls on a destroyed Animator, the list fill.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class AnimatorScriptOperationsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        m_Tree.Add("Hips", 0);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        for (AnimationClip*& clip : m_Clips)
            clip = test::ProduceForTest<AnimationClip>();
        m_Controller = test::MakeTwoStateController(m_Clips[0], m_Clips[1], "TwoStates", test::kTwoStateTriggerID, true);
        m_Other = test::MakeTwoStateController(m_Clips[0], m_Clips[1], "Other", 0x61);
    }
    void TearDown() override
    {
        for (PlayableGraph* graph : m_Graphs)
            test::DestroyGraphNow(graph);
        if (m_Animator != nullptr)
            m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        Object::Delete(m_Controller);
        Object::Delete(m_Other);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }

    // An output of a graph of its own bound to the Animator, fed by the playable.
    template<class PlayableType>
    PlayableType* BindOtherGraph()
    {
        m_Graphs.push_back(GetDirectorManager()->CreateGraph());
        PlayableGraph& graph = *m_Graphs.back();
        AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, 7u, &graph);
        graph.AddOutput(*output);
        PlayableType* playable = AddAnimationPlayable<PlayableType>(graph);
        output->SetTarget(m_Animator);
        output->SetSourcePlayable(playable);
        return playable;
    }

    MonoMethod* Script(const char* name, int arguments)
    {
        MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "AnimatorCalls");
        EXPECT_NE(klass, nullptr);
        MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, arguments) : nullptr;
        EXPECT_NE(method, nullptr) << name;
        return method;
    }
    MonoObject* Invoke(const char* name, std::vector<void*> arguments)
    {
        MonoMethod* method = Script(name, int(arguments.size()));
        if (method == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    }
    std::string Text(const char* name, std::vector<void*> arguments)
    {
        MonoObject* result = Invoke(name, arguments);
        return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }
    float Float(const char* name, std::vector<void*> arguments)
    {
        MonoObject* result = Invoke(name, arguments);
        return result != nullptr ? *static_cast<float*>(g_ScriptingRuntime.mono_object_unbox(result)) : -12345.0f;
    }

    test::ScopedScriptingManager m_Scope;
    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clips[2] = {};
    AnimatorController* m_Controller = nullptr;
    AnimatorController* m_Other = nullptr;
    std::vector<PlayableGraph*> m_Graphs;
};

// 64 without a bound output, 0 with outputs but no controller playable, the playable's bits
// with one, and their OR over two playables of which one lacks the parameter.
TEST_F(AnimatorScriptOperationsTest, ParameterCodesComeFromEveryControllerPlayableOrTheirAbsence)
{
    float value = 7.0f;
    EXPECT_EQ(m_Animator->SetTrigger(test::kTwoStateTriggerID), 64u);
    EXPECT_EQ(m_Animator->GetFloat(test::kTwoStateSpeedID, value), 64u);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(m_Animator->GetLayerWeight(0), -1.0f);

    BindOtherGraph<AnimationMixerPlayable>();
    ASSERT_TRUE(m_Animator->HasBoundPlayables());
    EXPECT_EQ(m_Animator->SetFloat(test::kTwoStateSpeedID, 1.0f), 0u);
    value = 7.0f;
    EXPECT_EQ(m_Animator->GetFloat(test::kTwoStateSpeedID, value), 0u);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(m_Animator->GetLayerCount(), 0);
    EXPECT_EQ(m_Animator->GetLayerIndex("Base", 4), -1);

    m_Animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 1u);
    struct Case
    {
        uint32_t result;
        uint32_t expected;
    };
    const Case cases[] = {
        {m_Animator->SetTrigger(test::kTwoStateTriggerID), 1u},
        {m_Animator->SetFloat(test::kTwoStateTriggerID, 1.0f), 2u},
        {m_Animator->SetTrigger(0x99), 4u},
        {m_Animator->SetFloat(test::kTwoStateSpeedID, 0.25f), 1u},
        {m_Animator->GetFloat(test::kTwoStateSpeedID, value), 1u},
        {m_Animator->IsParameterControlledByCurve(test::kTwoStateSpeedID), 1u},
        {m_Animator->IsParameterControlledByCurve(0x99), 4u},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(m_Animator->GetLayerCount(), 1);

    AnimatorControllerPlayable* other = BindOtherGraph<AnimatorControllerPlayable>();
    other->SetAnimatorController(m_Other);
    m_Animator->EnsureInitialized();
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 2u);
    EXPECT_EQ(m_Animator->SetTrigger(test::kTwoStateTriggerID), 5u);
    EXPECT_EQ(m_Animator->SetTrigger(0x61), 5u);
    EXPECT_EQ(m_Animator->SetTrigger(0x62), 4u);
}

// new = current + (value - current) |dt| / (dampTime + |dt|), values from NumPy in float32; a
// damp time of 0 sets the value.
TEST_F(AnimatorScriptOperationsTest, SetFloatDampFollowsTheClosedFormWithTheAbsoluteDeltaTime)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    MonoString* name = NewManagedString("Speed");
    float value = 1.0f, damp = 0.5f, dt = -0.1f;
    EXPECT_FLOAT_EQ(Float("DampedFloat", {animator, name, &value, &damp, &dt}), 0.166666657f);
    EXPECT_FLOAT_EQ(Float("DampedFloat", {animator, name, &value, &damp, &dt}), 0.305555522f);
    damp = 0.0f;
    value = 0.75f;
    EXPECT_EQ(Float("DampedFloat", {animator, name, &value, &damp, &dt}), 0.75f);
    int32_t id = int32_t(test::kTwoStateSpeedID);
    value = -2.5f;
    EXPECT_EQ(Float("SetThenGetFloat", {animator, &id, &value}), -2.5f);
}

// set stores q x offset^-1, get gives stored x offset normalized; expected stored values from
// NumPy for q = (0.1, 0.2, 0.3, 0.9) normalized.
TEST(AnimatorGoalOffsets, RotationsStoreAgainstTheGoalFramesAndComeBackWhole)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(GetGoalOrientationOffset(2).x), 0x3F3504F7u);
    EXPECT_EQ(std::bit_cast<uint32_t>(GetGoalOrientationOffset(3).w), 0x3F3504F7u);
    const Quaternionf q(0.102597835f, 0.20519567f, 0.307793506f, 0.923380517f);
    const Quaternionf expected[4] = {
        {-0.666885929f, 0.461690258f, -0.153896753f, 0.564288094f},
        {-0.666885929f, 0.461690258f, -0.153896753f, 0.564288094f},
        {-0.79802362f, -0.145095204f, -0.507833213f, 0.290190407f},
        {0.290190407f, -0.507833213f, 0.145095204f, 0.79802362f},
    };
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        const Quaternionf stored = GoalRotationToStored(goal, q);
        EXPECT_NEAR(stored.x, expected[goal].x, 1e-6f);
        EXPECT_NEAR(stored.y, expected[goal].y, 1e-6f);
        EXPECT_NEAR(stored.z, expected[goal].z, 1e-6f);
        EXPECT_NEAR(stored.w, expected[goal].w, 1e-6f);
        const Quaternionf back = GoalRotationFromStored(goal, stored);
        EXPECT_NEAR(back.x, q.x, 1e-6f);
        EXPECT_NEAR(back.y, q.y, 1e-6f);
        EXPECT_NEAR(back.z, q.z, 1e-6f);
        EXPECT_NEAR(back.w, q.w, 1e-6f);
    }
}

TEST_F(AnimatorScriptOperationsTest, ScriptsReadNeutralAnswersFromAnAnimatorWithoutController)
{
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    ASSERT_NE(animator, nullptr);
    // The Animator's managed class is the animation module's.
    ASSERT_STREQ(GetManagedClassName(FindManagedClassForNativeType(Animator::GetStaticTypeRecord())), "Animator");
    EXPECT_EQ(Text("NeutralAnswers", {animator}),
              "layerCount 0\nlayerName []\nlayerIndex -1\nlayerWeight -1\nstateHash 0\ntransition 0\nclipCount 0\nclips 0\n"
              "inTransition False\nhasState False\nresolve []\ngetFloat 0\ngetInteger 0\ngetBool False\ncurve False\nparameters 0 0\n"
              "bodyRotation 0 0 0 0\nrootRotation 0 0 0 1\nikRotation 0 0 0 1\nhumanScale 1\nplaybackTime -1\nmatching False\n"
              "graphValid True\nbehaviour True\nbehaviours 0\n");
    EXPECT_EQ(Text("Stats", {animator}), "Clip Count: 0\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
                                         "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");
}

// A clip of the path's transform curves: position (and rotation when asked), with the given
// dense and streamed curve counts.
AnimationClip* MakeCountedClip(uint32_t path, bool withRotation, uint32_t dense, uint32_t streamed)
{
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    curves->m_DenseClip.m_CurveCount = dense;
    curves->m_StreamedClip.curveCount = streamed;
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    for (int32_t& entry : muscle->m_IndexArray)
        entry = -1;
    clip->SetMuscleClip(muscle, 4096);
    for (uint32_t property : {1u, 2u})
    {
        if (property == 2u && !withRotation)
            continue;
        GenericBinding binding;
        binding.path = path;
        binding.attribute = property;
        binding.typeID = Transform::GetStaticTypeRecord()->classID;
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    return clip;
}

// The counters summed over the controller's two clips: 1 + 1 position, 1 rotation curves, 7 + 3
// total, 3 dense (30.0%) and 7 streamed (70.0%) curves.
TEST_F(AnimatorScriptOperationsTest, StatisticsSumTheClipsCountersWithTheirShares)
{
    const uint32_t hips = test::ZlibCrc32("Hips");
    AnimationClip* clips[2] = {MakeCountedClip(hips, true, 0, 7), MakeCountedClip(hips, false, 3, 0)};
    AnimatorController* controller = test::MakeTwoStateController(clips[0], clips[1], "Counted");
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->IsInitialized());
    EXPECT_EQ(std::string(m_Animator->GetStats().c_str()),
              "Clip Count: 2\nCurves Pos: 2 Quat: 1 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 10 Constant: 0 (0.0%) Dense: 3 (30.0%) Stream: 7 (70.0%)\n");
    m_Animator->SetRuntimeAnimatorController(nullptr);
    Object::Delete(controller);
    for (AnimationClip* clip : clips)
        Object::Delete(clip);
}

// With the recorder off a negative speed is stored as 0; recording keeps it and marks the
// controller playable's reverse playback; stopping playback clears a negative speed.
TEST_F(AnimatorScriptOperationsTest, NegativeSpeedIsZeroUnlessRecording)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    EXPECT_EQ(Text("NegativeSpeed", {animator}), "0 2 -1 0");
    EXPECT_EQ(m_Animator->GetControllerPlayable()->GetSpeed(), -1.0);
}

// From C#: frames recorded by Animator.Update at 0, 0.25 and 0.5; playback of 0.3 reads back
// while playing and -1 once stopped.
TEST_F(AnimatorScriptOperationsTest, ScriptsRecordFramesAndPlayThemBack)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    EXPECT_EQ(Text("RecordAndPlayBack", {animator}), "-1 -1 | 0 0.5 0 | 1 0.3 -1");
    EXPECT_EQ(m_Animator->GetRecorder().GetFrames().size(), 3u);
    EXPECT_EQ(m_Animator->GetRecorder().GetCurrentIndex(), 1);
}

// A list with room keeps its array; the count is set and the version bumped; an object that is
// no list is refused with an exception instead of being written.
TEST_F(AnimatorScriptOperationsTest, ClipInfoListFillKeepsARoomyArray)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    const int32_t count = m_Animator->GetAnimatorClipInfoCount(0, true);
    EXPECT_EQ(Text("FillClipInfoList", {animator}), "same " + std::to_string(count) + " 1 8");
    EXPECT_EQ(Text("FillNotAList", {animator}).rfind("System.ArgumentException|", 0), 0u);
    EXPECT_EQ(Text("FillListOfInts", {animator}).rfind("System.ArgumentException|", 0), 0u);
}

// IsControlled and the recorder time setters check nothing; every other call throws the empty
// NullReferenceException; a null type throws "(null)" before the receiver is looked at.
TEST_F(AnimatorScriptOperationsTest, ADestroyedAnimatorThrowsExceptForTheCallsThatCheckNothing)
{
    MonoObject* animator = GetOrCreateManagedObject(m_Animator);
    uint32_t handle = g_ScriptingRuntime.mono_gchandle_new(animator, 0);
    m_Tree.Destroy(0);
    m_Animator = nullptr;
    const std::string empty = "System.NullReferenceException|";
    const std::string text = Text("DestroyedCalls", {g_ScriptingRuntime.mono_gchandle_get_target(handle)});
    g_ScriptingRuntime.mono_gchandle_free(handle);
    EXPECT_EQ(text, "False ok\nok\nok\n" + empty + "\n" + empty + "\n" + empty + "\n" + empty + "\n" + empty + "\nok\n" +
                        "System.NullReferenceException|(null)\nSystem.NullReferenceException|(null)\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every internal call the managed Animator, AnimatorClipInfo, RuntimeAnimatorController and
// AnimatorUtility declare (and the controller playable's classic two) is a built row of the
// module's list, once, and the list has no built row of those registrars the classes lack.
TEST(AnimatorCallRegistration, EveryInternalCallOfTheClassesIsRegisteredOnce)
{
    test::ScopedScriptingManager scope;
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                               "Morix.AnimationTests", "AnimatorCallReflection");
    ASSERT_NE(klass, nullptr);
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "InternalCalls", 0);
    ASSERT_NE(method, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    std::vector<std::string> declared;
    std::string all = test::ToStdString(reinterpret_cast<MonoString*>(text));
    for (size_t start = 0; start <= all.size();)
    {
        const size_t end = std::min(all.find('\n', start), all.size());
        declared.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(declared.size(), 146u);

    size_t count = 0;
    const AnimationModuleCall* calls = GetAnimationModuleCalls(count);
    std::vector<std::string> registered;
    const std::string registrars[] = {"Animator", "RuntimeAnimatorController", "AnimatorControllerPlayableInfo", "AnimatorUtility"};
    for (size_t i = 0; i < count; ++i)
        if (std::find(std::begin(registrars), std::end(registrars), calls[i].registrar) != std::end(registrars))
        {
            EXPECT_NE(calls[i].function, nullptr) << calls[i].name;
            registered.push_back(calls[i].name);
        }
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end());
    EXPECT_EQ(registered, declared);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
