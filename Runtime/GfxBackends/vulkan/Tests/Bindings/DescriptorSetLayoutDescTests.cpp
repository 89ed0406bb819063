/*
 * Pins the bit and byte layouts that descriptor set layouts are built from: the packed binding
 * word, the Vulkan stages its stage bits stand for, and the entries AddBinding packs into a
 * DescriptorSetLayoutDesc. Expected values are spelled out as numbers, so a change in the packing
 * fails here even if writer and reader change together. Nothing in these tests calls the driver.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(BindingWord, FieldsSitWhereProgramDataPutsThem)
{
    // Written out by hand: binding 5, set 2, texel kind 3, storage, fragment and geometry, bit 31.
    const uint32_t word = 0x80000000u | (1u << 30) | (1u << 27) | (1u << 25) | (3u << 23) | (2u << 16) | 5u;
    EXPECT_EQ(BindingWordBinding(word), 5u);
    EXPECT_EQ(BindingWordSet(word), 2u);
    EXPECT_EQ(BindingWordTexelKind(word), 3u);
    EXPECT_TRUE(BindingWordIsStorage(word));
    // MakeBindingWord leaves bit 31 clear, so it is masked off; the readers above ignore it.
    EXPECT_EQ(MakeBindingWord(2, 5, kBindingStageFragment | kBindingStageGeometry, kBindingTexelUnsigned, true), word & 0x7FFFFFFFu);
}

TEST(BindingWord, StageBitsToVulkanStages)
{
    struct Case
    {
        uint8_t stageByte;
        uint32_t shaderStages;
        uint32_t pipelineStages;
    };
    // Only the bits of 0x3E name stages, and none of them set means compute: 0xC1 & 0x3E is 0,
    // while 0xC3 & 0x3E is 0x02, the vertex stage alone.
    const Case cases[] = {
        {0x02, VK_SHADER_STAGE_VERTEX_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT},
        {0x04, VK_SHADER_STAGE_FRAGMENT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT},
        {0x08, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT},
        {0x10, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT},
        {0x20, VK_SHADER_STAGE_GEOMETRY_BIT, VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT},
        {0x06, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
         VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT},
        // Bit 0 is the word's storage flag, bits 6 and 7 its high bits: no stage in them.
        {0x00, VK_SHADER_STAGE_COMPUTE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
        {0xC1, VK_SHADER_STAGE_COMPUTE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
        {0xC3, VK_SHADER_STAGE_VERTEX_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT},
    };
    for (const Case& c : cases)
    {
        // Cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(ShaderStageBitsToVk(c.stageByte), c.shaderStages) << int(c.stageByte);
        EXPECT_EQ(ShaderStageBitsToPipelineStages(c.stageByte), c.pipelineStages) << int(c.stageByte);
    }
}

TEST(DescriptorSetLayoutDesc, EntriesAreTheTabledBytes)
{
    DescriptorSetLayoutDesc desc;
    // Filled with junk first, so the memcmp at the end also shows that Clear resets unused entries
    // and padding.
    std::memset(&desc, 0xAB, sizeof(desc));
    desc.Clear();
    ASSERT_TRUE(
        desc.AddBinding(MakeBindingWord(0, 3, kBindingStageVertex | kBindingStageFragment), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
    // No stage: compute.
    ASSERT_TRUE(desc.AddBinding(MakeBindingWord(1, 17, 0), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));

    // Byte 0 is the binding count, and the 32-bit entries start at byte 4 with the lowest byte
    // first. The second word names set 1, yet its entry holds no set number.
    uint8_t expected[sizeof(DescriptorSetLayoutDesc)] = {};
    expected[0] = 2;
    // Binding 3 | type 1 << 8 | (vertex 0x01 + fragment 0x10) << 12 = 0x00011103.
    expected[4] = 0x03;
    expected[5] = 0x11;
    expected[6] = 0x01;
    // Binding 17 | type 7 << 8 | compute 0x20 << 12 = 0x00020711.
    expected[8] = 0x11;
    expected[9] = 0x07;
    expected[10] = 0x02;
    EXPECT_EQ(std::memcmp(&desc, expected, sizeof(expected)), 0);
}

TEST(DescriptorSetLayoutDesc, InsertionOrderIsPartOfTheKey)
{
    DescriptorSetLayoutDesc a;
    DescriptorSetLayoutDesc b;
    a.Clear();
    b.Clear();
    a.AddBinding(MakeBindingWord(0, 0, kBindingStageVertex), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    a.AddBinding(MakeBindingWord(0, 1, kBindingStageFragment), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    b.AddBinding(MakeBindingWord(0, 1, kBindingStageFragment), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    b.AddBinding(MakeBindingWord(0, 0, kBindingStageVertex), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    // The same two bindings added in another order give different bytes. Code that wants to meet
    // an existing key must add its bindings in the same order.
    EXPECT_NE(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST(DescriptorSetLayoutDesc, RefusesWhatTheTablesCannotHold)
{
    test::LogCapture log;
    DescriptorSetLayoutDesc desc;
    desc.Clear();
    EXPECT_FALSE(desc.AddBinding(MakeBindingWord(4, 0, kBindingStageVertex), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    EXPECT_FALSE(desc.AddBinding(MakeBindingWord(0, 32, kBindingStageVertex), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    // 11 follows VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT (10), the last of the core types numbered
    // from 0.
    EXPECT_FALSE(desc.AddBinding(MakeBindingWord(0, 1, kBindingStageVertex), 11));
    // A refused binding leaves the description unchanged and writes one log record.
    EXPECT_EQ(desc.bindingCount, 0);
    EXPECT_EQ(log.Records().size(), 3u);
    EXPECT_TRUE(log.Contains("names set 4, binding 0"));
    EXPECT_TRUE(log.Contains("names set 0, binding 32"));

    for (uint32_t binding = 0; binding < kMaxBindingsPerSet; ++binding)
        ASSERT_TRUE(desc.AddBinding(MakeBindingWord(0, binding, kBindingStageVertex), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    // Binding number 5 is in range, but the table is full; the call must fail and leave the count
    // alone.
    EXPECT_FALSE(desc.AddBinding(MakeBindingWord(0, 5, kBindingStageVertex), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    EXPECT_EQ(desc.bindingCount, kMaxBindingsPerSet);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
