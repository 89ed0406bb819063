// Null-geometry, indirect and stream-less draws through the main device on lavapipe, into a
// 64 x 64 target read back and compared with a pixel-centre edge-function rasteriser over the
// same clip-space corners (framebuffer y grows downwards). The validation layer is on: a null
// vertex buffer or a barrier inside the pass would fail the test.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// At 64 the quad's corners land on whole pixels, x from 16 to 48 and y from 24 to 56. No pixel
// centre then lies on an outer edge, where the fill rule would have to decide.
constexpr int kSize = 64;

// Used for clip-space corners as well as framebuffer positions; ToFramebuffer turns the first into
// the second.
struct Point
{
    float x;
    float y;
};

// The quad procedural.vert makes from the vertex index (strip order), in clip space.
constexpr Point kCorners[4] = {{-0.5f, -0.25f}, {0.5f, -0.25f}, {-0.5f, 0.75f}, {0.5f, 0.75f}};
// Its colour, as unorm8 stores 0.2, 0.4, 0.6 and 1.
constexpr test::GLTestColor kQuadColor = {51, 102, 153, 255};
// White, to match the ColorRGBA(1, 1, 1, 1) that BeginDrawing clears to; the two must change
// together.
constexpr test::GLTestColor kClearColor = {255, 255, 255, 255};

// Maps -1..1 to 0..kSize without flipping y, so the corner (-0.5, -0.25) becomes (16, 24).
Point ToFramebuffer(const Point& p) { return {(p.x + 1.0f) * 0.5f * kSize, (p.y + 1.0f) * 0.5f * kSize}; }

// Twice the signed area of the triangle a, b, p. It is zero when p lies on the line through a and
// b, and its sign tells the side.
float Edge(const Point& a, const Point& b, const Point& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// The expected target: the clear colour, and the colour where a pixel centre lies in one of the
// triangles (corner indices, three a triangle). Rows from the bottom, as the comparison reads.
test::GLTestImage Expected(const std::vector<int>& triangles, test::GLTestColor color)
{
    test::GLTestImage image(kSize, kSize, kClearColor);
    // Takes whole triangles: an empty list leaves the clear colour, and one or two spare indices
    // are ignored. The sum is on the left because size() - 2 would wrap for a short list.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Point a = ToFramebuffer(kCorners[triangles[t]]);
        const Point b = ToFramebuffer(kCorners[triangles[t + 1]]);
        const Point c = ToFramebuffer(kCorners[triangles[t + 2]]);
        // y counts framebuffer rows from the top, while the image stores rows from the bottom, so
        // row 24 is set at 63 - 24 = 39.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Pixels are sampled at their centres, so pixel (16, 24) is tested at (16.5,
                // 24.5).
                const Point p = {float(x) + 0.5f, float(y) + 0.5f};
                const float e0 = Edge(a, b, p), e1 = Edge(b, c, p), e2 = Edge(c, a, p);
                // Equal signs mean inside for either winding. A zero counts as inside, so centres
                // on the diagonal x + y = 72, such as (47.5, 24.5), belong to both triangles of
                // the quad. When a test expects one triangle alone, the GPU must give that
                // diagonal to the same triangle.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    image.Set(x, kSize - 1 - y, color);
            }
    }
    return image;
}

// The two triangles that a four-vertex strip makes, written as a list; the second is 2, 1, 3 so
// that it keeps the winding of the first.
const std::vector<int> kWholeQuad = {0, 1, 2, 2, 1, 3};

// The hook is a plain function pointer and can carry no state of its own, so the count and the
// real entry point live here. The test that installs the hook resets the count.
int s_IndirectDraws = 0;
PFN_vkCmdDrawIndirect s_RealDrawIndirect = nullptr;
// Counts calls, not argument records, and passes each call on so that the draw still reaches the
// command buffer. s_RealDrawIndirect must be set before the first draw that comes through here.
VKAPI_ATTR void VKAPI_CALL CountingDrawIndirect(VkCommandBuffer commandBuffer, VkBuffer buffer, VkDeviceSize offset, uint32_t count,
                                                uint32_t stride)
{
    ++s_IndirectDraws;
    s_RealDrawIndirect(commandBuffer, buffer, offset, count, stride);
}

