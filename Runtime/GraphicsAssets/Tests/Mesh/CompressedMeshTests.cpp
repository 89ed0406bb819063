/*
 * Checks the compact form of a mesh, in which vertex data, skin weights and indices are packed
 * into bit vectors. CompressMesh fills a CompressedMesh from a mesh; DecompressMesh validates such
 * a record and rebuilds a mesh from it. Some tests run this pair directly or on records built or
 * damaged by hand, others go through object streams and asset files, where the mesh's compression
 * level helps decide whether the record or the plain buffers are stored. The numbers of
 * MakeDetailedMesh recur in the expected values, so a change there moves many of them.
 */
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;
using test::MeshPointer;
using test::MeshTest;

std::vector<uint32_t> Unpacked(const PackedBitVectorInt& vector)
{
    // UnpackInts writes through a bare pointer, so the vector must have its full size beforehand.
    std::vector<uint32_t> values(vector.m_NumItems);
    EXPECT_TRUE(PackedBitVector::UnpackInts(vector, values.data()));
    return values;
}

// A skinned, coloured, textured, lit quad of four vertices and two triangles.
MeshPointer MakeDetailedMesh()
{
    MeshPointer mesh = MakeMesh();
    mesh->SetName("Detailed");
    // The lowest component is -7 and the highest 4; the tolerances further down are worked out
    // from this span of 11.
    const Vector3f positions[4] = {{-1.5f, 0, 2}, {3.25f, 0.125f, 2}, {3.25f, 4, -7}, {-1.5f, 4, 0.3f}};
    mesh->SetVertices(positions, 4);
    // Unit vectors, since decoding rebuilds z from x and y: 0.36, 0.48 and 0.8 give 0.1296 +
    // 0.2304 + 0.64 = 1. Between them they have z above, below and at zero.
    const Vector3f normals[4] = {{0, 0, 1}, {0.6f, 0, -0.8f}, {0, 1, 0}, {0.36f, 0.48f, 0.8f}};
    mesh->SetNormals(normals, 4);
    const Vector4f tangents[4] = {{1, 0, 0, 1}, {0, 0.6f, 0.8f, -1}, {0, 0, -1, 1}, {0.8f, 0, -0.6f, -1}};
    mesh->SetTangents(tangents, 4);
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetUVVector2(0, uvs, 4);
    const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {10, 20, 30, 40}};
    mesh->SetColors32(colors, 4);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    // One vertex each with one, two, four and three bones, so the encoder meets all the lengths a
    // vertex's weights can have.
    const BoneWeights4 skin[4] = {{{1, 0, 0, 0}, {2, 0, 0, 0}},
                                  {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                  {{0.4f, 0.3f, 0.2f, 0.1f}, {3, 2, 1, 0}},
                                  {{0.7f, 0.2f, 0.1f, 0}, {1, 2, 3, 0}}};
    EXPECT_TRUE(mesh->SetBoneWeights(skin, 4));
    return mesh;
}

TEST(CompressedMesh, EmptyRecordTakesOneHundredSixtyFourBytes)
{
    CompressedMesh record;
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    record.Transfer(write);
    write.GetCacheWriter().CompleteWriting();
    // This pins the stored layout: a field added, dropped or widened changes the size, and data
    // written earlier would no longer line up.
    EXPECT_EQ(bytes.size(), 164u);
}

TEST(CompressedMesh, BitSizesFollowTheLevel)
{
    // A higher level means fewer bits: positions go from 20 at level 1 to 16 at level 2, colours
    // from 6 at level 2 to 4 at level 3.
    const MeshCompressionBitSizes two = GetMeshCompressionBitSizes(2);
    EXPECT_EQ(two.positions, 16);
    EXPECT_EQ(two.normals, 8);
    EXPECT_EQ(two.texCoords, 10);
    EXPECT_EQ(two.colors, 6);
    EXPECT_EQ(GetMeshCompressionBitSizes(1).positions, 20);
    EXPECT_EQ(GetMeshCompressionBitSizes(3).colors, 4);
    // Level 0 has no sizes, and -1 marks that.
    EXPECT_EQ(GetMeshCompressionBitSizes(0).positions, -1);
}

