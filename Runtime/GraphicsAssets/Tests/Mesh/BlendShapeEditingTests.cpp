/*
 * Checks how blend shape frames are added to a mesh, stored sparsely and read back. A frame's
 * dense deltas are reduced to entries in one shared vertices array, one for a vertex whose
 * position, normal or tangent delta is longer than 1e-5; the shape notes where its entries start,
 * how many there are and whether normals or tangents count. Channels in turn name runs of shapes.
 * Readers expand a shape to dense arrays again, leaving normals and tangents zero when their flag
 * is off. A Python script supplies the reference for random frames.
 */
#include "Runtime/GraphicsAssets/Mesh/BlendShapeEditing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MeshPointer;
using BlendShapeEditingTest = test::MeshTest;

MeshPointer MeshWithVertices(uint32_t count)
{
    MeshPointer mesh = test::MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(count);
    mesh->SetVertices(positions.data(), count);
    return mesh;
}

BlendShapeEditResult Add(Mesh& mesh, const char* name, float weight, const std::vector<Vector3f>& vertices,
                         const std::vector<Vector3f>* normals = nullptr, const std::vector<Vector3f>* tangents = nullptr)
{
    // An absent array goes in as a null pointer with count 0, so the mesh sees a frame without
    // normals or tangents rather than one of the wrong length.
    return mesh.AddBlendShapeFrame(name, weight, vertices.data(), uint32_t(vertices.size()), normals ? normals->data() : nullptr,
                                   normals ? uint32_t(normals->size()) : 0, tangents ? tangents->data() : nullptr,
                                   tangents ? uint32_t(tangents->size()) : 0);
}

TEST_F(BlendShapeEditingTest, FramesGoToTheNewestChannelWithIncreasingWeights)
{
    MeshPointer mesh = MeshWithVertices(3);
    const std::vector<Vector3f> deltas = {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}};
    struct Row
    {
        const char* name;
        float weight;
        BlendShapeEditResult expected;
    };
    // The rows run in order, as a result depends on those before it. The second Smile 1.0 repeats
    // the last weight and is refused. Frown may start at 0.25, since weights are compared within a
    // channel. Smile 2.0 then fails despite its higher weight: Smile is no longer the newest
    // channel, and its frames 0 and 1 are followed directly by Frown's.
    const Row rows[] = {
        {"Smile", 0.5f, kBlendShapeEditDone},
        {"Smile", 1.0f, kBlendShapeEditDone},
        {"Smile", 1.0f, kBlendShapeFrameWeightNotIncreasing},
        {"Frown", 0.25f, kBlendShapeEditDone},
        {"Smile", 2.0f, kBlendShapeNameExists},
        {"Frown", 0.5f, kBlendShapeEditDone},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Add(*mesh, row.name, row.weight, deltas), row.expected) << row.name << " " << row.weight;
    const BlendShapeData& data = mesh->GetBlendShapeData();
    ASSERT_EQ(mesh->GetBlendShapeCount(), 2);
    EXPECT_EQ(data.channels[0].frameIndex, 0);
    EXPECT_EQ(data.channels[0].frameCount, 2);
    EXPECT_EQ(data.channels[1].frameIndex, 2) << "a new channel starts after the last one's frames";
    EXPECT_EQ(data.channels[1].frameCount, 2);
    // The two refused rows left nothing behind: four weights for four accepted frames.
    EXPECT_EQ(std::vector<float>(data.fullWeights.begin(), data.fullWeights.end()), (std::vector<float>{0.5f, 1.0f, 0.25f, 0.5f}));
    ASSERT_EQ(data.shapes.size(), 4u);
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        // Vertices 0 and 2 moved, so a frame takes two entries and frame 3 starts at 6.
        EXPECT_EQ(data.shapes[frame].firstVertex, frame * 2);
        EXPECT_EQ(data.shapes[frame].vertexCount, 2u) << "the zero delta of vertex 1 is left out";
    }
    EXPECT_EQ(data.vertices[1].index, 2u);
    EXPECT_STREQ(data.GetChannelName(1), "Frown");
    EXPECT_STREQ(data.GetChannelName(-1), "");
    EXPECT_STREQ(data.GetChannelName(2), "");
    const char* name = nullptr;
    EXPECT_EQ(mesh->GetBlendShapeName(-1, name), kBlendShapeIndexOutOfRange);
    EXPECT_EQ(data.GetChannelIndexByHash(data.channels[1].nameHash), 1);
    EXPECT_EQ(data.GetChannelIndexByHash(12345), -1);
}

