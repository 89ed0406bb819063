/*
 * Pins down how TextureImageData sizes, fills, borrows, addresses and copies texel memory, and two
 * format helpers that go with it. The record tests create a reference-counted record, give it a
 * layout with Allocate or InitExternal, then compare sizes, pointers or bytes with values worked
 * out by hand. Several rely on a fresh buffer being filled with 0xCD, which makes any later write
 * visible. The last two tests need no record and check mip selection and the set of
 * block-compressed formats.
 */
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Takes over the reference that Create returns and releases it at scope end, also when a failed
// ASSERT leaves the test early. Each reference belongs in one handle, because the destructor
// releases it unconditionally.
struct ImageDataHandle
{
    explicit ImageDataHandle(TextureImageData* data) : record(data) {}
    ~ImageDataHandle() { record->Release(); }
    TextureImageData* record;
};

struct SlackCase
{
    TextureFormat format;
    int32_t width;
    int32_t height;
    // Whole buffer size in bytes, slack included: 2 x 2 RGBAFloat is 4 * 16 = 64 plus one 16-byte
    // pixel.
    uint64_t expectedSize;
};

TEST(TextureImageData, UncompressedBuffersCarryOnePixelOfSlackCompressedOnesNone)
{
    const SlackCase cases[] = {
        {kTexFormatRGBA32, 4, 4, 64 + 4},
        {kTexFormatRGB24, 4, 4, 48 + 3},
        {kTexFormatRGBAFloat, 2, 2, 64 + 16},
        {kTexFormatDXT1, 4, 4, 8},
        {kTexFormatDXT5, 8, 8, 64},
    };
    for (const SlackCase& c : cases)
    {
        ImageDataHandle data(TextureImageData::Create(kMemTexture));
        // Takes the slack off again, since Allocate is given the bare image size and has to add
        // the extra pixel itself: RGB24 passes 51 - 3 = 48, DXT1 passes 8 unchanged.
        const uint64_t imageSize = c.expectedSize - (IsCompressedTextureFormat(c.format) ? 0 : GetBytesPerPixel(c.format));
        ASSERT_TRUE(data.record->Allocate(kMemTexture, c.width, c.height, c.format, imageSize, 1, 1, true, true));
        EXPECT_EQ(data.record->GetDataSize(), c.expectedSize) << c.format;
        // The fill has to reach the slack bytes too, so the comparison covers the full expected
        // size.
        std::vector<uint8_t> filled(c.expectedSize, 0xCD);
        EXPECT_EQ(std::memcmp(data.record->GetData(), filled.data(), filled.size()), 0) << c.format;
    }
}

TEST(TextureImageData, GrowingOverBorrowedTexelsCopiesThemIntoAnOwnedBuffer)
{
    uint8_t borrowed[16];
    for (int i = 0; i < 16; ++i)
        borrowed[i] = static_cast<uint8_t>(i + 1);
    // The borrowed array is declared before the handle, so it outlives the record that points at
    // it.
    ImageDataHandle data(TextureImageData::Create(kMemTexture));
    data.record->InitExternal(kMemTexture, 2, 2, kTexFormatRGBA32, 16, 1, 1, borrowed);
    EXPECT_FALSE(data.record->OwnsData());
    // Borrowed memory is reported at its exact size, without the extra pixel an owned uncompressed
    // buffer gets.
    EXPECT_EQ(data.record->GetDataSize(), 16u);

    ASSERT_TRUE(data.record->Allocate(kMemTexture, 2, 2, kTexFormatRGBA32, 16, 2, 1, false, true));
    EXPECT_TRUE(data.record->OwnsData());
    EXPECT_NE(data.record->GetData(), borrowed);
    // Two images of 16 bytes plus one 4-byte pixel. Only the first image has a source, so just its
    // 16 bytes are compared.
    EXPECT_EQ(data.record->GetDataSize(), 32u + 4u);
    EXPECT_EQ(std::memcmp(data.record->GetData(), borrowed, 16), 0);
}

TEST(TextureImageData, ViewsAddressTheirImageAndMip)
{
    ImageDataHandle data(TextureImageData::Create(kMemTexture));
    // 4 x 2 RGBA32 with its whole chain (32 + 8 + 4 + 4 bytes), two images.
    ASSERT_TRUE(data.record->Allocate(kMemTexture, 4, 2, kTexFormatRGBA32, 48, 2, 4, false, true));
    ImageBuffer view;
    ASSERT_TRUE(data.record->GetImage(view, 1, 3));
    // Sides halve but stop at 1: 4 x 2, 2 x 1, 1 x 1, 1 x 1.
    EXPECT_EQ(view.GetWidth(), 1);
    EXPECT_EQ(view.GetHeight(), 1);
    // Image 1 begins after one full chain of 48 bytes, and mip 3 after the 32 + 8 + 4 bytes of the
    // mips before it: offset 92.
    EXPECT_EQ(view.GetData(), data.record->GetData() + 48 + 32 + 8 + 4);
    ASSERT_TRUE(data.record->GetImage(view, 0, 1));
    EXPECT_EQ(view.GetWidth(), 2);
    EXPECT_EQ(view.GetRowBytes(), 8);
    EXPECT_EQ(view.GetData(), data.record->GetData() + 32);
}

