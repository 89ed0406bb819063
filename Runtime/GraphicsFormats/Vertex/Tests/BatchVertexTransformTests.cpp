/*
 * Checks the batch vertex transform against a scalar reference and against values worked by hand.
 * The parameterised test builds random source vertices and a byte pattern for the channel block,
 * lets ReferenceBatch write the expected bytes from the layout rules, and compares them with the
 * kernel output for the four combinations of stored normal and tangent. Results with flag 0x10 are
 * compared within a tolerance, the rest byte for byte. The plain tests cover vertex sizes,
 * mirroring and a count of zero.
 */
#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A source vertex: position, normal, a gap, tangent, then padding bytes that must not leak
// into the output.
constexpr uint32_t kSourceStride = 52;
// The position takes bytes 0-11, the normal 12-23 and the tangent 28-43; bytes 24-27 and 44-51
// belong to no channel.
constexpr int kNormalOffset = 12;
constexpr int kTangentOffset = 28;
// Room for the largest channel block of the cases (seven words).
constexpr uint32_t kChannelStride = 28;
// Four different bytes, so a swapped or shifted colour shows.
constexpr uint32_t kColor = 0xA1B2C3D4u;

// A matrix with rotation, non-uniform scale, shear and translation, so that the inverse
// transpose differs from the 3x3 itself.
Matrix4x4f BatchTestMatrix()
{
    return Matrix4x4f(0.8f, -0.6f, 0.3f, 5.0f, 0.6f, 1.7f, -0.2f, -2.0f, -0.1f, 0.25f, 2.5f, 0.75f, 0.0f, 0.0f, 0.0f, 1.0f);
}

struct BatchSource
{
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> channels;
};

BatchSource MakeBatchSource(uint32_t count)
{
    // The seed is fixed; the reference reads the same buffer, so the exact values need not agree
    // between standard libraries.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    BatchSource source;
    source.vertices.resize(size_t(count) * kSourceStride);
    // Fills all 13 floats of a vertex, the gap and padding included, so a read from a wrong offset
    // gives a wrong number rather than a zero.
    for (size_t i = 0; i < source.vertices.size(); i += 4)
    {
        const float f = value(random);
        std::memcpy(&source.vertices[i], &f, 4);
    }
    // Tangent w: alternately +1 and -1, passed through as stored.
    for (uint32_t v = 0; v < count; ++v)
    {
        const float w = (v % 2) ? -1.0f : 1.0f;
        std::memcpy(&source.vertices[size_t(v) * kSourceStride + kTangentOffset + 12], &w, 4);
    }
    source.channels.resize(size_t(count) * kChannelStride);
    // Multiplying by an odd number modulo 256 gives 256 different bytes before the pattern
    // repeats, so words taken from a neighbouring place do not match.
    for (size_t i = 0; i < source.channels.size(); ++i)
        source.channels[i] = uint8_t(i * 7 + 3);
    return source;
}

float ReadBatchFloat(const uint8_t* at)
{
    float f;
    std::memcpy(&f, at, 4);
    return f;
}

