// Textures of the OpenGL device on llvmpipe: uploads of every dimension sampled back by
// hand-written GLSL, sampler state against texels a CPU computes, format fallback, copies,
// deletion and the upload size check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Images/TextureUploads.h"
#include "Runtime/GfxBackends/opengles/Tests/GfxDeviceGLESFixture.h"
#include "Runtime/GraphicsFormats/Image/ImageCopies.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DevicePixel;

constexpr GLenum kTexture2D = 0x0DE1, kTexture3D = 0x806F, kTextureCube = 0x8513, kTexture2DArray = 0x8C1A;
constexpr GLenum kTextureMaxLevel = 0x813D;

// A colour of k / 255 steps per index: exact in 8-bit channels.
DevicePixel ColourOfIndex(int index)
{
    // The narrowing to uint8_t wraps, so higher indices stay usable: index 7 gives red 20 + 259 =
    // 279, stored as 23, and the colour (23, 27, 99, 178). Red steps by 37, an odd number, so it
    // repeats only after 256 indices and two indices used in one test never share a colour.
    return DevicePixel{uint8_t(20 + 37 * index), uint8_t(230 - 29 * index), uint8_t(5 + 50 * index), uint8_t(255 - 11 * index)};
}

// Builds tightly packed RGBA8 data, face by face and within a face from the largest level down,
// with one flat colour for each face and level. Tests find the colour again from firstIndex + face
// * mipCount + mip: with firstIndex 0 and three mips, face 2 at mip 1 has index 7. Since a level
// has one colour, any texel sampled in it tells which level was read.
std::vector<uint8_t> UniformLevels(int width, int height, int depth, int mipCount, int firstIndex, int faces = 1)
{
    std::vector<uint8_t> bytes;
    for (int face = 0; face < faces; ++face)
        for (int mip = 0; mip < mipCount; ++mip)
        {
            // Each axis halves on its own and stops at 1, depth included. A 16x16 chain of five
            // levels has 256 + 64 + 16 + 4 + 1 = 341 texels, which is 1364 bytes. Array layers
            // therefore go in as faces, because depth would shrink with the mips.
            const int count = std::max(width >> mip, 1) * std::max(height >> mip, 1) * std::max(depth >> mip, 1);
            const DevicePixel colour = ColourOfIndex(firstIndex + face * mipCount + mip);
            for (int i = 0; i < count; ++i)
                bytes.insert(bytes.end(), {colour.r, colour.g, colour.b, colour.a});
        }
    return bytes;
}

// The result borrows the vector's memory. The vector has to outlive the upload call and must not
// grow in between, or data points at freed memory. The imageSize field is left alone; tests with
// several faces or layers set it themselves where they need it.
GfxTextureUpload MakeUpload(const std::vector<uint8_t>& bytes, int width, int height, int depth, int mipCount,
                            GraphicsFormat format = kFormatRGBA8_UNorm)
{
    GfxTextureUpload upload;
    upload.data = bytes.data();
    // The size is the vector's real one, so an upload is accepted only if the sizes, mip count and
    // format given here fit the bytes.
    upload.dataSize = bytes.size();
    upload.width = width;
    upload.height = height;
    upload.depth = depth;
    upload.mipCount = mipCount;
    upload.format = format;
    return upload;
}

// Point filtering keeps each sampled value a single texel, which is what lets the tests compare
// pixels for equality. Wrap 1 clamps to the edge, the default here; the wrap test passes 0 to 3.
GfxTextureParams PointParams(TextureDimension dimension, bool hasMips, int wrap = 1)
{
    GfxTextureParams params;
    params.dimension = dimension;
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = wrap;
    params.anisoLevel = 1;
    params.hasMipMaps = hasMips;
    params.value2 = 2;
    return params;
}

// Adds to the device fixture the two steps that most drawing tests repeat: putting a texture on
// unit 0, where their programs read "tex", and checking that the whole target has one colour.
class TextureGLESTest : public test::GfxDeviceGLESFixture
{
protected:
    // Goes through SetTextures, so the id is resolved to its record and GL name by the device, as
    // for any other caller, and the device's idea of what unit 0 holds stays right.
    void BindUnit0(TextureID id)
    {
        GfxTextureBinding binding;
        binding.bindIndex = 0;
        binding.textureId = id;
        m_Device->SetTextures(static_cast<ShaderStage>(1), 1, &binding);
    }

    // The assertion leaves only this helper, so a wrong level reports its first wrong pixel
    // instead of thousands of them, and the calling loop still goes on to the next level or face.
    // The text in what tells those failures apart.
    void ExpectEveryPixel(const DevicePixel& expected, const std::string& what)
    {
        const std::vector<DevicePixel> pixels = ReadBackBuffer();
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], expected) << what << ", pixel " << i;
    }
};

TEST_F(TextureGLESTest, EveryMipLevelSamplesItsOwnColour)
{
    // Five levels take 16 down to 1, the full chain. Colours 0 to 4 then stand for the levels.
    const int size = 16, mips = 5;
    const std::vector<uint8_t> bytes = UniformLevels(size, size, 1, mips, 0);
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, MakeUpload(bytes, size, size, 1, mips));
    m_Device->SetTextureParams(id, PointParams(kTexDim2D, true));
    const TextureGLES* record = FindTextureGLES(id);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->name, 0u);
    EXPECT_EQ(record->target, kTexture2D);
    EXPECT_EQ(record->width, size);
    EXPECT_EQ(record->mipCount, mips);
    // The native pointer is the GL name itself, carried as an integer.
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), intptr_t(record->name));

    const GLuint program = BuildLevelProgram();
    SetUniformInt(program, "tex", 0);
    for (int mip = 0; mip < mips; ++mip)
    {
        BindUnit0(id);
        const float lod = float(mip);
        // The shader is given the level to read, so the result does not depend on the size of the
        // target or on derivatives.
        SetUniformFloats(program, "lod", &lod, 1);
        DrawFullScreen(program);
        ExpectEveryPixel(ColourOfIndex(mip), "mip " + std::to_string(mip));
    }
}

// A texture uploaded again at another size keeps its id and samples the new levels, whether
// its storage can be resized in place or must be made anew.
TEST_F(TextureGLESTest, UploadAgainAtAnotherSizeSamplesTheNewLevels)
{
    const TextureID id = m_Device->CreateTextureID();
    // Colour 7 is not among the colours 0 to 4 uploaded next, so a level still holding the first
    // upload would show.
    const std::vector<uint8_t> small = UniformLevels(4, 4, 1, 1, 7);
    m_Device->UploadTexture2D(id, MakeUpload(small, 4, 4, 1, 1));
    const int size = 16, mips = 5;
    const std::vector<uint8_t> bytes = UniformLevels(size, size, 1, mips, 0);
    m_Device->UploadTexture2D(id, MakeUpload(bytes, size, size, 1, mips));
    m_Device->SetTextureParams(id, PointParams(kTexDim2D, true));
    // The record is looked up only after the second upload, and the native pointer is compared
    // with the name it holds now: the id is what stays the same, while the GL name may be another
    // one.
    const TextureGLES* record = FindTextureGLES(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, size);
    EXPECT_EQ(record->mipCount, mips);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), intptr_t(record->name));

    const GLuint program = BuildLevelProgram();
    SetUniformInt(program, "tex", 0);
    for (int mip = 0; mip < mips; ++mip)
    {
        BindUnit0(id);
        const float lod = float(mip);
        SetUniformFloats(program, "lod", &lod, 1);
        DrawFullScreen(program);
        ExpectEveryPixel(ColourOfIndex(mip), "mip " + std::to_string(mip));
    }
}

TEST_F(TextureGLESTest, CubeFacesAnswerTheirDirections)
{
    const int size = 8;
    const std::vector<uint8_t> bytes = UniformLevels(size, size, 1, 1, 0, 6);
    const TextureID id = m_Device->CreateTextureID();
    GfxTextureUpload upload = MakeUpload(bytes, size, size, 1, 1);
    // The distance from one face to the next: 8 * 8 * 4 = 256 bytes, as the faces follow each
    // other without gaps.
    upload.imageSize = bytes.size() / 6;
    m_Device->UploadTextureCube(id, upload);
    m_Device->SetTextureParams(id, PointParams(kTexDimCube, false));
    const TextureGLES* record = FindTextureGLES(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->target, kTextureCube);
    // A cube's record counts its six faces as depth, although the upload was made with depth 1.
    EXPECT_EQ(record->depth, 6);

    const GLuint program = BuildProgram(FullScreenVertexText(), "uniform samplerCube tex;\nuniform vec3 direction;\n"
                                                                "void main()\n{\n    FRAG_COLOR = TEXCUBE(tex, direction);\n}\n");
    SetUniformInt(program, "tex", 0);
    // +X, -X, +Y, -Y, +Z, -Z in GL's face order.
    const float directions[6][3] = {{1, 0.1f, 0.2f}, {-1, 0.1f, 0.2f}, {0.1f, 1, 0.2f}, {0.1f, -1, 0.2f}, {0.1f, 0.2f, 1}, {0.1f, 0.2f, -1}};
    for (int face = 0; face < 6; ++face)
    {
        BindUnit0(id);
        // The axis with the largest absolute value picks the face, so (0.1, -1, 0.2) reads -Y, the
        // fourth face, and expects colour 3. The small other components keep the lookup inside the
        // face, away from its centre and edges; the vector needs no normalising, since a cube
        // lookup divides by the major axis.
        SetUniformFloats(program, "direction", directions[face], 3);
        DrawFullScreen(program);
        ExpectEveryPixel(ColourOfIndex(face), "face " + std::to_string(face));
    }
}

