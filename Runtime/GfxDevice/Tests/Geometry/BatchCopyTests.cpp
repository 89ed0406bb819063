/*
 * Checks the code that joins index runs into one batch, copies transformed vertices, and copies a
 * mesh draw source. The index cases go through either AppendBatchIndices or
 * CopyRebasedBatchIndices, and an external Python script judges the combined results, so the
 * expected joins are not spelled out here. The vertex tests build a small interleaved source with
 * ThreeVertices and MakeSource and compare copied vertices with values worked out by hand. The
 * remaining tests pin down refusals, which must leave the output untouched, and reference counts.
 */
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Indices = std::vector<uint16_t>;

// An empty list gives an empty string, so a case with no prefix leaves an empty field between two
// semicolons in the command.
std::string Csv(const Indices& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    return text;
}

struct IndexCase
{
    const char* name;
    bool rebase;
    bool strip;
    Indices prefix;
    Indices source;
    // Used when rebase is set: each index becomes index - first + base. In RebasedList, 10 with
    // first 10 and base 3 becomes 3. The append cases leave both at 0, and they are still passed
    // to the script so that each argument has the same fields.
    uint32_t first;
    uint32_t base;
};

// The batch's indices so far, then room for the call's output (with a guard past it).
struct IndexBatch
{
    // The 64 spare elements are filled with 0xBEEF, a value no case uses as an index, so an
    // untouched element can be told from a written one. The longest join here adds 8 indices, well
    // within that room.
    explicit IndexBatch(const Indices& prefix) : storage(prefix) { storage.resize(prefix.size() + 64, 0xBEEF); }
    uint16_t* End(size_t prefixCount) { return storage.data() + prefixCount; }
    Indices Written(size_t prefixCount, size_t count) const
    {
        return Indices(storage.begin() + ptrdiff_t(prefixCount), storage.begin() + ptrdiff_t(prefixCount + count));
    }
    Indices storage;
};

// Strips joined onto lists, odd and even strips, a first strip, plain lists, and the 5 + 2 + 1 of
// a five-index strip joining a non-empty batch.
const IndexCase kIndexCases[] = {
    {"ListAppend", false, false, {0, 1, 2}, {3, 4, 5, 5, 4, 6}, 0, 0},
    {"ListAppendToEmpty", false, false, {}, {7, 8, 9}, 0, 0},
    {"FirstOddStrip", false, true, {}, {0, 1, 2, 3, 4}, 0, 0},
    {"FirstEvenStrip", false, true, {}, {0, 1, 2, 3}, 0, 0},
    {"OddStripJoinsBatch", false, true, {0, 1, 2, 3}, {4, 5, 6, 7, 8}, 0, 0},
    {"EvenStripJoinsBatch", false, true, {0, 1, 2, 3}, {4, 5, 6, 7}, 0, 0},
    {"RebasedList", true, false, {0, 1, 2}, {10, 11, 12, 12, 11, 13}, 10, 3},
    {"RebasedListDownward", true, false, {}, {40, 41, 42}, 40, 0},
    {"RebasedFirstStrip", true, true, {}, {5, 6, 7, 8, 9}, 5, 0},
    {"RebasedOddStripJoinsBatch", true, true, {0, 1, 2, 3}, {20, 21, 22, 23, 24}, 20, 4},
    {"RebasedEvenStripJoinsBatch", true, true, {0, 1, 2, 2, 3, 3}, {0, 1, 2, 3}, 0, 4},
    {"RebasedSingleIndexStrip", true, true, {0, 1, 2, 3}, {9}, 9, 4},
};

// Each case becomes one argument of a single script run. The names are kept in the same order,
// because output lines are matched to cases by position alone.
TEST(BatchCopy, JoinedIndicesMatchTheReference)
{
    std::string command = "/usr/bin/python3 " MORIX_GFXDEVICE_FIXTURES_DIR "/batch_indices.py";
    std::vector<std::string> names;
    for (const IndexCase& c : kIndexCases)
    {
        IndexBatch batch(c.prefix);
        uint32_t written = 0;
        // The two functions count differently: the rebasing one returns just the indices it wrote,
        // while the appending one returns the new total. Subtracting the prefix length makes
        // written mean the same in both branches.
        if (c.rebase)
            written = CopyRebasedBatchIndices(batch.End(c.prefix.size()), c.source.data(), 0, uint32_t(c.source.size()), c.first, c.base,
                                              c.strip);
        else
            written =
                AppendBatchIndices(batch.storage.data(), uint32_t(c.prefix.size()), c.source.data(), uint32_t(c.source.size()), c.strip) -
                uint32_t(c.prefix.size());
        EXPECT_EQ(batch.storage[c.prefix.size() + written], 0xBEEF) << c.name << ": written past the count returned";
        // Seven fields separated by semicolons: operation, strip flag, prefix, source, first, base
        // and the indices written. The single quotes keep a shell from reading the semicolons as
        // command separators.
        command += " '" + std::string(c.rebase ? "rebase" : "append") + ";" + (c.strip ? "1" : "0") + ";" + Csv(c.prefix) + ";" +
                   Csv(c.source) + ";" + std::to_string(c.first) + ";" + std::to_string(c.base) + ";" +
                   Csv(batch.Written(c.prefix.size(), written)) + "'";
        names.push_back(c.name);
    }
    const std::string output = test::CommandOutput(command);
    size_t at = 0;
    for (const std::string& name : names)
    {
        const size_t end = output.find('\n', at);
        // This has to stop the test: npos + 1 wraps to 0, so going on would read the output again
        // from its start.
        ASSERT_NE(end, std::string::npos) << "the reference printed too little: " << output;
        EXPECT_EQ(output.substr(at, end - at), "ok") << name;
        at = end + 1;
    }
}

