/*
 * Checks the image manager's id tables and its copy images through the fixture's m_Images. Buffers
 * are registered and found by id in the manager, while texture ids go through the shared map
 * behind GetTextureIdMap, which a test creates and destroys only if it was not there before. The
 * last test makes real images and compares a copy's shape and usage with its source.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class VKImageManagerTest : public test::ImageTest
{
};

TEST_F(VKImageManagerTest, TheBufferRegistryKeepsTheFirstBufferOfAnId)
{
    // Made-up addresses serve as identities: the test compares the pointers and never reads
    // through them.
    auto* first = reinterpret_cast<GraphicsBuffer*>(uintptr_t(0x100));
    auto* second = reinterpret_cast<GraphicsBuffer*>(uintptr_t(0x200));
    m_Images->RegisterBuffer(5, first);
    m_Images->RegisterBuffer(5, second);
    m_Images->RegisterBuffer(-3, second);
    EXPECT_EQ(m_Images->FindBuffer(5), first);
    EXPECT_EQ(m_Images->FindBuffer(-3), second);
    EXPECT_EQ(m_Images->FindBuffer(6), nullptr);
    // Dropping an id that was never registered must leave the entries of 5 and -3 alone.
    m_Images->UnregisterBuffer(6);
    EXPECT_EQ(m_Images->FindBuffer(5), first);
    m_Images->UnregisterBuffer(5);
    EXPECT_EQ(m_Images->FindBuffer(5), nullptr);
    EXPECT_EQ(m_Images->FindBuffer(-3), second);
}

TEST_F(VKImageManagerTest, AReservedTextureIdHasNoRecord)
{
    const bool madeMap = GetTextureIdMap() == nullptr;
    if (madeMap)
        CreateTextureIdMap();
    m_Images->ReserveTextureId(7);
    // A reserved id holds the marker value 1 instead of a record's address, so FindTexture must
    // answer null rather than hand out that marker as a pointer.
    EXPECT_EQ(GetTextureIdMap()->Find(7), reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_EQ(m_Images->FindTexture(7), nullptr);
    EXPECT_EQ(m_Images->FindTexture(0), nullptr);
    EXPECT_EQ(m_Images->FindTexture(8), nullptr);
    m_Images->ReserveTextureId(0);
    // A present id keeps its value.
    int record = 0;
    GetTextureIdMap()->Insert(9, &record);
    m_Images->ReserveTextureId(9);
    EXPECT_EQ(GetTextureIdMap()->Find(9), &record);
    EXPECT_EQ(static_cast<void*>(m_Images->FindTexture(9)), &record);
    // `record` lives on the stack, so id 9 has to leave a map that may outlast the test.
    GetTextureIdMap()->Remove(7);
    GetTextureIdMap()->Remove(9);
    if (madeMap)
        DestroyTextureIdMap();
}

TEST_F(VKImageManagerTest, CopyImagesTakeTheSourceShapeUnlessTheFormatCannotBeRendered)
{
    VKImage* source = Keep(m_Images->CreateTextureImage(kImageDimension2DArray, 3, {32, 16, 1}, VK_FORMAT_R8G8B8A8_UNORM, 2,
                                                        VK_IMAGE_USAGE_SAMPLED_BIT, 1, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
    // An extent of zeros stands for the source's own, 32 x 16 here. The copy's usage is just the
    // two transfer bits, without the source's sampled bit.
    VKImage* copy = Keep(m_Images->CreateCopyImage(*source, {0, 0, 0}, VK_IMAGE_TILING_OPTIMAL));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetExtent().width, 32u);
    EXPECT_EQ(copy->GetExtent().height, 16u);
    EXPECT_EQ(copy->GetLayers(), 3);
    EXPECT_EQ(copy->GetMips(), 2);
    EXPECT_EQ(copy->GetUsage(), uint32_t(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    EXPECT_TRUE(copy->GetMemory().IsValid());
    VKImage* region = Keep(m_Images->CreateCopyImage(*source, {8, 4, 1}, VK_IMAGE_TILING_OPTIMAL));
    EXPECT_EQ(region->GetExtent().width, 8u);
    // Block-compressed formats are no colour attachments.
    VKImage* compressed = Keep(m_Images->CreateTextureImage(kImageDimension2D, 1, {16, 16, 1}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 1,
                                                            VK_IMAGE_USAGE_SAMPLED_BIT, 1, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
    EXPECT_EQ(m_Images->CreateCopyImage(*compressed, {0, 0, 0}, VK_IMAGE_TILING_OPTIMAL), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