TEST_F(TextureGLESTest, VolumeSlicesAndArrayLayersSampleTheirOwnColour)
{
    if (IsES2())
        GTEST_SKIP() << "OpenGL ES 2.0 has no 3D or array textures";
    const int size = 4, count = 4;
    const TextureID volume = m_Device->CreateTextureID();
    std::vector<uint8_t> volumeBytes;
    // UniformLevels gives a whole level one colour, through all of its depth. The volume is
    // therefore put together from four one-slice slabs, so that each slice gets a colour of its
    // own.
    for (int slice = 0; slice < count; ++slice)
    {
        const std::vector<uint8_t> slab = UniformLevels(size, size, 1, 1, slice);
        volumeBytes.insert(volumeBytes.end(), slab.begin(), slab.end());
    }
    m_Device->UploadTexture3D(volume, MakeUpload(volumeBytes, size, size, count, 1));
    m_Device->SetTextureParams(volume, PointParams(kTexDim3D, false));
    const TextureID layers = m_Device->CreateTextureID();
    // The layers start at colour 10 and the slices at 0, so a draw that read the texture of the
    // other kind could not pass.
    const std::vector<uint8_t> layerBytes = UniformLevels(size, size, 1, 1, 10, count);
    GfxTextureUpload layerUpload = MakeUpload(layerBytes, size, size, count, 1);
    // Each layer takes 4 * 4 * 4 = 64 bytes. The layer count itself travels in the upload's depth.
    layerUpload.imageSize = layerBytes.size() / count;
    m_Device->UploadTexture2DArray(layers, layerUpload);
    m_Device->SetTextureParams(layers, PointParams(kTexDim2DArray, false));
    ASSERT_NE(FindTextureGLES(volume), nullptr);
    ASSERT_NE(FindTextureGLES(layers), nullptr);
    EXPECT_EQ(FindTextureGLES(volume)->target, kTexture3D);
    EXPECT_EQ(FindTextureGLES(layers)->target, kTexture2DArray);

    const GLuint volumeProgram = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler3D tex;\nuniform float slice;\n"
                                                                      "void main()\n{\n    FRAG_COLOR = texture(tex, vec3(uv, slice));\n}\n");
    const GLuint layerProgram = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler2DArray tex;\nuniform float layer;\n"
                                                                     "void main()\n{\n    FRAG_COLOR = texture(tex, vec3(uv, layer));\n}\n");
    SetUniformInt(volumeProgram, "tex", 0);
    SetUniformInt(layerProgram, "tex", 0);
    for (int i = 0; i < count; ++i)
    {
        BindUnit0(volume);
        // A volume is addressed from 0 to 1 through its depth, so the centre of slice 1 of 4 is
        // 1.5 / 4 = 0.375. On a border between slices, rounding could pick either neighbour.
        const float slice = (float(i) + 0.5f) / float(count);
        SetUniformFloats(volumeProgram, "slice", &slice, 1);
        DrawFullScreen(volumeProgram);
        ExpectEveryPixel(ColourOfIndex(i), "slice " + std::to_string(i));

        BindUnit0(layers);
        // An array layer is addressed by its plain index, not by a fraction as the volume's slices
        // are.
        const float layer = float(i);
        SetUniformFloats(layerProgram, "layer", &layer, 1);
        DrawFullScreen(layerProgram);
        ExpectEveryPixel(ColourOfIndex(10 + i), "layer " + std::to_string(i));
    }
}

// The texel GL picks at integer texel coordinate i of an n-texel axis for a wrap mode, as the
// OpenGL defines it; mirror once falls back to mirror where the device lacks it.
int WrappedTexel(int i, int n, int wrap)
{
    // Reflects negative coordinates about the edge at 0, where the edge texel appears twice: -1
    // becomes 0 and -2 becomes 1.
    const auto mirror = [](int a) { return a >= 0 ? a : -(1 + a); };
    // The remainder in C++ takes the sign of the dividend, so -1 % 4 is -1. Adding m and taking
    // the remainder again brings it to 3, the texel a repeat needs there.
    const auto positiveMod = [](int a, int m) { return ((a % m) + m) % m; };
    switch (wrap)
    {
    case 0: return positiveMod(i, n);
    case 1: return std::clamp(i, 0, n - 1);
    // Mirrored repeat has a period of 2n. With n = 4, coordinate 4 gives 4 - 4 = 0 and so texel 3,
    // the edge texel again; coordinate -1 becomes 7 in the period, then 3, and ends at texel 0.
    case 2: return (n - 1) - mirror(positiveMod(i, 2 * n) - n);
    // Mirror once reflects about 0 and then clamps: with n = 4, -3 reads texel 2, while -6
    // reflects to 5 and is held at texel 3.
    default: return std::clamp(mirror(i), 0, n - 1);
    }
}

TEST_F(TextureGLESTest, WrapModesOutsideTheUnitSquarePickTheTexelsGLDefines)
{
    const int n = 4;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // All sixteen texels have different colours, so the colour of a pixel names the exact
            // texel that was picked on both axes.
            const DevicePixel colour = ColourOfIndex(y * n + x);
            bytes.insert(bytes.end(), {colour.r, colour.g, colour.b, colour.a});
        }
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, MakeUpload(bytes, n, n, 1, 1));
    // uv from -2 to 2 across the target: pixel x samples texel coordinate (x + 0.5) / 4 - 8,
    // never on a texel edge.
    const GLuint program = BuildProgram("ATTRIBUTE_IN vec2 vertex;\nVARYING_OUT vec2 uv;\nvoid main()\n{\n    uv = vertex * 2.0;\n"
                                        "    gl_Position = vec4(vertex, 0.0, 1.0);\n}\n",
                                        "VARYING_IN vec2 uv;\nuniform sampler2D tex;\nvoid main()\n{\n    FRAG_COLOR = TEX2D(tex, uv);\n}\n");
    SetUniformInt(program, "tex", 0);
    const bool mirrorOnce = m_Device->GetGLApi().GetCapabilities().hasMirrorOnce;
    // Mesa lists GL_EXT_texture_mirror_clamp_to_edge at the ES levels yet answers
    // GL_MIRROR_CLAMP_TO_EDGE with GL_INVALID_ENUM there: mirror once is checked on desktop GL.
    const int wrapCount = IsES() && mirrorOnce ? 3 : 4;
    // The texels are uploaded once, before this loop. Only the sampler parameters change between
    // passes, so each pass also shows that a new wrap mode takes effect on a texture that has
    // already been drawn.
    for (int wrap = 0; wrap < wrapCount; ++wrap)
    {
        m_Device->SetTextureParams(id, PointParams(kTexDim2D, false, wrap));
        BindUnit0(id);
        DrawFullScreen(program);
        const std::vector<DevicePixel> pixels = ReadBackBuffer();
        // The fallback happens in the device, so the expectation follows it: mode 3 is computed as
        // mode 2 where mirror once is not reported.
        const int effective = wrap == 3 && !mirrorOnce ? 2 : wrap;
        for (int y = 0; y < kBackBufferSize; ++y)
            for (int x = 0; x < kBackBufferSize; ++x)
            {
                // The floor is needed because a cast rounds toward zero. Pixel 0 gives 0.125 - 8 =
                // -7.875, which lies in texel -8, not -7. Pixel 63 gives 7.875, so the coordinates
                // run from -8 to 7 and pass two widths of the texture on either side of 0.
                const int tx = WrappedTexel(int(std::floor((x + 0.5) / 4.0 - 8.0)), n, effective);
                const int ty = WrappedTexel(int(std::floor((y + 0.5) / 4.0 - 8.0)), n, effective);
                ASSERT_EQ(pixels[size_t(y * kBackBufferSize + x)], ColourOfIndex(ty * n + tx)) << "wrap " << wrap << " at " << x << "," << y;
            }
    }
}

// The sRGB transfer curve, on values from 0 to 1: a straight line near black and a power curve
// above it. In bytes the change lies between 10 and 11, so 10 becomes 10 / 12.92 = 0.77, and 188
// takes the power branch to about 128.
double SRGBToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