TEST_F(MeshTest, SkinWeightsEncodeInThirtyFirstsWithTheRemainderOnTheLastWeight)
{
    MeshPointer mesh = MakeDetailedMesh();
    CompressedMesh record;
    CompressMesh(record, *mesh, GetMeshCompressionBitSizes(2));
    // (1): 31. (0.5, 0.5): 15 then 16. (0.4, 0.3, 0.2, 0.1): 12, 9, 6 and an implied fourth.
    // (0.7, 0.2, 0.1): 21, 6, 3 plus the remainder 1.
    EXPECT_EQ(Unpacked(record.m_Weights), (std::vector<uint32_t>{31, 15, 16, 12, 9, 6, 21, 6, 4}));
    // There is no count of bones per vertex. A vertex ends when its weights add up to 31, as in 15
    // + 16, or after three weights, when the fourth is the rest: 31 - 12 - 9 - 6 = 4. Its bone is
    // still stored, so the lists differ in length: nine weights, ten bone indices.
    EXPECT_EQ(Unpacked(record.m_BoneIndices), (std::vector<uint32_t>{2, 0, 1, 3, 2, 1, 0, 1, 2, 3}));
    // One bit a vertex, 1 for z above zero. The third normal has z = 0 and gets 0.
    EXPECT_EQ(Unpacked(record.m_NormalSigns), (std::vector<uint32_t>{1, 0, 0, 1}));
    // Two bits a vertex, z and then w, 1 for above zero: the second tangent, with z 0.8 and w -1,
    // gives 1, 0.
    EXPECT_EQ(Unpacked(record.m_TangentSigns), (std::vector<uint32_t>{0, 1, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Unpacked(record.m_Triangles), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // The mesh has one texture coordinate set, channel 0 with two components.
    EXPECT_EQ(record.m_UVInfo, 0x5u);

    MeshPointer decoded = MakeMesh();
    ASSERT_TRUE(DecompressMesh(record, *decoded));
    const dynamic_array<BoneWeights4>& skin = decoded->GetBoneWeights();
    ASSERT_EQ(skin.size(), 4u);
    EXPECT_EQ(skin[0], (BoneWeights4{{1, 0, 0, 0}, {2, 0, 0, 0}}));
    // The quotients are taken in double and rounded once to float, because the comparison is
    // exact.
    EXPECT_EQ(skin[1], (BoneWeights4{{float(15.0 / 31), float(16.0 / 31), 0, 0}, {0, 1, 0, 0}}));
    EXPECT_EQ(skin[2], (BoneWeights4{{float(12.0 / 31), float(9.0 / 31), float(6.0 / 31), float(4.0 / 31)}, {3, 2, 1, 0}}));
    EXPECT_EQ(skin[3], (BoneWeights4{{float(21.0 / 31), float(6.0 / 31), float(4.0 / 31), 0}, {1, 2, 3, 0}}));
}

TEST_F(MeshTest, NotANumberWeightCountsAsPresentWhenEncoding)
{
    MeshPointer mesh = MakeMesh();
    const Vector3f positions[1] = {{0, 0, 0}};
    mesh->SetVertices(positions, 1);
    // NaN is not equal to zero, so the fourth weight counts as used and all four bones are kept.
    // It is never turned into an integer itself: bone 7 gets what the others leave, 31 - 15 = 16.
    const BoneWeights4 skin[1] = {{{0.5f, 0, 0, std::nanf("")}, {4, 5, 6, 7}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 1));
    CompressedMesh record;
    CompressMesh(record, *mesh, GetMeshCompressionBitSizes(1));
    // Three weights stored (15, 0, 0), the fourth bone carries the implied rest.
    EXPECT_EQ(Unpacked(record.m_Weights), (std::vector<uint32_t>{15, 0, 0}));
    EXPECT_EQ(Unpacked(record.m_BoneIndices), (std::vector<uint32_t>{4, 5, 6, 7}));
}

TEST_F(MeshTest, DecodedNormalsAndTangentsRebuildZFromUnitLengthAndSigns)
{
    MeshPointer mesh = MakeDetailedMesh();
    CompressedMesh record;
    CompressMesh(record, *mesh, GetMeshCompressionBitSizes(1));
    MeshPointer decoded = MakeMesh();
    ASSERT_TRUE(DecompressMesh(record, *decoded));
    Vector3f normals[4];
    decoded->GetNormals(normals);
    Vector4f tangents[4];
    decoded->GetTangents(tangents);
    const Vector3f expectedNormals[4] = {{0, 0, 1}, {0.6f, 0, -0.8f}, {0, 1, 0}, {0.36f, 0.48f, 0.8f}};
    const Vector4f expectedTangents[4] = {{1, 0, 0, 1}, {0, 0.6f, 0.8f, -1}, {0, 0, -1, 1}, {0.8f, 0, -0.6f, -1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(normals[i].x, expectedNormals[i].x, 2e-3f) << i;
        EXPECT_NEAR(normals[i].y, expectedNormals[i].y, 2e-3f) << i;
        // z gets a wider tolerance because it is the square root of what x and y leave. For the
        // normal (0, 1, 0), a y that is 1e-4 short already gives z near sqrt(2e-4), about 0.014.
        EXPECT_NEAR(normals[i].z, expectedNormals[i].z, 2e-2f) << i;
        EXPECT_NEAR(tangents[i].z, expectedTangents[i].z, 2e-2f) << i;
        // w is stored as a sign bit, so it comes back exactly as 1 or -1.
        EXPECT_EQ(tangents[i].w, expectedTangents[i].w) << i;
    }
}

// One vertex, its normal stored as (x, y) with the given sign.
CompressedMesh RecordWithNormal(float x, float y, uint32_t sign)
{
    CompressedMesh record;
    const float position[3] = {0, 0, 0};
    // The numbers after the data are floats per item, bytes from one item to the next, item count
    // and bits per float: here one position of three floats at 16 bits.
    PackedBitVector::PackFloats(record.m_Vertices, position, 3, 12, 1, 16, false);
    const float normal[2] = {x, y};
    PackedBitVector::PackFloats(record.m_Normals, normal, 2, 8, 1, 24, false);
    PackedBitVector::PackUInt32(record.m_NormalSigns, &sign, 1);
    return record;
}

TEST_F(MeshTest, NormalPastUnitLengthIsNormalisedWithZeroZKeepingItsSign)
{
    struct Case
    {
        uint32_t sign;
        bool negativeZero;
    };
    // 0.8 and 0.7 have squares adding up to 1.13, so 1 - 1.13 leaves no real root for z. The
    // decoder takes z as 0 and divides x and y by the length, about 1.063, giving about 0.753 and
    // 0.659.
    for (const Case c : {Case{1, false}, Case{0, true}})
    {
        MeshPointer mesh = MakeMesh();
        ASSERT_TRUE(DecompressMesh(RecordWithNormal(0.8f, 0.7f, c.sign), *mesh));
        Vector3f normal;
        mesh->GetNormals(&normal);
        const float length = std::sqrt(0.8f * 0.8f + 0.7f * 0.7f);
        EXPECT_NEAR(normal.x, 0.8f / length, 1e-4f);
        EXPECT_NEAR(normal.y, 0.7f / length, 1e-4f);
        EXPECT_EQ(normal.z, 0.0f);
        // -0.0f compares equal to 0.0f, so the kept sign shows only in the sign bit.
        EXPECT_EQ(std::signbit(normal.z), c.negativeZero);
    }
}

TEST_F(MeshTest, OlderRecordWithoutTexCoordInfoReadsTwoChannelsFromFourValuesAVertex)
{
    CompressedMesh record;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 2, 16, false);
    // With m_UVInfo left at 0, the channels follow from the counts: 8 values for 2 vertices make 4
    // a vertex, so two channels of two. They are stored one channel after the other, uv0 in the
    // first four values and uv1 in the last four.
    const float uvs[8] = {0, 0.25f, 0.5f, 0.75f, 1, 0.125f, 0.375f, 0.625f};
    PackedBitVector::PackFloats(record.m_UV, uvs, 8, 0, 1, 24, false);
    MeshPointer mesh = MakeMesh();
    ASSERT_TRUE(DecompressMesh(record, *mesh));
    EXPECT_EQ(mesh->GetAvailableChannels(), uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0 | kShaderChannelMaskTexCoord1));
    float uv0[4];
    float uv1[4];
    mesh->GetUVs(0, uv0, 2);
    mesh->GetUVs(1, uv1, 2);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(uv0[i], uvs[i], 1e-6f);
        EXPECT_NEAR(uv1[i], uvs[4 + i], 1e-6f);
    }

    // Two values a vertex: channel 0 only.
    PackedBitVector::PackFloats(record.m_UV, uvs, 4, 0, 1, 24, false);
    // Packing again replaced the eight values by four, 2 a vertex, while the positions stayed.
    MeshPointer single = MakeMesh();
    ASSERT_TRUE(DecompressMesh(record, *single));
    EXPECT_EQ(single->GetAvailableChannels(), uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0));
}

