// A buffer draw through the main device on lavapipe: a quad drawn into a 64 x 64 target, read
// back and compared with the coverage a pixel-centre edge-function rasteriser gives for the same
// clip-space corners in the framebuffer's conventions (y grows downwards).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 64;

struct Vertex
{
    float position[3];
    uint8_t color[4];
};
static_assert(sizeof(Vertex) == 16);

// The framebuffer position of a clip-space corner (w = 1).
struct Point
{
    float x;
    float y;
};
Point ToFramebuffer(const Vertex& v) { return {(v.position[0] + 1.0f) * 0.5f * kSize, (v.position[1] + 1.0f) * 0.5f * kSize}; }

float Edge(const Point& a, const Point& b, const Point& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

bool Covers(const Point& a, const Point& b, const Point& c, const Point& p)
{
    const float e0 = Edge(a, b, p);
    const float e1 = Edge(b, c, p);
    const float e2 = Edge(c, a, p);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Which pixel centres the strip's triangles cover.
std::vector<bool> ReferenceCoverage(const Vertex* strip, int count)
{
    std::vector<bool> covered(size_t(kSize) * kSize, false);
    for (int t = 0; t + 2 < count; ++t)
    {
        const Point a = ToFramebuffer(strip[t]);
        const Point b = ToFramebuffer(strip[t + 1]);
        const Point c = ToFramebuffer(strip[t + 2]);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (Covers(a, b, c, {float(x) + 0.5f, float(y) + 0.5f}))
                    covered[size_t(y) * kSize + x] = true;
    }
    return covered;
}

class VulkanDeviceDrawTest : public test::RecordingTest
{
protected:
    void SetUp() override
    {
        test::RecordingTest::SetUp();
        if (HasFatalFailure())
            return;
        m_PipelineLayout = test::InitEmptyResourceLayout(m_Device, m_Layout);
        m_Vertex = test::LoadPipelineModule(m_Device, "pipeline.vert.spv");
        m_Fragment = test::LoadPipelineModule(m_Device, "pipeline.frag.spv");
        ASSERT_NE(m_Vertex, VkShaderModule(VK_NULL_HANDLE));
        ASSERT_NE(m_Fragment, VkShaderModule(VK_NULL_HANDLE));
        test::SetTwoStageProgram(m_Program, m_Vertex, m_Fragment, m_Layout, m_Pipelines);
        MakeDevice();
    }
    void TearDown() override
    {
        DestroyDevice();
        for (VkShaderModule module : {m_Vertex, m_Fragment})
            if (module != VK_NULL_HANDLE)
                g_Vulkan.vkDestroyShaderModule(m_Device, module, nullptr);
        if (m_PipelineLayout != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
        test::RecordingTest::TearDown();
    }

    // The device and its colour target.
    void MakeDevice()
    {
        m_Gfx = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);
        m_Target = m_Gfx->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(m_Target, nullptr);
    }
    // What MakeDevice and the draws made, and the device, once its work has finished.
    void DestroyDevice()
    {
        if (m_Gfx == nullptr)
            return;
        m_Gfx->FinishRendering();
        if (m_VertexBuffer != nullptr)
            MORIX_DELETE(m_VertexBuffer, kMemGfxDevice);
        m_VertexBuffer = nullptr;
        if (m_Target != nullptr)
            m_Gfx->DestroyRenderSurface(m_Target);
        m_Target = nullptr;
        m_Pipelines.Destroy(m_Device);
        MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
        m_Gfx = nullptr;
    }

    // The declaration of position (3 floats) and colour (4 bytes) in stream 0, from the device.
    VertexDeclaration* PositionAndColor()
    {
        ChannelLayout layout;
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout[1] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        VertexDeclarationKey key;
        std::memcpy(key.words, &layout, sizeof(key.words));
        return m_Gfx->GetVertexDeclaration(key);
    }

    // The strip drawn with DrawBuffers on a black target; the target's texels as RGBA bytes.
    std::vector<uint32_t> DrawStrip(const Vertex* strip, int count)
    {
        test::UseSquareTarget(*m_Gfx, m_Target, kSize);
        m_Gfx->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);

        GfxBufferDesc desc;
        desc.size = sizeof(Vertex) * size_t(count);
        desc.target = kGraphicsBufferVertex;
        desc.usage = 1;
        desc.stride = sizeof(Vertex);
        GraphicsBufferServices services;
        services.bufferManager = &m_Gfx->GetBuffers();
        services.computeBuffers = &m_Gfx->GetImages();
        m_VertexBuffer = MORIX_NEW(GraphicsBuffer, kMemGfxDevice, services, desc, -1, strip, m_Gfx->GetCurrentCommandBuffer(),
                                   &m_Gfx->GetUniformRing(), m_Gfx->GetFrameFenceValue());

        m_Gfx->GetStateRecord().SetProgram(&m_Program, nullptr, nullptr, 0, m_Gfx->GetFrameFenceValue(), nullptr);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = uint32_t(count);
        GfxBuffer* streams[1] = {m_VertexBuffer};
        const int strides[1] = {int(sizeof(Vertex))};
        m_Gfx->GetFrameStats() = GfxDeviceStats();
        m_Gfx->DrawBuffers(nullptr, streams, strides, 1, &range, 1, PositionAndColor(), 1);

        return ReadBack({m_Target})[0];
    }

    // The targets' texels as RGBA bytes, read back through the device's own command buffer,
    // outside the pass, once the frame's work has finished.
    std::vector<std::vector<uint32_t>> ReadBack(const std::vector<RenderSurfaceHandle>& targets)
    {
        const size_t size = size_t(kSize) * kSize * 4;
        std::vector<HostBuffer> readbacks;
        m_Gfx->EnsureOutsideRenderPass();
        for (RenderSurfaceHandle target : targets)
        {
            VKImage& image = *static_cast<VKRenderSurface*>(target)->GetImage(0);
            readbacks.push_back(MakeBuffer(size));
            VKCommandBuffer& recorder = *m_Gfx->GetCurrentCommandBuffer();
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {uint32_t(kSize), uint32_t(kSize), 1};
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readbacks.back().buffer, 1, &region);
        }
        m_Gfx->FinishRendering();
        std::vector<std::vector<uint32_t>> results;
        for (size_t t = 0; t < targets.size(); ++t)
        {
            VKImage& image = *static_cast<VKRenderSurface*>(targets[t])->GetImage(0);
            std::vector<uint8_t> bytes(size);
            std::memcpy(bytes.data(), readbacks[t].memory.mapped, size);
            // Stored as BGRA: the bytes in RGBA order.
            const bool bgra = image.GetViewFormat() == VK_FORMAT_B8G8R8A8_UNORM || image.GetViewFormat() == VK_FORMAT_B8G8R8A8_SRGB;
            std::vector<uint32_t> texels(size_t(kSize) * kSize);
            for (size_t i = 0; i < texels.size(); ++i)
            {
                uint8_t* p = bytes.data() + i * 4;
                if (bgra)
                    std::swap(p[0], p[2]);
                std::memcpy(&texels[i], p, 4);
            }
            results.push_back(std::move(texels));
        }
        return results;
    }

    test::TestTextureIdMap m_IdMap;
    VulkanGfxDevice* m_Gfx = nullptr;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    ProgramResourceLayout m_Layout = {};
    VkShaderModule m_Vertex = VK_NULL_HANDLE;
    VkShaderModule m_Fragment = VK_NULL_HANDLE;
    PipelineMap m_Pipelines;
    PipelineProgram m_Program;
    RenderSurfaceHandle m_Target = nullptr;
    GraphicsBuffer* m_VertexBuffer = nullptr;
};

