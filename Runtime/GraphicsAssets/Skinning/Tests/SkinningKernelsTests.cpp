/*
 * Checks SkinVertices for one, two and four bones per vertex over many vertex layouts. SkinFixture
 * makes random vertices, influences and matrices from a seed and runs the kernel on whatever
 * arrays it is handed; the Reference functions compute the same result in plain scalar code, down
 * to the bytes between attributes. That result is compared bit for bit, Eigen gives a second
 * answer within a tolerance, and guarded pages catch accesses past the end. WindowFixture serves
 * the small cases on weights, NaN and bone indices with one vertex.
 */
#include "Runtime/GraphicsAssets/Skinning/SkinningKernels.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct SkinLayout
{
    int32_t stride;
    bool normals;
    bool tangents;
    int32_t normalOffset;
    int32_t tangentOffset;
};

// Stream-0 layouts of each stride: positions alone, with normals, with both, and tangents
// without normals (the position-only kernel).
std::vector<SkinLayout> LayoutsForStride(int32_t stride)
{
    std::vector<SkinLayout> layouts{{stride, false, false, 0, 0}};
    if (stride >= 24)
        layouts.push_back({stride, true, false, 12, 0});
    // The tangent takes the last 16 bytes. At stride 40 it follows the normal directly at 24; at
    // stride 48 it starts at 32 and leaves 8 bytes between the two attributes.
    if (stride >= 40)
        layouts.push_back({stride, true, true, 12, stride - 16});
    if (stride >= 28)
        layouts.push_back({stride, false, true, 0, 12});
    return layouts;
}

// One bone is a lone 32-bit index. Two and four bones store their float weights first and then as
// many indices: 2 * 4 + 2 * 4 = 16 and 4 * 4 + 4 * 4 = 32 bytes.
size_t InfluenceStride(int bones) { return bones == 1 ? 4 : (bones == 2 ? 16 : 32); }

struct SkinFixture
{
    int bones = 4;
    int boneCount = 5;
    uint32_t count = 0;
    SkinLayout layout{};
    std::vector<uint8_t> source;
    std::vector<uint8_t> influences;
    std::vector<Matrix4x4f> matrices;

    SkinFixture(int bonesPerVertex, uint32_t vertexCount, const SkinLayout& l, uint32_t seed)
        : bones(bonesPerVertex)
        , count(vertexCount)
        , layout(l)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> weight(0.0f, 0.7f);
        source.resize(size_t(count) * layout.stride);
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = unit(random);
            std::memcpy(&source[i], &f, 4);
        }
        influences.resize(count * InfluenceStride(bones));
        for (uint32_t v = 0; v < count; ++v)
        {
            uint8_t* at = influences.data() + v * InfluenceStride(bones);
            if (bones == 1)
            {
                const int32_t index = int32_t(random() % boneCount);
                std::memcpy(at, &index, 4);
                continue;
            }
            for (int k = 0; k < bones; ++k)
            {
                // Weights are drawn one by one and not scaled to sum to 1, so a kernel that
                // normalised them would not match the reference.
                const float w = weight(random);
                const int32_t index = int32_t(random() % boneCount);
                std::memcpy(at + 4 * k, &w, 4);
                std::memcpy(at + 4 * bones + 4 * k, &index, 4);
            }
        }
        matrices.resize(boneCount);
        for (Matrix4x4f& m : matrices)
        {
            for (int i = 0; i < 16; ++i)
                m.m_Data[i] = unit(random) * (i >= 12 ? 2.0f : 1.0f);
            // Elements 3, 7, 11 and 15 form the bottom row of a matrix stored by columns. Setting
            // them to 0, 0, 0, 1 keeps it affine, with the translation in 12 to 14.
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
            m.m_Data[15] = 1.0f;
        }
    }

    // The arrays come in as arguments, so a test can pass copies placed elsewhere, as the guarded
    // test does. They must have the sizes of the fixture's own vectors.
    void Skin(const void* src, const void* infl, void* out) const
    {
        SkinningRecord r;
        r.bonesPerVertex = bones;
        r.boneInfluences = infl;
        r.boneCount = boneCount;
        r.sourceVertices = src;
        r.outputVertices = out;
        r.sourceStride = r.outputStride = layout.stride;
        r.normalOffset = layout.normalOffset;
        r.tangentOffset = layout.tangentOffset;
        r.hasNormals = layout.normals;
        r.hasTangents = layout.tangents;
        r.vertexCount = int32_t(count);
        r.boneMatrices = const_cast<Matrix4x4f*>(matrices.data());
        SkinVertices(r);
    }
};

float ReadSkinFloat(const uint8_t* at)
{
    float f;
    std::memcpy(&f, at, 4);
    return f;
}