// Channels named by a record of no vertices leave an empty mesh (there is no block to fill).
TEST_F(MeshTest, RecordOfNoVerticesNamingChannelsDecodesToAnEmptyMesh)
{
    CompressedMesh record;
    record.m_UVInfo = 0x7777u;
    const float uvs[2] = {0.25f, 0.75f};
    PackedBitVector::PackFloats(record.m_UV, uvs, 2, 0, 1, 8, false);
    // Starts from a filled mesh: an empty record is valid and must clear what was there, where a
    // refused one leaves it.
    MeshPointer mesh = MakeDetailedMesh();
    ASSERT_TRUE(DecompressMesh(record, *mesh));
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    EXPECT_TRUE(mesh->GetBoneWeights().empty());
}

TEST_F(MeshTest, ColoursOutsideZeroToOneDecodeAsFloatsElseAsBytes)
{
    struct Case
    {
        float lowest;
        uint8_t format;
    };
    // One component below 0 is enough to switch the whole channel to floats, since bytes cannot
    // hold it; with all of them from 0 to 1 the channel becomes bytes.
    for (const Case c : {Case{0.0f, kVertexFormatColor}, Case{-0.25f, kVertexFormatFloat}})
    {
        CompressedMesh record;
        const float positions[6] = {0, 0, 0, 1, 1, 1};
        PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 2, 16, false);
        const float colors[8] = {c.lowest, 0.5f, 1, 1, 0.2f, 0.4f, 0.6f, 0.8f};
        PackedBitVector::PackFloats(record.m_FloatColors, colors, 4, 16, 2, 24, false);
        MeshPointer mesh = MakeMesh();
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, c.format);
        ColorRGBA32 bytes[2];
        mesh->GetColors32(bytes);
        if (c.format == kVertexFormatColor)
        {
            // trunc(c * 255 + 0.5): 0.5 -> 128, 0.2 -> 51, 0.6 -> 153.
            EXPECT_EQ(bytes[0].g, 128);
            EXPECT_EQ(bytes[1].r, 51);
            EXPECT_EQ(bytes[1].b, 153);
        }
        else
        {
            ColorRGBA floats[2];
            mesh->GetColors(floats);
            EXPECT_NEAR(floats[0].r, -0.25f, 1e-6f);
        }
    }
}

