// GPU skinning through transform feedback on llvmpipe, switched on through the capability the
// set-up leaves off: the captured vertices against CPU skinning in double, for 1, 2 and 4
// bones, normals and tangents on and off, and each bone-matrix storage kind (forced through
// the capability values that choose it); the program cache by key; an empty flush; and every
// generated text compiled and linked by the driver.
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A small deterministic sequence in [-1, 1).
struct Sequence
{
    // The fixed seed gives the same matrices, vertices and weights on each run, so a failing
    // vertex can be reproduced.
    uint32_t state = 12345;
    double Next()
    {
        // The unsigned product wraps modulo 2^32, which is well defined. The top 24 bits divided
        // by 2^23 lie in [0, 2), and subtracting 1 shifts them to [-1, 1). The low 8 bits, the
        // least random of such a generator, are dropped.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

struct Affine
{
    // Indexed as row, then column: columns 0 to 2 are the linear part and column 3 the
    // translation. The last row (0, 0, 0, 1) is implied and is only written out in SetPoses.
    double m[3][4];
};

// Counts across all tests and is not reset, so SetPoses compares it with the value it had just
// before the update.
int g_ReleasedPoses = 0;
// Only counts. The record it is handed is a local of SetPoses, so there is nothing to free.
void CountRelease(const SkinBonePoses*) { ++g_ReleasedPoses; }

struct SkinningCase
{
    // Influences per vertex, 1, 2 or 4; the size of the skeleton is separate and fixed at 20 in
    // RunCase.
    uint32_t bones;
    bool normals;
    bool tangents;
    // The storage RunCase forces through ForceStorage and then checks that the pose buffer really
    // uses.
    BoneMatrixStorageKind kind;
};

class TransformFeedbackSkinningTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before the context is used.
        if (HasFatalFailure())
            return;
        if (Level().es && Level().major == 2)
            GTEST_SKIP() << "no transform feedback on ES 2.0";
        // Saved before the capability is switched on, so that TearDown puts back what the base
        // set-up detected.
        m_Saved = GLCaps();
        GLCaps().hasTransformFeedbackSkinning = true;
    }
    void TearDown() override
    {
        // There is no device when the base set-up did not get that far, and then nothing below was
        // created either.
        if (m_Device != nullptr)
        {
            for (GpuSkinningData* poses : m_Poses)
                m_Device->DeleteGpuSkinningData(poses);
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            // Drops the cached programs while the context still exists. The tests that count
            // cached programs rely on starting from an empty cache.
            ReleaseTransformFeedbackSkinning(Api());
            GLCaps() = m_Saved;
        }
        GLDeviceTest::TearDown();
    }