// The base fixture's m_Device makes the shader modules and the pipeline layout, and m_Gfx draws
// with them, so both have to stand on the same VkDevice. A test calls UseProgram, makes its
// buffers, calls BeginDrawing, draws, and then compares through TargetMatches.
class VulkanDeviceProceduralDrawTest : public test::RecordingTest
{
protected:
    void SetUp() override
    {
        test::RecordingTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be checked for here before a device is made.
        if (HasFatalFailure())
            return;
        m_Gfx = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);
        // The returned layout is the fixture's to destroy, which TearDown does after the pipelines
        // are gone.
        m_PipelineLayout = test::InitEmptyResourceLayout(m_Device, m_Layout);
        m_Target = m_Gfx->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(m_Target, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stopped at a failed ASSERT, so each handle is
        // tested against the null it was initialised with.
        if (m_Gfx != nullptr)
        {
            // Recorded draws may still use the buffers and the target, so the GPU has to finish
            // with them before they are deleted.
            m_Gfx->FinishRendering();
            for (GfxBuffer* buffer : m_Buffers)
                m_Gfx->DeleteBuffer(buffer);
            if (m_Target != nullptr)
                m_Gfx->DestroyRenderSurface(m_Target);
            m_Gfx->FinishRendering();
            // The pipelines go while the device still exists, and before the shader modules and
            // the layout they were made from.
            m_Pipelines.Destroy(m_Device);
            MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
        }
        for (VkShaderModule module : m_Modules)
            g_Vulkan.vkDestroyShaderModule(m_Device, module, nullptr);
        if (m_PipelineLayout != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
        // Last, because the calls above still need m_Device.
        test::RecordingTest::TearDown();
    }

    // The program of the vertex module and the flat fragment module; channelMask: the vertex
    // channels it reads (0: none, the procedural quad).
    void UseProgram(const char* vertexModule, uint32_t channelMask)
    {
        const VkShaderModule vertex = test::LoadPipelineModule(m_Device, vertexModule);
        const VkShaderModule fragment = test::LoadPipelineModule(m_Device, "pipeline.frag.spv");
        ASSERT_NE(vertex, VkShaderModule(VK_NULL_HANDLE));
        ASSERT_NE(fragment, VkShaderModule(VK_NULL_HANDLE));
        // m_Program goes on using both modules after this returns, so they are kept for TearDown
        // to destroy.
        m_Modules.push_back(vertex);
        m_Modules.push_back(fragment);
        test::SetTwoStageProgram(m_Program, vertex, fragment, m_Layout, m_Pipelines, channelMask);
    }

    // The target bound and cleared, the program set; statistics from zero.
    void BeginDrawing()
    {
        // The target is bound before Clear, so that the clear applies to it and not to whatever
        // was bound before.
        test::UseSquareTarget(*m_Gfx, m_Target, kSize);
        m_Gfx->Clear(kGfxClearColor, ColorRGBA(1, 1, 1, 1), 1.0f, 0);
        // The state record receives the address of m_Program, so UseProgram has to have filled it,
        // and it must stay in place while draws are recorded.
        m_Gfx->GetStateRecord().SetProgram(&m_Program, nullptr, nullptr, 0, m_Gfx->GetFrameFenceValue(), nullptr);
        // Reset last, so that the numbers a test reads come from its own draws.
        m_Gfx->GetFrameStats() = GfxDeviceStats();
    }

    // The fixture owns the buffer and TearDown deletes it; the caller gets null, with a failure
    // recorded, if creation fails. This name hides the base fixture's MakeBuffer(size), which is
    // why ReadTarget calls that one with its class name.
    GfxBuffer* MakeBuffer(uint32_t target, const void* data, size_t size, int32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = int32_t(target);
        desc.stride = stride;
        // This field holds the buffer's id. The compute test reads it back from the desc to name
        // its input and output buffers.
        desc.reserved = int32_t(m_Gfx->NewBufferID());
        GfxBuffer* buffer = m_Gfx->CreateBuffer(desc, data);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }

    // The target's texels after the recorded work, rows from the bottom.
    test::GLTestImage ReadTarget()
    {
        VKImage& image = *static_cast<VKRenderSurface*>(m_Target)->GetImage(0);
        const size_t size = size_t(kSize) * kSize * 4;
        HostBuffer readback = RecordingTest::MakeBuffer(size);
        // The clear and the draws may have left a render pass open, and Vulkan does not allow an
        // image-to-buffer copy inside one.
        m_Gfx->EnsureOutsideRenderPass();
        {
            VKCommandBuffer& recorder = *m_Gfx->GetCurrentCommandBuffer();
            // The enclosing braces end this object before FinishRendering is called, while the
            // recorder it refers to is still the current one.
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            // The zeroed row length and image height mean tightly packed rows of 64 * 4 = 256
            // bytes, which is the spacing the loop below reads with.
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {uint32_t(kSize), uint32_t(kSize), 1};
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
        }
        // The mapped memory holds the texels only after the GPU has run the copy, so the work is
        // finished before the first byte is read.
        m_Gfx->FinishRendering();
        const auto* bytes = static_cast<const uint8_t*>(readback.memory.mapped);
        // The surface may store blue first, in which case bytes 0 and 2 are swapped below. An sRGB
        // format is read as stored, without decoding.
        const bool bgra = image.GetViewFormat() == VK_FORMAT_B8G8R8A8_UNORM || image.GetViewFormat() == VK_FORMAT_B8G8R8A8_SRGB;
        test::GLTestImage texels(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Four bytes a texel: pixel (16, 24) starts at byte (24 * 64 + 16) * 4 = 6208.
                const uint8_t* p = bytes + (size_t(y) * kSize + x) * 4;
                // Vulkan's row 0 is the top one, so rows are flipped to the order that Expected
                // uses.
                texels.Set(x, kSize - 1 - y, bgra ? test::GLTestColor{p[2], p[1], p[0], p[3]} : test::GLTestColor{p[0], p[1], p[2], p[3]});
            }
        return texels;
    }

    // ReadTarget ends the pass and finishes the recorded work, so this belongs after the last draw
    // of a test. Statistics and call counts are best taken before it.
    testing::AssertionResult TargetMatches(const test::GLTestImage& expected, const char* name)
    {
        // Unorm conversion of the shader's colour may round either way.
        return test::ImagesMatch(ReadTarget(), expected, 1, std::string("VulkanProceduralDraws_") + name);
    }

    VulkanGfxDevice* m_Gfx = nullptr;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    ProgramResourceLayout m_Layout = {};
    std::vector<VkShaderModule> m_Modules;
    PipelineMap m_Pipelines;
    PipelineProgram m_Program;
    RenderSurfaceHandle m_Target = nullptr;
    // Buffers from MakeBuffer, deleted by TearDown after the GPU has finished.
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(VulkanDeviceProceduralDrawTest, ANullGeometryStripCoversTheQuadAndCountsNoStatistics)
{
    UseProgram("procedural.vert.spv", 0);
    BeginDrawing();
    // Four vertices and one instance, with no vertex buffer: the shader derives each position from
    // the vertex index.
    m_Gfx->DrawNullGeometry(kPrimitiveTriangleStrip, 4, 1);
    // Copied before the readback, so that the numbers describe the draw alone.
    const GfxDeviceStats stats = m_Gfx->GetFrameStats();
    EXPECT_TRUE(TargetMatches(Expected(kWholeQuad, kQuadColor), "strip"));
    // Draws without geometry leave the counters at the zeros BeginDrawing set, whereas the
    // DrawBuffers call in the stream test below counts as one.
    EXPECT_EQ(stats.drawCalls, 0);
    EXPECT_EQ(stats.triangles, 0);
    EXPECT_EQ(stats.vertices, 0);
}

TEST_F(VulkanDeviceProceduralDrawTest, AnIndexedNullGeometryDrawStartsAtItsFirstIndex)
{
    UseProgram("procedural.vert.spv", 0);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // The stride of 2 matches the 16-bit indices; the test with 32-bit indices passes 4.
    GfxBuffer* indexBuffer = MakeBuffer(kGraphicsBufferIndex, indices, sizeof(indices), 2);
    BeginDrawing();
    // Indices 3 to 5: the quad's second triangle alone.
    m_Gfx->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 1, 3);
    // Without an index buffer nothing can be drawn.
    m_Gfx->DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 3, 1, 0);
    // Were the first index ignored, triangle 0, 1, 2 would be coloured instead. Were the second
    // call to draw from index 0, both would be.
    EXPECT_TRUE(TargetMatches(Expected({2, 1, 3}, kQuadColor), "indexed"));
}

