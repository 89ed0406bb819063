// The instancing layer's answers to the shader warm-up, through the record it installs at
// start-up: which devices warm instanced variants, and the batch it prepares for a pass's
// programs (instance 0 written with an identity matrix and zeros, the buffers sized for the
// limit the warm-up then counts up to).
#include "Runtime/Rendering/Instancing/InstancingWarmup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderWarmup.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the warm-up hooks through the installed record and judges them by what reaches a
// recording graphics device. A test first sets the shared instancing capabilities, which decide
// both the support answer and whether a batch can be made, and then puts hand-built programs into
// the stage slots. PrepareBatch takes the buffer layout from those programs and sends its resize
// and upload to the current device, where the spy keeps them for checking. The fixture owns the
// programs and resets the device and the capabilities afterwards.
int32_t Id(const char* name) { return ShaderPropertyNameToID(name); }

class WarmupSpyDevice : public test::SpyGfxDevice
{
public:
    // One recorded call. Of the buffer IDs just the first is kept, enough for programs with a
    // single buffer.
    struct Resize
    {
        size_t count;
        uint64_t newKey;
        uint32_t instances;
    };
    void SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t*, uint32_t value) override
    {
        // bufferIds is read only when count is non-zero; an empty call is recorded with key 0.
        resizes.push_back({count, count != 0 ? bufferIds[0] : 0, value});
    }
    void UploadConstantBufferData(JobGroupHandle& fence, size_t count, void** blocks, const uint64_t* bufferIds,
                                  const size_t* sizes) override
    {
        for (size_t i = 0; i < count; ++i)
        {
            // The bytes are copied because the caller's blocks need not outlive the call, while
            // the test reads them after PrepareBatch has returned.
            const auto* bytes = static_cast<const uint8_t*>(blocks[i]);
            uploads.push_back({bufferIds[i], std::vector<uint8_t>(bytes, bytes + sizes[i])});
        }
        GfxDevice::UploadConstantBufferData(fence, count, blocks, bufferIds, sizes);
    }
    std::vector<Resize> resizes;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> uploads;
};

// A vertex program whose instancing buffer holds an array of {object-to-world, colour}.
RuntimeSubProgram* MakeInstancedProgram(bool instanced)
{
    // Allocated under kMemShader and owned by the caller, who must release it with MORIX_DELETE
    // and the same label.
    auto* program = MORIX_NEW(RuntimeSubProgram, kMemShader, "Test/Instanced", GpuProgramType(1), nullptr, 0, nullptr, ShaderKeywordSet());
    ConstantBufferInfo buffer;
    buffer.name = Id(instanced ? "MorixInstancing_PerDraw0" : "PerDraw0");
    buffer.size = 160;
    buffer.kind = instanced ? kConstantBufferInstancing : kConstantBufferOrdinary;
    StructParameterInfo structure;
    structure.name = Id("morix_Instances");
    // One element is a 4x4 float matrix of 64 bytes and a four-float colour of 16; two of them
    // fill the buffer's 160 bytes.
    structure.structSize = 80;
    structure.arraySize = 2;
    StructMemberInfo matrix;
    matrix.name = Id("morix_ObjectToWorldArray");
    matrix.index = 0;
    matrix.valueType = 0;
    matrix.rows = 4;
    matrix.columns = 4;
    StructMemberInfo color;
    color.name = Id("_Color");
    // Byte offset of the colour, straight after the matrix; the upload test finds it again at
    // float 16.
    color.index = 64;
    color.valueType = 0;
    color.rows = 1;
    color.columns = 4;
    structure.members.push_back(matrix);
    structure.members.push_back(color);
    buffer.structs.push_back(structure);
    program->GetParameters().constantBuffers.push_back(buffer);
    return program;
}

class InstancingWarmupTest : public ::testing::Test
{
protected:
    void SetUp() override { SetCurrentGfxDevice(&device); }
    void TearDown() override
    {
        // The current device points at a member of this fixture, so it has to be cleared before
        // the fixture goes.
        SetCurrentGfxDevice(nullptr);
        SetInstancingCapabilities({});
        for (RuntimeSubProgram* program : programs)
            if (program != nullptr)
                MORIX_DELETE(program, kMemShader);
    }
    const ShaderWarmupInstancingHooks& Hooks()
    {
        const ShaderWarmupInstancingHooks* hooks = GetShaderWarmupInstancingHooks();
        EXPECT_NE(hooks, nullptr) << "the rendering layer installs the record";
        // ASSERT_NE cannot be used in a function that returns a value, so a missing record is
        // reported and an empty one handed out. It is static so that the reference outlives the
        // call.
        static const ShaderWarmupInstancingHooks none;
        return hooks != nullptr ? *hooks : none;
    }

