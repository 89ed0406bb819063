/*
 * Tests the path from a render pass setup to a byte key, and from that key to a VkRenderPass in
 * the cache. One group of tests builds keys from surfaces and checks their bytes; another gives
 * keys to a cache and inspects the create info that reaches vkCreateRenderPass through a recording
 * override. Keys are compared and ordered as raw bytes, so a byte's position and value are both
 * under test. The recorder's static vectors are not reset by the fixture: a test that relies on
 * their earlier content sets it itself.
 */
#include "Runtime/GfxBackends/vulkan/Targets/RenderPassKey.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class RenderPassKeyTest : public test::TargetsTest
{
};

// Takes the whole struct, unused entries included, so a byte left unset by the key builder would
// fail the comparison too.
std::vector<uint8_t> KeyBytes(const RenderPassKey& key) { return std::vector<uint8_t>(key.Bytes(), key.Bytes() + sizeof(key)); }

TEST_F(RenderPassKeyTest, KeyBytesOfAColourAndDepthSetupMatchTheTable)
{
    VKRenderSurface& color = Color(64, 64);
    VKRenderSurface& depth = Depth(64, 64);
    RenderPassSetup setup = MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionClear, kStoreActionKeep)},
                                      RenderPassAttachmentSetup::Depth(&depth, kLoadActionDontCare, kStoreActionDontCare));
    RenderPassKey key;
    ASSERT_TRUE(BuildRenderPassKey(key, setup));

    // Written out by hand: 2 attachments, reserved; RGBA8 (37), 1 sample, load and stencil load
    // clear (0x05), face -1, slice 0; D16 (124) with the depth bit, don't care loads and
    // store (0x1A); then one subpass: 1 colour, 0 inputs, depth bit, colour 0, no resolves,
    // depth index 1, writable depth.
    std::vector<uint8_t> expected(386, 0);
    // Two header bytes, then six per attachment: format, samples, operations, face and two slice
    // bytes. The colour entry starts at 2 and the depth entry at 8.
    const uint8_t head[] = {2, 0, 37, 0x00, 0x05, 0xFF, 0, 0, 124, 0x10, 0x1A, 0xFF, 0, 0};
    std::copy(std::begin(head), std::end(head), expected.begin());
    // The subpass count sits at 56 = 2 + 9 * 6, behind the room for nine attachment entries. The
    // subpass itself starts at 57 with its colour count.
    expected[56] = 1;
    expected[57] = 1;
    expected[58] = 0;
    expected[59] = 0x80;
    expected[60] = 0;
    // Nine resolve slots, one for each possible colour position. 255 means no resolve, because 0
    // would be a valid attachment index.
    for (int i = 78; i <= 86; ++i)
        expected[i] = 255;
    expected[96] = 1;
    expected[97] = 0;
    EXPECT_EQ(KeyBytes(key), expected);

    // Face and slice: a signed byte and the low 16 bits.
    setup.attachments[0].SetTarget(0x51234, 0, 3);
    ASSERT_TRUE(BuildRenderPassKey(key, setup));
    EXPECT_EQ(key.attachments[0].face, 3);
    EXPECT_EQ(key.attachments[0].slice[0], 0x34);
    EXPECT_EQ(key.attachments[0].slice[1], 0x12);

    RenderPassKey compatible;
    BuildCompatibleRenderPassKey(compatible, setup);
    // The colour entry was 0x05 and the depth entry 0x1A; both become 0x0A, which is don't care
    // for both loads with the store kept. Different actions thus end in equal bytes.
    EXPECT_EQ(compatible.attachments[0].operations, 0x0A);
    EXPECT_EQ(compatible.attachments[1].operations, 0x0A);
}