TEST_F(VulkanDeviceProceduralDrawTest, IndirectDrawsReadTheirCountsFromTheArgumentsAndDrawNothingWithoutThem)
{
    UseProgram("procedural.vert.spv", 0);
    // Two argument records; the draw reads the second (vertex count, instances, first vertex,
    // first instance). The first would draw nothing.
    const uint32_t arguments[8] = {0, 0, 0, 0, 4, 1, 0, 0};
    GfxBuffer* argumentBuffer = MakeBuffer(kGraphicsBufferIndirectArguments, arguments, sizeof(arguments), 4);
    BeginDrawing();
    // The hook stays in place as long as this object lives, so it also covers the two calls with
    // no arguments.
    test::VulkanEntryPointOverride<PFN_vkCmdDrawIndirect> counting(g_Vulkan.vkCmdDrawIndirect, &CountingDrawIndirect);
    s_RealDrawIndirect = counting.Original();
    s_IndirectDraws = 0;
    // Neither call has an argument buffer, so neither may reach vkCmdDrawIndirect; the count below
    // stays 0.
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, nullptr, 0);
    m_Gfx->DrawBuffersIndirect(nullptr, nullptr, nullptr, 0, nullptr, 0, kPrimitiveTriangleStrip, nullptr, 0);
    EXPECT_EQ(s_IndirectDraws, 0);
    // The offset is in bytes: 16 skips the first record of four 32-bit words and lands on {4, 1,
    // 0, 0}.
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, argumentBuffer, 16);
    EXPECT_EQ(s_IndirectDraws, 1);
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 0);
    EXPECT_TRUE(TargetMatches(Expected(kWholeQuad, kQuadColor), "indirect"));
}

