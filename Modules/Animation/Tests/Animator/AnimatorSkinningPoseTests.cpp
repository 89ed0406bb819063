// The Animator's skeleton pose for skinning: an optimized hierarchy under a moved, turned and
// scaled root, its Hips driven by a dense clip; the world matrices of the Hips and Spine nodes
// and the skin matrices of the pose job against the clip's frame composed by hand, also as a
// skinned renderer without bone transforms reaches them through the skinning hook.
#include "Modules/Animation/Animator/AnimatorSkinningPose.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorSkeletonQuery.h"
#include "Modules/Animation/Animator/SkinPoseJob.h"
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const DirectorFrameServices kServices = {
    [] { return 0.1f; }, [] { return 0.02f; }, [] { return 0.1f; }, [] { return 1.0f; },
    [] { return true; }, [] { return true; },  [] { return true; },
};

// Two frames at rate 10 of the Hips' position.
const float kFrames[] = {0.0f, -1.0f, 0.0f, 0.4f, -0.8f, 0.3f};

AnimationClip* MakeHipsClip()
{
    test::ClipRecipe recipe;
    recipe.dense = 3;
    recipe.bindings = {test::TransformBind(test::ZlibCrc32("Hips"), 1)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_SampleRate = 10.0f;
    auto* storage = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(kFrames), 4));
    std::memcpy(storage, kFrames, sizeof(kFrames));
    dense.m_SampleArray.Assign(storage, uint32_t(sizeof(kFrames) / sizeof(float)));
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 0.1f;
    return clip;
}

class AnimatorSkinningPoseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetDirectorFrameServices(&kServices);
        m_Tree.Add("Hips", 0, Vector3f(5.0f, 5.0f, 5.0f));
        m_Tree.Add("Spine", 1, Vector3f(0.0f, 1.0f, 0.0f));
        // A renderer without bone transforms skinning the Hips and the Spine: once the hierarchy
        // is flattened its matrices come from the Animator's pose.
        m_Skin = static_cast<SkinnedMeshRenderer*>(AddComponentByName(m_Tree.Add("Body", 0)->GetGameObject(), "SkinnedMeshRenderer"));
        ASSERT_NE(m_Skin, nullptr);
        m_Mesh = test::ProduceForTest<Mesh>();
        m_Mesh->SetRootBoneNameHash(test::ZlibCrc32("Hips"));
        const uint32_t hashes[2] = {test::ZlibCrc32("Hips"), test::ZlibCrc32("Hips/Spine")};
        m_Mesh->SetBoneNameHashes(hashes, 2);
        const Matrix4x4f bindPoses[2] = {Matrix4x4f::Identity(), Matrix4x4f::Identity()};
        m_Mesh->SetBindposes(bindPoses, 2);
        m_Skin->SetMesh(m_Mesh);
        // A quarter turn about y, scale 2, moved to (1, 2, 3).
        m_Tree.Root().SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        m_Tree.Root().SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        m_Tree.Root().SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        m_Clip = MakeHipsClip();
        m_Controller = test::MakeTwoStateController(m_Clip, m_Clip);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        m_Avatar = test::ProduceForTest<Avatar>();
        HumanDescription description;
        for (const char* name : {"Root", "Hips", "Spine"})
            description.skeletonBones.push_back(SkeletonBone{String(name), String(), Vector3f(), Quaternionf(), Vector3f(1, 1, 1)});
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(*m_Avatar, m_Tree.Root().GetGameObject(), description, {kAvatarTypeGeneric, true}).c_str(),
                     "");
        m_Animator->SetAvatar(m_Avatar);
        // Both kept (flattened under the root) so that the scene tree's entries stay valid.
        const String exposed[] = {String("Hips"), String("Spine")};
        OptimizeTransformHierarchy(m_Tree.Root().GetGameObject(), exposed, 2);
        ASSERT_FALSE(m_Animator->GetHasTransformHierarchy());
    }
    void TearDown() override
    {
        m_Animator->SetAvatar(nullptr);
        m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        Object::Delete(m_Avatar);
        Object::Delete(m_Mesh);
        Object::Delete(m_Controller);
        Object::Delete(m_Clip);
        SetDirectorFrameServices(nullptr);
    }
    // One frame of 0.1 s: the clip's second frame; then the nodes of the bound skeleton.
    void Frame()
    {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
        ASSERT_TRUE(m_Animator->IsInitialized());
        const Skeleton& skeleton = *m_Animator->GetAvatarBindingSet().constant->m_AvatarSkeleton;
        m_Hips = SkeletonFindNode(skeleton, test::ZlibCrc32("Hips"));
        m_Spine = SkeletonFindNode(skeleton, test::ZlibCrc32("Hips/Spine"));
        ASSERT_TRUE(m_Hips > 0 && m_Spine > 0);
    }
    AvatarEvalMemory& Memory() { return *m_Animator->GetAvatarBindingSet().memory; }

    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    SkinnedMeshRenderer* m_Skin = nullptr;
    Mesh* m_Mesh = nullptr;
    Avatar* m_Avatar = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    int32_t m_Hips = -1;
    int32_t m_Spine = -1;
};

void ExpectColumn(const Matrix4x4f& m, int column, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(m.Get(0, column), expected.x, 1e-4f) << what << " column " << column;
    EXPECT_NEAR(m.Get(1, column), expected.y, 1e-4f) << what << " column " << column;
    EXPECT_NEAR(m.Get(2, column), expected.z, 1e-4f) << what << " column " << column;
    EXPECT_EQ(m.Get(3, column), column == 3 ? 1.0f : 0.0f) << what << " column " << column;
}