// The expected output written from the rules directly: scalar arithmetic in the stated
// order, the normal matrix's inverse from Eigen.
std::vector<uint8_t> ReferenceBatch(const Matrix4x4f& m, const BatchSource& source, uint32_t count, bool normal, bool tangent,
                                    uint32_t channelBytes, uint32_t flags)
{
    const bool extended = (flags & 0x0F) != 0;
    float n[3][3];
    // n transforms normals: the matrix's 3x3 as it is, or its inverse transpose with 0x10.
    // Tangents and positions keep using m.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            n[r][c] = m.Get(r, c);
    if (flags & 0x10)
    {
        Eigen::Matrix3f e;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                e(r, c) = m.Get(r, c);
        const Eigen::Matrix3f it = e.inverse().transpose();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                n[r][c] = it(r, c);
    }
    // Mirroring scales columns 0 and 1 for the position alone, so the translation and the
    // directions keep their signs.
    const float sx = (flags & 0x40) ? -1.0f : 1.0f;
    const float sy = (flags & 0x80) ? -1.0f : 1.0f;
    const float sign = (flags & 0x20) ? -1.0f : 1.0f;

    std::vector<uint8_t> out;
    auto put = [&out](float f) {
        uint8_t bytes[4];
        std::memcpy(bytes, &f, 4);
        out.insert(out.end(), bytes, bytes + 4);
    };
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* s = source.vertices.data() + size_t(v) * kSourceStride;
        const float x = ReadBatchFloat(s), y = ReadBatchFloat(s + 4), z = ReadBatchFloat(s + 8);
        // The parentheses fix the order of the additions. Float addition is not associative, so
        // another grouping could differ in the last bit and fail the exact comparison.
        for (int r = 0; r < 3; ++r)
            put(((x * (m.Get(r, 0) * sx) + y * (m.Get(r, 1) * sy)) + z * m.Get(r, 2)) + m.Get(r, 3));
        if (normal)
        {
            const uint8_t* a = s + kNormalOffset;
            for (int r = 0; r < 3; ++r)
                put((ReadBatchFloat(a) * n[r][0] + ReadBatchFloat(a + 4) * n[r][1]) + ReadBatchFloat(a + 8) * n[r][2]);
        }
        else if (extended && (flags & 0x01))
        {
            // This is column 2 of n, so a made-up normal also follows the inverse transpose under
            // 0x10; it is not normalised.
            for (int r = 0; r < 3; ++r)
                put(sign * n[r][2]);
        }
        if (extended && (flags & 0x02))
        {
            uint8_t bytes[4];
            std::memcpy(bytes, &kColor, 4);
            out.insert(out.end(), bytes, bytes + 4);
        }
        if (channelBytes)
        {
            const uint8_t* c = source.channels.data() + size_t(v) * kChannelStride;
            // Integer division drops a partial word: of 6 bytes, 4 are copied.
            out.insert(out.end(), c, c + channelBytes / 4 * 4);
        }
        if (extended && (flags & 0x04))
        {
            put(0.0f);
            put(0.0f);
        }
        if (tangent)
        {
            const uint8_t* a = s + kTangentOffset;
            for (int r = 0; r < 3; ++r)
                put((ReadBatchFloat(a) * m.Get(r, 0) + ReadBatchFloat(a + 4) * m.Get(r, 1)) + ReadBatchFloat(a + 8) * m.Get(r, 2));
            put(ReadBatchFloat(a + 12));
        }
        else if (extended && (flags & 0x08))
        {
            // Column 0 of the matrix itself; 0x20 changes only w here, while it flips the whole
            // made-up normal.
            for (int r = 0; r < 3; ++r)
                put(m.Get(r, 0));
            put(sign);
        }
    }
    return out;
}

struct BatchCase
{
    uint32_t flags;
    uint32_t channelBytes; // 0: no channel block
};

class BatchVertexTransformTest : public ::testing::TestWithParam<BatchCase>
{
};