    // The fixture owns the buffer and deletes it in TearDown. Null data makes a buffer without
    // initial contents, which is how the capture destinations are made.
    GfxBuffer* MakeBuffer(const void* data, size_t size, int stride, BufferModeGLES mode)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = mode;
        desc.stride = stride;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    GpuSkinningData* MakePoses(const std::vector<Affine>& bones)
    {
        GpuSkinningData* poses = m_Device->CreateGpuSkinningData();
        // A function that returns a value cannot use the ASSERT macros, so a missing pose buffer
        // is only recorded as a failure here.
        EXPECT_NE(poses, nullptr);
        m_Poses.push_back(poses);
        SetPoses(poses, bones);
        return poses;
    }
    // Uploads a new set of bones into an existing pose buffer. The tests call it repeatedly on the
    // same object to watch its capacity and storage change.
    void SetPoses(GpuSkinningData* poses, const std::vector<Affine>& bones)
    {
        std::vector<Matrix4x4f> matrices(bones.size());
        for (size_t b = 0; b < bones.size(); ++b)
        {
            Matrix4x4f& out = matrices[b];
            for (int column = 0; column < 4; ++column)
            {
                // Matrix4x4f is filled column by column: m[1][3], the y translation, lands in
                // element 3 * 4 + 1 = 13.
                for (int row = 0; row < 3; ++row)
                    out[column * 4 + row] = float(bones[b].m[row][column]);
                // The bottom row of an affine matrix: 0, 0, 0, then 1 in element 15.
                out[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
            }
        }
        // The record and its matrices live on this stack frame, so the device must have finished
        // with both by the time the update returns. The release count checked below confirms that
        // it gave the record back within the call.
        SkinBonePoses record;
        record.matrices = matrices.data();
        record.boneCount = uint32_t(matrices.size());
        record.release = &CountRelease;
        const int released = g_ReleasedPoses;
        m_Device->UpdateSkinBonePoses(poses, &record);
        EXPECT_EQ(g_ReleasedPoses, released + 1) << "the record is given back";
    }

    // Copies captured vertices back to the CPU. A buffer without storage or a failed map leaves
    // the -999 fill in place, so the caller's comparison fails instead of reading memory that is
    // not there.
    std::vector<float> ReadFloats(GfxBuffer* buffer, size_t count)
    {
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->buffer;
        std::vector<float> values(count, -999.0f);
        if (data == nullptr)
            return values;
        const void* mapped = data->Map(0, count * 4, GL_MAP_READ_BIT);
        if (mapped != nullptr)
        {
            std::memcpy(values.data(), mapped, count * 4);
            // Only a successful map is undone; the values have been copied out by then, as the
            // mapped pointer ends here.
            data->Unmap();
        }
        return values;
    }

    // The capability values that choose each storage kind for small capacities.
    void ForceStorage(BoneMatrixStorageKind kind)
    {
        // With 40 components the limit is (40 / 4 - 10) / 3 = 0 bones, so no capacity fits a
        // uniform array and the choice moves on to the other two kinds. Starting from m_Saved
        // makes each call independent of the one before.
        GLCaps().maxVertexUniformComponents = kind == kBoneMatrixUniformArray ? m_Saved.maxVertexUniformComponents : 40;
        // With uniform arrays ruled out, turning uniform buffers off as well leaves only the
        // texture.
        GLCaps().hasUniformBuffers = kind != kBoneMatrixTexture && m_Saved.hasUniformBuffers;
        GLCaps().maxUniformBlockSize = m_Saved.maxUniformBlockSize;
    }

    void RunCase(const SkinningCase& c);

    GraphicsCapabilitiesGL m_Saved;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GpuSkinningData*> m_Poses;
};

// Builds random bones, vertices and influences, skins them once on the GPU, then repeats the blend
// in double from the same floats and compares component by component. Its ASSERTs return from this
// function only, so the caller has to look at HasFatalFailure.
void TransformFeedbackSkinningTest::RunCase(const SkinningCase& c)
{
    constexpr uint32_t kVertices = 37, kBones = 20;
    Sequence random;
    // Entries lie in [-2, 2) with no orthogonality, so the matrices scale and shear. A shader that
    // transformed normals by an inverse transpose, or swapped rows and columns, would not match.
    std::vector<Affine> bones(kBones);
    for (Affine& bone : bones)
        for (auto& row : bone.m)
            for (double& value : row)
                value = random.Next() * 2.0;
    // Interleaved floats in the order position, normal, tangent: 3 + 3 + 4 = 10 floats, 40 bytes a
    // vertex, when both options are on.
    const uint32_t sourceFloats = 3 + (c.normals ? 3 : 0) + (c.tangents ? 4 : 0);
    std::vector<float> source(size_t(kVertices) * sourceFloats);
    for (float& value : source)
        value = float(random.Next() * 3.0);
    // Weights then indices, as the skin stream lays them out; some weights are zero.
    const uint32_t skinStride = SkinStreamStride(c.bones);
    // Held as bytes because float weights and 32-bit indices share one vertex, hence the memcpy
    // calls below.
    std::vector<uint8_t> skin(size_t(kVertices) * skinStride);
    // The CPU side's copy of the influences. It holds the normalised float weights that go into
    // the stream, so rounding during normalisation affects both sides alike.
    std::vector<std::vector<std::pair<uint32_t, double>>> influences(kVertices);
    for (uint32_t v = 0; v < kVertices; ++v)
    {
        uint8_t* at = skin.data() + size_t(v) * skinStride;
        // With one bone the weight stays 1 and is not written, as that stream holds the index
        // alone.
        std::vector<float> weights(c.bones, 1.0f);
        if (c.bones > 1)
        {
            float sum = 0.0f;
            // Zeroes influence k when v + k divides by 3, for example k = 1 of vertex 2, which
            // exercises the shader's branch that skips a zero weight. Influence 0 is exempt and at
            // least 0.5, so the sum cannot be zero in the division below.
            for (uint32_t k = 0; k < c.bones; ++k)
                sum += weights[k] = (v + k) % 3 == 0 && k > 0 ? 0.0f : float(random.Next() + 1.5);
            for (float& w : weights)
                w /= sum;
            std::memcpy(at, weights.data(), c.bones * 4);
            at += c.bones * 4;
        }
        for (uint32_t k = 0; k < c.bones; ++k)
        {
            // The steps of 5 give a vertex up to four different bones: vertex 3 uses 1, 6, 11 and
            // 16. As 7 and 20 share no factor, the first influence alone reaches all 20 bones
            // within the 37 vertices.
            const uint32_t index = (v * 7 + k * 5) % kBones;
            std::memcpy(at + k * 4, &index, 4);
            influences[v].push_back({index, weights[k]});
        }
    }

    // Has to come before the poses are made, since the first pose update picks the storage from
    // these capability values.
    ForceStorage(c.kind);
    GpuSkinningData* poses = MakePoses(bones);
    ASSERT_NE(reinterpret_cast<BonePoseBuffer*>(poses)->GetStorage(), nullptr);
    EXPECT_EQ(reinterpret_cast<BonePoseBuffer*>(poses)->GetStorage()->GetKind(), c.kind);
    // 20 bones round up to a capacity of 24, the next multiple of 8.
    EXPECT_EQ(reinterpret_cast<BonePoseBuffer*>(poses)->GetCapacity(), 24u);

    const uint32_t flags = kSkinningChannelPosition | (c.normals ? uint32_t(kSkinningChannelNormal) : 0u) |
                           (c.tangents ? uint32_t(kSkinningChannelTangent) : 0u);
    GfxBuffer* sourceBuffer = MakeBuffer(source.data(), source.size() * 4, int(sourceFloats * 4), kBufferModeStatic);
    GfxBuffer* skinBuffer = MakeBuffer(skin.data(), skin.size(), int(skinStride), kBufferModeStatic);
    // The same size and stride as the source, because the capture writes the channels in the
    // source's interleaved layout.
    GfxBuffer* destination = MakeBuffer(nullptr, source.size() * 4, int(sourceFloats * 4), kBufferModeGPUWritten);
    SkinOnGpuRecord record;
    record.skinning = poses;
    record.boneCount = kBones;
    record.sourceBuffer = sourceBuffer;
    record.destinationBuffer = destination;
    record.skinBuffer = skinBuffer;
    record.vertexCount = kVertices;
    record.bonesPerVertex = c.bones;
    record.channelMask = flags;
    // Asks for the queued work to run within this call, so the queue is empty afterwards and the
    // destination can be read.
    record.flush = true;
    m_Device->SkinOnGpu(record);
    EXPECT_EQ(GetQueuedSkinningRequestCount(), 0u);

    const std::vector<float> captured = ReadFloats(destination, source.size());
    for (uint32_t v = 0; v < kVertices; ++v)
    {
        // The weighted sum of the bone matrices, blended before it is applied, as the generated
        // shader does it.
        double matrix[3][4] = {};
        for (const auto& [index, weight] : influences[v])
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 4; ++col)
                    matrix[r][col] += (c.bones == 1 ? 1.0 : weight) * bones[index].m[r][col];
        const float* in = source.data() + size_t(v) * sourceFloats;
        const float* out = captured.data() + size_t(v) * sourceFloats;
        std::vector<double> expected;
        // The position has an implied w of 1, so column 3 is added whole.
        for (int r = 0; r < 3; ++r)
            expected.push_back(matrix[r][0] * in[0] + matrix[r][1] * in[1] + matrix[r][2] * in[2] + matrix[r][3]);
        // Directions take the matrix without its translation; a tangent keeps its w.
        auto direction = [&](size_t at) {
            for (int r = 0; r < 3; ++r)
                expected.push_back(matrix[r][0] * in[at] + matrix[r][1] * in[at + 1] + matrix[r][2] * in[at + 2]);
        };
        if (c.normals)
            direction(3);
        if (c.tangents)
        {
            // The tangent starts after the normal when there is one, at float 6, otherwise
            // straight after the position at float 3.
            const size_t at = c.normals ? 6 : 3;
            direction(at);
            expected.push_back(in[at + 3]);
        }
        // Guards the comparison below: the expected list must have as many components as one
        // vertex of the layout.
        ASSERT_EQ(expected.size(), sourceFloats);
        // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-5 for an
        // expected 0.2, 1e-4 for an expected 10.
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR(out[k], expected[k], 1e-5 * std::max(1.0, std::fabs(expected[k])))
                << "vertex " << v << " component " << k << " bones " << c.bones << " kind " << c.kind;
    }
}