TEST_F(MeshTest, QuantisedLevelsRoundTripWithinHalfAStep)
{
    for (uint8_t level = 1; level <= 3; ++level)
    {
        MeshPointer written = MakeDetailedMesh();
        // A second submesh makes the test cover index offsets too, as its first byte lies behind
        // the six indices of the first.
        written->SetSubMeshCount(2, false);
        const uint16_t second[3] = {3, 2, 1};
        ASSERT_TRUE(written->SetIndices(second, 3, 1, kMeshTopologyTriangles, true, 0));
        written->SetMeshCompression(level);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
        MeshPointer read = MakeMesh();
        test::LogCapture capture;
        // The reader must use up the stream exactly; a leftover or an overrun would mean that
        // writer and reader disagree on the layout.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
        EXPECT_TRUE(capture.Messages().empty()) << int(level);
        EXPECT_EQ(read->GetMeshCompression(), level);
        ASSERT_EQ(read->GetVertexCount(), 4u);
        EXPECT_EQ(read->GetIndexFormat(), kMeshIndexFormat16);
        const MeshSharedData& a = read->GetSharedData();
        const MeshSharedData& b = written->GetSharedData();
        EXPECT_EQ(std::vector<uint8_t>(a.indexBuffer.begin(), a.indexBuffer.end()), std::vector<uint8_t>(b.indexBuffer.begin(), b.indexBuffer.end()));
        ASSERT_EQ(a.subMeshes.size(), 2u);
        EXPECT_EQ(a.subMeshes[1].firstByte, b.subMeshes[1].firstByte);
        EXPECT_EQ(a.subMeshes[1].indexCount, 3u);

        // All components share one range, so a step is 11 / (2^bits - 1). At 16 bits that is about
        // 0.000168, and rounding to the nearest step errs by half of it. The factor 1.0001 below
        // leaves room for float rounding.
        const int bits = GetMeshCompressionBitSizes(level).positions;
        Vector3f before[4];
        Vector3f after[4];
        written->GetVertices(before);
        read->GetVertices(after);
        // Positions span -7 .. 4 (11) as one vector.
        const float halfStep = 11.0f / float((1u << bits) - 1) * 0.5f * 1.0001f;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(after[i].x, before[i].x, halfStep) << int(level);
            EXPECT_NEAR(after[i].y, before[i].y, halfStep) << int(level);
            EXPECT_NEAR(after[i].z, before[i].z, halfStep) << int(level);
        }
        for (const BoneWeights4& entry : read->GetBoneWeights())
        {
            // Snapping a weight to the nearest 31st must not change it, which shows that it came
            // from the integer form.
            for (float weight : entry.weight)
                EXPECT_EQ(weight, float(std::round(double(weight) * 31.0) / 31.0));
        }
        // Written again, the stream holds no index format and empty geometry before the record.
        written->SetMeshCompression(level);
        EXPECT_EQ(test::WriteObjectBytes(*read).size(), bytes.size());
    }
}