// A resolving colour attachment adds an entry of its own behind the setup's entries, and the
// subpass that writes it last points to that entry. Resolving earlier would miss what later
// subpasses draw.
TEST_F(RenderPassKeyTest, MultisampledTextureAttachmentResolvesInItsLastSubpass)
{
    VKRenderSurface& msaa = Color(64, 64, kVKSurfaceNone, 4, 41);
    // Multisampled without a texture: its own image, nothing to resolve into.
    VKRenderSurface& plain = Color(64, 64, kVKSurfaceNone, 4, 0);
    ASSERT_TRUE(msaa.Resolves());
    ASSERT_FALSE(plain.Resolves());
    RenderPassSetup setup;
    setup.attachments.push_back(RenderPassAttachmentSetup::Color(&msaa, kLoadActionKeep, 1));
    setup.attachments.push_back(RenderPassAttachmentSetup::Color(&plain, kLoadActionKeep, 1));
    // Subpass 0 writes attachment 0 at colour 0; subpass 1 writes it at colour position 1.
    setup.subPasses.emplace_back().colors.push_back(0);
    RenderSubPass& second = setup.subPasses.emplace_back();
    // Attachment 0 is placed at position 1 here, so that its attachment index and its colour
    // position differ and a mix-up of the two would show.
    second.colors.push_back(1);
    second.colors.push_back(0);
    RenderPassKey key;
    ASSERT_TRUE(BuildRenderPassKey(key, setup));

    // Two attachments from the setup plus one resolve target, for msaa only; plain adds none.
    ASSERT_EQ(key.attachmentCount, 3);
    EXPECT_EQ(key.attachments[0].samples, 0x02 | 0x08) << "log2 4, resolves";
    EXPECT_EQ(key.attachments[1].samples, 0x02) << "log2 4, no resolve target, so no entry";
    // The mask 0x30 picks the two store bits: 0x10 is store don't care and 0x20 marks a resolve
    // target. The multisampled content need not be kept once it has been resolved.
    EXPECT_EQ(key.attachments[0].operations & 0x30, 0x10) << "multisampled entry: store don't care";
    EXPECT_EQ(key.attachments[2].format, key.attachments[0].format);
    EXPECT_EQ(key.attachments[2].samples, 0x00) << "resolve target: one sample, no resolve bit";
    EXPECT_EQ(key.attachments[2].operations & 0x30, 0x20) << "resolve target: store, bit 5";
    EXPECT_EQ(key.subpasses[0].resolves[0], 255) << "not the last subpass writing it";
    EXPECT_EQ(key.subpasses[1].resolves[0], 255);
    EXPECT_EQ(key.subpasses[1].resolves[1], 2) << "at the colour position naming attachment 0";
    // Copied because the key is built again below with depth added, and both versions are given to
    // the cache at the end.
    const RenderPassKey colourOnly = key;

    // A multisampled depth texture is multisampled itself: no resolve entry.
    VKRenderSurface& depth = Depth(64, 64, kVKSurfaceNone, 4, 42);
    ASSERT_TRUE(depth.Resolves());
    setup.attachments.push_back(RenderPassAttachmentSetup::Depth(&depth, kLoadActionKeep, 1));
    // Index of the depth entry just pushed, behind the two colours. The resolve target therefore
    // moves from entry 2 to entry 3.
    setup.depthAttachment = 2;
    ASSERT_TRUE(BuildRenderPassKey(key, setup));
    EXPECT_EQ(key.attachmentCount, 4);
    EXPECT_EQ(key.attachments[3].operations & 0x20, 0x20) << "the colour resolve target comes after the depth entry";
    // Four samples, the resolve bit and the depth bit. The resolve bit is set for depth as well,
    // yet the count of 4 shows that it brings no extra entry.
    EXPECT_EQ(key.attachments[2].samples, 0x02 | 0x08 | 0x10);

    // The render pass is valid for the driver (the validation layer watches).
    VKRenderPassCache cache(m_Device);
    EXPECT_NE(cache.GetOrCreate(colourOnly), VK_NULL_HANDLE);
    EXPECT_NE(cache.GetOrCreate(key), VK_NULL_HANDLE);
}