TEST_F(TransformFeedbackSkinningTest, CapturedVerticesMatchCpuSkinningForEveryShapeAndStorage)
{
    // 3 bone counts, 2 normal and 2 tangent settings and 3 storage kinds make 36 cases in one
    // test. Their buffers and poses pile up until TearDown.
    for (uint32_t bones : {1u, 2u, 4u})
        for (bool normals : {false, true})
            for (bool tangents : {false, true})
                for (BoneMatrixStorageKind kind : {kBoneMatrixUniformArray, kBoneMatrixUniformBuffer, kBoneMatrixTexture})
                {
                    SCOPED_TRACE(std::to_string(bones) + " bones, normals " + std::to_string(normals) + ", tangents " +
                                 std::to_string(tangents) + ", storage " + std::to_string(int(kind)));
                    RunCase({bones, normals, tangents, kind});
                    // Stops at the first broken case, whose shape the trace above names.
                    if (HasFatalFailure())
                        return;
                }
}

// Bones that leave a vertex where it is. Column 3 never equals a row below 3, so the translation
// comes out zero.
std::vector<Affine> IdentityBones(uint32_t count)
{
    std::vector<Affine> bones(count);
    for (Affine& bone : bones)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                bone.m[r][c] = r == c ? 1.0 : 0.0;
    return bones;
}

