// Textures to PNG, JPEG and EXR bytes: the refusals with their texts, and PNGs read back by
// pypng (no libpng) with the top row of the picture first.
#include "Modules/ImageConversion/TextureEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ImageEncoders.h"
#include "Modules/ImageConversion/Tests/ImageConversionTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using TextureEncodingTest = test::TextureTest;

// The same text is expected for each refused format and each of the three encoders.
constexpr const char* kCompressedRefusal =
    "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.";

// A texture of the format whose level 0 holds the byte pattern (value = index * 7 + 3).
Texture2D* MakePatternTexture(Texture2D* texture, int32_t width, int32_t height, TextureFormat format)
{
    // One mip level is enough here, and readable image data must exist afterwards because the
    // pattern is written straight into it.
    if (!texture->InitTexture(width, height, format, kTexture2DCreateNone, 1, -1, 0))
        return nullptr;
    const TextureImageData* image = texture->GetImageData();
    // The bytes run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 6.
    // As 7 and 256 share no factor, a value comes back only after 256 bytes, so swapped channels
    // or rows show up in a comparison.
    for (uint64_t i = 0; i < image->GetImageSize(); ++i)
        image->GetData()[i] = static_cast<uint8_t>(i * 7 + 3);
    return texture;
}

TEST_F(TextureEncodingTest, FormatsWithoutPixelLayoutsAreRefusedWithTheCompressedFormatText)
{
    // Alpha16 is not a compressed format, yet it is refused with the same text as the block
    // formats.
    const TextureFormat refused[] = {kTexFormatDXT1,       kTexFormatDXT5,      kTexFormatBC7,        kTexFormatETC2RGBA,
                                     kTexFormatASTCRGB4x4, kTexFormatETC3DSRGB, kTexFormatETC3DSRGBA, kTexFormatAlpha16};
    for (TextureFormat format : refused)
    {
        SCOPED_TRACE(format);
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->InitTexture(8, 8, format, kTexture2DCreateNone, 1, -1, 0));
        for (TextureEncodeKind kind : {kTextureEncodePNG, kTextureEncodeJPG, kTextureEncodeEXR})
        {
            // A fresh capture for each encoder makes each refusal log its own message; an earlier
            // one cannot satisfy the check.
            test::LogCapture log;
            dynamic_array<uint8_t> output;
            EXPECT_FALSE(EncodeTo(*texture, output, kind, 0));
            EXPECT_TRUE(log.Contains(kCompressedRefusal));
            EXPECT_TRUE(output.empty());
        }
    }
}

TEST_F(TextureEncodingTest, ATextureWithoutTexelsHasNoImageToEncode)
{
    // InitTexture is deliberately not called, so the texture has no image data. The refusal
    // differs from the one for an unsuitable format.
    Texture2D* texture = MakeTexture2D();
    test::LogCapture log;
    dynamic_array<uint8_t> output;
    EXPECT_FALSE(EncodeTo(*texture, output, kTextureEncodePNG, 0));
    EXPECT_TRUE(log.Contains("Unable to retrieve image reference"));
}

TEST_F(TextureEncodingTest, ExrNeedsAHighDynamicRangeFormat)
{
    // RGBA32 has 8 bits per channel, so it is uncompressed but not HDR, and passes the general
    // format check before EXR turns it down.
    Texture2D* texture = MakePatternTexture(MakeTexture2D(), 4, 4, kTexFormatRGBA32);
    ASSERT_NE(texture, nullptr);
    test::LogCapture log;
    dynamic_array<uint8_t> output;
    EXPECT_FALSE(EncodeTo(*texture, output, kTextureEncodeEXR, 0));
    EXPECT_TRUE(log.Contains("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."));
    // The specific refusal must stand alone, without a general encoding failure logged after it.
    EXPECT_FALSE(log.Contains("Failed to encode"));

    // Half floats are an HDR format, so the same call now succeeds, writing into the buffer the
    // refused call was given.
    Texture2D* half = MakePatternTexture(MakeTexture2D(), 4, 4, kTexFormatRGBAHalf);
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(EncodeTo(*half, output, kTextureEncodeEXR, kExrEncodeZip));
    ASSERT_GE(output.size(), 4u);
    // The OpenEXR magic number.
    EXPECT_EQ(output[0], 0x76);
    EXPECT_EQ(output[1], 0x2F);
    EXPECT_EQ(output[2], 0x31);
    EXPECT_EQ(output[3], 0x01);
}

