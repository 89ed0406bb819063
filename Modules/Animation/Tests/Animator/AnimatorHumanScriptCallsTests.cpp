// The Animator's human script calls on a humanoid the avatar builder made from a hierarchy: the
// look-at weights as SetLookAtWeight stores them and goal rotations set and read from C#.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Assets/AnimationModuleBindings.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/HumanPose.h"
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
        const HumanPose* pose = animator->GetAvatarBindingSet().output->m_HumanPose;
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
