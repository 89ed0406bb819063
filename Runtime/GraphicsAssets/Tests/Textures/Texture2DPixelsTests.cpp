/*
 * Checks how a texture's texels are read, written, loaded raw, resized, compressed and read back
 * on the CPU side, and what is logged when a call is refused. The tests build their textures
 * through the fixture, whose fresh texels read back as 0xCD, so a surviving 0xCD shows that a
 * refused write changed nothing. Messages are caught by a LogCapture opened before the calls under
 * test and counted by their whole text. Some messages are logged once only, so the set that
 * remembers them is cleared before each test. Where the result must reach the device, the test
 * looks at the bytes the spy device kept.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Adds a clean once-only log set and a named texture to the shared texture fixture.
class Texture2DPixelsTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // The set outlives a single test. Left uncleared, a message already logged by an earlier
        // test would be held back here and counted as 0 where 1 is expected.
        ClearLogMessageOnceSet();
    }
    // With mips the texture gets the full chain, for example 4 levels for 8 x 8; without, it gets
    // one level, so a 2 x 2 RGBA32 texture takes exactly 16 bytes.
    Texture2D* Make(int32_t width, int32_t height, TextureFormat format, bool mips = false)
    {
        Texture2D* texture = MakeTexture2D();
        // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
        // function that returns a pointer cannot do.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0));
        texture->SetName("Tex");
        return texture;
    }
};

// Counts messages equal to the whole text. A message that merely contains it is not counted, so
// expected strings must match to the last character.
int CountLogged(const test::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message == text ? 1 : 0;
    return count;
}

// With the default tolerance of 0 each channel has to match exactly; callers pass a tolerance
// where the stored format rounds.
void ExpectColor(const ColorRGBA& actual, const ColorRGBA& expected, float tolerance = 0.0f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// A texture without texels answers white and names why, once per texture: not readable when it
// was made unreadable, else without data.
TEST_F(Texture2DPixelsTest, MissingTexelsAnswerWhiteAndLogOnce)
{
    // Neither texture is ever initialised, so both lack texels, and the readable flag alone
    // decides which of the two messages appears.
    Texture2D* unreadable = MakeTexture2D();
    unreadable->SetName("Locked");
    unreadable->SetIsReadable(false);
    Texture2D* empty = MakeTexture2D();
    empty->SetName("Empty");
    test::LogCapture log;
    // Three rounds show the difference between logging once and logging per call: every round
    // answers white, but each message is still counted once.
    for (int i = 0; i < 3; ++i)
    {
        ExpectColor(unreadable->GetPixel(0, 0, 0), ColorRGBA(1, 1, 1, 1));
        ExpectColor(empty->GetPixelBilinear(0, 0.5f, 0.5f), ColorRGBA(1, 1, 1, 1));
    }
    EXPECT_EQ(CountLogged(log, "Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. You can make the "
                               "texture readable in the Texture Import Settings."),
              1);
    EXPECT_EQ(CountLogged(log, "Texture 'Empty' has no data"), 1);
    ASSERT_FALSE(log.Records().empty());
    // The unreadable texture is asked first, so the first record must be its own and carry its ID.
    EXPECT_EQ(log.Records()[0].instanceID, unreadable->GetInstanceID());
}

// The checks run in order and the per-call ones log every time, with the instance id.
TEST_F(Texture2DPixelsTest, ChecksMipAndImageIndexEveryTime)
{
    // A 4 x 4 chain has the levels 4, 2 and 1, so mips 0 to 2 are valid and 3 is the first one
    // past the end. There is only one image, index 0.
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, true);
    ColorRGBA colors[16];
    test::LogCapture log;
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 3, colors, 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, -1, colors, 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, colors, 1));
    // The image index is refused before the buffer is touched, so the null pointer does no harm.
    // This call logs under the name GetPixels and makes the second of the two such messages
    // counted below.
    EXPECT_FALSE(texture->GetPixels32Block(0, 0, 1, 1, 0, nullptr, -1));
    texture->SetPixel(2, 0, 0, ColorRGBA(0, 0, 0, 0));
    // The same bad call is repeated because this check, unlike the one for missing texels, must
    // log both times.
    texture->SetPixel(2, 0, 0, ColorRGBA(0, 0, 0, 0));
    ExpectColor(texture->GetPixel(1, 0, 0), ColorRGBA(1, 1, 1, 1));
    ExpectColor(texture->GetPixelBilinear(1, 0, 0), ColorRGBA(1, 1, 1, 1));
    texture->SetPixels(0, 0, 1, 1, 1, colors, 0, 5);
    EXPECT_EQ(CountLogged(log, "Invalid mip level"), 2);
    EXPECT_EQ(CountLogged(log, "GetPixels called on an undefined image (valid values are 0 - 0"), 2);
    EXPECT_EQ(CountLogged(log, "SetPixel called on an undefined image (valid values are 0 - 0"), 2);
    EXPECT_EQ(CountLogged(log, "GetPixel called on an undefined image (valid values are 0 - 0"), 1);
    EXPECT_EQ(CountLogged(log, "GetPixelBilinear called on an undefined image (valid values are 0 - 0"), 1);
    EXPECT_EQ(CountLogged(log, "SetPixels called on an undefined image (valid values are 0 - 0"), 1);
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_EQ(record.instanceID, texture->GetInstanceID());
    // An empty block is answered before any check.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 1, 9, colors, 9));
}

// A width of 0 passes InitTexture but leaves no column to address, so the read answers white. The
// two reads share one message, as the warning is given once per texture.
TEST_F(Texture2DPixelsTest, DegenerateTexturesLogOnce)
{
    Texture2D* texture = Make(0, 4, kTexFormatRGBA32);
    test::LogCapture log;
    ExpectColor(texture->GetPixel(0, 0, 0), ColorRGBA(1, 1, 1, 1));
    ExpectColor(texture->GetPixel(0, 0, 0), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(CountLogged(log, "Texture 'Tex' is degenerate (dimensions 0x4)"), 1);
}

// x = -1 wraps to the last column with repeat and to the first with clamp, in each format the
// texel is written and read back in.
TEST_F(Texture2DPixelsTest, SetPixelAddressesWithTheWrapModes)
{
    struct Case
    {
        TextureFormat format;
        float tolerance;
    };
    // Half a step of an 8-bit channel, 0.5 / 255, is the most that rounding can cost. Float stores
    // the colour unchanged, and half floats near 0.6 are about 0.0005 apart, which 1e-3 covers.
    const Case cases[] = {{kTexFormatRGBA32, 0.5f / 255},
                          {kTexFormatARGB32, 0.5f / 255},
                          {kTexFormatRGB24, 0.5f / 255},
                          {kTexFormatRGBAFloat, 0},
                          {kTexFormatRGBAHalf, 1e-3f}};
    for (const Case& c : cases)
        for (int32_t wrap : {kTexWrapRepeat, kTexWrapClamp})
        {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " wrap " << wrap);
            Texture2D* texture = Make(4, 2, c.format);
            texture->GetSettingsForWrite().wrapU = wrap;
            texture->GetSettingsForWrite().wrapV = wrap;
            // Fresh texels are not black, so the whole image is set first. Otherwise the check on
            // the opposite column could not tell an untouched texel from a wrongly written one.
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    texture->SetPixel(0, x, y, ColorRGBA(0, 0, 0, 1));
            // Alpha is 1 because RGB24 stores none and reads back as 1; another value would fail
            // for that format alone.
            const ColorRGBA color(0.2f, 0.4f, 0.6f, 1.0f);
            texture->SetPixel(0, -1, 1, color);
            const int32_t expectedX = wrap == kTexWrapRepeat ? 3 : 0;
            ExpectColor(texture->GetPixel(0, expectedX, 1), color, c.tolerance);
            // 3 - expectedX is the other end of the row: column 0 for repeat, column 3 for clamp.
            // It must still be black, which proves that the write went to one end only.
            ExpectColor(texture->GetPixel(0, 3 - expectedX, 1), ColorRGBA(0, 0, 0, 1));
            // Reading through the same rule finds the same texel.
            ExpectColor(texture->GetPixel(0, -1, 1), color, c.tolerance);
        }
}

// A 2 x 2 mip takes 4 values. Five are refused as a whole, and the first four are not written
// either; the same array with a count of 4 is then accepted.
TEST_F(Texture2DPixelsTest, SetPixels32NeedsTheExactPixelCount)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32);
    std::vector<ColorRGBA32> values(5, ColorRGBA32(10, 20, 30, 40));
    {
        test::LogCapture log;
        texture->SetPixels32(0, values.data(), 5);
        EXPECT_EQ(CountLogged(log, "SetPixels32 called with invalid number of pixels in the array"), 1);
    }
    std::vector<ColorRGBA32> read(4);
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 4));
    EXPECT_EQ(read[0].r, 0xCD) << "one value too many changed the texels";
    texture->SetPixels32(0, values.data(), 4);
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 4));
    for (const ColorRGBA32& value : read)
        EXPECT_EQ((std::vector<int>{value.r, value.g, value.b, value.a}), (std::vector<int>{10, 20, 30, 40}));
}

// The first block starts at column 1 and is 4 wide, so it would end at column 5 of 4 and is
// refused. The second covers rows 2 and 3, which are texels 8 to 15 of the 16.
TEST_F(Texture2DPixelsTest, SetPixels32BlockStaysInsideTheMip)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    std::vector<ColorRGBA32> values(8, ColorRGBA32(1, 2, 3, 4));
    test::LogCapture log;
    texture->SetPixels32Block(1, 0, 4, 2, values.data(), 0);
    EXPECT_EQ(CountLogged(log, "SetPixels32 called with invalid number of pixels in the array"), 1);
    texture->SetPixels32Block(0, 2, 4, 2, values.data(), 0);
    std::vector<ColorRGBA32> read(16);
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 16));
    // Texel 7 is the last one before the block. Its 0xCD shows that the refused call wrote nothing
    // and that the accepted one did not start too early.
    EXPECT_EQ(read[7].r, 0xCD);
    EXPECT_EQ(read[8].r, 1);
    EXPECT_EQ(read[15].a, 4);
}

// The mip has 4 x 2 = 8 texels, so a buffer of 7 is one short and the read fails.
TEST_F(Texture2DPixelsTest, GetPixels32RefusesShortBuffers)
{
    Texture2D* texture = Make(4, 2, kTexFormatRGB24);
    std::vector<ColorRGBA32> read(7);
    test::LogCapture log;
    EXPECT_FALSE(texture->GetPixels32(0, read.data(), 7));
    EXPECT_EQ(CountLogged(log, "GetPixels32 failed: insufficent pixel buffer size (7), must be at least 4 x 2"), 1);
    ASSERT_EQ(log.Records().size(), 1u);
    // Unlike the mip and image index checks, this message is not tied to the texture: its instance
    // ID is 0.
    EXPECT_EQ(log.Records()[0].instanceID, 0);
}

// A 2 x 2 DXT1 mip is one whole block: it needs a 4 x 4 buffer and decodes straight into it. The
// block (c0 = pure red, c1 = pure blue, index rows 0, 1, 2, 3) is written by hand.
TEST_F(Texture2DPixelsTest, GetPixels32OfASmallBlockMipNeedsTheWholeBlock)
{
    Texture2D* texture = Make(2, 2, kTexFormatDXT1);
    // The first colour, 0xF800, is greater than the second, 0x001F, which selects the mode with
    // four colours. Index 2 is then two thirds red, giving 170 and 85, and index 3 is two thirds
    // blue, giving 85 and 170. A byte such as 0x55 is index 1 four times, so each row has one
    // colour.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    ASSERT_TRUE(texture->LoadRawTextureData(block, 8));
    std::vector<ColorRGBA32> read(16);
    {
        test::LogCapture log;
        // Four values would be enough for the 2 x 2 texels, but the block is decoded in one piece
        // and would write 16, so the smaller buffer is refused.
        EXPECT_FALSE(texture->GetPixels32(0, read.data(), 4));
        EXPECT_EQ(CountLogged(log, "GetPixels32 failed: insufficent pixel buffer size (4), must be at least 4 x 4"), 1);
    }
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 16));
    EXPECT_EQ((std::vector<int>{read[0].r, read[0].g, read[0].b}), (std::vector<int>{255, 0, 0}));
    // The decoded rows are 4 values apart, not 2, so row 1 starts at 4. Rows 2 and 3 lie outside
    // the 2 x 2 mip but are written as well.
    EXPECT_EQ((std::vector<int>{read[4].r, read[4].g, read[4].b}), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ((std::vector<int>{read[8].r, read[8].b}), (std::vector<int>{170, 85}));
    EXPECT_EQ((std::vector<int>{read[12].r, read[12].b}), (std::vector<int>{85, 170}));
}

// A 6 x 6 DXT1 mip is not whole blocks: it decodes through a scratch image clipped to 6 x 6.
TEST_F(Texture2DPixelsTest, GetPixels32ClipsPartialBlocks)
{
    Texture2D* texture = Make(6, 6, kTexFormatDXT1);
    // 6 x 6 texels touch 2 x 2 blocks of 8 bytes each, so the mip takes 32 bytes although it fills
    // only the first block completely.
    std::vector<uint8_t> blocks(4 * 8);
    for (int b = 0; b < 4; ++b)
    {
        // Block b is solid: red for block 0, blue for the others.
        const uint16_t color = b == 0 ? 0xF800 : 0x001F;
        // Each colour is stored low byte first, and both end colours are the same. The index bytes
        // stay 0, so the block decodes to one solid colour.
        blocks[b * 8 + 0] = static_cast<uint8_t>(color), blocks[b * 8 + 1] = static_cast<uint8_t>(color >> 8);
        blocks[b * 8 + 2] = static_cast<uint8_t>(color), blocks[b * 8 + 3] = static_cast<uint8_t>(color >> 8);
    }
    ASSERT_TRUE(texture->LoadRawTextureData(blocks.data(), static_cast<int64_t>(blocks.size())));
    std::vector<ColorRGBA32> read(36, ColorRGBA32(7, 7, 7, 7));
    // Here 36 values are enough, where whole blocks would need 64, because only the clipped texels
    // are copied out.
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 36));
    // The four reads sit where the blocks meet. Index 21 is the last corner of block 0, 22 is the
    // first column of block 1, 24 the first row of block 2 and 35 the final texel, in block 3.
    // With rows spaced by 8 instead of 6 they would miss these places.
    EXPECT_EQ(read[3 * 6 + 3].r, 255);
    EXPECT_EQ(read[3 * 6 + 4].b, 255);
    EXPECT_EQ(read[4 * 6 + 0].b, 255);
    EXPECT_EQ(read[35].b, 255);
}

TEST_F(Texture2DPixelsTest, LoadRawTextureDataTakesOneImageExactly)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32);
    std::vector<uint8_t> bytes(16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    // One byte too few is refused outright and not copied in part, as the 0xCD read back below
    // confirms.
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), 15));
    std::vector<ColorRGBA32> read(4);
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 4));
    EXPECT_EQ(read[0].r, 0xCD);
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), 16));
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 4));
    EXPECT_EQ(read[0].r, 1);
    // The bytes run from 1 to 16, so alpha of the last texel, byte 15, must be 16 if the whole
    // image was copied in order.
    EXPECT_EQ(read[3].a, 16);
    // A texture that was never initialised has no size or format to measure the bytes against, so
    // it refuses them.
    Texture2D* unloaded = MakeTexture2D();
    EXPECT_FALSE(unloaded->LoadRawTextureData(bytes.data(), 16));
}

// Crunched payloads have no fixed size: the texture is made anew for exactly the bytes given,
// keeping its size and a mip count the padded size allows.
TEST_F(Texture2DPixelsTest, LoadRawTextureDataReinitialisesForCrunchedBytes)
{
    Texture2D* texture = Make(16, 8, kTexFormatDXT5Crunched, true);
    const int32_t mips = texture->GetMipmapCount();
    // 37 is not a multiple of a block size, so it passes only if no size rule is applied. The
    // bytes are no valid container either, which shows that loading stores them without decoding.
    std::vector<uint8_t> payload(37);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(200 - i);
    ASSERT_TRUE(texture->LoadRawTextureData(payload.data(), 37));
    ASSERT_NE(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetImageData()->GetImageSize(), 37u);
    EXPECT_EQ(texture->GetImageData()->GetFormat(), kTexFormatDXT5Crunched);
    EXPECT_EQ(texture->GetCompleteImageSize(), 37);
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetMipmapCount(), mips);
    // The texture was made with kTexture2DCreateMipmaps, yet its flags are 0 after being made
    // anew, while the mip count is kept. Code that needs to know about mips should ask for the
    // count.
    EXPECT_EQ(texture->GetCreationFlags(), 0);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), texture->GetImageData()->GetData()));
    // Another payload of another size is taken just the same.
    ASSERT_TRUE(texture->LoadRawTextureData(payload.data(), 12));
    EXPECT_EQ(texture->GetImageData()->GetImageSize(), 12u);
}

// A write never reaches a record an upload still holds.
TEST_F(Texture2DPixelsTest, WritersUnshareFirst)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32);
    const TextureImageData* before = texture->GetImageData();
    // This reference plays the part of an upload that is still holding the record, so the write
    // below finds it shared.
    const_cast<TextureImageData*>(before)->AddReference();
    texture->SetPixel(0, 0, 0, ColorRGBA(0, 0, 0, 0));
    // The old record is kept alive by the extra reference, so its address cannot have been reused
    // and comparing the two pointers is reliable.
    EXPECT_NE(texture->GetImageData(), before);
    EXPECT_EQ(before->GetData()[0], 0xCD);
    // Gives back the reference taken above, which may be the last one, so before must not be used
    // after this.
    const_cast<TextureImageData*>(before)->Release();
}

// Block formats never rebuild mips: Apply with update mips uploads the stored mips as they are.
TEST_F(Texture2DPixelsTest, ApplyOnABlockFormatKeepsItsMips)
{
    // The levels 8, 4, 2 and 1 take 4 + 1 + 1 + 1 blocks of 16 bytes, 112 bytes in all, because
    // even the 1 x 1 level fills a whole block.
    Texture2D* texture = Make(8, 8, kTexFormatDXT5, true);
    const uint64_t size = texture->GetImageData()->GetImageSize();
    std::vector<uint8_t> bytes(size);
    // A step of 7 gives different values for 256 bytes in a row, more than the chain holds, so
    // moved or rebuilt bytes could not pass as the original ones.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(texture->LoadRawTextureData(bytes.data(), static_cast<int64_t>(size)));
    test::LogCapture log;
    texture->Apply(true, false);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), texture->GetImageData()->GetData()));
    const std::vector<test::KeptUpload> uploads = device.UploadsTo(texture->GetMainTextureID());
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads.back().bytes, bytes);
}

// Apply with update mips on an uncompressed texture rebuilds the chain before the upload; with
// make-no-longer-readable the CPU copy goes after it.
TEST_F(Texture2DPixelsTest, ApplyRebuildsMipsAndCanDropTheCopy)
{
    // The chain is 4 + 1 texels, which makes the 20 bytes checked below.
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32, true);
    std::vector<ColorRGBA32> values(4, ColorRGBA32(200, 100, 50, 255));
    texture->SetPixels32(0, values.data(), 4);
    texture->Apply(true, true);
    const std::vector<test::KeptUpload> uploads = device.UploadsTo(texture->GetMainTextureID());
    ASSERT_FALSE(uploads.empty());
    ASSERT_EQ(uploads.back().bytes.size(), 20u);
    // Byte 16 is red of the 1 x 1 level. Four texels of 200 average to 200, while a level that was
    // not rebuilt would still hold 0xCD, which is 205.
    EXPECT_EQ(uploads.back().bytes[16], 200);
    EXPECT_FALSE(texture->IsReadable());
    // The CPU copy is gone by now, but the spy device kept its own bytes, so the upload can still
    // be inspected.
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

// Each refusal is caused by one thing only: first the DXT1 target on a readable texture, then a
// valid target on an unreadable one.
TEST_F(Texture2DPixelsTest, ResizeRefusesUnreadableAndCompressed)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32);
    test::LogCapture log;
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT1, false));
    EXPECT_EQ(CountLogged(log, "Can't resize to a compressed texture format"), 1);
    EXPECT_TRUE(texture->Resize(8, 4, kTexFormatRGB24, true));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetImageData()->GetFormat(), kTexFormatRGB24);
    // 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1, so asking for mips gives 4 levels.
    EXPECT_EQ(texture->GetMipmapCount(), 4);
    // The old texels are not carried over or scaled; the new image starts out with the fresh fill.
    EXPECT_EQ(texture->GetImageData()->GetData()[0], 0xCD);
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(4, 4, kTexFormatRGBA32, false));
    EXPECT_EQ(CountLogged(log, "Texture is not readable."), 1);
}

// The target format follows the source's alpha channel; the blocks decode back to the source.
TEST_F(Texture2DPixelsTest, CompressChoosesTheFormatByAlpha)
{
    struct Case
    {
        TextureFormat source;
        TextureFormat expected;
    };
    // The three sources with an alpha channel go to DXT5, the two without to DXT1. Each runs in
    // both qualities, which may change how blocks are encoded but not the format chosen.
    for (const Case c :
         {Case{kTexFormatRGBA32, kTexFormatDXT5}, Case{kTexFormatRGB24, kTexFormatDXT1}, Case{kTexFormatARGB32, kTexFormatDXT5},
          Case{kTexFormatRGBAFloat, kTexFormatDXT5}, Case{kTexFormatRGB565, kTexFormatDXT1}})
        for (bool highQuality : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "format " << c.source << " high quality " << highQuality);
            Texture2D* texture = Make(8, 8, c.source, true);
            // The colours change at x = 4, right on a block edge, so each block of the top level
            // has a single colour. Pure red and pure blue fit 5:6:5 colours exactly, which is why
            // no tolerance is needed below.
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    texture->SetPixel(0, x, y, x < 4 ? ColorRGBA(1, 0, 0, 1) : ColorRGBA(0, 0, 1, 1));
            texture->Compress(highQuality);
            ASSERT_NE(texture->GetImageData(), nullptr);
            EXPECT_EQ(texture->GetImageData()->GetFormat(), c.expected);
            EXPECT_EQ(texture->GetMipmapCount(), 4);
            std::vector<ColorRGBA32> read(64);
            ASSERT_TRUE(texture->GetPixels32(0, read.data(), 64));
            // Texel 9 is column 1 of row 1, in the red half; texel 14 is column 6 of the same row,
            // in the blue half.
            EXPECT_EQ((std::vector<int>{read[9].r, read[9].b, read[9].a}), (std::vector<int>{255, 0, 255}));
            EXPECT_EQ((std::vector<int>{read[14].r, read[14].b}), (std::vector<int>{0, 255}));
            // Compress sends its result to the device itself; no Apply is called here.
            EXPECT_FALSE(device.UploadsTo(texture->GetMainTextureID()).empty());
        }
}

// Three reasons to do nothing are tried in turn: texels that may not be read, a format that is
// already compressed, and a device without support. The stored format stays as it was in each
// case.
TEST_F(Texture2DPixelsTest, CompressLeavesUnsuitableTexturesAlone)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    texture->SetIsReadable(false);
    {
        test::LogCapture log;
        texture->Compress(false);
        EXPECT_EQ(CountLogged(log, "Texture 'Tex' is not readable, Compress will not work. You can make the texture readable in the "
                                   "Texture Import Settings."),
                  1);
    }
    EXPECT_EQ(texture->GetImageData()->GetFormat(), kTexFormatRGBA32);
    Texture2D* compressed = Make(4, 4, kTexFormatDXT1);
    compressed->Compress(false);
    EXPECT_EQ(compressed->GetImageData()->GetFormat(), kTexFormatDXT1);
    // Turning DXT1 off is enough to stop this texture too, although an RGBA32 source would go to
    // DXT5. The change comes after the DXT1 texture above has been made.
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] = false;
    Texture2D* noDevice = Make(4, 4, kTexFormatRGBA32);
    noDevice->Compress(false);
    EXPECT_EQ(noDevice->GetImageData()->GetFormat(), kTexFormatRGBA32);
}

// The read-back's refusals, each before anything is read.
TEST_F(Texture2DPixelsTest, ReadPixelsRefusesBadRequests)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    Texture2D* unsupported = Make(4, 4, kTexFormatAlpha8);
    device.BeginFrame();
    struct Case
    {
        Texture2D* texture;
        int32_t image, width, destinationX, destinationY;
        const char* message;
    };
    // Each row breaks one rule. In the first, column 4 plus a width of 4 ends at 8 of 4; the
    // second starts at row -1; then come a negative width, an image index past the only one, and a
    // format that cannot be read into.
    const Case cases[] = {
        {texture, 0, 4, 4, 0, "Trying to read pixels out of bounds"},
        {texture, 0, 4, 0, -1, "Trying to read pixels out of bounds"},
        {texture, 0, -1, 0, 0, "Negative read pixels rectangle width|height"},
        {texture, 1, 4, 0, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {unsupported, 0, 4, 0, 0, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Clearing before each case means that the names looked at below belong to this one call.
        device.ClearCalls();
        test::LogCapture log;
        c.texture->ReadPixels(c.image, 0, 0, c.width, 4, c.destinationX, c.destinationY, false, false);
        EXPECT_EQ(CountLogged(log, c.message), 1);
        // ReadbackImage is the device call that would fetch the pixels. Other calls are allowed,
        // but this one must not appear once a request has been refused.
        for (const std::string& name : device.Names())
            EXPECT_NE(name, "ReadbackImage");
    }
    device.EndFrame();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