// The record has no 32-bit indices and no bit sizes past level 3: such meshes are stored as
// they are, their level byte 0.
TEST_F(MeshTest, MeshesTheRecordCannotHoldAreStoredPlain)
{
    struct Case
    {
        uint8_t level;
        MeshIndexFormat format;
    };
    // The first case fails on its 32-bit indices although level 2 is valid, the second on its
    // level although 16-bit indices would fit.
    for (const Case c : {Case{2, kMeshIndexFormat32}, Case{7, kMeshIndexFormat16}})
    {
        MeshPointer mesh = MakeDetailedMesh();
        mesh->SetIndexFormat(c.format);
        mesh->SetMeshCompression(c.level);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*mesh);
        MeshPointer read = MakeMesh();
        test::ReadObjectBytes(bytes, *read);
        EXPECT_EQ(read->GetMeshCompression(), 0) << int(c.level);
        EXPECT_EQ(read->GetIndexFormat(), c.format);
        const VertexData& a = read->GetVertexData();
        const VertexData& b = mesh->GetVertexData();
        ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
        EXPECT_EQ(0, std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize())) << int(c.level);
    }
}

TEST_F(MeshTest, InMemoryCopyOfACompressedMeshIsExact)
{
    MeshPointer mesh = MakeDetailedMesh();
    mesh->SetMeshCompression(2);
    // Under this option the level survives but the data is not quantised: the weight 0.7 would
    // otherwise come back as 21/31, about 0.677. Reading is given the same option as writing, so
    // both follow one layout.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*mesh, kTransferOptionNoComponentLinks);
    MeshPointer copy = MakeMesh();
    test::ReadObjectBytes(bytes, *copy, kTransferOptionNoComponentLinks);
    EXPECT_EQ(copy->GetMeshCompression(), 2);
    const VertexData& a = copy->GetVertexData();
    const VertexData& b = mesh->GetVertexData();
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(0, std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize()));
    EXPECT_EQ(copy->GetBoneWeights()[3], mesh->GetBoneWeights()[3]);
}

