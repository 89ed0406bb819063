/*
 * Pins down how an image buffer handles its numbers and its memory: which formats may have pixels,
 * what a view keeps, how a block is allocated, clipped and reused, and when two images are equal.
 * A buffer either refers to memory the test owns, set by InitView or ClipView, or holds its own
 * block from Allocate or Reformat, which Free gives up. Where pixels are impossible the data
 * pointer is null, and the tests check that rather than an error code. Sizes close to the 32-bit
 * limit check that products and sums do not wrap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Lets the tests pass any number as a format, including values such as -1 that are no holdable
// format.
TextureFormat Format(int value) { return static_cast<TextureFormat>(value); }

TEST(ImageBuffer, HoldsPixelsOfExactlyTheUncompressedLayouts)
{
    // With the two ranges added below, this is the full list of holdable values. The sweep runs
    // from -1 to 1003, so it also catches a format accepted by mistake in the gaps, such as 1001
    // between 1000 and 1002.
    std::set<int> holdable = {62, 63, 1000, 1002};
    for (int value = 1; value <= 8; ++value)
        holdable.insert(value);
    for (int value = 13; value <= 23; ++value)
        holdable.insert(value);
    for (int value = -1; value <= 1003; ++value)
    {
        EXPECT_EQ(IsHoldableImageFormat(Format(value)), holdable.count(value) != 0) << value;
        EXPECT_EQ(CanHoldImage(2, 3, Format(value)), holdable.count(value) != 0) << value;
    }
    // The format is fine here, so only the size can cause the refusal: zero and negative sides
    // both count as impossible.
    EXPECT_FALSE(CanHoldImage(0, 3, kTexFormatRGBA32));
    EXPECT_FALSE(CanHoldImage(3, -1, kTexFormatRGBA32));
}

TEST(ImageBuffer, ViewsKeepTheirNumbersButPixelsOnlyWhenHoldable)
{
    uint8_t pixels[64] = {};
    struct Case
    {
        int32_t width;
        int32_t height;
        TextureFormat format;
        void* data;
        bool hasPixels;
    };
    // Each rejected case spoils one thing: the pointer, one side of the size, or the format.
    // Width, height, stride and format must still read back as given.
    const Case cases[] = {
        {4, 4, kTexFormatRGBA32, pixels, true},  {4, 4, kTexFormatRGBA32, nullptr, false},    {0, 4, kTexFormatRGBA32, pixels, false},
        {4, 0, kTexFormatRGBA32, pixels, false}, {4, 4, kTexFormatNone, pixels, false},       {4, 4, kTexFormatAlpha16, pixels, false},
        {4, 4, kTexFormatDXT1, pixels, false},   {4, 4, kTexFormatLuminance8, pixels, false}, {4, 4, kTexFormatARGB1555, pixels, true},
    };
    for (const Case& c : cases)
    {
        ImageBuffer view;
        // The stride is taken as passed, not derived: 16 bytes is twice what four ARGB1555 pixels
        // need, and the view still reports 16.
        view.InitView(c.width, c.height, 16, c.format, c.data);
        EXPECT_EQ(view.GetWidth(), c.width);
        EXPECT_EQ(view.GetHeight(), c.height);
        EXPECT_EQ(view.GetRowBytes(), 16);
        EXPECT_EQ(view.GetFormat(), c.format);
        EXPECT_EQ(view.GetData() != nullptr, c.hasPixels) << c.format << " " << c.width << " x " << c.height;
        EXPECT_EQ(view.IsValid(), c.hasPixels);
    }

    ImageBuffer empty;
    empty.InitWithoutData(7, 3, kTexFormatRGB24);
    // Without a stride argument the row size is computed as packed: 7 pixels of 3 bytes.
    EXPECT_EQ(empty.GetRowBytes(), 21);
    EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(ImageBuffer, OwnedBlocksAreAlignedAndEndInSixteenZeroBytes)
{
    for (TextureFormat format : {kTexFormatRGB24, kTexFormatAlpha8, kTexFormatRGBAFloat})
    {
        ImageBuffer image;
        image.Allocate(5, 3, format);
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetRowBytes(), 5 * GetBytesPerPixel(format));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetData()) % 16, 0u);
        // Rows are packed even though the block is aligned to 16 bytes, so the padding begins
        // right after the last pixel. For RGB24 that is offset 15 * 3 = 45, which is not itself a
        // multiple of 16.
        const uint8_t* padding = image.GetData() + image.GetRowBytes() * 3;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(padding[i], 0) << i;
        image.Free();
        EXPECT_EQ(image.GetData(), nullptr);
    }

    ImageBuffer compressed;
    // The width is kept although no block is allocated, so a valid size does not prove that there
    // are pixels.
    compressed.Allocate(8, 8, kTexFormatDXT5);
    EXPECT_EQ(compressed.GetData(), nullptr);
    EXPECT_EQ(compressed.GetWidth(), 8);
    // Row bytes beyond 32 bits: no block rather than a short one.
    ImageBuffer wide;
    // A row would take 536870911 * 16 = 8589934576 bytes, which cut to 32 bits is -16.
    wide.Allocate(INT32_MAX / 4, 2, kTexFormatRGBAFloat);
    EXPECT_EQ(wide.GetData(), nullptr);
}

TEST(ImageBuffer, ClipViews)
{
    std::vector<uint8_t> pixels(20 * 20 * 4);
    ImageBuffer source;
    source.InitView(20, 20, 80, kTexFormatRGBA32, pixels.data());
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
        int32_t expectedWidth;
        int32_t expectedHeight;
        // Distance in bytes from the source's first pixel, x * 4 + y * 80, or -1 where the view
        // must have no data.
        int64_t offset;
    };
    // The corner is clamped first and the size is then cut to what remains. At 15, 15 only 5 x 5
    // of the 10 x 10 pixels are left, starting at byte 60 + 1200 = 1260. The two sides are clipped
    // separately, so an empty width still leaves the height at 4.
    const Case cases[] = {
        // A negative corner moves to 0 without shortening the rectangle.
        {-5, 0, 10, 10, 10, 10, 0},
        {15, 15, 10, 10, 5, 5, 15 * 4 + 15 * 80},
        {25, 0, 4, 4, 0, 4, -1},
        {3, 2, 0, 4, 0, 4, -1},
        {0, -7, 20, 30, 20, 20, 0},
        // x + width beyond the 32-bit range is clipped, not wrapped.
        {10, 0, INT32_MAX, 5, 10, 5, 10 * 4},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, -1},
        {-INT32_MAX, 0, INT32_MAX, 1, 20, 1, 0},
    };
    for (const Case& c : cases)
    {
        const ImageBuffer view = ImageBuffer::ClipView(source, c.x, c.y, c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.width << " x " << c.height);
        EXPECT_EQ(view.GetWidth(), c.expectedWidth);
        EXPECT_EQ(view.GetHeight(), c.expectedHeight);
        // The view keeps the source's stride, since its rows still lie 80 bytes apart however
        // narrow it is.
        EXPECT_EQ(view.GetRowBytes(), 80);
        EXPECT_EQ(view.GetFormat(), kTexFormatRGBA32);
        if (c.offset < 0)
            EXPECT_EQ(view.GetData(), nullptr);
        else
            EXPECT_EQ(view.GetData(), pixels.data() + c.offset);
    }

    ImageBuffer noPixels;
    noPixels.InitWithoutData(20, 20, kTexFormatRGB24);
    // A source without pixels gives zero for both sides and the stride, although the rectangle
    // lies inside its nominal 20 x 20. Only the format is carried over.
    const ImageBuffer view = ImageBuffer::ClipView(noPixels, 0, 0, 5, 5);
    EXPECT_EQ(view.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(view.GetWidth(), 0);
    EXPECT_EQ(view.GetHeight(), 0);
    EXPECT_EQ(view.GetRowBytes(), 0);
    EXPECT_EQ(view.GetData(), nullptr);
}

TEST(ImageBuffer, ReformatKeepsABlockThatIsLargeEnough)
{
    ImageBuffer image;
    image.Allocate(64, 64, kTexFormatRGBA32);
    // Kept only to compare addresses; it is never read through.
    uint8_t* block = image.GetData();
    image.Reformat(32, 32, kTexFormatRGBA32, false);
    EXPECT_EQ(image.GetData(), block);
    EXPECT_EQ(image.GetWidth(), 32);
    // The stride follows the new width, 32 * 4, so the old rows no longer line up in the kept
    // block.
    EXPECT_EQ(image.GetRowBytes(), 128);
    // Growing measures against the buffer's present measure (32 x 32), so it takes a new block
    // (which the allocator may place where the old one was).
    image.Reformat(64, 64, kTexFormatRGBA32, false);
    ASSERT_NE(image.GetData(), nullptr);
    // Fetched again because the growth may have replaced the block, leaving the earlier pointer
    // stale.
    block = image.GetData();
    // Equal measures only, when exact.
    image.Reformat(64, 64, kTexFormatARGB32, true);
    EXPECT_EQ(image.GetData(), block);
    image.Reformat(32, 32, kTexFormatRGBA32, true);
    // Only checks that a block exists: a new one could happen to get the old address, so comparing
    // pointers would prove nothing.
    EXPECT_NE(image.GetData(), nullptr);
    image.Reformat(64, 64, kTexFormatRGBA32, false);
    ASSERT_NE(image.GetData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 256);
    const uint8_t* padding = image.GetData() + 256 * 64;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(padding[i], 0);
    // A format without pixels frees the block.
    image.Reformat(64, 64, kTexFormatDXT1, false);
    EXPECT_EQ(image.GetData(), nullptr);
    image.Reformat(8, 8, kTexFormatRGB24, false);
    EXPECT_NE(image.GetData(), nullptr);
    image.Free();
}

TEST(ImageBuffer, EqualityOfNumbersAndPixels)
{
    std::vector<uint8_t> a(4 * 3 * 2, 7);
    std::vector<uint8_t> b(a);
    ImageBuffer first;
    ImageBuffer second;
    first.InitView(4, 2, 12, kTexFormatRGB24, a.data());
    second.InitView(4, 2, 12, kTexFormatRGB24, b.data());
    EXPECT_TRUE(first.Equals(second));
    // Byte 23 is the last of the 24, so a comparison that stops early would miss the change.
    b[23] = 8;
    EXPECT_FALSE(first.Equals(second));
    // Points at the first image's own memory, so the format is the only difference left.
    second.InitView(4, 2, 12, kTexFormatBGR24, a.data());
    EXPECT_FALSE(first.Equals(second));

    ImageBuffer none1;
    ImageBuffer none2;
    none1.InitWithoutData(4, 2, kTexFormatRGB24);
    none2.InitWithoutData(4, 2, kTexFormatRGB24);
    EXPECT_TRUE(none1.Equals(none2));
    EXPECT_FALSE(none1.Equals(first));
    EXPECT_FALSE(first.Equals(none1));

    // Clipped views compare their pixels only, not the stride beyond the last row's end.
    std::vector<uint8_t> big(20 * 20 * 4, 1);
    ImageBuffer source;
    source.InitView(20, 20, 80, kTexFormatRGBA32, big.data());
    // This view ends exactly at the end of the 1600 bytes. It starts at byte 1260, so comparing
    // five full strides of 80 would run to 1660, past the buffer.
    const ImageBuffer corner = ImageBuffer::ClipView(source, 15, 15, 5, 5);
    const ImageBuffer other = ImageBuffer::ClipView(source, 15, 10, 5, 5);
    EXPECT_TRUE(corner.Equals(other));

    // A different height or a different format is each enough on its own; an exact match needs
    // nothing.
    EXPECT_TRUE(first.NeedsReformat(4, 3, kTexFormatRGB24));
    EXPECT_TRUE(first.NeedsReformat(4, 2, kTexFormatRGBA32));
    EXPECT_FALSE(first.NeedsReformat(4, 2, kTexFormatRGB24));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
