// Texture2D's pixel work against Mesa's llvmpipe. ReadPixels: the device's back buffer is
// cleared in four scissored quadrants of known colours and read into textures of every format
// the read accepts; the texels must be the clear colours as GL stores them (round(v x 255)),
// then converted to the texture's format (exact for bytes, 1e-6 for floats, 1e-3 for halves), with the clipping
// and flipping of the read. Compress: the DXT blocks the texture makes are decoded by Mesa's own
// S3TC decoder (desktop GL, glGetTexImage) and compared with the source by PSNR.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Side of the square back buffer in pixels. The quadrants meet at 32, and the tests place their
// rectangles around that line to catch shifts and flips.
constexpr int kWindowSize = 64;

// Bottom-left, bottom-right, top-left, top-right.
const ColorRGBA kQuadrants[4] = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 0.2f), ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f),
                                 ColorRGBA(0.8f, 0.6f, 0.2f, 0.4f)};

// The back-buffer colour at (x, y) from the bottom left, as GL stores it and reads it back.
ColorRGBA StoredColor(int x, int y)
{
    // The upper half adds 2 and the right half adds 1, matching the order of kQuadrants: (40, 10)
    // gives index 1, and (40, 32) gives index 3, as 32 already belongs to the upper and right
    // halves.
    const ColorRGBA& c = kQuadrants[(y >= kWindowSize / 2 ? 2 : 0) + (x >= kWindowSize / 2 ? 1 : 0)];
    // Takes the value through 8 bits and back, since the buffer holds bytes: 0.2 becomes 51 and
    // returns as 51 / 255. Comparing with the raw float would fail the cases whose tolerance is 0.
    auto stored = [](float v) { return static_cast<float>(test::GLTestUnorm8(v)) / 255.0f; };
    return ColorRGBA(stored(c.r), stored(c.g), stored(c.b), stored(c.a));
}

