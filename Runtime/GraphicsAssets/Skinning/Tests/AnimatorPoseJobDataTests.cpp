/*
 * Checks how pose job data is built, refused, handed to a job and freed, using an animation
 * interface that the fixture owns. Tests install the pose job when they need it, and teardown
 * clears the global pointer so that it does not outlive the fixture. Mesh reference counts show
 * ownership: 1 is the test's own reference, and 2 means the data holds one as well.
 */
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"

#include <gtest/gtest.h>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The least pose job a module offers: identity per bone, then the data freed as flag B asks.
void IdentityPoseJob(void* data)
{
    AnimatorPoseJobData* pose = static_cast<AnimatorPoseJobData*>(data);
    for (int32_t b = 0; b < pose->boneCount; ++b)
        pose->output[b] = Matrix4x4f::identity;
    // Freeing has to wait until the loop is done, because the loop reads the bone count and the
    // output pointer from this same block.
    if (pose->flagB)
        DestroyAnimatorPoseJobData(pose);
}

class AnimatorPoseJobDataTest : public testing::Test
{
protected:
    void TearDown() override { SetAnimationInterface(nullptr); }
    void InstallPoseJob()
    {
        m_Animation.AnimatorPoseJob = &IdentityPoseJob;
        SetAnimationInterface(&m_Animation);
    }

    AnimationModuleInterface m_Animation;
    const uint16_t m_Indices[3] = {4, 1, 2};
    // Aligned so that valid requests log nothing, and so that the misalignment test can build a
    // bad address by a fixed offset.
    alignas(16) Matrix4x4f m_Matrices[3];
};

TEST_F(AnimatorPoseJobDataTest, NoPoseJobOrNoSkeletonIndicesMakesNoData)
{
    MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
    AnimatorPoseSource source;
    source.skeletonIndices = m_Indices;
    source.skeletonIndexCount = 3;
    source.mesh = mesh;
    // Runs before the pose job is installed, so an otherwise valid source is refused for want of a
    // module alone.
    EXPECT_EQ(CreateAnimatorPoseJobData(source, m_Matrices, 3, true, 0), nullptr) << "no animation module";
    InstallPoseJob();
    AnimatorPoseSource unbound = source;
    unbound.skeletonIndices = nullptr;
    EXPECT_EQ(CreateAnimatorPoseJobData(unbound, m_Matrices, 3, true, 0), nullptr);
    EXPECT_EQ(mesh->GetReferenceCount(), 1) << "a refused request keeps no mesh reference";
    ReleaseMeshSharedData(mesh);
}

TEST_F(AnimatorPoseJobDataTest, CreatedDataFeedsThePoseJob)
{
    InstallPoseJob();
    MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
    AnimatorPoseSource source;
    source.skeletonIndices = m_Indices;
    source.skeletonIndexCount = 3;
    source.rootIndex = 4;
    source.mesh = mesh;
    source.animatorTransform.index = 7;
    AnimatorPoseJobData* data = CreateAnimatorPoseJobData(source, m_Matrices, 3, true, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(data->skeletonIndices, m_Indices);
    EXPECT_EQ(data->rootIndex, 4u);
    EXPECT_EQ(data->boneCount, 3);
    EXPECT_EQ(data->sharedMeshData, mesh);
    EXPECT_EQ(data->flagA, 0);
    EXPECT_EQ(data->flagB, 1);
    EXPECT_EQ(data->animatorTransform.index, 7u);
    EXPECT_EQ(data->output, m_Matrices);
    EXPECT_EQ(mesh->GetReferenceCount(), 2);
    // The job frees data, since flag B is 1. From here on only the matrices and the mesh may be
    // examined.
    GetAnimationInterface()->AnimatorPoseJob(data);
    EXPECT_EQ(m_Matrices[2], Matrix4x4f::identity);
    EXPECT_EQ(mesh->GetReferenceCount(), 1) << "the job dropped the data's mesh reference";
    ReleaseMeshSharedData(mesh);
}

// The pose job reads a skeleton index per bone: more bones than indices would read past them.
TEST_F(AnimatorPoseJobDataTest, MoreBonesThanSkeletonIndicesMakeNoData)
{
    InstallPoseJob();
    AnimatorPoseSource source;
    source.skeletonIndices = m_Indices;
    source.skeletonIndexCount = 3;
    struct Row
    {
        int32_t bones;
        bool made;
    };
    // With three indices, 4 bones are one too many and 3 is exactly the limit, while 2 shows that
    // spare indices are accepted. The -1 row covers the sign test, without which the cast to
    // unsigned would make it a huge count.
    for (const Row row : {Row{4, false}, Row{-1, false}, Row{3, true}, Row{2, true}})
    {
        AnimatorPoseJobData data;
        // Fills a stack object without holding a mesh, so nothing has to be released when it goes
        // out of scope.
        EXPECT_EQ(FillAnimatorPoseJobData(data, source, row.bones, false, 1, 0), row.made) << row.bones;
        AnimatorPoseJobData* made = CreateAnimatorPoseJobData(source, m_Matrices, row.bones, false, 0);
        EXPECT_EQ(made != nullptr, row.made) << row.bones;
        // Also reached with null for the refused rows, which exercises the early return.
        DestroyAnimatorPoseJobData(made);
    }
}

TEST_F(AnimatorPoseJobDataTest, MisalignedOutputIsReportedAndKept)
{
    test::LogCapture log;
    AnimatorPoseJobData data;
    // Lies 4 bytes past a 16-byte boundary. The pointer is only stored and compared here, never
    // read through.
    Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(m_Matrices) + 4);
    data.SetOutput(misaligned);
    EXPECT_EQ(data.output, misaligned);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Skin matrices must be 16-byte aligned");
    EXPECT_EQ(log.Records()[0].mode, 0x11);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
