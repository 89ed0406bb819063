/*
 * Checks which commands a draw sends when the wanted state is compared with the state already
 * applied. Four Vulkan entry points are replaced by functions that write a line of text into a
 * shared list, and the tests compare that list with the exact commands and order they expect. The
 * fixture holds both states: each bind brings the applied one up to date, so a test changes the
 * current state, clears the list, binds again and sees only the difference. Pipelines are still
 * created through the map, except where a test makes creation fail.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The draw-time commands, logged and not sent (the command buffer is not a real one).
struct DynamicCommandLog
{
    // One list for the whole process, because the replacements are plain function pointers with no
    // place for a context argument. It outlives each test, so SetUp has to clear it.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Only the first rectangle is written out; the count in the line would show if more were sent.
    static void VKAPI_CALL SetScissor(VkCommandBuffer, uint32_t first, uint32_t count, const VkRect2D* rects)
    {
        Lines().push_back("scissor " + std::to_string(first) + " " + std::to_string(count) + " " + std::to_string(rects[0].offset.x) + "," +
                          std::to_string(rects[0].offset.y) + "," + std::to_string(rects[0].extent.width) + "," +
                          std::to_string(rects[0].extent.height));
    }
    // The floats are cut to whole numbers, so a depth of 0.5 would be logged as 0; the tests use
    // whole values only.
    static void VKAPI_CALL SetViewport(VkCommandBuffer, uint32_t first, uint32_t count, const VkViewport* viewports)
    {
        const VkViewport& v = viewports[0];
        Lines().push_back("viewport " + std::to_string(first) + " " + std::to_string(count) + " " + std::to_string(int(v.x)) + "," +
                          std::to_string(int(v.y)) + "," + std::to_string(int(v.width)) + "," + std::to_string(int(v.height)) + " " +
                          std::to_string(int(v.minDepth)) + "-" + std::to_string(int(v.maxDepth)));
    }
    static void VKAPI_CALL SetStencilReference(VkCommandBuffer, VkStencilFaceFlags faces, uint32_t reference)
    {
        Lines().push_back("stencil " + std::to_string(faces) + " " + std::to_string(reference));
    }
    // The handle is left out because its value changes from run to run; tests compare handles
    // through boundPipeline instead.
    static void VKAPI_CALL BindPipeline(VkCommandBuffer, VkPipelineBindPoint point, VkPipeline)
    {
        Lines().push_back("pipeline " + std::to_string(point));
    }
};

class BindPipelineAndDynamicStateTest : public test::PipelineTest
{
protected:
    void SetUp() override
    {
        test::PipelineTest::SetUp();
        // Once the context exists: creating it fills the entry-point table anew.
        m_Scissor.emplace(g_Vulkan.vkCmdSetScissor, &DynamicCommandLog::SetScissor);
        m_Viewport.emplace(g_Vulkan.vkCmdSetViewport, &DynamicCommandLog::SetViewport);
        m_Stencil.emplace(g_Vulkan.vkCmdSetStencilReference, &DynamicCommandLog::SetStencilReference);
        m_Bind.emplace(g_Vulkan.vkCmdBindPipeline, &DynamicCommandLog::BindPipeline);
        DynamicCommandLog::Lines().clear();
        m_Current.Init();
        m_Applied.Init();
        // Makes the applied state match nothing, so that the first bind sends everything, even
        // values equal to those Init leaves.
        m_Applied.InvalidateApplied();
        m_Current.key = MakeKey(m_Program);
        m_Current.dynamicViewport = RectInt(0, 0, 8, 8);
        // Four different numbers, so that swapped fields would show in the log.
        m_Current.dynamicScissor = RectInt(1, 2, 3, 4);
        m_Current.stencilReference = 5;
    }
    // Changes both states: the pipeline found for the current key ends up in boundPipeline of
    // each.
    bool Bind() { return BindPipelineAndDynamicState(m_Applied, m_CommandBuffer, m_Current, *m_RenderPasses); }

    // The overrides end before the base class tears down the context whose entry points they
    // replaced.
    void TearDown() override
    {
        m_Bind.reset();
        m_Stencil.reset();
        m_Viewport.reset();
        m_Scissor.reset();
        test::PipelineTest::TearDown();
    }

    std::optional<test::VulkanEntryPointOverride<PFN_vkCmdSetScissor>> m_Scissor;
    std::optional<test::VulkanEntryPointOverride<PFN_vkCmdSetViewport>> m_Viewport;
    std::optional<test::VulkanEntryPointOverride<PFN_vkCmdSetStencilReference>> m_Stencil;
    std::optional<test::VulkanEntryPointOverride<PFN_vkCmdBindPipeline>> m_Bind;
    // A made-up value that a driver would follow as a pointer. A bind that starts to record
    // another command needs an override for it in SetUp first.
    VkCommandBuffer m_CommandBuffer = reinterpret_cast<VkCommandBuffer>(uintptr_t(0x1234));
    PipelineState m_Current;
    PipelineState m_Applied;
};

TEST_F(BindPipelineAndDynamicStateTest, TheFirstDrawSendsScissorViewportStencilThenThePipelineAndTheSecondNothing)
{
    ASSERT_TRUE(Bind());
    // The scissor is x 1, y 2, width 3, height 4. Stencil faces 3 are front and back together,
    // with reference 5, and pipeline bind point 0 is graphics.
    const std::vector<std::string> first = {"scissor 0 1 1,2,3,4", "viewport 0 1 0,0,8,8 0-1", "stencil 3 5", "pipeline 0"};
    EXPECT_EQ(DynamicCommandLog::Lines(), first);
    EXPECT_NE(m_Current.boundPipeline, VK_NULL_HANDLE);
    EXPECT_EQ(m_Applied.boundPipeline, m_Current.boundPipeline);

    DynamicCommandLog::Lines().clear();
    ASSERT_TRUE(Bind());
    EXPECT_TRUE(DynamicCommandLog::Lines().empty());
    EXPECT_EQ(m_Pipelines.GetSize(), 1u);
}

TEST_F(BindPipelineAndDynamicStateTest, OnlyWhatChangedIsSentAgain)
{
    ASSERT_TRUE(Bind());
    DynamicCommandLog::Lines().clear();
    m_Current.dynamicViewport = RectInt(0, 0, 4, 4);
    // A new mask is a new key and so another pipeline. Scissor and stencil reference are unchanged
    // and must stay out of the log.
    m_Current.key.variantMask = 1;
    ASSERT_TRUE(Bind());
    const std::vector<std::string> changed = {"viewport 0 1 0,0,4,4 0-1", "pipeline 0"};
    EXPECT_EQ(DynamicCommandLog::Lines(), changed);

    // A new render pass forgets the dynamic state and the bound pipeline.
    DynamicCommandLog::Lines().clear();
    // Nothing in the current state changes here, so the four lines that follow come from the
    // forgotten applied state alone; the viewport is still the 4 x 4 one.
    m_Applied.InvalidateDynamicState();
    ASSERT_TRUE(Bind());
    const std::vector<std::string> again = {"scissor 0 1 1,2,3,4", "viewport 0 1 0,0,4,4 0-1", "stencil 3 5", "pipeline 0"};
    EXPECT_EQ(DynamicCommandLog::Lines(), again);
}

// The render-pass part of the key is compared again after every SetRenderTargets: another
// setup binds another pipeline, the same setup again binds nothing, and so does a copy of the
// state, which takes the key's stamp along.
TEST_F(BindPipelineAndDynamicStateTest, ANewRenderPassSetupBindsAnotherPipeline)
{
    ASSERT_TRUE(Bind());
    const VkPipeline first = m_Applied.boundPipeline;
    const PipelineKey base = m_Current.key;

    const RenderPassSetup withDepth = MakeSetup({RenderPassAttachmentSetup::Color(&Color(8, 8), kLoadActionKeep, kStoreActionKeep)},
                                                RenderPassAttachmentSetup::Depth(&Depth(8, 8), kLoadActionKeep, kStoreActionKeep));
    m_Current.SetRenderTargets(withDepth);
    // With equal keys the rest of the test would prove nothing, so it stops here.
    ASSERT_FALSE(m_Current.key.renderPassKey == base.renderPassKey);
    DynamicCommandLog::Lines().clear();
    ASSERT_TRUE(Bind());
    // The dynamic state carries over, because only the render-pass part of the key changed.
    EXPECT_EQ(DynamicCommandLog::Lines(), std::vector<std::string>{"pipeline 0"});
    EXPECT_NE(m_Applied.boundPipeline, first);
    EXPECT_EQ(m_Pipelines.GetSize(), 2u);

    m_Current.SetRenderTargets(withDepth);
    DynamicCommandLog::Lines().clear();
    ASSERT_TRUE(Bind());
    EXPECT_TRUE(DynamicCommandLog::Lines().empty());

    PipelineState copy = m_Current;
    ASSERT_TRUE(BindPipelineAndDynamicState(m_Applied, m_CommandBuffer, copy, *m_RenderPasses));
    EXPECT_TRUE(DynamicCommandLog::Lines().empty());
    EXPECT_EQ(copy.boundPipeline, m_Applied.boundPipeline);

    // Back to the first setup's key: its pipeline again, found in the map.
    PipelineState back;
    back.Init();
    back.CopyFrom(m_Current);
    back.SetRenderTargets(MakeSetup({RenderPassAttachmentSetup::Color(&Color(8, 8), kLoadActionKeep, kStoreActionKeep)}));
    ASSERT_TRUE(back.key.renderPassKey == base.renderPassKey);
    ASSERT_TRUE(BindPipelineAndDynamicState(m_Applied, m_CommandBuffer, back, *m_RenderPasses));
    // The log was last cleared before the repeated setup and has stayed empty, so this one line
    // belongs to the bind just made.
    EXPECT_EQ(DynamicCommandLog::Lines(), std::vector<std::string>{"pipeline 0"});
    EXPECT_EQ(m_Applied.boundPipeline, first);
}

// Two ways to get no pipeline: creation fails, or the key has no program. Bind returns false for
// both, and the caller must then skip the draw.
TEST_F(BindPipelineAndDynamicStateTest, NoPipelineMeansNoDraw)
{
    test::PipelineCapture capture;
    test::PipelineCapture::FailWith() = VK_ERROR_OUT_OF_HOST_MEMORY;
    test::ConsoleCapture console(true);
    EXPECT_FALSE(Bind());
    EXPECT_EQ(m_Applied.boundPipeline, VK_NULL_HANDLE);
    // Scissor, viewport and stencil lines may be in the log despite the failure; only a pipeline
    // bind is ruled out.
    for (const std::string& line : DynamicCommandLog::Lines())
        EXPECT_EQ(line.find("pipeline"), std::string::npos) << line;
    m_Current.key.program = nullptr;
    EXPECT_FALSE(Bind());
}

// Only the scissor bit is taken over from the current state. In the second bind the current flags
// are 0: the applied scissor bit goes, while the applied sRGB bit stays.
TEST_F(BindPipelineAndDynamicStateTest, TheScissorFlagFollowsTheCurrentState)
{
    m_Current.stateFlags = kPipelineStateScissorEnabled | kPipelineStateSRGBWrite;
    m_Applied.stateFlags = kPipelineStateSRGBWrite;
    Bind();
    EXPECT_EQ(m_Applied.stateFlags, kPipelineStateScissorEnabled | kPipelineStateSRGBWrite);
    m_Current.stateFlags = 0;
    Bind();
    EXPECT_EQ(m_Applied.stateFlags, kPipelineStateSRGBWrite);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
