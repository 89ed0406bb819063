// The skin pose job: bone matrices from random affine skeleton poses against GLM's affine
// inverse of the root's rotation and position and its matrix products (copy, without mesh data,
// with bind poses), the identities and messages of missing poses and nodes, and the release of
// the record and of the last mesh reference, also from two threads at once.
#include "Modules/Animation/Animator/SkinPoseJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Modules/Animation/Animator/AnimatorSkinningPose.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
glm::mat4 ToGlm(const Matrix4x4f& m) { return glm::make_mat4(m.m_Data); }

// A random affine matrix (rotation, non-uniform scale, shear, translation) whose bottom row is
// left as noise: the job must never read it.
Matrix4x4f RandomAffine(std::mt19937& random)
{
    std::uniform_real_distribution<float> any(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& value : m.m_Data)
        value = any(random);
    return m;
}

Quaternionf RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    glm::quat q(normal(random), normal(random), normal(random), normal(random));
    q = glm::normalize(q);
    return Quaternionf(q.x, q.y, q.z, q.w);
}

glm::mat4 WithAffineBottom(glm::mat4 m)
{
    for (int c = 0; c < 4; ++c)
        m[c][3] = c == 3 ? 1.0f : 0.0f;
    return m;
}

struct PoseFixture
{
    std::vector<Matrix4x4f> matrices;
    AnimatorSkeletonPose pose;
    std::vector<uint16_t> boneToNode;

    PoseFixture(std::mt19937& random, uint32_t nodes, uint32_t bones)
    {
        for (uint32_t i = 0; i < nodes; ++i)
            matrices.push_back(RandomAffine(random));
        pose.nodeCount = nodes;
        pose.matrices = matrices.data();
        std::uniform_int_distribution<uint32_t> node(0, nodes - 1);
        for (uint32_t i = 0; i < bones; ++i)
            boneToNode.push_back(uint16_t(node(random)));
    }
};

void ExpectBottomRows(const Matrix4x4f* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[i].Get(3, c), c == 3 ? 1.0f : 0.0f) << "bone " << i << " column " << c;
}

void ExpectNear(const Matrix4x4f& actual, const glm::mat4& expected, const char* what, int32_t bone)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(actual.Get(r, c), expected[c][r], 2e-5f * (1.0f + std::fabs(expected[c][r])))
                << what << ", bone " << bone << " row " << r << " column " << c;
}

// The upper three rows equal.
void ExpectUpperRows(const Matrix4x4f& actual, const Matrix4x4f& expected, int32_t bone)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(actual.Get(r, c), expected.Get(r, c)) << "bone " << bone << " row " << r << " column " << c;
}

enum class Form
{
    kCopy,
    kNoMesh,
    kBindPoses
};

TEST(SkinPoseJob, RandomAffinePosesMatchGlmInEveryForm)
{
    std::mt19937 random(266);
    for (Form form : {Form::kCopy, Form::kNoMesh, Form::kBindPoses})
    {
        PoseFixture fixture(random, 12, 30);
        const uint32_t root = 3;
        // The root's rotation need not be the rotation of its (sheared) matrix: the job takes
        // the rotation it is given and the matrix's translation.
        const Quaternionf q = RandomRotation(random);
        MeshSharedData* mesh = form == Form::kBindPoses ? CreateMeshSharedData(kMemGeometry) : nullptr;
        if (mesh != nullptr)
            for (size_t i = 0; i < fixture.boneToNode.size(); ++i)
                mesh->bindPoses.push_back(RandomAffine(random));

        AnimatorPoseJobData data;
        data.skeletonIndices = fixture.boneToNode.data();
        data.rootIndex = root;
        data.boneCount = int32_t(fixture.boneToNode.size());
        data.sharedMeshData = mesh;
        data.flagA = form == Form::kCopy ? 1 : 0;
        alignas(16) Matrix4x4f out[30];
        data.output = out;
        WriteAnimatorSkinMatrices(data, fixture.pose, q);

        const glm::vec3 t = glm::make_vec3(fixture.matrices[root].m_Data + 12);
        const glm::mat4 inverseRoot =
            glm::affineInverse(glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)));
        for (int32_t i = 0; i < data.boneCount; ++i)
        {
            const glm::mat4 m = WithAffineBottom(ToGlm(fixture.matrices[fixture.boneToNode[size_t(i)]]));
            glm::mat4 expected = m;
            if (form == Form::kNoMesh)
                expected = inverseRoot * m;
            else if (form == Form::kBindPoses)
                expected = inverseRoot * m * WithAffineBottom(ToGlm(mesh->bindPoses[size_t(i)]));
            ExpectNear(out[i], expected, form == Form::kCopy ? "copy" : form == Form::kNoMesh ? "no mesh" : "bind poses", i);
        }
        ExpectBottomRows(out, data.boneCount);
        ReleaseMeshSharedData(mesh);
    }
}

