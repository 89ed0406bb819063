// Generic root motion from an avatar's root-motion bone: a generic rig Root { Hips { Bone } }
// whose avatar names Bone as its root-motion node, with a reference rotation, plays a clip that
// turns Hips and moves and turns Bone (Hips keeps its default position). The root pass turns the
// bone's motion (Hips x Bone x reference, relative to the avatar root) into the Animator's root
// motion, which moves the game object by the bone's heading-frame delta each frame, while the
// pose pass writes the bone's own values only relative to that motion, so the bone is not moved
// twice; the root transform's values keep the clip's own root curves, which the game object
// follows when root motion is not applied. All against the NumPy model of
// Fixtures/RootMotionNodeReference.py.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kRate = 10.0f;
constexpr uint32_t kFrames = 11;
// Per frame: root position (3) and rotation (4), which give the root transform its value
// slots, then Hips rotation (4), Bone position (3) and Bone rotation (4).
constexpr uint32_t kCurves = 18;

float s_Delta = 0.1f;
const DirectorFrameServices kServices = {
    [] { return s_Delta; }, [] { return 0.02f; }, [] { return s_Delta; }, [] { return 1.0f; },
    [] { return true; },    [] { return true; },  [] { return true; },
};

Quaternionf AxisAngle(Vector3f axis, float angle)
{
    axis = Normalize(axis);
    const float s = std::sin(0.5f * angle);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
}

const Vector3f kHipsPosition(0.5f, 1.0f, 0.2f);
const Vector3f kBonePosition(0.0f, 0.3f, 0.1f);
const Quaternionf kReference = AxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 0.3f);
const Vector3f kStartPosition(2.0f, 0.0f, 1.0f);
const Quaternionf kStartRotation = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.4f);

// The root's own curves hold still.
const Vector3f kRootCurve(0.25f, 0.0f, -0.5f);

// Frame f of the clip: the parent turning about a tilted axis, the bone walking forward while
// it turns about another.
void ClipFrame(uint32_t f, float* out)
{
    const float tau = float(f) / kRate;
    const Quaternionf hips = AxisAngle(Vector3f(0.2f, 1.0f, 0.0f), 0.8f * tau);
    const Vector3f bone(0.1f * tau, 0.3f, 0.1f + 1.5f * tau);
    const Quaternionf turn = AxisAngle(Vector3f(0.0f, 1.0f, 0.4f), 0.5f * tau);
    const float row[kCurves] = {kRootCurve.x, kRootCurve.y, kRootCurve.z, 0,      0,      0,      1,      hips.x, hips.y,
                                hips.z,       hips.w,       bone.x,       bone.y, bone.z, turn.x, turn.y, turn.z, turn.w};
    std::memcpy(out, row, sizeof(row));
}

// With rootCurves false the clip leaves the game object's own transform alone, as a walk made
// for a root-motion bone does; the root transform then has no value slots.
AnimationClip* MakeWalkClip(bool rootCurves = true)
{
    constexpr uint32_t kPosition = kTransformPropertyPosition, kRotation = kTransformPropertyRotation;
    const uint32_t hips = test::ZlibCrc32("Hips"), bone = test::ZlibCrc32("Hips/Bone");
    // The root's seven curves lead each frame.
    const uint32_t skip = rootCurves ? 0 : 7, curves = kCurves - skip;
    test::ClipRecipe recipe;
    recipe.dense = curves;
    if (rootCurves)
        recipe.bindings = {test::TransformBind(0, kPosition), test::TransformBind(0, kRotation)};
    for (const auto& binding :
         {test::TransformBind(hips, kRotation), test::TransformBind(bone, kPosition), test::TransformBind(bone, kRotation)})
        recipe.bindings.push_back(binding);
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    dense.m_FrameCount = kFrames;
    dense.m_SampleRate = kRate;
    dense.m_BeginTime = 0.0f;
    auto* samples = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(float) * curves * kFrames, 4));
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        float row[kCurves];
        ClipFrame(f, row);
        std::memcpy(samples + curves * f, row + skip, sizeof(float) * curves);
    }
    dense.m_SampleArray.Assign(samples, curves * kFrames);
    // The clip's values at its start and stop, as a clip builder stores them.
    auto* deltas = static_cast<ValueDelta*>(clip->GetBlockAllocator().Allocate(sizeof(ValueDelta) * curves, 4));
    for (uint32_t c = 0; c < curves; ++c)
        deltas[c] = ValueDelta{samples[c], samples[curves * (kFrames - 1) + c]};
    muscle->m_ValueArrayDelta.Assign(deltas, curves);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = float(kFrames - 1) / kRate;
    muscle->m_LoopTime = false;
    return clip;
}