TEST_F(TextureGLESTest, SRGBTexelsDecodeByTheSRGBFormula)
{
    if (!m_Device->GetGLApi().GetCapabilities().IsFormatSupportedForSampling(kFormatRGBA8_SRGB, kFormatWithoutFallback))
        GTEST_SKIP() << "no sRGB sampling at this level";
    // The values 10 and 13 lie on either side of the point where the curve changes from line to
    // power, and 0 and 255 are its ends.
    const uint8_t values[8] = {0, 10, 13, 64, 128, 188, 200, 255};
    std::vector<uint8_t> bytes;
    // Green holds the complement of red, so every texel checks two points of the curve and a swap
    // of the channels would show. Alpha stays at 255 because sRGB formats leave alpha linear.
    for (uint8_t value : values)
        bytes.insert(bytes.end(), {value, uint8_t(255 - value), value, 255});
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, MakeUpload(bytes, 8, 1, 1, 1, kFormatRGBA8_SRGB));
    m_Device->SetTextureParams(id, PointParams(kTexDim2D, false));
    BindUnit0(id);
    const GLuint program = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler2D tex;\n"
                                                                "void main()\n{\n    FRAG_COLOR = TEX2D(tex, uv);\n}\n");
    SetUniformInt(program, "tex", 0);
    DrawFullScreen(program);
    const std::vector<DevicePixel> pixels = ReadBackBuffer();
    for (int i = 0; i < 8; ++i)
    {
        // The eight texels spread over the target's width at 8 pixels each, and adding 4 lands
        // inside one: texel 3 is read at column 28. The texture is one texel high, so any row
        // would serve, and row 20 is as good as another.
        const DevicePixel& pixel = pixels[size_t(20 * kBackBufferSize + i * 8 + 4)];
        const double red = 255.0 * SRGBToLinear(values[i] / 255.0), green = 255.0 * SRGBToLinear((255 - values[i]) / 255.0);
        // One step for the driver's rounding of the decoded value.
        EXPECT_NEAR(pixel.r, red, 1.0) << "texel " << i;
        EXPECT_NEAR(pixel.g, green, 1.0) << "texel " << i;
        EXPECT_EQ(pixel.a, 255);
    }
}

// The capabilities say the device cannot sample DXT1: the upload decodes it to RGBA8 with the
// image converter, warns once, and the texels are the converter's.
TEST_F(TextureGLESTest, UnsupportedCompressedFormatIsDecodedByTheConverter)
{
    // A reference, not a copy: the change below is seen by the device itself, which makes it take
    // the fallback path even on a driver that does sample DXT1.
    GraphicsCapabilities& caps = m_Device->GetGLApi().GetCapabilities();
    const uint32_t savedUsage = caps.formatUsage[kFormatRGB_DXT1_UNorm];
    // Only the sampling bit is cleared; the format's other uses stay as the driver reported them.
    caps.formatUsage[kFormatRGB_DXT1_UNorm] &= ~kFormatUsageSample;
    // Four blocks of two colours (RGB565 endpoints, then 2-bit indices).
    const uint8_t blocks[4][8] = {{0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF},
                                  {0xE0, 0x07, 0x00, 0xF8, 0x1B, 0x1B, 0xE4, 0xE4},
                                  {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00},
                                  {0x10, 0x84, 0x08, 0x42, 0x39, 0x93, 0x4E, 0xB1}};
    // An 8x8 DXT1 image is 2x2 blocks of 8 bytes each, 32 bytes in all.
    std::vector<uint8_t> bytes(&blocks[0][0], &blocks[0][0] + sizeof(blocks));
    const TextureID id = m_Device->CreateTextureID();
    test::ConsoleCapture console(true, false);
    m_Device->UploadTexture2D(id, MakeUpload(bytes, 8, 8, 1, 1, kFormatRGB_DXT1_UNorm));
    // Put back directly after the upload, before the first assertion that can leave the test, so
    // an early exit cannot leave the device with changed capabilities.
    caps.formatUsage[kFormatRGB_DXT1_UNorm] = savedUsage;
    const std::string text = console.Text();
    const std::string warning = "format is not supported, decompressing texture";
    const size_t first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << text;
    // Searching on from just after the first match proves the warning came once. If there was no
    // match at all, first + 1 wraps round to 0 and the search starts over, again finding nothing,
    // so only the check above fails.
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
    ASSERT_NE(FindTextureGLES(id), nullptr);
    // The record names the format that GL really holds, not the one the caller uploaded, so later
    // format checks, such as those for copies, work on the stored texels.
    EXPECT_EQ(FindTextureGLES(id)->format, kFormatRGBA8_UNorm);

    std::vector<uint8_t> expected(8 * 8 * 4);
    // The expected texels come from the same converter that the upload uses. The test therefore
    // shows that the decoded image reaches the texture whole and in the right places; it says
    // nothing about the decoder itself.
    ConvertImages(kFormatRGB_DXT1_UNorm, bytes.data(), kFormatRGBA8_UNorm, expected.data(), 8, 8, 1);
    m_Device->SetTextureParams(id, PointParams(kTexDim2D, false));
    BindUnit0(id);
    const GLuint program = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler2D tex;\n"
                                                                "void main()\n{\n    FRAG_COLOR = TEX2D(tex, uv);\n}\n");
    SetUniformInt(program, "tex", 0);
    DrawFullScreen(program);
    const std::vector<DevicePixel> pixels = ReadBackBuffer();
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx)
        {
            const uint8_t* texel = &expected[size_t(ty * 8 + tx) * 4];
            // Each texel covers 8x8 pixels, and the offset of 4 reads inside it: texel (2, 1) is
            // pixel (20, 12).
            EXPECT_EQ(pixels[size_t((ty * 8 + 4) * kBackBufferSize + tx * 8 + 4)], (DevicePixel{texel[0], texel[1], texel[2], texel[3]}))
                << tx << "," << ty;
        }
}

// One upload whose description and data disagree. Images are square, so width is the height too,
// and dimension is the numeric TextureDimension, where the test treats 4 as the cube with its six
// faces. The sizeChange is added to the claimed size only; the buffer keeps its real length.
struct RefusedUploadCase
{
    const char* name;
    int dimension;
    int width;
    int mipCount;
    int64_t sizeChange;
    bool nullData;
};

TEST_F(TextureGLESTest, UploadsWhoseLevelsDoNotFitTheDataAreRefused)
{
    const RefusedUploadCase cases[] = {
        {"2D chain one byte short", 2, 16, 5, -1, false},
        {"mip count beyond the chain", 2, 16, 6, 0, false},
        {"cube faces one byte short", 4, 8, 1, -1, false},
        {"no data", 2, 4, 1, 0, true},
    };
    for (const RefusedUploadCase& refused : cases)
    {
        const int faces = refused.dimension == 4 ? 6 : 1;
        // A 16x16 image has only five levels. For the case that asks for six, the data still ends
        // with the real chain, so the mip count alone is what is wrong.
        std::vector<uint8_t> bytes = UniformLevels(refused.width, refused.width, 1, std::min(refused.mipCount, 5), 0, faces);
        const TextureID id = m_Device->CreateTextureID();
        GfxTextureUpload upload = MakeUpload(bytes, refused.width, refused.width, 1, refused.mipCount);
        // The 2D chain has 1364 bytes and claims 1363; the cube has 6 * 256 = 1536 and claims
        // 1535. The sum is made in signed numbers so that -1 subtracts, then goes back to the
        // unsigned field.
        upload.dataSize = uint64_t(int64_t(bytes.size()) + refused.sizeChange);
        upload.imageSize = faces > 1 ? bytes.size() / 6 : 0;
        if (refused.nullData)
            upload.data = nullptr;
        test::LogCapture log;
        // Enters by the function that picks the upload path from the dimension, so a single loop
        // covers both 2D and cube uploads.
        m_Device->UploadTextureForDimension(id, upload, static_cast<TextureDimension>(refused.dimension));
        EXPECT_TRUE(log.Contains("Texture upload refused for texture id " + std::to_string(id) + ":")) << refused.name;
        // A refused upload still leaves a record for the id, so the record has to be there and its
        // contents are what show that nothing was stored.
        const TextureGLES* record = FindTextureGLES(id);
        ASSERT_NE(record, nullptr) << refused.name;
        // Nothing reached the record: it keeps the defaults of a new one.
        EXPECT_EQ(record->width, 1) << refused.name;
        EXPECT_EQ(record->format, kFormatRGBA8_UNorm) << refused.name;
    }
}

TEST_F(TextureGLESTest, CopyTextureChecksRecordsAndFormatGroups)
{
    const std::vector<uint8_t> rgba8 = UniformLevels(8, 8, 1, 1, 3);
    // RGBA32F takes 16 bytes per texel, against 4 for RGBA8. That difference in block size is what
    // the copy has to refuse.
    const std::vector<uint8_t> rgba32f(8 * 8 * 16, 0);
    const TextureID source = m_Device->CreateTextureID(), floatDestination = m_Device->CreateTextureID();
    // The id called missing is handed out but never uploaded to, so no record belongs to it. An id
    // alone does not make a texture.
    const TextureID r32fDestination = m_Device->CreateTextureID(), missing = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(source, MakeUpload(rgba8, 8, 8, 1, 1));
    m_Device->UploadTexture2D(floatDestination, MakeUpload(rgba32f, 8, 8, 1, 1, kFormatRGBA32_SFloat));
    std::vector<uint8_t> r32f(8 * 8 * 4, 0);
    m_Device->UploadTexture2D(r32fDestination, MakeUpload(r32f, 8, 8, 1, 1, kFormatR32_SFloat));
    {
        test::LogCapture log;
        m_Device->CopyTexture(missing, source);
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not "
                                 "created yet?"));
        // Clearing between the calls makes each check see only the messages of the copy just
        // before it.
        log.Clear();
        m_Device->CopyTexture(source, missing);
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture could not find destination GL texture object."));
        log.Clear();
        m_Device->CopyTexture(source, floatDestination);
        // The destination's internal format is looked up from its record, since the record says
        // which format was stored; the text then matches what the device reports rather than what
        // this test asked for.
        const std::string groups = "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=" +
                                   std::to_string(GetGLFormat(kFormatRGBA8_UNorm).internalFormat) + ", blockSize=4 ; dst=" +
                                   std::to_string(GetGLFormat(FindTextureGLES(floatDestination)->format).internalFormat) + ", blockSize=16)";
        EXPECT_TRUE(log.Contains(groups)) << (log.Messages().empty() ? std::string() : log.Messages()[0]);
        log.Clear();
        // RGBA8 and R32F share the four-byte block.
        EXPECT_TRUE(GfxDeviceGLES::CheckCopyTextureFormats(FindTextureGLES(source), FindTextureGLES(r32fDestination)));
        // A copy between formats with blocks of equal size has to be silent: not even a warning
        // may be logged.
        m_Device->CopyTexture(source, r32fDestination);
        EXPECT_TRUE(log.Records().empty());
    }
}