TEST_F(BlendShapeEditingTest, SparseFramesKeepSmallNormalsOfVerticesInTheFrameWithoutTheirFlag)
{
    MeshPointer mesh = MeshWithVertices(4);
    const std::vector<Vector3f> vertices = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // 5e-6 is half the 1e-5 threshold, so this normal neither makes an entry by itself nor sets
    // the flag.
    const std::vector<Vector3f> smallNormals = {{0, 0, 0}, {0, 5e-6f, 0}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Vector3f> tangents = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0.25f}};
    ASSERT_EQ(Add(*mesh, "A", 1.0f, vertices, &smallNormals, &tangents), kBlendShapeEditDone);
    const BlendShapeData& data = mesh->GetBlendShapeData();
    ASSERT_EQ(data.vertices.size(), 2u) << "vertex 1 by its position, vertex 3 by its tangent";
    EXPECT_EQ(data.vertices[0].normal, Vector3f(0, 5e-6f, 0)) << "stored although too small to count";
    EXPECT_FALSE(data.shapes[0].hasNormals);
    EXPECT_TRUE(data.shapes[0].hasTangents);

    // The reader leaves normals zero without the flag and writes tangents with it.
    std::vector<Vector3f> v(4), n(4, Vector3f(9, 9, 9)), t(4);
    ASSERT_EQ(mesh->GetBlendShapeFrameVertices(0, 0, v.data(), 4, n.data(), 4, t.data(), 4), kBlendShapeEditDone);
    EXPECT_EQ(v, vertices);
    // The 9s are gone, so the reader clears normals rather than skipping them; the stored 5e-6
    // stays hidden behind the missing flag.
    EXPECT_EQ(n, std::vector<Vector3f>(4, Vector3f(0, 0, 0)));
    EXPECT_EQ(t, tangents);

    // An all-zero frame has no entries but keeps its weight; null normals and tangents store zeros.
    ASSERT_EQ(Add(*mesh, "A", 2.0f, std::vector<Vector3f>(4)), kBlendShapeEditDone);
    EXPECT_EQ(data.shapes[1].vertexCount, 0u);
    EXPECT_EQ(data.fullWeights[1], 2.0f);
    ASSERT_EQ(Add(*mesh, "B", 1.0f, vertices), kBlendShapeEditDone);
    EXPECT_EQ(data.vertices.back().normal, Vector3f(0, 0, 0));
    EXPECT_FALSE(data.shapes[2].hasNormals || data.shapes[2].hasTangents);

    // A mesh without vertices takes empty arrays.
    MeshPointer empty = test::MakeMesh();
    // One element gives a non-null pointer to pass; with a count of 0 there is nothing to write
    // through the const_cast below.
    const Vector3f none[1] = {};
    EXPECT_EQ(empty->AddBlendShapeFrame("E", 1.0f, none, 0, nullptr, 0, nullptr, 0), kBlendShapeEditDone);
    EXPECT_EQ(empty->GetBlendShapeFrameVertices(0, 0, const_cast<Vector3f*>(none), 0, nullptr, 0, nullptr, 0), kBlendShapeEditDone);
}