TEST_F(VulkanDeviceDrawTest, AQuadDrawnThroughDrawBuffersCoversWhatThePixelCentreRasteriserCovers)
{
    // k/255 in each channel: the bytes come back unchanged through unorm8 and the blend-free write.
    const uint8_t k = 51;
    const Vertex quad[4] = {
        {{-0.5f, -0.25f, 0.0f}, {k, uint8_t(2 * k), uint8_t(3 * k), 255}},
        {{0.5f, -0.25f, 0.0f}, {k, uint8_t(2 * k), uint8_t(3 * k), 255}},
        {{-0.5f, 0.75f, 0.0f}, {k, uint8_t(2 * k), uint8_t(3 * k), 255}},
        {{0.5f, 0.75f, 0.0f}, {k, uint8_t(2 * k), uint8_t(3 * k), 255}},
    };
    const std::vector<uint32_t> texels = DrawStrip(quad, 4);
    const std::vector<bool> covered = ReferenceCoverage(quad, 4);
    uint32_t colour = 0;
    std::memcpy(&colour, quad[0].color, 4);
    const uint32_t black = 0xFF000000u;
    size_t coveredCount = 0;
    int mismatches = 0;
    for (size_t i = 0; i < texels.size(); ++i)
    {
        coveredCount += covered[i] ? 1 : 0;
        const uint32_t expected = covered[i] ? colour : black;
        if (texels[i] != expected && ++mismatches <= 8)
            ADD_FAILURE() << "texel (" << i % kSize << ", " << i / kSize << ") is " << std::hex << texels[i] << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    // The quad spans x 16..48 and y 24..56: the upper rows of the target stay black.
    EXPECT_EQ(coveredCount, size_t(32 * 32));
    EXPECT_FALSE(covered[size_t(10) * kSize + 32]);

    const GfxDeviceStats& stats = m_Gfx->GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.triangles, 2);
    EXPECT_EQ(stats.vertices, 4);
}