TEST_F(TextureGLESTest, CopiedTextureSamplesTheSourceAtEveryMip)
{
    if (m_Device->GetGLApi().GetCapabilities().copyTextureSupport == 0)
        GTEST_SKIP() << "no image copies at this level";
    const int size = 8, mips = 4;
    const TextureID source = m_Device->CreateTextureID(), destination = m_Device->CreateTextureID();
    // The source has colours 0 to 3 and the destination 6 to 9. With no colour in common, a level
    // that the copy left out would show the destination's old colour.
    const std::vector<uint8_t> from = UniformLevels(size, size, 1, mips, 0), to = UniformLevels(size, size, 1, mips, 6);
    m_Device->UploadTexture2D(source, MakeUpload(from, size, size, 1, mips));
    m_Device->UploadTexture2D(destination, MakeUpload(to, size, size, 1, mips));
    // This form names no element, level or rectangle: the whole mip chain is copied in one call.
    m_Device->CopyTexture(source, destination);
    // Then one element of mip 1 of the other way round leaves mip 1 as the destination's own.
    m_Device->SetTextureParams(destination, PointParams(kTexDim2D, true));
    const GLuint program = BuildLevelProgram();
    SetUniformInt(program, "tex", 0);
    for (int mip = 0; mip < mips; ++mip)
    {
        BindUnit0(destination);
        const float lod = float(mip);
        SetUniformFloats(program, "lod", &lod, 1);
        DrawFullScreen(program);
        ExpectEveryPixel(ColourOfIndex(mip), "mip " + std::to_string(mip));
    }
}

// A texel that differs in every texel, layer and mip, so a misplaced rectangle, a wrong
// layer or a wrong level all show.
DevicePixel RegionTexel(int x, int y, int layer, int mip)
{
    // Red separates the mips, since 50 is no multiple of 3. Green alone can repeat between layers:
    // 75 is row 5 of layer 1 and also row 25 of layer 0. Blue settles it, being 35 for the first
    // and 175 for the second at x = 0.
    return DevicePixel{uint8_t(x * 3 + mip * 50), uint8_t(y * 3 + layer * 60), uint8_t(7 * (x ^ y)), 255};
}

// Packs square RGBA8 images layer by layer, each with its levels from the largest down, the same
// order that UniformLevels uses for faces. A size of 64 with two mips gives one layer of 64x64 and
// then 32x32 texels.
std::vector<uint8_t> RegionLevels(int size, int layers, int mipCount)
{
    std::vector<uint8_t> bytes;
    for (int layer = 0; layer < layers; ++layer)
        for (int mip = 0; mip < mipCount; ++mip)
        {
            const int extent = std::max(size >> mip, 1);
            for (int y = 0; y < extent; ++y)
                for (int x = 0; x < extent; ++x)
                {
                    const DevicePixel texel = RegionTexel(x, y, layer, mip);
                    bytes.insert(bytes.end(), {texel.r, texel.g, texel.b, texel.a});
                }
        }
    return bytes;
}

// The copied rectangle lands at the destination offset, taken from the right layer and level of
// the source; every other destination texel keeps its own colour. The destination is the back
// buffer's size, so each pixel shows one texel.
TEST_F(TextureGLESTest, CopyTextureRegionMovesOneRectangleOfTheChosenElementAndMip)
{
    if (m_Device->GetGLApi().GetCapabilities().copyTextureSupport == 0)
        GTEST_SKIP() << "no image copies at this level";
    struct RegionCase
    {
        const char* name;
        int layers;
        int mips;
        GfxTextureCopyRegion region;
    };
    // Fills in everything but the two texture ids, which exist only once the loop has made the
    // textures of a case.
    auto regionOf = [](uint32_t element, uint32_t mip, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t dx, uint32_t dy) {
        GfxTextureCopyRegion region;
        region.sourceElement = element;
        region.sourceMip = mip;
        region.sourceX = x;
        region.sourceY = y;
        region.width = w;
        region.height = h;
        region.destinationX = dx;
        region.destinationY = dy;
        return region;
    };
    // The first case takes x 5 to 14, y 7 to 12 of a 32x32 level and puts it at (20, 30). The
    // second reads a layer other than the first. The third moves one full row from the bottom of
    // the source to the last row of the destination, so the rectangle touches the edges on both
    // sides.
    const RegionCase cases[] = {
        {"2D mip 1", 1, 2, regionOf(0, 1, 5, 7, 10, 6, 20, 30)},
        {"array layer 2", 3, 1, regionOf(2, 0, 40, 3, 17, 9, 1, 50)},
        {"whole corner", 1, 1, regionOf(0, 0, 0, 0, 64, 1, 0, 63)},
    };
    const int size = kBackBufferSize;
    // This colour has alpha 211, while each texel of the source has alpha 255. An untouched pixel
    // can therefore never be taken for a copied one.
    const DevicePixel keep = ColourOfIndex(4);
    const GLuint program = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler2D tex;\n"
                                                                "void main()\n{\n    FRAG_COLOR = TEX2D(tex, uv);\n}\n");
    SetUniformInt(program, "tex", 0);
    for (const RegionCase& c : cases)
    {
        const TextureID source = m_Device->CreateTextureID(), destination = m_Device->CreateTextureID();
        const std::vector<uint8_t> from = RegionLevels(size, c.layers, c.mips), to = UniformLevels(size, size, 1, 1, 4);
        // An array passes its layer count as the depth; a single layer goes through the 2D upload,
        // so both kinds of source texture are copied from.
        if (c.layers > 1)
            m_Device->UploadTexture2DArray(source, MakeUpload(from, size, size, c.layers, c.mips));
        else
            m_Device->UploadTexture2D(source, MakeUpload(from, size, size, 1, c.mips));
        m_Device->UploadTexture2D(destination, MakeUpload(to, size, size, 1, 1));
        GfxTextureCopyRegion region = c.region;
        region.sourceTexture = source;
        region.destinationTexture = destination;
        {
            // The capture lives only around the copy, so messages from the uploads before it or
            // the draw after it do not count against the copy.
            test::LogCapture log;
            m_Device->CopyTextureRegion(region);
            EXPECT_TRUE(log.Records().empty()) << c.name;
        }
        m_Device->SetTextureParams(destination, PointParams(kTexDim2D, false));
        BindUnit0(destination);
        DrawFullScreen(program);
        const std::vector<DevicePixel> pixels = ReadBackBuffer();
        const int dx = int(region.destinationX), dy = int(region.destinationY);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // The upper bounds are exclusive: a width of 10 at offset 20 covers columns 20 to
                // 29.
                const bool inside = x >= dx && x < dx + int(region.width) && y >= dy && y < dy + int(region.height);
                // Walks from the destination pixel back to its source texel. In the first case
                // pixel (20, 30) comes from texel (5, 7) of mip 1, which is (15 + 50, 21, 7 * 2),
                // or (65, 21, 14).
                const DevicePixel expected =
                    inside ? RegionTexel(x - dx + int(region.sourceX), y - dy + int(region.sourceY), int(region.sourceElement), int(region.sourceMip))
                           : keep;
                ASSERT_EQ(pixels[size_t(y * size + x)], expected) << c.name << " at " << x << "," << y;
            }
        // Each case makes its own pair of textures, so no copied texels carry over from one case
        // to the next.
        m_Device->DeleteTexture(source);
        m_Device->DeleteTexture(destination);
    }
}