TEST_F(MeshTest, HostileRecordsAreRefusedAndTheMeshKeepsWhatItHad)
{
    MeshPointer source = MakeDetailedMesh();
    CompressedMesh good;
    CompressMesh(good, *source, GetMeshCompressionBitSizes(2));
    using Damage = void (*)(CompressedMesh&);
    // Most rows break a count that must fit the four vertices. An intact record has 12 position
    // floats, 8 normal floats (x and y), 8 tangent signs, 16 colour floats and 10 bone indices, so
    // 6 normal floats, for example, speak for three vertices. The others cut a stream short or set
    // a bit size out of range.
    const Damage damages[] = {
        [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 10; },                          // not a multiple of 3
        [](CompressedMesh& r) { r.m_Normals.m_NumItems = 6; },                            // normals for 3 vertices
        [](CompressedMesh& r) { r.m_TangentSigns.m_NumItems = 4; },                       // tangent signs short
        [](CompressedMesh& r) { r.m_FloatColors.m_NumItems = 12; },                       // colours for 3 vertices
        [](CompressedMesh& r) { r.m_Triangles.m_Data.resize(r.m_Triangles.m_Data.size() - 1); }, // stream short
        [](CompressedMesh& r) { r.m_Vertices.m_BitSize = 25; },                           // float bits past 24
        [](CompressedMesh& r) { r.m_Weights.m_BitSize = 33; },                            // integer bits past 32
        [](CompressedMesh& r) { r.m_UVInfo = 0x7Fu; },                                    // a 4-d channel 1 not stored
        [](CompressedMesh& r) { r.m_BoneIndices.m_NumItems = 5; },                        // too few bone indices
        [](CompressedMesh& r) {                                                           // weights for five vertices
            // A weight of 31 completes a vertex by itself, so these five describe one vertex too
            // many.
            const uint32_t weights[5] = {31, 31, 31, 31, 31};
            PackedBitVector::PackUInt32(r.m_Weights, weights, 5);
        },
        [](CompressedMesh& r) { // four million indices of vertex 0, in no bytes
            // At 0 bits an item needs no bytes, so comparing the stream's length with the item
            // count cannot stop this: 4,194,304 indices from an empty stream. The amount itself
            // has to be limited.
            r.m_Triangles.m_NumItems = 4u << 20;
            r.m_Triangles.m_BitSize = 0;
            r.m_Triangles.m_Data.clear();
        },
        [](CompressedMesh& r) { // two million vertices at one point, in no bytes
            // 6,291,456 floats make 2,097,152 vertices. The other vectors are emptied so that the
            // record is consistent, and it is not turned down merely for counts that disagree.
            r.m_Vertices.m_NumItems = 6u << 20;
            r.m_Vertices.m_BitSize = 0;
            r.m_Vertices.m_Data.clear();
            r.m_Normals = PackedBitVectorFloat();
            r.m_NormalSigns = PackedBitVectorInt();
            r.m_Tangents = PackedBitVectorFloat();
            r.m_TangentSigns = PackedBitVectorInt();
            r.m_FloatColors = PackedBitVectorFloat();
            r.m_UV = PackedBitVectorFloat();
            r.m_UVInfo = 0;
            r.m_Weights = PackedBitVectorInt();
            r.m_BoneIndices = PackedBitVectorInt();
        },
        [](CompressedMesh& r) { // a block past 2 GiB
            // A billion vertices of 12 bytes come to 12,000,000,000 bytes, which no longer fits 32
            // bits either, so a size worked out in 32 bits would wrap to a smaller one.
            r.m_Vertices.m_NumItems = 3000000000u;
            r.m_Vertices.m_BitSize = 0;
            r.m_Vertices.m_Data.clear();
        },
    };
    for (size_t d = 0; d < std::size(damages); ++d)
    {
        CompressedMesh record;
        // Packed anew for each round, as the damage is done in place.
        CompressMesh(record, *source, GetMeshCompressionBitSizes(2));
        damages[d](record);
        MeshPointer mesh = MakeDetailedMesh();
        // Comparing the whole written object before and after catches a decoder that changes the
        // mesh first and finds the fault later.
        const dynamic_array<uint8_t> before = test::WriteObjectBytes(*mesh);
        test::LogCapture capture;
        EXPECT_FALSE(DecompressMesh(record, *mesh)) << d;
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Corrupt compressed mesh"}) << d;
        EXPECT_EQ(capture.Records()[0].instanceID, 0) << d;
        const dynamic_array<uint8_t> after = test::WriteObjectBytes(*mesh);
        EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), std::vector<uint8_t>(before.begin(), before.end())) << d;
    }
}
// Through asset files of either byte order, as the writer stores them: plain meshes (16- and
// 32-bit indices) come back exactly, every vertex byte included, a level-2 mesh within its grid.
class MeshFileTest : public test::ShaderFileTest
{
};