TEST_F(VulkanDeviceDrawTest, TheDeviceProjectionPointsClipYDownUnlessInvertedAndReversesDepth)
{
    // Vulkan's clip y = -1 is the first row: an engine projection (y up) is negated unless the
    // target is one the engine inverts for; depth goes from -1 .. 1 to 1 .. 0.
    struct Case
    {
        bool invert;
        float yScale;
    };
    for (const Case& c : {Case{false, -1.0f}, Case{true, 1.0f}})
    {
        SCOPED_TRACE(c.invert);
        m_Gfx->SetInvertProjectionMatrix(c.invert);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Gfx->SetProjectionMatrix(identity);
        const Matrix4x4f& device = m_Gfx->GetDeviceProjectionMatrix();
        EXPECT_FLOAT_EQ(device.GetPtr()[0], 1.0f);
        EXPECT_FLOAT_EQ(device.GetPtr()[5], c.yScale);
        EXPECT_FLOAT_EQ(device.GetPtr()[10], -0.5f);
        EXPECT_FLOAT_EQ(device.GetPtr()[14], 0.5f);
    }
    m_Gfx->SetInvertProjectionMatrix(false);
}

TEST_F(VulkanDeviceDrawTest, WithoutAProgramTheDrawRecordsNothing)
{
    // No pipeline can be made: the draw is dropped before any sub-draw is counted.
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    m_Gfx->GetStateRecord().SetProgram(nullptr, nullptr, nullptr, 0, m_Gfx->GetFrameFenceValue(), nullptr);
    m_Gfx->GetFrameStats() = GfxDeviceStats();
    RenderTargetsDesc targets;
    targets.colors[0] = m_Target;
    targets.colorCount = 1;
    m_Gfx->SetRenderTargets(targets);
    m_Gfx->DrawBuffers(nullptr, nullptr, nullptr, 0, &range, 1, nullptr, 1);
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 0);
}
// ---- Programs set through the device's program rows, as a pass binds them.

// _Color at the clip position of the object-to-world and view-projection matrices.
const char kUnlitColorBody[] = "#ifdef VERTEX\n"
                               "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                               "uniform mat4 morix_ObjectToWorld;\n"
                               "uniform mat4 morix_MatrixVP;\n"
                               "void main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "uniform vec4 _Color;\n"
                               "MORIX_FRAGMENT_OUTPUT\n"
                               "void main()\n{\n    SV_Target0 = _Color;\n}\n"
                               "#endif\n";