    WarmupSpyDevice device;
    // Indexed by shader stage slot. Empty slots are null, and whatever is left here is deleted in
    // TearDown.
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
};

TEST_F(InstancingWarmupTest, InstancedVariantsAreWarmedOnlyWhereCountsRoundTo32)
{
    struct Case
    {
        bool supported;
        GfxDeviceRenderer kind;
        bool warmed;
    };
    // The limit is 65536 in each case, so the answer turns on the support flag and the renderer.
    // The last case repeats OpenGLCore without support to show that the renderer alone is not
    // enough.
    for (const Case c : {Case{true, GfxDeviceRenderer::OpenGLCore, true}, Case{true, GfxDeviceRenderer::OpenGLES3x, true},
                         Case{true, GfxDeviceRenderer::D3D11, false}, Case{true, GfxDeviceRenderer::Vulkan, false},
                         Case{true, GfxDeviceRenderer::Null, false}, Case{false, GfxDeviceRenderer::OpenGLCore, false}})
    {
        SCOPED_TRACE(RendererNumber(c.kind));
        SetInstancingCapabilities(ComputeInstancingCapabilities(c.supported, 65536, c.kind));
        ASSERT_NE(Hooks().IsGPUInstancingSupported, nullptr);
        EXPECT_EQ(Hooks().IsGPUInstancingSupported(), c.warmed);
    }
}

TEST_F(InstancingWarmupTest, PreparedBatchHoldsOneIdentityInstanceAndTheLimit)
{
    SetInstancingCapabilities(ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::OpenGLCore));
    programs[1] = MakeInstancedProgram(true);
    int32_t maxInstances = 0;
    ASSERT_TRUE(Hooks().PrepareBatch(programs, nullptr, maxInstances));
    // 80 is the element size: 65472 / 80 = 818.4 gives 818 instances. The declared array size of 2
    // does not limit it.
    EXPECT_EQ(maxInstances, (65536 - 64) / 80);

    // One resize for the limit and one upload whose instance 0 is identity
    // with a zero colour.
    ASSERT_EQ(device.resizes.size(), 1u);
    EXPECT_EQ(device.resizes[0].count, 1u);
    // 818 lies between 25 * 32 = 800 and 26 * 32 = 832, and the resize must be neither cut to 800
    // nor raised to 832.
    EXPECT_EQ(device.resizes[0].instances, uint32_t(maxInstances)) << "a multiple of 32 but not above the limit";
    // The low 32 bits of the new key carry the buffer's name ID; the upper half is not compared.
    EXPECT_EQ(uint32_t(device.resizes[0].newKey), uint32_t(Id("MorixInstancing_PerDraw0")));
    ASSERT_EQ(device.uploads.size(), 1u);
    const std::vector<uint8_t>& bytes = device.uploads[0].second;
    ASSERT_GE(bytes.size(), 80u);
    float instance[20];
    std::memcpy(instance, bytes.data(), sizeof(instance));
    // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, whether it is stored by rows or
    // by columns.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(instance[i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix element " << i;
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(instance[i], 0.0f) << "colour " << i - 16;
    // Gives the batch back while the device and the programs it was made for still exist.
    Hooks().ReleaseBatch();
}

TEST_F(InstancingWarmupTest, NoBatchWithoutInstancingBuffersOrOutsideResizeMode)
{
    struct Case
    {
        GfxDeviceRenderer kind;
        bool instancedBuffer;
    };
    for (const Case c : {Case{GfxDeviceRenderer::OpenGLCore, false}, Case{GfxDeviceRenderer::Null, true}})
    {
        SCOPED_TRACE(RendererNumber(c.kind));
        SetInstancingCapabilities(ComputeInstancingCapabilities(true, 65536, c.kind));
        // The second case replaces the first one's program, which would be lost once the slot is
        // overwritten.
        if (programs[1] != nullptr)
            MORIX_DELETE(programs[1], kMemShader);
        programs[1] = MakeInstancedProgram(c.instancedBuffer);
        device.uploads.clear();
        // -7 is no possible count, so finding it afterwards proves that a refusal leaves the
        // output alone.
        int32_t maxInstances = -7;
        EXPECT_FALSE(Hooks().PrepareBatch(programs, nullptr, maxInstances));
        EXPECT_EQ(maxInstances, -7);
        EXPECT_TRUE(device.uploads.empty());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
