// Compute shaders dispatched for real on the OpenGL device on llvmpipe (core 4.3 and 4.5, ES 3.1;
// the levels without compute skip): GLSL kernels built from variants, their constants in a
// std140 constant buffer, results read back from storage buffers with GetData and compared with
// the values the kernel's formula gives on the CPU (exact: small integers in float); indirect
// dispatch from an indirect-arguments buffer, an append buffer's counter copied into the
// arguments, a kernel that does not compile, the variant of the device's exact level, and the
// names the device's reflection gives the kernel's records.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Writes f(i) = i * scaleOffset.x + scaleOffset.y for every invocation i.
constexpr const char kLinearKernel[] =
    "layout(local_size_x = 64) in;\n"
    "layout(std140) uniform Params { vec4 scaleOffset; };\n"
    "layout(std430, binding = 0) buffer Out { float outData[]; };\n"
    "void main() { uint i = gl_GlobalInvocationID.x; outData[i] = float(i) * scaleOffset.x + scaleOffset.y; }\n";
// Marks every invocation's element with 1.
constexpr const char kMarkKernel[] = "layout(local_size_x = 64) in;\n"
                                     "layout(std430, binding = 0) buffer Out { float outData[]; };\n"
                                     "void main() { outData[gl_GlobalInvocationID.x] = 1.0; }\n";
// One invocation per group, marking its group.
constexpr const char kMarkGroupKernel[] = "layout(local_size_x = 1) in;\n"
                                          "layout(std430, binding = 0) buffer Out { float outData[]; };\n"
                                          "void main() { outData[gl_WorkGroupID.x] = 1.0; }\n";
// Counts its invocations in the append buffer's counter.
constexpr const char kCountKernel[] = "layout(local_size_x = 64) in;\n"
                                      "layout(binding = 3, offset = 0) uniform atomic_uint Out_counter;\n"
                                      "layout(std430, binding = 1) buffer Out { uint outData[]; };\n"
                                      "void main() { uint slot = atomicCounterIncrement(Out_counter); outData[slot % 4u] = slot; }\n";
// Writes its level's mark into the first element.
constexpr const char kLevelKernel[] = "layout(local_size_x = 1) in;\n"
                                      "layout(std430, binding = 0) buffer Out { float outData[]; };\n"
                                      "void main() { outData[0] = MARK; }\n";

class ComputeShaderGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        // Older contexts may reach compute through extensions; the kernels here are written for
        // the versions that have it.
        const test::GLTestLevelInfo& level = Level();
        const int version = level.major * 10 + level.minor;
        if ((GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) == 0 || version < (level.es ? 31 : 43))
            GTEST_SKIP() << "no compute shaders of GLSL 4.30 or ES 3.10 at " << level.name;
    }
    void TearDown() override
    {
        m_Shaders.clear();
        m_Buffers.clear();
        GLDeviceTest::TearDown();
    }

    std::string Source(const char* body, const char* defines = "") const
    {
        return std::string(Level().es ? "#version 310 es\nprecision highp float;\n" : "#version 430\n") + defines + body;
    }
    int32_t DeviceKind() const { return RendererNumber(m_Device->GetRenderer()); }
    int32_t DeviceLevel() const { return GraphicsCapabilitiesInstance().glesLevel; }

    // A shader of one variant for the device, kernels of the given texts, built as a load does.
    ComputeShader& MakeShader(const std::vector<std::pair<const char*, std::string>>& kernels)
    {
        ComputeShaderVariant variant = test::Variant(DeviceKind(), DeviceLevel());
        for (const auto& [name, text] : kernels)
            variant.kernels.push_back(test::Kernel(name, std::vector<uint8_t>(text.begin(), text.end())));
        m_Shaders.push_back(test::MakeComputeShader("GL", {variant}));
        m_Shaders.back()->AwakeFromLoad(kAwakeModeLoadedFromFile);
        return *m_Shaders.back();
    }
    ComputeBuffer& MakeBuffer(int32_t count, int32_t stride, uint32_t type = 0)
    {
        m_Buffers.push_back(std::make_unique<ComputeBuffer>(count, stride, type));
        return *m_Buffers.back();
    }
    template<class T>
    static std::vector<T> Read(ComputeBuffer& buffer)
    {
        std::vector<T> values(size_t(buffer.GetCount() * buffer.GetStride() / sizeof(T)), T(0xEE));
        buffer.GetData(values.data(), values.size() * sizeof(T), 0);
        return values;
    }
    template<class T>
    static void Fill(ComputeBuffer& buffer, const std::vector<T>& values)
    {
        buffer.SetData(values.data(), values.size() * sizeof(T), 0);
    }
    static int32_t Id(const char* name) { return FastPropertyName(name).GetId(); }

    std::vector<test::ComputeShaderPointer> m_Shaders;
    std::vector<std::unique_ptr<ComputeBuffer>> m_Buffers;
};