// Each test starts inside an open frame with the four quadrants already cleared, and every texture
// it creates goes into m_Textures for TearDown to delete.
class Texture2DReadPixelsGL : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        // A fatal failure inside a called function returns from that function alone, so each step
        // is checked here before the next one relies on it.
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kWindowSize, "read pixels");
        if (HasFatalFailure())
            return;
        // Messages that are logged once are made loggable again, so one raised by an earlier test
        // can still reach this test's LogCapture.
        ClearLogMessageOnceSet();
        m_Device->BeginFrame();
        for (int q = 0; q < 4; ++q)
        {
            // The products run left to right, so q / 2 is cut to a whole row before scaling: q = 1
            // gives (32, 0), q = 2 gives (0, 32) and q = 3 gives (32, 32).
            m_Device->SetScissorRect(RectInt(q % 2 * kWindowSize / 2, q / 2 * kWindowSize / 2, kWindowSize / 2, kWindowSize / 2));
            m_Device->Clear(kGfxClearColor, kQuadrants[q], 1.0f, 0);
        }
        // The last quadrant's rectangle would otherwise stay in force for whatever the test does
        // next.
        m_Device->DisableScissor();
    }
    void TearDown() override
    {
        // The textures go while the device is still open. The null check below covers a SetUp that
        // returned before a device existed, and EndFrame closes the frame SetUp began.
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        if (m_Device != nullptr)
            m_Device->EndFrame();
        CloseMainLevelDevice();
        test::GLTest::TearDown();
    }
    // Creates a texture without mips and owns it through m_Textures. The check is an EXPECT
    // because ASSERT macros cannot be used in a function that returns a value, so a failed init is
    // reported and the texture is still returned.
    Texture2D* Make(int32_t width, int32_t height, TextureFormat format)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, kTexture2DCreateNone, 1, 1, 0));
        return texture;
    }
    // Formats without alpha must read back as opaque, so 1 is expected there whatever the buffer
    // held. A tolerance of 0 demands equality.
    static void ExpectTexel(const Texture2D& texture, int32_t x, int32_t y, const ColorRGBA& expected, bool hasAlpha, float tolerance)
    {
        const ColorRGBA got = texture.GetPixel(0, x, y);
        EXPECT_NEAR(got.r, expected.r, tolerance) << x << ", " << y;
        EXPECT_NEAR(got.g, expected.g, tolerance) << x << ", " << y;
        EXPECT_NEAR(got.b, expected.b, tolerance) << x << ", " << y;
        EXPECT_NEAR(got.a, hasAlpha ? expected.a : 1.0f, tolerance) << x << ", " << y;
    }

    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DReadPixelsGL, ReadsTheBackBufferIntoEveryAcceptedFormat)
{
    struct Case
    {
        TextureFormat format;
        bool alpha;
        float tolerance;
    };
    // The byte formats must match exactly; the float and half formats get the slack of their own
    // precision. RGB24 is the one case that drops alpha.
    const Case cases[] = {{kTexFormatRGBA32, true, 0},        {kTexFormatARGB32, true, 0},        {kTexFormatRGB24, false, 0},
                          {kTexFormatRGBAFloat, true, 1e-6f}, {kTexFormatARGBFloat, true, 1e-6f}, {kTexFormatRGBAHalf, true, 1e-3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        Texture2D* texture = Make(kWindowSize, kWindowSize, c.format);
        test::LogCapture log;
        texture->ReadPixels(0, 0, 0, kWindowSize, kWindowSize, 0, 0, false, false);
        // An accepted format must be read without any message; the capture is created anew for
        // each case, so one format's log cannot affect the next.
        EXPECT_TRUE(log.Messages().empty());
        for (int32_t y = 0; y < kWindowSize; y += 7)
            for (int32_t x = 0; x < kWindowSize; x += 5)
                ExpectTexel(*texture, x, y, StoredColor(x, y), c.alpha, c.tolerance);
        // The steps of 5 stop at x = 60, so the last column is missed by the loop; this adds the
        // far corner.
        ExpectTexel(*texture, 63, 63, StoredColor(63, 63), c.alpha, c.tolerance);
    }
    // Alpha8 only on the ES device kinds.
    Texture2D* alpha = Make(8, 8, kTexFormatAlpha8);
    test::LogCapture log;
    alpha->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    // The two outcomes are tied together: on an ES level the read must be silent, and on a desktop
    // level it must log something.
    EXPECT_EQ(log.Messages().empty(), Level().es);
    if (Level().es)
    {
        EXPECT_NEAR(alpha->GetPixel(0, 3, 3).a, StoredColor(3, 3).a, 0.0f);
    }
}

// Source x = -3 with width 10 reads 7 columns into the destination from its x; a rectangle past
// the texture's right edge is cut there; everything else keeps its texels.
TEST_F(Texture2DReadPixelsGL, ClipsTheRectangle)
{
    // The first read starts at source row 29 and covers 29 to 34, and the second covers columns 30
    // to 33 once cut, so both cross a quadrant edge and an offset of even one texel shows up as a
    // wrong colour.
    Texture2D* texture = Make(16, 16, kTexFormatRGBA32);
    texture->ReadPixels(0, -3, 29, 10, 6, 2, 5, false, false);
    texture->ReadPixels(0, 30, 0, 20, 2, 12, 0, false, false);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            // Ten columns minus the three left of the buffer leave destination columns 2 to 8. The
            // cut does not move the destination: source column 0 lands at x = 2, not at x = 5.
            const bool first = x >= 2 && x < 9 && y >= 5 && y < 11;
            // Twenty columns are asked for, but a 16-wide texture has room for four from x = 12.
            const bool second = x >= 12 && y < 2;
            // Texels outside both rectangles must still hold the byte they had before the reads.
            // It is 205, and the quadrants' reds are stored as 255, 0, 51 and 204, so a stray
            // write cannot be mistaken for it.
            if (first)
                ExpectTexel(*texture, x, y, StoredColor(x - 2, 29 + y - 5), true, 0);
            else if (second)
                ExpectTexel(*texture, x, y, StoredColor(30 + x - 12, y), true, 0);
            else
                EXPECT_EQ(texture->GetImageData()->GetData()[(y * 16 + x) * 4], 0xCD) << x << ", " << y;
        }
}