// Every copy operation refuses records that are missing or of another block size the same way,
// and copies nothing.
TEST_F(TextureGLESTest, EveryCopyOperationChecksRecordsFirst)
{
    const std::vector<uint8_t> rgba8 = UniformLevels(8, 8, 1, 1, 3), rgba32f(8 * 8 * 16, 0);
    const TextureID source = m_Device->CreateTextureID(), wide = m_Device->CreateTextureID(), missing = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(source, MakeUpload(rgba8, 8, 8, 1, 1));
    m_Device->UploadTexture2D(wide, MakeUpload(rgba32f, 8, 8, 1, 1, kFormatRGBA32_SFloat));
    // The messages are the opening part shared by the operations. They are matched as substrings,
    // so the rest of the logged text, such as formats and block sizes, is left to the test of
    // CopyTexture.
    struct CopyCase
    {
        TextureID from, to;
        const char* message;
    };
    const CopyCase cases[] = {
        {missing, source, "Graphics.CopyTexture could not find source GL texture object."},
        {source, missing, "Graphics.CopyTexture could not find destination GL texture object."},
        {source, wide, "Graphics.CopyTexture can only copy between same texture format groups"},
    };
    for (const CopyCase& c : cases)
    {
        GfxTextureCopyRegion region;
        region.sourceTexture = c.from;
        region.destinationTexture = c.to;
        // A 4x4 rectangle at the origin fits inside the 8x8 textures, so the missing record or the
        // block size is the only ground for refusing it.
        region.width = region.height = 4;
        test::LogCapture log;
        m_Device->CopyTextureElement(c.from, 0, 0, c.to, 0, 0);
        EXPECT_TRUE(log.Contains(c.message)) << "element: " << c.message;
        // Without this the region copy could pass on the message that the element copy had already
        // logged.
        log.Clear();
        m_Device->CopyTextureRegion(region);
        EXPECT_TRUE(log.Contains(c.message)) << "region: " << c.message;
    }
    // A refused copy left the source's texels alone.
    m_Device->SetTextureParams(source, PointParams(kTexDim2D, false));
    BindUnit0(source);
    const GLuint program = BuildLevelProgram();
    SetUniformInt(program, "tex", 0);
    const float lod = 0.0f;
    SetUniformFloats(program, "lod", &lod, 1);
    DrawFullScreen(program);
    // Source was the destination in the first case and the origin in the other two, and it still
    // has its uploaded colour.
    ExpectEveryPixel(ColourOfIndex(3), "source after refused copies");
}

// Compute binds of a texture unit take a sampler object from the packed sampler index, made with
// the without-mips minification row, so a mipmapped texture reads its base level through it; an
// index of 512 or more takes the sampler away again. Binds that SetTextures made on the same unit
// in between are not mistaken for the texture still being there.
TEST_F(TextureGLESTest, ComputeUnitBindsUseSamplerObjectsWithoutMips)
{
    if ((Api().GetCapabilities().shaderCaps & kShaderRequireCompute) == 0)
        GTEST_SKIP() << "sampler objects serve compute only";
    const int size = 16, mips = 5;
    // The other texture has colour 9, which the mip chain does not use, so reading it by mistake
    // would fail on colour.
    const std::vector<uint8_t> bytes = UniformLevels(size, size, 1, mips, 0), otherBytes = UniformLevels(4, 4, 1, 1, 9);
    const TextureID id = m_Device->CreateTextureID(), other = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, MakeUpload(bytes, size, size, 1, mips));
    m_Device->UploadTexture2D(other, MakeUpload(otherBytes, 4, 4, 1, 1));
    m_Device->SetTextureParams(id, PointParams(kTexDim2D, true));
    const GLuint name = FindTextureGLES(id)->name;

    DeviceStateGLES& state = m_Device->GetState();
    const int unit = 2;
    // The packed index holds the filter in its lowest two bits, then two bits each for wrap U, V
    // and W: 2 + 12 + 16 + 0 = 30.
    const int samplerIndex = 2 | (3 << 2) | (1 << 4) | (0 << 6); // trilinear; mirror once, clamp, repeat
    BindTextureUnit(state, name, kTexture2D, unit, samplerIndex);
    // SetTextures puts another texture on the unit and the GL unit moves on.
    GfxTextureBinding binding;
    binding.bindIndex = unit;
    binding.textureId = other;
    m_Device->SetTextures(static_cast<ShaderStage>(1), 1, &binding);
    // Makes another unit the active one, so the next bind has to select unit 2 itself; a bind that
    // trusted the active unit would land on unit 4.
    Api().ActiveTextureUnit(4);
    // The same call as the first one, with the same arguments. If the bind remembered only its own
    // last call it would do nothing here, and the unit would keep the texture that SetTextures put
    // there.
    BindTextureUnit(state, name, kTexture2D, unit, samplerIndex);

    GLApi& api = Api();
    GLint bound = -1, boundSampler = -1;
    // These calls go to GL directly, past the device's cached state, because the question is what
    // GL itself holds on unit 2.
    api.gl.glActiveTexture(0x84C0 + unit);
    api.gl.glGetIntegerv(0x8069 /* GL_TEXTURE_BINDING_2D */, &bound);
    api.gl.glGetIntegerv(0x8919 /* GL_SAMPLER_BINDING */, &boundSampler);
    // Gives GL back the active unit that the cache believes in. Otherwise the next cached bind
    // would go to the wrong unit.
    api.gl.glActiveTexture(0x84C0 + GLenum(api.activeTextureUnit));
    EXPECT_EQ(GLuint(bound), name);
    // Sampler objects are kept in a table under their packed index, so the object to expect on the
    // unit is found by that same index.
    const GLuint sampler = state.samplers[samplerIndex];
    ASSERT_NE(sampler, 0u);
    EXPECT_EQ(GLuint(boundSampler), sampler);
    using GetSamplerParameterFunction = void (*)(GLuint, GLenum, GLint*);
    // The query is fetched from SDL, as only this test needs it, and it asserts that the pointer
    // was found before calling it.
    const auto getSamplerParameter = reinterpret_cast<GetSamplerParameterFunction>(SDL_GL_GetProcAddress("glGetSamplerParameteriv"));
    ASSERT_NE(getSamplerParameter, nullptr);
    struct SamplerRow
    {
        GLenum parameter;
        GLint expected;
    };
    // The index asks for trilinear filtering, yet the minification filter is expected to be plain
    // linear, because the sampler objects are made without mips. The three wraps differ from each
    // other, so a mix-up between axes would show.
    const SamplerRow rows[] = {
        {0x2801 /* MIN_FILTER */, 0x2601 /* GL_LINEAR */},
        {0x2800 /* MAG_FILTER */, 0x2601},
        {0x2802 /* WRAP_S */, api.GetCapabilities().hasMirrorOnce ? 0x8743 /* MIRROR_CLAMP_TO_EDGE */ : 0x8370 /* MIRRORED_REPEAT */},
        {0x2803 /* WRAP_T */, 0x812F /* CLAMP_TO_EDGE */},
        {0x8072 /* WRAP_R */, 0x2901 /* REPEAT */},
    };
    for (const SamplerRow& row : rows)
    {
        GLint value = -1;
        getSamplerParameter(sampler, row.parameter, &value);
        EXPECT_EQ(value, row.expected) << std::hex << row.parameter;
    }

    // Level 3 asked for: the sampler object reads the base level, the texture's own state level 3.
    const GLuint program = BuildLevelProgram();
    // The program reads the texture from unit 2, where the binds went, rather than from unit 0 as
    // in the other tests.
    SetUniformInt(program, "tex", unit);
    const float lod = 3.0f;
    SetUniformFloats(program, "lod", &lod, 1);
    DrawFullScreen(program);
    ExpectEveryPixel(ColourOfIndex(0), "through the sampler object");
    // An index equal to the count is the first one outside the table and stands for no sampler
    // object. GL then uses the texture's own parameters, which were set with mips, so the same
    // draw now reaches level 3.
    BindTextureUnit(state, name, kTexture2D, unit, kSamplerObjectCount);
    DrawFullScreen(program);
    ExpectEveryPixel(ColourOfIndex(3), "through the texture's own state");
}

// What a texture-update plug-in saw at each event, and the pixels it hands over.
struct PluginUpdateSpy
{
    // The members are static because the plug-in interface takes a plain function pointer, which
    // cannot carry an object. They last from one call to the next, so the test clears them before
    // each use.
    static inline std::vector<int> events;
    static inline std::vector<PluginTextureUpdateParams> seen;
    static inline std::vector<uint8_t> pixels;
    static inline bool supplies = true;

    // Records the event, then the parameters, and only then answers. The order matters: the copy
    // in seen keeps the data pointer as the device passed it in, before this function sets it.
    static void Callback(int eventId, void* data)
    {
        PluginTextureUpdateParams& params = *static_cast<PluginTextureUpdateParams*>(data);
        events.push_back(eventId);
        seen.push_back(params);
        // Only the begin event hands over pixels. They live in the static vector, so the pointer
        // is still good when the callback has returned and the device reads from it.
        if (eventId == kPluginTextureUpdateBegin && supplies)
            params.texData = pixels.data();
    }
};

