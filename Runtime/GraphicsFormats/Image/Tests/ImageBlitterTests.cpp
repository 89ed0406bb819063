/*
 * Checks image blits, clears and flips by comparing destination bytes with results worked out
 * separately. The format sweeps take theirs from a reference that decodes and re-encodes one pixel
 * at a time, the other tests from byte lists written out or built in a loop. The tests fill
 * buffers, wrap them in views that share the same memory, call the blitter through those views and
 * then compare the whole buffer. A prefill of 0xCD or zero shows up pixels that had to stay
 * untouched. Refused work is recognised by the captured error log together with an unchanged
 * destination.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"
#include "Runtime/GraphicsFormats/Image/Tests/Fixtures/PixelReference.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ExactBuffer;

// Wraps the buffer without copying it, so a blit into the view shows up in the buffer's bytes, and
// the buffer must outlive the view. Rows are packed: the stride is exactly width times pixel size,
// so the buffer needs ImageBytes for the same size and format.
ImageBuffer View(const ExactBuffer& buffer, int32_t width, int32_t height, TextureFormat format)
{
    ImageBuffer image;
    image.InitView(width, height, width * GetPixelLayout(format).bytesPerPixel, format, buffer.Data());
    return image;
}

// The cast comes first so that the whole product is computed in size_t rather than in int. For 5 x
// 3 pixels of RGB24 it gives 45 bytes, the same packed layout that View describes.
size_t ImageBytes(int32_t width, int32_t height, TextureFormat format)
{
    return static_cast<size_t>(width) * height * GetPixelLayout(format).bytesPerPixel;
}

// The images' integer formats: the integer table's formats but Luminance8.
std::vector<TextureFormat> ImageIntegerFormats()
{
    // Luminance8 has to go because an image buffer keeps no pixels for it: a view of that format
    // has null data, and a blit from or to it would leave the destination as it was.
    std::vector<TextureFormat> formats;
    for (TextureFormat format : test::IntegerTableFormats())
        if (format != kTexFormatLuminance8)
            formats.push_back(format);
    return formats;
}

// Keeps the messages in the order they were logged and drops records of other types, so a test can
// ask for exactly one error, or for none, without being disturbed by warnings or plain output.
std::vector<std::string> Errors(const test::LogCapture& log)
{
    std::vector<std::string> errors;
    for (const test::CapturedRecord& record : log.Records())
        if (record.type == kLogTypeError)
            errors.push_back(record.message);
    return errors;
}

// Every pair of image formats of the integer table through BlitImage, random pixels, odd
// widths and exactly sized images.
TEST(ImageBlitter, EveryIntegerImagePairMatchesTheReference)
{
    // One generator with a fixed seed feeds every pair, so a run repeats the same sequence.
    // Changing the order of the loops or the widths changes the bytes that later pairs receive.
    std::mt19937 random(1);
    for (TextureFormat from : ImageIntegerFormats())
        for (TextureFormat to : ImageIntegerFormats())
            for (int width : {1, 5, 9})
            {
                const int height = 3;
                ExactBuffer source(ImageBytes(width, height, from));
                ExactBuffer destination(ImageBytes(width, height, to));
                test::FillRandom(source.Data(), source.Size(), random);
                // The mode asks for bilinear filtering, but both images have the same size, so the
                // expected result is a plain conversion of each pixel with no blending of
                // neighbours.
                BlitImage(View(source, width, height, from), View(destination, width, height, to), kBlitModeBilinear);
                std::vector<uint8_t> expected(destination.Size());
                const int fromBytes = GetPixelLayout(from).bytesPerPixel;
                const int toBytes = GetPixelLayout(to).bytesPerPixel;
                // A single index can run across the rows because they are packed. At width 5, the
                // pixel at x 2, y 1 is i = 7, which is byte 21 of an RGB24 image.
                for (int i = 0; i < width * height; ++i)
                    test::EncodeIntegerPixel(to, test::DecodeIntegerPixel(from, source.Data() + i * fromBytes),
                                             expected.data() + i * toBytes);
                // An assertion rather than an expectation: the first mismatch ends the test, so
                // one broken converter does not print a whole image for each pair after it.
                ASSERT_EQ(destination.Bytes(), expected) << from << " -> " << to << ", width " << width;
            }
}

// Between the families: float or half images from and into every integer image format.
TEST(ImageBlitter, ConversionsBetweenFloatAndIntegerImages)
{
    std::mt19937 random(2);
    for (TextureFormat floats : test::FloatTableFormats())
        for (TextureFormat integer : ImageIntegerFormats())
        {
            const int width = 7;
            const int height = 2;
            const int floatBytes = GetPixelLayout(floats).bytesPerPixel;
            const int integerBytes = GetPixelLayout(integer).bytesPerPixel;
            ExactBuffer floatImage(ImageBytes(width, height, floats));
            ExactBuffer integerImage(ImageBytes(width, height, integer));
            // The float image is filled by a helper that knows its format, unlike the integer
            // image below, which takes raw random bytes.
            test::FillRandomPixels(floats, floatImage.Data(), width * height, random);
            BlitImage(View(floatImage, width, height, floats), View(integerImage, width, height, integer), kBlitModeCopy);
            std::vector<uint8_t> expected(integerImage.Size());
            for (int i = 0; i < width * height; ++i)
            {
                // The expected value passes through ARGB32: the floats become four bytes first,
                // and only these are encoded to the integer format. Encoding straight from the
                // floats could round differently and fail the comparison.
                uint8_t argb[4];
                test::FloatsAsARGB32(test::DecodeFloatPixel(floats, floatImage.Data() + i * floatBytes), argb);
                test::EncodeIntegerPixel(integer, test::DecodeIntegerPixel(kTexFormatARGB32, argb), expected.data() + i * integerBytes);
            }
            ASSERT_EQ(integerImage.Bytes(), expected) << floats << " -> " << integer;

            // The way back uses the same two buffers. New random bytes replace the integer image,
            // and the float image, still holding the first pass's source, must be overwritten
            // completely to match.
            test::FillRandom(integerImage.Data(), integerImage.Size(), random);
            BlitImage(View(integerImage, width, height, integer), View(floatImage, width, height, floats), kBlitModeCopy);
            expected.assign(floatImage.Size(), 0);
            for (int i = 0; i < width * height; ++i)
            {
                // The same route in reverse: the integer pixel is brought to ARGB32 and its four
                // bytes are then turned into floats, so even a float target receives no more than
                // 8 bits per channel.
                uint8_t argb[4];
                test::EncodeIntegerPixel(kTexFormatARGB32, test::DecodeIntegerPixel(integer, integerImage.Data() + i * integerBytes), argb);
                test::EncodeFloatPixel(floats, test::ARGB32AsFloats(argb), false, expected.data() + i * floatBytes);
            }
            ASSERT_EQ(floatImage.Bytes(), expected) << integer << " -> " << floats;
        }
}

TEST(ImageBlitter, EqualFormatsCopyTheOverlapWhateverTheMode)
{
    // Equal formats at equal size must give identical bytes in each of these modes, including the
    // value 3, which is passed by a cast.
    for (BlitMode mode : {kBlitModeCopy, kBlitModeNearest, kBlitModeBilinear, static_cast<BlitMode>(3)})
    {
        ExactBuffer source(4 * 3 * 3);
        for (size_t i = 0; i < source.Size(); ++i)
            source.Data()[i] = static_cast<uint8_t>(i);
        ExactBuffer same(source.Size());
        BlitImage(View(source, 4, 3, kTexFormatRGB24), View(same, 4, 3, kTexFormatRGB24), mode);
        EXPECT_EQ(same.Bytes(), source.Bytes()) << mode;
    }
    // Different sizes without scaling: the top-left overlap only, converted.
    ExactBuffer source(4 * 3 * 4);
    for (size_t i = 0; i < source.Size(); ++i)
        source.Data()[i] = static_cast<uint8_t>(i);
    // The destination is narrower but taller than the source, so the overlap is 2 x 3 pixels. Its
    // last two rows lie below the source and must keep 0xCD.
    ExactBuffer destination(2 * 5 * 3);
    std::memset(destination.Data(), 0xCD, destination.Size());
    BlitImage(View(source, 4, 3, kTexFormatRGBA32), View(destination, 2, 5, kTexFormatRGB24), kBlitModeCopy);
    // Each source byte equals its own index, so the expected value is a source offset. For x 1, y
    // 2, c 0 the destination index is (2 * 2 + 1) * 3 = 15 and the value is (2 * 4 + 1) * 4 = 36.
    // Alpha, the fourth source byte, is left out.
    std::vector<uint8_t> expected(destination.Size(), 0xCD);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                expected[(y * 2 + x) * 3 + c] = static_cast<uint8_t>((y * 4 + x) * 4 + c);
    EXPECT_EQ(destination.Bytes(), expected);

    // Formats without converters copy between images of their own format.
    ExactBuffer r8(6);
    ExactBuffer r8Copy(6);
    for (int i = 0; i < 6; ++i)
        r8.Data()[i] = static_cast<uint8_t>(10 + i);
    // R8 to RGBA32 is refused in the next test, so this copy must succeed without any conversion
    // being available.
    BlitImage(View(r8, 3, 2, kTexFormatR8), View(r8Copy, 3, 2, kTexFormatR8), kBlitModeCopy);
    EXPECT_EQ(r8Copy.Bytes(), r8.Bytes());
}

TEST(ImageBlitter, UnsupportedRemappingsAreLoggedAndLeaveTheDestination)
{
    struct Case
    {
        TextureFormat from;
        TextureFormat to;
        const char* message;
    };
    // The messages carry the numeric values of the formats, so renumbering the enumeration breaks
    // these strings even when the blitter behaves as before.
    const Case cases[] = {
        {kTexFormatR8, kTexFormatRGBA32, "Remapping between formats 63 -> 4 is not supported"},
        {kTexFormatRGBAFloat, kTexFormatR8, "Remapping between formats 20 -> 63 is not supported"},
        {kTexFormatRG16, kTexFormatRHalf, "Remapping between formats 62 -> 15 is not supported"},
        {kTexFormatRGBA32, kTexFormatRGB9e5, "Remapping between formats 4 -> 22 is not supported"},
    };
    for (const Case& c : cases)
    {
        ExactBuffer source(ImageBytes(2, 2, c.from));
        ExactBuffer destination(ImageBytes(2, 2, c.to));
        std::memset(source.Data(), 0x11, source.Size());
        std::memset(destination.Data(), 0xCD, destination.Size());
        // Declared inside the loop, so that each case is compared with its own errors and not with
        // those of the cases before it.
        test::LogCapture log;
        BlitImage(View(source, 2, 2, c.from), View(destination, 2, 2, c.to), kBlitModeCopy);
        // Comparing with a list of one element demands both the exact text and a single report: an
        // error logged once per row or per pixel would fail.
        EXPECT_EQ(Errors(log), std::vector<std::string>{c.message});
        EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>(destination.Size(), 0xCD));
    }
}

TEST(ImageBlitter, ClearUnderTheChannelMask)
{
    // Both lists hold the bytes of one pixel in memory order. Their length must equal the format's
    // pixel size, because the fill below copies that many bytes out of the first list.
    struct Case
    {
        TextureFormat format;
        ColorRGBA32 color;
        uint32_t channels;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    };
    // Packed formats are listed low byte first. In the first case red 255 becomes 31 and green 128
    // becomes 32, giving 31 << 11 | 32 << 5 = 0xFC00, stored as 00 FC. With ARGB4444 and alpha
    // alone, 0x1234 takes only the top digit from 0xA0 and becomes 0xA234, stored as 34 A2.
    const Case cases[] = {
        {kTexFormatRGB565, {255, 128, 0, 77}, kClearChannelsColor, {0x34, 0x12}, {0x00, 0xFC}},
        // No alpha: nothing changes.
        {kTexFormatRGB565, {255, 128, 0, 77}, kClearChannelsAlpha, {0x34, 0x12}, {0x34, 0x12}},
        {kTexFormatARGB4444, {0xFF, 0x80, 0x10, 0xA0}, kClearChannelsAlpha, {0x34, 0x12}, {0x34, 0xA2}},
        {kTexFormatARGB4444, {0xFF, 0x80, 0x10, 0xA0}, kClearChannelsColor | kClearChannelsAlpha, {0x34, 0x12}, {0x81, 0xAF}},
        {kTexFormatRGB24, {1, 2, 3, 4}, kClearChannelsColor, {9, 9, 9}, {1, 2, 3}},
        {kTexFormatARGB32, {1, 2, 3, 4}, kClearChannelsAlpha, {9, 9, 9, 9}, {4, 9, 9, 9}},
        {kTexFormatABGR32, {1, 2, 3, 4}, kClearChannelsColor, {9, 9, 9, 9}, {9, 3, 2, 1}},
        {kTexFormatAlpha8, {1, 2, 3, 200}, kClearChannelsColor | kClearChannelsAlpha, {9}, {200}},
        {kTexFormatARGB1555, {0, 0, 0xFF, 0x80}, kClearChannelsColor | kClearChannelsAlpha, {0, 0}, {0x1F, 0x80}},
    };
    for (const Case& c : cases)
    {
        const int bytes = GetPixelLayout(c.format).bytesPerPixel;
        ExactBuffer image(3 * 2 * bytes);
        for (int i = 0; i < 6; ++i)
            std::memcpy(image.Data() + i * bytes, c.before.data(), bytes);
        ClearImage(View(image, 3, 2, c.format), c.color, c.channels);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(std::vector<uint8_t>(image.Data() + i * bytes, image.Data() + (i + 1) * bytes), c.after)
                << c.format << " pixel " << i;
    }

    ExactBuffer halves(ImageBytes(2, 2, kTexFormatRGBAHalf));
    std::memset(halves.Data(), 0x42, halves.Size());
    test::LogCapture log;
    // Half-float images are refused with an error even though the buffer can hold them, and the
    // pixels must keep their fill.
    ClearImage(View(halves, 2, 2, kTexFormatRGBAHalf), {1, 2, 3, 4}, kClearChannelsColor);
    EXPECT_EQ(Errors(log), std::vector<std::string>{"Clearing float images not supported in player"});
    EXPECT_EQ(halves.Bytes(), std::vector<uint8_t>(halves.Size(), 0x42));
}

TEST(ImageBlitter, BlitsAtOffsetsClipToBothImages)
{
    // A 4 x 2 source of distinct Alpha8 pixels into a 5 x 3 destination.
    ExactBuffer source(8);
    for (int i = 0; i < 8; ++i)
        source.Data()[i] = static_cast<uint8_t>(i + 1);
    // The offset is the destination position of the source's top-left pixel and may be negative.
    // The expected list is the whole destination, three rows of five pixels, with 0 where nothing
    // was written; source values start at 1 so they cannot be mistaken for it.
    struct Case
    {
        int32_t x;
        int32_t y;
        bool flipped;
        std::vector<uint8_t> expected;
    };
    // The flip happens before the offset is applied. In the case 2, -1 flipped, the source rows
    // become 5 6 7 8 and 1 2 3 4; the first falls above the destination, and the second lands on
    // row 0 from column 2, where only 1 2 3 fit.
    const Case cases[] = {
        {0, 0, false, {1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0}},
        // Source column 3 lands on destination column 0.
        {-3, 0, false, {4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, 2, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
        {2, -1, true, {0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0, true, {5, 6, 7, 8, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
        {5, 0, false, std::vector<uint8_t>(15, 0)},
        {0, 3, false, std::vector<uint8_t>(15, 0)},
        {-4, 0, false, std::vector<uint8_t>(15, 0)},
        // Offsets near the 32-bit limit cannot wrap into the image.
        {INT32_MAX, 0, false, std::vector<uint8_t>(15, 0)},
        {0, INT32_MAX - 1, false, std::vector<uint8_t>(15, 0)},
        {INT32_MIN, INT32_MIN, false, std::vector<uint8_t>(15, 0)},
    };
    for (const Case& c : cases)
    {
        ExactBuffer destination(15);
        std::memset(destination.Data(), 0, 15);
        if (c.flipped)
            BlitImageFlippedAtOffset(View(source, 4, 2, kTexFormatAlpha8), View(destination, 5, 3, kTexFormatAlpha8), c.x, c.y);
        else
            BlitImageAtOffset(View(source, 4, 2, kTexFormatAlpha8), View(destination, 5, 3, kTexFormatAlpha8), c.x, c.y);
        EXPECT_EQ(destination.Bytes(), c.expected) << c.x << ", " << c.y << (c.flipped ? " flipped" : "");
    }

    // Column offsets count each image's own pixel size.
    ExactBuffer rgba(2 * 4);
    for (int i = 0; i < 8; ++i)
        rgba.Data()[i] = static_cast<uint8_t>(10 * (i + 1));
    ExactBuffer rgb(3 * 3);
    std::memset(rgb.Data(), 0, 9);
    // Destination column 1 starts at byte 3, the RGB24 pixel size, not at byte 4 as in the source.
    // The source alphas 40 and 80 are dropped.
    BlitImageAtOffset(View(rgba, 2, 1, kTexFormatRGBA32), View(rgb, 3, 1, kTexFormatRGB24), 1, 0);
    EXPECT_EQ(rgb.Bytes(), std::vector<uint8_t>({0, 0, 0, 10, 20, 30, 50, 60, 70}));
}

TEST(ImageBlitter, FlippedBlitReversesRows)
{
    ExactBuffer source(3 * 2 * 2);
    for (int i = 0; i < 12; ++i)
        source.Data()[i] = static_cast<uint8_t>(i);
    ExactBuffer destination(3 * 2 * 2);
    // A row is three pixels of two bytes, so bytes 6 to 11 come first. The order inside a row must
    // not change.
    BlitImageFlipped(View(source, 3, 2, kTexFormatRGB565), View(destination, 3, 2, kTexFormatRGB565), kBlitModeCopy);
    EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>({6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));
}

TEST(ImageBlitter, FlipInPlace)
{
    struct Case
    {
        TextureFormat format;
        int32_t width;
        int32_t height;
    };
    // Covers a single row, which stays as it is, odd heights, whose middle row stays in place, and
    // even heights, where every row moves.
    const Case cases[] = {{kTexFormatRGB24, 3, 1},  {kTexFormatRGB24, 3, 5},  {kTexFormatRGBAHalf, 2, 4},
                          {kTexFormatRFloat, 5, 3}, {kTexFormatAlpha8, 7, 2}, {kTexFormatRGBA32, 1, 6}};
    for (const Case& c : cases)
    {
        const size_t rowBytes = static_cast<size_t>(c.width) * GetPixelLayout(c.format).bytesPerPixel;
        ExactBuffer image(rowBytes * c.height);
        // Multiplying by 7 gives no repeats within 256 bytes, and the images here are all smaller,
        // so each byte is unique and a row put in the wrong place cannot go unnoticed.
        for (size_t i = 0; i < image.Size(); ++i)
            image.Data()[i] = static_cast<uint8_t>(i * 7 + 1);
        // The flip overwrites its own source, so the expected rows have to come from a copy taken
        // beforehand.
        const std::vector<uint8_t> before = image.Bytes();
        FlipImageVertically(View(image, c.width, c.height, c.format));
        std::vector<uint8_t> expected;
        for (int32_t y = c.height - 1; y >= 0; --y)
            expected.insert(expected.end(), before.begin() + y * rowBytes, before.begin() + (y + 1) * rowBytes);
        EXPECT_EQ(image.Bytes(), expected) << c.format << " " << c.width << " x " << c.height;
    }

    // A bottom-up view flips as well.
    ExactBuffer image(4 * 3);
    for (int i = 0; i < 12; ++i)
        image.Data()[i] = static_cast<uint8_t>(i);
    ImageBuffer upsideDown;
    // The data pointer names the last row in memory and the stride is -4, so row 0 is bytes 8 to
    // 11 and row 2 is bytes 0 to 3. Code that treats the stride as unsigned, or assumes the
    // pointer is the lowest address, breaks here.
    upsideDown.InitView(4, 3, -4, kTexFormatAlpha8, image.Data() + 8);
    FlipImageVertically(upsideDown);
    EXPECT_EQ(image.Bytes(), std::vector<uint8_t>({8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));
}

TEST(ImageBlitter, ImagesWithoutPixelsAreLeftAlone)
{
    ExactBuffer pixels(16);
    std::memset(pixels.Data(), 0xCD, 16);
    ImageBuffer none;
    // Has a size and a format but a null data pointer, so each call below must notice the missing
    // pixels before it touches a row.
    none.InitWithoutData(2, 2, kTexFormatRGBA32);
    ImageBuffer target = View(pixels, 2, 2, kTexFormatRGBA32);
    test::LogCapture log;
    BlitImage(none, target, kBlitModeBilinear);
    BlitImage(target, none, kBlitModeBilinear);
    BlitImageAtOffset(none, target, 0, 0);
    ClearImage(none, {1, 2, 3, 4}, kClearChannelsColor);
    FlipImageVertically(none);
    EXPECT_EQ(pixels.Bytes(), std::vector<uint8_t>(16, 0xCD));
    // Missing pixels are a silent no-op, unlike an unsupported pair of formats, which logs an
    // error.
    EXPECT_TRUE(Errors(log).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