struct ModelStep
{
    float node[7];
    float root[7];
    float bone[7];
    // The bone's own position and rotation values, in its parent's frame.
    float own[7];
};

// The clip's settings the model follows.
struct ModelClip
{
    bool loop = false;
    bool bakeHeight = false;
    bool keepHorizontal = false;
    bool applyRootMotion = true;
    // A clip builder's default.
    bool keepHeight = true;
};

// The model's bone transform relative to the avatar root, the game object's transform, the
// bone's world transform and its own values after each (previous, current) sample time, the game
// object starting at (or, without root motion applied, held at) the given place.
std::vector<ModelStep> Model(const std::vector<std::pair<float, float>>& steps, const ModelClip& clip = {},
                             const Vector3f& startPosition = kStartPosition, const Quaternionf& startRotation = kStartRotation)
{
    std::ostringstream in;
    in.precision(9);
    in << "loop " << int(clip.loop) << "\nswitches " << int(clip.bakeHeight) << ' ' << int(clip.keepHeight) << ' '
       << int(clip.keepHorizontal) << ' ' << int(clip.applyRootMotion) << "\nrate " << kRate << "\nreference " << kReference.x << ' '
       << kReference.y << ' ' << kReference.z << ' ' << kReference.w << "\nparent " << kHipsPosition.x << ' ' << kHipsPosition.y << ' '
       << kHipsPosition.z << "\nframes " << kFrames << '\n';
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        float row[kCurves];
        ClipFrame(f, row);
        for (uint32_t c = 7; c < kCurves; ++c)
            in << row[c] << ' ';
        in << '\n';
    }
    in << "start " << startPosition.x << ' ' << startPosition.y << ' ' << startPosition.z << ' ' << startRotation.x << ' '
       << startRotation.y << ' ' << startRotation.z << ' ' << startRotation.w << "\nsteps " << steps.size() << '\n';
    for (const auto& [previous, current] : steps)
        in << previous << ' ' << current << '\n';
    std::istringstream out(test::RunReference(MORIX_ROOT_MOTION_NODE_REFERENCE_SCRIPT, "walk", in.str()));
    std::vector<ModelStep> model(steps.size());
    for (ModelStep& step : model)
    {
        for (float& v : step.node)
            out >> v;
        for (float& v : step.root)
            out >> v;
        for (float& v : step.bone)
            out >> v;
        for (float& v : step.own)
            out >> v;
    }
    EXPECT_TRUE(bool(out));
    return model;
}

// Root { Hips { Bone } } with a generic avatar, with or without Bone as its root-motion node,
// and an Animator applying root motion that plays the clip's state.
class WalkRig
{
public:
    WalkRig(AnimatorController& controller, bool withRootMotionNode, bool applyRootMotion = true)
    {
        m_Tree.Add("Hips", 0, kHipsPosition);
        m_Tree.Add("Bone", 1, kBonePosition);
        m_Tree.Root().SetPositionAndRotation(kStartPosition, kStartRotation);
        m_Avatar = test::ProduceForTest<Avatar>();
        HumanDescription description;
        const std::pair<const char*, Vector3f> bones[] = {{"Root", Vector3f(0, 0, 0)}, {"Hips", kHipsPosition}, {"Bone", kBonePosition}};
        for (const auto& [name, position] : bones)
            description.skeletonBones.push_back(SkeletonBone{String(name), String(), position, Quaternionf(), Vector3f(1, 1, 1)});
        if (withRootMotionNode)
        {
            description.rootMotionBoneName = String("Bone");
            description.rootMotionBoneRotation = kReference;
        }
        EXPECT_STREQ(AvatarBuilder::BuildAvatar(*m_Avatar, m_Tree.Root().GetGameObject(), description, {kAvatarTypeGeneric, true}).c_str(),
                     "");
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        m_Animator->SetAvatar(m_Avatar);
        m_Animator->SetRuntimeAnimatorController(&controller);
        m_Animator->SetApplyRootMotion(applyRootMotion);
        EXPECT_TRUE(m_Animator->IsInitialized());
        EXPECT_EQ(m_Animator->GetEvaluationConstant().rootMotion, withRootMotionNode);
    }
    ~WalkRig()
    {
        m_Animator->SetRuntimeAnimatorController(nullptr);
        m_Animator->SetAvatar(nullptr);
        m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        Object::Delete(m_Avatar);
    }
    WalkRig(const WalkRig&) = delete;
    WalkRig& operator=(const WalkRig&) = delete;