// The detailed mesh with its indices in the given format (a format change drops the indices).
MeshPointer MakeDetailedMeshWithIndexFormat(MeshIndexFormat format)
{
    MeshPointer mesh = MakeDetailedMesh();
    mesh->SetIndexFormat(format);
    // Given as 32-bit values for both formats; the mesh stores them in its own index width.
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    return mesh;
}

std::vector<uint8_t> VertexBytes(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    const uint8_t* bytes = data.GetDataPtr();
    // A mesh without vertex data may give null, which becomes an empty vector.
    return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + data.GetDataSize()) : std::vector<uint8_t>();
}

TEST_F(MeshFileTest, MeshesRoundTripThroughAssetFilesOfEitherByteOrder)
{
    struct Case
    {
        uint8_t level;
        MeshIndexFormat format;
    };
    const Case cases[] = {{0, kMeshIndexFormat16}, {0, kMeshIndexFormat32}, {2, kMeshIndexFormat16}};
    int file = 0;
    for (bool bigEndian : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "big-endian" : "little-endian") << " level " << int(c.level) << " format "
                                            << int(c.format));
            MeshPointer written = MakeDetailedMeshWithIndexFormat(c.format);
            written->SetMeshCompression(c.level);
            AssetFileWriter writer;
            writer.SetBigEndian(bigEndian);
            AssetFileObjectOptions options;
            options.pathID = 1;
            ASSERT_EQ(writer.AddObject(*written, options), 1);
            // The counter gives each of the six files its own path, so no round loads a file
            // written by an earlier one.
            const std::string path = Write(writer, ("mesh" + std::to_string(file++) + ".assets").c_str());
            test::LogCapture capture;
            Object* object = LoadObject(path, 1);
            ASSERT_NE(object, nullptr);
            ASSERT_TRUE(object->IsDerivedFrom(Mesh::GetStaticTypeRecord()));
            const Mesh& read = *static_cast<Mesh*>(object);
            EXPECT_TRUE(capture.Messages().empty());
            EXPECT_EQ(read.GetIndexFormat(), c.format);
            dynamic_array<uint32_t> readIndices;
            read.GetSubMeshIndices(0, readIndices);
            EXPECT_EQ(std::vector<uint32_t>(readIndices.begin(), readIndices.end()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
            ASSERT_EQ(read.GetVertexCount(), 4u);
            if (c.level == 0)
            {
                // Both sides are in memory order here, so equality also shows that a big-endian
                // file was swapped back, with the colour bytes left in place.
                EXPECT_EQ(VertexBytes(read), VertexBytes(*written));
            }
            Vector3f a[4];
            Vector3f b[4];
            read.GetVertices(a);
            written->GetVertices(b);
            // One whole step of the 16-bit grid, about 0.000168, twice the error that rounding can
            // cause.
            const float tolerance = c.level == 0 ? 0.0f : 11.0f / 65535.0f;
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_NEAR(a[i].x, b[i].x, tolerance);
                EXPECT_NEAR(a[i].z, b[i].z, tolerance);
            }
            EXPECT_EQ(read.GetBoneWeights().size(), 4u);
            // This vertex has the bones 3, 2, 1, 0. Checking both ends shows that their order was
            // kept; the fourth is the one whose weight is implied at level 2.
            EXPECT_EQ(read.GetBoneWeights()[2].boneIndex[3], 0);
            EXPECT_EQ(read.GetBoneWeights()[2].boneIndex[0], 3);
        }
    }
}