// Full keys separate passes by their actions, while compatible keys fold them into one. The cache
// ends with three passes: two from the full keys and one shared by both compatible keys.
TEST_F(RenderPassKeyTest, LoadOnlyDifferencesGiveTwoPassesAndOneCompatiblePass)
{
    VKRenderSurface& color = Color(64, 64);
    VKRenderPassCache cache(m_Device);
    RenderPassKey keys[2];
    RenderPassKey compatible[2];
    const int32_t loads[2] = {kLoadActionKeep, kLoadActionClear};
    const int32_t stores[2] = {kStoreActionKeep, kStoreActionDontCare};
    for (int i = 0; i < 2; ++i)
    {
        const RenderPassSetup setup = MakeSetup({RenderPassAttachmentSetup::Color(&color, loads[i], stores[i])});
        BuildRenderPassKey(keys[i], setup);
        BuildCompatibleRenderPassKey(compatible[i], setup);
    }
    EXPECT_FALSE(keys[0] == keys[1]);
    EXPECT_TRUE(compatible[0] == compatible[1]);
    const VkRenderPass a = cache.GetOrCreate(keys[0]);
    const VkRenderPass b = cache.GetOrCreate(keys[1]);
    const VkRenderPass c = cache.GetOrCreate(compatible[0]);
    EXPECT_NE(a, b);
    // These repeated lookups must return the stored passes, which is why the count below is 3 and
    // not 5.
    EXPECT_EQ(cache.GetOrCreate(compatible[1]), c);
    EXPECT_EQ(cache.GetOrCreate(keys[0]), a);
    EXPECT_EQ(cache.GetCount(), 3u);
}

// 0x7F and 0x80 straddle the sign bit: compared as signed bytes, 0x80 would be -128 and sort
// first. Both keys are cleared so that the format byte is the only difference.
TEST_F(RenderPassKeyTest, KeysOrderByUnsignedBytes)
{
    RenderPassKey low;
    RenderPassKey high;
    low.Clear();
    high.Clear();
    low.attachmentCount = high.attachmentCount = 1;
    low.attachments[0].format = 0x7F;
    high.attachments[0].format = 0x80;
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
}

PFN_vkCreateRenderPass s_RealCreateRenderPass = nullptr;
std::vector<VkSubpassDependency> s_Dependencies;
std::vector<bool> s_ResolveArrays;
std::vector<VkAttachmentReference> s_DepthReferences;
std::vector<VkAttachmentDescription> s_Attachments;
// Copies the arrays out during the call, since the create info's pointers need not outlive it.
// Each call replaces what the previous one recorded, so the vectors describe the latest pass only.
VKAPI_ATTR VkResult VKAPI_CALL RecordRenderPass(VkDevice device, const VkRenderPassCreateInfo* info, const VkAllocationCallbacks* callbacks,
                                                VkRenderPass* pass)
{
    s_Dependencies.assign(info->pDependencies, info->pDependencies + info->dependencyCount);
    s_Attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
    s_ResolveArrays.clear();
    s_DepthReferences.clear();
    for (uint32_t s = 0; s < info->subpassCount; ++s)
    {
        s_ResolveArrays.push_back(info->pSubpasses[s].pResolveAttachments != nullptr);
        // Reads through the pointer without a check, so this recorder needs every subpass to come
        // with a depth reference, even one that names no attachment.
        s_DepthReferences.push_back(*info->pSubpasses[s].pDepthStencilAttachment);
    }
    return s_RealCreateRenderPass(device, info, callbacks, pass);
}

