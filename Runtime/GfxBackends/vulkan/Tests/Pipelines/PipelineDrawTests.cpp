// Pipelines made from keys draw on lavapipe: one triangle covering an 8 x 8 target, read back.
// The triangle's corners go clockwise in framebuffer coordinates (top left, top right, bottom
// left), so it faces the front exactly when the pipeline's front face is clockwise.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassTracker.h"
#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kRed = 0xFF0000FFu;   // bytes 255, 0, 0, 255
constexpr uint32_t kBlack = 0xFF000000u; // the clear colour

class PipelineDrawTest : public test::PipelineTest
{
protected:
    void SetUp() override
    {
        test::PipelineTest::SetUp();
        m_Tracker.emplace(&m_Viewport, *m_Framebuffers, *m_RenderPasses, false);
    }
    void TearDown() override
    {
        m_Tracker.reset();
        test::PipelineTest::TearDown();
    }

    // The red triangle drawn on black with the raster state, key flags and cull override given;
    // the target's texels.
    std::vector<uint32_t> Draw(const DeviceRasterState* raster, PipelineKeyFlags flags, int8_t cullOverride)
    {
        VKRenderSurface& target = Color(8, 8);
        struct Vertex
        {
            float position[3];
            uint32_t color;
        };
        static_assert(sizeof(Vertex) == 16);
        const Vertex vertices[3] = {{{-1, -1, 0}, kRed}, {{3, -1, 0}, kRed}, {{-1, 3, 0}, kRed}};
        HostBuffer buffer = MakeBuffer(sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        std::memcpy(buffer.memory.mapped, vertices, sizeof(vertices));

        const RenderPassSetup setup =
            MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionClear, kStoreActionKeep, ColorRGBA(0, 0, 0, 1))});
        PipelineState current;
        current.Init();
        current.SetRenderTargets(setup);
        current.key.program = &m_Program;
        current.key.streamCount = 1;
        current.key.strides[0] = sizeof(Vertex);
        current.key.vertexDeclaration = &m_Declaration;
        current.key.rasterState = raster;
        current.key.flags = flags;
        current.key.cullOverride = cullOverride;
        current.dynamicViewport = RectInt(0, 0, 8, 8);
        current.dynamicScissor = RectInt(0, 0, 8, 8);
        current.stencilReference = 0;
        PipelineState applied;
        applied.Init();
        applied.InvalidateApplied();

        VKCommandBuffer& recorder = Begin();
        m_Viewport = {0, 0, 8, 8};
        m_Tracker->SetRenderPassSetup(recorder, setup);
        m_Tracker->Begin(recorder);
        EXPECT_TRUE(BindPipelineAndDynamicState(applied, recorder.GetCommandBuffer(), current, *m_RenderPasses));
        const VkDeviceSize offset = 0;
        g_Vulkan.vkCmdBindVertexBuffers(recorder.GetCommandBuffer(), 0, 1, &buffer.buffer, &offset);
        g_Vulkan.vkCmdDraw(recorder.GetCommandBuffer(), 3, 1, 0, 0);
        m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
        SubmitRecorded();

        const std::vector<uint8_t> bytes = ReadMip(*target.GetImage(0), 0);
        std::vector<uint32_t> texels(bytes.size() / 4);
        std::memcpy(texels.data(), bytes.data(), texels.size() * 4);
        return texels;
    }

    RenderPassViewport m_Viewport;
    std::optional<VKRenderPassTracker> m_Tracker;
};

TEST_F(PipelineDrawTest, TheFrontFaceFollowsTheParityOfTheInversionBitsAndTheCullOverride)
{
    GfxRasterState cullBack;
    cullBack.cullMode = kGfxCullBack;
    const DeviceRasterState raster{cullBack};
    struct Case
    {
        uint8_t flags;
        int8_t cullOverride;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00, kPipelineCullFromState, kRed},   // clockwise front: drawn
        {0x10, kPipelineCullFromState, kBlack}, // one inversion: the triangle is a back face, culled
        {0x30, kPipelineCullFromState, kRed},   // two
        {0x70, kPipelineCullFromState, kBlack}, // three
        {0x00, kPipelineCullFront, kBlack},     // the override culls front faces
        {0x10, kPipelineCullOff, kRed},         // and culls nothing
    };
    for (const Case& c : cases)
    {
        const std::vector<uint32_t> texels = Draw(&raster, PipelineKeyFlags(c.flags), c.cullOverride);
        ASSERT_EQ(texels.size(), 64u);
        for (size_t i = 0; i < texels.size(); ++i)
        {
            ASSERT_EQ(texels[i], c.expected) << "flags " << int(c.flags) << " cull " << int(c.cullOverride) << " texel " << i;
        }
    }
}

TEST_F(PipelineDrawTest, WithoutARasterStateNothingIsCulled)
{
    const std::vector<uint32_t> texels = Draw(nullptr, kPipelineInvertCulling, kPipelineCullFront);
    ASSERT_EQ(texels.size(), 64u);
    for (uint32_t texel : texels)
        ASSERT_EQ(texel, kRed);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