    // The playing state's time in the clip, in seconds.
    float StateTime()
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(m_Animator->GetControllerPlayable()->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, info));
        return info.normalizedTime * info.length;
    }
    const ValueArray& OutputValues() const { return *m_Animator->GetAvatarBindingSet().output->m_Values; }
    const AnimatorBindingSet& BindingSet() const { return *m_Animator->GetControllerBindingSet().set; }
    // The bone's position and rotation value slots, counted as the binding set lays them out.
    std::pair<int32_t, int32_t> BoneSlots()
    {
        const AnimatorBindingSet& set = BindingSet();
        int32_t position = 0, rotation = 0;
        std::pair<int32_t, int32_t> bone{-1, -1};
        for (uint64_t i = 0; i < set.transformCount; ++i)
        {
            const BoundProperty& entry = set.transformEntries[i];
            const bool isBone = entry.target == &m_Tree[2];
            if (uint32_t(entry.kind) == kTransformPropertyPosition)
            {
                if (isBone)
                    bone.first = position;
                ++position;
            }
            else if (uint32_t(entry.kind) == kTransformPropertyRotation)
            {
                if (isBone)
                    bone.second = rotation;
                ++rotation;
            }
        }
        return bone;
    }
    Animator& GetAnimator() { return *m_Animator; }
    Transform& Root() { return m_Tree.Root(); }
    Transform& Bone() { return m_Tree[2]; }

private:
    test::SceneTree m_Tree{"Root"};
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
};

class AnimatorGenericRootMotionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Delta = 0.1f;
        SetDirectorFrameServices(&kServices);
        m_Clip = MakeWalkClip();
        m_Controller = test::MakeTwoStateController(m_Clip, m_Clip);
    }
    void TearDown() override
    {
        Object::Delete(m_Controller);
        Object::Delete(m_Clip);
        SetDirectorFrameServices(nullptr);
    }

    void Frame()
    {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    }

    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

void ExpectSameRotation(const float4& actual, const float* expected, float tolerance, const char* what)
{
    // q and -q are one rotation.
    const float dot = actual.x * expected[0] + actual.y * expected[1] + actual.z * expected[2] + actual.w * expected[3];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, sign * expected[0], tolerance) << what;
    EXPECT_NEAR(actual.y, sign * expected[1], tolerance) << what;
    EXPECT_NEAR(actual.z, sign * expected[2], tolerance) << what;
    EXPECT_NEAR(actual.w, sign * expected[3], tolerance) << what;
}

// The pose pass writes the bone's own position and rotation relative to its motion.
TEST_F(AnimatorGenericRootMotionTest, ThePosePassWritesTheBonesOwnValuesRelativeToItsMotion)
{
    WalkRig rig(*m_Controller, true);
    const auto [bonePosition, boneRotation] = rig.BoneSlots();
    ASSERT_NE(bonePosition, -1);
    ASSERT_NE(boneRotation, -1);
    std::vector<std::pair<float, float>> steps;
    std::vector<Vector3f> positions;
    std::vector<float4> rotations;
    const auto vector = [](const float3& v) { return Vector3f(v.x, v.y, v.z); };
    for (int k = 0; k < 7; ++k)
    {
        const float before = rig.StateTime();
        Frame();
        steps.push_back({before, rig.StateTime()});
        const ValueArray& values = rig.OutputValues();
        positions.push_back(vector(values.m_PositionValues[size_t(bonePosition)]));
        rotations.push_back(values.m_QuaternionValues[size_t(boneRotation)]);
    }
    ASSERT_GT(steps.back().second, 0.3f);
    const std::vector<ModelStep> model = Model(steps);
    for (size_t k = 0; k < steps.size(); ++k)
    {
        SCOPED_TRACE(k);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(positions[k][c], model[k].own[c], 1e-5f) << "bone position " << c;
        ExpectSameRotation(rotations[k], model[k].own + 3, 1e-5f, "bone rotation value");
    }
}