TEST_F(TextureEncodingTest, PngsComeOutUprightInTheColourTypeOfTheFormat)
{
    struct Case
    {
        // The colour type is PNG's own code: 2 is RGB and 6 is RGBA. The channel count is what
        // pypng's decoded rows hold per pixel.
        TextureFormat format;
        int colourType;
        int channels;
    };
    const test::TempFolder folder;
    // Alpha8 has one channel in the texture but comes out as a four-channel RGBA file.
    for (const Case& c : {Case{kTexFormatRGB24, 2, 3}, Case{kTexFormatRGBA32, 6, 4}, Case{kTexFormatAlpha8, 6, 4}})
    {
        SCOPED_TRACE(c.format);
        // Width and height differ, so exchanged dimensions would show in the header, and three
        // rows make a vertical flip visible.
        Texture2D* texture = MakePatternTexture(MakeTexture2D(), 5, 3, c.format);
        ASSERT_NE(texture, nullptr);
        dynamic_array<uint8_t> output;
        ASSERT_TRUE(EncodeTo(*texture, output, kTextureEncodePNG, 0));
        const std::string png = folder.WriteFile("out.png", std::string(output.begin(), output.end()));
        const std::string raw = folder.Join("out.raw");
        const std::string header =
            test::CommandOutput("/usr/bin/python3 " MORIX_IMAGECODECS_TEST_FIXTURES "/read_png.py " + png + " " + raw);
        // For RGB24 the line reads 5 3 2 8: width, height, colour type and bits per channel.
        EXPECT_EQ(header, "5 3 " + std::to_string(c.colourType) + " 8\n");
        const std::string rows = test::TempFolder::ReadFile(raw);
        // One byte per channel gives 45 bytes for RGB24 and 60 for the RGBA files. A shorter
        // result must stop the test, because the loops below index into it.
        ASSERT_EQ(rows.size(), 5u * 3u * c.channels);
        // The file's first row is the texture's last one.
        const ImageBuffer level = texture->GetImageData()->GetImageView(0, 0);
        for (int32_t fileRow = 0; fileRow < 3; ++fileRow)
        {
            // File row 0 is compared with texture row 2, row 1 with row 1 and row 2 with row 0.
            const uint8_t* texels = level.GetRow(2 - fileRow);
            for (int32_t x = 0; x < 5; ++x)
            {
                // The decoded rows are tightly packed: row 1, column 2 of an RGBA file starts at
                // byte (5 + 2) * 4 = 28.
                const uint8_t* pixel = reinterpret_cast<const uint8_t*>(rows.data()) + (fileRow * 5 + x) * c.channels;
                if (c.format == kTexFormatAlpha8)
                {
                    // Alpha only: the colour is the blitter's, the alpha the texture's.
                    EXPECT_EQ(pixel[3], texels[x]) << fileRow << " " << x;
                }
                else
                {
                    for (int channel = 0; channel < c.channels; ++channel)
                        EXPECT_EQ(pixel[channel], texels[x * c.channels + channel]) << fileRow << " " << x;
                }
            }
        }
    }
}

TEST_F(TextureEncodingTest, JpegsEncodeAnRGBImageOfTheTextureSize)
{
    // The source has an alpha channel stored first, which JPEG cannot hold, so the encoder has to
    // convert it to RGB.
    Texture2D* texture = MakePatternTexture(MakeTexture2D(), 9, 4, kTexFormatARGB32);
    ASSERT_NE(texture, nullptr);
    dynamic_array<uint8_t> output;
    ASSERT_TRUE(EncodeTo(*texture, output, kTextureEncodeJPG, 90));
    ASSERT_GE(output.size(), 2u);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(output[0], 0xFF);
    EXPECT_EQ(output[1], 0xD8);
    const test::TempFolder folder;
    const std::string jpeg = folder.WriteFile("out.jpg", std::string(output.begin(), output.end()));
    // djpeg's PPM header: P6, width, height.
    const std::string ppm = test::CommandOutput("djpeg -pnm " + jpeg + " | head -c 9");
    // P6 marks a colour picture, where a grey one would give P5. The closing 2 is the first digit
    // of the maximum value 255.
    EXPECT_EQ(ppm.substr(0, 8), "P6\n9 4\n2");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