// Each subpass is chained to the next one, 0 to 1 and 1 to 2, which makes n - 1 dependencies for n
// subpasses.
TEST_F(RenderPassKeyTest, ThreeSubpassesGiveTwoByRegionDependencies)
{
    // Declared before the cache, so the cache is destroyed first and the override last.
    test::VulkanEntryPointOverride<PFN_vkCreateRenderPass> override(g_Vulkan.vkCreateRenderPass, &RecordRenderPass);
    s_RealCreateRenderPass = override.Original();
    VKRenderSurface& color = Color(64, 64);
    VKRenderSurface& gbuffer = Color(64, 64);
    RenderPassSetup setup;
    setup.attachments.push_back(RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep));
    setup.attachments.push_back(RenderPassAttachmentSetup::Color(&gbuffer, kLoadActionKeep, kStoreActionKeep));
    setup.subPasses.emplace_back().colors.push_back(1);
    RenderSubPass& second = setup.subPasses.emplace_back();
    // Subpass 1 reads attachment 1, which subpass 0 wrote. Subpass 2 has no inputs.
    second.inputs.push_back(1);
    second.colors.push_back(0);
    setup.subPasses.emplace_back().colors.push_back(0);
    RenderPassKey key;
    ASSERT_TRUE(BuildRenderPassKey(key, setup));
    VKRenderPassCache cache(m_Device);
    ASSERT_NE(cache.GetOrCreate(key), VK_NULL_HANDLE);

    ASSERT_EQ(s_Dependencies.size(), 2u);
    for (uint32_t n = 0; n < 2; ++n)
    {
        const VkSubpassDependency& dependency = s_Dependencies[n];
        EXPECT_EQ(dependency.srcSubpass, n);
        EXPECT_EQ(dependency.dstSubpass, n + 1);
        // Both dependencies carry the same masks, although only subpass 1 reads an input: they do
        // not depend on what a subpass uses.
        EXPECT_EQ(dependency.srcStageMask, 0x600u);
        EXPECT_EQ(dependency.dstStageMask, 0x180u);
        EXPECT_EQ(dependency.srcAccessMask, 0x500u);
        EXPECT_EQ(dependency.dstAccessMask, 0x210u);
        EXPECT_EQ(dependency.dependencyFlags, VkDependencyFlags(VK_DEPENDENCY_BY_REGION_BIT));
    }
    // No resolving entry: no resolve arrays; the depth reference is passed, unused.
    EXPECT_EQ(s_ResolveArrays, std::vector<bool>(3, false));
    ASSERT_EQ(s_DepthReferences.size(), 3u);
    EXPECT_EQ(s_DepthReferences[0].attachment, VK_ATTACHMENT_UNUSED);
}

