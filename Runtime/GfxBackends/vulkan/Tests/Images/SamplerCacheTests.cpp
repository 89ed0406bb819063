/*
 * Counts sampler creation and destruction to check that the cache makes one sampler per key and
 * destroys each once, and checks how state bits become a key and a key becomes the Vulkan create
 * info. The fixture swaps two entries of the function table for counting functions that pass the
 * call on. It does so before the image manager exists and drops them after the manager is gone, so
 * the default sampler is counted at both ends.
 */
#include "Runtime/GfxBackends/vulkan/Images/SamplerCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The table holds plain C function pointers, so the replacing lambdas cannot capture and
// everything they touch lives at namespace scope. SetUp resets the counts, as they outlast each
// test.
std::atomic<int> s_SamplersCreated{0};
std::atomic<int> s_SamplersDestroyed{0};
PFN_vkCreateSampler s_RealCreateSampler = nullptr;
PFN_vkDestroySampler s_RealDestroySampler = nullptr;
std::vector<VkSamplerCreateInfo> s_SamplerInfos;

class SamplerTest : public test::ImageTest
{
protected:
    void SetUp() override
    {
        s_SamplersCreated = 0;
        s_SamplersDestroyed = 0;
        s_SamplerInfos.clear();
        // After the context (its creation fills the table) and before the manager exists (its
        // default sampler is counted too).
        ASSERT_NE(Context(), nullptr);
        m_Create.emplace(g_Vulkan.vkCreateSampler,
                         [](VkDevice device, const VkSamplerCreateInfo* info, const VkAllocationCallbacks* callbacks, VkSampler* sampler) {
                             ++s_SamplersCreated;
                             s_SamplerInfos.push_back(*info);
                             return s_RealCreateSampler(device, info, callbacks, sampler);
                         });
        s_RealCreateSampler = m_Create->Original();
        m_Destroy.emplace(g_Vulkan.vkDestroySampler, [](VkDevice device, VkSampler sampler, const VkAllocationCallbacks* callbacks) {
            ++s_SamplersDestroyed;
            s_RealDestroySampler(device, sampler, callbacks);
        });
        s_RealDestroySampler = m_Destroy->Original();
        test::ImageTest::SetUp();
    }
    void TearDown() override
    {
        // The base class goes first: it destroys the samplers that are left, and those calls must
        // still pass through the counting function.
        test::ImageTest::TearDown();
        m_Create.reset();
        m_Destroy.reset();
    }
    std::optional<test::VulkanEntryPointOverride<PFN_vkCreateSampler>> m_Create;
    std::optional<test::VulkanEntryPointOverride<PFN_vkDestroySampler>> m_Destroy;
};

TEST_F(SamplerTest, TheDefaultSamplerIsBilinearRepeatWithoutComparison)
{
    ASSERT_EQ(s_SamplersCreated, 1);
    VKSampler* sampler = m_Images->GetDefaultSampler();
    ASSERT_NE(sampler, nullptr);
    EXPECT_NE(sampler->GetSampler(), VK_NULL_HANDLE);
    // Anisotropy 1, bilinear (1 << 8), comparison none (2 << 10), wraps and bias 0.
    EXPECT_EQ(sampler->GetKey(), 0x901u);
    // Entry 0 is the default sampler, the one sampler made so far.
    const VkSamplerCreateInfo& info = s_SamplerInfos[0];
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_FALSE(info.compareEnable);
    EXPECT_FALSE(info.anisotropyEnable);
    // The largest float, so the sampler cuts off no mip.
    EXPECT_EQ(info.maxLod, 3.4028235e38f);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    // State 1 asks for bilinear filtering and nothing else, which packs to the default key, so the
    // cached sampler comes back.
    EXPECT_EQ(m_Images->GetSamplerForState(0x1), m_Images->GetDefaultSampler());
}