TEST_F(VulkanDeviceProceduralDrawTest, ArgumentsWrittenBetweenTwoDrawsAreReadByTheSecond)
{
    UseProgram("procedural.vert.spv", 0);
    // No vertices, one instance: the draw shows nothing but still makes the GPU read this buffer,
    // which sets up the read-then-write order under test.
    const uint32_t nothing[4] = {0, 1, 0, 0};
    GfxBuffer* argumentBuffer = MakeBuffer(kGraphicsBufferIndirectArguments, nothing, sizeof(nothing), 4);
    BeginDrawing();
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, argumentBuffer, 0);
    // New counts after a draw that read the old ones: the write leaves the pass, which goes on
    // loading what it stored, and the next read waits for the write.
    const uint32_t quad[4] = {4, 1, 0, 0};
    m_Gfx->SetComputeBufferData(argumentBuffer, quad, sizeof(quad), 0);
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, argumentBuffer, 0);
    // If the second draw still saw the old count of 0, the target would stay white.
    EXPECT_TRUE(TargetMatches(Expected(kWholeQuad, kQuadColor), "rewritten"));
}

TEST_F(VulkanDeviceProceduralDrawTest, ArgumentsAComputeKernelWroteAreReadByTheDrawAfterIt)
{
    UseProgram("procedural.vert.spv", 0);
    const std::string code = test::FixtureModuleBytes("scale.comp.spv");
    ComputeProgramHandle kernel = m_Gfx->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    // An object of 0 means that no program was made, and the rest of the test would have nothing
    // to dispatch.
    ASSERT_NE(kernel.object, 0u);

    // The kernel copies {4, 1, 0, 0} (times 1 plus 0) into the arguments, one group of 64 words.
    std::vector<uint32_t> source(64, 0);
    source[0] = 4;
    source[1] = 1;
    GfxBuffer* inputs = MakeBuffer(kGraphicsBufferStructured, source.data(), source.size() * 4, 4);
    // The kernel writes all 64 words of its group, so the argument buffer is 256 bytes long
    // although the draw reads the first 16. It starts as zeros, so without the kernel's write the
    // draw would show nothing.
    const std::vector<uint32_t> zeros(64, 0);
    GfxBuffer* arguments = MakeBuffer(kGraphicsBufferIndirectArguments, zeros.data(), zeros.size() * 4, 4);
    const uint32_t constants[2] = {1, 0};
    const uint32_t sizes[1] = {sizeof(constants)};
    const uint32_t offsets[1] = {0};
    // The binding words of the kernel's three resources differ in their second argument: 0 for the
    // constants, 1 for the input buffer and 2 for the output.
    const int bindPoints[1] = {int(MakeBindingWord(0, 0, 0))};
    ConstantBufferHandle handles[1];
    m_Gfx->CreateComputeConstantBuffers(1, sizes, handles);
    m_Gfx->UpdateComputeConstantBuffers(1, handles, 1, reinterpret_cast<const uint8_t*>(constants), sizes, offsets, bindPoints);
    const uint32_t inputIds[1] = {uint32_t(inputs->desc.reserved)};
    const uint32_t inputWords[1] = {MakeBindingWord(0, 1, 0)};
    const uint32_t outputIds[1] = {uint32_t(arguments->desc.reserved)};
    const uint32_t outputWords[1] = {MakeBindingWord(0, 2, 0)};
    // A random-write slot takes a buffer id and a texture id side by side; the zero here leaves
    // the slot to the buffer.
    const uint32_t noTextures[1] = {0};
    ComputeResources resources;
    resources.bufferCount = 1;
    resources.bufferIds = inputIds;
    resources.bufferBindPoints = inputWords;
    resources.randomWriteCount = 1;
    resources.randomWriteBufferIds = outputIds;
    resources.randomWriteTextureIds = noTextures;
    resources.randomWriteBindPoints = outputWords;
    m_Gfx->UpdateComputeResources(resources);
    // Dispatched before BeginDrawing, since Vulkan allows no dispatch inside a render pass. The
    // draw's indirect read then has to wait for the shader's write.
    m_Gfx->DispatchComputeProgram(kernel, 1, 1, 1);

    BeginDrawing();
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, arguments, 0);
    EXPECT_TRUE(TargetMatches(Expected(kWholeQuad, kQuadColor), "kernel_arguments"));
    // TargetMatches has already finished the GPU's work, so the kernel is no longer in use.
    m_Gfx->DestroyComputeProgram(kernel);
}