// Joining a strip to a non-empty batch costs two linking indices, and an odd strip one more to
// keep the count even. Five indices therefore take 8 places. AppendBatchIndices reports 4 + 8 =
// 12, and CopyRebasedBatchIndices reports 8 for the same place in the batch.
TEST(BatchCopy, AFiveIndexStripJoiningABatchAddsFivePlusTwoPlusOne)
{
    IndexBatch batch({0, 1, 2, 3});
    const Indices strip = {4, 5, 6, 7, 8};
    EXPECT_EQ(AppendBatchIndices(batch.storage.data(), 4, strip.data(), 5, true), 4u + 5 + 2 + 1);
    EXPECT_EQ(CopyRebasedBatchIndices(batch.End(4), strip.data(), 0, 5, 4, 4, true), 5u + 2 + 1);
}

TEST(BatchCopy, RebasingReadsFromTheByteOffset)
{
    const Indices source = {100, 101, 7, 8, 9};
    Indices out(3, 0);
    // The offset counts bytes, not indices: 2 * 2 = 4 bytes skip 100 and 101. Then 7, 8, 9 with
    // first 7 and base 1 become 1, 2, 3.
    ASSERT_EQ(CopyRebasedBatchIndices(out.data(), source.data(), 2 * sizeof(uint16_t), 3, 7, 1, false), 3u);
    EXPECT_EQ(out, (Indices{1, 2, 3}));
}

// Indices that would wrap are refused whole: nothing is written, the caller leaves the mesh out.
TEST(BatchCopy, RebasedIndicesOutsideSixteenBitsAreRefusedUnwritten)
{
    test::LogCapture log;
    const struct
    {
        // The first case overflows at 65000 - 0 + 1000 = 66000, the second goes below zero at 2 -
        // 5 + 0 = -3. In the third, index 0 still fits as 65535 but index 1 would become 65536, so
        // the whole run must be checked before the first write.
        Indices source;
        uint32_t first;
        uint32_t base;
    } cases[] = {{{0, 1, 65000}, 0, 1000}, {{2, 3, 4}, 5, 0}, {{0, 1, 2}, 0, 65535}};
    for (const auto& c : cases)
    {
        Indices out(8, 0xBEEF);
        // Writing starts two elements in, so the comparison of the whole vector also catches a
        // write in front of the output.
        EXPECT_EQ(CopyRebasedBatchIndices(out.data() + 2, c.source.data(), 0, uint32_t(c.source.size()), c.first, c.base, true), 0u);
        EXPECT_EQ(out, Indices(8, 0xBEEF));
    }
    EXPECT_EQ(log.Records().size(), 3u);
    EXPECT_TRUE(log.Contains("16-bit range"));
}

// A source vertex of 48 bytes: position, normal, colour bytes, uv0, and a tangent.
struct SourceVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
    float tangent[4];
};
// 12 + 12 + 4 + 8 + 16 bytes with no padding. The offsets in MakeSource are written by hand and
// hold only for this layout.
static_assert(sizeof(SourceVertex) == 52);

// The result points into the caller's vector, which must outlive it and must not reallocate while
// it is in use.
DynamicBatchVertexSource MakeSource(const std::vector<SourceVertex>& vertices)
{
    DynamicBatchVertexSource source;
    source.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
    source.stride = sizeof(SourceVertex);
    source.vertexCount = uint32_t(vertices.size());
    source.channelMask = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0 |
                         kShaderChannelMaskTangent;
    const struct
    {
        int channel;
        uint8_t offset, format, dimension;
    } channels[] = {{kShaderChannelVertex, 0, kVertexFormatFloat, 3},
                    {kShaderChannelNormal, 12, kVertexFormatFloat, 3},
                    {kShaderChannelColor, 24, kVertexFormatColor, 4},
                    {kShaderChannelTexCoord0, 28, kVertexFormatFloat, 2},
                    {kShaderChannelTangent, 36, kVertexFormatFloat, 4}};
    for (const auto& c : channels)
    {
        source.channelOffsets[c.channel] = c.offset;
        source.channelFormats[c.channel] = c.format;
        source.channelDimensions[c.channel] = c.dimension;
    }
    return source;
}