// The plug-in is told the texture's size, format and bytes per pixel with no data pointer; the
// pixels it points at replace mip 0, and a plug-in that points at nothing changes nothing.
TEST_F(TextureGLESTest, PluginTextureUpdateUploadsWhatTheCallbackSupplies)
{
    const int size = kBackBufferSize;
    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> before = UniformLevels(size, size, 1, 1, 2);
    m_Device->UploadTexture2D(id, MakeUpload(before, size, size, 1, 1));
    m_Device->SetTextureParams(id, PointParams(kTexDim2D, false));
    PluginUpdateSpy::pixels = RegionLevels(size, 1, 1);
    const GLuint program = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler2D tex;\n"
                                                                "void main()\n{\n    FRAG_COLOR = TEX2D(tex, uv);\n}\n");
    SetUniformInt(program, "tex", 0);
    // The pass without pixels comes first, while the texture still has its uploaded colour; after
    // the supplying pass an update that did nothing could not be told from one that repeated the
    // old pixels.
    for (bool supplies : {false, true})
    {
        PluginUpdateSpy::events.clear();
        PluginUpdateSpy::seen.clear();
        PluginUpdateSpy::supplies = supplies;
        m_Device->IssuePluginCustomTextureUpdate(&PluginUpdateSpy::Callback, id, 0xBEEF);
        // Each update calls back exactly twice, begin and then end. It is an assertion that stops
        // the test because the code after it reads the first stored parameters, which would not
        // exist if no callback had come.
        ASSERT_EQ(PluginUpdateSpy::events, (std::vector<int>{7, 8}));
        const PluginTextureUpdateParams& begin = PluginUpdateSpy::seen[0];
        EXPECT_EQ(begin.texData, nullptr);
        // The caller's value comes through unchanged, so a plug-in can use it to tell its textures
        // apart.
        EXPECT_EQ(begin.userData, 0xBEEFu);
        EXPECT_EQ(begin.textureID, id);
        EXPECT_EQ(begin.format, int32_t(kFormatRGBA8_UNorm));
        EXPECT_EQ(begin.width, uint32_t(size));
        EXPECT_EQ(begin.height, uint32_t(size));
        EXPECT_EQ(begin.bytesPerPixel, 4u);

        BindUnit0(id);
        DrawFullScreen(program);
        const std::vector<DevicePixel> pixels = ReadBackBuffer();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(pixels[size_t(y * size + x)], supplies ? RegionTexel(x, y, 0, 0) : ColourOfIndex(2))
                    << (supplies ? "supplied" : "not supplied") << " at " << x << "," << y;
    }
    // An id without a record never reaches the plug-in.
    PluginUpdateSpy::events.clear();
    // The id is freshly made and has had no upload or parameters, so there is no size or format to
    // tell the plug-in about.
    m_Device->IssuePluginCustomTextureUpdate(&PluginUpdateSpy::Callback, m_Device->CreateTextureID(), 1);
    EXPECT_TRUE(PluginUpdateSpy::events.empty());
}

TEST_F(TextureGLESTest, DeleteTextureUnbindsEveryUnitAndForgetsTheRecord)
{
    const std::vector<uint8_t> bytes = UniformLevels(4, 4, 1, 1, 0);
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, MakeUpload(bytes, 4, 4, 1, 1));
    const GLuint name = FindTextureGLES(id)->name;
    GfxTextureBinding bindings[2];
    // One texture on two units that are not neighbours, so clearing just the first unit found, or
    // only the active one, would fail.
    bindings[0].bindIndex = 0;
    bindings[0].textureId = id;
    bindings[1].bindIndex = 5;
    bindings[1].textureId = id;
    m_Device->SetTextures(static_cast<ShaderStage>(2), 2, bindings);
    GLApi& api = Api();
    // Unit 3 holds neither binding. Deletion has to visit units 0 and 5 and come back, leaving the
    // active unit as the caller had it.
    api.ActiveTextureUnit(3);
    m_Device->DeleteTexture(id);
    EXPECT_EQ(FindTextureGLES(id), nullptr);
    EXPECT_EQ(api.textureUnits[0].texture, 0u);
    EXPECT_EQ(api.textureUnits[5].texture, 0u);
    EXPECT_EQ(api.activeTextureUnit, 3);
    GLint bound = -1;
    // The cache was checked above; this asks GL for the same fact. Both have to agree, or a later
    // bind might be skipped as already done. Unit 3 is then made active again, to match the cache.
    api.gl.glActiveTexture(0x84C0 + 5);
    api.gl.glGetIntegerv(0x8069 /* GL_TEXTURE_BINDING_2D */, &bound);
    api.gl.glActiveTexture(0x84C0 + 3);
    EXPECT_EQ(bound, 0);
    using IsTextureFunction = GLboolean (*)(GLuint);
    const auto isTexture = reinterpret_cast<IsTextureFunction>(SDL_GL_GetProcAddress("glIsTexture"));
    // GL answers zero for a name that has been deleted, so this shows the GL object is gone and
    // not just its record.
    EXPECT_EQ(isTexture(name), 0);
    // A second deletion and an id without a record change nothing.
    m_Device->DeleteTexture(id);
    m_Device->DeleteTexture(0);
}

// The texture id map is the whole process's: the device's tear-down frees the records it made and
// deletes the GL textures it created, and nothing else. A texture registered from outside (made
// in a context sharing the device's) keeps its GL name, another device's record stays in the map
// untouched, and a name two of the device's records share (an aliased surface) is deleted once.
TEST_F(TextureGLESTest, TearDownDeletesOnlyWhatTheDeviceMade)
{
    using IsTextureFunction = GLboolean (*)(GLuint);
    const auto isTexture = reinterpret_cast<IsTextureFunction>(SDL_GL_GetProcAddress("glIsTexture"));
    GLContext* master = GetMasterGraphicsContext();
    // Sharing is switched on for this one context and off again at once, so contexts created later
    // do not share by accident. The device's context has to be current when the new one is made,
    // since that is the one it shares with.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext outside = SDL_GL_CreateContext(m_Window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(outside, nullptr) << SDL_GetError();
    // Creating a context also makes it current in SDL, so the device's own context has to be
    // brought back before the device makes any more GL calls.
    master->Activate();

    // The device's counts go away with it: its textures are counted here from now on.
    GfxDeviceObjectCounts counts;
    GLApi& api = Api();
    // The counts are a local object of the test, declared before the tear-down, so they can still
    // be read when the device is gone. They are set before the first upload, so that its texture
    // is counted.
    api.SetObjectCounts(&counts);
    const std::vector<uint8_t> bytes = UniformLevels(4, 4, 1, 1, 0);
    const TextureID own = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(own, MakeUpload(bytes, 4, 4, 1, 1));
    const GLuint ownName = FindTextureGLES(own)->name;
    const TextureID sharing = m_Device->CreateTextureID();
    // Passing the device's own record list makes this record one of the device's, so the tear-down
    // has to take it along. It is then pointed at the GL name of the first texture by hand.
    TextureGLES* sharingRecord = FindOrCreateTextureGLES(&api.GetTextureRecords(), sharing);
    ASSERT_NE(sharingRecord, nullptr);
    sharingRecord->name = ownName;

    GLuint outsideNames[2] = {0, 0};
    api.gl.glGenTextures(2, outsideNames);
    // A generated name becomes a texture only once it has been bound. Without these binds
    // glIsTexture would answer zero for both names at the end, even if nobody had deleted them.
    for (GLuint name : outsideNames)
        api.gl.glBindTexture(kTexture2D, name);
    api.gl.glBindTexture(kTexture2D, 0);
    const TextureID native = m_Device->CreateTextureID();
    m_Device->RegisterNativeTexture(native, reinterpret_cast<void*>(uintptr_t(outsideNames[0])));
    ASSERT_NE(FindTextureGLES(native), nullptr);
    // This record is made by the test and is put straight into the map, never into the device's
    // list. It plays the part of a record from another device, and the test has to free it itself.
    TextureGLES* foreign = MORIX_NEW(TextureGLES, kMemGfxDevice);
    foreign->name = outsideNames[1];
    foreign->width = 7;
    const TextureID foreignId = m_Device->CreateTextureID();
    TextureIdMap* map = GetTextureIdMap();
    {
        // Changing the map needs its lock, because another thread may look records up at the same
        // time.
        MutexLock lock(map->GetMutex());
        ASSERT_NE(map->Insert(foreignId, foreign), nullptr);
    }
    const uint64_t liveBefore = map->GetLiveCount();

    DestroyLevelDevice();
    // The device's context is gone, so the names are queried from the outside context. Objects
    // shared between contexts live on while one of them does, which is how the two outside
    // textures can still be asked for.
    ASSERT_TRUE(SDL_GL_MakeCurrent(m_Window, outside) == 0) << SDL_GetError();
    EXPECT_EQ(map->Find(own), nullptr);
    EXPECT_EQ(map->Find(sharing), nullptr);
    EXPECT_EQ(map->Find(native), nullptr) << "the device's record of a native texture goes";
    // The three are own, sharing and native; the foreign record is counted both before and after.
    EXPECT_EQ(map->GetLiveCount(), liveBefore - 3);
    EXPECT_EQ(isTexture(ownName), 0);
    EXPECT_EQ(counts.Live(GfxDeviceObjectKind::Texture), 0) << "a shared name is deleted once";
    EXPECT_NE(isTexture(outsideNames[0]), 0) << "a native texture is not the device's to delete";
    EXPECT_NE(isTexture(outsideNames[1]), 0) << "another device's texture is not this one's";
    ASSERT_EQ(map->Find(foreignId), foreign) << "another device's record stays";
    EXPECT_EQ(foreign->width, 7);

    {
        // The record leaves the map before its memory is freed, so a lookup can never return a
        // pointer to freed memory.
        MutexLock lock(map->GetMutex());
        map->Erase(foreignId);
    }
    MORIX_DELETE(foreign, kMemGfxDevice);
    using DeleteTexturesFunction = void (*)(GLsizei, const GLuint*);
    // The outside textures belong to the test, which deletes them while a context that shares them
    // is still current.
    reinterpret_cast<DeleteTexturesFunction>(SDL_GL_GetProcAddress("glDeleteTextures"))(2, outsideNames);
    // Switches back to the fixture's context first, so the outside context is not the current one
    // when it is deleted.
    SDL_GL_MakeCurrent(m_FixtureWindow, m_FixtureContext);
    SDL_GL_DeleteContext(outside);
}

