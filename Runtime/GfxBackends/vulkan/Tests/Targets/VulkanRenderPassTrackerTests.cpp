/*
 * Runs the render-pass tracker through binding, clearing and ending, then checks its state, the
 * logged Vulkan commands and the texels read back. SetRenderPassSetup only leaves a pass pending;
 * a clear of the whole target is then folded into the pass's load operations, and other clears are
 * recorded inside the begun pass. Results reach an image only after the pass has ended and
 * SubmitRecorded has run, so read-back comes last. The clear hook and the command log are shared
 * through static state, which is why tests count commands instead of asking the tracker what it
 * recorded.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The hook must be a plain function pointer with no room for a fixture, so the real entry point
// and the recorded rectangles live at namespace scope. SetUp empties the list and fills the
// pointer before a test can record a clear.
PFN_vkCmdClearAttachments s_RealClearAttachments = nullptr;
std::vector<VkClearRect> s_ClearRects;
VKAPI_ATTR void VKAPI_CALL RecordClearAttachments(VkCommandBuffer commandBuffer, uint32_t count, const VkClearAttachment* attachments,
                                                  uint32_t rectCount, const VkClearRect* rects)
{
    // Rectangles are appended, so the list's size is the total over all calls of the test. The
    // call is still forwarded, because the tests also compare the texels that the clear leaves
    // behind.
    s_ClearRects.insert(s_ClearRects.end(), rects, rects + rectCount);
    s_RealClearAttachments(commandBuffer, count, attachments, rectCount, rects);
}

size_t CountLines(const char* prefix)
{
    const std::vector<std::string>& lines = test::CommandLog::Lines();
    // rfind with start position 0 can match only at the beginning of the line, which makes this a
    // prefix test: arguments logged after the command name do not matter.
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// RGBA8 texels read as little-endian words: red is the bytes FF 00 00 FF, which gives 0xFF0000FF
// with alpha in the top byte. The ColorRGBA constants below are the same colours as clear input.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
const ColorRGBA kRedColor(1, 0, 0, 1);
const ColorRGBA kGreenColor(0, 1, 0, 1);
const ColorRGBA kBlueColor(0, 0, 1, 1);

// Fixture that stands in for the device around one tracker: it owns the viewport and repeats, in
// Clear and EndPass, the sequence of tracker calls the device makes.
class VKRenderPassTrackerTest : public test::TargetsTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it creates the framebuffer and render-pass caches that the
        // tracker is given below.
        test::TargetsTest::SetUp();
        s_ClearRects.clear();
        m_ClearOverride.emplace(g_Vulkan.vkCmdClearAttachments, &RecordClearAttachments);
        // Original() is available only once the override is in place. The hook calls through this
        // pointer, so it has to be set before a test records a clear.
        s_RealClearAttachments = m_ClearOverride->Original();
        m_Log.emplace();
        m_Tracker.emplace(&m_Viewport, *m_Framebuffers, *m_RenderPasses, false);
        // Messages logged once per process would stay silent if an earlier test had already caused
        // them; emptying the set lets each test see its own first message.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        // Undone in reverse order: the tracker was built on the two caches, and the base TearDown
        // destroys those.
        m_Tracker.reset();
        m_Log.reset();
        m_ClearOverride.reset();
        test::TargetsTest::TearDown();
    }
    // The tracker was given the address of m_Viewport, so writing the field is enough. It affects
    // the clears that follow, not those already folded or recorded.
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) { m_Viewport = {x, y, width, height}; }
    // The device's clear: fold, else begin the pending pass and clear inside it.
    void Clear(VKCommandBuffer& recorder, RenderPassClearFlags flags, const ColorRGBA& color, float depth = 1.0f, uint32_t stencil = 0)
    {
        // A folded clear records nothing here; it takes effect when the pass begins.
        if (m_Tracker->TryFoldClear(flags, color, stencil, depth))
            return;
        // vkCmdClearAttachments is valid only inside a render pass, so a pass that is still
        // pending has to begin before the clear is recorded.
        if (m_Tracker->IsPending())
            m_Tracker->Begin(recorder);
        m_Tracker->ClearInRenderPass(recorder, flags, color, stencil, depth);
    }
    // What the device does when it leaves render-pass recording.
    void EndPass(VKCommandBuffer& recorder)
    {
        // A pass with only a folded clear is still pending here. Without this Begin its clear
        // would never reach the target, since the clear is carried out by the pass's load
        // operation.
        if (m_Tracker->IsPending())
            m_Tracker->Begin(recorder);
        m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
    }
    // Meant for formats with four bytes per texel, in rows from the top of the image; the 16-bit
    // depth test reads the bytes from ReadMip itself.
    std::vector<uint32_t> Texels(VKImage& image, uint32_t mip = 0)
    {
        const std::vector<uint8_t> bytes = ReadMip(image, mip);
        std::vector<uint32_t> texels(bytes.size() / 4);
        std::memcpy(texels.data(), bytes.data(), texels.size() * 4);
        return texels;
    }

    RenderPassViewport m_Viewport;
    std::optional<test::VulkanEntryPointOverride<PFN_vkCmdClearAttachments>> m_ClearOverride;
    std::optional<test::CommandLog> m_Log;
    std::optional<VKRenderPassTracker> m_Tracker;
};

TEST_F(VKRenderPassTrackerTest, FullClearAfterBindingBeginsWithClearLoads)
{
    VKRenderSurface& target = Color(64, 64, kVKSurfaceNone, 1, 81);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, kStoreActionKeep)}));
    SetViewport(0, 0, 64, 64);
    Clear(recorder, kRenderPassClearColor, kRedColor);
    EXPECT_FALSE(m_Tracker->IsBegun()) << "the clear waits for the pass";
    EndPass(recorder);
    // The setup asked for kLoadActionKeep; the fold replaces that with a clear in the key the pass
    // was begun with. The key and the folded flags can still be read after the pass has ended.
    EXPECT_EQ(m_Tracker->GetCurrentKey().attachments[0].operations & kKeyLoadOpMask, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(m_Tracker->GetFoldedClearFlags(), uint32_t(kRenderPassClearColor));
    EXPECT_EQ(m_Tracker->GetClearValueCount(), 1u);
    SubmitRecorded();
    EXPECT_TRUE(s_ClearRects.empty()) << "no vkCmdClearAttachments";
    EXPECT_EQ(CountLines("vkCmdBeginRenderPass"), 1u);
    const std::vector<uint32_t> texels = Texels(*target.texture->GetImage());
    EXPECT_EQ(std::count(texels.begin(), texels.end(), kRed), 64 * 64);
}

TEST_F(VKRenderPassTrackerTest, SmallViewportClearsOnlyItsBlockInsideThePass)
{
    VKRenderSurface& target = Color(64, 64, kVKSurfaceNone, 1, 82);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, kStoreActionKeep)}));
    // Covers x 8 to 39 and y 16 to 47, so 1024 of the 4096 texels. Folding would clear the whole
    // attachment, so this clear has to be recorded inside the pass.
    SetViewport(8, 16, 32, 32);
    Clear(recorder, kRenderPassClearColor, kRedColor);
    EXPECT_TRUE(m_Tracker->IsBegun());
    EXPECT_EQ(m_Tracker->GetCurrentKey().attachments[0].operations & kKeyLoadOpMask, VK_ATTACHMENT_LOAD_OP_LOAD) << "its own load action";
    EndPass(recorder);
    SubmitRecorded();
    ASSERT_EQ(s_ClearRects.size(), 1u);
    const std::vector<uint32_t> texels = Texels(*target.texture->GetImage());
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 8 && x < 40 && y >= 16 && y < 48;
            // Outside the block the pass must load what was there, and the test expects the zeros
            // of the newly made target. A load operation that cleared or discarded would show up
            // as wrong texels here.
            wrong += texels[size_t(y) * 64 + x] != (inside ? kRed : 0u);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(VKRenderPassTrackerTest, RetargetingAfterAFoldedClearStillClearsTheOldTarget)
{
    VKRenderSurface& first = Color(64, 64, kVKSurfaceNone, 1, 83);
    VKRenderSurface& second = Color(64, 64, kVKSurfaceNone, 1, 84);
    VKCommandBuffer& recorder = Begin();
    SetViewport(0, 0, 64, 64);
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&first, kLoadActionKeep, kStoreActionKeep)}));
    Clear(recorder, kRenderPassClearColor, kGreenColor);
    EXPECT_TRUE(m_Tracker->HasPendingClears());
    // The green clear exists only as a pending fold, so changing targets must first begin and end
    // a pass on the old target. That is the first of the two begin and end pairs counted below;
    // the new pass starts without inherited clears.
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&second, kLoadActionKeep, kStoreActionKeep)}));
    EXPECT_TRUE(m_Tracker->IsPending());
    EXPECT_FALSE(m_Tracker->HasPendingClears());
    Clear(recorder, kRenderPassClearColor, kBlueColor);
    EndPass(recorder);
    SubmitRecorded();
    EXPECT_EQ(CountLines("vkCmdBeginRenderPass"), 2u);
    EXPECT_EQ(CountLines("vkCmdEndRenderPass"), 2u);
    EXPECT_TRUE(s_ClearRects.empty());
    const std::vector<uint32_t> a = Texels(*first.texture->GetImage());
    const std::vector<uint32_t> b = Texels(*second.texture->GetImage());
    EXPECT_EQ(std::count(a.begin(), a.end(), kGreen), 64 * 64);
    EXPECT_EQ(std::count(b.begin(), b.end(), kBlue), 64 * 64);
}

// Engine depth d is stored as 1 - d, and both routes must agree on it: the load operation of a
// folded clear and vkCmdClearAttachments inside the pass.
TEST_F(VKRenderPassTrackerTest, EngineDepthClearIsStoredReversed)
{
    struct Case
    {
        bool folded;
        float depth;
        uint16_t expected;
    };
    // 16-bit depth of 1 - d: round(0.75 * 65535) and round(0.4 * 65535).
    for (const Case& c : {Case{true, 0.25f, 49151}, Case{false, 0.6f, 26214}})
    {
        VKRenderSurface& depth = Depth(64, 64, kVKSurfaceNone, 1, c.folded ? 85 : 86);
        ASSERT_NE(depth.texture, nullptr);
        RenderPassSetup setup;
        // A subpass without colours: the depth attachment is then entry 0 of the setup.
        setup.subPasses.emplace_back();
        setup.attachments.push_back(RenderPassAttachmentSetup::Depth(&depth, kLoadActionKeep, kStoreActionKeep));
        setup.depthAttachment = 0;
        VKCommandBuffer& recorder = Begin();
        m_Tracker->SetRenderPassSetup(recorder, setup);
        // The viewport chooses the route: 64 wide covers the target and folds, 32 wide covers the
        // left half and forces the clear inside the pass.
        SetViewport(0, 0, c.folded ? 64 : 32, 64);
        Clear(recorder, kRenderPassClearDepth, ColorRGBA(), c.depth);
        EndPass(recorder);
        EXPECT_EQ(m_Tracker->GetFoldedClearFlags() != 0, c.folded);
        SubmitRecorded();
        const std::vector<uint8_t> bytes = ReadMip(*depth.texture->GetImage(), 0);
        int wrong = 0;
        for (size_t i = 0; i < bytes.size() / 2; ++i)
        {
            // Each D16 texel is two bytes, low byte first: 49151 is 0xBFFF and arrives as FF BF.
            const int value = bytes[2 * i] | (bytes[2 * i + 1] << 8);
            // The index modulo 64 is the column, so in the unfolded case columns 0 to 31 hold the
            // cleared value and the rest the 0 the new surface started with.
            const bool cleared = c.folded || int(i % 64) < 32;
            const int expected = cleared ? c.expected : 0;
            // One step of difference is allowed for the rounding of the float depth to 16 bits.
            wrong += std::abs(value - expected) > 1;
        }
        EXPECT_EQ(wrong, 0) << c.depth;
    }
}

TEST_F(VKRenderPassTrackerTest, MultisampledTargetResolvesItsFoldedClearIntoTheTexture)
{
    VKRenderSurface& target = Color(64, 64, kVKSurfaceNone, 4, 87);
    ASSERT_NE(target.ownImage, nullptr);
    VKCommandBuffer& recorder = Begin();
    // Store action 1 asks for the resolve: the pass draws into the four-sample ownImage and the
    // result lands in the single-sample texture read back below.
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, 1)}));
    SetViewport(0, 0, 64, 64);
    Clear(recorder, kRenderPassClearColor, kBlueColor);
    EndPass(recorder);
    // The setup has one attachment; the second entry in the key is the resolve target.
    EXPECT_EQ(m_Tracker->GetCurrentKey().attachmentCount, 2);
    SubmitRecorded();
    const std::vector<uint32_t> texels = Texels(*target.texture->GetImage());
    EXPECT_EQ(std::count(texels.begin(), texels.end(), kBlue), 64 * 64);
}

TEST_F(VKRenderPassTrackerTest, AutomaticMipsAfterThePassAreBoxFiltered)
{
    VKRenderSurface& target = Color(64, 64, kVKSurfaceMipMaps | kVKSurfaceAutoMips, 1, 88);
    VKImage& image = *target.texture->GetImage();
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels, hence the six blits expected later, one for
    // each level below the first.
    ASSERT_EQ(image.GetMips(), 7);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, kStoreActionKeep)}));
    SetViewport(0, 0, 64, 64);
    Clear(recorder, kRenderPassClearColor, ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    // Odd edges, so that the filtered levels blend the two colours.
    SetViewport(5, 7, 21, 13);
    // The first clear was folded; this one covers only 21 by 13 texels, so it begins the pass and
    // is recorded inside it. Mip 0 then holds exactly two colours.
    Clear(recorder, kRenderPassClearColor, ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    // Asked again inside the pass: still generated once.
    m_Tracker->QueueMipGeneration(recorder, image);
    // Emptied just before the end of the pass, so that only blits recorded by EndPass are counted.
    // Generating the chain twice would give 12 instead of 6.
    test::CommandLog::Lines().clear();
    EndPass(recorder);
    EXPECT_EQ(CountLines("vkCmdBlitImage"), 6u);
    SubmitRecorded();

    std::string levels;
    for (uint32_t mip = 0; mip < 7; ++mip)
    {
        const std::vector<uint8_t> bytes = ReadMip(image, mip);
        // Two hex digits and the terminating null.
        char hex[3];
        for (uint8_t byte : bytes)
        {
            std::snprintf(hex, sizeof(hex), "%02x", byte);
            levels += hex;
        }
        // One line per level, largest first: the script halves its size for each line after the
        // first and relies on this order.
        levels += "\n";
    }
    test::TempFolder folder;
    const std::string data = folder.WriteFile("levels.txt", levels);
    // Each level against the 2x2 box filter of the level above it, as read back.
    const std::string script = folder.WriteFile("box.py", R"(import sys
import numpy as np
rows = [np.frombuffer(bytes.fromhex(l.strip()), dtype=np.uint8) for l in open(sys.argv[1])]
size = 64
prev = rows[0].reshape(size, size, 4).astype(np.float64)
print(int(len(np.unique(rows[0].reshape(-1, 4), axis=0))))
for level in rows[1:]:
    size //= 2
    box = prev.reshape(size, 2, size, 2, 4).mean(axis=(1, 3))
    got = level.reshape(size, size, 4).astype(np.float64)
    print(int(np.abs(got - box).max()), int(len(np.unique(level.reshape(-1, 4), axis=0))))
    prev = got
)");
    // The output is the number of colours in mip 0, then for each smaller level its largest
    // deviation from the box filter and its number of colours. If the script fails there is
    // nothing to extract, and the assertions below stop the test.
    std::istringstream result(test::CommandOutput("/usr/bin/python3 " + script + " " + data));
    int colorsInMip0 = 0;
    ASSERT_TRUE(result >> colorsInMip0) << "the reference ran";
    EXPECT_EQ(colorsInMip0, 2);
    for (int mip = 1; mip < 7; ++mip)
    {
        int difference = -1;
        int colors = 0;
        ASSERT_TRUE(result >> difference >> colors) << mip;
        // The script cuts the deviation to a whole number, so the limit of 1 admits anything below
        // 2 steps of a channel, which leaves room for the rounding of the blit.
        EXPECT_LE(difference, 1) << "mip " << mip;
        // The check stops at mip 3 because the smallest levels have too few texels for it: the
        // last one is a single texel and so has one colour.
        if (mip <= 3)
        {
            EXPECT_GT(colors, 2) << "mip " << mip << " blends the two colours";
        }
    }
}

TEST_F(VKRenderPassTrackerTest, SameSurfacesKeepThePassAndIgnoreNewLoadActions)
{
    VKRenderSurface& target = Color(64, 64, kVKSurfaceNone, 1, 89);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, kStoreActionKeep)}));
    m_Tracker->Begin(recorder);
    ASSERT_TRUE(m_Tracker->IsBegun());
    // Same surface, different actions, while the pass is running: the tracker must neither restart
    // the pass nor take over the new actions. A restart with a clear would wipe what has been
    // drawn.
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionClear, kStoreActionDontCare)}));
    EXPECT_TRUE(m_Tracker->IsBegun());
    EXPECT_FALSE(m_Tracker->IsPending());
    EXPECT_EQ(m_Tracker->GetSetup().attachments[0].loadAction, kLoadActionKeep);
    m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
    // Once the pass is over the same surfaces make a new pass with their new actions.
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionClear, kStoreActionKeep)}));
    EXPECT_TRUE(m_Tracker->IsPending());
    EXPECT_EQ(m_Tracker->GetSetup().attachments[0].loadAction, kLoadActionClear);
    m_Tracker->Begin(recorder);
    // Another mip is another target.
    RenderPassAttachmentSetup other = RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, kStoreActionKeep);
    other.SetTarget(0, 1, -1);
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({other}));
    EXPECT_TRUE(m_Tracker->IsPending());
    // This last pass is ended while still pending, so it is dropped without being recorded; that
    // is why two begins are counted for three passes.
    m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
    SubmitRecorded();
    EXPECT_EQ(CountLines("vkCmdBeginRenderPass"), 2u);
    EXPECT_FALSE(m_Tracker->IsBound());
}

// Vulkan indexes the clear values by attachment number, so the array must reach up to the last
// attachment that clears, including unused entries before it. A clear on entry 2 alone therefore
// needs a count of 3, and no clear at all a count of 0.
TEST_F(VKRenderPassTrackerTest, ClearValueCountEndsAtTheLastClearingEntry)
{
    VKRenderSurface* targets[3] = {&Color(16, 16), &Color(16, 16), &Color(16, 16)};
    struct Case
    {
        int32_t loads[3];
        uint32_t count;
    };
    for (const Case& c : {Case{{kLoadActionClear, kLoadActionKeep, kLoadActionKeep}, 1}, Case{{kLoadActionKeep, kLoadActionDontCare, kLoadActionKeep}, 0},
                          Case{{kLoadActionKeep, kLoadActionKeep, kLoadActionClear}, 3}})
    {
        RenderPassSetup setup = MakeSetup({RenderPassAttachmentSetup::Color(targets[0], c.loads[0], kStoreActionKeep),
                                           RenderPassAttachmentSetup::Color(targets[1], c.loads[1], kStoreActionKeep),
                                           RenderPassAttachmentSetup::Color(targets[2], c.loads[2], kStoreActionKeep, kGreenColor)});
        VKCommandBuffer& recorder = Begin();
        m_Tracker->SetRenderPassSetup(recorder, setup);
        m_Tracker->Begin(recorder);
        EXPECT_EQ(m_Tracker->GetClearValueCount(), c.count);
        if (c.count == 3)
        {
            // Element 1 is the green channel of the kGreenColor passed with the third attachment;
            // this value comes from the setup, as no fold took place.
            EXPECT_EQ(m_Tracker->GetClearValues()[2].color.float32[1], 1.0f) << "the attachment's own clear value";
        }
        m_Tracker->EndWithStoreActions(recorder, false, 3, 4);
        SubmitRecorded();
    }
}

TEST_F(VKRenderPassTrackerTest, StencilWithoutDepthIsNotFolded)
{
    VKRenderSurface& color = Color(64, 64);
    VKRenderSurface& depth = Depth(64, 64);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep)},
                                                      RenderPassAttachmentSetup::Depth(&depth, kLoadActionKeep, kStoreActionKeep)));
    SetViewport(0, 0, 64, 64);
    // Same viewport and same pass as the next call; only the missing depth flag makes the tracker
    // refuse.
    EXPECT_FALSE(m_Tracker->TryFoldClear(kRenderPassClearStencil, ColorRGBA(), 1, 1.0f));
    EXPECT_TRUE(m_Tracker->TryFoldClear(kRenderPassClearColor | kRenderPassClearDepth | kRenderPassClearStencil, kRedColor, 1, 1.0f));
    // A later fold replaces the earlier one.
    EXPECT_TRUE(m_Tracker->TryFoldClear(kRenderPassClearColor, kGreenColor, 0, 1.0f));
    m_Tracker->Begin(recorder);
    EXPECT_EQ(m_Tracker->GetFoldedClearFlags(), uint32_t(kRenderPassClearColor));
    // Entry 1 is the depth attachment, since MakeSetup appends it after the colours. It is back to
    // loading because the second fold dropped the depth and stencil flags of the first.
    EXPECT_EQ(m_Tracker->GetCurrentKey().attachments[1].operations & kKeyLoadOpMask, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(m_Tracker->GetClearValues()[0].color.float32[1], 1.0f);
    EXPECT_FALSE(m_Tracker->TryFoldClear(kRenderPassClearColor, kRedColor, 0, 1.0f)) << "only while pending";
    m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
    SubmitRecorded();
}

TEST_F(VKRenderPassTrackerTest, EndRewritesStoreOperationsIntoTwoVariants)
{
    VKRenderSurface& msaa = Color(64, 64, kVKSurfaceNone, 4, 90);
    VKRenderSurface& depth = Depth(64, 64, kVKSurfaceNone, 4);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&msaa, kLoadActionKeep, 1)},
                                                      RenderPassAttachmentSetup::Depth(&depth, kLoadActionClear, kStoreActionKeep)));
    SetViewport(0, 0, 64, 64);
    ASSERT_TRUE(m_Tracker->TryFoldClear(kRenderPassClearColor, kRedColor, 0, 1.0f));
    m_Tracker->Begin(recorder);
    const RenderPassKey begun = m_Tracker->GetCurrentKey();
    // Colour, depth and the resolve target of the colour, in that order; the variants below index
    // entries 0 and 1 on this basis.
    ASSERT_EQ(begun.attachmentCount, 3);
    // Counted after Begin, which has already put the begun pass into the cache, so the difference
    // measured later comes from the end alone.
    const size_t passesBefore = m_RenderPasses->GetCount();
    m_Tracker->EndWithStoreActions(recorder, true, 3, 4);
    SubmitRecorded();

    // Variant A: the resolving entry's store bits = 4 - 1, the depth entry's store don't care.
    RenderPassKey a = begun;
    // The store bits sit at 0x30: 4 - 1 = 3, shifted left by four, fills both of them.
    a.attachments[0].operations = uint8_t((a.attachments[0].operations & ~0x30) | 0x30);
    // Don't care is 1 in VkAttachmentStoreOp, which is 0x10 in these bits; the entry was begun
    // with store, which is 0.
    a.attachments[1].operations |= 0x10;
    // Variant B: what the fold did not clear loads: depth and its stencil were cleared by
    // their own load action, not by the fold; the colour entry and its resolve target keep
    // the folded clear.
    RenderPassKey b = a;
    // The low four bits hold the load operations of depth and stencil; zero is
    // VK_ATTACHMENT_LOAD_OP_LOAD for both.
    b.attachments[1].operations &= uint8_t(~0x0F);
    EXPECT_EQ(m_RenderPasses->GetCount(), passesBefore + 2);
    // Looking up both expected keys must not add entries. If the end had built any other key, one
    // of these calls would create a pass and raise the count past the two already there.
    m_RenderPasses->GetOrCreate(a);
    m_RenderPasses->GetOrCreate(b);
    EXPECT_EQ(m_RenderPasses->GetCount(), passesBefore + 2) << "both variants were made at the end";
}

TEST_F(VKRenderPassTrackerTest, MissingAttachmentMakesNoPassAndLogsOnce)
{
    VKRenderSurface& color = Color(64, 64);
    // kVKSurfaceNoBuffer leaves this surface without an image to attach, while the other
    // attachment is complete.
    VKRenderSurface& empty = Color(64, 64, kVKSurfaceNoBuffer);
    test::LogCapture log;
    // The second round repeats the failure, to show that the message is logged only the first
    // time.
    for (int i = 0; i < 2; ++i)
    {
        VKCommandBuffer& recorder = Begin();
        m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep),
                                                           RenderPassAttachmentSetup::Color(&empty, kLoadActionKeep, kStoreActionKeep)}));
        m_Tracker->Begin(recorder);
        EXPECT_FALSE(m_Tracker->IsBegun());
        // Clear reports success although no pass is running; the empty rectangle list below proves
        // that it recorded no command.
        EXPECT_TRUE(m_Tracker->ClearInRenderPass(recorder, kRenderPassClearColor, kRedColor, 0, 1.0f)) << "bound, nothing recorded";
        m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
        SubmitRecorded();
        // Binds a different, complete set of surfaces, so that the next round's setup is a change
        // again. This pass stays pending and is not begun, which keeps the begin count at 0.
        m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep)}));
    }
    EXPECT_EQ(CountLines("vkCmdBeginRenderPass"), 0u);
    EXPECT_TRUE(s_ClearRects.empty());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Missing Vulkan framebuffer attachment image?"});
}
TEST_F(VKRenderPassTrackerTest, JobDeviceContinuesTheRunningPassInASecondary)
{
    VKRenderSurface& target = Color(64, 64, kVKSurfaceNone, 1, 91);
    VKCommandBuffer& recorder = Begin();
    m_Tracker->SetRenderPassSetup(recorder, MakeSetup({RenderPassAttachmentSetup::Color(&target, kLoadActionKeep, kStoreActionKeep)}));
    SetViewport(0, 0, 64, 64);
    Clear(recorder, kRenderPassClearColor, kRedColor);
    // The folded clear alone leaves the pass pending; a job can only continue a running one, so it
    // is begun before the state is saved.
    m_Tracker->Begin(recorder);
    RenderPassTrackerState state;
    m_Tracker->SaveState(state);
    EXPECT_TRUE(state.recording);
    EXPECT_EQ(state.renderPass, m_Tracker->GetRenderPass());
    EXPECT_EQ(state.framebufferHandle, m_Tracker->GetFramebufferBinding().framebuffer);

    VKCommandBuffer jobRecorder(m_Device, Context()->queueFamilyIndex);
    // The last argument sets this tracker up for a job, unlike the fixture's. It shares the caches
    // and the viewport with the device's tracker.
    VKRenderPassTracker job(&m_Viewport, *m_Framebuffers, *m_RenderPasses, true);
    job.RestoreStateForJob(state, jobRecorder, 0);
    EXPECT_TRUE(job.IsBound());
    EXPECT_FALSE(job.IsPending());
    EXPECT_TRUE(job.IsContinuing());
    // The fold belongs to the device's pass. The job takes over the setup but not the fold, so the
    // red clear is not counted as its own.
    EXPECT_EQ(job.GetFoldedClearFlags(), 0u);
    EXPECT_EQ(job.GetSetup().attachments[0].loadAction, kLoadActionKeep);
    EXPECT_EQ(job.GetFramebufferBinding().attachments[0].image, nullptr) << "the device restores the attachment";
    ASSERT_TRUE(jobRecorder.HasOpenCommandBuffer());
    EXPECT_EQ(jobRecorder.GetMode(), VKCommandBufferMode::InsideRenderPass);
    EXPECT_EQ(jobRecorder.GetRenderPass(), state.renderPass);
    // Changes the viewport for both trackers, but the device's tracker records no clear after this
    // point.
    SetViewport(4, 4, 8, 8);
    EXPECT_TRUE(job.ClearInRenderPass(jobRecorder, kRenderPassClearColor, kGreenColor, 0, 1.0f));
    // The one rectangle is the job's: the red clear was folded and never passed through the hook.
    EXPECT_EQ(s_ClearRects.size(), 1u) << "recorded into the job's secondary";
    job.EndWithStoreActions(jobRecorder, false, 3, 4);
    EXPECT_FALSE(job.IsBound());
    // The secondary is finished but not executed in the device's command buffer, so its green
    // block does not appear and the target must be red in all 4096 texels.
    EXPECT_NE(jobRecorder.End(), VK_NULL_HANDLE);

    // The device's pass is untouched by the job: it ends it and its fold cleared the target.
    EXPECT_TRUE(m_Tracker->IsBegun());
    m_Tracker->EndWithStoreActions(recorder, true, 0, 3);
    SubmitRecorded();
    const std::vector<uint32_t> texels = Texels(*target.texture->GetImage());
    EXPECT_EQ(std::count(texels.begin(), texels.end(), kRed), 64 * 64);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