std::vector<SourceVertex> ThreeVertices()
{
    std::vector<SourceVertex> vertices(3);
    for (int i = 0; i < 3; ++i)
    {
        // Position, first colour byte and uv depend on i, so a copy that starts at the wrong
        // vertex shows up in the values.
        SourceVertex& v = vertices[size_t(i)];
        v = SourceVertex{
            {float(i), float(2 * i), 1.0f}, {0.0f, 1.0f, 0.0f}, {uint8_t(10 + i), 20, 30, 40}, {0.5f * i, 0.25f}, {1, 0, 0, -1}};
    }
    return vertices;
}

TEST(BatchCopy, VerticesAreTransformedAndTheAskedChannelsCopied)
{
    const std::vector<SourceVertex> vertices = ThreeVertices();
    const DynamicBatchVertexSource source = MakeSource(vertices);
    // Scale x by 2, swap nothing else, translate by (10, 20, 30).
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Elements 12 to 14 hold the translation, as the matrix is stored column by column.
    matrix[0] = 2.0f;
    matrix[12] = 10.0f;
    matrix[13] = 20.0f;
    matrix[14] = 30.0f;

    // Position and uv0 only, from vertex 1 on: 3 + 2 floats per vertex.
    const uint32_t mask = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;
    ASSERT_EQ(GetBatchVertexStride(source, mask, kBatchVertexFlagsNone), 20u);
    std::vector<float> out(12, -7.0f);
    void* end = CopyBatchVertices(out.data(), matrix, source, 1, 2, mask, kBatchVertexFlagsNone, 0);
    EXPECT_EQ(end, static_cast<void*>(out.data() + 10));
    // Vertex 1 is (1, 2, 1), which gives (2 * 1 + 10, 2 + 20, 1 + 30) = (12, 22, 31), and its uv
    // is copied as it is. The last two floats keep their -7 and show that the copy ended after 2 *
    // 20 bytes.
    const std::vector<float> expected = {12, 22, 31, 0.5f, 0.25f, 14, 24, 31, 1.0f, 0.25f, -7, -7};
    EXPECT_EQ(out, expected);

    // With normal, colour and tangent: position, normal, colour and uv0 as one block, tangent.
    const uint32_t all = mask | kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTangent;
    ASSERT_EQ(GetBatchVertexStride(source, all, kBatchVertexFlagsNone), 52u);
    std::vector<uint8_t> bytes(52, 0);
    ASSERT_EQ(CopyBatchVertices(bytes.data(), matrix, source, 2, 1, all, kBatchVertexFlagsNone, 0), static_cast<void*>(bytes.data() + 52));
    // With all five channels asked for, the output has the layout of the source, so it can be read
    // back as a SourceVertex.
    SourceVertex written;
    std::memcpy(&written, bytes.data(), sizeof(written));
    EXPECT_EQ(written.position[0], 14.0f);
    EXPECT_EQ(written.normal[1], 1.0f);
    EXPECT_EQ(written.color[0], 12);
    EXPECT_EQ(written.uv[0], 1.0f);
    // The tangent (1, 0, 0) becomes 2 in x: scaled, neither normalised nor moved by the
    // translation. Its fourth component is carried over unchanged.
    EXPECT_EQ(written.tangent[0], 2.0f) << "tangents go through the matrix";
    EXPECT_EQ(written.tangent[3], -1.0f);
}

TEST(BatchCopy, AVertexRangePastTheSourceWritesNothing)
{
    const std::vector<SourceVertex> vertices = ThreeVertices();
    const DynamicBatchVertexSource source = MakeSource(vertices);
    Matrix4x4f identity;
    identity.SetIdentity();
    std::vector<float> out(20, -7.0f);
    // Two vertices from number 2 on would need a fourth, and there are three. The returned end
    // equals the start, which tells the caller that nothing was added.
    EXPECT_EQ(CopyBatchVertices(out.data(), identity, source, 2, 2, kShaderChannelMaskVertex, kBatchVertexFlagsNone, 0),
              static_cast<void*>(out.data()));
    EXPECT_EQ(out, std::vector<float>(20, -7.0f));
}

TEST(BatchCopy, TheDrawSourceCopyTakesReferencesOfItsOwn)
{
    MeshDrawSource source;
    source.sharedData = CreateMeshSharedData(kMemVertexData);
    source.buffers = CreateMeshBuffers(kMemVertexData);
    source.userValue = 3;
    ASSERT_NE(source.sharedData, nullptr);
    ASSERT_NE(source.buffers, nullptr);
    MeshDrawSource record;
    // The copy shares both objects instead of cloning them and takes its userValue from the last
    // argument, not from the source's 3.
    CopyMeshDrawSource(record, source, 77);
    EXPECT_EQ(record.sharedData, source.sharedData);
    EXPECT_EQ(record.buffers, source.buffers);
    EXPECT_EQ(record.userValue, 77u);
    EXPECT_EQ(source.sharedData->GetReferenceCount(), 2);
    EXPECT_EQ(source.buffers->GetReferenceCount(), 2);
    // The count falls back to 1, so releasing the record gives up only its own reference and the
    // source stays usable until its own Release.
    record.Release();
    EXPECT_EQ(source.sharedData->GetReferenceCount(), 1);
    source.Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