// A device whose context went before it (another device's tear-down took the master context)
// cannot delete its GL names, but its records still leave the shared map: a later device must
// not find records of names from a context that is gone.
TEST_F(TextureGLESTest, TearDownWithoutItsContextStillTakesItsRecordsOutOfTheMap)
{
    const std::vector<uint8_t> bytes = UniformLevels(4, 4, 1, 1, 0);
    const TextureID own = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(own, MakeUpload(bytes, 4, 4, 1, 1));
    // This id gets parameters but no upload, and the assertions below show it has a record all the
    // same. Tear-down has to remove both kinds.
    const TextureID named = m_Device->CreateTextureID();
    m_Device->SetTextureParams(named, PointParams(kTexDim2D, false));
    TextureIdMap* map = GetTextureIdMap();
    ASSERT_NE(map->Find(own), nullptr);
    ASSERT_NE(map->Find(named), nullptr);
    const uint64_t liveBefore = map->GetLiveCount();

    // The order is the point of the test: the context goes first and the device second, so the
    // device tears down with no context to make GL calls in.
    DestroyMasterGraphicsContext();
    DestroyLevelDevice();
    EXPECT_EQ(map->Find(own), nullptr);
    EXPECT_EQ(map->Find(named), nullptr);
    EXPECT_EQ(map->GetLiveCount(), liveBefore - 2);
}

// The sampler parameters a GL texture holds, read from GL itself.
struct SamplerReadBack
{
    // Zero is none of the values expected in these tests, so the result for an id without a record
    // fails the comparison instead of matching by chance.
    GLint minFilter = 0, magFilter = 0, wrapS = 0;
    bool operator==(const SamplerReadBack&) const = default;
};

constexpr GLint kNearest = 0x2600, kLinear = 0x2601, kRepeat = 0x2901, kClampToEdge = 0x812F;

// Counts the texture-parameter calls that reach GL while it lives.
class TexParameterCounter
{
public:
    // Copies the device's whole function table, then replaces two entries with versions that count
    // and pass the call on. The copy has to be taken first: forwarding through the changed table
    // would make a hook call itself.
    explicit TexParameterCounter(GLApi& api) : m_Api(api), m_Saved(api.gl)
    {
        s_Real = &m_Saved;
        s_Calls = 0;
        // GL's entries are plain function pointers, so the lambda cannot capture anything, and the
        // count and the real table are static. For that reason only one counter may live at a
        // time.
        api.gl.glTexParameteri = [](GLenum target, GLenum name, GLint value) {
            ++s_Calls;
            s_Real->glTexParameteri(target, name, value);
        };
        api.gl.glTexParameterf = [](GLenum target, GLenum name, GLfloat value) {
            ++s_Calls;
            s_Real->glTexParameterf(target, name, value);
        };
    }
    // Puts the whole table back, not just the two entries, so other changes made to it while the
    // counter lived are lost as well.
    ~TexParameterCounter() { m_Api.gl = m_Saved; }
    // Reading the count also sets it to zero, so the next reading covers only the calls made after
    // this one.
    static int Take() { return std::exchange(s_Calls, 0); }

private:
    GLApi& m_Api;
    GLFunctions m_Saved;
    static inline const GLFunctions* s_Real = nullptr;
    static inline int s_Calls = 0;
};

class TextureSamplerCacheTest : public TextureGLESTest
{
protected:
    // Asks GL for the texture's filters and horizontal wrap, so the tests compare against what GL
    // holds and not against the device's cache. An id without a record gives all zeros.
    SamplerReadBack ReadSampler(TextureID id)
    {
        const TextureGLES* record = FindTextureGLES(id);
        SamplerReadBack read;
        if (record == nullptr)
            return read;
        // The bind goes through the cached path, so the device still knows what is on unit 0 after
        // the query.
        Api().BindTextureOnUnit(0, record->name, record->target);
        Api().gl.glGetTexParameteriv(record->target, 0x2801 /* GL_TEXTURE_MIN_FILTER */, &read.minFilter);
        Api().gl.glGetTexParameteriv(record->target, 0x2800 /* GL_TEXTURE_MAG_FILTER */, &read.magFilter);
        Api().gl.glGetTexParameteriv(record->target, 0x2802 /* GL_TEXTURE_WRAP_S */, &read.wrapS);
        return read;
    }
    TextureID MakeTexture(int size = 4)
    {
        const std::vector<uint8_t> bytes = UniformLevels(size, size, 1, 1, 0);
        const TextureID id = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(id, MakeUpload(bytes, size, size, 1, 1));
        return id;
    }
    // Filter 0 is expected to read back as nearest and 1 as linear; wrap 0 as repeat and 1 as
    // clamp to edge. There are no mips, so minification and magnification give the same value.
    static GfxTextureParams Params(int filter, int wrap)
    {
        GfxTextureParams params = PointParams(kTexDim2D, false, wrap);
        params.filterMode = filter;
        return params;
    }
};

// Settings the texture already has send nothing; a change sends the parameters it changes,
// and GL holds what was asked for after every step.
TEST_F(TextureSamplerCacheTest, OnlyChangedParametersReachGL)
{
    const TextureID id = MakeTexture();
    // A wrap mode is sent for each axis the context knows, so the third one counts wherever 3D
    // textures exist, even though the texture here is 2D.
    const int wrapCalls = Api().GetCapabilities().has3DTexture ? 3 : 2;
    struct Step
    {
        int filter, wrap;
        int calls; // -1: the first apply, every parameter the context has
        SamplerReadBack expected;
    };
    // A filter change costs two calls, one for minification and one for magnification. The last
    // step changes filter and wrap together and so expects 2 + 3 = 5 calls where 3D textures
    // exist. Repeated settings expect none.
    const Step steps[] = {
        {0, 1, -1, {kNearest, kNearest, kClampToEdge}}, {0, 1, 0, {kNearest, kNearest, kClampToEdge}},
        {1, 1, 2, {kLinear, kLinear, kClampToEdge}},    {1, 0, wrapCalls, {kLinear, kLinear, kRepeat}},
        {1, 0, 0, {kLinear, kLinear, kRepeat}},         {0, 1, 2 + wrapCalls, {kNearest, kNearest, kClampToEdge}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        {
            // The counter is confined to this inner block, so the real function table is back in
            // place before GL is queried for the result.
            TexParameterCounter counter(Api());
            m_Device->SetTextureParams(id, Params(steps[i].filter, steps[i].wrap));
            const int calls = TexParameterCounter::Take();
            // How many parameters the first apply sends depends on the context, so only a lower
            // bound is checked: two filters and at least two wraps.
            if (steps[i].calls < 0)
                EXPECT_GE(calls, 4) << "step " << i;
            else
                EXPECT_EQ(calls, steps[i].calls) << "step " << i;
        }
        EXPECT_EQ(ReadSampler(id), steps[i].expected) << "step " << i;
    }
}

// Whatever may have changed a texture's parameters behind the cache makes the next settings
// reach GL whole: a state invalidation after outside GL work, a texture deleted and its GL
// name handed to a new one, storage made again by an upload of another size, and a second id
// naming the same GL texture.
TEST_F(TextureSamplerCacheTest, SettingsReachGLAgainWhereTheTextureMayHoldOthers)
{
    // Each case applies settings, disturbs the texture and then applies the very same settings
    // again. A cache that still believed in them would send nothing, and GL would keep the
    // disturbed values.
    struct Case
    {
        const char* what;
        int filter;
        // Changes the texture behind the cache; answers the id to apply the same settings to.
        std::function<TextureID(TextureID)> disturb;
    };
    const Case cases[] = {
        {"a state invalidation after outside GL work", 0,
         [this](TextureID id) {
             const TextureGLES* record = FindTextureGLES(id);
             // The texture has to be bound before the raw calls that follow, since they act on
             // whatever is bound to the target of the active unit.
             Api().BindTextureOnUnit(0, record->name, record->target);
             Api().gl.glTexParameteri(record->target, 0x2801, kLinear);
             Api().gl.glTexParameteri(record->target, 0x2800, kLinear);
             // Tells the device that GL was changed outside it. The linear filters set just above
             // would otherwise stay, because the cache still says nearest.
             m_Device->InvalidateState();
             return id;
         }},
        {"a deleted texture's GL name given to a new one", 0,
         [this](TextureID id) {
             // The name is read before the deletion, because the record that holds it goes away
             // with the texture.
             const GLuint name = FindTextureGLES(id)->name;
             m_Device->DeleteTexture(id);
             // A record with a GL name of GL's defaults, made without storage.
             const TextureID next = m_Device->CreateTextureID();
             // The case means something only if the driver gives the same name out again, so that
             // is checked first. The new texture has GL's defaults, which repeat and filter
             // linearly when magnifying, while settings remembered under the old name would say
             // nearest and clamp.
             EXPECT_EQ(GetOrCreateTexture(Api(), kTexture2D, next)->name, name) << "the driver did not hand the name out again";
             return next;
         }},
        {"storage made again by an upload of another size", 1,
         [this](TextureID id) {
             // The first texture was 4x4, so an 8x8 upload cannot keep its storage as it was.
             const std::vector<uint8_t> bytes = UniformLevels(8, 8, 1, 1, 3);
             m_Device->UploadTexture2D(id, MakeUpload(bytes, 8, 8, 1, 1));
             return id;
         }},
        {"a second id naming the same GL texture", 0,
         [this](TextureID id) {
             const TextureID alias = m_Device->CreateTextureID();
             m_Device->RegisterNativeTexture(alias, reinterpret_cast<void*>(uintptr_t(FindTextureGLES(id)->name)));
             // Linear and repeat reach the shared GL texture through the alias. The first id's own
             // remembered settings, nearest and clamp, are now out of date although nobody touched
             // that id.
             m_Device->SetTextureParams(alias, Params(1, 0));
             return id;
         }},
    };
    for (const Case& c : cases)
    {
        const TextureID id = MakeTexture();
        const GfxTextureParams settings = Params(c.filter, 1);
        const GLint filter = c.filter == 0 ? kNearest : kLinear;
        m_Device->SetTextureParams(id, settings);
        EXPECT_EQ(ReadSampler(id), (SamplerReadBack{filter, filter, kClampToEdge})) << c.what << ", before";
        // The id to go on with may be another one than before, as when the texture was deleted and
        // a new one took its name.
        const TextureID target = c.disturb(id);
        m_Device->SetTextureParams(target, settings);
        EXPECT_EQ(ReadSampler(target), (SamplerReadBack{filter, filter, kClampToEdge})) << c.what;
        m_Device->DeleteTexture(target);
    }
}

TEST_F(TextureGLESTest, SetTexturesWithoutARecordBindsTextureZero)
{
    const std::vector<uint8_t> bytes = UniformLevels(4, 4, 1, 1, 0);
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, MakeUpload(bytes, 4, 4, 1, 1));
    GfxTextureBinding binding;
    binding.bindIndex = 2;
    binding.textureId = id;
    m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
    EXPECT_EQ(Api().textureUnits[2].texture, FindTextureGLES(id)->name);
    // A fresh id without a record: binding it has to clear the unit, or a draw would go on
    // sampling the texture that was bound there before.
    binding.textureId = m_Device->CreateTextureID();
    m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
    EXPECT_EQ(Api().textureUnits[2].texture, 0u);
    // With no record there is no target to take, so the unit is expected to show the 2D target.
    EXPECT_EQ(Api().textureUnits[2].target, kTexture2D);
}