TEST(TextureImageData, CompressedImagesAndMissingTexelsGiveNoView)
{
    ImageDataHandle compressed(TextureImageData::Create(kMemTexture));
    ASSERT_TRUE(compressed.record->Allocate(kMemTexture, 4, 4, kTexFormatDXT1, 8, 1, 1, false, true));
    ImageBuffer view;
    EXPECT_FALSE(compressed.record->GetImage(view, 0, 0));
    EXPECT_EQ(compressed.record->GetImageView(0, 0).GetData(), nullptr);

    // Never allocated, so there are no texels to view even though no compressed format is
    // involved.
    ImageDataHandle empty(TextureImageData::Create(kMemTexture));
    EXPECT_FALSE(empty.record->GetImage(view, 0, 0));
}

TEST(TextureImageData, RecordsDifferingOnlyInMipCountDoNotShareALayout)
{
    ImageDataHandle a(TextureImageData::Create(kMemTexture));
    ImageDataHandle b(TextureImageData::Create(kMemTexture));
    a.record->Allocate(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 1, false, false);
    b.record->Allocate(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 1, false, false);
    EXPECT_TRUE(a.record->SameLayout(*b.record));
    // The image size stays at 64 on purpose, leaving the mip count as the sole difference.
    b.record->Allocate(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 2, false, false);
    EXPECT_FALSE(a.record->SameLayout(*b.record));
}

TEST(TextureImageData, BlocksCopiedIntoALargerMipLeaveZeroBlocksAround)
{
    // 8 x 8 DXT1: 2 x 2 blocks; a 4 x 4 source (one block) goes to the top-left.
    ImageDataHandle data(TextureImageData::Create(kMemTexture));
    // The buffer starts as 0xCD, so the zeros checked below must have been written by the copy
    // itself.
    ASSERT_TRUE(data.record->Allocate(kMemTexture, 8, 8, kTexFormatDXT1, 32, 1, 1, true, true));
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    data.record->CopyBlocksIntoMip(0, 0, block, 4, 4);
    const uint8_t* bytes = data.record->GetData();
    EXPECT_EQ(std::memcmp(bytes, block, 8), 0);
    // The first 8 bytes are the copied block; the other three blocks, bytes 8 to 31, are the
    // padding.
    for (int i = 8; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

// Crunched streams have no rows to repack, and an image slot past the count is not in the
// block: both copies leave the texels as they were (an overrun here once came from stored data).
TEST(TextureImageData, BlockCopiesOutsideTheLayoutWriteNothing)
{
    // Holds 1 to 8 followed by zeros, none of them equal to the 0xCD fill, so a stray write of any
    // source byte would be noticed.
    const uint8_t source[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageDataHandle crunched(TextureImageData::Create(kMemTexture));
    ASSERT_TRUE(crunched.record->Allocate(kMemTexture, 8, 8, kTexFormatCrunchedDXT5, 64, 1, 1, true, true));
    crunched.record->CopyBlocksIntoMip(0, 0, source, 6, 6);
    ImageDataHandle dxt1(TextureImageData::Create(kMemTexture));
    ASSERT_TRUE(dxt1.record->Allocate(kMemTexture, 8, 8, kTexFormatDXT1, 32, 1, 1, true, true));
    // With one image and one mip allocated, index 1 is out of range for either: first the image,
    // then the mip.
    dxt1.record->CopyBlocksIntoMip(1, 0, source, 8, 8);
    dxt1.record->CopyBlocksIntoMip(0, 1, source, 4, 4);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(crunched.record->GetData()[i], 0xCD) << i;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(dxt1.record->GetData()[i], 0xCD) << i;
}

TEST(TextureFormatRules, MipLevelForSizeCountsTheHalvingsToReachTheTarget)
{
    EXPECT_EQ(MipLevelForSize(100, 100, 128, 128), 0);
    // The side needing more halvings decides: 256 to 64 takes two, although the height already
    // fits.
    EXPECT_EQ(MipLevelForSize(256, 64, 64, 64), 2);
    EXPECT_EQ(MipLevelForSize(256, 256, 32, 64), 3);
    EXPECT_EQ(MipLevelForSize(6, 6, 8, 8), 0);
    // Two halvings give 25, still above 13; the third gives 12.
    EXPECT_EQ(MipLevelForSize(100, 100, 13, 13), 3);
}

TEST(TextureFormatRules, TheBlockFormatsAreThoseTheTextureClassesTest)
{
    for (int format = 1; format < kTextureFormatCount; ++format)
    {
        // Spelled out as numbers so the helper is checked against an independent list; values in
        // the gaps, such as 13 to 23, must count as uncompressed.
        const bool expected = (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59) ||
                              format == 64 || format == 65;
        EXPECT_EQ(IsCompressedTextureFormat(static_cast<TextureFormat>(format)), expected) << format;
        // Holds in both directions: a block format must give 0 whatever GetBytesPerPixel says, and
        // any other format gives 0 only if GetBytesPerPixel does too.
        EXPECT_EQ(GetUncompressedBytesPerPixel(static_cast<TextureFormat>(format)) == 0,
                  expected || GetBytesPerPixel(static_cast<TextureFormat>(format)) == 0)
            << format;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