// The blend and the transforms written out component by component in the stated order.
void ReferenceBlend(const SkinFixture& f, uint32_t v, float b[16])
{
    const uint8_t* at = f.influences.data() + v * InfluenceStride(f.bones);
    if (f.bones == 1)
    {
        // A single bone has no weight: its matrix is used as it is, without a multiplication.
        int32_t index;
        std::memcpy(&index, at, 4);
        std::memcpy(b, f.matrices[index].m_Data, 64);
        return;
    }
    for (int e = 0; e < 16; ++e)
    {
        float sum = 0.0f;
        for (int k = 0; k < f.bones; ++k)
        {
            int32_t index;
            std::memcpy(&index, at + 4 * f.bones + 4 * k, 4);
            const float term = f.matrices[index].m_Data[e] * ReadSkinFloat(at + 4 * k);
            // The sum starts with the first term itself, because 0.0f + -0.0f is +0.0f and would
            // lose a sign bit that the byte comparison sees.
            sum = k == 0 ? term : sum + term;
        }
        b[e] = sum;
    }
}

// Transforms three floats and passes the fourth through unchanged. For a tangent that is its w;
// for a position or normal it is whatever float comes next in the stream. Directions leave out the
// translation.
void ReferenceWindow(const float b[16], const uint8_t* from, uint8_t* to, bool translate)
{
    float v[4];
    std::memcpy(v, from, 16);
    float r[4];
    for (int c = 0; c < 3; ++c)
    {
        // The brackets fix the order of the additions. Another order can round differently and
        // break the bitwise match.
        r[c] = (v[0] * b[c] + v[1] * b[4 + c]) + v[2] * b[8 + c];
        if (translate)
            r[c] = r[c] + b[12 + c];
    }
    r[3] = v[3];
    std::memcpy(to, r, 16);
}

// Expected output over an output array first filled with `fill`.
std::vector<uint8_t> ReferenceSkin(const SkinFixture& f, uint8_t fill)
{
    const size_t stride = f.layout.stride;
    std::vector<uint8_t> out(f.count * stride, fill);
    for (uint32_t v = 0; v < f.count; ++v)
    {
        float b[16];
        ReferenceBlend(f, v, b);
        const bool last = v + 1 == f.count;
        // A vertex reads 16-byte windows that may reach into the next one; the last reads a
        // copy of itself followed by zeros and writes into a copy of its source bytes.
        std::vector<uint8_t> from(stride + 32, 0);
        std::memcpy(from.data(), f.source.data() + v * stride, last ? stride : std::min(stride + 32, f.source.size() - v * stride));
        std::vector<uint8_t> to(stride + 32, 0);
        // Bytes that no window covers therefore differ by vertex. At stride 48 with normals and
        // tangents the windows cover 0 to 27 and 32 to 47, so bytes 28 to 31 keep the fill in
        // earlier vertices but hold source bytes in the last one.
        if (last)
            std::memcpy(to.data(), from.data(), to.size());
        else
            std::memcpy(to.data(), out.data() + v * stride, std::min(stride + 32, out.size() - v * stride));
        // The order matters because windows overlap. The position window covers bytes 0 to 15 and
        // puts the source's normal x back at 12; the normal window, starting at 12, then replaces
        // it with the turned value. The normal's fourth float gives way to the tangent in the same
        // manner at stride 40.
        ReferenceWindow(b, from.data(), to.data(), true);
        if (f.layout.normals)
            ReferenceWindow(b, from.data() + f.layout.normalOffset, to.data() + f.layout.normalOffset, false);
        if (f.layout.normals && f.layout.tangents)
            ReferenceWindow(b, from.data() + f.layout.tangentOffset, to.data() + f.layout.tangentOffset, false);
        // Without normals the tangent is copied and not turned.
        if (!f.layout.normals && f.layout.tangents)
            std::memcpy(to.data() + f.layout.tangentOffset, from.data() + f.layout.tangentOffset, 16);
        // A write can spill into the next vertex: at stride 12 the 16-byte position window changes
        // its first 4 bytes. Going upwards through the vertices lets the next one overwrite them.
        std::memcpy(out.data() + v * stride, to.data(), last ? stride : std::min(stride + 32, out.size() - v * stride));
    }
    return out;
}

std::string SkinCaseName(int bones, const SkinLayout& l, uint32_t count)
{
    return std::to_string(bones) + " bones, stride " + std::to_string(l.stride) + (l.normals ? " N" : "") + (l.tangents ? " T" : "") +
           ", " + std::to_string(count) + " vertices";
}