// Finds the bytes at any offset, so the tests need not know where in the file a block begins.
bool Contains(const dynamic_array<uint8_t>& bytes, const std::vector<uint8_t>& sequence)
{
    return std::search(bytes.begin(), bytes.end(), sequence.begin(), sequence.end()) != bytes.end();
}

// The blocks of a big-endian file, written out by hand: the index block as a byte count and
// big-endian indices of the mesh's width; in the vertex block, the first vertex of stream 0
// (position, normal, tangent) and the second of stream 1 (colour, uv0), each Float component
// big-endian and the colour's bytes in r, g, b, a order.
TEST_F(MeshFileTest, BigEndianFilesHoldTheBlocksInTheFilesOrder)
{
    // clang-format off
    const std::vector<uint8_t> indices16 = {0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03};
    // The leading count is in bytes, not indices: six of 4 bytes make 24, 0x18, where the 16-bit
    // block above has six of 2 bytes, 0x0C.
    const std::vector<uint8_t> indices32 = {0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03};
    // -1.5f is 0xBFC00000, so its bytes run BF C0 00 00 here; a little-endian file would have 00
    // 00 C0 BF.
    const std::vector<uint8_t> firstVertex = {
        0xBF, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, // position (-1.5, 0, 2)
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // normal (0, 0, 1)
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // tangent (1, 0, 0, 1)
    };
    // The colour is four single bytes, so it looks the same in either byte order, while the floats
    // after it are swapped.
    const std::vector<uint8_t> secondColourAndUV = {
        0x00, 0xFF, 0x00, 0x80,                         // colour (0, 255, 0, 128)
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // uv0 (1, 0)
    };
    // clang-format on
    struct Case
    {
        MeshIndexFormat format;
        const std::vector<uint8_t>* indices;
    };
    for (const Case& c : {Case{kMeshIndexFormat16, &indices16}, Case{kMeshIndexFormat32, &indices32}})
    {
        SCOPED_TRACE(int(c.format));
        MeshPointer mesh = MakeDetailedMeshWithIndexFormat(c.format);
        // The sequences above hold only for this layout: stream 0 takes 12 + 12 + 16 = 40 bytes a
        // vertex and stream 1 takes 4 + 8 = 12. With another stride the attributes would not lie
        // side by side as written out.
        ASSERT_EQ(mesh->GetVertexData().GetStreams()[0].stride, 40);
        ASSERT_EQ(mesh->GetVertexData().GetStreams()[1].stride, 12);
        AssetFileWriter writer;
        writer.SetBigEndian(true);
        ASSERT_NE(writer.AddObject(*mesh), 0);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(writer.Write(bytes));
        EXPECT_TRUE(Contains(bytes, *c.indices));
        EXPECT_TRUE(Contains(bytes, firstVertex));
        EXPECT_TRUE(Contains(bytes, secondColourAndUV));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