// _Color plus samples of textures of four dimensions, none of them ever bound.
const char kSampledColorBody[] = "#ifdef VERTEX\n"
                                 "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                 "uniform mat4 morix_ObjectToWorld;\n"
                                 "uniform mat4 morix_MatrixVP;\n"
                                 "void main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "uniform vec4 _Color;\n"
                                 "uniform sampler2D _NeverBound;\n"
                                 "uniform samplerCube _NeverBoundCube;\n"
                                 "uniform sampler3D _NeverBoundVolume;\n"
                                 "uniform sampler2DArray _NeverBoundArray;\n"
                                 "MORIX_FRAGMENT_OUTPUT\n"
                                 "void main()\n{\n    SV_Target0 = _Color + texture(_NeverBound, vec2(0.5)) + texture(_NeverBoundCube, vec3(0.0, 0.0, 1.0)) +\n"
                                 "        texture(_NeverBoundVolume, vec3(0.5)) + texture(_NeverBoundArray, vec3(0.5, 0.5, 0.0));\n}\n"
                                 "#endif\n";

// _Color plus samples of textures of the five texture dimensions, none of
// them ever bound.
const char kEveryDimensionSampledBody[] =
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
    "uniform mat4 morix_ObjectToWorld;\n"
    "uniform mat4 morix_MatrixVP;\n"
    "void main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _Flat;\n"
    "uniform sampler3D _Volume;\n"
    "uniform samplerCube _Cube;\n"
    "uniform sampler2DArray _FlatArray;\n"
    "uniform samplerCubeArray _CubeArray;\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    "void main()\n{\n    SV_Target0 = _Color + texture(_Flat, vec2(0.5)) + texture(_Volume, vec3(0.5)) + texture(_Cube, vec3(0.0, 0.0, 1.0)) +\n"
    "        texture(_FlatArray, vec3(0.5, 0.5, 0.0)) + texture(_CubeArray, vec4(0.0, 0.0, 1.0, 0.0));\n}\n"
    "#endif\n";

class VulkanDeviceProgramRowsTest : public VulkanDeviceDrawTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceDrawTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeDeviceObjects();
    }
    void TearDown() override
    {
        DestroyDeviceObjects();
        VulkanDeviceDrawTest::TearDown();
    }

    // The colour program, the three targets and the quad on the current device.
    void MakeDeviceObjects()
    {
        m_ColorProgram = MakeProgram(kUnlitColorBody, m_Parameters);
        ASSERT_NE(m_ColorProgram, nullptr);
        ASSERT_GE(m_Parameters.builtinMatrices[kBuiltinMatrixObjectToWorld].index, 0);
        ASSERT_GE(m_Parameters.builtinMatrices[kBuiltinMatrixViewProj].index, 0);
        for (RenderSurfaceHandle& target : m_Targets)
        {
            target = m_Gfx->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
            ASSERT_NE(target, nullptr);
        }
        GfxBufferDesc desc;
        desc.size = sizeof(kFullQuad);
        desc.target = kGraphicsBufferVertex;
        desc.usage = 1;
        desc.stride = sizeof(Vertex);
        m_Quad = m_Gfx->CreateBuffer(desc, kFullQuad);
        ASSERT_NE(m_Quad, nullptr);
    }
    void DestroyDeviceObjects()
    {
        if (m_Gfx == nullptr)
            return;
        m_Gfx->FinishRendering();
        if (m_Quad != nullptr)
            m_Gfx->DeleteBuffer(m_Quad);
        m_Quad = nullptr;
        for (RenderSurfaceHandle& target : m_Targets)
        {
            if (target != nullptr)
                m_Gfx->DestroyRenderSurface(target);
            target = nullptr;
        }
        if (m_ColorProgram != nullptr)
            m_Gfx->DestroyGpuProgram(m_ColorProgram);
        m_ColorProgram = nullptr;
    }
    // The device destroyed with everything made on it, and another made (a device reset).
    void RemakeDevice()
    {
        DestroyDeviceObjects();
        DestroyDevice();
        MakeDevice();
        if (!HasFatalFailure())
            MakeDeviceObjects();
    }

    // The program of a body and its parameter record as the shaders layer builds it from the
    // packer's records (the per-draw matrices take their built-in slots); null when either fails.
    GpuProgram* MakeProgram(const char* body, GpuProgramParameters& parameters)
    {
        SPIRVProgram compiled;
        std::string log;
        EXPECT_TRUE(CompileSPIRVProgram(body, compiled, log)) << log;
        GpuProgramCreateInfo createInfo;
        test::FillReflectedLayout(compiled.reflection, createInfo);
        const GpuProgramParameters& layout = createInfo.embeddedLayout;
        parameters = layout;
        GpuProgram* program = m_Gfx->CreateBackendGpuProgram(kGpuProgramTypeSPIRV, compiled.blob.data(), compiled.blob.size(), createInfo);
        if (program != nullptr && !program->IsSupported())
        {
            m_Gfx->DestroyGpuProgram(program);
            return nullptr;
        }
        return program;
    }

    // The target set and cleared black.
    void BeginTarget(RenderSurfaceHandle target)
    {
        test::UseSquareTarget(*m_Gfx, target, kSize);
        m_Gfx->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    }
    // The vertex program with its layout and values set through the device's threadable row, a
    // stand-in fragment program beside it (the SPIR-V program carries both stages).
    void SetVertexProgram(GpuProgram* program, const GpuProgramParameters& parameters, const std::vector<uint8_t>& stream)
    {
        GpuProgramBindings bindings;
        bindings.programs[kShaderStageVertex] = program;
        bindings.programs[kShaderStageFragment] = &m_StandInFragment;
        bindings.layouts[kShaderStageVertex] = &parameters;
        bindings.values[kShaderStageVertex] = stream.data();
        bindings.valueSizes[kShaderStageVertex] = uint32_t(stream.size());
        m_Gfx->SetShadersThreadable(bindings, nullptr);
    }

    // The quad drawn with whatever program the record holds.
    void DrawQuad()
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        GfxBuffer* streams[1] = {m_Quad};
        const int strides[1] = {int(sizeof(Vertex))};
        m_Gfx->DrawBuffers(nullptr, streams, strides, 1, &range, 1, PositionAndColor(), 1);
    }

    // The value stream of the layout for a _Color of k/255 values, written by the layout itself
    // from a property store (the shaders layer's writer).
    std::vector<uint8_t> ColorStream(const uint8_t (&color)[4], const GpuProgramParameters* parameters = nullptr)
    {
        ShaderPropertyStore properties(kMemTempAlloc);
        properties.SetVector(ShaderPropertyNameToID("_Color"), ToVector(color), kShaderPropertyFlagsNone);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        (parameters != nullptr ? *parameters : m_Parameters).WriteValues(AsPropertyBlock(properties), blob);
        return std::vector<uint8_t>(blob.begin(), blob.end());
    }
    static Vector4f ToVector(const uint8_t (&color)[4])
    {
        return Vector4f(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    }

    // Every texel the colour where the half-size quad covers it, black elsewhere.
    void ExpectQuad(const std::vector<uint32_t>& texels, const uint8_t (&color)[4], const char* what)
    {
        Vertex half[4];
        for (int i = 0; i < 4; ++i)
        {
            half[i] = kFullQuad[i];
            half[i].position[0] *= 0.5f;
            half[i].position[1] *= 0.5f;
        }
        const std::vector<bool> covered = ReferenceCoverage(half, 4);
        uint32_t colour = 0;
        std::memcpy(&colour, color, 4);
        int mismatches = 0;
        for (size_t i = 0; i < texels.size(); ++i)
        {
            const uint32_t expected = covered[i] ? colour : 0xFF000000u;
            if (texels[i] != expected && ++mismatches <= 4)
                ADD_FAILURE() << what << ": texel (" << i % kSize << ", " << i / kSize << ") is " << std::hex << texels[i] << ", expected "
                              << expected;
        }
        EXPECT_EQ(mismatches, 0) << what;
    }

    static constexpr Vertex kFullQuad[4] = {
        {{-1.0f, -1.0f, 0.0f}, {0, 0, 0, 255}},
        {{1.0f, -1.0f, 0.0f}, {0, 0, 0, 255}},
        {{-1.0f, 1.0f, 0.0f}, {0, 0, 0, 255}},
        {{1.0f, 1.0f, 0.0f}, {0, 0, 0, 255}},
    };
    GpuProgramParameters m_Parameters;
    GpuProgram* m_ColorProgram = nullptr;
    RenderSurfaceHandle m_Targets[3] = {};
    GfxBuffer* m_Quad = nullptr;
    DummyGpuProgram m_StandInFragment;
};