TEST_F(VulkanDeviceProceduralDrawTest, AVertexCountCopiedFromAnAppendBuffersCounterDrawsThatMany)
{
    UseProgram("procedural.vert.spv", 0);
    const uint32_t none[4] = {};
    GfxBuffer* append = MakeBuffer(kGraphicsBufferAppend | kGraphicsBufferStructured, none, sizeof(none), 4);
    // The instance count is already 1 and the vertex count 0, so the draw shows something only if
    // the copy fills in the first word.
    const uint32_t arguments[4] = {0, 1, 0, 0};
    GfxBuffer* argumentBuffer = MakeBuffer(kGraphicsBufferIndirectArguments, arguments, sizeof(arguments), 4);
    // The count arrives by a transfer on the GPU: the draw's indirect read must wait for it.
    m_Gfx->SetComputeBufferCounterValue(append, 4);
    // Byte offset 0 of the destination is the vertex count, which turns {0, 1, 0, 0} into {4, 1,
    // 0, 0}.
    m_Gfx->CopyComputeBufferCount(append, argumentBuffer, 0);
    BeginDrawing();
    m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, argumentBuffer, 0);
    EXPECT_TRUE(TargetMatches(Expected(kWholeQuad, kQuadColor), "copied_count"));
}

// Three floats without padding, so its size of 12 bytes is also the stride of stream 0.
struct PositionVertex
{
    float position[3];
};

