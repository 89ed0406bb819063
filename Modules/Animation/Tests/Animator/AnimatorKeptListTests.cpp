// The evaluation pass keeps its list of Animators from pass to pass: after each change to what
// the list holds, the next pass evaluates exactly the Animators that take part, into the
// hierarchies they have now, with the controllers and weights they have now.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A looping clip holding the transform at "Bone" at one local position.
AnimationClip* MakeHoldClip(const Vector3f& position)
{
    // One transform binding drives three dense curves, one for each component of the position, so
    // every frame takes three consecutive floats.
    test::ClipRecipe recipe;
    recipe.dense = 3;
    recipe.bindings = {test::TransformBind(test::ZlibCrc32("Bone"), 1)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    // The accessor hands out a const pointer; the cast lets the curve data be filled in on the
    // clip itself.
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    // Two frames at one sample per second from time 0 span 0 to 1 second, the same range as the
    // start and stop times set below.
    dense.m_FrameCount = 2;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    // Six floats are 2 frames times 3 curves. They come from the clip's own block allocator, like
    // data belonging to the clip, so nothing here frees them separately.
    auto* samples = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(float) * 6, 4));
    // Both frames get the same position, frame 0 in samples 0 to 2 and frame 1 in samples 3 to 5.
    // Whatever time the clip is sampled at, the result is the same pose, so the expectations need
    // no timing.
    for (int f = 0; f < 2; ++f)
    {
        samples[3 * f] = position.x;
        samples[3 * f + 1] = position.y;
        samples[3 * f + 2] = position.z;
    }
    dense.m_SampleArray.Assign(samples, 6);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    return clip;
}

// A, B and the untouched marker differ in every component that A and B set, so a bone driven by
// the wrong clip or not driven at all fails the comparison.
const Vector3f kPoseA(1.0f, 2.0f, 3.0f);
const Vector3f kPoseB(-4.0f, 5.0f, 6.0f);
// Written into each bone before a pass. Finding it afterwards means the pass did not write that
// bone; it also stands in for a rig that has been destroyed.
const Vector3f kUntouched(0.0f, -99.0f, 0.0f);
constexpr int kRigs = 4;

// Four Animators on rigs Root -> Bone playing controller A; the pass is run over their outputs
// as the director hands them over.
struct KeptListScene
{
    KeptListScene()
    {
        clipA = MakeHoldClip(kPoseA);
        clipB = MakeHoldClip(kPoseB);
        // Both clip arguments are the same, so the pose tells which controller is playing and does
        // not depend on which of its states is current.
        controllerA = test::MakeTwoStateController(clipA, clipA);
        controllerB = test::MakeTwoStateController(clipB, clipB);
        for (int i = 0; i < kRigs; ++i)
            AddRig();
    }
    ~KeptListScene()
    {
        // Each rig goes with its own tree, whatever a case joined it to.
        for (auto& rig : rigs)
            if (rig != nullptr)
                rig->Root().SetParent(nullptr, kSetParentKeepLocalPose);
        // The rigs go first, then the holder one of them may have been parented to, then the
        // director's queued commands are processed. Only after that are the controllers and clips
        // deleted, so the Animators using them are already gone.
        rigs.clear();
        extra.reset();
        if (DirectorManager* director = GetDirectorManager())
            director->ProcessPendingCommands();
        for (Object* object : std::initializer_list<Object*>{controllerA, controllerB, clipA, clipB})
            Object::Delete(object);
    }
    // Used for the four starting rigs and again by cases that add an Animator between passes. The
    // root is index 0 and the bone index 1, which the pass helper relies on.
    void AddRig()
    {
        auto& tree = *rigs.emplace_back(std::make_unique<test::SceneTree>("Root"));
        tree.Add("Bone", 0);
        auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root().GetGameObject(), "Animator"));
        animator->SetRuntimeAnimatorController(controllerA);
        // Cases that set another controller or reactivate the object repeat this same update, so a
        // restarted Animator is brought to the same point as a new one.
        RunAnimatorManualUpdate(*animator, 0.25f);
    }
    // Looked up afresh on each call, because cases destroy rigs and components. Null for a
    // destroyed rig or a missing component; AnimatorOf dereferences the result and so needs a rig
    // that still has its Animator.
    Animator* FindAnimator(size_t rig)
    {
        return rigs[rig] != nullptr ? (*rigs[rig]).Root().GetGameObject().QueryComponent<Animator>() : nullptr;
    }
    Animator& AnimatorOf(size_t rig) { return *FindAnimator(rig); }
    // Rigs without an Animator and Animators without an output are left out, so the list can be
    // shorter than the rigs. Other state, such as being disabled or culled, is not filtered here;
    // that is left to the pass.
    dynamic_array<PlayableOutput*> Outputs()
    {
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (size_t i = 0; i < rigs.size(); ++i)
            if (Animator* animator = FindAnimator(i))
                if (AnimationPlayableOutput* output = animator->GetOutput())
                    outputs.push_back(output);
        return outputs;
    }
    // Every bone set aside, then one pass; what each bone holds after it.
    std::vector<Vector3f> Pass()
    {
        // Without this reset a skipped Animator would still show the pose of an earlier pass and
        // look evaluated.
        for (auto& rig : rigs)
            if (rig != nullptr)
                (*rig)[1].SetLocalPosition(kUntouched);
        RunAnimatorEvaluationPass(Outputs());
        std::vector<Vector3f> poses;
        // One entry for each rig slot, destroyed ones included, so index i in the expectations
        // stays rig i.
        for (auto& rig : rigs)
            poses.push_back(rig != nullptr ? (*rig)[1].GetLocalPosition() : kUntouched);
        return poses;
    }

    AnimationClip* clipA = nullptr;
    AnimationClip* clipB = nullptr;
    AnimatorController* controllerA = nullptr;
    AnimatorController* controllerB = nullptr;
    // A destroyed rig leaves a null entry and is never erased, which keeps the other indices
    // stable. With rig 0 destroyed and one added, the new rig is index 4 and the expected poses
    // are U, A, A, A, A.
    std::vector<std::unique_ptr<test::SceneTree>> rigs;
    std::unique_ptr<test::SceneTree> extra;
};