TEST_F(TransformFeedbackSkinningTest, TwentyAndTwentyFourBonesShareAProgramAndOtherCapacitiesDoNot)
{
    const float source[3] = {1, 2, 3};
    // With one bone per vertex the whole skin stream is this 4-byte index.
    const uint32_t index = 0;
    GfxBuffer* sourceBuffer = MakeBuffer(source, sizeof(source), 12, kBufferModeStatic);
    GfxBuffer* skinBuffer = MakeBuffer(&index, 4, 4, kBufferModeStatic);
    GfxBuffer* destination = MakeBuffer(nullptr, sizeof(source), 12, kBufferModeGPUWritten);
    GpuSkinningData* poses = MakePoses(IdentityBones(20));
    // Refers to the pose object itself, so the capacity read through it follows each later
    // SetPoses.
    const BonePoseBuffer& buffer = *reinterpret_cast<BonePoseBuffer*>(poses);
    SkinOnGpuRecord record;
    record.skinning = poses;
    record.sourceBuffer = sourceBuffer;
    record.destinationBuffer = destination;
    record.skinBuffer = skinBuffer;
    record.vertexCount = 1;
    record.bonesPerVertex = 1;
    record.channelMask = kSkinningChannelPosition;
    record.flush = true;
    // The kind is left to what the context offers, so the expected keys are built from the one
    // actually chosen.
    const BoneMatrixStorageKind kind = buffer.GetStorage()->GetKind();
    // The key takes the rounded capacity and not the bone count, which is what lets different
    // counts share a program.
    auto key = [&](uint32_t capacity) { return SkinningProgramKey(kSkinningChannelPosition, 1, kind, capacity); };

    m_Device->SkinOnGpu(record);
    EXPECT_EQ(buffer.GetCapacity(), 24u);
    EXPECT_EQ(GetCachedSkinningProgramCount(), 1u);
    EXPECT_TRUE(HasCachedSkinningProgram(key(24)));
    // 24 bones fill the capacity exactly, the last count before it grows.
    SetPoses(poses, IdentityBones(24));
    EXPECT_EQ(buffer.GetCapacity(), 24u);
    m_Device->SkinOnGpu(record);
    EXPECT_EQ(GetCachedSkinningProgramCount(), 1u) << "24 bones fit the program made for 20";
    // One bone more rounds up to 32. The array size is a constant in the shader text, so this
    // needs a second program.
    SetPoses(poses, IdentityBones(25));
    EXPECT_EQ(buffer.GetCapacity(), 32u);
    m_Device->SkinOnGpu(record);
    EXPECT_EQ(GetCachedSkinningProgramCount(), 2u);
    EXPECT_TRUE(HasCachedSkinningProgram(key(32)));
    // Identity bones return the source position, and whole numbers this small survive the float
    // arithmetic exactly.
    EXPECT_EQ(ReadFloats(destination, 3), (std::vector<float>{1, 2, 3}));
    // TearDown releases again, so a release with nothing cached has to be harmless.
    ReleaseTransformFeedbackSkinning(Api());
    EXPECT_EQ(GetCachedSkinningProgramCount(), 0u);
}

