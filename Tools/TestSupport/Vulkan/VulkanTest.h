#pragma once
// Tests on the program's Vulkan context: VulkanTest makes it once (CreateVKContext on lavapipe
// under the validation layer, VulkanTestEnvironment.h) and keeps it to the end of the process,
// as the player does; a test whose context could not be made fails. VulkanEntryPointOverride
// puts a function of the test's own into one entry of the loader's table while it lives (the
// seam through which tests show the device other limits, vendors or failures).
//
// Threads: main thread of the test program.

#include <gtest/gtest.h>

#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Tools/TestSupport/Vulkan/VulkanTestEnvironment.h"

namespace morix::test
{
class VulkanTest : public testing::Test
{
protected:
    static VKContext* Context()
    {
        static VKContext* context = CreateVKContext();
        return context;
    }
    void SetUp() override { ASSERT_NE(Context(), nullptr) << "no Vulkan context on this machine"; }
};

template<class Function>
class VulkanEntryPointOverride
{
public:
    VulkanEntryPointOverride(Function& entry, Function replacement) : m_Entry(entry), m_Saved(entry) { m_Entry = replacement; }
    ~VulkanEntryPointOverride() { m_Entry = m_Saved; }
    VulkanEntryPointOverride(const VulkanEntryPointOverride&) = delete;
    VulkanEntryPointOverride& operator=(const VulkanEntryPointOverride&) = delete;

    // What the entry held before: the real function, for a replacement that changes its answer.
    Function Original() const { return m_Saved; }

private:
    Function& m_Entry;
    Function m_Saved;
};
} // namespace morix::test