// Every kernel at every stride and a run of counts, bit for bit against the reference (the
// build keeps multiplies and adds unfused on both sides).
TEST(SkinningKernels, MatchScalarReferenceBitForBit)
{
    // Count 0 must write nothing, 1 has only the specially handled last vertex, 2 adds one
    // ordinary vertex before it, and 1000 gives a long run.
    for (int bones : {1, 2, 4})
        for (int32_t stride : {12, 24, 28, 40, 48})
            for (const SkinLayout& layout : LayoutsForStride(stride))
                for (uint32_t count : {0u, 1u, 2u, 1000u})
                {
                    SCOPED_TRACE(SkinCaseName(bones, layout, count));
                    const SkinFixture f(bones, count, layout, count * 31 + stride + bones);
                    // Kernel output and reference start from the same 0xCD fill, so bytes left
                    // alone compare equal and a stray write shows.
                    std::vector<uint8_t> out(f.count * stride, 0xCD);
                    f.Skin(f.source.data(), f.influences.data(), out.data());
                    const std::vector<uint8_t> expected = ReferenceSkin(f, 0xCD);
                    ASSERT_EQ(out.size(), expected.size());
                    for (size_t i = 0; i < out.size(); ++i)
                        ASSERT_EQ(out[i], expected[i]) << "byte " << i << " (vertex " << i / stride << ", offset " << i % stride << ")";
                }
}

// Independently of the operation order: Eigen blends the matrices and transforms.
TEST(SkinningKernels, AgreeWithEigenBlendThenTransform)
{
    for (int bones : {1, 2, 4})
    {
        const SkinLayout layout{40, true, true, 12, 24};
        const SkinFixture f(bones, 257, layout, 99 + bones);
        std::vector<uint8_t> out(f.count * 40);
        f.Skin(f.source.data(), f.influences.data(), out.data());
        for (uint32_t v = 0; v < f.count; ++v)
        {
            const uint8_t* at = f.influences.data() + v * InfluenceStride(bones);
            Eigen::Matrix4f blended = Eigen::Matrix4f::Zero();
            for (int k = 0; k < bones; ++k)
            {
                int32_t index;
                std::memcpy(&index, at + (bones == 1 ? 0 : 4 * bones + 4 * k), 4);
                const float w = bones == 1 ? 1.0f : ReadSkinFloat(at + 4 * k);
                // Eigen's matrices are stored by columns by default, as m_Data is, so the map
                // needs no transpose.
                blended += w * Eigen::Map<const Eigen::Matrix4f>(f.matrices[index].m_Data);
            }
            const float* s = reinterpret_cast<const float*>(f.source.data() + v * 40);
            const float* o = reinterpret_cast<const float*>(out.data() + v * 40);
            const Eigen::Vector4f p = blended * Eigen::Vector4f(s[0], s[1], s[2], 1.0f);
            // Normals go through the blended 3x3 part as they are, with no inverse transpose and
            // no scaling back to unit length.
            const Eigen::Vector3f n = blended.topLeftCorner<3, 3>() * Eigen::Vector3f(s[3], s[4], s[5]);
            const Eigen::Vector3f t = blended.topLeftCorner<3, 3>() * Eigen::Vector3f(s[6], s[7], s[8]);
            for (int c = 0; c < 3; ++c)
            {
                ASSERT_NEAR(o[c], p[c], 1e-5f) << "vertex " << v;
                ASSERT_NEAR(o[3 + c], n[c], 1e-5f) << "vertex " << v;
                ASSERT_NEAR(o[6 + c], t[c], 1e-5f) << "vertex " << v;
            }
            ASSERT_EQ(std::memcmp(&o[9], &s[9], 4), 0) << "tangent w of vertex " << v;
        }
    }
}