TEST_F(TransformFeedbackSkinningTest, AStorageIsKeptWhileItHoldsTheCapacityAndReplacedWhenItDoesNot)
{
    GLCaps().maxVertexUniformComponents = 1024;
    GLCaps().hasUniformBuffers = true;
    // Three vec4 rows take 48 bytes a bone, so 88 bones need exactly 4224 bytes. One byte less,
    // tried below, no longer fits and sends the choice to the texture.
    GLCaps().maxUniformBlockSize = 4224;
    // (1024 / 4 - 10) / 3 = 82: uniform arrays serve capacities below it.
    EXPECT_EQ(ChooseBoneMatrixStorage(Api(), 80), kBoneMatrixUniformArray);
    EXPECT_EQ(ChooseBoneMatrixStorage(Api(), 88), kBoneMatrixUniformBuffer);
    GLCaps().maxUniformBlockSize = 4223;
    EXPECT_EQ(ChooseBoneMatrixStorage(Api(), 88), kBoneMatrixTexture);
    GLCaps().maxUniformBlockSize = 4224;
    GLCaps().hasUniformBuffers = false;
    EXPECT_EQ(ChooseBoneMatrixStorage(Api(), 88), kBoneMatrixTexture);
    // The part below creates real storage, so the claim of uniform buffers has to match the
    // context again.
    GLCaps().hasUniformBuffers = m_Saved.hasUniformBuffers;

    GpuSkinningData* poses = MakePoses(IdentityBones(20));
    const BonePoseBuffer& buffer = *reinterpret_cast<BonePoseBuffer*>(poses);
    EXPECT_EQ(buffer.GetStorage()->GetKind(), kBoneMatrixUniformArray);
    // 88 is above the limit of 82 for uniform arrays, so the array storage cannot grow and is
    // replaced.
    SetPoses(poses, IdentityBones(81)); // capacity 88
    EXPECT_EQ(buffer.GetStorage()->GetKind(), kBoneMatrixUniformBuffer);
    const BoneMatrixStorage* kept = buffer.GetStorage();
    // A fresh choice for 32 would be a uniform array. The same pointer afterwards shows that
    // storage large enough is kept whatever its kind, while the reported capacity still drops to
    // 32.
    SetPoses(poses, IdentityBones(30)); // capacity 32: the buffer still holds it
    EXPECT_EQ(buffer.GetStorage(), kept);
    EXPECT_EQ(buffer.GetCapacity(), 32u);
}