// Attachment entries written by hand, each against the description the render pass is made with:
// the store bit decides the stencil store as well as the colour and depth one.
TEST_F(RenderPassKeyTest, AttachmentDescriptionsFollowTheKeysEntryBytes)
{
    // The three bytes are the key's input; the fields after them are the expected description. In
    // operations, the low two bits are the load and the next two the stencil load, with 0 load, 1
    // clear and 2 don't care. So 0x09 = 1 + (2 << 2) clears depth and leaves stencil as don't
    // care.
    struct Row
    {
        const char* what;
        uint8_t format;
        uint8_t samples;
        uint8_t operations;
        VkSampleCountFlagBits sampleCount;
        VkAttachmentLoadOp load;
        VkAttachmentLoadOp stencilLoad;
        VkAttachmentStoreOp store;
        VkImageLayout layout;
    };
    // The key's format byte is the VkFormat value itself, as the cast in the checks below shows.
    constexpr uint8_t kRGBA8 = 37;
    constexpr uint8_t kD32S8 = 130;
    constexpr uint8_t kD16 = 124;
    constexpr VkAttachmentStoreOp kStore = VK_ATTACHMENT_STORE_OP_STORE;
    constexpr VkAttachmentStoreOp kDontStore = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    constexpr VkImageLayout kColor = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    constexpr VkImageLayout kDepth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const Row rows[] = {
        {"colour, load and store", kRGBA8, 0x00, 0x00, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_LOAD_OP_LOAD,
         kStore, kColor},
        {"colour of 4 samples, clear, store don't care", kRGBA8, 0x02, 0x15, VK_SAMPLE_COUNT_4_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
         VK_ATTACHMENT_LOAD_OP_CLEAR, kDontStore, kColor},
        {"depth and stencil, loads don't care, store", kD32S8, 0x10, 0x0A, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE, kStore, kDepth},
        {"depth and stencil, clear and store", kD32S8, 0x10, 0x05, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
         VK_ATTACHMENT_LOAD_OP_CLEAR, kStore, kDepth},
        {"depth of 4 samples, nothing kept", kD16, 0x12, 0x1A, VK_SAMPLE_COUNT_4_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE, kDontStore, kDepth},
        {"resolve target: bit 5 stores", kRGBA8, 0x00, 0x20, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_LOAD_OP_LOAD,
         kStore, kColor},
        {"stencil load apart from the load", kD32S8, 0x10, 0x09, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE, kStore, kDepth},
    };
    RenderPassKey key;
    key.Clear();
    key.attachmentCount = static_cast<uint8_t>(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        key.attachments[i].format = rows[i].format;
        key.attachments[i].samples = rows[i].samples;
        key.attachments[i].operations = rows[i].operations;
        key.attachments[i].face = 0xFF;
    }
    // One subpass that draws into none of them: the descriptions alone are under test.
    key.subpassCount = 1;
    // Each slot is set by hand, because a slot of 0 would name attachment 0 as a resolve target.
    for (uint8_t& resolve : key.subpasses[0].resolves)
        resolve = kRenderPassKeyNoResolve;

    test::VulkanEntryPointOverride<PFN_vkCreateRenderPass> override(g_Vulkan.vkCreateRenderPass, &RecordRenderPass);
    s_RealCreateRenderPass = override.Original();
    s_Attachments.clear();
    VKRenderPassCache cache(m_Device);
    ASSERT_NE(cache.GetOrCreate(key), VK_NULL_HANDLE);
    ASSERT_EQ(s_Attachments.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        const VkAttachmentDescription& made = s_Attachments[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(made.flags, 0u);
        EXPECT_EQ(made.format, VkFormat(row.format));
        EXPECT_EQ(made.samples, row.sampleCount);
        EXPECT_EQ(made.loadOp, row.load);
        EXPECT_EQ(made.stencilLoadOp, row.stencilLoad);
        EXPECT_EQ(made.storeOp, row.store);
        // Compared with the same field as storeOp: the key has no separate stencil store, unlike
        // the loads, which have two bits each.
        EXPECT_EQ(made.stencilStoreOp, row.store);
        // The initial and final layouts are equal, so the pass itself changes no layout. An image
        // has to be in its attachment layout before the pass begins, and is still in it
        // afterwards.
        EXPECT_EQ(made.initialLayout, row.layout);
        EXPECT_EQ(made.finalLayout, row.layout);
    }
}

TEST_F(RenderPassKeyTest, NoAttachmentsNameNoRenderPass)
{
    test::VulkanEntryPointOverride<PFN_vkCreateRenderPass> override(g_Vulkan.vkCreateRenderPass, &RecordRenderPass);
    s_RealCreateRenderPass = override.Original();
    // A marker: the recorder overwrites this vector whenever it runs, and a pass of one subpass
    // has no neighbouring pair to give a dependency. Still finding one element means the recorder
    // never ran.
    s_Dependencies.assign(1, VkSubpassDependency{});
    RenderPassSetup setup;
    setup.subPasses.emplace_back();
    RenderPassKey key;
    BuildRenderPassKey(key, setup);
    VKRenderPassCache cache(m_Device);
    EXPECT_EQ(cache.GetOrCreate(key), VK_NULL_HANDLE);
    // The null result is not stored as an entry either.
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(s_Dependencies.size(), 1u) << "vkCreateRenderPass was not called";
}

// Covers both limits, subpasses and attachments. A refused key is left with no attachments, and
// the cache answers such a key with a null render pass, so a caller that ignores the return value
// still gets no wrong pass.
TEST_F(RenderPassKeyTest, SetupsBeyondTheKeyAreRefusedWithAnError)
{
    VKRenderSurface& color = Color(16, 16);
    RenderPassSetup tooManySubpasses = MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep)});
    // The setup already has one subpass, so these eight make nine.
    for (int i = 0; i < 8; ++i)
        tooManySubpasses.subPasses.emplace_back().colors.push_back(0);
    RenderPassSetup tooManyAttachments;
    tooManyAttachments.subPasses.emplace_back();
    // Ten entries, one more than the nine the key has room for. The same surface serves for all of
    // them, as the number is what counts.
    for (int i = 0; i < 10; ++i)
        tooManyAttachments.attachments.push_back(RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep));
    for (const RenderPassSetup* setup : {&tooManySubpasses, &tooManyAttachments})
    {
        // A new capture for each setup, so each refusal must log exactly one message of its own.
        test::LogCapture log;
        RenderPassKey key;
        EXPECT_FALSE(BuildRenderPassKey(key, *setup));
        EXPECT_EQ(key.attachmentCount, 0) << "names no render pass";
        EXPECT_EQ(log.Messages().size(), 1u);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