// Played once, and looping across the clip's end, where the loop's start-to-stop motion carries
// the walk on instead of stepping back to the start.
TEST_F(AnimatorGenericRootMotionTest, AppliedRootMotionMovesTheGameObjectByTheBonesMotion)
{
    for (const auto& [loop, frames] : {std::pair{false, 8}, std::pair{true, 15}})
    {
        SCOPED_TRACE(testing::Message() << "loop " << loop);
        const_cast<ClipMuscleConstant*>(m_Clip->GetMuscleClip())->m_LoopTime = loop;
        WalkRig rig(*m_Controller, true);
        Transform& root = rig.Root();
        std::vector<std::pair<float, float>> steps;
        std::vector<Vector3f> positions;
        std::vector<Quaternionf> rotations;
        for (int k = 0; k < frames; ++k)
        {
            const float before = rig.StateTime();
            Frame();
            steps.push_back({before, rig.StateTime()});
            Vector3f p;
            Quaternionf q;
            root.GetPositionAndRotation(p, q);
            positions.push_back(p);
            rotations.push_back(q);
        }
        if (loop)
        {
            ASSERT_GT(steps.back().second, 1.2f);
        }
        const std::vector<ModelStep> model = Model(steps, ModelClip{loop});
        // The walk moved it: more than half a metre along the bone's path.
        ASSERT_GT(Magnitude(positions.back() - kStartPosition), 0.5f);
        for (size_t k = 0; k < steps.size(); ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_NEAR(positions[k].x, model[k].root[0], 1e-4f);
            EXPECT_NEAR(positions[k].y, model[k].root[1], 1e-4f);
            EXPECT_NEAR(positions[k].z, model[k].root[2], 1e-4f);
            ExpectSameRotation(float4(rotations[k].x, rotations[k].y, rotations[k].z, rotations[k].w), model[k].root + 3, 1e-4f,
                               "root rotation");
        }
    }
}

// The bone's world transform frame by frame is the game object's, moved by the motion, times
// the bone relative to that motion: the bone keeps pace with the game object rather than running
// ahead of it by its own clip motion. Baking the height into the pose and keeping the original
// horizontal position leave those parts in the bone; without root motion applied the game object
// stays (or, when the clip animates it, follows its own curves) and the bone walks in place.
TEST_F(AnimatorGenericRootMotionTest, TheBoneIsPosedRelativeToItsMotion)
{
    const struct
    {
        const char* name;
        bool rootCurves;
        ModelClip clip;
        int frames;
    } rows[] = {
        {"played once", true, {false, false, false, true}, 8},
        {"looping across the end", false, {true, false, false, true}, 15},
        {"height baked, original position kept", false, {false, true, true, true}, 8},
        {"looping, height baked, start height not kept", false, {true, true, false, true, false}, 15},
        {"start height not kept", false, {false, false, false, true, false}, 8},
        {"not applied, looping", false, {true, false, false, false}, 15},
        {"not applied, original position kept", false, {false, false, true, false}, 8},
        {"not applied, the game object animated", true, {false, false, false, false}, 8},
        {"not applied, looping, the game object animated", true, {true, false, false, false}, 15},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationClip* clip = MakeWalkClip(row.rootCurves);
        auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
        muscle->m_LoopTime = row.clip.loop;
        muscle->m_LoopBlendPositionY = row.clip.bakeHeight;
        muscle->m_KeepOriginalPositionXZ = row.clip.keepHorizontal;
        muscle->m_KeepOriginalPositionY = row.clip.keepHeight;
        AnimatorController* controller = test::MakeTwoStateController(clip, clip);
        {
            WalkRig rig(*controller, true, row.clip.applyRootMotion);
            std::vector<std::pair<float, float>> steps;
            std::vector<Vector3f> rootPositions, bonePositions;
            std::vector<Quaternionf> rootRotations, boneRotations;
            for (int k = 0; k < row.frames; ++k)
            {
                const float before = rig.StateTime();
                Frame();
                steps.push_back({before, rig.StateTime()});
                Vector3f p;
                Quaternionf q;
                rig.Root().GetPositionAndRotation(p, q);
                rootPositions.push_back(p);
                rootRotations.push_back(q);
                rig.Bone().GetPositionAndRotation(p, q);
                bonePositions.push_back(p);
                boneRotations.push_back(q);
            }
            if (row.clip.loop)
            {
                ASSERT_GT(steps.back().second, 1.2f);
            }
            // Without root motion applied the game object's own curves hold it at their place.
            const bool held = row.rootCurves && !row.clip.applyRootMotion;
            const std::vector<ModelStep> model =
                Model(steps, row.clip, held ? kRootCurve : kStartPosition, held ? Quaternionf::identity() : kStartRotation);
            if (row.clip.applyRootMotion)
            {
                ASSERT_GT(Magnitude(rootPositions.back() - kStartPosition), 0.5f);
            }
            for (size_t k = 0; k < steps.size(); ++k)
            {
                SCOPED_TRACE(k);
                for (int c = 0; c < 3; ++c)
                {
                    EXPECT_NEAR(rootPositions[k][c], model[k].root[c], 1e-4f) << "root position " << c;
                    EXPECT_NEAR(bonePositions[k][c], model[k].bone[c], 1e-4f) << "bone position " << c;
                }
                const Quaternionf& r = rootRotations[k];
                const Quaternionf& b = boneRotations[k];
                ExpectSameRotation(float4(r.x, r.y, r.z, r.w), model[k].root + 3, 1e-4f, "root rotation");
                ExpectSameRotation(float4(b.x, b.y, b.z, b.w), model[k].bone + 3, 1e-4f, "bone rotation");
            }
        }
        Object::Delete(controller);
        Object::Delete(clip);
    }
}