struct KeptListCase
{
    const char* name;
    // Made after a first pass (the list kept), before the second.
    std::function<void(KeptListScene&)> change;
    // One pose for each rig slot, so a case that adds a rig lists five.
    std::vector<Vector3f> expected;
    // Made after the second pass, before a third; none when empty.
    std::function<void(KeptListScene&)> changeBack;
    std::vector<Vector3f> expectedBack;
};

// The size assertion returns from this helper alone, which keeps the loop inside both vectors; the
// calling case carries on.
void ExpectPoses(const std::vector<Vector3f>& poses, const std::vector<Vector3f>& expected, const std::string& where)
{
    ASSERT_EQ(poses.size(), expected.size()) << where;
    for (size_t i = 0; i < poses.size(); ++i)
    {
        EXPECT_NEAR(poses[i].x, expected[i].x, 1e-5f) << where << ", rig " << i;
        EXPECT_NEAR(poses[i].y, expected[i].y, 1e-5f) << where << ", rig " << i;
        EXPECT_NEAR(poses[i].z, expected[i].z, 1e-5f) << where << ", rig " << i;
    }
}

// Each case gets a fresh scene, and its first pass must give pose A everywhere before anything is
// changed, so a later mismatch points to the change.
void RunKeptListCase(const KeptListCase& c)
{
    KeptListScene scene;
    ExpectPoses(scene.Pass(), {kPoseA, kPoseA, kPoseA, kPoseA}, std::string(c.name) + ": first pass");
    c.change(scene);
    ExpectPoses(scene.Pass(), c.expected, std::string(c.name) + ": after the change");
    // The list built after the change serves the pass after it too.
    ExpectPoses(scene.Pass(), c.expected, std::string(c.name) + ": the pass after");
    if (!c.changeBack)
        return;
    c.changeBack(scene);
    ExpectPoses(scene.Pass(), c.expectedBack, std::string(c.name) + ": after the change back");
}