TEST_F(TransformFeedbackSkinningTest, AnEmptyFlushOnlyTogglesDiscardAndClearsTheBindings)
{
    // A GL entry is a plain function pointer, so the lambdas that replace entries cannot capture.
    // They reach the log and the driver's functions through these statics.
    static std::vector<std::string>* calls = nullptr;
    static GLFunctions real;
    std::vector<std::string> log;
    calls = &log;
    // A copy of the whole table, taken before any entry is replaced: the wrappers call through it,
    // and one assignment restores all of them.
    real = Api().gl;
    Api().gl.glEnable = [](GLenum cap) {
        calls->push_back("enable " + std::to_string(cap));
        real.glEnable(cap);
    };
    Api().gl.glDisable = [](GLenum cap) {
        calls->push_back("disable " + std::to_string(cap));
        real.glDisable(cap);
    };
    Api().gl.glBindBufferBase = [](GLenum target, GLuint index, GLuint buffer) {
        calls->push_back("bind " + std::to_string(target) + " " + std::to_string(index) + " " + std::to_string(buffer));
        real.glBindBufferBase(target, index, buffer);
    };
    // Recorded so that a draw would show up in the log; the expected list has none.
    Api().gl.glDrawArrays = [](GLenum mode, GLint first, GLsizei count) {
        calls->push_back("draw");
        real.glDrawArrays(mode, first, count);
    };
    // Something bound at both points first, so that clearing them reaches GL.
    GfxBuffer* bound = MakeBuffer(nullptr, 64, 4, kBufferModeGPUWritten);
    const GLuint name = static_cast<BufferGLES*>(bound)->buffer->GetName();
    Api().BindUniformBufferBase(0, name);
    Api().BindTransformFeedbackBufferBase(0, name);
    // Drops the two binds made just above, so that the log holds only what the flush does.
    log.clear();
    SkinWithTransformFeedback(Api(), m_Device->GetState(), *m_Device, TransformFeedbackSkinRequest{}, true);
    // Restored before the checks, because the wrappers write into a log that ends with this test.
    Api().gl = real;
    calls = nullptr;
    const std::string discard = std::to_string(GL_RASTERIZER_DISCARD);
    // Compares the whole list, so the order matters and an extra call of a recorded kind fails
    // too.
    EXPECT_EQ(log,
              (std::vector<std::string>{"enable " + discard, "disable " + discard, "bind " + std::to_string(GL_UNIFORM_BUFFER) + " 0 0",
                                        "bind " + std::to_string(GL_TRANSFORM_FEEDBACK_BUFFER) + " 0 0"}));
}

// Written out from the description of the generated program: two bones, normals, the uniform
// array, 24 bones, a desktop context.
constexpr const char* kTwoBoneNormalArrayText =
    "#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\nconst int max_bone_count = 24;\n"
    "const float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst float half_texel = 0.5 * max_bone_count_inv; \n"
    "layout(location=0) in vec3 in_vertex;\nlayout(location=1) in vec3 in_normal;\nlayout(location=2) in ivec2 in_boneIndices;\n"
    "layout(location=3) in vec2 in_boneWeights;\nout vec3 out_pos;\nout vec3 out_normal;\n\n"
    "uniform vec4 bones[max_bone_count*3];\n"
    "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n\n"
    "void main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
    " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n\tif(in_boneWeights[1] > 0.0)\n"
    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n "
    "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
    "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n}\n";