// The source square, 28 to 35 on both axes, straddles the centre, so rows 0 to 3 must show the
// upper quadrants and rows 4 to 7 the lower ones. Destination row 0 holds source row 35; columns
// keep their order.
TEST_F(Texture2DReadPixelsGL, FlipsTheWrittenRowsInPlace)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32);
    texture->ReadPixels(0, 28, 28, 8, 8, 0, 0, true, false);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ExpectTexel(*texture, x, y, StoredColor(28 + x, 28 + 7 - y), true, 0);
}

// Outside the drawing frame, a read of the back buffer says so and still reads; nothing is
// uploaded by the read, and mips are rebuilt when asked.
TEST_F(Texture2DReadPixelsGL, ReadsOutsideTheFrameWithAnError)
{
    // Built by hand because Make creates textures without mips, and this test needs the chain 4,
    // 2, 1.
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    // Ends the frame SetUp began. It is begun again right after the read, so that the EndFrame in
    // TearDown still has a frame to close.
    m_Device->EndFrame();
    test::LogCapture log;
    texture->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, true);
    m_Device->BeginFrame();
    EXPECT_TRUE(log.Contains("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."));
    ExpectTexel(*texture, 1, 1, StoredColor(1, 1), true, 0);
    ColorRGBA mip;
    // Mip 2 is the single texel of the 4x4 chain. The whole source lies in one quadrant, so
    // averaging must give the same colour back, within one 8-bit step.
    ASSERT_TRUE(texture->GetPixels(0, 0, 1, 1, 2, &mip, 0));
    EXPECT_NEAR(mip.r, StoredColor(0, 0).r, 1.0f / 255);
    EXPECT_FALSE(texture->IsUploaded());
}

constexpr uint32_t kCompressedRGBDXT1 = 0x83F0, kCompressedRGBADXT5 = 0x83F3;

