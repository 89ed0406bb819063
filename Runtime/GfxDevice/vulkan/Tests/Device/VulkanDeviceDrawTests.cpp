// A buffer draw through the main device on lavapipe: a quad drawn into a 64 x 64 target, read
// back and compared with the coverage a pixel-centre edge-function rasteriser gives for the same
// clip-space corners in the framebuffer's conventions (y grows downwards).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Surfaces/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxDevice/vulkan/Buffers/VKRingBuffer.h"
#include "Runtime/GfxDevice/vulkan/Commands/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Targets/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Tests/Commands/CommandLog.h"
#include "Runtime/GfxDevice/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Draws a four-vertex strip through VulkanGfxDevice, copies the colour target into a host buffer
// and checks it texel by texel against a mask computed on the CPU from the same vertices. The
// fixture assembles a shader program by hand and creates the target; DrawStrip then binds, clears,
// uploads, draws, copies and waits, in that order. Program, target and vertex buffer are fixture
// members, so they stay alive until TearDown has finished the rendering that uses them. A second
// test draws with a null program and expects a draw count of zero.
constexpr int kSize = 64;

struct Vertex
{
    float position[3];
    uint8_t color[4];
};
// The struct is uploaded as raw bytes and its size is the stream stride, so it must stay 12 bytes
// of position plus 4 of colour, matching the offsets in PositionAndColor.
static_assert(sizeof(Vertex) == 16);

// The framebuffer position of a clip-space corner (w = 1).
struct Point
{
    float x;
    float y;
};
// Maps -1..1 to 0..64 without flipping y, since clip-space y = -1 is the top row in Vulkan: y =
// -0.25 gives 0.75 * 0.5 * 64 = 24.
Point ToFramebuffer(const Vertex& v) { return {(v.position[0] + 1.0f) * 0.5f * kSize, (v.position[1] + 1.0f) * 0.5f * kSize}; }