TEST_F(TextureGLESTest, BlockFormatStorageDropsTheMipsBelowABlock)
{
    // Nine levels take 256 down to 1, and DXT1 works in 4x4 blocks. The 2x2 and 1x1 levels lie
    // below a block, which leaves 7. The count never falls below one, as the cases with one and
    // two levels show. These checks need no driver support, so they come before the skip.
    EXPECT_EQ(GLApi::StorageLevelCount(kFormatRGB_DXT1_UNorm, 9), 7);
    EXPECT_EQ(GLApi::StorageLevelCount(kFormatRGBA8_UNorm, 9), 9);
    EXPECT_EQ(GLApi::StorageLevelCount(kFormatRGB_DXT1_UNorm, 1), 1);
    EXPECT_EQ(GLApi::StorageLevelCount(kFormatRGB_DXT1_UNorm, 2), 1);
    GLApi& api = Api();
    if (!api.GetCapabilities().hasMipMaxLevel || !api.GetCapabilities().IsFormatSupportedForSampling(kFormatRGB_DXT1_UNorm, kFormatWithoutFallback))
        GTEST_SKIP() << "no maximum level or no DXT1 at this level";
    for (const auto& [format, levels] : {std::pair{kFormatRGB_DXT1_UNorm, 7}, std::pair{kFormatRGBA8_UNorm, 9}})
    {
        GLuint texture = api.CreateTexture(kTexture2D, format, 9, 1, 256, 256, 1);
        api.BindTextureOnUnit(0, texture, kTexture2D);
        GLint maxLevel = -1;
        api.gl.glGetTexParameteriv(kTexture2D, kTextureMaxLevel, &maxLevel);
        // The maximum level is an index counted from 0, so 7 levels give 6 and 9 levels give 8. It
        // keeps GL from expecting the dropped levels when it decides whether the texture is
        // complete.
        EXPECT_EQ(maxLevel, levels - 1) << "format " << int(format);
        // Storage made twice leaves the immutable texture alone.
        EXPECT_EQ(api.AllocateTexture(texture, kTexture2D, format, 9, 1, 256, 256, 1), levels);
        api.DeleteTexture(texture);
        // The name is passed by reference and is overwritten on deletion, so the caller cannot go
        // on using the old number.
        EXPECT_EQ(texture, kGLDeletedName);
    }
}

// The upload size check on its own: every face and level must lie inside the data.
struct UploadSizeCase
{
    const char* name;
    // The fields in order are format, width, height, depth, mip count, face count and the distance
    // between faces in bytes, where 0 is given for a single image.
    TextureUploadLayout layout;
    uint64_t expected;
};

TEST(TextureUploadSize, CountsEveryFaceAndLevelOrRefusesTheLayout)
{
    // The expected size is where the last byte ends, and 0 means refused. For the cube, five
    // distances of 100 plus the last face's own 20 bytes give 520, so no padding is asked for
    // after it. DXT1 levels smaller than a block still take a full one: 8 * 7 = 56. In the last
    // case five times the distance no longer fits in 64 bits, and it must be refused instead of
    // wrapping to a small size.
    const UploadSizeCase cases[] = {
        {"RGBA8 16x16 chain", {kFormatRGBA8_UNorm, 16, 16, 1, 5, 1, 0}, 4 * (256 + 64 + 16 + 4 + 1)},
        {"cube faces apart", {kFormatRGBA8_UNorm, 2, 2, 1, 2, 6, 100}, 5 * 100 + 4 * (4 + 1)},
        {"DXT1 8x8 to 1x1", {kFormatRGB_DXT1_UNorm, 8, 8, 1, 4, 1, 0}, 8 * (4 + 1 + 1 + 1)},
        {"3D levels halve their depth", {kFormatR8_UNorm, 4, 4, 4, 3, 1, 0}, 64 + 8 + 1},
        {"mips beyond the chain", {kFormatRGBA8_UNorm, 4, 4, 1, 4, 1, 0}, 0},
        {"zero width", {kFormatRGBA8_UNorm, 0, 4, 1, 1, 1, 0}, 0},
        {"no format", {kFormatNone, 4, 4, 1, 1, 1, 0}, 0},
        {"no faces", {kFormatRGBA8_UNorm, 4, 4, 1, 1, 0, 0}, 0},
        {"face distance overflows", {kFormatRGBA8_UNorm, 4, 4, 1, 1, 6, ~0ull / 2}, 0},
    };
    for (const UploadSizeCase& c : cases)
        EXPECT_EQ(ComputeTextureUploadSize(c.layout), c.expected) << c.name;
}

// Records are inserted by the thread that owns the device while another thread looks them up
// under the map's lock (threading mode 2's main thread); erasure takes the lock too.
TEST(TextureGLESRecords, LookupsFromAnotherThreadUnderTheLockSeeWholeRecords)
{
    // There is no device in this test, so it makes the map itself. That has to happen before the
    // reader starts, and the map may go only after the reader has ended.
    CreateTextureIdMap();
    constexpr TextureID kCount = 300;
    std::thread reader([] {
        // Many passes give the reader a chance to meet the map at different stages of filling. An
        // id not inserted yet is simply not found; one that is found must already have its default
        // format, so a half-made record would fail.
        for (int pass = 0; pass < 50; ++pass)
            for (TextureID id = 1; id <= kCount; ++id)
                if (const TextureGLES* record = FindTextureGLESLocked(id))
                {
                    ASSERT_EQ(record->format, 8);
                }
    });
    for (TextureID id = 1; id <= kCount; ++id)
    {
        // With no record list given, the record belongs to no device, so the test erases it itself
        // at the end.
        TextureGLES* record = FindOrCreateTextureGLES(nullptr, id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, 0u);
        EXPECT_EQ(record->writeStamp, 0u);
        EXPECT_EQ(record->target, 0x0DE1u);
        // All four start at 1, so their product is 1.
        EXPECT_EQ(record->width * record->height * record->depth * record->mipCount, 1);
        EXPECT_EQ(record->viewName, 0u);
        // Asking for the same id again returns the same record rather than a second one.
        EXPECT_EQ(FindOrCreateTextureGLES(nullptr, id), record);
    }
    // The reader uses a record after the lookup has returned it, so erasing may begin only when
    // the thread has finished.
    reader.join();
    for (TextureID id = 1; id <= kCount; ++id)
        EraseTextureGLES(id);
    EXPECT_EQ(FindTextureGLES(1), nullptr);
    EXPECT_EQ(GetTextureIdMap()->GetLiveCount(), 0u);
    DestroyTextureIdMap();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