TEST_F(VulkanDeviceProgramRowsTest, AProgramSetThroughThePassRowsDrawsItsColourAndLaterPropertiesChangeIt)
{
    // The matrices are set before the pass binds its program, which then clears the changed
    // bits (as the shaders layer does): the program's fresh constant buffers still get them.
    Matrix4x4f world;
    world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Gfx->SetViewMatrix(identity);
    m_Gfx->SetProjectionMatrix(identity);
    m_Gfx->UpdateViewProjectionMatrix();
    m_Gfx->SetWorldMatrix(world);
    BeginTarget(m_Targets[0]);

    const uint8_t first[4] = {51, 102, 153, 255};
    const uint8_t second[4] = {204, 17, 34, 255};
    const std::vector<uint8_t> stream = ColorStream(first);
    SetVertexProgram(m_ColorProgram, m_Parameters, stream);
    m_Gfx->ClearMatrixChangedBits();
    EXPECT_TRUE(m_Gfx->IsShaderActive(kShaderStageVertex));
    EXPECT_TRUE(m_Gfx->IsShaderActive(kShaderStageFragment));
    EXPECT_FALSE(m_Gfx->IsShaderActive(kShaderStageGeometry));
    m_Gfx->GetFrameStats() = GfxDeviceStats();
    DrawQuad();

    // A property block for the bound program: its colour replaces the stream's; an empty one
    // changes nothing.
    BeginTarget(m_Targets[1]);
    ShaderPropertyStore properties(kMemTempAlloc);
    m_Gfx->SetShaderPropertiesCopied(AsPropertyBlock(properties));
    properties.SetVector(ShaderPropertyNameToID("_Color"), ToVector(second), kShaderPropertyFlagsNone);
    m_Gfx->SetShaderPropertiesCopied(AsPropertyBlock(properties));
    DrawQuad();

    // Destroyed, the program is no longer the record's: the next draw has nothing to draw with.
    m_Gfx->DestroyGpuProgram(m_ColorProgram);
    m_ColorProgram = nullptr;
    EXPECT_EQ(m_Gfx->GetStateRecord().GetProgram(), nullptr);
    EXPECT_FALSE(m_Gfx->IsShaderActive(kShaderStageVertex));
    BeginTarget(m_Targets[2]);
    DrawQuad();
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 2);

    const std::vector<std::vector<uint32_t>> texels = ReadBack({m_Targets[0], m_Targets[1], m_Targets[2]});
    ExpectQuad(texels[0], first, "the stream's colour");
    ExpectQuad(texels[1], second, "the property block's colour");
    EXPECT_EQ(std::count(texels[2].begin(), texels[2].end(), 0xFF000000u), ptrdiff_t(kSize) * kSize) << "nothing drawn";
}