TEST_F(ComputeShaderGLTest, AKernelWritesItsConstantsFormulaIntoAStorageBuffer)
{
    ComputeShader& shader = MakeShader({{"Linear", Source(kLinearKernel)}});
    ComputeBuffer& output = MakeBuffer(128, 4);
    const int32_t kernel = shader.FindKernel(Id("Linear"));
    ASSERT_EQ(kernel, 0);
    const float scaleOffset[4] = {3.0f, -5.0f, 0.0f, 0.0f};
    ASSERT_TRUE(shader.SetValueParam(Id("scaleOffset"), sizeof(scaleOffset), scaleOffset));
    ASSERT_TRUE(shader.SetBufferParam(kernel, Id("Out"), output.GetBufferId()));
    ASSERT_TRUE(shader.DispatchKernel(kernel, 2, 1, 1));
    std::vector<float> expected(128);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = float(i) * 3.0f - 5.0f;
    EXPECT_EQ(Read<float>(output), expected) << "exact: integers below 2^24";
    uint32_t x = 0, y = 0, z = 0;
    ASSERT_TRUE(shader.GetKernelThreadGroupSize(kernel, x, y, z));
    EXPECT_EQ(std::vector<uint32_t>({x, y, z}), std::vector<uint32_t>({64, 1, 1})) << "read from the program";
}

TEST_F(ComputeShaderGLTest, AnIndirectDispatchReadsItsGroupsAtTheArgumentsOffset)
{
    ComputeShader& shader = MakeShader({{"Mark", Source(kMarkKernel)}});
    ComputeBuffer& output = MakeBuffer(256, 4);
    Fill(output, std::vector<float>(256, 0.0f));
    ComputeBuffer& arguments = MakeBuffer(8, 4, kComputeBufferIndirectArguments);
    Fill(arguments, std::vector<uint32_t>{9, 9, 9, 9, 3, 1, 1, 0});
    shader.SetBufferParam(0, Id("Out"), output.GetBufferId());
    ASSERT_TRUE(shader.DispatchKernelIndirect(0, arguments.GetDeviceBuffer(), 16));
    std::vector<float> expected(256, 0.0f);
    std::fill(expected.begin(), expected.begin() + 192, 1.0f);
    EXPECT_EQ(Read<float>(output), expected) << "three groups of 64";
}

