/*
 * Checks how DescriptorPoolSet sizes its Vulkan pools, when it moves on to a new one and which
 * requests it turns down. Each test builds a pool set on the fixture's device, asks it for sets
 * and compares the logged pool creations and set allocations with numbers worked out by hand.
 * RawLayout makes set layouts straight from the driver, past the layout cache, together with the
 * per-type counts that AllocateSet takes beside the layout. The fixture therefore owns these
 * layouts and destroys them after the test body, when the local pool set is already gone.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorPoolSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxBackends/vulkan/Tests/Bindings/DescriptorTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DescriptorLog;

// The pool sizes as the table gives them, in its order.
std::vector<std::pair<VkDescriptorType, uint32_t>> Sizes(const test::LoggedPool& pool)
{
    // Copied into pairs because VkDescriptorPoolSize has no equality operator, while vectors of
    // pairs can be compared whole. The comparison then covers the order too.
    std::vector<std::pair<VkDescriptorType, uint32_t>> sizes;
    for (const VkDescriptorPoolSize& size : pool.sizes)
        sizes.emplace_back(size.type, size.descriptorCount);
    return sizes;
}

class DescriptorPoolSetTest : public test::DescriptorTest
{
protected:
    void TearDown() override
    {
        // Goes before the base teardown, while the device and the log's entry points are still in
        // place.
        for (VkDescriptorSetLayout layout : m_RawLayouts)
            g_Vulkan.vkDestroyDescriptorSetLayout(m_Device, layout, nullptr);
        test::DescriptorTest::TearDown();
    }
    // One binding of count descriptors of the type, with the counts a set of it needs.
    VkDescriptorSetLayout RawLayout(VkDescriptorType type, uint32_t count, uint32_t (&counts)[kDescriptorTypeCount])
    {
        VkDescriptorSetLayoutBinding binding = {0, type, count, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = 1;
        info.pBindings = &binding;
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        EXPECT_EQ(g_Vulkan.vkCreateDescriptorSetLayout(m_Device, &info, nullptr, &layout), VK_SUCCESS);
        // Recorded even when the creation above failed: EXPECT_EQ does not stop the test, and
        // Vulkan ignores the destruction of a null handle.
        m_RawLayouts.push_back(layout);
        // Writes the whole array, so callers may pass it uninitialised. The type's numeric value
        // is the index, so the type must be below kDescriptorTypeCount.
        std::fill(std::begin(counts), std::end(counts), 0u);
        counts[type] = count;
        return layout;
    }
    std::vector<VkDescriptorSetLayout> m_RawLayouts;
};

TEST_F(DescriptorPoolSetTest, TheFirstPoolHasTheTabledSizes)
{
    DescriptorPoolSet pools(m_Device);
    // No set has been asked for yet: the constructor itself makes the first pool.
    ASSERT_EQ(DescriptorLog::Pools().size(), 1u);
    const test::LoggedPool& pool = DescriptorLog::Pools()[0];
    EXPECT_EQ(pool.maxSets, 256u);
    // No flags means no VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT, so sets of this pool
    // cannot be freed one by one.
    EXPECT_EQ(pool.flags, 0u);
    const std::vector<std::pair<VkDescriptorType, uint32_t>> expected = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024},        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 512}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32},          {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 32},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 32},    {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 32},
    };
    EXPECT_EQ(Sizes(pool), expected);
    EXPECT_EQ(pools.GetCurrentIndex(), 0u);
}

TEST_F(DescriptorPoolSetTest, ASetTooLargeForTheFirstPoolComesFromALargerSecond)
{
    DescriptorPoolSet pools(m_Device);
    uint32_t counts[kDescriptorTypeCount];
    // 600 samplers exceed the first pool's 512, so even the untouched first pool cannot serve this
    // set.
    const VkDescriptorSetLayout layout = RawLayout(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 600, counts);
    const VkDescriptorSet set = pools.AllocateSet(layout, counts);
    EXPECT_NE(set, VK_NULL_HANDLE);
    ASSERT_EQ(DescriptorLog::Pools().size(), 2u);
    const test::LoggedPool& second = DescriptorLog::Pools()[1];
    // (0 + 1 x 600) x 3 / 2 samplers; the minimums elsewhere.
    const std::vector<std::pair<VkDescriptorType, uint32_t>> expected = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 256},         {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 256},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 900}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 8},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},           {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 8},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 8},     {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 8},
    };
    EXPECT_EQ(Sizes(second), expected);
    // (0 + 1) x 3 / 2 gives 1 set, which the minimum raises to 64.
    EXPECT_EQ(second.maxSets, 64u);
    // One logged allocation shows that the first pool was passed over by its counts, without a
    // failing driver call.
    ASSERT_EQ(DescriptorLog::Allocations().size(), 1u);
    EXPECT_EQ(DescriptorLog::Allocations()[0].pool, second.pool);
    EXPECT_EQ(pools.GetCurrentIndex(), 1u);
    // What is booked is the 600 the set takes, not the 900 the pool can hold.
    EXPECT_EQ(pools.GetPoolForTesting(1).used[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 600u);
}

TEST_F(DescriptorPoolSetTest, TheFirstPoolGivesOutTwoHundredFiftyFiveSets)
{
    DescriptorPoolSet pools(m_Device);
    uint32_t counts[kDescriptorTypeCount];
    const VkDescriptorSetLayout layout = RawLayout(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, counts);
    for (int i = 0; i < 255; ++i)
        ASSERT_NE(pools.AllocateSet(layout, counts), VK_NULL_HANDLE) << i;
    // 255 sets use only 255 of the 1024 uniform buffers, so it is the set count that ends this
    // pool, one short of its maxSets of 256.
    EXPECT_EQ(DescriptorLog::Pools().size(), 1u);
    EXPECT_NE(pools.AllocateSet(layout, counts), VK_NULL_HANDLE);
    ASSERT_EQ(DescriptorLog::Pools().size(), 2u);
    const test::LoggedPool& second = DescriptorLog::Pools()[1];
    EXPECT_EQ(DescriptorLog::Allocations().back().pool, second.pool);
    // (255 + 1) x 3 / 2 sets and uniform buffers.
    EXPECT_EQ(second.maxSets, 384u);
    // Sizes keep the table's order: index 0 is the uniform buffers and index 2 the combined image
    // samplers. No sampler was used, so the latter is the minimum of 128.
    EXPECT_EQ(Sizes(second)[0], std::make_pair(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 384u));
    EXPECT_EQ(Sizes(second)[2], std::make_pair(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 128u));
}

TEST_F(DescriptorPoolSetTest, TypesNoPoolHoldsGiveNoSetAndNoPool)
{
    DescriptorPoolSet pools(m_Device);
    // None of these types has an entry in the pool sizes, so a bigger pool would not help.
    // AllocateSet has to give up before it creates a pool or calls the driver, or every such
    // request would leave another useless pool behind.
    for (VkDescriptorType type : {VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC})
    {
        uint32_t counts[kDescriptorTypeCount];
        const VkDescriptorSetLayout layout = RawLayout(type, 1, counts);
        EXPECT_EQ(pools.AllocateSet(layout, counts), VK_NULL_HANDLE) << type;
    }
    EXPECT_EQ(DescriptorLog::Pools().size(), 1u);
    EXPECT_TRUE(DescriptorLog::Allocations().empty());
    EXPECT_EQ(pools.GetCurrentIndex(), 0u);
}

TEST_F(DescriptorPoolSetTest, ANextPoolGrowsFromWhatTheFullOneUsed)
{
    // A hand-made entry that belongs to no pool set; it stands for the full pool whose use the
    // next one grows from.
    DescriptorPoolEntry full;
    full.used[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = 1000;
    full.used[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE] = 30;
    full.sets = 250;
    uint32_t counts[kDescriptorTypeCount] = {};
    counts[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = 3;
    counts[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE] = 5;
    DescriptorPoolSet pools(m_Device);
    // The counts are per set and the last argument is the number of sets, so 2 sets ask for 6
    // uniform buffers and 10 storage images. The new pool gets index 1, after the constructor's
    // own.
    pools.AddPool(&full, counts, 2);
    const DescriptorPoolEntry added = pools.GetPoolForTesting(1);
    // (1000 + 6) x 3 / 2 = 1509 uniform buffers; below, (30 + 10) x 3 / 2 = 60 storage images and
    // (250 + 2) x 3 / 2 = 378 sets.
    EXPECT_EQ(added.capacity[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], (1000u + 6u) * 3 / 2);
    EXPECT_EQ(added.capacity[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC], 256u);
    EXPECT_EQ(added.capacity[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE], (30u + 10u) * 3 / 2);
    // The minimums apply only to types in the table; a type without an entry stays at 0.
    EXPECT_EQ(added.capacity[VK_DESCRIPTOR_TYPE_SAMPLER], 0u);
    EXPECT_EQ(added.maxSets, (250u + 2u) * 3 / 2);
    EXPECT_EQ(added.sets, 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