TEST_F(VulkanDeviceProgramRowsTest, BindingsWithoutAVulkanProgramLeaveTheRecordWithoutOne)
{
    BeginTarget(m_Targets[0]);
    const std::vector<uint8_t> stream = ColorStream({1, 2, 3, 255});
    GpuProgramBindings bindings;
    bindings.programs[kShaderStageVertex] = m_ColorProgram;
    bindings.layouts[kShaderStageVertex] = &m_Parameters;
    bindings.values[kShaderStageVertex] = stream.data();
    bindings.valueSizes[kShaderStageVertex] = uint32_t(stream.size());
    m_Gfx->SetShadersThreadable(bindings, nullptr);
    ASSERT_NE(m_Gfx->GetStateRecord().GetProgram(), nullptr);
    // Only dummies (a pass whose Vulkan program is missing): nothing is bound, draws skip.
    DummyGpuProgram vertex;
    DummyGpuProgram fragment;
    GpuProgramBindings dummies;
    dummies.programs[kShaderStageVertex] = &vertex;
    dummies.programs[kShaderStageFragment] = &fragment;
    m_Gfx->SetShadersThreadable(dummies, nullptr);
    EXPECT_EQ(m_Gfx->GetStateRecord().GetProgram(), nullptr);
    // A property block with no program bound is dropped.
    ShaderPropertyStore properties(kMemTempAlloc);
    properties.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(1, 1, 1, 1), kShaderPropertyFlagsNone);
    m_Gfx->SetShaderPropertiesCopied(AsPropertyBlock(properties));
    EXPECT_EQ(m_Gfx->GetStateRecord().GetProgram(), nullptr);
}
TEST_F(VulkanDeviceProgramRowsTest, ASamplerNothingWasBoundToReadsOpaqueBlack)
{
    // Left unwritten, the descriptor would be undefined (the validation layer reports it and
    // lavapipe may crash): the device's fallback texture of the sampler's dimension stands in,
    // black as on OpenGL (a view of another type would be refused as well).
    GpuProgramParameters parameters;
    GpuProgram* program = MakeProgram(kSampledColorBody, parameters);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(parameters.textures.size(), 4u);
    Matrix4x4f world;
    world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    m_Gfx->SetWorldMatrix(world);
    BeginTarget(m_Targets[0]);
    const uint8_t color[4] = {51, 102, 153, 255};
    const std::vector<uint8_t> stream = ColorStream(color, &parameters);
    SetVertexProgram(program, parameters, stream);
    DrawQuad();
    const std::vector<std::vector<uint32_t>> texels = ReadBack({m_Targets[0]});
    ExpectQuad(texels[0], color, "colour plus black");
    m_Gfx->DestroyGpuProgram(program);
}

