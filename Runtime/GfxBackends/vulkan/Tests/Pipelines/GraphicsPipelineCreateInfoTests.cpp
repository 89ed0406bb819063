/*
 * Checks how a pipeline key is turned into Vulkan's graphics pipeline create info. Most tests
 * start from MakeKey, point the key at local state objects, and pass it to Create, which makes a
 * real pipeline through the map and returns the create info captured on the way. Others call the
 * conversion functions directly, or call BuildGraphicsPipelineCreateInfo on a zeroed block where
 * no pipeline should be made. The key holds plain pointers to states, programs and declarations,
 * so these locals must outlive the calls that use the key.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsPipelineCreateInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GraphicsPipelineCreateInfoTest : public test::PipelineTest
{
protected:
    void SetUp() override
    {
        test::PipelineTest::SetUp();
        m_Capture.emplace();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the capture goes while what the base class set up
        // is still there.
        m_Capture.reset();
        test::PipelineTest::TearDown();
    }
    // The key's pipeline made through the map on lavapipe (validation on); its create info captured.
    const test::CapturedPipeline& Create(const PipelineKey& key)
    {
        const size_t before = test::PipelineCapture::Captured().size();
        const VkPipeline pipeline = m_Pipelines.GetOrCreate(key, *m_RenderPasses, m_Device, VK_NULL_HANDLE);
        EXPECT_NE(pipeline, VK_NULL_HANDLE);
        // One more capture proves that a pipeline was really created. A key whose pipeline the map
        // already holds would add none and fail here, so each call needs a key that is new to the
        // map.
        EXPECT_EQ(test::PipelineCapture::Captured().size(), before + 1);
        // This refers to the newest entry of the capture's own list, so read it or copy it before
        // the next Create adds another.
        return test::PipelineCapture::Captured().back();
    }
    static bool HasStage(const test::CapturedPipeline& captured, VkShaderStageFlagBits stage)
    {
        return std::find(captured.stages.begin(), captured.stages.end(), stage) != captured.stages.end();
    }

    // Made once the context exists: creating it fills the entry-point table anew.
    std::optional<test::PipelineCapture> m_Capture;
};

TEST_F(GraphicsPipelineCreateInfoTest, DepthComparisonsAreMirroredAndStencilComparisonsAreNot)
{
    GfxDepthState depth;
    depth.depthFunction = kGfxCompareLessEqual;
    depth.depthWrite = 0;
    const DeviceDepthState depthObject{depth};
    GfxStencilState stencil;
    stencil.enabled = 1;
    stencil.readMask = 0x0F;
    stencil.writeMask = 0xF0;
    // The order is comparison, then the operations for pass, stencil fail and depth fail, as the
    // checks below show. Three different operations are used so that two swapped fields cannot go
    // unnoticed.
    stencil.front = {kGfxCompareLessEqual, kGfxStencilReplace, kGfxStencilZero, kGfxStencilInvert};
    stencil.back = {kGfxCompareGreater, kGfxStencilKeep, kGfxStencilKeep, kGfxStencilKeep};
    const DeviceStencilState stencilObject{stencil};

    PipelineKey key = MakeKey(m_Program, true);
    key.depthState = &depthObject;
    key.stencilState = &stencilObject;
    const test::CapturedPipeline& captured = Create(key);
    const VkPipelineDepthStencilStateCreateInfo& state = captured.depthStencil;
    EXPECT_TRUE(state.depthTestEnable);
    EXPECT_FALSE(state.depthWriteEnable);
    // Less-or-equal was asked and greater-or-equal is sent, as suits a depth buffer in which
    // nearer values are larger. Stencil values have no such direction, so their comparisons below
    // pass through as they are.
    EXPECT_EQ(state.depthCompareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_TRUE(state.stencilTestEnable);
    EXPECT_EQ(state.front.compareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
    EXPECT_EQ(state.front.passOp, VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(state.front.failOp, VK_STENCIL_OP_ZERO);
    EXPECT_EQ(state.front.depthFailOp, VK_STENCIL_OP_INVERT);
    EXPECT_EQ(state.back.compareOp, VK_COMPARE_OP_GREATER);
    // The description has one read mask and one write mask for both faces; one is checked on the
    // front and the other on the back.
    EXPECT_EQ(state.front.compareMask, 0x0Fu);
    EXPECT_EQ(state.back.writeMask, 0xF0u);
    // The reference is dynamic state, so the value in the create info stays 0 and the real one is
    // set while recording.
    EXPECT_EQ(state.front.reference, 0u);
    EXPECT_EQ(state.maxDepthBounds, 1.0f);
}

TEST_F(GraphicsPipelineCreateInfoTest, EngineComparisonsMapAsTabled)
{
    // One engine comparison with the result expected from each of the two conversions. Only the
    // four ordered comparisons differ between the columns; disabled and always give ALWAYS in
    // both.
    struct Case
    {
        int32_t engine;
        VkCompareOp depth;
        VkCompareOp stencil;
    };
    const Case cases[] = {
        {kGfxCompareDisabled, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_ALWAYS},
        {kGfxCompareLess, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_LESS},
        {kGfxCompareLessEqual, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL},
        {kGfxCompareGreater, VK_COMPARE_OP_LESS, VK_COMPARE_OP_GREATER},
        {kGfxCompareGreaterEqual, VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL},
        {kGfxCompareAlways, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_ALWAYS},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DepthCompareToVk(c.engine), c.depth) << c.engine;
        EXPECT_EQ(StencilCompareToVk(c.engine), c.stencil) << c.engine;
    }
    // Engine logic operations run from 5 to 20 in an order that is not Vulkan's, so subtracting 5
    // is not enough: 6 would become 1, which is AND, where SET is 15.
    EXPECT_EQ(LogicOpToVk(5), VK_LOGIC_OP_CLEAR);
    EXPECT_EQ(LogicOpToVk(6), VK_LOGIC_OP_SET);
    EXPECT_EQ(LogicOpToVk(20), VK_LOGIC_OP_OR_INVERTED);
    // 7 lies in the logic range, where there is no blend equation to choose, so the conversion
    // falls back to ADD.
    EXPECT_EQ(BlendOpToVk(7), VK_BLEND_OP_ADD);
    EXPECT_EQ(BlendFactorToVk(10), VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(BlendFactorToVk(2), VK_BLEND_FACTOR_DST_COLOR);
}

// Every engine blend factor against the VkBlendFactor value written out from the back end's map;
// the alpha factors (7 and 8) and the colour ones must not trade places.
TEST(BlendFactorMap, EachOfTheElevenEngineFactorsHasItsVulkanFactor)
{
    // The expected factor is held twice, as a number and as a Vulkan name, so that a slip in the
    // table itself is caught too.
    struct Row
    {
        int32_t engine;
        int32_t vulkan;
        VkBlendFactor named;
    };
    // The two numberings agree only at 0 and 1. Engine 2 and 3 are the destination and source
    // colours, while Vulkan has the source colour at 2 and the destination colour at 4.
    const Row rows[] = {
        {0, 0, VK_BLEND_FACTOR_ZERO},
        {1, 1, VK_BLEND_FACTOR_ONE},
        {2, 4, VK_BLEND_FACTOR_DST_COLOR},
        {3, 2, VK_BLEND_FACTOR_SRC_COLOR},
        {4, 5, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR},
        {5, 6, VK_BLEND_FACTOR_SRC_ALPHA},
        {6, 3, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
        {7, 8, VK_BLEND_FACTOR_DST_ALPHA},
        {8, 9, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA},
        {9, 14, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE},
        {10, 7, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(int32_t(BlendFactorToVk(row.engine)), row.vulkan) << "engine factor " << row.engine;
        // Checks the table and not the conversion: the name in the row must have the number
        // written beside it.
        EXPECT_EQ(int32_t(row.named), row.vulkan) << "engine factor " << row.engine;
    }
}

TEST_F(GraphicsPipelineCreateInfoTest, ReplaceLeavesBlendingOffAndOtherFactorsBlendWithTheWriteMaskReversed)
{
    GfxBlendState replace;
    // The engine's mask runs from red in bit 3 to alpha in bit 0, and Vulkan's from red in bit 0
    // to alpha in bit 3. So 1010 becomes 0101, red and blue; copied unreversed it would enable
    // green and alpha.
    replace.renderTargets[0].writeMask = 0xA; // bits 3 and 1: red and blue
    const DeviceBlendState replaceObject{replace};
    GfxBlendState alpha;
    // By the factor table above, 5 is source alpha and 10 is one minus source alpha. Either one
    // differing from the default pair of one and zero is enough to need blending.
    alpha.renderTargets[0].sourceFactor = 5;
    alpha.renderTargets[0].destinationFactor = 10;
    alpha.renderTargets[0].sourceAlphaFactor = 1;
    alpha.renderTargets[0].destinationAlphaFactor = 10;
    // Only the colour operation is set. The alpha operation keeps its default, so the two must
    // come out different below, SUBTRACT and ADD.
    alpha.renderTargets[0].operation = 1;
    alpha.renderTargets[0].writeMask = 0x1; // alpha only
    const DeviceBlendState alphaObject{alpha};

    PipelineKey key = MakeKey(m_Program);
    key.blendState = &replaceObject;
    const test::CapturedPipeline replaced = Create(key);
    ASSERT_EQ(replaced.blendAttachments.size(), 1u);
    // Source one and destination zero just write the source, so blending can stay off with the
    // same result.
    EXPECT_FALSE(replaced.blendAttachments[0].blendEnable);
    EXPECT_EQ(replaced.blendAttachments[0].colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_B_BIT));
    EXPECT_EQ(replaced.colorBlend.blendConstants[0], 1.0f);

    key.blendState = &alphaObject;
    const test::CapturedPipeline& blended = Create(key);
    ASSERT_EQ(blended.blendAttachments.size(), 1u);
    const VkPipelineColorBlendAttachmentState& attachment = blended.blendAttachments[0];
    EXPECT_TRUE(attachment.blendEnable);
    EXPECT_EQ(attachment.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(attachment.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(attachment.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(attachment.colorBlendOp, VK_BLEND_OP_SUBTRACT);
    EXPECT_EQ(attachment.alphaBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(attachment.colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_A_BIT));
    EXPECT_FALSE(blended.colorBlend.logicOpEnable);
}

TEST_F(GraphicsPipelineCreateInfoTest, LogicalBlendOperationsTurnIntoALogicOp)
{
    // Turned on before the pipeline is made, so that the conversion sees a device that has logic
    // operations.
    GraphicsCapabilitiesInstance().hasBlendLogicOps = true;
    GfxBlendState logic;
    // 15 is XOR in the engine's order, while Vulkan numbers XOR 6.
    logic.renderTargets[0].operation = 5 + 10; // XOR
    // This factor would turn blending on for an ordinary operation. With a logic operation the
    // attachment must still have blending off, as the last check wants.
    logic.renderTargets[0].sourceFactor = 5;
    const DeviceBlendState logicObject{logic};
    PipelineKey key = MakeKey(m_Program);
    key.blendState = &logicObject;
    const test::CapturedPipeline& captured = Create(key);
    EXPECT_TRUE(captured.colorBlend.logicOpEnable);
    EXPECT_EQ(captured.colorBlend.logicOp, VK_LOGIC_OP_XOR);
    EXPECT_FALSE(captured.blendAttachments[0].blendEnable);
}

TEST_F(GraphicsPipelineCreateInfoTest, VertexInputHasABindingPerStreamAndDefaultsAChannelTheDeclarationLacks)
{
    ChannelLayout positionOnly;
    // A single channel of three floats in stream 0 at offset 0, which fills the 12-byte stride
    // exactly.
    positionOnly[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    const VertexDeclarationVK declaration(positionOnly);
    PipelineKey key = MakeKey(m_Program);
    key.vertexDeclaration = &declaration;
    key.strides[0] = 12;
    const test::CapturedPipeline& captured = Create(key);
    ASSERT_EQ(captured.bindings.size(), 1u);
    EXPECT_EQ(captured.bindings[0].stride, 12u);
    EXPECT_EQ(captured.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    // The declaration gives one channel but the program reads two locations, and Vulkan needs an
    // attribute for each input a vertex shader reads. Location 1 is therefore pointed at the start
    // of binding 0 in a four-byte format, which stays within the 12-byte vertex.
    ASSERT_EQ(captured.attributes.size(), 2u);
    EXPECT_EQ(captured.attributes[0].location, 0u);
    EXPECT_EQ(captured.attributes[0].format, VK_FORMAT_R32G32B32_SFLOAT);
    EXPECT_EQ(captured.attributes[1].location, 1u);
    EXPECT_EQ(captured.attributes[1].binding, 0u);
    EXPECT_EQ(captured.attributes[1].offset, 0u);
    EXPECT_EQ(captured.attributes[1].format, VK_FORMAT_R8G8B8A8_UNORM);

    key.vertexDeclaration = &m_Declaration;
    // With both channels declared, the second follows the three floats at offset 12, and its four
    // bytes bring the vertex to 16.
    key.strides[0] = 16;
    const test::CapturedPipeline& both = Create(key);
    ASSERT_EQ(both.attributes.size(), 2u);
    EXPECT_EQ(both.attributes[1].offset, 12u);
    EXPECT_EQ(both.attributes[1].format, VK_FORMAT_R8G8B8A8_UNORM);
}

TEST_F(GraphicsPipelineCreateInfoTest, AStrideAboveTheDeviceLimitIsLoggedAndKept)
{
    const uint32_t limit = GetVulkanPhysicalDeviceProperties().limits.maxVertexInputBindingStride;
    // The key keeps strides in 16 bits, so a stride above the limit can be written only where the
    // limit itself is below 65535. A limit of 2048 gives a stride of 2052.
    ASSERT_LT(limit, 65535u);
    PipelineKey key = MakeKey(m_Program);
    key.strides[0] = uint16_t(limit + 4);
    GraphicsPipelineCreateBlock block;
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    test::ConsoleCapture console(true);
    // The block is filled directly and not through Create, so the stride above the limit never
    // reaches the driver or the validation layer.
    ASSERT_TRUE(BuildGraphicsPipelineCreateInfo(block, key, *m_RenderPasses));
    // The stride is reported and passed on unchanged: lowering it would make every vertex after
    // the first read from the wrong place.
    EXPECT_EQ(block.bindings[0].stride, limit + 4);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Error: Vertex input binding stride (%u) is above the device limit (%u)\n", limit + 4, limit);
    EXPECT_NE(console.Text().find(expected), std::string::npos) << console.Text();
}

TEST_F(GraphicsPipelineCreateInfoTest, ASubpassWithoutColourDropsTheFragmentStageUnlessTheProgramKeepsIt)
{
    VKRenderSurface& depth = Depth(8, 8);
    RenderPassSetup setup = MakeSetup({}, RenderPassAttachmentSetup::Depth(&depth, kLoadActionKeep, kStoreActionKeep));
    PipelineState state;
    state.Init();
    state.SetRenderTargets(setup);
    // The key is taken from a state that was given the depth-only setup, which puts the matching
    // render pass key in it. The program, the stream and the declaration are then filled in by
    // hand.
    PipelineKey key = state.key;
    key.program = &m_Program;
    key.streamCount = 1;
    key.strides[0] = 16;
    key.vertexDeclaration = &m_Declaration;
    const test::CapturedPipeline dropped = Create(key);
    EXPECT_TRUE(HasStage(dropped, VK_SHADER_STAGE_VERTEX_BIT));
    // With no colour attachment the fragment stage has no colour output to write, so it is left
    // out, and there are no blend attachments either.
    EXPECT_FALSE(HasStage(dropped, VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_TRUE(dropped.blendAttachments.empty());

    PipelineProgram keeping = MakeProgram(false);
    // Bit 0 of the program's flags keeps the fragment stage although the subpass has no colour
    // attachment.
    keeping.flags = 0x1;
    key.program = &keeping;
    const test::CapturedPipeline& kept = Create(key);
    EXPECT_TRUE(HasStage(kept, VK_SHADER_STAGE_FRAGMENT_BIT));

    PipelineKey colour = MakeKey(m_Program);
    EXPECT_TRUE(HasStage(Create(colour), VK_SHADER_STAGE_FRAGMENT_BIT));
}

TEST_F(GraphicsPipelineCreateInfoTest, QuadsAreTriangleListsOrFourPointPatchesWithTessellation)
{
    PipelineKey key = MakeKey(m_Program);
    // Vulkan has no quad topology, so without tessellation quads are drawn as a triangle list.
    key.topology = kPrimitiveQuads;
    const test::CapturedPipeline plain = Create(key);
    EXPECT_EQ(plain.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_FALSE(plain.hasTessellation);
    key.topology = kPrimitiveLineStrip;
    EXPECT_EQ(Create(key).inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP);

    // The same quad topology now means patches of four control points. The topology alone does not
    // decide this; the program's tessellation stages do.
    const PipelineProgram tessellated = MakeProgram(true);
    key.program = &tessellated;
    key.topology = kPrimitiveQuads;
    const test::CapturedPipeline& patches = Create(key);
    EXPECT_EQ(patches.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
    EXPECT_TRUE(patches.hasTessellation);
    EXPECT_EQ(patches.patchControlPoints, 4u);
    EXPECT_TRUE(HasStage(patches, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT));
    EXPECT_TRUE(HasStage(patches, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT));
}

TEST_F(GraphicsPipelineCreateInfoTest, RasterizationTakesTheFrontFaceParityTheOverrideAndNegatedBiases)
{
    GfxRasterState raster;
    raster.cullMode = kGfxCullBack;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 1.5f;
    const DeviceRasterState rasterObject{raster};
    // Flags and override go in; the front face, cull mode and polygon mode come out.
    struct Case
    {
        uint8_t flags;
        int8_t cullOverride;
        VkFrontFace frontFace;
        VkCullModeFlags cull;
        VkPolygonMode polygon;
    };
    // Flag bits 0x10, 0x20 and 0x40 each flip the front face, so only their parity counts: none or
    // two set (0x00, 0x30) give clockwise, one or three (0x10, 0x40, 0x70) give counter-clockwise.
    // An override replaces the state's back-face culling, and the wireframe bit changes the
    // polygon mode alone.
    const Case cases[] = {
        {0x00, kPipelineCullFromState, VK_FRONT_FACE_CLOCKWISE, VK_CULL_MODE_BACK_BIT, VK_POLYGON_MODE_FILL},
        {0x10, kPipelineCullFront, VK_FRONT_FACE_COUNTER_CLOCKWISE, VK_CULL_MODE_FRONT_BIT, VK_POLYGON_MODE_FILL},
        {0x30, kPipelineCullOff, VK_FRONT_FACE_CLOCKWISE, VK_CULL_MODE_NONE, VK_POLYGON_MODE_FILL},
        {0x70 | kPipelineWireframe, kPipelineCullFromState, VK_FRONT_FACE_COUNTER_CLOCKWISE, VK_CULL_MODE_BACK_BIT, VK_POLYGON_MODE_LINE},
        {0x40, kPipelineCullBack, VK_FRONT_FACE_COUNTER_CLOCKWISE, VK_CULL_MODE_BACK_BIT, VK_POLYGON_MODE_FILL},
    };
    for (const Case& c : cases)
    {
        PipelineKey key = MakeKey(m_Program);
        key.rasterState = &rasterObject;
        key.flags = c.flags;
        key.cullOverride = c.cullOverride;
        key.depthBias = 1.0f;
        key.slopeDepthBias = 0.5f;
        const test::CapturedPipeline& captured = Create(key);
        const VkPipelineRasterizationStateCreateInfo& state = captured.rasterization;
        EXPECT_EQ(state.frontFace, c.frontFace) << int(c.flags);
        EXPECT_EQ(state.cullMode, c.cull) << int(c.flags);
        EXPECT_EQ(state.polygonMode, c.polygon) << int(c.flags);
        // The state's and the key's biases are added and then negated, to go with the mirrored
        // depth comparisons: -(2 + 1) = -3, and for the slope -(1.5 + 0.5) = -2.
        EXPECT_EQ(state.depthBiasConstantFactor, -3.0f);
        EXPECT_EQ(state.depthBiasSlopeFactor, -2.0f);
        EXPECT_TRUE(state.depthBiasEnable);
        EXPECT_FALSE(state.depthClampEnable);
        EXPECT_EQ(state.lineWidth, 1.0f);
    }

    // No raster state is set on this key. The flag 0x10, which gave counter-clockwise above, then
    // has no effect, and neither culling nor bias is applied.
    PipelineKey plain = MakeKey(m_Program);
    plain.flags = 0x10;
    const test::CapturedPipeline& without = Create(plain);
    EXPECT_EQ(without.rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(without.rasterization.cullMode, VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(without.rasterization.depthBiasConstantFactor, 0.0f);
}

TEST_F(GraphicsPipelineCreateInfoTest, ViewportScissorAndStencilReferenceAreDynamicAndSamplesComeFromTheFirstAttachment)
{
    const test::CapturedPipeline& captured = Create(MakeKey(m_Program));
    const std::vector<VkDynamicState> expected = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    // The whole list is compared, so an added, missing or reordered dynamic state fails. A state
    // listed here has to be set on the command buffer before drawing.
    EXPECT_EQ(captured.dynamicStates, expected);
    EXPECT_EQ(captured.multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(captured.multisample.minSampleShading, 1.0f);
    EXPECT_EQ(captured.subpass, 0u);
}

// Stands in for the program's own callback; the owner pointer is the test's local variable, which
// receives the mask.
void RecordMask(void* owner, uint64_t mask) { *static_cast<uint64_t*>(owner) = mask; }

TEST_F(GraphicsPipelineCreateInfoTest, TheProgramIsGivenTheKeysVariantMaskBeforeItsStagesAreTaken)
{
    uint64_t given = 0;
    PipelineProgram program = MakeProgram(false);
    program.owner = &given;
    program.setSpecializationData = &RecordMask;
    PipelineKey key = MakeKey(program);
    // The top bit is set along with two low ones, so a mask cut to 32 bits on the way would arrive
    // as 5 and fail.
    key.variantMask = 0x8000000000000005ull;
    Create(key);
    EXPECT_EQ(given, 0x8000000000000005ull);
}

TEST_F(GraphicsPipelineCreateInfoTest, AKeyWithoutARenderPassOrLayoutIsNotDescribed)
{
    GraphicsPipelineCreateBlock block;
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    // Cleared and given only a program, so the key names no render pass and there is nothing to
    // describe the pipeline against.
    PipelineKey key;
    key.Clear();
    key.program = &m_Program;
    EXPECT_FALSE(BuildGraphicsPipelineCreateInfo(block, key, *m_RenderPasses));
    PipelineProgram noLayout = MakeProgram(false);
    noLayout.resourceLayout = nullptr;
    // This key has a render pass, so the absent layout alone must make the build return false.
    PipelineKey withPass = MakeKey(noLayout);
    EXPECT_FALSE(BuildGraphicsPipelineCreateInfo(block, withPass, *m_RenderPasses));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