// The root's quarter turn about y takes x to -z and z to x; with scale 2 a local offset
// (x, y, z) lands at (1, 2, 3) + 2 (z, y, -x).
Vector3f RootWorld(const Vector3f& local) { return Vector3f(1.0f + 2.0f * local.z, 2.0f + 2.0f * local.y, 3.0f - 2.0f * local.x); }

TEST_F(AnimatorSkinningPoseTest, ThePoseIsTheSkeletonInWorldSpaceOnceTheFramesPoseIsWritten)
{
    Quaternionf rotation;
    EXPECT_EQ(m_Animator->GetGlobalSkeletonPose(1, m_Tree.Root().GetHierarchyHandle(), rotation), nullptr) << "no frame evaluated";
    ASSERT_NO_FATAL_FAILURE(Frame());
    // The write job marks the pose written; until it does there is none.
    Memory().m_SkeletonPoseOutputReady = 0;
    EXPECT_EQ(m_Animator->GetGlobalSkeletonPose(uint32_t(m_Hips), m_Tree.Root().GetHierarchyHandle(), rotation), nullptr);
    Memory().m_SkeletonPoseOutputReady = 1;
    AnimatorSkeletonPose* pose = m_Animator->GetGlobalSkeletonPose(uint32_t(m_Hips), m_Tree.Root().GetHierarchyHandle(), rotation);
    ASSERT_NE(pose, nullptr);
    const Vector3f hips(0.4f, -0.8f, 0.3f);
    const Matrix4x4f& h = pose->matrices[m_Hips];
    ExpectColumn(h, 0, Vector3f(0, 0, -2), "hips");
    ExpectColumn(h, 1, Vector3f(0, 2, 0), "hips");
    ExpectColumn(h, 2, Vector3f(2, 0, 0), "hips");
    ExpectColumn(h, 3, RootWorld(hips), "hips");
    ExpectColumn(pose->matrices[m_Spine], 3, RootWorld(hips + Vector3f(0, 1, 0)), "spine");
    EXPECT_NEAR(std::fabs(rotation.y), 0.70710678f, 1e-5f);
    EXPECT_NEAR(std::fabs(rotation.w), 0.70710678f, 1e-5f);
    Animator::ReleaseSkeletonPose(pose);
}

// The job relative to the Hips: the Hips keep only the scale, the Spine stands one unit up in
// the Hips' frame, scaled by 2.
TEST_F(AnimatorSkinningPoseTest, TheJobWritesTheBonesRelativeToTheRootBone)
{
    ASSERT_NO_FATAL_FAILURE(Frame());
    Memory().m_SkeletonPoseOutputReady = 1;
    const uint16_t bones[2] = {uint16_t(m_Hips), uint16_t(m_Spine)};
    AnimatorPoseJobData data;
    data.animator = m_Animator;
    data.skeletonIndices = bones;
    data.rootIndex = uint32_t(m_Hips);
    data.boneCount = 2;
    data.animatorTransform = m_Tree.Root().GetHierarchyHandle();
    alignas(16) Matrix4x4f out[2];
    data.output = out;
    test::LogCapture log;
    AnimatorSkinPoseJob(&data);
    EXPECT_TRUE(log.Messages().empty());
    for (int i = 0; i < 2; ++i)
    {
        ExpectColumn(out[i], 0, Vector3f(2, 0, 0), "bone");
        ExpectColumn(out[i], 1, Vector3f(0, 2, 0), "bone");
        ExpectColumn(out[i], 2, Vector3f(0, 0, 2), "bone");
    }
    ExpectColumn(out[0], 3, Vector3f(0, 0, 0), "hips");
    ExpectColumn(out[1], 3, Vector3f(0, 2, 0), "spine");
}
// The renderer's own path: its bone matrices through the skinning hook are the pose's world
// matrices of its bones.
TEST_F(AnimatorSkinningPoseTest, TheRenderersBoneMatricesComeFromTheAnimatorsPose)
{
    // The module's record as its start-up fills it, where the module has not started.
    AnimationModuleInterface record;
    record.AnimatorPoseJob = &AnimatorSkinPoseJob;
    record.MapBoneHashes = &MapAnimatorBonesToSkeleton;
    const AnimationModuleInterface* started = GetAnimationInterface();
    if (started == nullptr)
        SetAnimationInterface(&record);
    ASSERT_NO_FATAL_FAILURE(Frame());
    Memory().m_SkeletonPoseOutputReady = 1;
    ASSERT_TRUE(m_Skin->GetBones().empty());
    alignas(16) Matrix4x4f out[2];
    test::LogCapture log;
    const bool calculated = m_Skin->CalculateBoneMatrices(Matrix4x4f::Identity(), out, 2);
    SetAnimationInterface(started);
    ASSERT_TRUE(calculated);
    EXPECT_TRUE(log.Messages().empty());
    const Vector3f hips(0.4f, -0.8f, 0.3f);
    ExpectColumn(out[0], 0, Vector3f(0, 0, -2), "hips");
    ExpectColumn(out[0], 3, RootWorld(hips), "hips");
    ExpectColumn(out[1], 1, Vector3f(0, 2, 0), "spine");
    ExpectColumn(out[1], 3, RootWorld(hips + Vector3f(0, 1, 0)), "spine");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