// Every kernel (source with or without normal and tangent) under each flag set, against the
// rules written out in the reference. Flags 0x10 compare within 1e-5 of Eigen's inverse;
// everything else bit for bit.
TEST_P(BatchVertexTransformTest, MatchesReferenceForEverySourceShape)
{
    const BatchCase c = GetParam();
    const Matrix4x4f m = BatchTestMatrix();
    constexpr uint32_t kCount = 37;
    const BatchSource source = MakeBatchSource(kCount);
    // Bit 0 of shape stands for a stored normal, bit 1 for a stored tangent.
    for (int shape = 0; shape < 4; ++shape)
    {
        const bool normal = shape & 1;
        const bool tangent = shape & 2;
        SCOPED_TRACE("normal " + std::to_string(normal) + " tangent " + std::to_string(tangent));
        const std::vector<uint8_t> expected = ReferenceBatch(m, source, kCount, normal, tangent, c.channelBytes, c.flags);
        const uint32_t vertexSize =
            GetBatchVertexSize(normal, tangent, c.channelBytes != 0, c.channelBytes, static_cast<BatchVertexFlags>(c.flags));
        // A size mismatch stops the test here, before the kernel writes into a buffer sized from
        // the reference.
        ASSERT_EQ(expected.size(), size_t(vertexSize) * kCount);

        std::vector<uint8_t> out(expected.size() + 64, 0xEE);
        void* end =
            TransformVerticesForBatch(out.data(), m, kCount, source.vertices.data(), normal ? kNormalOffset : -1,
                                      tangent ? kTangentOffset : -1, kSourceStride, c.channelBytes ? source.channels.data() : nullptr,
                                      kChannelStride, c.channelBytes, static_cast<BatchVertexFlags>(c.flags), kColor);
        ASSERT_EQ(static_cast<uint8_t*>(end), out.data() + expected.size());
        for (size_t i = expected.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "byte " << i << " past the output";
        if (c.flags & 0x10)
        {
            for (size_t i = 0; i < expected.size(); i += 4)
            {
                // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-5 for
                // 0.5, 5e-5 for 5.
                const float want = ReadBatchFloat(&expected[i]);
                const float got = ReadBatchFloat(&out[i]);
                ASSERT_NEAR(got, want, 1e-5f * std::max(1.0f, std::fabs(want))) << "at byte " << i;
            }
        }
        else
        {
            // Comparing bytes tells -0 from +0 and also suits colour and channel words, which are
            // not meant as floats.
            for (size_t i = 0; i < expected.size(); i += 4)
                ASSERT_EQ(std::memcmp(&expected[i], &out[i], 4), 0) << "at byte " << i << " of vertex size " << vertexSize << ": "
                                                                    << ReadBatchFloat(&out[i]) << " vs " << ReadBatchFloat(&expected[i]);
        }
    }
}

// The block sizes cover one to seven whole words, and 6 bytes also a partial word. 0x09, 0x29 and
// 0x39 make up a normal and a tangent plainly, then negated, then negated with the inverse
// transpose.
INSTANTIATE_TEST_SUITE_P(Flags, BatchVertexTransformTest,
                         ::testing::Values(BatchCase{0x00, 0}, BatchCase{0x00, 8}, BatchCase{0x01, 0}, BatchCase{0x02, 0},
                                           BatchCase{0x04, 0}, BatchCase{0x08, 0}, BatchCase{0x0F, 8}, BatchCase{0x0F, 6},
                                           BatchCase{0x09, 0}, BatchCase{0x29, 0}, BatchCase{0x11, 0}, BatchCase{0x10, 0},
                                           BatchCase{0x39, 4}, BatchCase{0x40, 0}, BatchCase{0x80, 0}, BatchCase{0xC0, 0},
                                           BatchCase{0xCF, 8}, BatchCase{0xF0, 0}, BatchCase{0xFF, 6}, BatchCase{0x20, 0},
                                           BatchCase{0x00, 12}, BatchCase{0x00, 16}, BatchCase{0x00, 20}, BatchCase{0x0F, 24},
                                           BatchCase{0x00, 28}));

// Without one of 0x01-0x08 nothing is made up, whatever 0x20 says: the plain kernels run.
TEST(BatchVertexTransform, PlainKernelsIgnoreMadeUpSignAndWriteOnlyPosition)
{
    // Position alone is 12 bytes. Colour adds 4, and a stored normal together with 0x01 adds 12
    // once, not twice. In the last case 7 channel bytes count as one word of 4, next to a made-up
    // normal of 12 and a stored tangent of 16.
    EXPECT_EQ(GetBatchVertexSize(false, false, false, 0, static_cast<BatchVertexFlags>(0x20 | 0x10 | 0xC0)), 12u);
    EXPECT_EQ(GetBatchVertexSize(false, false, false, 0, static_cast<BatchVertexFlags>(0x02)), 16u);
    EXPECT_EQ(GetBatchVertexSize(true, false, false, 0, static_cast<BatchVertexFlags>(0x01)), 24u);
    EXPECT_EQ(GetBatchVertexSize(false, true, true, 7, static_cast<BatchVertexFlags>(0x0F)), 12 + 12 + 4 + 4 + 8 + 16u);
}

// Worked by hand: a translation by (1, 2, 3), mirrored in x, y or both; the normal is
// transformed by the unmirrored matrix (here unchanged).
TEST(BatchVertexTransform, MirrorFlipsPositionsOnly)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    const float source[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.6f, 0.8f};
    // With 0x40 x becomes 1 * -1 + 1 = 0, and with 0x80 y becomes 1 * -1 + 2 = 1. These small
    // integers are exact in float, so plain equality holds.
    struct
    {
        uint32_t flags;
        float position[3];
    } cases[] = {{0x00, {2, 3, 4}}, {0x40, {0, 3, 4}}, {0x80, {2, 1, 4}}, {0xC0, {0, 1, 4}}};
    for (const auto& c : cases)
    {
        float out[6];
        TransformVerticesForBatch(out, m, 1, source, 12, -1, 24, nullptr, 0, 0, static_cast<BatchVertexFlags>(c.flags), 0);
        EXPECT_EQ(out[0], c.position[0]) << c.flags;
        EXPECT_EQ(out[1], c.position[1]) << c.flags;
        EXPECT_EQ(out[2], c.position[2]) << c.flags;
        EXPECT_EQ(out[3], 0.0f);
        EXPECT_EQ(out[4], 0.6f);
        EXPECT_EQ(out[5], 0.8f);
    }
}

TEST(BatchVertexTransform, ZeroVerticesWritesNothing)
{
    uint8_t out[32];
    std::memset(out, 0x5A, sizeof(out));
    const float source[3] = {1, 2, 3};
    // Flags 0x0F ask for each made-up channel and the colour, yet with no vertices the destination
    // comes back unmoved.
    EXPECT_EQ(TransformVerticesForBatch(out, BatchTestMatrix(), 0, source, -1, -1, 12, nullptr, 0, 0, static_cast<BatchVertexFlags>(0x0F),
                                        kColor),
              out);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0x5A);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