// An identity root without mesh data leaves the mapped pose matrices as they are.
TEST(SkinPoseJob, AnIdentityRootWithoutMeshDataGivesThePoseMatrices)
{
    std::mt19937 random(7);
    PoseFixture fixture(random, 5, 9);
    fixture.matrices[0] = Matrix4x4f::Identity();
    for (Matrix4x4f& m : fixture.matrices)
        m.SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    AnimatorPoseJobData data;
    data.skeletonIndices = fixture.boneToNode.data();
    data.boneCount = 9;
    alignas(16) Matrix4x4f out[9];
    data.output = out;
    WriteAnimatorSkinMatrices(data, fixture.pose, Quaternionf::identity());
    for (int32_t i = 0; i < 9; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(out[i].m_Data[k], fixture.matrices[fixture.boneToNode[size_t(i)]].m_Data[k]) << "bone " << i;
}

// Mesh and avatar out of step: a bone naming a node past the pose gets the identity, the
// others their matrices; a root node past the pose gives identities throughout.
TEST(SkinPoseJob, NodesThePoseLacksGiveIdentities)
{
    std::mt19937 random(11);
    PoseFixture fixture(random, 4, 3);
    fixture.boneToNode = {1, 4, 60000};
    AnimatorPoseJobData data;
    data.skeletonIndices = fixture.boneToNode.data();
    data.boneCount = 3;
    data.flagA = 1;
    alignas(16) Matrix4x4f out[3];
    data.output = out;
    WriteAnimatorSkinMatrices(data, fixture.pose, Quaternionf::identity());
    ExpectUpperRows(out[0], fixture.matrices[1], 0);
    EXPECT_EQ(out[1], Matrix4x4f::Identity());
    EXPECT_EQ(out[2], Matrix4x4f::Identity());

    data.rootIndex = 4;
    data.flagA = 0;
    out[0] = fixture.matrices[0];
    WriteAnimatorSkinMatrices(data, fixture.pose, Quaternionf::identity());
    for (const Matrix4x4f& m : out)
        EXPECT_EQ(m, Matrix4x4f::Identity());
}

// Non-finite pose values reach the products; the bottom rows stay (0, 0, 0, 1) all the same.
TEST(SkinPoseJob, NonFinitePosesKeepExactBottomRows)
{
    std::mt19937 random(3);
    PoseFixture fixture(random, 3, 3);
    fixture.boneToNode = {0, 1, 2};
    fixture.matrices[1].Get(0, 0) = std::numeric_limits<float>::infinity();
    fixture.matrices[2].Get(1, 3) = std::numeric_limits<float>::quiet_NaN();
    MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
    for (int i = 0; i < 3; ++i)
        mesh->bindPoses.push_back(RandomAffine(random));
    mesh->bindPoses[0].Get(2, 2) = -std::numeric_limits<float>::infinity();
    AnimatorPoseJobData data;
    data.skeletonIndices = fixture.boneToNode.data();
    data.boneCount = 3;
    data.sharedMeshData = mesh;
    alignas(16) Matrix4x4f out[3];
    data.output = out;
    WriteAnimatorSkinMatrices(data, fixture.pose, Quaternionf::identity());
    ExpectBottomRows(out, 3);
    ReleaseMeshSharedData(mesh);
}

// A misaligned output is reported and still written in full, with unaligned stores.
TEST(SkinPoseJob, AMisalignedOutputIsReportedAndWritten)
{
    std::mt19937 random(5);
    PoseFixture fixture(random, 3, 4);
    AnimatorPoseJobData data;
    data.skeletonIndices = fixture.boneToNode.data();
    data.boneCount = 4;
    data.flagA = 1;
    alignas(16) uint8_t storage[sizeof(Matrix4x4f) * 4 + 16];
    data.output = reinterpret_cast<Matrix4x4f*>(storage + 4);
    test::LogCapture log;
    WriteAnimatorSkinMatrices(data, fixture.pose, Quaternionf::identity());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Skin matrices must be 16-byte aligned"});
    for (int32_t i = 0; i < 4; ++i)
    {
        Matrix4x4f written;
        std::memcpy(written.m_Data, storage + 4 + sizeof(Matrix4x4f) * size_t(i), sizeof(written.m_Data));
        ExpectUpperRows(written, fixture.matrices[fixture.boneToNode[size_t(i)]], i);
        ExpectBottomRows(&written, 1);
    }
}

// The mesh's labels. The record goes with the mesh reference in one release; its own label is
// left out, since on a started runtime the log keeps the job's message in temporary memory.
size_t LabelBytes()
{
    MemorySystem& memory = GetMemorySystem();
    return memory.GetAllocator(kMemGeometry)->GetUsedBytes() + memory.GetAllocator(kMemVertexData)->GetUsedBytes();
}

MeshSharedData* MakeMesh(int32_t bones)
{
    MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
    mesh->vertexData.Resize(3, kShaderChannelMaskVertex, 0, DefaultStreamLayout, DefaultChannelFormats);
    mesh->indexBuffer.resize_initialized(6, 0);
    for (int32_t i = 0; i < bones; ++i)
        mesh->bindPoses.push_back(Matrix4x4f::Identity());
    mesh->skin.resize(3);
    return mesh;
}

// A record the job owns, as skinning makes it: under "TempJobAlloc", holding a mesh reference.
AnimatorPoseJobData* MakeOwnedRecord(const uint16_t* indices, int32_t bones, MeshSharedData* mesh, Matrix4x4f* out)
{
    void* block = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorPoseJobData), alignof(AnimatorPoseJobData));
    auto* data = new (block) AnimatorPoseJobData();
    data->skeletonIndices = indices;
    data->boneCount = bones;
    RetainMeshSharedData(mesh);
    data->sharedMeshData = mesh;
    data->flagB = 1;
    data->output = out;
    return data;
}