TEST_F(SamplerTest, StatesPickTheirSamplersThroughTheTable)
{
    // The two states differ in bit 0x100, which turns comparison on; their keys differ too, so
    // each gets its own sampler.
    VKSampler* compare = m_Images->GetSamplerForState(0x100);
    VKSampler* plain = m_Images->GetSamplerForState(0);
    EXPECT_NE(compare, plain);
    EXPECT_NE(compare->GetSampler(), plain->GetSampler());
    // Filter bits 3 count as point.
    EXPECT_EQ(m_Images->GetSamplerForState(3), plain);
    EXPECT_EQ(m_Images->GetSamplerForState(0x100), compare);
    const VkSamplerCreateInfo compareInfo = MakeSamplerCreateInfo(compare->GetKey(), 16);
    EXPECT_TRUE(compareInfo.compareEnable);
    EXPECT_EQ(compareInfo.compareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(compareInfo.magFilter, VK_FILTER_NEAREST);
    const VkSamplerCreateInfo plainInfo = MakeSamplerCreateInfo(plain->GetKey(), 16);
    EXPECT_FALSE(plainInfo.compareEnable);
    EXPECT_EQ(plainInfo.compareOp, VK_COMPARE_OP_NEVER);
    // The default sampler, the two states: three samplers made.
    EXPECT_EQ(s_SamplersCreated, 3);
}

TEST(SamplerKeys, CreateInfoFromTheKey)
{
    struct Case
    {
        int32_t filter;
        int32_t aniso;
        int32_t maxAniso;
        VkFilter expectedFilter;
        VkSamplerMipmapMode expectedMips;
        float expectedAnisotropy;
        bool expectedAnisotropyOn;
    };
    // A request of 16 is cut to the limit of 8, 0 is raised to 1, and anisotropy is on only above
    // 1. Of the three filters, 2 alone also blends between mips.
    const Case cases[] = {
        {2, 16, 8, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, 8.0f, true},
        {1, 0, 8, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, 1.0f, false},
        {0, 1, 8, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, 1.0f, false},
        {1, 4, 8, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, 4.0f, true},
    };
    for (const Case& c : cases)
    {
        VKSamplerDescription description;
        description.filterMode = c.filter;
        description.anisoLevel = c.aniso;
        description.wrapU = 1;
        description.wrapV = 2;
        description.wrapW = 3;
        description.mipBias = -0.5f;
        const uint64_t key = PackSamplerKey(description);
        const VkSamplerCreateInfo info = MakeSamplerCreateInfo(key, c.maxAniso);
        EXPECT_EQ(info.minFilter, c.expectedFilter) << c.filter;
        EXPECT_EQ(info.mipmapMode, c.expectedMips) << c.filter;
        EXPECT_EQ(info.maxAnisotropy, c.expectedAnisotropy) << c.aniso;
        EXPECT_EQ(bool(info.anisotropyEnable), c.expectedAnisotropyOn) << c.aniso;
        EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
        EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
        EXPECT_EQ(info.mipLodBias, -0.5f);
    }
    // The layout: bias bits on top, wraps at 12, 14 and 16.
    VKSamplerDescription description;
    description.filterMode = 2;
    description.anisoLevel = 5;
    description.comparison = 0;
    description.wrapU = 1;
    description.wrapV = 2;
    description.wrapW = 3;
    description.mipBias = 1.0f;
    // Anisotropy fills the low bits, the filter starts at bit 8 and the comparison at bit 10, here
    // 0. The low half is 0x39205 and 1.0f has the bits 0x3F800000, so the key is
    // 0x3F80000000039205.
    EXPECT_EQ(PackSamplerKey(description), (uint64_t(0x3F800000) << 32) | (3u << 16) | (2u << 14) | (1u << 12) | (2u << 8) | 5u);
}

TEST_F(SamplerTest, EightThreadsMakeOneSamplerPerKey)
{
    constexpr int kThreads = 8;
    constexpr int kKeys = 40;
    // Each thread writes its own row, sized before the threads start, so the results need no lock.
    std::vector<std::vector<VKSampler*>> seen(kThreads, std::vector<VKSampler*>(kKeys));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k)
            {
                VKSamplerDescription description;
                // k % 4 gives anisotropy 1 to 4 and k / 4 a bias of 0 to 9, so the 40 pairs are
                // distinct: k = 7 gives 4 and 1.0.
                description.anisoLevel = 1 + k % 4;
                description.mipBias = float(k / 4);
                seen[t][k] = m_Images->GetSampler(PackSamplerKey(description));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    // 40 keys (the first is the default sampler's) past 16 entries: the map grew.
    EXPECT_EQ(seen[0][0], m_Images->GetDefaultSampler());
    EXPECT_EQ(m_Images->GetSamplerCache().GetSize(), size_t(kKeys));
    EXPECT_GE(m_Images->GetSamplerCache().GetBucketCount(), 128u);
    // The default sampler from SetUp is one of the 40, so the threads add 39. A key made twice by
    // racing threads would raise the count.
    EXPECT_EQ(s_SamplersCreated, kKeys);
}

TEST_F(SamplerTest, ShutdownReleasesEveryCachedSamplerOnce)
{
    m_Images->GetSamplerForState(0);
    m_Images->GetSamplerForState(0x100);
    const int made = s_SamplersCreated;
    ASSERT_EQ(made, 3);
    m_Images->Shutdown();
    // Emptying the queue runs the destroys that Shutdown may have left waiting in it.
    m_ReleaseQueue->DestroyAll();
    EXPECT_EQ(s_SamplersDestroyed, made);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