// The counter starts at 10; 64 and then 128 invocations leave 202, which is copied into the
// arguments and dispatches 202 groups.
TEST_F(ComputeShaderGLTest, AnAppendBuffersCounterDrivesAnIndirectDispatch)
{
    ComputeShader& shader = MakeShader({{"Count", Source(kCountKernel)}, {"MarkGroup", Source(kMarkGroupKernel)}});
    ComputeBuffer& append = MakeBuffer(4, 4, kComputeBufferAppend);
    append.SetCounterValue(10);
    ASSERT_TRUE(shader.SetBufferParam(0, Id("Out"), append.GetBufferId()));
    ASSERT_TRUE(shader.DispatchKernel(0, 1, 1, 1));
    ASSERT_TRUE(shader.DispatchKernel(0, 2, 1, 1));
    ComputeBuffer& arguments = MakeBuffer(3, 4, kComputeBufferIndirectArguments);
    Fill(arguments, std::vector<uint32_t>{0, 1, 1});
    ComputeBuffer::CopyCount(&append, &arguments, 0);
    EXPECT_EQ(Read<uint32_t>(arguments), (std::vector<uint32_t>{202, 1, 1}));
    ComputeBuffer& marks = MakeBuffer(256, 4);
    Fill(marks, std::vector<float>(256, 0.0f));
    shader.SetBufferParam(1, Id("Out"), marks.GetBufferId());
    ASSERT_TRUE(shader.DispatchKernelIndirect(1, arguments.GetDeviceBuffer(), 0));
    std::vector<float> expected(256, 0.0f);
    std::fill(expected.begin(), expected.begin() + 202, 1.0f);
    EXPECT_EQ(Read<float>(marks), expected);
}

TEST_F(ComputeShaderGLTest, AKernelThatDoesNotCompileIsInvalid)
{
    test::LogCapture log;
    ComputeShader& shader = MakeShader({{"Broken", Source("void main() { undeclared = 1; }\n")}});
    log.Clear();
    EXPECT_FALSE(shader.DispatchKernel(0, 1, 1, 1));
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Kernel at index (0) is invalid");
}

// Variants for core 4.3 and 4.5 (levels 10 and 12), or ES 3.1 and 3.2 (levels 3 and 4): each
// device takes the one of its level.
TEST_F(ComputeShaderGLTest, TheDeviceTakesTheVariantOfItsLevel)
{
    const bool es = Level().es;
    const int32_t levels[2] = {es ? 3 : 10, es ? 4 : 12};
    test::ComputeShaderPointer shader = test::MakeComputeShader("Levels");
    for (const int32_t level : levels)
    {
        const std::string mark = "#define MARK " + std::to_string(level) + ".0\n";
        const std::string text = Source(kLevelKernel, mark.c_str());
        shader->GetVariants().push_back(
            test::Variant(DeviceKind(), level, {test::Kernel("Main", std::vector<uint8_t>(text.begin(), text.end()))}));
    }
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ComputeBuffer& output = MakeBuffer(1, 4);
    shader->SetBufferParam(0, Id("Out"), output.GetBufferId());
    ASSERT_TRUE(shader->DispatchKernel(0, 1, 1, 1));
    const float expected = float(DeviceLevel() >= levels[1] ? levels[1] : levels[0]);
    EXPECT_EQ(Read<float>(output), std::vector<float>{expected}) << "level " << DeviceLevel();
}

// The records as the device's reflection names them: a block member without the block's
// prefix, the storage block by its name with the binding of its "_counter" atomic.
TEST_F(ComputeShaderGLTest, TheDeviceNamesTheKernelsRecordsAsGLGivesThem)
{
    ComputeShader& shader = MakeShader({{"Linear", Source(kLinearKernel)}, {"Count", Source(kCountKernel)}});
    const ComputeShaderVariant& variant = shader.GetCurrentVariant();
    ASSERT_EQ(variant.constantBuffers.size(), 1u);
    EXPECT_STREQ(variant.constantBuffers[0].name.GetName(), "Params");
    EXPECT_EQ(variant.constantBuffers[0].byteSize, 16);
    ASSERT_EQ(variant.constantBuffers[0].params.size(), 1u);
    EXPECT_STREQ(variant.constantBuffers[0].params[0].name.GetName(), "scaleOffset");
    EXPECT_GE(shader.GetRuntimeKernel(0)->cbBindPoints[0], 0);
    const ComputeShaderKernel& count = variant.kernels[1];
    const ComputeShaderResource* out = nullptr;
    for (const dynamic_array<ComputeShaderResource>* list : {&count.inBuffers, &count.outBuffers})
        for (const ComputeShaderResource& resource : *list)
            if (resource.name.GetId() == Id("Out"))
                out = &resource;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->counter.bindpoint, 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