// Without an Animator there is no pose: the message, identities, and with the release flag the
// record and the last mesh reference freed, the mesh's label totals back where they were; with bone count
// 0 nothing is written and the release still happens.
TEST(SkinPoseJob, WithoutAPoseTheJobWritesIdentitiesAndReleasesWhatItOwns)
{
    for (int32_t bones : {3, 0})
    {
        const size_t before = LabelBytes();
        const uint16_t indices[3] = {0, 1, 2};
        MeshSharedData* mesh = MakeMesh(3);
        alignas(16) Matrix4x4f out[3];
        out[0] = Matrix4x4f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
        const Matrix4x4f untouched = out[0];
        AnimatorPoseJobData* data = MakeOwnedRecord(indices, bones, mesh, out);
        EXPECT_GT(LabelBytes(), before) << "the mesh is counted";
        ReleaseMeshSharedData(mesh);
        EXPECT_EQ(mesh->GetReferenceCount(), 1) << "the record holds the last reference";
        test::LogCapture log;
        AnimatorSkinPoseJob(data);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"no animated pose. thread failure."});
        if (bones == 3)
            for (const Matrix4x4f& m : out)
                EXPECT_EQ(m, Matrix4x4f::Identity());
        else
            EXPECT_EQ(out[0], untouched);
        EXPECT_EQ(LabelBytes(), before) << bones << " bones";
    }
}

// Without the release flag the record and its mesh reference stay with the caller.
TEST(SkinPoseJob, WithoutTheReleaseFlagTheCallerKeepsTheRecord)
{
    MeshSharedData* mesh = MakeMesh(2);
    AnimatorPoseJobData data;
    const uint16_t indices[2] = {0, 0};
    data.skeletonIndices = indices;
    data.boneCount = 2;
    RetainMeshSharedData(mesh);
    data.sharedMeshData = mesh;
    alignas(16) Matrix4x4f out[2];
    data.output = out;
    test::LogCapture log;
    AnimatorSkinPoseJob(&data);
    EXPECT_EQ(mesh->GetReferenceCount(), 2);
    ReleaseMeshSharedData(mesh);
    ReleaseMeshSharedData(mesh);
}

// Two workers release records of one mesh at once: exactly the last drop frees it. The first
// round sets up the worker heap's own bookkeeping; the totals are compared from then on.
TEST(SkinPoseJob, TwoWorkersReleasingOneMeshFreeItOnce)
{
    size_t before = 0;
    for (int round = 0; round < 21; ++round)
    {
        if (round == 1)
            before = LabelBytes();
        const uint16_t indices[4] = {0, 1, 2, 3};
        MeshSharedData* mesh = MakeMesh(4);
        alignas(16) Matrix4x4f out[2][4];
        AnimatorPoseJobData* first = MakeOwnedRecord(indices, 4, mesh, out[0]);
        AnimatorPoseJobData* second = MakeOwnedRecord(indices, 4, mesh, out[1]);
        ReleaseMeshSharedData(mesh);
        test::LogCapture log;
        std::thread a([first] { AnimatorSkinPoseJob(first); });
        std::thread b([second] { AnimatorSkinPoseJob(second); });
        a.join();
        b.join();
        for (const auto& row : out)
            for (const Matrix4x4f& m : row)
                EXPECT_EQ(m, Matrix4x4f::Identity());
        // The frees of main-thread blocks that the workers queued are carried out at the frame.
        GetMemorySystem().FrameUpdate(false);
    }
    EXPECT_EQ(LabelBytes(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
