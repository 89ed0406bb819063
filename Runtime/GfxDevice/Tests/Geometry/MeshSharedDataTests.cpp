/*
 * Checks how primitives are counted per topology and how a mesh block is copied, shared and freed.
 * A block starts with one reference for its creator; each retain adds one, and each release,
 * direct or through the device, takes one away until the last frees the block. The block tests
 * start from the same filled three-vertex block and drop every reference they hold before they
 * end.
 */
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

#include <gtest/gtest.h>

#include <thread>

#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(MeshTopologyPrimitives, CountPerTopology)
{
    struct Case
    {
        MeshTopology topology;
        uint32_t indices;
        uint32_t primitives;
    };
    // Leftover indices make no primitive: 7 triangle indices give 7 / 3 = 2. A strip of 5 gives 5
    // - 2 = 3, and lengths of 0 and 1 must give 0 instead of wrapping below zero in unsigned
    // arithmetic. A quad counts as two triangles, so 7 indices hold one full quad and give 2. The
    // cast value 6 has no counting rule and gives 0.
    const Case cases[] = {
        {kMeshTopologyTriangles, 7, 2},     {kMeshTopologyTriangleStrip, 0, 0}, {kMeshTopologyTriangleStrip, 1, 0},
        {kMeshTopologyTriangleStrip, 2, 0}, {kMeshTopologyTriangleStrip, 5, 3}, {kMeshTopologyQuads, 7, 2},
        {kMeshTopologyQuads, 8, 4},         {kMeshTopologyLines, 5, 2},         {kMeshTopologyLineStrip, 0, 0},
        {kMeshTopologyLineStrip, 4, 3},     {kMeshTopologyPoints, 9, 9},        {static_cast<MeshTopology>(6), 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrimitiveCountForTopology(c.topology, c.indices), c.primitives) << "topology " << c.topology << ", " << c.indices;
}

MeshSharedData* MakeFilledBlock()
{
    MeshSharedData* data = CreateMeshSharedData(kMemGeometry);
    data->vertexData.Resize(3, kShaderChannelMaskVertex | kShaderChannelMaskColor, 0, DefaultStreamLayout, DefaultChannelFormats);
    // Byte i holds i, so the copy test's memcmp notices shifted or missing bytes and not just a
    // wrong size.
    for (uint32_t i = 0; i < data->vertexData.GetDataSize(); ++i)
        data->vertexData.GetDataPtr()[i] = static_cast<uint8_t>(i);
    const uint8_t indices[6] = {0, 0, 1, 0, 2, 0};
    data->indexBuffer.assign(indices, indices + 6);
    SubMesh subMesh;
    subMesh.indexCount = 3;
    data->subMeshes.push_back(subMesh);
    data->bindPoses.push_back(Matrix4x4f::identity);
    data->skin.resize(3);
    // One marked entry lets the copy test check the skin's contents as well as its length.
    data->skin[1].boneIndex[0] = 7;
    data->skin2.resize(3);
    data->skin1.resize(3);
    data->indexFormat = kMeshIndexFormat32;
    return data;
}

TEST(MeshSharedData, CopyIsDeepAndPrivate)
{
    MeshSharedData* source = MakeFilledBlock();
    MeshSharedData* copy = CopyMeshSharedData(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceCount(), 1);
    EXPECT_EQ(copy->label, kMemGeometry);
    EXPECT_EQ(copy->indexFormat, kMeshIndexFormat32);
    ASSERT_EQ(copy->vertexData.GetDataSize(), source->vertexData.GetDataSize());
    // Equal bytes at a different address prove a deep copy; a shared pointer would pass the memcmp
    // alone.
    EXPECT_NE(copy->vertexData.GetDataPtr(), source->vertexData.GetDataPtr());
    EXPECT_EQ(0, std::memcmp(copy->vertexData.GetDataPtr(), source->vertexData.GetDataPtr(), source->vertexData.GetDataSize()));
    EXPECT_EQ(copy->vertexData.GetChannels(), source->vertexData.GetChannels());
    EXPECT_EQ(copy->indexBuffer.size(), 6u);
    EXPECT_NE(copy->indexBuffer.data(), source->indexBuffer.data());
    EXPECT_EQ(copy->subMeshes.size(), 1u);
    EXPECT_EQ(copy->bindPoses.size(), 1u);
    EXPECT_EQ(copy->skin[1].boneIndex[0], 7);
    EXPECT_EQ(copy->skin2.size(), 3u);
    EXPECT_EQ(copy->skin1.size(), 3u);
    ReleaseMeshSharedData(copy);
    ReleaseMeshSharedData(source);
}

TEST(MeshSharedData, CopyOfABlockWhoseVerticesWereFreedHasNoBlockEither)
{
    MeshSharedData* source = MakeFilledBlock();
    source->vertexData.FreeData();
    MeshSharedData* copy = CopyMeshSharedData(*source);
    EXPECT_EQ(copy->vertexData.GetDataPtr(), nullptr);
    // The vertex count outlives the bytes, so a null data pointer does not mean zero vertices.
    EXPECT_EQ(copy->vertexData.GetVertexCount(), 3u);
    ReleaseMeshSharedData(copy);
    ReleaseMeshSharedData(source);
}

// The leak check of the sanitizer build catches a block the last holder failed to free.
TEST(MeshSharedData, LastHolderFreesOnItsOwnThread)
{
    MeshSharedData* data = MakeFilledBlock();
    RetainMeshSharedData(data);
    ReleaseMeshSharedData(data);
    EXPECT_EQ(data->GetReferenceCount(), 1);
    std::thread holder([data] { ReleaseMeshSharedData(data); });
    holder.join();
}

TEST(MeshSharedData, DeviceReleaseOfTheUploadRecordDropsAReference)
{
    MeshSharedData* data = MakeFilledBlock();
    RetainMeshSharedData(data);
    test::SpyGfxDevice device;
    device.ReleaseMeshGpuData(data);
    EXPECT_EQ(data->GetReferenceCount(), 1);
    // This takes the last reference, so the block must not be touched afterwards.
    device.ReleaseMeshGpuData(data);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
