// The Animator's human script calls on a humanoid the avatar builder made from a hierarchy: the
// look-at weights as SetLookAtWeight stores them and goal rotations set and read from C#.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// On a humanoid built by the avatar builder: SetLookAtWeight(0.5, 1, 0.4, 0.2, 0.7) stores
// {clamp 0.7, body 0.5, head 0.2, eyes 0.1}; a goal rotation set from C# reads back as given (the
// goal frame taken off and put on again); goal 7 reads the identity.
TEST(AnimatorHumanScriptCalls, LookAtWeightsAndGoalRotationsOnAHumanoid)
{
    test::ScopedScriptingManager scope;
    RegisterAnimationModuleBindings();
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());

    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                               "Morix.AnimationTests", "HumanAnimatorCalls");
    ASSERT_NE(klass, nullptr);
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "LookAtAndGoal", 6);
    ASSERT_NE(method, nullptr);
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        float q[4] = {0.102597835f, 0.20519567f, 0.307793506f, 0.923380517f};
        void* arguments[] = {GetOrCreateManagedObject(animator), &goal, &q[0], &q[1], &q[2], &q[3]};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
        ASSERT_EQ(exception, nullptr);
        const std::string answer = test::ToStdString(reinterpret_cast<MonoString*>(text));
        float x, y, z, w;
        ASSERT_EQ(std::sscanf(answer.c_str(), "True %f %f %f %f |", &x, &y, &z, &w), 4) << answer;
        EXPECT_NEAR(x, q[0], 1e-6f);
        EXPECT_NEAR(y, q[1], 1e-6f);
        EXPECT_NEAR(z, q[2], 1e-6f);
        EXPECT_NEAR(w, q[3], 1e-6f);
        EXPECT_NE(answer.find("| 0 0 0 1"), std::string::npos) << answer;
        // The stored value is q times the goal frame's inverse (NumPy, see the offsets' test).
        const Quaternionf stored = GoalRotationToStored(goal, Quaternionf(q[0], q[1], q[2], q[3]));
        const HumanPose* pose = animator->GetAvatarBindingSet().output->m_HumanPose2;
        ASSERT_NE(pose, nullptr);
        EXPECT_NEAR(pose->m_GoalArray[goal].m_X.q.x, stored.x, 1e-6f);
        EXPECT_NEAR(pose->m_GoalArray[goal].m_X.q.w, stored.w, 1e-6f);
    }
    const Vector4f weights = animator->GetLookAtWeights();
    EXPECT_FLOAT_EQ(weights.x, 0.7f);
    EXPECT_FLOAT_EQ(weights.y, 0.5f);
    EXPECT_FLOAT_EQ(weights.z, 0.2f);
    EXPECT_FLOAT_EQ(weights.w, 0.1f);
    animator->SetAvatar(nullptr);
    Object::Delete(avatar);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Target matching on a humanoid playing a one-state controller whose layer 0 the test places in
// time: the start and end shifted by the loops and the fraction, and the refusals (body part 6,
// a match running, layer 0 in transition, a target below the start of a state that does not
// loop, a state without length).
TEST(AnimatorHumanScriptCalls, MatchTargetStoresOrRefusesAsLayerZerosTimeSays)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlendTreeConstant* trees[1] = {CreateSingleClipBlendTree(0, allocator)};
    StateConstant settings;
    StateConstant* states[1] = {CreateStateConstant(0, nullptr, 1, trees, settings, allocator)};
    StateMachineConstant* machine = CreateStateMachineConstant(1, states, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layers[1] = {CreateLayerConstant(0, 0, allocator)};
    const uint32_t types[1] = {kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, allocator);
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    test::StoredTables tables;
    tables.clips = {clip->GetInstanceID()};
    AnimatorController* controller =
        test::ReadControllerObject("Matching", CreateControllerConstant(1, layers, 1, &machine, values, defaults, allocator), tables);
    controller->AwakeFromLoad(kAwakeModeDefault);

    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_NE(animator->GetAvatarBindingSet().output->m_Motion, nullptr);
    StateMachineMemory* layer = animator->GetControllerPlayable()->GetLayerStateMachineMemory(0);
    ASSERT_NE(layer, nullptr);

    struct Case
    {
        float time, duration;
        bool inTransition;
        int32_t bodyPart;
        float start, target;
        bool stored;
        float storedStart, storedEnd;
    };
    const Case cases[] = {
        {0.25f, 2.0f, false, 2, 0.1f, 0.9f, true, 0.25f, 0.9f}, // inside: starts now
        {0.05f, 2.0f, false, 0, 0.1f, 0.9f, true, 0.1f, 0.9f},  // before the start
        {0.95f, 2.0f, false, 1, 0.1f, 0.9f, false, 0.0f, 0.0f}, // past: next loop, 0.9 below 1.1
        {0.25f, 2.0f, false, 6, 0.1f, 0.9f, false, 0.0f, 0.0f}, // no such body part
        {0.25f, 2.0f, true, 2, 0.1f, 0.9f, false, 0.0f, 0.0f},  // layer 0 in transition
        {0.25f, 0.0f, false, 2, 0.1f, 0.9f, false, 0.0f, 0.0f}, // a state without length
        {0.8f, 2.0f, false, 3, 0.1f, 0.5f, false, 0.0f, 0.0f},  // past the target
    };
    const MatchTargetWeightMask mask;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        animator->InterruptMatchTarget(false);
        layer->m_CurrentStatePreviousTime = c.time;
        layer->m_CurrentStateDuration = c.duration;
        layer->m_InTransition = c.inTransition;
        animator->MatchTarget(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), c.bodyPart, mask, c.start, c.target);
        EXPECT_EQ(animator->IsMatchingTarget(), c.stored);
        if (!c.stored)
            continue;
        EXPECT_FLOAT_EQ(animator->GetMatchStartTime(), c.storedStart);
        EXPECT_FLOAT_EQ(animator->GetAvatarBindingSet().input->m_TargetTime, c.storedEnd);
        EXPECT_EQ(animator->GetAvatarBindingSet().input->m_TargetIndex, c.bodyPart);
        EXPECT_EQ(animator->GetTargetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
        // A match running refuses the next one.
        animator->MatchTarget(Vector3f(9.0f, 9.0f, 9.0f), Quaternionf::identity(), 0, mask, 0.0f, 0.5f);
        EXPECT_EQ(animator->GetTargetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    }
    animator->InterruptMatchTarget(false);
    EXPECT_FALSE(animator->IsMatchingTarget());
    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetAvatar(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    Object::Delete(avatar);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
