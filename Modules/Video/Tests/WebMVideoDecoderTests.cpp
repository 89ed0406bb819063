// The VP8 decoding of frames against ffmpeg: streams made by Debian's ffmpeg with libvpx (as
// IVF, whose frames the test reads itself), every frame's Y, U and V planes, delivered
// bottom-up, byte-equal after un-flipping to ffmpeg's native VP8 decoder (which shares no code
// with libvpx; VP8 decoding is bit-exact); RGBA frames equal to the NumPy conversion model
// applied to ffmpeg's planes; the alpha half of the luma image; and refused input.
#include "Modules/Video/Media/WebM/WebMVideoDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Video/Media/WebM/VpxLibrary.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A file that can't be opened reads as empty, so a failed ffmpeg run shows up in the tests as a
// wrong frame count or reference size.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The top byte is widened before its shift: as an int, a byte of 128 or more shifted by 24 would
// run into the sign bit. The lower three fit an int.
uint32_t Little32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The frames of an IVF file: a 32-byte header ("DKIF", its length at byte 6), then per frame
// a 4-byte size, an 8-byte time stamp and the frame.
std::vector<std::vector<uint8_t>> IvfFrames(const std::vector<uint8_t>& file)
{
    std::vector<std::vector<uint8_t>> frames;
    // The length is checked first, so neither the compare nor the header length at bytes 6 and 7
    // reads past a short file.
    if (file.size() < 32 || std::memcmp(file.data(), "DKIF", 4) != 0)
        return frames;
    // The first frame is found by the length the header itself gives, low byte first.
    size_t at = file[6] | (file[7] << 8);
    // A tail shorter than one 12-byte frame header ends the walk.
    while (at + 12 <= file.size())
    {
        const uint32_t size = Little32(file.data() + at);
        at += 12;
        // A last frame cut short is dropped, not delivered in part; the callers' frame counts then
        // fail.
        if (at + size > file.size())
            break;
        frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return frames;
}

// One clip in two forms: the compressed frames fed to the decoder, and the pictures they must
// decode to, stored top row first without padding between rows.
struct Fixture
{
    int32_t width, height, count;
    std::vector<std::vector<uint8_t>> frames;
    // ffmpeg's native decode: count frames of Y, U, V (yuv420p) back to back.
    std::vector<uint8_t> reference;

    // Chroma sizes round up, so an odd edge keeps a sample of its own: 65 x 33 has chroma planes
    // of 33 x 17.
    int32_t ChromaWidth() const { return (width + 1) / 2; }
    int32_t ChromaHeight() const { return (height + 1) / 2; }
    // For 65 x 33 this is 2145 + 2 x 561 = 3267 bytes a frame.
    size_t FrameBytes() const { return size_t(width) * height + 2 * size_t(ChromaWidth()) * ChromaHeight(); }
    // Plane 0 is Y, 1 is U and 2 is V. The pointer leads into reference, so it lasts only as long
    // as the fixture, and the frame number isn't checked here: reference must hold that frame.
    const uint8_t* Plane(int32_t frame, int plane) const
    {
        const uint8_t* start = reference.data() + FrameBytes() * size_t(frame);
        if (plane == 0)
            return start;
        return start + size_t(width) * height + (plane == 2 ? size_t(ChromaWidth()) * ChromaHeight() : 0);
    }
};

// Encodes a test pattern with libvpx, then decodes the result with ffmpeg's own decoder. The file
// names carry the size, so clips of different sizes can share a folder. The commands' output is
// dropped; callers notice a failure by the sizes of what was read.
Fixture MakeFixture(const test::TempFolder& folder, int32_t width, int32_t height, int32_t count)
{
    Fixture fixture{width, height, count, {}, {}};
    const std::string stem = folder.Join("clip" + std::to_string(width) + "x" + std::to_string(height));
    test::CommandOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                        ":rate=30 -frames:v " + std::to_string(count) + " -c:v libvpx -g 30 -b:v 400k -f ivf -y '" + stem + ".ivf' 2>&1");
    // The codec option stands before -i, so it picks the decoder: "vp8" is ffmpeg's native one.
    // Choosing libvpx here would compare the library with itself.
    test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + stem + ".ivf' -f rawvideo -pix_fmt yuv420p -y '" + stem + ".yuv' 2>&1");
    fixture.frames = IvfFrames(ReadAll(stem + ".ivf"));
    fixture.reference = ReadAll(stem + ".yuv");
    return fixture;
}

// The image is a view on the vector's memory, so the vector must outlive it and must not be
// resized meanwhile. The fill of 0xCD lets a test tell bytes that were never written.
ImageBuffer Plane8(std::vector<uint8_t>& pixels, int32_t width, int32_t height)
{
    pixels.assign(size_t(width) * height, 0xCD);
    ImageBuffer image;
    image.InitView(width, height, width, kTexFormatAlpha8, pixels.data());
    return image;
}