// Every dimension has its black texture (a cube array too), and the textures (with the zeroed
// storage) are the device's own: a device made after another was destroyed draws with its own, never with views of the
// first that are gone. The validation layer checks each descriptor against what the shader
// declares (view type, written at all) at each draw.
TEST_F(VulkanDeviceProgramRowsTest, EveryDeviceGivesSamplersOfEveryDimensionItsOwnBlackTexture)
{
    const uint8_t color[4] = {51, 102, 153, 255};
    for (int device = 0; device < 2; ++device)
    {
        SCOPED_TRACE(device);
        if (device == 1)
        {
            RemakeDevice();
            ASSERT_FALSE(HasFatalFailure());
        }
        const DeviceNeutralResources& fallbacks = m_Gfx->GetImages().GetNeutralResources();
        ASSERT_NE(fallbacks.sampler, VkSampler(VK_NULL_HANDLE));
        for (TextureDimension dimension : {kTexDim2D, kTexDim3D, kTexDimCube, kTexDim2DArray, kTexDimCubeArray})
            EXPECT_NE(fallbacks.views[dimension], VkImageView(VK_NULL_HANDLE)) << "dimension " << dimension;
        // The zeroed storage of random-write slots is in the same table of the device's own.
        EXPECT_NE(fallbacks.storageImage, VkImageView(VK_NULL_HANDLE));
        EXPECT_NE(fallbacks.storageBuffer, VkBuffer(VK_NULL_HANDLE));
        EXPECT_NE(fallbacks.storageTexelView, VkBufferView(VK_NULL_HANDLE));
        EXPECT_GT(fallbacks.storageBufferSize, 0u);

        GpuProgramParameters parameters;
        GpuProgram* program = MakeProgram(kEveryDimensionSampledBody, parameters);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(parameters.textures.size(), 5u);
        Matrix4x4f world;
        world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
        m_Gfx->SetWorldMatrix(world);
        BeginTarget(m_Targets[0]);
        const std::vector<uint8_t> stream = ColorStream(color, &parameters);
        SetVertexProgram(program, parameters, stream);
        DrawQuad();
        const std::vector<std::vector<uint32_t>> texels = ReadBack({m_Targets[0]});
        ExpectQuad(texels[0], color, "colour plus five blacks");
        m_Gfx->DestroyGpuProgram(program);
    }
}