// An array whose last byte is the last byte before a PROT_NONE page.
class GuardedSkinArray
{
public:
    explicit GuardedSkinArray(size_t bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Data pages rounded up, plus one guard page. With pages of 4096 bytes, an array of 5000
        // needs 2 + 1 pages and starts at 8192 - 5000 = 3192, which puts its end exactly on the
        // guard.
        m_Pages = (bytes + page - 1) / page + 1;
        m_Base = static_cast<uint8_t*>(mmap(nullptr, m_Pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_Base + (m_Pages - 1) * page, page, PROT_NONE);
        m_Data = m_Base + (m_Pages - 1) * page - bytes;
        m_Page = page;
    }
    ~GuardedSkinArray() { munmap(m_Base, m_Pages * m_Page); }
    uint8_t* data() { return m_Data; }

private:
    // Start of the mapping, kept beside m_Data because munmap needs the page-aligned address.
    uint8_t* m_Base = nullptr;
    uint8_t* m_Data = nullptr;
    size_t m_Pages = 0;
    size_t m_Page = 0;
};

// Source, influences and output each end at a page that cannot be touched: any load or store
// past an array faults.
TEST(SkinningKernels, NeverTouchBytesPastTheirArrays)
{
    // Strides go from 12 to 64 in steps of 4 and then through 101, 138, 175, 212 and 249, so some
    // are not multiples of 4 and leave vertices unaligned.
    for (int bones : {1, 2, 4})
        for (int32_t stride = 12; stride <= 255; stride += (stride < 64 ? 4 : 37))
            for (const SkinLayout& layout : LayoutsForStride(stride))
                for (uint32_t count : {1u, 3u})
                {
                    SCOPED_TRACE(SkinCaseName(bones, layout, count));
                    const SkinFixture f(bones, count, layout, 7);
                    GuardedSkinArray source(f.source.size()), influences(f.influences.size()), output(f.source.size());
                    std::memcpy(source.data(), f.source.data(), f.source.size());
                    std::memcpy(influences.data(), f.influences.data(), f.influences.size());
                    std::memset(output.data(), 0xCD, f.source.size());
                    f.Skin(source.data(), influences.data(), output.data());
                    const std::vector<uint8_t> expected = ReferenceSkin(f, 0xCD);
                    ASSERT_EQ(std::memcmp(output.data(), expected.data(), expected.size()), 0);
                }
}

// One vertex, two or four equal bones: what the fourth components, the weights and a NaN
// behind a zero weight do.
struct WindowFixture
{
    alignas(64) Matrix4x4f matrices[4];
    float vertex[10] = {1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    float output[10] = {};
    // The default weights sum to 0.5, and the last two bones have weight 0 but valid indices.
    BoneWeights4 influence{{0.25f, 0.25f, 0.0f, 0.0f}, {0, 1, 2, 3}};

    WindowFixture()
    {
        for (Matrix4x4f& m : matrices)
            m.SetTranslate(Vector3f(10.0f, 20.0f, 30.0f));
    }
    void Skin()
    {
        SkinningRecord r;
        r.bonesPerVertex = 4;
        r.boneInfluences = &influence;
        r.boneCount = 4;
        r.sourceVertices = vertex;
        r.outputVertices = output;
        r.sourceStride = r.outputStride = 40;
        r.normalOffset = 12;
        r.tangentOffset = 24;
        r.hasNormals = r.hasTangents = 1;
        r.vertexCount = 1;
        r.boneMatrices = matrices;
        SkinVertices(r);
    }
};

TEST(SkinningKernels, WeightsAreUsedAsStored)
{
    WindowFixture f;
    f.Skin();
    // Weights summing to 0.5 halve the translated position and the directions.
    EXPECT_EQ(f.output[0], 5.5f);
    EXPECT_EQ(f.output[1], 11.0f);
    EXPECT_EQ(f.output[2], 16.5f);
    EXPECT_EQ(f.output[4], 0.5f);
    EXPECT_EQ(f.output[6], 0.5f);
    EXPECT_EQ(f.output[9], -1.0f) << "tangent handedness kept";
}

TEST(SkinningKernels, ZeroWeightStillReadsItsMatrix)
{
    WindowFixture f;
    // Bone 3 has weight 0, but 0 * NaN is NaN and spreads through the blended sum. A kernel that
    // skipped zero weights would give 5.5 here instead.
    f.matrices[3].m_Data[12] = std::numeric_limits<float>::quiet_NaN();
    f.Skin();
    EXPECT_TRUE(std::isnan(f.output[0]));
    EXPECT_EQ(f.output[4], 0.5f) << "the NaN is in the translation, directions stay finite";
}

TEST(SkinningKernels, UnsupportedBoneCountsDeformNothing)
{
    for (int bones : {0, 3, 5, -1})
    {
        WindowFixture f;
        std::memset(f.output, 0x7F, sizeof(f.output));
        SkinningRecord r;
        r.bonesPerVertex = bones;
        r.boneInfluences = &f.influence;
        r.boneCount = 4;
        r.sourceVertices = f.vertex;
        r.outputVertices = f.output;
        r.sourceStride = r.outputStride = 40;
        r.vertexCount = 1;
        r.boneMatrices = f.matrices;
        SkinVertices(r);
        // The bits are compared, so the check does not depend on how the fill reads as a float.
        for (float value : f.output)
            EXPECT_EQ(std::bit_cast<uint32_t>(value), 0x7F7F7F7Fu) << bones;
    }
}

// Bone indices out of range read the last bone rather than memory past the pose.
TEST(SkinningKernels, OutOfRangeBoneIndexReadsLastBone)
{
    WindowFixture f;
    f.matrices[3].SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    // Index 1000 with four bones has to end at bone 3, giving 1 + 100 = 101. Falling back to bone
    // 0 would give 11.
    f.influence = BoneWeights4{{1.0f, 0.0f, 0.0f, 0.0f}, {1000, 0, 0, 0}};
    f.Skin();
    EXPECT_EQ(f.output[0], 101.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