// Adds real vertex streams to the procedural fixture while keeping its target, its quad and its
// comparison.
class VulkanDeviceStreamDrawTest : public VulkanDeviceProceduralDrawTest
{
protected:
    // Position in stream 0, colour (4 bytes) in stream 1.
    VertexDeclaration* PositionAndColorStreams()
    {
        ChannelLayout layout;
        // The first number is the stream and the second the offset in it. Channels 0 and 1 are the
        // two bits of the 0x3 mask that the tests pass to UseProgram.
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout[1] = ChannelInfo{1, 0, kVertexFormatUNorm8, 4};
        VertexDeclarationKey key;
        // The key is the raw bytes of the layout, so the layout must be at least as large as
        // key.words.
        std::memcpy(key.words, &layout, sizeof(key.words));
        return m_Gfx->GetVertexDeclaration(key);
    }
    // The same corners in the same strip order as the procedural quad, so Expected serves both
    // kinds of draw.
    GfxBuffer* QuadPositions()
    {
        PositionVertex strip[4];
        for (int i = 0; i < 4; ++i)
            strip[i] = {{kCorners[i].x, kCorners[i].y, 0.0f}};
        return MakeBuffer(kGraphicsBufferVertex, strip, sizeof(strip), sizeof(PositionVertex));
    }
};

TEST_F(VulkanDeviceStreamDrawTest, AStreamWithoutABufferReadsZeros)
{
    UseProgram("pipeline.vert.spv", 0x3);
    GfxBuffer* positions = QuadPositions();
    BeginDrawing();
    // The second stream has no buffer but keeps its stride of 4, and the declaration still asks
    // for a colour from it.
    GfxBuffer* streams[2] = {positions, nullptr};
    const int strides[2] = {int(sizeof(PositionVertex)), 4};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = 4;
    m_Gfx->DrawBuffers(nullptr, streams, strides, 2, &range, 1, PositionAndColorStreams(), 1);
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 1);
    // Zeros for the missing colour give (0, 0, 0, 0), alpha included. A skipped draw would have
    // left the white clear colour, so the test tells the two apart.
    EXPECT_TRUE(TargetMatches(Expected(kWholeQuad, test::GLTestColor{0, 0, 0, 0}), "zero_stream"));
}

TEST_F(VulkanDeviceStreamDrawTest, AnIndirectBufferDrawBindsItsStreamsAndIndices)
{
    UseProgram("pipeline.vert.spv", 0x3);
    GfxBuffer* positions = QuadPositions();
    uint8_t colors[4][4];
    // All four vertices get the same colour, so interpolation across the triangle leaves it
    // unchanged.
    for (auto& color : colors)
        std::memcpy(color, &kQuadColor, 4);
    GfxBuffer* colorBuffer = MakeBuffer(kGraphicsBufferVertex, colors, sizeof(colors), 4);
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* indexBuffer = MakeBuffer(kGraphicsBufferIndex, indices, sizeof(indices), 4);
    // Index count, instances, first index, vertex offset, first instance: the second triangle.
    // (Its diagonal's pixel centres lie on the edge; the fill rule gives them to this one.)
    const uint32_t arguments[5] = {3, 1, 3, 0, 0};
    GfxBuffer* argumentBuffer = MakeBuffer(kGraphicsBufferIndirectArguments, arguments, sizeof(arguments), 4);
    BeginDrawing();
    GfxBuffer* streams[2] = {positions, colorBuffer};
    const int strides[2] = {int(sizeof(PositionVertex)), 4};
    // Three indices from first index 3 pick 2, 1, 3 out of the list. A draw that dropped the index
    // buffer would not give this triangle.
    m_Gfx->DrawBuffersIndirect(indexBuffer, streams, strides, 2, PositionAndColorStreams(), 0x3, kPrimitiveTriangles, argumentBuffer, 0);
    EXPECT_TRUE(TargetMatches(Expected({2, 1, 3}, kQuadColor), "indirect_indexed"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