// Compresses on the CPU side and uses plain GL calls for decoding, so it opens no device window.
// It changes the global capabilities, which therefore have to be put back after each test.
class Texture2DCompressGL : public test::GLTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        // The whole struct is copied before the first change, so TearDown can restore it without
        // knowing which fields were touched.
        m_Caps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] = true;
        GraphicsCapabilitiesInstance().npotSupport = 2;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        GraphicsCapabilitiesInstance() = m_Caps;
        test::GLTest::TearDown();
    }
    Texture2D* Make(int32_t width, int32_t height, TextureFormat format)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, kTexture2DCreateNone, 1, 1, 0));
        return texture;
    }
    // Mesa's decoding of mip 0 of the texture's blocks, RGBA8 rows.
    std::vector<uint8_t> DecodeWithMesa(const Texture2D& texture)
    {
        const TextureImageData* data = texture.GetImageData();
        const bool dxt5 = data->GetFormat() == kTexFormatDXT5;
        const int32_t width = data->GetWidth(), height = data->GetHeight();
        // Sides round up to whole 4x4 blocks: 30 x 22 is 8 x 6 = 48 blocks, 768 bytes at DXT5's 16
        // per block. GL rejects a compressed upload whose size does not match the format and
        // dimensions exactly.
        const int32_t bytes = ((width + 3) / 4) * ((height + 3) / 4) * (dxt5 ? 16 : 8);
        uint32_t name = 0;
        gl().GenTextures(1, &name);
        gl().BindTexture(test::gl::kTexture2D, name);
        gl().CompressedTexImage2D(test::gl::kTexture2D, 0, dxt5 ? kCompressedRGBADXT5 : kCompressedRGBDXT1, width, height, 0, bytes,
                                  data->GetData());
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        // Asks for rows without padding, which is what the size of pixels assumes.
        gl().PixelStorei(test::gl::kPackAlignment, 1);
        gl().GetTexImage(test::gl::kTexture2D, 0, test::gl::kRGBA, test::gl::kUnsignedByte, pixels.data());
        EXPECT_EQ(gl().GetError(), test::gl::kNoError);
        gl().BindTexture(test::gl::kTexture2D, 0);
        gl().DeleteTextures(1, &name);
        return pixels;
    }
    // Peak signal-to-noise ratio in dB over the first channels of each RGBA texel; the arrays must
    // be equally long. A uniform error of 8 gives 10 x log10(65025 / 64), about 30 dB, and an
    // error of 64 about 12 dB. Identical images return 99, as the formula would divide by zero.
    static double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channels)
    {
        double squares = 0;
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (static_cast<int>(i % 4) < channels)
            {
                const double d = double(a[i]) - double(b[i]);
                squares += d * d;
                ++count;
            }
        return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squares / double(count)));
    }

    GraphicsCapabilities m_Caps;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DCompressGL, BlocksDecodeCloseToTheSource)
{
    if (Level().es)
        GTEST_SKIP() << "glGetTexImage is desktop OpenGL";
    struct Case
    {
        const char* name;
        int32_t width, height;
        TextureFormat format;
        bool noise;
        double minimumPsnr;
    };
    // 30 dB is the bar for smooth content; noise only has to stay recognisable.
    const Case cases[] = {
        {"gradient with alpha", 64, 64, kTexFormatRGBA32, false, 30},
        {"gradient", 64, 64, kTexFormatRGB24, false, 30},
        {"partial blocks", 30, 22, kTexFormatRGBA32, false, 30},
        {"noise with alpha", 64, 64, kTexFormatRGBA32, true, 12},
    };
    std::mt19937 random(103);
    for (const Case& c : cases)
    {
        // Indexed by the quality flag, normal first, so the two results can be compared after the
        // inner loop.
        double psnr[2] = {};
        for (bool highQuality : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << " high quality " << highQuality);
            Texture2D* texture = Make(c.width, c.height, c.format);
            std::vector<ColorRGBA32> source(static_cast<size_t>(c.width) * c.height);
            // Seeded again for each quality, so both runs compress the same noise and their PSNR
            // values are comparable.
            std::mt19937 noise(7);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                {
                    // The smooth pattern stays within a byte at the largest size: at (63, 63) blue
                    // is 252 and alpha is 255 - 189 = 66, so no wrap puts a hard edge into the
                    // gradient.
                    ColorRGBA32& p = source[static_cast<size_t>(y) * c.width + x];
                    if (c.noise)
                        p = ColorRGBA32(uint8_t(noise()), uint8_t(noise()), uint8_t(noise()), uint8_t(noise()));
                    else
                        p = ColorRGBA32(uint8_t(x * 255 / (c.width - 1)), uint8_t(y * 255 / (c.height - 1)), uint8_t((x + y) * 2),
                                        uint8_t(255 - y * 3));
                    // The texture cannot store alpha, so the source is made opaque to match; the
                    // PSNR below also leaves alpha out for this format.
                    if (c.format == kTexFormatRGB24)
                        p.a = 255;
                }
            texture->SetPixels32(0, source.data(), static_cast<int32_t>(source.size()));
            texture->Compress(highQuality);
            // Fatal on a mismatch, because DecodeWithMesa treats everything that is not DXT5 as
            // DXT1 and would pass on the wrong block size.
            ASSERT_EQ(texture->GetImageData()->GetFormat(), c.format == kTexFormatRGB24 ? kTexFormatDXT1 : kTexFormatDXT5);
            const std::vector<uint8_t> decoded = DecodeWithMesa(*texture);
            const std::vector<uint8_t> original(reinterpret_cast<const uint8_t*>(source.data()),
                                                reinterpret_cast<const uint8_t*>(source.data()) + source.size() * 4);
            psnr[highQuality] = Psnr(original, decoded, c.format == kTexFormatRGB24 ? 3 : 4);
            EXPECT_GE(psnr[highQuality], c.minimumPsnr);
        }
        // The refinement pass never makes it clearly worse.
        EXPECT_GE(psnr[1], psnr[0] - 0.5) << c.name;
    }
    (void)random;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
