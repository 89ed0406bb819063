/*
 * Runs whole records through DeformSkinnedMesh and DeformSkinnedMeshJob and checks the vertices
 * written and the references left. DeformFixture builds a record over its own small arrays, with
 * or without a bone and a blend shape, and each test changes the few fields it is about before the
 * call. The plain call leaves the record to the fixture, while the job call may release it, so a
 * test of the job has to settle who owns the record afterwards.
 */
#include "Runtime/GraphicsAssets/Skinning/SkinnedMeshDeformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"
#include "Runtime/GraphicsAssets/Skinning/SkinningKernels.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kDeformVertices = 3;
constexpr int32_t kDeformStride = 24; // position, normal

// A record made as the skinning preparation makes one: one bone translating by (10, 0, 0),
// a one-frame channel moving vertex 1 by (0, 1, 0), filled in as each case needs.
struct DeformFixture
{
    std::vector<float> source{1, 2, 3, 0, 0, 1, 4, 5, 6, 0, 1, 0, 7, 8, 9, 1, 0, 0};
    std::vector<float> output = std::vector<float>(source.size(), -7.0f);
    int32_t influences[kDeformVertices] = {0, 0, 0};
    BlendShapeData shapes;
    MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
    SkinningRecord* record = nullptr;

    DeformFixture(int32_t bones, bool blendShapes)
    {
        record = SkinningRecord::Create(bones, blendShapes ? 1 : 0);
        record->sourceVertices = source.data();
        record->outputVertices = output.data();
        record->sourceStride = record->outputStride = kDeformStride;
        record->normalOffset = 12;
        record->hasNormals = 1;
        record->vertexCount = kDeformVertices;
        // The fixture keeps the reference from creation and the record gets a second one, which
        // goes when the record is released. The destructor therefore drops the record and then its
        // own reference.
        RetainMeshSharedData(mesh);
        record->sharedMeshData = mesh;
        if (bones > 0)
        {
            record->boneCount = bones;
            record->bonesPerVertex = 1;
            record->boneInfluences = influences;
            record->boneMatrices[0].SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
        }
        else
            record->boneMatrices = nullptr;
        if (blendShapes)
        {
            MeshBlendShapeChannel channel;
            channel.frameCount = 1;
            shapes.channels.emplace_back(std::move(channel));
            MeshBlendShape frame;
            frame.vertexCount = 1;
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
            BlendShapeVertex entry;
            entry.vertex = Vector3f(0.0f, 1.0f, 0.0f);
            entry.index = 1;
            shapes.vertices.push_back(entry);
            record->blendShapeCount = 1;
            record->blendShapeWeights[0] = 100.0f;
            record->blendShapeData = &shapes;
        }
    }
    ~DeformFixture()
    {
        SkinningRecord::Release(record);
        ReleaseMeshSharedData(mesh);
    }
};

TEST(SkinnedMeshDeformation, NoBonesNoShapesCopiesStream)
{
    DeformFixture f(0, false);
    DeformSkinnedMesh(*f.record);
    EXPECT_EQ(f.output, f.source);
    EXPECT_EQ(f.record->refCount.load(), 1) << "the keeping body never releases";
}

// A cloth-driven renderer without bones: its one matrix turns the positions (no translation);
// the normals are copied as they are.
TEST(SkinnedMeshDeformation, ClothMatrixTurnsPositions)
{
    DeformFixture f(0, false);
    // The slot Create reserved for a record without bones.
    f.record->boneMatrices = reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(f.record) + SkinningRecord::GetHeaderSize());
    // Vertex 1 shows the scale at work: (4, 5, 6) becomes (8, 15, 24). Had the translation set
    // next been applied, each coordinate would be 100 higher.
    f.record->boneMatrices->SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    f.record->boneMatrices->SetPosition(Vector3f(100.0f, 100.0f, 100.0f));
    DeformSkinnedMesh(*f.record);
    const std::vector<float> expected{2, 6, 12, 0, 0, 1, 8, 15, 24, 0, 1, 0, 14, 24, 36, 1, 0, 0};
    EXPECT_EQ(f.output, expected);
}

TEST(SkinnedMeshDeformation, BlendShapesWithoutBonesAreCopiedNotSkinned)
{
    DeformFixture f(0, true);
    DeformSkinnedMesh(*f.record);
    std::vector<float> expected = f.source;
    // Six floats per vertex put the y of vertex 1 at 6 + 1 = 7.
    expected[7] += 1.0f;
    EXPECT_EQ(f.output, expected);
}

TEST(SkinnedMeshDeformation, BlendShapesComeBeforeSkinning)
{
    DeformFixture f(1, true);
    DeformSkinnedMesh(*f.record);
    // Both effects have to show: vertex 1 goes from (4, 5, 6) to (14, 6, 6), the others move by 10
    // in x alone.
    std::vector<float> expected = f.source;
    expected[7] += 1.0f;
    for (int v = 0; v < kDeformVertices; ++v)
        expected[v * 6] += 10.0f;
    EXPECT_EQ(f.output, expected);
    EXPECT_EQ(f.record->sourceVertices, f.source.data()) << "the record keeps its own source";
}

// The job body writes into the device's mapped target and drops its reference: the record
// goes, and with it the mesh reference it held.
TEST(SkinnedMeshDeformation, JobBodyWritesTargetAndReleases)
{
    DeformFixture f(1, false);
    std::vector<float> mapped(f.source.size(), 0.0f);
    f.record->outputVertices = nullptr;
    f.record->writeTarget = mapped.data();
    SkinningRecord* record = f.record;
    // The job takes over the only reference to the record, so the fixture's pointer is cleared to
    // keep the destructor from releasing it again. The local pointer must not be used after the
    // call.
    f.record = nullptr;
    DeformSkinnedMeshJob(record);
    EXPECT_EQ(mapped[0], 11.0f);
    EXPECT_EQ(mapped[12], 17.0f);
    EXPECT_EQ(f.output[0], -7.0f);
    // Two references before the job, one after: the one left is the fixture's own.
    EXPECT_EQ(f.mesh->GetReferenceCount(), 1);
}

TEST(SkinnedMeshDeformation, JobBodyKeepsRecordWithoutReleaseFlag)
{
    DeformFixture f(1, false);
    // With the flag off the record outlives the job with its count unchanged, and the fixture's
    // destructor releases it as usual.
    f.record->releaseAfterJob = 0;
    DeformSkinnedMeshJob(f.record);
    EXPECT_EQ(f.output[0], 11.0f);
    EXPECT_EQ(f.record->refCount.load(), 1);
}

TEST(SkinnedMeshDeformation, NullOutputStops)
{
    DeformFixture f(1, true);
    // The record loses its output pointer, but the fixture's buffer still exists and must keep its
    // -7 fill.
    f.record->outputVertices = nullptr;
    DeformSkinnedMesh(*f.record);
    EXPECT_EQ(f.output[0], -7.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
