/*
 * Drives the render-pass calls of a spy device and compares its call log, the logged errors and
 * the computed sub-pass actions with written-out expectations. A pass is assembled from stack
 * surfaces, begun, stepped and ended; the emulation then shows up as target binds, clears and
 * global textures bound for input attachments. Those textures arrive through a hook that writes to
 * a list at file scope, which the fixture empties and hooks up before each test and unhooks
 * afterwards. Surfaces are held by pointer, so they have to outlive the pass that uses them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Whether a record counts as colour or depth rests on colorSurface alone: 1 makes a colour
// surface, 0 a depth one. The texture ID is what identifies the surface in the spy's log.
RenderSurfaceBase PassSurface(TextureID texture, bool color, int width = 64, int height = 64, int samples = 1)
{
    RenderSurfaceBase surface;
    surface.textureID = texture;
    surface.colorSurface = color ? 1 : 0;
    surface.width = width;
    surface.height = height;
    surface.samples = samples;
    return surface;
}

struct BoundGlobalTexture
{
    std::string name;
    TextureID texture;
    int dimension;
};
// The hook is a plain function pointer and can carry no fixture, so the recorded bindings have to
// live at file scope.
std::vector<BoundGlobalTexture> s_BoundGlobalTextures;
// The numeric name is turned back into its string, so tests can compare readable names instead of
// IDs that depend on registration.
void RecordGlobalTexture(int32_t name, TextureID texture, TextureDimension dimension)
{
    s_BoundGlobalTextures.push_back({FastPropertyName::FromId(name).GetName(), texture, dimension});
}
// Namespace scope gives the table static lifetime, so the pointer handed over in SetUp stays valid
// for the whole test.
constexpr GlobalShaderTextureHooks kRecordingGlobalTextureHooks{&RecordGlobalTexture};

class RenderPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives each test, so without this the bindings of an earlier one would be
        // counted here.
        s_BoundGlobalTextures.clear();
        SetGlobalShaderTextureHooks(&kRecordingGlobalTextureHooks);
    }
    // The hooks are global, so they are taken out again; otherwise later tests in the same program
    // would go on writing to the list.
    void TearDown() override { SetGlobalShaderTextureHooks(nullptr); }

    // The pass operations, the targets bound and the clears, as "Name(arguments)".
    std::vector<std::string> PassCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : spy.Log())
        {
            for (const char* name : {"BeginRenderPassImpl(", "NextSubPassImpl(", "EndRenderPassImpl(", "SetRenderTargetsImpl(", "Clear("})
            {
                // rfind with position 0 tests for a prefix only. The opening bracket in each name
                // keeps a longer method name with the same beginning from matching.
                if (call.rfind(name, 0) == 0)
                    calls.push_back(call);
            }
        }
        return calls;
    }
    // Compares whole names without arguments, so callers pass the bare name, with no bracket as in
    // PassCalls.
    int CountCalls(const char* name)
    {
        int count = 0;
        for (const std::string& call : spy.Names())
            count += call == name ? 1 : 0;
        return count;
    }

    test::SpyGfxDevice spy;
};

// The reference returned points into pass.subPasses, so adding another sub-pass may leave it
// dangling. Finish with it first, as the tests here do.
RenderSubPass& AddSubPass(RenderPassSetup& pass, std::initializer_list<int32_t> colors, std::initializer_list<int32_t> inputs = {},
                          bool flag = false)
{
    RenderSubPass& subPass = pass.subPasses.emplace_back();
    for (int32_t index : colors)
        subPass.colors.push_back(index);
    for (int32_t index : inputs)
        subPass.inputs.push_back(index);
    subPass.flag = flag;
    return subPass;
}

// Always builds a colour attachment, whatever the surface is. Tests that want a depth one either
// set pass.depthAttachment to its index or use RenderPassAttachmentSetup::Depth themselves.
void AddAttachment(RenderPassSetup& pass, RenderSurfaceBase* surface, int32_t load = kLoadActionKeep, int32_t store = kStoreActionKeep)
{
    pass.attachments.push_back(RenderPassAttachmentSetup::Color(surface, load, store));
}

// One surface differs from color640 in size, one in sample count, one in kind and one is empty, so
// a case can break a single rule at a time.
struct RefusalSurfaces
{
    RenderSurfaceBase color640 = PassSurface(1, true, 640, 480);
    RenderSurfaceBase color320 = PassSurface(2, true, 320, 240);
    RenderSurfaceBase color640x4 = PassSurface(3, true, 640, 480, 4);
    RenderSurfaceBase depth640 = PassSurface(4, false, 640, 480);
    RenderSurfaceBase zero = PassSurface(5, true, 0, 0);
};

TEST_F(RenderPassTest, RefusedPassesLogOneErrorAndLeaveThePassClosed)
{
    struct Case
    {
        const char* message;
        // A plain function pointer is enough because the lambdas capture nothing; all they need
        // comes in through the two parameters.
        void (*build)(RenderPassSetup& pass, RefusalSurfaces& s);
    };
    const Case cases[] = {
        {"BeginRenderPass: No attachments specified", [](RenderPassSetup& pass, RefusalSurfaces&) { AddSubPass(pass, {}); }},
        {"BeginRenderPass: No subpasses specified", [](RenderPassSetup& pass, RefusalSurfaces& s) { AddAttachment(pass, &s.color640); }},
        {"BeginRenderPass: Attachment surface == NULL",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             AddAttachment(pass, nullptr);
             AddSubPass(pass, {0});
         }},
        {"BeginRenderPass: Attachment resolutions must match: (640x480) vs (320x240) in attachment 1",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             AddAttachment(pass, &s.color320);
             AddSubPass(pass, {0, 1});
         }},
        // A zero-sized first attachment hands the reference on to the next one.
        {"BeginRenderPass: Attachment resolutions must match: (640x480) vs (320x240) in attachment 2",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.zero);
             AddAttachment(pass, &s.color640);
             AddAttachment(pass, &s.color320);
             AddSubPass(pass, {1});
         }},
        {"BeginRenderPass: Attachment AA sample counts must match",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             // Same 640x480 size as the first attachment, so the resolution check passes and the
             // sample count is the only mismatch.
             AddAttachment(pass, &s.color640x4);
             AddSubPass(pass, {0});
         }},
        {"BeginRenderPass: Cannot use color surface as depth attachment",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             AddAttachment(pass, &s.color640);
             pass.depthAttachment = 1;
             AddSubPass(pass, {0});
         }},
        {"BeginRenderPass: Cannot use depth surface as color attachment",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             AddAttachment(pass, &s.depth640);
             pass.depthAttachment = 1;
             AddSubPass(pass, {0});
             // Sub-pass 0 is valid and only sub-pass 1 uses the depth surface as colour, so the
             // check has to go through the later sub-passes as well.
             AddSubPass(pass, {0, 1});
         }},
        {"BeginRenderPass: Subpass 1 names attachment 2, outside the 2 attachments",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             AddAttachment(pass, &s.color640);
             AddSubPass(pass, {0, 1});
             // With two attachments the valid indices are 0 and 1, so 2 is the first one past the
             // end. Sub-pass 0 uses both valid ones and must not be reported.
             AddSubPass(pass, {2});
         }},
        {"BeginRenderPass: Subpass 0 names attachment -1, outside the 1 attachments",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             // The bad index is among the inputs while the colour is valid, so inputs are
             // range-checked too, at the lower end as well.
             AddSubPass(pass, {0}, {-1});
         }},
        {"BeginRenderPass: Depth attachment index 3 is outside the 1 attachments",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             pass.depthAttachment = 3;
             AddSubPass(pass, {0});
         }},
        {"BeginRenderPass: Subpass 0 has 9 color attachments, more than 8",
         [](RenderPassSetup& pass, RefusalSurfaces& s) {
             AddAttachment(pass, &s.color640);
             // Index 0 is repeated nine times: each entry is in range, which leaves the count as
             // the only thing to refuse.
             AddSubPass(pass, {0, 0, 0, 0, 0, 0, 0, 0, 0});
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        RefusalSurfaces surfaces;
        RenderPassSetup pass;
        c.build(pass, surfaces);
        // Every case gets its own device, so the empty call list and the sub-pass index of -1
        // cannot be affected by the case before.
        test::SpyGfxDevice device;
        test::LogCapture log;
        device.BeginRenderPass(pass);
        // The whole message list is compared, so a second error from a later check would fail the
        // case: the first broken rule ends the checks.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(device.GetCurrentSubPass(), -1);
        // No call at all is recorded, so the refusal comes before BeginRenderPassImpl and before
        // any target is bound or cleared.
        EXPECT_EQ(device.Names(), std::vector<std::string>{});
    }
}

// One zero dimension is enough to leave an attachment out: 0x480 is skipped like 0x0, although its
// height matches and its width does not. Only the 640x480 surface is left, so there is nothing to
// compare it with.
TEST_F(RenderPassTest, ZeroSizedAttachmentsAreNotCompared)
{
    RenderSurfaceBase zero = PassSurface(1, true, 0, 0);
    RenderSurfaceBase color = PassSurface(2, true, 640, 480);
    RenderSurfaceBase alsoZero = PassSurface(3, true, 0, 480);
    RenderPassSetup pass;
    AddAttachment(pass, &zero);
    AddAttachment(pass, &color);
    AddAttachment(pass, &alsoZero);
    AddSubPass(pass, {1});
    test::LogCapture log;
    spy.BeginRenderPass(pass);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    EXPECT_EQ(spy.GetCurrentSubPass(), 0);
    EXPECT_EQ(CountCalls("BeginRenderPassImpl"), 1);
}

TEST_F(RenderPassTest, SubPassIndexStepsAndStopsAtTheLast)
{
    RenderSurfaceBase color = PassSurface(1, true);
    RenderPassSetup pass;
    AddAttachment(pass, &color);
    AddSubPass(pass, {0});
    AddSubPass(pass, {0});

    test::LogCapture log;
    // Both calls come before any pass has begun. Each must log its error and change nothing, as
    // the counts further down include these calls.
    spy.NextSubPass();
    spy.EndRenderPass();
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"NextSubPass: Not inside a renderpass", "EndRenderPass: Not inside a renderpass"}));
    log.Clear();

    spy.BeginRenderPass(pass);
    EXPECT_EQ(spy.GetCurrentSubPass(), 0);
    spy.NextSubPass();
    EXPECT_EQ(spy.GetCurrentSubPass(), 1);
    // The step past the end is refused: the index stays at 1 and the pass stays open, so
    // EndRenderPass still works afterwards.
    spy.NextSubPass();
    EXPECT_EQ(spy.GetCurrentSubPass(), 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"NextSubPass: Already at the last subpass"});
    // Once from the pass's start, once from the step that was taken.
    EXPECT_EQ(CountCalls("NextSubPassImpl"), 2);

    log.Clear();
    spy.EndRenderPass();
    EXPECT_EQ(spy.GetCurrentSubPass(), -1);
    EXPECT_EQ(CountCalls("EndRenderPassImpl"), 1);
    // Ending twice logs the error again, and the implementation call stays at one.
    spy.EndRenderPass();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"EndRenderPass: Not inside a renderpass"});
    EXPECT_EQ(CountCalls("EndRenderPassImpl"), 1);
}

TEST_F(RenderPassTest, BeginningInsideAPassReplacesItWithoutAnEnd)
{
    RenderSurfaceBase first = PassSurface(1, true);
    RenderSurfaceBase second = PassSurface(2, true);
    RenderPassSetup firstPass;
    AddAttachment(firstPass, &first);
    AddSubPass(firstPass, {0});
    AddSubPass(firstPass, {0});
    RenderPassSetup secondPass;
    AddAttachment(secondPass, &second);
    AddSubPass(secondPass, {0});

    spy.BeginRenderPass(firstPass);
    // Stepping to sub-pass 1 first makes the check below meaningful: the index can only be 0 again
    // if beginning the second pass resets it.
    spy.NextSubPass();
    spy.BeginRenderPass(secondPass);
    EXPECT_EQ(spy.GetCurrentSubPass(), 0);
    EXPECT_EQ(CountCalls("EndRenderPassImpl"), 0);
    ASSERT_EQ(spy.GetCurrentRenderPass().attachments.size(), 1u);
    EXPECT_EQ(spy.GetCurrentRenderPass().attachments[0].surface, &second);
    // The first pass had two sub-passes and the second has one, so a size of 1 shows that the
    // actions were rebuilt and not appended to.
    EXPECT_EQ(spy.GetSubPassActions().size(), 1u);
    // Beginning again with the device's own copy keeps it intact.
    spy.BeginRenderPass(spy.GetCurrentRenderPass());
    // The argument refers to the very object that BeginRenderPass overwrites. Emptying the stored
    // pass before copying from it would lose the attachment.
    EXPECT_EQ(spy.GetCurrentRenderPass().attachments[0].surface, &second);
}

// Sub-pass 0 draws the albedo (cleared) with depth (cleared); sub-pass 1 reads the albedo as
// input 0 and draws the final colour. Written out from the rules: a first use loads with the
// attachment's own action, later uses keep; an attachment read as input, or used by a later
// sub-pass, is kept at the end of each sub-pass, its own store action applies at its last use.
TEST_F(RenderPassTest, TwoSubPassesAreEmulatedWithTargetsClearsAndInputs)
{
    RenderSurfaceBase albedo = PassSurface(1, true);
    RenderSurfaceBase final = PassSurface(2, true);
    RenderSurfaceBase depth = PassSurface(3, false);
    RenderPassSetup pass;
    pass.attachments.push_back(
        RenderPassAttachmentSetup::Color(&albedo, kLoadActionClear, kStoreActionDontCare, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f)));
    pass.attachments.push_back(RenderPassAttachmentSetup::Color(&final, kLoadActionDontCare, kStoreActionKeep));
    // Slice 3, mip 1 and no face, on the final colour only. The other two attachments keep the
    // default selector, so the log tells whose selector each sub-pass uses.
    pass.attachments[1].SetTarget(3, 1, -1);
    pass.attachments.push_back(RenderPassAttachmentSetup::Depth(&depth, kLoadActionClear, kStoreActionDontCare, 0.5f, 7));
    pass.depthAttachment = 2;
    AddSubPass(pass, {0});
    AddSubPass(pass, {1}, {0}, true);

    test::LogCapture log;
    spy.BeginRenderPass(pass);
    // The albedo's own store action is 3, but sub-pass 1 still reads it, so 0 is logged; the depth
    // is kept for the same reason. Colour and depth are cleared by one call, whose first 7 is the
    // flag mask and whose last 7 is the value given to Depth.
    EXPECT_EQ(PassCalls(),
              (std::vector<std::string>{
                  "BeginRenderPassImpl({})",
                  "NextSubPassImpl()",
                  "SetRenderTargetsImpl({colors 1: tex 1 load 1 store 0; depth tex 3 load 1 store 0; mip 0 face -1 slice 0 flags 0})",
                  "Clear(7, (0.25,0.5,0.75,1), 0.500000, 7)",
              }));
    EXPECT_TRUE(s_BoundGlobalTextures.empty());
    spy.ClearCalls();

    spy.NextSubPass();
    // The depth now loads with 0, since its clear was spent in sub-pass 0, and its own store
    // action 3 applies at its last use. Mip 1 and slice 3 come from the colour attachment although
    // the depth has another selector. Flags 64 reflects the sub-pass flag. Neither target loads
    // with a clear here, so no Clear follows.
    EXPECT_EQ(PassCalls(),
              (std::vector<std::string>{
                  "NextSubPassImpl()",
                  "SetRenderTargetsImpl({colors 1: tex 2 load 2 store 0; depth tex 3 load 0 store 3; mip 1 face -1 slice 3 flags 64})",
              }));
    ASSERT_EQ(s_BoundGlobalTextures.size(), 1u);
    // The number in the name is the position in the sub-pass's input list. Texture 1 shows that
    // the albedo is what got bound there.
    EXPECT_EQ(s_BoundGlobalTextures[0].name, "_MorixFBInput0");
    EXPECT_EQ(s_BoundGlobalTextures[0].texture, 1u);
    EXPECT_EQ(s_BoundGlobalTextures[0].dimension, kTexDim2D);
    EXPECT_EQ(spy.GetActiveMipLevel(), 1);
    EXPECT_EQ(spy.GetActiveDepthSlice(), 3);
    spy.ClearCalls();

    spy.EndRenderPass();
    // Ending the pass binds no targets and clears nothing; the last sub-pass's targets are left as
    // they are.
    EXPECT_EQ(PassCalls(), std::vector<std::string>{"EndRenderPassImpl()"});
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

TEST_F(RenderPassTest, ActionsFollowEachAttachmentsUsesAcrossSubPasses)
{
    // Attachment 0's use in each sub-pass: '-' none, 'C' drawn, 'I' read as input.
    struct Case
    {
        const char* label;
        int32_t load;
        int32_t store;
        const char* uses;
        // Load and store of each sub-pass in turn (-1 where it is not drawn).
        int32_t expected[6];
    };
    // In "CIC" the first draw clears and keeps (1, 0), the read has no actions (-1, -1), and the
    // last draw loads and keeps (0, 0). Its store is 0 and not the attachment's own 3, because an
    // input use anywhere in the pass overrides it. In "IC" the read does not count as the first
    // use for loading, so the draw after it still clears.
    const Case cases[] = {
        {"cleared and drawn twice", kLoadActionClear, kStoreActionKeep, "CC", {1, 0, 0, 0}},
        {"cleared, drawn twice, not needed after", kLoadActionClear, kStoreActionDontCare, "CC", {1, 0, 0, 3}},
        {"not needed at first, drawn twice", kLoadActionDontCare, kStoreActionKeep, "CC", {2, 0, 0, 0}},
        {"drawn, then read", kLoadActionClear, kStoreActionDontCare, "CI", {1, 0, -1, -1}},
        {"drawn only in the second", kLoadActionClear, kStoreActionDontCare, "-C", {-1, -1, 1, 3}},
        {"drawn once, kept", kLoadActionKeep, kStoreActionKeep, "C-", {0, 0, -1, -1}},
        {"unknown codes pass through", 5, 6, "C-", {5, 6, -1, -1}},
        // Read as an input before its last draw: every draw keeps it, the last one too.
        {"read, then drawn", kLoadActionClear, kStoreActionDontCare, "IC", {-1, -1, 1, 0}},
        {"drawn, read, drawn again", kLoadActionClear, kStoreActionDontCare, "CIC", {1, 0, -1, -1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each character of the string is one sub-pass, so its length is the sub-pass count.
        const size_t subPassCount = std::strlen(c.uses);
        RenderSurfaceBase color = PassSurface(1, true);
        RenderPassSetup pass;
        AddAttachment(pass, &color, c.load, c.store);
        for (size_t s = 0; s < subPassCount; ++s)
        {
            // A '-' still adds a sub-pass, just an empty one, so that the indices in the action
            // list stay in step with the string.
            RenderSubPass& subPass = AddSubPass(pass, {});
            if (c.uses[s] == 'C')
                subPass.colors.push_back(0);
            if (c.uses[s] == 'I')
                subPass.inputs.push_back(0);
        }
        test::SpyGfxDevice device;
        device.BeginRenderPass(pass);
        const dynamic_array<SubPassActions>& actions = device.GetSubPassActions();
        ASSERT_EQ(actions.size(), subPassCount);
        for (size_t s = 0; s < subPassCount; ++s)
        {
            // A sub-pass that does not draw the attachment has no entry for it, so the action list
            // is empty rather than holding a placeholder.
            if (c.expected[2 * s] == -1)
            {
                EXPECT_TRUE(actions[s].colorLoadActions.empty()) << s;
                continue;
            }
            ASSERT_EQ(actions[s].colorLoadActions.size(), 1u) << s;
            EXPECT_EQ(actions[s].colorLoadActions[0], c.expected[2 * s]) << s;
            EXPECT_EQ(actions[s].colorStoreActions[0], c.expected[2 * s + 1]) << s;
        }
    }
}

// The slice fills bits 0 to 19, the mip bits 20 to 27 and the face bits 28 to 31. Slice 5, mip 2,
// face 3 gives 0x5 + 0x200000 + 0x30000000 = 0x30200005. Negative values are cut to their field:
// slice -3 becomes 0xFFFFD and face -1 becomes 0xF.
TEST_F(RenderPassTest, TargetSelectorsPackSliceMipAndFace)
{
    struct Case
    {
        int slice;
        int mip;
        int face;
        uint32_t packed;
    };
    const Case cases[] = {
        {0, 0, -1, 0xF0000000u}, {5, 2, 3, 0x30200005u}, {-1, 0, -1, 0xF00FFFFFu}, {-3, 255, 5, 0x5FFFFFFDu}, {524287, 1, 0, 0x0017FFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.packed);
        RenderPassAttachmentSetup attachment;
        attachment.SetTarget(c.slice, c.mip, c.face);
        EXPECT_EQ(attachment.targetSelector, c.packed);
        // Reading back has to extend the sign of slice and face, or -1 would return as 1048575 and
        // 15. The mip is unsigned, as 255 must survive. 524287 is the largest slice that a signed
        // 20-bit field can hold.
        EXPECT_EQ(attachment.DepthSlice(), c.slice);
        EXPECT_EQ(attachment.MipLevel(), c.mip);
        EXPECT_EQ(attachment.CubeFace(), c.face);
    }
}

// The sub-pass has no colours, so slice 2 and face 4 in the log can only come from the depth
// attachment.
TEST_F(RenderPassTest, ADepthOnlySubPassTakesTheDepthAttachmentsSelector)
{
    RenderSurfaceBase depth = PassSurface(1, false);
    RenderPassSetup pass;
    pass.attachments.push_back(RenderPassAttachmentSetup::Depth(&depth, kLoadActionKeep, kStoreActionKeep));
    pass.attachments[0].SetTarget(2, 0, 4);
    pass.depthAttachment = 0;
    AddSubPass(pass, {});
    spy.BeginRenderPass(pass);
    EXPECT_EQ(PassCalls(), (std::vector<std::string>{
                               "BeginRenderPassImpl({})",
                               "NextSubPassImpl()",
                               "SetRenderTargetsImpl({colors 0:; depth tex 1 load 0 store 0; mip 0 face 4 slice 2 flags 0})",
                           }));
}

TEST_F(RenderPassTest, OnlyEightInputAttachmentsAreBound)
{
    RenderSurfaceBase surfaces[10];
    RenderPassSetup pass;
    // This reference stays valid through the loop because only attachments are added there, never
    // another sub-pass.
    RenderSubPass& subPass = AddSubPass(pass, {});
    for (int i = 0; i < 10; ++i)
    {
        surfaces[i] = PassSurface(static_cast<TextureID>(i + 1), true);
        AddAttachment(pass, &surfaces[i]);
        // Attachments 0 to 8 become inputs, one more than can be bound; the tenth attachment is in
        // the pass but is not used by the sub-pass.
        if (i < 9)
            subPass.inputs.push_back(i);
    }
    test::LogCapture log;
    spy.BeginRenderPass(pass);
    // Too many inputs is not a refusal: the pass starts, the message appears once, and the first
    // eight are bound in list order, so input i carries texture i + 1.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Render pass: subpass 0 reads 9 input attachments; only the first 8 are bound"});
    ASSERT_EQ(s_BoundGlobalTextures.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(s_BoundGlobalTextures[i].name, "_MorixFBInput" + std::to_string(i));
        EXPECT_EQ(s_BoundGlobalTextures[i].texture, static_cast<TextureID>(i + 1));
    }
}

TEST_F(RenderPassTest, ARefusedSubPassStillClearsAndBindsItsInputs)
{
    RenderSurfaceBase first = PassSurface(1, true);
    RenderSurfaceBase second = PassSurface(2, true);
    RenderPassSetup pass;
    AddAttachment(pass, &first);
    pass.attachments.push_back(RenderPassAttachmentSetup::Color(&second, kLoadActionClear, kStoreActionKeep, ColorRGBA(1, 0, 0, 1)));
    AddSubPass(pass, {0});
    AddSubPass(pass, {1}, {0});
    // Both surfaces are still colour at this point, so the checks at the start of the pass succeed
    // and sub-pass 0 is set up normally.
    spy.BeginRenderPass(pass);
    // The surface turns into a depth record behind the pass's back: the sub-pass's own check
    // refuses the targets.
    second.colorSurface = 0;
    spy.ClearCalls();
    test::LogCapture log;
    spy.NextSubPass();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"SetRenderTargets: Cannot set a depth surface as a color render target"});
    // SetRenderTargetsImpl is missing from the list because the targets were refused, yet the
    // clear still follows. Its mask is 1 as only the colour is cleared, and with no depth
    // attachment the other two values are 1.0 and 0.
    EXPECT_EQ(PassCalls(), (std::vector<std::string>{"NextSubPassImpl()", "Clear(1, (1,0,0,1), 1.000000, 0)"}));
    ASSERT_EQ(s_BoundGlobalTextures.size(), 1u);
    // Texture 1 is the first surface: its binding as input 0 does not depend on the targets having
    // been accepted.
    EXPECT_EQ(s_BoundGlobalTextures[0].texture, 1u);
}

TEST_F(RenderPassTest, WithoutTheGlobalStateNoInputIsBound)
{
    // Undoes what SetUp installed. TearDown sets null once more, which changes nothing.
    SetGlobalShaderTextureHooks(nullptr);
    RenderSurfaceBase first = PassSurface(1, true);
    RenderPassSetup pass;
    AddAttachment(pass, &first);
    // The attachment is only read and never drawn, so binding it would be the one visible effect
    // of this sub-pass on the recorded list.
    AddSubPass(pass, {}, {0});
    test::LogCapture log;
    spy.BeginRenderPass(pass);
    // Missing hooks are no error: nothing is logged, the pass opens at sub-pass 0 and the input is
    // simply left unbound.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    EXPECT_EQ(spy.GetCurrentSubPass(), 0);
    EXPECT_TRUE(s_BoundGlobalTextures.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