TEST_F(BlendShapeEditingTest, ClearingFreesTheFramesStorageAndLeavesOutsideStorageToItsOwner)
{
    MeshPointer mesh = MeshWithVertices(3);
    const std::vector<Vector3f> deltas = {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}};
    ASSERT_EQ(Add(*mesh, "Smile", 1.0f, deltas), kBlendShapeEditDone);
    ASSERT_EQ(Add(*mesh, "Frown", 1.0f, deltas), kBlendShapeEditDone);
    mesh->ClearBlendShapes();
    const BlendShapeData& data = mesh->GetBlendShapeData();
    EXPECT_EQ(mesh->GetBlendShapeCount(), 0);
    EXPECT_TRUE(data.vertices.empty() && data.shapes.empty() && data.fullWeights.empty() && data.channels.empty());
    // Capacity 0 shows that the blocks were freed; emptying the arrays alone could have kept them.
    EXPECT_EQ(data.vertices.capacity(), 0u);
    EXPECT_EQ(data.shapes.capacity(), 0u);
    EXPECT_EQ(data.fullWeights.capacity(), 0u);
    ASSERT_EQ(Add(*mesh, "Smile", 0.5f, deltas), kBlendShapeEditDone) << "a cleared mesh takes shapes again";
    EXPECT_EQ(mesh->GetBlendShapeData().vertices.size(), 2u);

    // Weights kept in someone else's block are only emptied, the block left as it was.
    float outside[2] = {0.25f, 0.75f};
    BlendShapeData wrapped;
    wrapped.fullWeights.WrapOutsideStorage(outside, 2);
    wrapped.Clear();
    EXPECT_TRUE(wrapped.fullWeights.empty());
    EXPECT_EQ(outside[0], 0.25f);
    EXPECT_EQ(outside[1], 0.75f);
}

// Hashes are zlib's CRC-32 of the name's UTF-8 bytes (zlib is what Python's zlib.crc32 runs).
TEST(BlendShapeEditing, ChannelHashesAreTheCrc32OfTheNameBytes)
{
    // A hex escape takes in as many hex digits as follow it, so one name is split before its c,
    // which would otherwise join the escape.
    for (const char* name : {"", "Smile", "blendShape1.Jaw_Open", "L\xC3\xA4" "cheln", "\xE7\xAC\x91"})
    {
        const uint32_t expected = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
        EXPECT_EQ(ComputeBlendShapeNameHash(name), expected) << name;
        MeshBlendShapeChannel channel;
        channel.Set(name, 3, 2);
        EXPECT_EQ(channel.nameHash, expected);
        EXPECT_STREQ(channel.name.c_str() != nullptr ? channel.name.c_str() : "", name);
    }
    EXPECT_EQ(ComputeBlendShapeNameHash(nullptr), 0u);
}