// Row r of the delivered plane is row height - 1 - r of the picture.
bool EqualsFlipped(const std::vector<uint8_t>& delivered, int32_t deliveredStride, int32_t x, const uint8_t* picture, int32_t width,
                   int32_t height)
{
    // The stride and x let a picture be compared inside a wider image: with stride 128 and x 64,
    // row 0 compares bytes 64 to 127 with the picture's last row. Bytes outside that span aren't
    // looked at.
    for (int32_t r = 0; r < height; ++r)
        if (std::memcmp(delivered.data() + size_t(r) * deliveredStride + x, picture + size_t(height - 1 - r) * width, size_t(width)) != 0)
            return false;
    return true;
}

TEST(WebMVideoDecoder, EveryFramesPlanesEqualFfmpegsNativeDecode)
{
    test::TempFolder folder;
    // The second size is odd both ways, which exercises the rounded-up chroma planes.
    for (const auto& [w, h, n] : {std::tuple{320, 240, 90}, std::tuple{65, 33, 12}})
    {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const Fixture fixture = MakeFixture(folder, w, h, n);
        // These two checks must stop the test, since the loop below indexes both the frames and
        // the reference by n.
        ASSERT_EQ(fixture.frames.size(), size_t(n)) << "ffmpeg (Debian's, with libvpx) made no stream";
        ASSERT_EQ(fixture.reference.size(), fixture.FrameBytes() * size_t(n));
        WebMVideoDecoder decoder;
        ASSERT_TRUE(decoder.Init(false));
        EXPECT_FALSE(decoder.HasAlphaDecoder());
        std::vector<uint8_t> yPixels, uPixels, vPixels;
        ImageBuffer y = Plane8(yPixels, w, h);
        ImageBuffer u = Plane8(uPixels, fixture.ChromaWidth(), fixture.ChromaHeight());
        ImageBuffer v = Plane8(vPixels, fixture.ChromaWidth(), fixture.ChromaHeight());
        // Frames go through one decoder in stream order, because a VP8 frame between key frames is
        // predicted from earlier ones. The first mismatch stops the test, as later frames would
        // inherit it.
        for (int32_t frame = 0; frame < n; ++frame)
        {
            const auto& data = fixture.frames[size_t(frame)];
            ASSERT_TRUE(decoder.DecodePlanes(data.data(), data.size(), nullptr, 0, &y, &u, &v)) << frame;
            ASSERT_TRUE(EqualsFlipped(yPixels, w, 0, fixture.Plane(frame, 0), w, h)) << "Y of frame " << frame;
            ASSERT_TRUE(
                EqualsFlipped(uPixels, fixture.ChromaWidth(), 0, fixture.Plane(frame, 1), fixture.ChromaWidth(), fixture.ChromaHeight()))
                << "U of frame " << frame;
            ASSERT_TRUE(
                EqualsFlipped(vPixels, fixture.ChromaWidth(), 0, fixture.Plane(frame, 2), fixture.ChromaWidth(), fixture.ChromaHeight()))
                << "V of frame " << frame;
        }
    }
}