const std::vector<KeptListCase>& KeptListCases()
{
    const Vector3f A = kPoseA;
    const Vector3f B = kPoseB;
    const Vector3f U = kUntouched;
    // Built once and reused for every worker count. The lambdas capture nothing and work on the
    // scene passed in, so no case leaves state behind in the table.
    static const std::vector<KeptListCase> cases = {
        {"no change", [](KeptListScene&) {}, {A, A, A, A}, {}, {}},
        {"disabled and enabled again",
         [](KeptListScene& s) { s.AnimatorOf(1).SetEnabled(false); },
         {A, U, A, A},
         [](KeptListScene& s) { s.AnimatorOf(1).SetEnabled(true); },
         {A, A, A, A}},
        {"culled without renderers and animated always again",
         [](KeptListScene& s) { s.AnimatorOf(2).SetCullingMode(AnimatorCullingMode::CullCompletely); },
         {A, A, U, A},
         [](KeptListScene& s) { s.AnimatorOf(2).SetCullingMode(AnimatorCullingMode::AlwaysAnimate); },
         {A, A, A, A}},
        {"controller removed and another set",
         [](KeptListScene& s) { s.AnimatorOf(0).SetRuntimeAnimatorController(nullptr); },
         {U, A, A, A},
         [](KeptListScene& s) {
             s.AnimatorOf(0).SetRuntimeAnimatorController(s.controllerB);
             RunAnimatorManualUpdate(s.AnimatorOf(0), 0.25f);
         },
         {B, A, A, A}},
        {"controller replaced",
         [](KeptListScene& s) {
             // Here B replaces A directly, without the null controller and the passes in between
             // that the previous case has.
             s.AnimatorOf(3).SetRuntimeAnimatorController(s.controllerB);
             RunAnimatorManualUpdate(s.AnimatorOf(3), 0.25f);
         },
         {A, A, A, B},
         {},
         {}},
        {"game object deactivated and activated again",
         [](KeptListScene& s) { s.AnimatorOf(1).GetGameObject().SetActive(false); },
         {A, U, A, A},
         [](KeptListScene& s) {
             // Its state machines start again from the beginning.
             s.AnimatorOf(1).GetGameObject().SetActive(true);
             RunAnimatorManualUpdate(s.AnimatorOf(1), 0.25f);
         },
         {A, A, A, A}},
        {"re-parented under another object",
         [](KeptListScene& s) {
             // The scene owns the holder, so it outlives this lambda and the passes that follow.
             // Poses are compared in local space, so the new parent does not alter the expected
             // values.
             s.extra = std::make_unique<test::SceneTree>("Holder");
             (*s.rigs[2]).Root().SetParent(&s.extra->Root(), kSetParentKeepLocalPose);
         },
         {A, A, A, A},
         [](KeptListScene& s) { (*s.rigs[2]).Root().SetParent(nullptr, kSetParentKeepLocalPose); },
         {A, A, A, A}},
        {"two rigs joined into one hierarchy",
         [](KeptListScene& s) { (*s.rigs[1]).Root().SetParent(&(*s.rigs[0])[1], kSetParentKeepLocalPose); },
         {A, A, A, A},
         {},
         {}},
        {"rig grown past its hierarchy's room",
         [](KeptListScene& s) {
             // Six leaves under the bone take the tree from 2 transforms to 8. The clip does not
             // bind them, and the bone must still receive pose A.
             for (int i = 0; i < 6; ++i)
                 (*s.rigs[3]).Add("Leaf", 1);
         },
         {A, A, A, A},
         {},
         {}},
        {"Animator created", [](KeptListScene& s) { s.AddRig(); }, {A, A, A, A, A}, {}, {}},
        {"Animator destroyed",
         [](KeptListScene& s) { s.rigs[0].reset(); },
         {U, A, A, A},
         [](KeptListScene& s) { s.AddRig(); },
         {U, A, A, A, A}},
        {"Animator component destroyed", [](KeptListScene& s) { DestroyObjectImmediate(&s.AnimatorOf(2)); }, {A, A, U, A}, {}, {}},
        {"update mode changed",
         [](KeptListScene& s) { s.AnimatorOf(1).SetUpdateMode(AnimatorUpdateMode::AnimatePhysics); },
         {A, A, A, A},
         [](KeptListScene& s) { s.AnimatorOf(1).SetUpdateMode(AnimatorUpdateMode::Normal); },
         {A, A, A, A}},
    };
    return cases;
}

TEST(AnimatorKeptList, NextPassEvaluatesExactlyTheAnimatorsThatTakePart)
{
    for (int32_t workers : {0, 3})
    {
        // Scoped to one round of the loop, so all cases of a worker count share one queue, and
        // each scene is destroyed before the queue is.
        test::ScopedJobWorkers queue(workers);
        for (const KeptListCase& c : KeptListCases())
        {
            SCOPED_TRACE(testing::Message() << c.name << " with " << workers << " workers");
            RunKeptListCase(c);
        }
    }
}

TEST(AnimatorKeptList, OutputWeightAndSourceChangesReachTheNextPass)
{
    // Declared before the scene, so the scene is torn down while the workers still exist.
    test::ScopedJobWorkers queue(2);
    KeptListScene scene;
    ExpectPoses(scene.Pass(), {kPoseA, kPoseA, kPoseA, kPoseA}, "first pass");
    // Without weight the output leaves the bone at its rest pose, not the clip's.
    scene.AnimatorOf(1).GetOutput()->SetWeight(0.0f);
    const std::vector<Vector3f> unweighted = scene.Pass();
    EXPECT_GT(std::fabs(unweighted[1].y - kPoseA.y), 0.5f);
    // Rig 1 is left out here, so a failure reported as rig 1 or 2 by the helper means rig 2 or 3
    // of the scene.
    ExpectPoses({unweighted[0], unweighted[2], unweighted[3]}, {kPoseA, kPoseA, kPoseA}, "weight 0 on rig 1");
    scene.AnimatorOf(1).GetOutput()->SetWeight(1.0f);
    ExpectPoses(scene.Pass(), {kPoseA, kPoseA, kPoseA, kPoseA}, "weight 1 again");
    // An output without a source takes no part.
    scene.AnimatorOf(3).GetOutput()->SetSourcePlayable(nullptr);
    ExpectPoses(scene.Pass(), {kPoseA, kPoseA, kPoseA, kUntouched}, "rig 3 without a source");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
