/*
 * Checks the record of graphics state that is filled by setters and read when drawing. Viewport
 * and scissor are kept twice, as asked and as sent to Vulkan, and the first group of tests follows
 * the flip between the two. The next tests cover the setters that write into the pipeline key, the
 * program's parameters and matrix table, copying a snapshot, and forgetting applied state. The
 * last fixture works on real images, buffers and command buffers to check descriptor bindings and
 * the layouts and accesses that go with them.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsStateRecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A setup of one colour surface of the given height; flipped surfaces are stored like the back buffer.
struct OneTarget
{
    // The attachment points at this object's own surface member, so a OneTarget must stay where it
    // was built and outlive each state that was given its setup.
    explicit OneTarget(int32_t height, bool flipped)
    {
        surface.width = 64;
        surface.height = height;
        if (flipped)
            surface.flags |= kSurfaceFlippedLikeBackBuffer;
        setup.attachments.push_back(RenderPassAttachmentSetup::Color(&surface, kLoadActionKeep, kStoreActionKeep));
        // The colour list holds indices into the attachments, so 0 names the surface pushed just
        // before.
        setup.subPasses.emplace_back().colors.push_back(0);
    }
    VKRenderSurface surface;
    RenderPassSetup setup;
};

class GraphicsStateRecordTest : public testing::Test
{
protected:
    // 256 is the alignment of the constant buffers, and true says that the device can fill
    // polygons as lines.
    void SetUp() override { m_Record.Init(256, true); }
    void Target(const OneTarget& target) { m_Record.GetPipelineState().SetRenderTargets(target.setup); }
    // These two return the rectangles as sent, after any flip; the record's own getters return
    // them as asked.
    const RectInt& DynamicViewport() { return m_Record.GetPipelineState().dynamicViewport; }
    const RectInt& DynamicScissor() { return m_Record.GetPipelineState().dynamicScissor; }

    GraphicsStateRecord m_Record;
};

TEST_F(GraphicsStateRecordTest, ViewportOnAFlippedTargetIsSentFlippedAndKeptAsAsked)
{
    // The rectangle given to the setter and the one that should reach Vulkan for a surface 100
    // high.
    struct Case
    {
        RectInt asked;
        RectInt sent;
    };
    // The sent y is the surface height less the bottom edge asked for: 100 - (20 + 40) = 40. In
    // the last case 100 - (90 + 30) = -20, so y is held at 0 and the 20 rows outside are taken off
    // the height, leaving 10.
    const Case cases[] = {
        {{10, 20, 30, 40}, {10, 40, 30, 40}},
        {{0, 0, 64, 100}, {0, 0, 64, 100}},
        // Taller than the surface: held at y = 0 with the height that is left.
        {{0, 0, 64, 250}, {0, 0, 64, 100}},
        {{5, 90, 8, 30}, {5, 0, 8, 10}},
    };
    OneTarget target(100, true);
    Target(target);
    for (const Case& c : cases)
    {
        m_Record.SetViewport(c.asked);
        // The getter must give back what was asked; returning the flipped rectangle would have it
        // flipped a second time when a caller saves it and sets it again.
        EXPECT_EQ(m_Record.GetViewport(), c.asked);
        EXPECT_EQ(DynamicViewport(), c.sent) << c.asked.x << "," << c.asked.y << "," << c.asked.width << "," << c.asked.height;
    }
}

TEST_F(GraphicsStateRecordTest, ViewportOnAnUnflippedTargetOrWithoutTargetsIsSentAsAsked)
{
    const RectInt asked(10, 20, 30, 40);
    // No target has been set yet, so there is no height to flip against and the rectangle goes
    // through as it is.
    m_Record.SetViewport(asked);
    EXPECT_EQ(DynamicViewport(), asked);
    OneTarget target(100, false);
    Target(target);
    m_Record.SetViewport(asked);
    EXPECT_EQ(DynamicViewport(), asked);
}

TEST_F(GraphicsStateRecordTest, BackBufferSurfacesFlipAndTheCurrentSubpassDecides)
{
    OneTarget target(100, false);
    VKRenderSurface backBuffer;
    backBuffer.height = 100;
    // A back buffer flips by this field alone; the flipped flag is not set on this surface.
    backBuffer.backBuffer = 1;
    target.setup.attachments.push_back(RenderPassAttachmentSetup::Color(&backBuffer, kLoadActionKeep, kStoreActionKeep));
    // Subpass 0 draws to the plain surface and subpass 1 to the back buffer, so the same setup
    // needs a different answer for each subpass.
    target.setup.subPasses.emplace_back().colors.push_back(1);
    Target(target);
    m_Record.SetViewport(RectInt(0, 0, 10, 10));
    EXPECT_EQ(DynamicViewport(), RectInt(0, 0, 10, 10));
    m_Record.GetPipelineState().SetSubpass(1);
    // The same rectangle is set again after the subpass change and is now flipped: 100 - (0 + 10)
    // = 90.
    m_Record.SetViewport(RectInt(0, 0, 10, 10));
    EXPECT_EQ(DynamicViewport(), RectInt(0, 90, 10, 10));
}

TEST_F(GraphicsStateRecordTest, DynamicScissorFollowsTheViewportOnlyWhileScissoringIsOff)
{
    OneTarget target(100, true);
    Target(target);
    m_Record.SetViewport(RectInt(0, 0, 50, 50));
    EXPECT_FALSE(m_Record.IsScissorEnabled());
    // With scissoring off the sent scissor equals the sent viewport, which is 100 - 50 = 50 from
    // the top. The scissor is dynamic state, so Vulkan needs a rectangle even when the caller
    // wants none.
    EXPECT_EQ(DynamicScissor(), RectInt(0, 50, 50, 50));

    m_Record.SetScissorRect(RectInt(1, 2, 3, 4));
    EXPECT_TRUE(m_Record.IsScissorEnabled());
    EXPECT_EQ(m_Record.GetScissorRect(), RectInt(1, 2, 3, 4));
    // Setting a rectangle also turns scissoring on, and it is flipped like the viewport: 100 - (2
    // + 4) = 94.
    EXPECT_EQ(DynamicScissor(), RectInt(1, 94, 3, 4));
    m_Record.SetViewport(RectInt(0, 0, 20, 20));
    // The new viewport must not disturb a scissor the caller has set.
    EXPECT_EQ(DynamicScissor(), RectInt(1, 94, 3, 4));

    m_Record.DisableScissor();
    EXPECT_FALSE(m_Record.IsScissorEnabled());
    // Turning scissoring off goes back to the latest viewport, 100 - 20 = 80, and not to the one
    // in force when scissoring was turned on.
    EXPECT_EQ(DynamicScissor(), DynamicViewport());
    EXPECT_EQ(DynamicScissor(), RectInt(0, 80, 20, 20));
}

TEST_F(GraphicsStateRecordTest, RecomputeFlipsTheAskedRectanglesForANewFlippedTarget)
{
    // Both rectangles are set before there is a target, so at first they are sent unflipped.
    m_Record.SetViewport(RectInt(0, 0, 16, 16));
    m_Record.SetScissorRect(RectInt(2, 2, 4, 4));
    OneTarget flipped(64, true);
    Target(flipped);
    // Setting a target does not move the rectangles by itself; this call works them out again for
    // the new height: 64 - 16 = 48 for the viewport and 64 - (2 + 4) = 58 for the scissor.
    m_Record.RecomputeViewportAndScissor();
    EXPECT_EQ(DynamicViewport(), RectInt(0, 48, 16, 16));
    EXPECT_EQ(DynamicScissor(), RectInt(2, 58, 4, 4));
    EXPECT_TRUE(m_Record.IsScissorEnabled());

    m_Record.DisableScissor();
    // The second call starts from the asked rectangle again. Flipping the sent one once more would
    // give 64 - (48 + 16) = 0 where 48 is expected.
    m_Record.RecomputeViewportAndScissor();
    EXPECT_EQ(DynamicScissor(), RectInt(0, 48, 16, 16));
}

TEST_F(GraphicsStateRecordTest, RecomputeLeavesAnUnflippedTargetAlone)
{
    OneTarget flipped(64, true);
    Target(flipped);
    m_Record.SetViewport(RectInt(0, 0, 16, 16));
    OneTarget plain(64, false);
    Target(plain);
    m_Record.RecomputeViewportAndScissor();
    // The flipped 48 stays from the earlier target, since the call does nothing for a target that
    // is not flipped. The viewport has to be set again to be sent unflipped.
    EXPECT_EQ(DynamicViewport(), RectInt(0, 48, 16, 16));
}

TEST_F(GraphicsStateRecordTest, StateSettersWriteTheirKeyFlagBits)
{
    // A setter, held as a pointer to member, with the one flag bit it may change.
    struct Case
    {
        void (GraphicsStateRecord::*set)(bool);
        uint8_t bit;
    };
    const Case cases[] = {
        {&GraphicsStateRecord::SetInvertCulling, kPipelineInvertCulling},
        {&GraphicsStateRecord::SetSecondCullingInversion, kPipelineSecondCullingInversion},
        {&GraphicsStateRecord::SetInvertProjection, kPipelineInvertProjection},
        {&GraphicsStateRecord::SetWireframe, kPipelineWireframe},
    };
    // A reference into the record, so each setter's effect shows here without fetching the key
    // again.
    PipelineKey& key = m_Record.GetPipelineState().key;
    for (const Case& c : cases)
    {
        // Two other bits are set beforehand, so a setter that overwrites the whole field, or
        // clears more than its own bit, is caught.
        key.flags = 0x03;
        (m_Record.*c.set)(true);
        EXPECT_EQ(key.flags, 0x03 | c.bit);
        (m_Record.*c.set)(false);
        EXPECT_EQ(key.flags, 0x03);
    }
    m_Record.SetSRGBWrite(true);
    // The sRGB write switch goes into the state flags and not the key's flags; comparing for
    // equality also shows that no other state flag was on.
    EXPECT_EQ(m_Record.GetPipelineState().stateFlags, kPipelineStateSRGBWrite);
    m_Record.SetForceCullMode(kGfxCullFront);
    EXPECT_EQ(key.cullOverride, 1);
    m_Record.SetGlobalDepthBias(2.0f, 3.0f);
    EXPECT_EQ(key.depthBias, 2.0f);
    EXPECT_EQ(key.slopeDepthBias, 3.0f);
}

TEST_F(GraphicsStateRecordTest, WireframeIsIgnoredWithoutNonSolidFill)
{
    GraphicsStateRecord record;
    // The fixture's record was set up with line filling, so this test needs its own record without
    // it.
    record.Init(256, false);
    record.SetWireframe(true);
    // The request is dropped when it is made, so the getter and the key agree and no pipeline is
    // asked for in a fill mode the device lacks.
    EXPECT_FALSE(record.GetWireframe());
    EXPECT_EQ(record.GetPipelineState().key.flags & kPipelineWireframe, 0);
}

TEST_F(GraphicsStateRecordTest, InitClearsTheKeyWithNoCullOverrideAndNoStencilReference)
{
    const PipelineState& state = m_Record.GetPipelineState();
    EXPECT_EQ(state.key.cullOverride, kPipelineCullFromState);
    // -1 stands for no reference sent so far. As 0 is a valid reference, starting at 0 would make
    // a first request for 0 look already applied.
    EXPECT_EQ(state.stencilReference, -1);
    EXPECT_EQ(state.key.program, nullptr);
    EXPECT_EQ(state.setup.depthAttachment, -1);
    EXPECT_EQ(state.boundPipeline, VK_NULL_HANDLE);
    EXPECT_EQ(m_Record.GetConstantBuffers().GetAlignment(), 256u);
}

TEST_F(GraphicsStateRecordTest, ShaderStagesAnswerByTheProgramsModules)
{
    PipelineProgram program;
    // An invented handle that is only tested for being null; it must never reach a Vulkan call.
    const VkShaderModule module = reinterpret_cast<VkShaderModule>(uintptr_t(0x10));
    program.stages[kPipelineStageVertex].module = module;
    program.stages[kPipelineStageFragment].module = module;
    program.stages[kPipelineStageHull].module = module;
    // Without a program no stage is active, and the question must not go through a null program.
    EXPECT_FALSE(m_Record.IsShaderActive(1));
    {
        test::LogCapture log;
        m_Record.SetProgram(&program, nullptr, nullptr, 0, 1, nullptr);
    }
    // Engine stages: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    const bool expected[] = {false, true, true, false, true, false, false};
    // The loop goes one past each end of the valid stages: 0 and 6 must answer false and not index
    // outside the program's stage table.
    for (int stage = 0; stage < 7; ++stage)
        EXPECT_EQ(m_Record.IsShaderActive(stage), expected[stage]) << stage;
}

// Collects what the program's callback was given, so that the test can check the arguments after
// the call.
struct AppliedParameters
{
    int calls = 0;
    const uint8_t* values = nullptr;
    void* context = nullptr;
};

// Has the form of a program's applyParameters callback. The owner is the test's AppliedParameters,
// and the mask written here should end up in the key's variant mask.
void ApplyTestParameters(void* owner, ConstantBufferSet&, const uint8_t* values, size_t, uint64_t* mask, void* context)
{
    AppliedParameters& applied = *static_cast<AppliedParameters*>(owner);
    ++applied.calls;
    applied.values = values;
    applied.context = context;
    *mask = 0x5;
}

TEST_F(GraphicsStateRecordTest, SetProgramAppliesParametersIntoTheKeysVariantMaskAndBuildsTheMatrixTable)
{
    constexpr int32_t kBufferA = 100;
    constexpr int32_t kBufferB = 200;
    // A buffer is found by its key and its size together, and its place in this array is the index
    // stored in the matrix table: A with 128 bytes is 0, B with 256 bytes is 1.
    const ConstantBufferDesc buffers[] = {{kBufferA, 128, kBindingWordNone}, {kBufferB, 256, kBindingWordNone}};
    AppliedParameters applied;
    PipelineProgram program;
    program.constantBuffers = buffers;
    program.constantBufferCount = 2;
    program.totalUniformSize = 512;
    program.owner = &applied;
    program.applyParameters = &ApplyTestParameters;

    GpuProgramParameters parameters;
    // The main place of the matrix is offset 64 in buffer B, and the further places below put the
    // same matrix elsewhere. The first names A with its right size; the second names B with a size
    // that no buffer has.
    parameters.builtinMatrices[kBuiltinMatrixObjectToWorld] = {64, 4, 4, kBufferB, 256, false};
    parameters.displacedBuiltins[kBuiltinMatrixObjectToWorld][0] = {0, kBufferA, 128};
    parameters.displacedBuiltins[kBuiltinMatrixObjectToWorld][1] = {32, kBufferB, 999};
    parameters.builtinMatrices[kBuiltinMatrixView] = {0, 4, 4, kBufferA, 64, false};

    const uint8_t values[4] = {};
    int context = 0;
    {
        test::LogCapture log;
        m_Record.SetProgram(&program, &parameters, values, sizeof(values), 1, &context);
    }
    EXPECT_EQ(applied.calls, 1);
    EXPECT_EQ(applied.values, values);
    EXPECT_EQ(applied.context, &context);
    // The 0x5 written by the callback has to be in the key before a pipeline is looked up, as the
    // mask is part of what tells variants apart.
    EXPECT_EQ(m_Record.GetPipelineState().key.variantMask, 0x5u);
    EXPECT_EQ(m_Record.GetPipelineState().key.program, &program);
    EXPECT_EQ(m_Record.GetConstantBuffers().GetSlotCount(), 2u);

    const BuiltinMatrixEntry& world = m_Record.GetBuiltinMatrix(kBuiltinMatrixObjectToWorld);
    EXPECT_TRUE(world.used);
    EXPECT_EQ(world.slot->index, 64);
    EXPECT_EQ(world.bufferIndex, 1);
    EXPECT_EQ(world.further[0].offset, 0);
    EXPECT_EQ(world.further[0].bufferIndex, 0);
    // A place whose buffer key matches none keeps its offset with no buffer.
    EXPECT_EQ(world.further[1].offset, 32);
    EXPECT_EQ(world.further[1].bufferIndex, -1);
    // Only two further places were given, so the third holds -1, which marks the end of the used
    // ones.
    EXPECT_EQ(world.further[2].offset, -1);
    // Buffer A is 128 bytes: a 64-byte key matches no buffer.
    const BuiltinMatrixEntry& view = m_Record.GetBuiltinMatrix(kBuiltinMatrixView);
    // The matrix still counts as used although its buffer was not found, so code that writes it
    // has to check the buffer index as well.
    EXPECT_TRUE(view.used);
    EXPECT_EQ(view.bufferIndex, -1);
    EXPECT_FALSE(m_Record.GetBuiltinMatrix(kBuiltinMatrixProjection).used);

    // Removing the program must also empty the matrix table, or later matrix writes would follow
    // the places of a program that is gone.
    m_Record.SetProgram(nullptr, nullptr, nullptr, 0, 2, nullptr);
    EXPECT_EQ(m_Record.GetProgram(), nullptr);
    EXPECT_FALSE(m_Record.GetBuiltinMatrix(kBuiltinMatrixObjectToWorld).used);
}

TEST_F(GraphicsStateRecordTest, VertexStreamsKeepTheCountAndAtMostFourStrides)
{
    const uint32_t strides[6] = {12, 16, 20, 24, 28, 32};
    struct Case
    {
        int32_t count;
        uint16_t expected[4];
    };
    // The largest count comes first so that the later cases start with filled strides. Two streams
    // after six must set strides 2 and 3 back to 0; left over, they would make equal layouts give
    // different keys.
    const Case cases[] = {{6, {12, 16, 20, 24}}, {2, {12, 16, 0, 0}}, {0, {0, 0, 0, 0}}};
    PipelineKey& key = m_Record.GetPipelineState().key;
    for (const Case& c : cases)
    {
        m_Record.SetVertexStreams(strides, c.count, nullptr);
        // The count is kept whole, even at 6, although the key has room for four strides.
        EXPECT_EQ(key.streamCount, c.count);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(key.strides[i], c.expected[i]) << c.count << " stream " << i;
    }
    // With a count of 0 the stride array is not read, so null is allowed.
    m_Record.SetVertexStreams(nullptr, 0, nullptr);
    EXPECT_EQ(key.strides[0], 0);
}

TEST_F(GraphicsStateRecordTest, RandomWriteTargetsSetTheFlagOnlyForKnownObjects)
{
    // A null texture must not count as a target, so the flag stays off.
    m_Record.SetRandomWriteTexture(0, nullptr);
    EXPECT_FALSE(m_Record.HasRandomWriteTargets());
    // Invented addresses: the setters may store these pointers but must not look behind them.
    VKTexture* texture = reinterpret_cast<VKTexture*>(uintptr_t(0x100));
    GraphicsBuffer* buffer = reinterpret_cast<GraphicsBuffer*>(uintptr_t(0x200));
    m_Record.SetRandomWriteTexture(1, texture);
    m_Record.SetRandomWriteBuffer(7, buffer);
    m_Record.SetRandomWriteBuffer(8, buffer);
    EXPECT_TRUE(m_Record.HasRandomWriteTargets());
    const PipelineState& state = m_Record.GetPipelineState();
    EXPECT_EQ(state.randomWriteTargets[1].kind, kRandomWriteTexture);
    EXPECT_EQ(state.randomWriteTargets[1].texture, texture);
    EXPECT_EQ(state.randomWriteTargets[7].kind, kRandomWriteBuffer);
    EXPECT_EQ(state.randomWriteTargets[7].buffer, buffer);
    m_Record.ClearRandomWriteTargets();
    EXPECT_FALSE(m_Record.HasRandomWriteTargets());
    // The state is held by reference, so this sees the cleared slot and not an old copy; the kind
    // has to be reset along with the flag.
    EXPECT_EQ(state.randomWriteTargets[1].kind, kRandomWriteNone);
}

TEST_F(GraphicsStateRecordTest, CopyFromTakesTheSnapshotAndNoProgram)
{
    PipelineProgram program;
    {
        test::LogCapture log;
        // A program is set first, so that the null program below is the work of CopyFrom and not
        // just the starting value.
        m_Record.SetProgram(&program, nullptr, nullptr, 0, 1, nullptr);
    }
    PipelineState snapshot;
    snapshot.Init();
    OneTarget target(32, true);
    snapshot.SetRenderTargets(target.setup);
    snapshot.dynamicViewport = RectInt(1, 2, 3, 4);
    snapshot.stencilReference = 7;
    snapshot.stateFlags = kPipelineStateScissorEnabled;
    snapshot.key.flags = kPipelineInvertCulling;
    // The first two rectangles are the asked ones; the sent ones come from the snapshot.
    m_Record.CopyFrom(RectInt(5, 6, 7, 8), RectInt(1, 1, 2, 2), nullptr, snapshot);
    EXPECT_EQ(m_Record.GetProgram(), nullptr);
    EXPECT_EQ(m_Record.GetViewport(), RectInt(5, 6, 7, 8));
    EXPECT_EQ(m_Record.GetScissorRect(), RectInt(1, 1, 2, 2));
    const PipelineState& copied = m_Record.GetPipelineState();
    EXPECT_EQ(copied.key, snapshot.key);
    // Taken as it stood in the snapshot and not worked out again: flipping the asked viewport for
    // the 32-high target would give y = 32 - (6 + 8) = 18.
    EXPECT_EQ(copied.dynamicViewport, RectInt(1, 2, 3, 4));
    EXPECT_EQ(copied.stencilReference, 7);
    EXPECT_TRUE(m_Record.IsScissorEnabled());
    ASSERT_EQ(copied.setup.attachments.size(), 1u);
    // The copied setup refers to the same surface and does not own a copy, so the surface must
    // outlive the record's use of it.
    EXPECT_EQ(copied.setup.attachments[0].surface, &target.surface);
}

TEST(PipelineState, InvalidationForgetsWhatWasSent)
{
    PipelineState applied;
    applied.Init();
    applied.key.program = reinterpret_cast<const PipelineProgram*>(uintptr_t(0x10));
    applied.key.topology = 3;
    // All bits are set on purpose, to show which of them the invalidation clears.
    applied.key.reserved = 0xFF;
    applied.key.flags = 0x12;
    applied.dynamicScissor = RectInt(1, 1, 1, 1);
    applied.stencilReference = 3;
    applied.boundPipeline = reinterpret_cast<VkPipeline>(uintptr_t(0x20));

    // A copy, so that both kinds of invalidation start from the same applied state.
    PipelineState dynamicOnly = applied;
    dynamicOnly.InvalidateDynamicState();
    EXPECT_EQ(dynamicOnly.boundPipeline, VK_NULL_HANDLE);
    EXPECT_EQ(dynamicOnly.dynamicScissor, RectInt());
    EXPECT_EQ(dynamicOnly.stencilReference, -1);
    // The key survives here: only what was recorded into a command buffer is forgotten, and the
    // pipeline can be found again from the same key.
    EXPECT_EQ(dynamicOnly.key.program, applied.key.program);
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
        EXPECT_EQ(dynamicOnly.bindings.GetSet(set).dirty, kDescriptorSetContentsChanged);

    applied.InvalidateApplied();
    EXPECT_EQ(applied.key.program, nullptr);
    EXPECT_EQ(applied.key.topology, 0);
    // Only the three lowest bits are cleared, 0xFF becoming 0xF8, while the flags keep their 0x12.
    EXPECT_EQ(applied.key.reserved, 0xF8);
    EXPECT_EQ(applied.key.flags, 0x12);
    EXPECT_EQ(applied.key.cullOverride, kPipelineCullFromState);
    EXPECT_EQ(applied.boundPipeline, VK_NULL_HANDLE);
}

TEST(PipelineState, RenderTargetsEnterTheKeyAsTheCompatibleRenderPassKeyAtSubpassZero)
{
    OneTarget target(16, false);
    PipelineState state;
    state.Init();
    // A subpass other than 0 is set first, to show that new render targets bring the key back to
    // subpass 0. A number kept from the old setup could lie beyond the subpasses of the new one.
    state.SetSubpass(3);
    state.SetRenderTargets(target.setup);
    RenderPassKey expected;
    // The expected key is built straight from the setup, so the comparison covers the whole key
    // and not just the fields named below.
    BuildCompatibleRenderPassKey(expected, target.setup);
    EXPECT_EQ(state.key.renderPassKey, expected);
    EXPECT_EQ(state.key.GetSubpass(), 0u);
    EXPECT_EQ(state.key.renderPassKey.attachmentCount, 1);
}

TEST(PipelineState, InputAttachmentsOfTheCurrentSubpassBindTheFramebuffersViews)
{
    // Attachment 0 colour, 1 depth; subpass 1 reads 1 then 0.
    RenderPassSetup setup;
    setup.attachments.push_back(RenderPassAttachmentSetup());
    setup.attachments.push_back(RenderPassAttachmentSetup());
    setup.subPasses.emplace_back().colors.push_back(0);
    RenderSubPass& reading = setup.subPasses.emplace_back();
    // The inputs are listed in the reverse order of the attachments, so code that used the
    // position in the list as the attachment index would bind the wrong views.
    reading.inputs.push_back(1);
    reading.inputs.push_back(0);
    PipelineState state;
    state.Init();
    // The setup's parts are assigned directly, since the attachments have no surfaces here. This
    // does not build the render pass key, so the next lines mark attachment 1 as depth by hand.
    state.setup.subPasses = setup.subPasses;
    state.setup.attachments = setup.attachments;
    state.key.renderPassKey.attachments[1].samples = kKeyDepthFormat;
    state.SetSubpass(1);

    FramebufferBinding framebuffer;
    framebuffer.attachmentCount = 2;
    // Invented views, which are only compared later and never passed to Vulkan.
    framebuffer.attachments[0].view = reinterpret_cast<VkImageView>(uintptr_t(0xA0));
    framebuffer.attachments[1].view = reinterpret_cast<VkImageView>(uintptr_t(0xB0));
    // Word i belongs to input i of the subpass: binding 3 gets input 0, which is attachment 1, and
    // binding 4 gets input 1, which is attachment 0.
    const uint32_t words[] = {MakeBindingWord(0, 3, kBindingStageFragment), MakeBindingWord(0, 4, kBindingStageFragment)};
    PipelineProgram program;
    program.inputAttachmentWords = words;
    program.inputAttachmentCount = 2;
    state.BindInputAttachments(program, framebuffer);

    const DescriptorSetState& set = state.bindings.GetSet(0);
    struct Expected
    {
        uint32_t binding;
        uintptr_t view;
        VkImageLayout layout;
    };
    // The depth attachment is read in the depth read-only layout and the colour one in the shader
    // read-only layout.
    for (const Expected& e : {Expected{3, 0xB0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
                              Expected{4, 0xA0, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}})
    {
        EXPECT_EQ(set.slots[e.binding].type, uint32_t(VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT)) << e.binding;
        VkDescriptorImageInfo info;
        // The slot keeps its descriptor as raw bytes, so it is copied into a typed structure
        // before it is read.
        std::memcpy(&info, set.slots[e.binding].info, sizeof(info));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info.imageView), e.view) << e.binding;
        EXPECT_EQ(info.imageLayout, e.layout) << e.binding;
    }
    // Subpass 0 reads nothing.
    PipelineState first;
    first.Init();
    first.setup.subPasses = setup.subPasses;
    first.BindInputAttachments(program, framebuffer);
    // The type stays 0, the mark of an empty slot, although the program itself has words for input
    // attachments.
    EXPECT_EQ(first.bindings.GetSet(0).slots[3].type, 0u);
}

// Adds nothing to its base, which supplies the image manager and the command buffers; the separate
// name keeps these tests apart from those that need no device.
class GraphicsStateRecordTexturesTest : public test::TargetsTest
{
};

TEST_F(GraphicsStateRecordTexturesTest, SetTexturesBindsKnownTexturesAndSkipsUnknownIds)
{
    constexpr TextureID kKnown = 4242;
    // The last argument is the texture id under which the image manager finds the surface's
    // texture, as the next check confirms.
    Color(4, 4, kVKSurfaceNone, 1, int32_t(kKnown));
    ASSERT_NE(m_Images->FindTexture(kKnown), nullptr);
    GraphicsStateRecord record;
    record.Init(256, true);
    const uint32_t known = MakeBindingWord(0, 1, kBindingStageFragment);
    const uint32_t unknown = MakeBindingWord(0, 2, kBindingStageFragment);
    const TextureBindingVK textures[] = {{known, kKnown}, {unknown, 9999}};
    VKCommandBuffer& recorder = Begin();
    record.SetTextures(2, textures, *m_Images, recorder);
    SubmitRecorded();
    const DescriptorSetState& set = record.GetPipelineState().bindings.GetSet(0);
    EXPECT_EQ(set.slots[1].type, uint32_t(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
    EXPECT_EQ(set.slots[2].type, 0u);
    // Bit n of the mask stands for binding n, so 0b10 means binding 1 alone; the unknown texture
    // at binding 2 left no bit.
    EXPECT_EQ(set.boundMask, 0b10u);

    // An unknown id where a texture was bound before (another program's, perhaps of another
    // dimension or destroyed since) leaves the slot unbound: the fallback is read there.
    const TextureBindingVK missing[] = {{known, 9999}};
    VKCommandBuffer& again = Begin();
    record.SetTextures(1, missing, *m_Images, again);
    SubmitRecorded();
    EXPECT_EQ(set.boundMask, 0u);
    // Unbinding has to mark the set as changed too, or the earlier descriptor would stay in use.
    EXPECT_EQ(set.dirty, kDescriptorSetContentsChanged);
}
TEST_F(GraphicsStateRecordTexturesTest, RandomWriteTexturesBindAsStorageImagesWhereTheProgramHasAWord)
{
    constexpr TextureID kTarget = 4343;
    Color(4, 4, kVKSurfaceRandomWrite, 1, int32_t(kTarget));
    VKTexture* texture = m_Images->FindTexture(kTarget);
    ASSERT_NE(texture, nullptr);
    GraphicsStateRecord record;
    record.Init(256, true);
    uint32_t words[kPipelineRandomWriteTargets] = {};
    // Words are indexed by random-write slot. Slots 2 and 3 have one but only slot 2 gets a
    // texture, so binding 6 must stay empty.
    words[2] = MakeBindingWord(1, 5, kBindingStageFragment);
    words[3] = MakeBindingWord(1, 6, kBindingStageFragment);
    record.SetRandomWriteTexture(2, texture);
    VKCommandBuffer& recorder = Begin();
    // In the general layout already: the binding's own move into it is the binding state's.
    TransitionImage(recorder, *texture->GetImage(), VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                    VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    record.GetPipelineState().BindRandomWriteTargets(words, recorder, nullptr);
    SubmitRecorded();
    const DescriptorSetState& set = record.GetPipelineState().bindings.GetSet(1);
    EXPECT_EQ(set.slots[5].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE));
    EXPECT_EQ(set.slots[6].type, 0u);
    EXPECT_EQ(texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
}

// Moving into the general layout for a shader's binding asks only the accesses a shader stage
// supports: the layout's full set (attachment and transfer accesses) on a fragment, vertex or
// compute stage is refused by the validation layer, which fails the test.
TEST_F(GraphicsStateRecordTexturesTest, AStorageImageMovedForAShaderStageAsksOnlyShaderAccesses)
{
    // A word with no stage bits, the 0 at the end, stands for compute.
    const uint32_t stages[] = {kBindingStageFragment, kBindingStageVertex, 0u};
    TextureID id = 4400;
    for (const uint32_t stage : stages)
    {
        // Each stage gets a new texture, because one already moved in an earlier pass would need
        // no transition and the check would prove nothing.
        Color(4, 4, kVKSurfaceRandomWrite, 1, int32_t(++id));
        VKTexture* texture = m_Images->FindTexture(id);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
        GraphicsStateRecord record;
        record.Init(256, true);
        uint32_t words[kPipelineRandomWriteTargets] = {};
        words[1] = MakeBindingWord(0, 3, stage);
        record.SetRandomWriteTexture(1, texture);
        VKCommandBuffer& recorder = Begin();
        record.GetPipelineState().BindRandomWriteTargets(words, recorder, nullptr);
        SubmitRecorded();
        EXPECT_EQ(record.GetPipelineState().bindings.GetSet(0).slots[3].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE)) << stage;
        EXPECT_EQ(texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_GENERAL) << stage;
        // Compared for equality, so any access beyond shader reads and writes fails here even if
        // the validation layer lets it pass.
        EXPECT_EQ(texture->GetImage()->GetAccess(), VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT)) << stage;
    }
}

// A random-write buffer is moved to shader reads and writes at the stages its binding word names
// (compute when it names none) and bound as a storage buffer; its counter takes the next binding,
// moved the same way. A target in a slot whose word is 0 binds nothing.
TEST_F(GraphicsStateRecordTexturesTest, RandomWriteBuffersMoveToTheWordsStagesAndTheirCounterTakesTheNextBinding)
{
    // The target decides whether the buffer has a counter, and the stage bits decide which
    // pipeline stages both buffers are moved to.
    struct Case
    {
        const char* name;
        uint32_t stageBits;
        VkPipelineStageFlags stages;
        uint32_t target;
    };
    const Case cases[] = {
        {"vertex, with a counter", kBindingStageVertex, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, kGraphicsBufferAppend},
        {"fragment, plain structured", kBindingStageFragment, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kGraphicsBufferStructured},
        {"no stage: compute, with a counter", 0u, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, kGraphicsBufferCounter},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = c.target;
        desc.stride = 4;
        GraphicsBuffer buffer(GraphicsBufferServices{&Manager(), nullptr, false}, desc, 1, nullptr, nullptr, nullptr, 0);
        const bool counter = buffer.GetCounterBuffer() != nullptr;
        // Append and counter buffers have a counter buffer and the plain structured one has none;
        // the binding checks below depend on this.
        ASSERT_EQ(counter, c.target != kGraphicsBufferStructured);
        GraphicsStateRecord record;
        record.Init(256, true);
        uint32_t words[kPipelineRandomWriteTargets] = {};
        words[4] = MakeBindingWord(0, 2, c.stageBits, kBindingTexelNone, true);
        record.SetRandomWriteBuffer(4, &buffer);
        // Slot 5 has the same buffer but its word is 0, so it must be passed over and not taken as
        // set 0, binding 0.
        record.SetRandomWriteBuffer(5, &buffer);
        VKCommandBuffer& recorder = Begin();
        record.GetPipelineState().BindRandomWriteTargets(words, recorder, nullptr);
        SubmitRecorded();
        const DescriptorSetState& set = record.GetPipelineState().bindings.GetSet(0);
        EXPECT_EQ(set.slots[2].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
        // The counter goes to the buffer's binding plus one, 2 + 1 = 3. Without a counter that
        // slot must stay empty.
        EXPECT_EQ(set.slots[3].type, counter ? uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER) : 0u);
        EXPECT_EQ(buffer.GetAccessState().stages, c.stages);
        EXPECT_EQ(buffer.GetAccessState().access, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT));
        if (counter)
        {
            // The counter is a buffer of its own with its own access state, so moving the main
            // buffer does not cover it.
            EXPECT_EQ(buffer.GetCounterAccessState().stages, c.stages);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