// Two lower-case digits a byte, high half first and no separators. The result is compared as text
// with the model's output, so the form must stay the same on both sides.
std::string Hex(const uint8_t* bytes, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The picture's rows in reverse: what the flipped conversion reads.
std::string FlippedHex(const uint8_t* plane, int32_t width, int32_t height)
{
    // Reversing whole planes makes the last chroma row serve output rows 0 and 1. With 240 rows
    // these are picture rows 239 and 238, which share that chroma row in the picture too; an odd
    // height would pair rows differently.
    std::string text;
    for (int32_t r = height - 1; r >= 0; --r)
        text += Hex(plane + size_t(r) * width, size_t(width));
    return text;
}

TEST(WebMVideoDecoder, RGBAFramesEqualTheModelOverFfmpegsPlanes)
{
    test::TempFolder folder;
    const Fixture fixture = MakeFixture(folder, 320, 240, 40);
    ASSERT_EQ(fixture.frames.size(), 40u);
    WebMVideoDecoder decoder;
    ASSERT_TRUE(decoder.Init(false));
    // The first two frames, the two around frame 30, where -g 30 calls for a new key frame at the
    // latest, and the last. The list must stay ascending, since next walks it once.
    const int32_t checked[] = {0, 1, 29, 30, 39};
    std::ostringstream input;
    std::vector<std::string> engine;
    std::vector<uint8_t> pixels(320 * 240 * 4);
    ImageBuffer rgba;
    rgba.InitView(320, 240, 320 * 4, kTexFormatRGBA32, pixels.data());
    size_t next = 0;
    // All 40 frames are decoded though five are compared: skipping one would break the prediction
    // of those after it.
    for (int32_t frame = 0; frame < 40; ++frame)
    {
        const auto& data = fixture.frames[size_t(frame)];
        ASSERT_TRUE(decoder.DecodeRGBA(data.data(), data.size(), nullptr, 0, 0, rgba)) << frame;
        if (next < std::size(checked) && checked[next] == frame)
        {
            ++next;
            // The text is taken at once, because the next decode overwrites pixels.
            engine.push_back(Hex(pixels.data(), pixels.size()));
            // One line a frame: width, height, alpha layout 0, the Y plane and its stride, the two
            // chroma planes and their shared stride, then "-" and 0 in place of an alpha plane and
            // its stride.
            input << "320 240 0 " << FlippedHex(fixture.Plane(frame, 0), 320, 240) << " 320 "
                  << FlippedHex(fixture.Plane(frame, 1), 160, 120) << " " << FlippedHex(fixture.Plane(frame, 2), 160, 120) << " 160 - 0\n";
        }
    }
    const std::string output = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/ycbcr_model.py", {}, input.str());
    std::istringstream lines(output);
    for (size_t i = 0; i < engine.size(); ++i)
    {
        std::string expected;
        // Read only to step over the second field of each output line, so that the next read
        // begins at the next frame's bytes.
        int saturating = 0;
        ASSERT_TRUE(static_cast<bool>(lines >> expected >> saturating));
        EXPECT_EQ(engine[i], expected) << "frame " << checked[i];
    }
}

TEST(WebMVideoDecoder, TheAlphaDecodersLumaFillsTheRightHalf)
{
    test::TempFolder folder;
    const Fixture fixture = MakeFixture(folder, 64, 48, 3);
    ASSERT_EQ(fixture.frames.size(), 3u);
    WebMVideoDecoder decoder;
    ASSERT_TRUE(decoder.Init(true));
    EXPECT_TRUE(decoder.HasAlphaDecoder());
    std::vector<uint8_t> yPixels, uPixels, vPixels;
    // Only the Y image is twice the picture's width, 128 for 64; the chroma images keep the plain
    // 32 x 24, as alpha brings luma alone.
    ImageBuffer y = Plane8(yPixels, 128, 48);
    ImageBuffer u = Plane8(uPixels, 32, 24);
    ImageBuffer v = Plane8(vPixels, 32, 24);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        // The same stream as the alpha stream: the right half repeats the left.
        const auto& data = fixture.frames[size_t(frame)];
        ASSERT_TRUE(decoder.DecodePlanes(data.data(), data.size(), data.data(), data.size(), &y, &u, &v));
        EXPECT_TRUE(EqualsFlipped(yPixels, 128, 0, fixture.Plane(frame, 0), 64, 48));
        EXPECT_TRUE(EqualsFlipped(yPixels, 128, 64, fixture.Plane(frame, 0), 64, 48));
    }
    // RGBA with the alpha plane: alpha is the alpha picture's luma, flipped.
    const auto& first = fixture.frames[0];
    // A fresh decoder, so this part starts from the stream's first frame with no state from the
    // loop above.
    WebMVideoDecoder rgbaDecoder;
    ASSERT_TRUE(rgbaDecoder.Init(true));
    std::vector<uint8_t> pixels(64 * 48 * 4);
    ImageBuffer rgba;
    rgba.InitView(64, 48, 64 * 4, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(rgbaDecoder.DecodeRGBA(first.data(), first.size(), first.data(), first.size(), 1, rgba));
    // A sample of the picture, in steps that don't line up with its 16-pixel blocks. At r 0 and x
    // 5 the alpha byte is 5 x 4 + 3 = 23, and it must equal luma byte 47 x 64 + 5 = 3013.
    for (int32_t r = 0; r < 48; r += 7)
        for (int32_t x = 0; x < 64; x += 5)
        {
            ASSERT_EQ(pixels[size_t(r) * 256 + size_t(x) * 4 + 3], fixture.Plane(0, 0)[size_t(47 - r) * 64 + size_t(x)]) << r << " " << x;
        }
    // A missing alpha block fails the frame.
    EXPECT_FALSE(rgbaDecoder.DecodeRGBA(fixture.frames[1].data(), fixture.frames[1].size(), nullptr, 0, 1, rgba));
}

TEST(WebMVideoDecoder, RefusedInputDecodesNothing)
{
    test::TempFolder folder;
    const Fixture fixture = MakeFixture(folder, 32, 32, 2);
    ASSERT_EQ(fixture.frames.size(), 2u);
    WebMVideoDecoder decoder;
    const std::vector<uint8_t> junk(200, 0x5A);
    std::vector<uint8_t> yPixels, uPixels, vPixels;
    ImageBuffer y = Plane8(yPixels, 32, 32);
    ImageBuffer u = Plane8(uPixels, 16, 16);
    ImageBuffer v = Plane8(vPixels, 16, 16);
    // The frame itself is good, so only the missing Init can make this fail.
    EXPECT_FALSE(decoder.DecodePlanes(fixture.frames[0].data(), fixture.frames[0].size(), nullptr, 0, &y, &u, &v)) << "not initialised";
    ASSERT_TRUE(decoder.Init(false));
    EXPECT_FALSE(decoder.DecodePlanes(nullptr, 10, nullptr, 0, &y, &u, &v));
    EXPECT_FALSE(decoder.DecodePlanes(junk.data(), junk.size(), nullptr, 0, &y, &u, &v));
    EXPECT_EQ(yPixels[0], 0xCD) << "nothing copied";
    // Without images the frame decodes and nothing is copied; a picture wider than the images
    // is clipped to them.
    EXPECT_TRUE(decoder.DecodePlanes(fixture.frames[0].data(), fixture.frames[0].size(), nullptr, 0, nullptr, &u, &v));
    // U and V images were given here, yet the missing Y image alone keeps them from being filled.
    EXPECT_EQ(uPixels[0], 0xCD);
    std::vector<uint8_t> smallPixels;
    ImageBuffer small = Plane8(smallPixels, 8, 4);
    // Frame 1 builds on frame 0, decoded by the call above, so the order of these calls matters.
    // One 8 x 4 image serves all three planes; they overwrite each other, and only the result is
    // checked.
    EXPECT_TRUE(decoder.DecodePlanes(fixture.frames[1].data(), fixture.frames[1].size(), nullptr, 0, &small, &small, &small));
    std::vector<uint8_t> pixels(8 * 4 * 4);
    ImageBuffer rgba;
    rgba.InitView(8, 4, 32, kTexFormatRGBA32, pixels.data());
    EXPECT_FALSE(decoder.DecodeRGBA(junk.data(), junk.size(), nullptr, 0, 0, rgba));
}
// libvpx opened at the first decoder: the table comes whole from the library; a library that is
// missing or is not libvpx gives no table and one error naming the feature and the reason.
TEST(VpxLibrary, TheLibraryFillsTheTableAndAnUnusableOneGivesOneErrorWithItsReason)
{
    {
        // The capture starts before the library is opened, so that whatever opening it logs is
        // counted.
        test::LogCapture capture;
        FirstUseLibrary<VpxFunctions> library = VpxLibraryNamed("libvpx.so.7");
        const VpxFunctions* vpx = library.Get();
        ASSERT_NE(vpx, nullptr);
        ASSERT_NE(vpx->vpx_codec_vp8_dx, nullptr);
        ASSERT_NE(vpx->vpx_codec_dec_init_ver, nullptr);
        EXPECT_NE(vpx->vpx_codec_decode, nullptr);
        EXPECT_NE(vpx->vpx_codec_get_frame, nullptr);
        ASSERT_NE(vpx->vpx_codec_destroy, nullptr);
        // The functions are the library's: a VP8 decoder made and closed through them.
        vpx_codec_ctx decoder{};
        // libvpx refuses a version other than the one it was built with, so this also shows that
        // the header and the loaded library agree.
        ASSERT_EQ(vpx->vpx_codec_dec_init_ver(&decoder, vpx->vpx_codec_vp8_dx(), nullptr, 0, VPX_DECODER_ABI_VERSION), VPX_CODEC_OK);
        EXPECT_EQ(vpx->vpx_codec_destroy(&decoder), VPX_CODEC_OK);
        EXPECT_TRUE(capture.Records().empty());
    }
    // Two ways to fail: the first name can't be loaded at all, while the second is a real library
    // that loads but lacks the functions.
    const std::pair<const char*, const char*> cases[] = {
        {"libmorix-no-such-vpx.so.7", "libmorix-no-such-vpx.so.7 could not be loaded"},
        {"libm.so.6", "libm.so.6 has no function vpx_codec_vp8_dx"},
    };
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        test::LogCapture capture;
        FirstUseLibrary<VpxFunctions> library = VpxLibraryNamed(name);
        EXPECT_EQ(library.Get(), nullptr);
        // The second call must fail as well without logging again: the count below expects one
        // message for both.
        EXPECT_EQ(library.Get(), nullptr);
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("VP8 video decoding is not available"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(reason), std::string::npos) << messages[0];
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