TEST_F(TransformFeedbackSkinningTest, EveryGeneratedTextCompilesAndLinks)
{
    EXPECT_STREQ(
        BuildSkinningVertexShaderText(false, 24, 2, kSkinningChannelPosition | kSkinningChannelNormal, kBoneMatrixUniformArray).c_str(),
        kTwoBoneNormalArrayText);
    EXPECT_STREQ(BuildSkinningFragmentShaderText(true).c_str(),
                 "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n");
    // One bone turns the index attribute into a plain int and leaves the weights out altogether.
    const String one = BuildSkinningVertexShaderText(false, 8, 1, kSkinningChannelPosition, kBoneMatrixTexture);
    EXPECT_NE(std::strstr(one.c_str(), "layout(location=1) in int in_boneIndices;\n"), nullptr);
    EXPECT_EQ(std::strstr(one.c_str(), "in_boneWeights"), nullptr);
    // Locations follow the channels present. Without a normal the indices move from 2 to 1, and
    // the tangent comes after the weights, not before the indices as the normal does.
    const String four =
        BuildSkinningVertexShaderText(true, 8, 4, kSkinningChannelPosition | kSkinningChannelTangent, kBoneMatrixUniformBuffer);
    EXPECT_NE(std::strstr(four.c_str(), "layout(location=1) in ivec4 in_boneIndices;\nlayout(location=2) in vec4 in_boneWeights;\n"
                                        "layout(location=3) in vec4 in_tangent;\n"),
              nullptr);

    const bool es = Level().es;
    // One fragment shader serves all the programs below, so it is deleted after the loops.
    GLuint fragment = Api().CompileShader(kGLStageFragment, BuildSkinningFragmentShaderText(es).c_str());
    ASSERT_TRUE(Api().CheckShader(fragment));
    const SkinningChannelFlags flagSets[] = {kSkinningChannelPosition, kSkinningChannelPosition | kSkinningChannelNormal,
                                 kSkinningChannelPosition | kSkinningChannelTangent,
                                 kSkinningChannelPosition | kSkinningChannelNormal | kSkinningChannelTangent};
    for (uint32_t bones : {1u, 2u, 4u})
        for (SkinningChannelFlags flags : flagSets)
            for (BoneMatrixStorageKind kind : {kBoneMatrixUniformArray, kBoneMatrixUniformBuffer, kBoneMatrixTexture})
            {
                const String text = BuildSkinningVertexShaderText(es, 64, bones, flags, kind);
                GLuint vertex = Api().CompileShader(kGLStageVertex, text.c_str());
                ASSERT_TRUE(Api().CheckShader(vertex)) << text.c_str();
                // One slot for each stage, vertex first and fragment last; 0 marks a stage that is
                // not used.
                const GLuint stages[5] = {vertex, 0, 0, 0, fragment};
                GLuint program = Api().CreateProgramWithShaders(stages);
                // The order of the names is the order of the interleaved capture: position,
                // normal, tangent.
                std::vector<const char*> varyings = {"out_pos"};
                if ((flags & kSkinningChannelNormal) != 0)
                    varyings.push_back("out_normal");
                if ((flags & kSkinningChannelTangent) != 0)
                    varyings.push_back("out_tangent");
                // GL takes the varyings into account at link time, so this has to come before
                // LinkProgram.
                Api().gl.glTransformFeedbackVaryings(program, GLsizei(varyings.size()), varyings.data(), GL_INTERLEAVED_ATTRIBS);
                Api().LinkProgram(program);
                EXPECT_TRUE(Api().CheckProgram(program)) << text.c_str();
                Api().DeleteProgram(program);
                Api().DeleteShader(vertex);
            }
    Api().DeleteShader(fragment);
}

