/*
 * Checks how BuildRenderPassSetup turns a RenderTargetsDesc into a pass with one sub-pass. Targets
 * go in as plain surface records on the stack, with no device involved, and the resulting
 * attachment list, colour indices, depth index, actions and selectors are compared with
 * written-out values. Colour attachments come first and depth last, so the depth index equals the
 * number of colours. One table covers failed surfaces and store actions, while the other tests
 * cover the packed selector, the sub-pass flag and colour counts out of range.
 */
#include "Runtime/GfxDevice/Surfaces/RenderPassSetup.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
RenderSurfaceBase Surface(int32_t samples = 1, RenderSurfaceFlags flags = kSurfaceFlagsNone)
{
    RenderSurfaceBase surface;
    surface.samples = samples;
    surface.flags = flags;
    return surface;
}

// The store actions are listed per attachment, colours first and then depth, so their number is
// also the expected attachment count. A depthAttachment of -1 means no depth.
struct Expected
{
    std::vector<int32_t> colors;
    int32_t depthAttachment;
    std::vector<int32_t> storeActions;
};

// The ASSERT leaves only this helper, so the caller's loop goes on to its next case; the name on
// each check tells which case failed.
void ExpectPass(const RenderPassSetup& setup, const Expected& expected, const char* name)
{
    ASSERT_EQ(setup.subPasses.size(), 1u) << name;
    const RenderSubPass& subPass = setup.subPasses[0];
    EXPECT_TRUE(subPass.inputs.empty()) << name;
    EXPECT_EQ(std::vector<int32_t>(subPass.colors.begin(), subPass.colors.end()), expected.colors) << name;
    EXPECT_EQ(setup.depthAttachment, expected.depthAttachment) << name;
    std::vector<int32_t> stores;
    for (const RenderPassAttachmentSetup& attachment : setup.attachments)
        stores.push_back(attachment.storeAction);
    EXPECT_EQ(stores, expected.storeActions) << name;
    // The label is that of a default array even though the caller constructs the setup with
    // kMemGfxDevice, so the label given there must not reach the attachments.
    EXPECT_EQ(setup.attachments.GetLabel(), kMemDynamicArray) << name;
    // Capacity equal to size means the arrays are reserved to the exact count; growing them by
    // push_back alone could leave spare room and fail here.
    EXPECT_EQ(setup.attachments.capacity(), setup.attachments.size()) << name;
    EXPECT_EQ(subPass.colors.capacity(), subPass.colors.size()) << name;
}

TEST(RenderPassSetup, TargetsBecomeOneSubPass)
{
    RenderSurfaceBase plain = Surface(), failed = Surface(1, kSurfaceCreateFailed), multi = Surface(4),
                      multiBound = Surface(4, kSurfaceBindMultisampled), depth = Surface(), depthFailed = Surface(1, kSurfaceCreateFailed);
    struct Case
    {
        const char* name;
        std::vector<RenderSurfaceHandle> colors;
        RenderSurfaceHandle depth;
        std::vector<uint8_t> stores;
        Expected expected;
    };
    // A failed colour is dropped only when it is the sole one: with two colours the failed surface
    // keeps its index. A failed depth is dropped too. Store 0 on a 4-sample surface becomes 1,
    // unless the surface is bound multisampled; store 3 is left alone, and so is store 0 at 1
    // sample.
    const Case cases[] = {
        {"a single failed colour, no depth", {&failed}, nullptr, {2}, {{}, -1, {}}},
        {"the first of two failed", {&failed, &plain}, nullptr, {2, 2}, {{0, 1}, -1, {2, 2}}},
        {"two colours and depth", {&plain, &plain}, &depth, {0, 0}, {{0, 1}, 2, {0, 0, 0}}},
        {"a failed depth", {&plain}, &depthFailed, {0}, {{0}, -1, {0}}},
        {"4 samples, store 0", {&multi}, nullptr, {0}, {{0}, -1, {1}}},
        {"4 samples, store 3", {&multi}, nullptr, {3}, {{0}, -1, {3}}},
        {"4 samples bound multisampled", {&multiBound}, nullptr, {0}, {{0}, -1, {0}}},
        {"1 sample, store 0", {&plain}, nullptr, {0}, {{0}, -1, {0}}},
        {"eight colours and depth", std::vector<RenderSurfaceHandle>(8, &plain), &depth, std::vector<uint8_t>(8, 2),
         {{0, 1, 2, 3, 4, 5, 6, 7}, 8, std::vector<int32_t>(9, 2)}},
    };
    for (const Case& c : cases)
    {
        RenderTargetsDesc targets;
        targets.colorCount = static_cast<int32_t>(c.colors.size());
        for (size_t i = 0; i < c.colors.size(); ++i)
        {
            targets.colors[i] = c.colors[i];
            targets.colorStoreActions[i] = c.stores[i];
        }
        targets.depth = c.depth;
        // In the cases that keep their depth, the last expected store action is the depth's, so it
        // doubles as the input. Elsewhere it is a colour's value or 0, and no depth attachment
        // results that could show it.
        targets.depthStoreAction = c.expected.storeActions.empty() ? 0 : uint8_t(c.expected.storeActions.back());
        RenderPassSetup setup(kMemGfxDevice);
        BuildRenderPassSetup(setup, targets);
        ExpectPass(setup, c.expected, c.name);
    }
}