// Twice the signed area of triangle a, b, p: the sign tells the side of the line and zero means p
// lies on it. With a = (0, 0) and b = (4, 0), p = (1, 2) gives 8 and p = (1, -2) gives -8.
float Edge(const Point& a, const Point& b, const Point& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Accepts either sign because consecutive strip triangles wind in opposite directions. Zero counts
// as inside, so a centre on a shared diagonal is in both triangles, and the mask just sets true
// twice. In the quad below the diagonal is x + y = 72, which holds the centre (40.5, 31.5).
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
    // A strip of n vertices has n - 2 triangles, so 4 vertices give t = 0 and 1, and fewer than 3
    // leave the mask all false.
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
        // A fatal assertion in the base SetUp returns from that function alone, so the flag is
        // checked here before m_Device is used.
        if (HasFatalFailure())
            return;
        m_Gfx = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);

        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        g_Vulkan.vkCreatePipelineLayout(m_Device, &layoutInfo, nullptr, &m_PipelineLayout);
        m_Layout.Init(m_Device);
        m_Layout.pipelineLayout = m_PipelineLayout;
        m_Vertex = test::LoadPipelineModule(m_Device, "pipeline.vert.spv");
        m_Fragment = test::LoadPipelineModule(m_Device, "pipeline.frag.spv");
        ASSERT_NE(m_Vertex, VkShaderModule(VK_NULL_HANDLE));
        ASSERT_NE(m_Fragment, VkShaderModule(VK_NULL_HANDLE));
        const std::pair<PipelineProgramStage, VkShaderModule> stages[] = {{kPipelineStageVertex, m_Vertex},
                                                                          {kPipelineStageFragment, m_Fragment}};
        for (const auto& [stage, module] : stages)
        {
            VkPipelineShaderStageCreateInfo& info = m_Program.stages[stage];
            info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            info.stage = stage == kPipelineStageVertex ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            info.module = module;
            info.pName = "main";
        }
        m_Program.resourceLayout = &m_Layout;
        // Bits 0 and 1 stand for the two channels filled in PositionAndColor; position feeds
        // shader location 0 and colour location 1.
        m_Program.channelMask = 0x3;
        m_Program.channelLocations[0] = 0;
        m_Program.channelLocations[1] = 1;
        m_Program.pipelines = &m_Pipelines;

        m_Target = m_Gfx->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(m_Target, nullptr);
    }
    // GoogleTest calls this even after a fatal failure in SetUp, hence the null checks. Rendering
    // is finished first so that the buffer, target and pipelines are no longer in use when they
    // go, and the base TearDown runs last because the destroy calls above it still need m_Device.
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            m_Gfx->FinishRendering();
            if (m_VertexBuffer != nullptr)
                MORIX_DELETE(m_VertexBuffer, kMemGfxDevice);
            if (m_Target != nullptr)
                m_Gfx->DestroyRenderSurface(m_Target);
            m_Pipelines.Destroy(m_Device);
            MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
        }
        for (VkShaderModule module : {m_Vertex, m_Fragment})
            if (module != VK_NULL_HANDLE)
                g_Vulkan.vkDestroyShaderModule(m_Device, module, nullptr);
        if (m_PipelineLayout != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
        test::RecordingTest::TearDown();
    }

    // The declaration of position (3 floats) and colour (4 bytes) in stream 0, from the device.
    VertexDeclaration* PositionAndColor()
    {
        ChannelLayout layout;
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        // Colour starts at byte 12, after three 4-byte floats, and UNorm8 turns a byte of 51 into
        // 51 / 255 = 0.2 for the shader.
        layout[1] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        VertexDeclarationKey key;
        std::memcpy(key.words, &layout, sizeof(key.words));
        return m_Gfx->GetVertexDeclaration(key);
    }

    // The strip drawn with DrawBuffers on a black target; the target's texels as RGBA bytes.
    std::vector<uint32_t> DrawStrip(const Vertex* strip, int count)
    {
        RenderTargetsDesc targets;
        targets.colors[0] = m_Target;
        targets.colorCount = 1;
        m_Gfx->SetRenderTargets(targets);
        RectInt viewport;
        viewport.width = viewport.height = kSize;
        m_Gfx->SetViewport(viewport);
        m_Gfx->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);

        GfxBufferDesc desc;
        desc.size = sizeof(Vertex) * size_t(count);
        desc.target = kGraphicsBufferVertex;
        desc.usage = 1;
        desc.stride = sizeof(Vertex);
        GraphicsBufferServices services;
        services.bufferManager = &m_Gfx->GetBuffers();
        services.imageManager = &m_Gfx->GetImages();
        // TearDown frees the one buffer held in this member, so DrawStrip is meant for one call
        // per test.
        m_VertexBuffer = MORIX_NEW(GraphicsBuffer, kMemGfxDevice, services, desc, -1, strip, m_Gfx->GetCurrentCommandBuffer(),
                                   &m_Gfx->GetUniformRing(), m_Gfx->GetFrameFenceValue());

        m_Gfx->GetStateRecord().SetProgram(&m_Program, nullptr, nullptr, 0, m_Gfx->GetFrameFenceValue(), nullptr);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = uint32_t(count);
        GfxBuffer* streams[1] = {m_VertexBuffer};
        const int strides[1] = {int(sizeof(Vertex))};
        // Zeroed right before the draw so that the counts the test reads come from this draw
        // alone.
        m_Gfx->GetFrameStats() = GfxDeviceStats();
        m_Gfx->DrawBuffers(nullptr, streams, strides, 1, &range, 1, PositionAndColor(), 1);

        // Read back through the device's own command buffer, outside the pass.
        VKImage& image = *static_cast<VKRenderSurface*>(m_Target)->GetImage(0);
        const size_t size = size_t(kSize) * kSize * 4;
        HostBuffer readback = MakeBuffer(size);
        m_Gfx->EnsureOutsideRenderPass();
        {
            VKCommandBuffer& recorder = *m_Gfx->GetCurrentCommandBuffer();
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            // A buffer row length of zero means tightly packed rows, so texel (x, y) lands at byte
            // (y * 64 + x) * 4.
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {uint32_t(kSize), uint32_t(kSize), 1};
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
        }
        // The copy has to have run on the GPU before the mapped memory is read.
        m_Gfx->FinishRendering();
        std::vector<uint8_t> bytes(size);
        std::memcpy(bytes.data(), readback.memory.mapped, size);
        // Stored as BGRA: the bytes in RGBA order.
        const bool bgra = image.GetViewFormat() == VK_FORMAT_B8G8R8A8_UNORM || image.GetViewFormat() == VK_FORMAT_B8G8R8A8_SRGB;
        std::vector<uint32_t> texels(size_t(kSize) * kSize);
        for (size_t i = 0; i < texels.size(); ++i)
        {
            uint8_t* p = bytes.data() + i * 4;
            if (bgra)
                std::swap(p[0], p[2]);
            // Packed in memory order, as the test packs the vertex colour: bytes 51, 102, 153, 255
            // become 0xFF996633 on a little-endian host.
            std::memcpy(&texels[i], p, 4);
        }
        return texels;
    }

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
    // The strip gives triangles 0-1-2 and 1-2-3. One colour at all four corners means
    // interpolation cannot change it. The outer edges fall on whole pixel positions, so no pixel
    // centre lies on them and the rasteriser's tie rule for edges cannot make the two masks
    // differ.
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
        // The increment runs only when the texel differs, so the first eight mismatches are
        // printed while the total keeps counting for the check below.
        if (texels[i] != expected && ++mismatches <= 8)
            ADD_FAILURE() << "texel (" << i % kSize << ", " << i / kSize << ") is " << std::hex << texels[i] << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    // The quad spans x 16..48 and y 24..56: the upper rows of the target stay black.
    EXPECT_EQ(coveredCount, size_t(32 * 32));
    // Pixel (32, 10) lies in the quad's columns but above its first row, 24; with y flipped the
    // quad would span 8..40 and cover it.
    EXPECT_FALSE(covered[size_t(10) * kSize + 32]);

    const GfxDeviceStats& stats = m_Gfx->GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.triangles, 2);
    EXPECT_EQ(stats.vertices, 4);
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