TEST_F(TransformFeedbackSkinningTest, AProgramTheDriverRefusesDropsTheRequestAndCachesNothing)
{
    // Capability values that claim room for thousands of uniform vectors: the driver refuses.
    GLCaps().maxVertexUniformComponents = 1 << 20;
    // By the claimed limit (262144 - 10) / 3 = 87378 bones fit a uniform array. 4096 bones
    // therefore choose it and ask the driver for 12288 vec4 uniforms.
    GpuSkinningData* poses = MakePoses(IdentityBones(4096));
    ASSERT_EQ(reinterpret_cast<BonePoseBuffer*>(poses)->GetStorage()->GetKind(), kBoneMatrixUniformArray);
    const float source[3] = {1, 2, 3};
    const uint32_t index = 0;
    SkinOnGpuRecord record;
    record.skinning = poses;
    record.sourceBuffer = MakeBuffer(source, sizeof(source), 12, kBufferModeStatic);
    record.skinBuffer = MakeBuffer(&index, 4, 4, kBufferModeStatic);
    record.destinationBuffer = MakeBuffer(nullptr, sizeof(source), 12, kBufferModeGPUWritten);
    record.vertexCount = 1;
    record.bonesPerVertex = 1;
    record.channelMask = kSkinningChannelPosition;
    test::ConsoleCapture console(true);
    m_Device->SkinOnGpu(record);
    const std::string text = console.Text();
    EXPECT_NE(text.find("ERROR: Unable to link Transform Feedback shader!\n"), std::string::npos) << text;
    // The failed program leaves no entry behind, and the request is dropped rather than kept in
    // the queue.
    EXPECT_EQ(GetCachedSkinningProgramCount(), 0u);
    EXPECT_EQ(GetQueuedSkinningRequestCount(), 0u);
}

TEST(SkinningProgramKey, KeepsEveryFieldWholeInSixtyFourBits)
{
    const SkinningChannelFlags all = kSkinningChannelPosition | kSkinningChannelNormal | kSkinningChannelTangent;
    // The channel mask sits in the low bits, the bones per vertex from bit 16, the storage kind
    // from bit 19 and the capacity from bit 25.
    EXPECT_EQ(SkinningProgramKey(all, 4, kBoneMatrixTexture, 24), 0x83u + (4u << 16) + (2u << 19) + (uint64_t(24) << 25));
    const SkinningChannelFlags position = kSkinningChannelPosition;
    EXPECT_EQ(SkinningProgramKey(position, 1, kBoneMatrixUniformArray, 1024), 0x1u + (1u << 16) + (uint64_t(1024) << 25));
    // 128 << 25 is 2^32 and 256 << 25 is 2^33. In 32 bits both would vanish and the two keys would
    // be equal.
    EXPECT_NE(SkinningProgramKey(position, 1, kBoneMatrixUniformArray, 128), SkinningProgramKey(position, 1, kBoneMatrixUniformArray, 256));
    // One bone stores only its 4-byte index. Otherwise each influence adds a 4-byte weight and a
    // 4-byte index, so 2 bones take 16 bytes and 4 take 32.
    EXPECT_EQ(SkinStreamStride(1), 4u);
    EXPECT_EQ(SkinStreamStride(2), 16u);
    EXPECT_EQ(SkinStreamStride(4), 32u);
}

TEST_F(TransformFeedbackSkinningTest, WithoutTheCapabilityNoPoseBufferIsMade)
{
    // Undoes what SetUp switched on; TearDown restores the saved capabilities afterwards.
    GLCaps().hasTransformFeedbackSkinning = false;
    EXPECT_EQ(m_Device->CreateGpuSkinningData(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