// The clip playable's pose pass on the Animator's own constant: the root values hold what the
// clip's own root curves say, with or without a root-motion node; the bone's own values are
// relative to its motion for a generic root-motion node and an input that is not additive.
TEST_F(AnimatorGenericRootMotionTest, ThePosePassKeepsTheClipsOwnRootCurvesInTheRootValues)
{
    const struct
    {
        bool node;
        bool additive;
        bool bonePosed;
        // The clip's root curves, relative to their start values for an additive input.
        Vector3f root;
    } rows[] = {{true, false, true, kRootCurve}, {true, true, false, Vector3f(0, 0, 0)}, {false, false, false, kRootCurve}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "node " << row.node << " additive " << row.additive);
        WalkRig rig(*m_Controller, row.node);
        Frame();
        const AnimationEvaluationConstant& constant = rig.GetAnimator().GetEvaluationConstant();
        const AnimatorBindingSet& set = rig.BindingSet();
        ASSERT_NE(set.rootPositionSlot, -1);
        ASSERT_NE(set.rootRotationSlot, -1);

        PlayableGraph* graph = GetDirectorManager()->CreateGraph();
        PlayableHandle handle;
        ASSERT_TRUE(AnimationClipPlayable::Create(graph->GetHandle(), m_Clip, &handle));
        auto* playable = static_cast<AnimationClipPlayable*>(Playable::FromHandle(handle));
        RebindAnimationSubtree(*playable, constant);
        playable->SetTime(0.35);

        AnimationAllocator allocator(kMemTempAlloc);
        AnimationEvaluationOutput output;
        ASSERT_TRUE(AnimationEvaluationOutputAlloc(constant, allocator, output, constant.defaultValues));
        ValueArrayMask* writeMask = ValueArrayMaskAllocLike(*constant.defaultValues, allocator);
        ValueArrayMaskFill(*writeMask, true);
        ValueArrayMaskSetTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *writeMask, false);
        AnimationEvaluationInput input;
        input.valueWriteMask = writeMask;
        input.additive = row.additive;
        playable->ProcessAnimation(constant, input, output);

        const float3 position = output.values->m_PositionValues[size_t(set.rootPositionSlot)];
        const float4 rotation = output.values->m_QuaternionValues[size_t(set.rootRotationSlot)];
        EXPECT_TRUE(output.mask->m_PositionValues[size_t(set.rootPositionSlot)]);
        EXPECT_TRUE(output.mask->m_QuaternionValues[size_t(set.rootRotationSlot)]);
        const float expected[7] = {row.root.x, row.root.y, row.root.z, 0.0f, 0.0f, 0.0f, 1.0f};
        EXPECT_NEAR(position.x, expected[0], 1e-6f);
        EXPECT_NEAR(position.y, expected[1], 1e-6f);
        EXPECT_NEAR(position.z, expected[2], 1e-6f);
        ExpectSameRotation(rotation, expected + 3, 1e-6f, "root rotation value");
        if (row.bonePosed)
        {
            const auto [bonePosition, boneRotation] = rig.BoneSlots();
            ASSERT_NE(bonePosition, -1);
            ASSERT_NE(boneRotation, -1);
            const std::vector<ModelStep> model = Model({{0.0f, 0.35f}});
            const float3 bone = output.values->m_PositionValues[size_t(bonePosition)];
            EXPECT_NEAR(bone.x, model[0].own[0], 1e-5f);
            EXPECT_NEAR(bone.y, model[0].own[1], 1e-5f);
            EXPECT_NEAR(bone.z, model[0].own[2], 1e-5f);
            ExpectSameRotation(output.values->m_QuaternionValues[size_t(boneRotation)], model[0].own + 3, 1e-5f, "bone rotation value");
        }
        ValueArrayMaskFree(writeMask, allocator);
        AnimationEvaluationOutputFree(output, allocator);
        test::DestroyGraphNow(graph);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
