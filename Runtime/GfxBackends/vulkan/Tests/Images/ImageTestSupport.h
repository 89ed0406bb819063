#pragma once
// Test support of the image tests: an image manager over the buffer fixture, a recorder whose
// work is submitted and waited for, uploads and read-backs of RGBA8 pixels, and formats hidden
// from the device for a while.

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"

namespace morix::test
{
// The device shows no optimal-tiling features for these formats while it lives.
class WithoutFormats
{
public:
    explicit WithoutFormats(std::initializer_list<VkFormat> formats)
    {
        for (VkFormat format : formats)
            m_Saved.push_back({format, SetVulkanFormatOptimalFeaturesForTesting(format, 0)});
    }
    ~WithoutFormats()
    {
        for (const auto& [format, features] : m_Saved)
            SetVulkanFormatOptimalFeaturesForTesting(format, features);
    }

private:
    std::vector<std::pair<VkFormat, VkFormatFeatureFlags>> m_Saved;
};

class ImageTest : public BufferTest
{
protected:
    void SetUp() override
    {
        BufferTest::SetUp();
        m_Images.emplace();
        m_Images->Init(Context()->physicalDevice, m_Device, &Manager(), nullptr, *m_ReleaseQueue);
        m_Recorder.emplace(m_Device, Context()->queueFamilyIndex);
    }
    void TearDown() override
    {
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        for (VKImage* image : m_Made)
            image->Release();
        m_Recorder.reset();
        if (m_ReleaseQueue)
            m_ReleaseQueue->DestroyAll();
        m_Images.reset();
        BufferTest::TearDown();
    }

    // Kept until the test ends.
    VKImage* Keep(VKImage* image)
    {
        if (image != nullptr)
            m_Made.push_back(image);
        return image;
    }
    VKCommandBuffer& Begin()
    {
        m_Recorder->Reset(1);
        m_Recorder->Begin(VKCommandBufferMode::Primary);
        return *m_Recorder;
    }
    void SubmitRecorded() { SubmitAndWait(m_Recorder->End()); }

    // Pixels (RGBA8 words) into mip 0, layer 0; the image is left in the shader-read layout.
    void Upload(VKCommandBuffer& recorder, VKImage& image, const std::vector<uint32_t>& pixels)
    {
        HostBuffer staging = MakeBuffer(pixels.size() * 4);
        std::memcpy(staging.memory.mapped, pixels.data(), pixels.size() * 4);
        TransitionImage(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                        VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = image.GetExtent();
        recorder.CopyBufferToImage(staging.buffer, image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        TransitionImage(recorder, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    }
    // Mip 0 of the image as 32-bit words, through ReadbackImageRegion.
    std::vector<uint32_t> ReadBack(VKImage& image)
    {
        VKCommandBuffer& recorder = Begin();
        const VkExtent3D extent = image.GetExtent();
        VulkanBuffer* buffer = ReadbackImageRegion(recorder, image, Manager(), {0, 0, 0}, extent);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        SubmitRecorded();
        std::vector<uint32_t> words(size_t(extent.width) * extent.height);
        std::memcpy(words.data(), buffer->GetMapped(), words.size() * 4);
        buffer->Release();
        return words;
    }

    std::optional<VKImageManager> m_Images;
    std::optional<VKCommandBuffer> m_Recorder;
    std::vector<VKImage*> m_Made;
};
} // namespace morix::test