// Every sampler a program can declare, each alone in a program and never bound: those of the
// engine's dimensions (and their shadow forms) draw with the device's black texture of that
// dimension and the validation layer silent; integer and multisampled 2D ones read their typed
// fallback (0,0,0,1, swizzled to add one step to red); one-dimensional ones, which no engine
// texture can fill, and integer ones of other dimensions, which have no fallback, make the
// program unsupported (logged) instead of reaching the driver.
TEST_F(VulkanDeviceProgramRowsTest, EachSamplerDeclarationReadsItsBlackTextureOrIsRefused)
{
    struct Case
    {
        const char* declaration;
        const char* read;
        // 0: drawn, the quad exactly _Color; 1: drawn (the comparison's result on a colour
        // texture is the driver's); 2: refused; 3: drawn, the quad _Color with red one step up.
        int outcome;
        const char* refusal = "samples a one-dimensional texture";
    };
    constexpr const char* kNoTypedFallback = "integer or multisampled texture";
    const Case cases[] = {
        {"sampler2D", "texture(_S, vec2(0.5))", 0},
        {"sampler3D", "texture(_S, vec3(0.5))", 0},
        {"samplerCube", "texture(_S, vec3(0.0, 0.0, 1.0))", 0},
        {"sampler2DArray", "texture(_S, vec3(0.5, 0.5, 0.0))", 0},
        {"samplerCubeArray", "texture(_S, vec4(0.0, 0.0, 1.0, 0.0))", 0},
        {"sampler2DShadow", "vec4(texture(_S, vec3(0.5, 0.5, 0.5)))", 1},
        {"samplerCubeShadow", "vec4(texture(_S, vec4(0.0, 0.0, 1.0, 0.5)))", 1},
        {"sampler2DArrayShadow", "vec4(texture(_S, vec4(0.5, 0.5, 0.0, 0.5)))", 1},
        {"samplerCubeArrayShadow", "vec4(texture(_S, vec4(0.0, 0.0, 1.0, 0.0), 0.5))", 1},
        {"sampler1D", "texture(_S, 0.5)", 2},
        {"sampler1DArray", "texture(_S, vec2(0.5, 0.0))", 2},
        {"sampler1DShadow", "vec4(texture(_S, vec3(0.5, 0.0, 0.5)))", 2},
        {"isampler2D", "vec4(texelFetch(_S, ivec2(0), 0).wzyx) / 255.0", 3},
        {"usampler2D", "vec4(texelFetch(_S, ivec2(0), 0).wzyx) / 255.0", 3},
        {"sampler2DMS", "texelFetch(_S, ivec2(0), 0).wzyx / 255.0", 3},
        {"isampler2DMS", "vec4(texelFetch(_S, ivec2(0), 0))", 2, kNoTypedFallback},
        {"usampler3D", "vec4(texelFetch(_S, ivec3(0), 0))", 2, kNoTypedFallback},
        {"isamplerCube", "vec4(texture(_S, vec3(0.0, 0.0, 1.0)))", 2, kNoTypedFallback},
    };
    const uint8_t redOneUp[4] = {52, 102, 153, 255};
    const uint8_t color[4] = {51, 102, 153, 255};
    Matrix4x4f world;
    world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    m_Gfx->SetWorldMatrix(world);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.declaration);
        const std::string body = std::string(
                                     "#ifdef VERTEX\n"
                                     "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                     "uniform mat4 morix_ObjectToWorld;\n"
                                     "uniform mat4 morix_MatrixVP;\n"
                                     "void main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "uniform vec4 _Color;\n"
                                     "uniform ") +
                                 c.declaration + " _S;\nMORIX_FRAGMENT_OUTPUT\nvoid main()\n{\n    SV_Target0 = _Color + " + c.read +
                                 ";\n}\n#endif\n";
        GpuProgramParameters parameters;
        test::LogCapture log;
        GpuProgram* program = MakeProgram(body.c_str(), parameters);
        if (c.outcome == 2)
        {
            EXPECT_EQ(program, nullptr);
            EXPECT_TRUE(log.Contains(c.refusal));
            if (program != nullptr)
                m_Gfx->DestroyGpuProgram(program);
            continue;
        }
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(parameters.textures.size(), 1u);
        BeginTarget(m_Targets[0]);
        const std::vector<uint8_t> stream = ColorStream(color, &parameters);
        SetVertexProgram(program, parameters, stream);
        m_Gfx->GetFrameStats() = GfxDeviceStats();
        DrawQuad();
        EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 1);
        const std::vector<std::vector<uint32_t>> texels = ReadBack({m_Targets[0]});
        if (c.outcome == 0)
            ExpectQuad(texels[0], color, c.declaration);
        if (c.outcome == 3)
            ExpectQuad(texels[0], redOneUp, c.declaration);
        m_Gfx->DestroyGpuProgram(program);
        // Each declaration's draw checked on its own.
        test::CheckVulkanValidationLog();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
