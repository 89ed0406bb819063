// The SPIR-V passes' output as the driver takes it: patched glslang modules become shader
// modules on lavapipe under the validation layer, and a converted block's push range makes a
// pipeline layout.
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reads whole 32-bit words: the division drops a tail shorter than a word, and a missing file
// gives an empty array.
dynamic_array<uint32_t> FixtureModule(const char* name)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    dynamic_array<uint32_t> words;
    words.resize_initialized(bytes.size() / 4, 0);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

class SpirvPatchesVulkan : public test::VulkanTest
{
protected:
    // The module is destroyed at once, since only its creation is of interest. Success needs both
    // the result code and a handle.
    bool MakesShaderModule(const dynamic_array<uint32_t>& words)
    {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        const VkResult result = g_Vulkan.vkCreateShaderModule(Context()->device, &info, nullptr, &module);
        if (module != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyShaderModule(Context()->device, module, nullptr);
        return result == VK_SUCCESS && module != VK_NULL_HANDLE;
    }
};

TEST_F(SpirvPatchesVulkan, AnInstancingModuleWithItsNewLengthMakesAShaderModule)
{
    dynamic_array<uint32_t> words = FixtureModule("instancing2.vert.spv");
    // The pass answers with the index of the word that holds the array length, and a negative
    // index fails the test before it could be used. Overwriting that one word resizes the array,
    // here to 16 elements.
    const int32_t index = PatchInstancingArrayLength(words);
    ASSERT_GE(index, 0);
    words[index] = 16;
    EXPECT_TRUE(MakesShaderModule(words));
}

TEST_F(SpirvPatchesVulkan, AConvertedFragmentBlockMakesAShaderModuleAndAPushRangeLayout)
{
    dynamic_array<uint32_t> words = FixtureModule("pushblocks.frag.spv");
    uint32_t size = 0;
    // size comes back as the converted block's bytes. Vulkan guarantees at least 128 bytes of push
    // constants, so the 96-byte range below fits on a conforming device.
    ASSERT_GE(PatchPushConstantBlock(words, 128, &size), 0);
    ASSERT_EQ(size, 96u);
    EXPECT_TRUE(MakesShaderModule(words));

    // The range must cover the stage and the bytes that the shader's block uses, so it takes the
    // size the pass returned and not a constant.
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, size};
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    EXPECT_EQ(g_Vulkan.vkCreatePipelineLayout(Context()->device, &info, nullptr, &layout), VK_SUCCESS);
    EXPECT_NE(layout, VkPipelineLayout(VK_NULL_HANDLE));
    if (layout != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyPipelineLayout(Context()->device, layout, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