// The colour count is left at its default, and the two attachments expected below rely on that
// default being one colour.
TEST(RenderPassSetup, AttachmentsCarryTheTargetAndTheSubPassTheFlag)
{
    RenderSurfaceBase color = Surface(), depth = Surface();
    RenderTargetsDesc targets;
    targets.colors[0] = &color;
    targets.depth = &depth;
    targets.colorLoadActions[0] = 2;
    targets.depthLoadAction = 1;
    targets.mipLevel = 3;
    targets.cubeFace = 4;
    // The slice takes the low 20 bits, the mip starts at bit 20 and the face at bit 28. (1 << 20)
    // + 5 therefore keeps only 5; an unmasked slice would carry into the mip and turn 3 into 4.
    targets.depthSlice = (1 << 20) + 5;
    targets.flags = kRenderTargetsSubPassFlag;
    RenderPassSetup setup;
    BuildRenderPassSetup(setup, targets);
    ASSERT_EQ(setup.attachments.size(), 2u);
    for (const RenderPassAttachmentSetup& attachment : setup.attachments)
    {
        EXPECT_EQ(attachment.targetSelector, 5u | (3u << 20) | (4u << 28)) << "the slice wraps at 20 bits";
    }
    EXPECT_EQ(setup.attachments[0].surface, &color);
    EXPECT_EQ(setup.attachments[0].loadAction, 2);
    EXPECT_EQ(setup.attachments[1].surface, &depth);
    EXPECT_EQ(setup.attachments[1].loadAction, 1);
    EXPECT_TRUE(setup.subPasses[0].flag);

    targets.depth = nullptr;
    // The same setup is filled a second time, so the builder has to replace the old sub-pass: if
    // it appended one, index 0 would still carry the flag from the first build.
    BuildRenderPassSetup(setup, targets);
    EXPECT_FALSE(setup.subPasses[0].flag) << "the flag needs a depth attachment";
}

TEST(RenderPassSetup, AColourCountOutOfRangeIsClampedWithAnError)
{
    RenderSurfaceBase color = Surface();
    RenderTargetsDesc targets;
    // Every slot gets a valid surface, so a count clamped to 8 finds eight usable colours and the
    // attachment count shows the clamp alone.
    for (RenderSurfaceHandle& slot : targets.colors)
        slot = &color;
    // 9 is clamped to 8 and -3 to 0. With no depth set either, -3 gives an empty attachment list.
    // The logged error must contain the count as it was passed in, not the clamped one.
    for (const auto& [count, expected] : {std::pair<int32_t, size_t>{9, 8}, {-3, 0}})
    {
        test::LogCapture log;
        targets.colorCount = count;
        RenderPassSetup setup;
        BuildRenderPassSetup(setup, targets);
        EXPECT_EQ(setup.attachments.size(), expected) << count;
        EXPECT_TRUE(log.Contains(std::to_string(count))) << count;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