// Writes the floats' bytes in memory order, 24 digits a vector: 1.0f becomes 0000803f on a
// little-endian machine, the order the script reads. It relies on Vector3f being three floats
// without padding.
std::string Hex(const std::vector<Vector3f>& values)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(Vector3f); ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Random frames, 10% of the vertices moved and some deltas far below the threshold, against a
// NumPy reference of the sparse entries: exactly the vertices with a delta longer than 1e-5,
// and the flags from the normal and tangent deltas alone. Read back, every given delta returns
// at its vertex, normals and tangents only under their flags.
TEST(BlendShapeEditing, RandomFramesRoundTripAgainstASparseReference)
{
    // The seed is fixed, so a failure repeats. A tiny delta has two components of at most 4e-7 and
    // is at most about 5.7e-7 long, too far below 1e-5 for rounding to matter.
    std::mt19937 random(177u);
    std::uniform_real_distribution<float> large(-1.0f, 1.0f);
    std::uniform_real_distribution<float> tiny(-4e-7f, 4e-7f);
    std::uniform_int_distribution<int> pick(0, 99);
    const uint32_t n = 2000;
    struct Frame
    {
        std::vector<Vector3f> v, normals, tangents;
    };
    std::vector<Frame> frames(4);
    std::string input;
    for (size_t f = 0; f < frames.size(); ++f)
    {
        Frame& frame = frames[f];
        for (std::vector<Vector3f>* part : {&frame.v, &frame.normals, &frame.tangents})
        {
            part->resize(n);
            for (Vector3f& d : *part)
            {
                const int p = pick(random);
                // Of the picks 0 to 99, the first ten give a large delta, the next ten a tiny one
                // and the rest zero. The three arrays are drawn independently, so about 27% of the
                // vertices get an entry (1 - 0.9 * 0.9 * 0.9), some 540 of 2000.
                d = p < 10 ? Vector3f(large(random), large(random), large(random)) : p < 20 ? Vector3f(tiny(random), tiny(random), 0) : Vector3f(0, 0, 0);
            }
        }
        // One vector is drawn and repeated, so this frame has its normal flag off while positions
        // and tangents still make entries.
        if (f == 2)
            frame.normals.assign(n, Vector3f(tiny(random), 0, 0)); // present but all negligible
        input += Hex(frame.v) + " " + Hex(frame.normals) + " " + Hex(frame.tangents) + "\n";
    }
    test::TempFolder folder;
    const std::string data = folder.WriteFile("frames.txt", input);
    // For an input line it prints the two flags, the entry count and the vertex numbers in
    // ascending order, which lets the entries be compared one by one.
    const std::string script = folder.WriteFile("reference.py", R"(import sys
import numpy as np
for line in open(sys.argv[1]):
    v, nrm, tan = (np.frombuffer(bytes.fromhex(h), dtype='<f4').reshape(-1, 3).astype(np.float64) for h in line.split())
    big = [np.linalg.norm(a, axis=1) > 1e-5 for a in (v, nrm, tan)]
    entries = np.nonzero(big[0] | big[1] | big[2])[0]
    print(int(big[1].any()), int(big[2].any()), len(entries), ' '.join(str(i) for i in entries))
)");
    std::istringstream expected(test::CommandOutput("/usr/bin/python3 " + script + " " + data));

    BlendShapeData shapes;
    // Sized before the loop, which holds a reference into shapes while vertices grows.
    shapes.shapes.resize_initialized(frames.size(), MeshBlendShape());
    for (size_t f = 0; f < frames.size(); ++f)
    {
        const Frame& frame = frames[f];
        MeshBlendShape& shape = shapes.shapes[f];
        // Entries are added behind those of the earlier frames, so the checks below must index
        // from shape.firstVertex and not from 0.
        SetBlendShapeFrameFromDeltas(frame.v.data(), frame.normals.data(), frame.tangents.data(), shapes.vertices, shape, n);
        int hasNormals = -1, hasTangents = -1;
        size_t count = 0;
        ASSERT_TRUE(expected >> hasNormals >> hasTangents >> count) << "the reference ran";
        std::vector<uint32_t> indices(count);
        for (uint32_t& index : indices)
            expected >> index;
        EXPECT_EQ(shape.hasNormals, hasNormals == 1) << f;
        EXPECT_EQ(shape.hasTangents, hasTangents == 1) << f;
        ASSERT_EQ(shape.vertexCount, count) << f;
        for (size_t i = 0; i < count; ++i)
        {
            const BlendShapeVertex& entry = shapes.vertices[shape.firstVertex + i];
            ASSERT_EQ(entry.index, indices[i]) << f;
            EXPECT_EQ(entry.vertex, frame.v[entry.index]);
            // An entry keeps its tiny deltas unchanged: the threshold decides about whole
            // vertices, not about the single parts of one.
            EXPECT_EQ(entry.normal, frame.normals[entry.index]);
            EXPECT_EQ(entry.tangent, frame.tangents[entry.index]);
        }
        MeshBlendShape recomputed = shape;
        // The entries alone give the same flags as the dense arrays, because a normal or tangent
        // long enough for its flag also brings its vertex into the entries.
        recomputed.UpdateNormalTangentFlags(shapes.vertices);
        EXPECT_EQ(recomputed.hasNormals, shape.hasNormals);
        EXPECT_EQ(recomputed.hasTangents, shape.hasTangents);

        // The 7s show that the reader also writes zeros at vertices without an entry.
        std::vector<Vector3f> v(n, Vector3f(7, 7, 7)), normals(n, Vector3f(7, 7, 7)), tangents(n, Vector3f(7, 7, 7));
        GetBlendShapeFrameDeltas(shapes, shape, v.data(), normals.data(), tangents.data(), n);
        std::vector<Vector3f> wantV(n), wantN(n), wantT(n);
        for (uint32_t index : indices)
        {
            // Deltas too small to make an entry are lost, so the expected arrays are built from
            // the reference's indices and not copied from the frame.
            wantV[index] = frame.v[index];
            wantN[index] = hasNormals == 1 ? frame.normals[index] : Vector3f(0, 0, 0);
            wantT[index] = hasTangents == 1 ? frame.tangents[index] : Vector3f(0, 0, 0);
        }
        EXPECT_EQ(v, wantV) << f;
        EXPECT_EQ(normals, wantN) << f;
        EXPECT_EQ(tangents, wantT) << f;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
