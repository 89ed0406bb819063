/*
 * Builds the engine's shared built-in textures on a recording test device, then checks their
 * pixels, sampler settings, uploads and the places that refer to them. A test sets device
 * capabilities, random state or property records first and then initialises, because
 * initialisation reads them and does nothing on a second call. Pixels are read back from the
 * textures' own image data and compared with constants or with formulas worked out in the test. To
 * build the table again under other conditions, a test must destroy the textures first. The table,
 * the default records and the rotation generator are shared state, which is why tear-down and some
 * tests put them back.
 */
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class BuiltinTexturesTest : public test::TextureTest
{
protected:
    // The order matters: the textures and the record that names one of them go first, while the
    // base fixture, which holds the device they were uploaded to, is still set up.
    void TearDown() override
    {
        DestroyBuiltins();
        // Destroying the built-ins leaves the multisampled 2D record holding its old texture id.
        // Writing 0 here keeps that id from reaching the next test.
        SetDefaultTextureForDimension(kTexDim2D, true, 0);
        test::TextureTest::TearDown();
    }
    // The table never deletes its textures: the test does, once each.
    void DestroyBuiltins()
    {
        test::DestroyBuiltinTextures();
    }
    // The cast is unchecked and gives null for an empty slot. Cube slots 4 and 17 are read through
    // it as well, with the face passed to MipBytes as the image index. Volume and array textures
    // are cast to their own types in the tests that make them.
    static Texture2D* Slot2D(int32_t slot) { return static_cast<Texture2D*>(GetBuiltinTexture(slot)); }
    // The bytes of one mip of one image, read where the image data keeps them (cube faces
    // one after the other, each with its mips).
    static std::vector<uint8_t> MipBytes(const Texture2D& texture, int32_t mip, int32_t image = 0)
    {
        // Missing data is recorded with EXPECT and then guarded by hand, since a fatal gtest
        // assertion can't be used in a function that returns a value. Callers get an empty vector
        // and have to check its size before they index it.
        const TextureImageData* data = texture.GetImageData();
        EXPECT_TRUE(data != nullptr && data->GetData() != nullptr);
        if (data == nullptr || data->GetData() == nullptr)
            return {};
        // A level never shrinks below one texel per side. For the 4 × 4 red texture, mip 2 is 4 >>
        // 2 = 1 texel wide and high, so 4 bytes come back.
        const int32_t width = std::max(data->GetWidth() >> mip, 1);
        const int32_t height = std::max(data->GetHeight() >> mip, 1);
        // The image offset is multiplied in 64 bits and selects the image first; the mip offset
        // then counts from the start of that image.
        const uint8_t* start = data->GetData() + data->GetImageSize() * uint64_t(image) + data->GetMipOffset(mip);
        return std::vector<uint8_t>(start, start + size_t(width) * height * GetBytesPerPixel(data->GetFormat()));
    }
    static uint16_t Word(const std::vector<uint8_t>& bytes, size_t index)
    {
        // Copying the two bytes avoids reading a byte buffer through a uint16_t pointer. The index
        // counts 16-bit texels, not bytes, and is not checked, so callers assert the buffer size
        // beforehand. The value is taken in the byte order of the machine.
        uint16_t value;
        std::memcpy(&value, bytes.data() + index * 2, 2);
        return value;
    }
};

TEST_F(BuiltinTexturesTest, SlotsHoldTheirNamedTexturesWithTheirSizesFormatsAndSamplerSettings)
{
    InitializeBuiltinTextures();
    struct Case
    {
        int32_t slot;
        const char* name;
        int32_t width;
        int32_t height;
        TextureFormat format;
        TextureDimension dimension;
        int32_t colorSpace;
        bool clamp;
        int32_t filterMode;
        int32_t mipCount;
        // Compared as a plain number. The two values used below, 125 and 61, differ in one bit,
        // 64.
        uint32_t hideFlags;
    };
    constexpr int32_t kSRGB = kTexColorSpaceSRGB;
    constexpr int32_t kLin = kTexColorSpaceLinear;
    // The slots missing from these rows are ones this fixture leaves empty or ones covered by the
    // volume and array tests. The numbers are written out instead of the named constants, so a
    // reordering of the slots shows up here.
    const Case cases[] = {
        {2, "MorixDefault2D", 16, 16, kTexFormatRGBA32, kTexDim2D, kSRGB, false, kTexFilterBilinear, 1, 125},
        {4, "MorixDefaultCube", 1, 1, kTexFormatRGBA32, kTexDimCube, kSRGB, true, kTexFilterBilinear, 1, 61},
        {7, "MorixNHxRoughness", 256, 64, kTexFormatAlpha16, kTexDim2D, kLin, true, kTexFilterBilinear, 1, 125},
        {8, "MorixGrayscaleRamp", 256, 2, kTexFormatRGBA32, kTexDim2D, kLin, true, kTexFilterBilinear, 1, 125},
        {9, "MorixGrey", 4, 4, kTexFormatRGBA32, kTexDim2D, kSRGB, false, kTexFilterBilinear, 1, 125},
        {10, "MorixRed", 4, 4, kTexFormatRGBA32, kTexDim2D, kSRGB, false, kTexFilterBilinear, 3, 125},
        {11, "MorixNormalMap", 4, 4, kTexFormatRGBA32, kTexDim2D, kLin, false, kTexFilterBilinear, 1, 125},
        {12, "MorixRandomRotation", 16, 16, kTexFormatRGBA32, kTexDim2D, kLin, false, kTexFilterBilinear, 1, 125},
        {14, "MorixDitherMask2D", 4, 64, kTexFormatAlpha8, kTexDim2D, kLin, false, kTexFilterNearest, 1, 61},
        {15, "MorixHalo", 64, 64, kTexFormatAlpha8, kTexDim2D, kLin, true, kTexFilterBilinear, 1, 125},
        {16, "MorixAttenuation", 1024, 1, kTexFormatAlpha16, kTexDim2D, kLin, true, kTexFilterBilinear, 1, 125},
        {17, "MorixBlackCube", 1, 1, kTexFormatRGBA32, kTexDimCube, kSRGB, true, kTexFilterBilinear, 1, 61},
        {18, "MorixBlack", 4, 4, kTexFormatRGBA32, kTexDim2D, kSRGB, false, kTexFilterBilinear, 1, 125},
        {19, "MorixWhite", 4, 4, kTexFormatRGBA32, kTexDim2D, kSRGB, false, kTexFilterBilinear, 1, 125},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Slot2D(c.slot);
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(std::string(texture->GetName()), c.name);
        EXPECT_EQ(texture->GetDataWidth(), c.width) << c.name;
        EXPECT_EQ(texture->GetDataHeight(), c.height) << c.name;
        EXPECT_EQ(texture->GetTextureFormat(), c.format) << c.name;
        EXPECT_EQ(texture->GetDimension(), c.dimension) << c.name;
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace) << c.name;
        EXPECT_EQ(texture->GetMipmapCount(), c.mipCount) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(texture->GetHideFlags()), c.hideFlags) << c.name;
        const TextureSettings& settings = texture->GetSettings();
        // Anisotropy is compared for the 2D textures alone; the two cube rows skip it.
        if (c.dimension == kTexDim2D)
        {
            EXPECT_EQ(settings.aniso, 0) << c.name;
        }
        EXPECT_EQ(settings.filterMode, c.filterMode) << c.name;
        // One flag covers the three axes: a texture either clamps on all of them or repeats on all
        // of them.
        const int32_t wrap = c.clamp ? kTexWrapClamp : kTexWrapRepeat;
        EXPECT_EQ(settings.wrapU, wrap) << c.name;
        EXPECT_EQ(settings.wrapV, wrap) << c.name;
        EXPECT_EQ(settings.wrapW, wrap) << c.name;
        EXPECT_TRUE(texture->IsUploaded()) << c.name;
    }
    // "None" has no texture, while "any" resolves to the 2D default. The named accessors must
    // return the very same objects as their slot numbers, not equal copies.
    EXPECT_EQ(GetBuiltinTexture(kBuiltinTextureNone), nullptr);
    EXPECT_EQ(GetBuiltinTexture(kBuiltinTextureAny), GetBuiltinTexture(kBuiltinTextureDefault2D));
    EXPECT_EQ(BuiltinWhiteTexture(), GetBuiltinTexture(19));
    EXPECT_EQ(BuiltinBlackTexture(), GetBuiltinTexture(18));
    EXPECT_EQ(BuiltinBlackCubeTexture(), GetBuiltinTexture(17));
    EXPECT_EQ(BuiltinHaloTexture(), GetBuiltinTexture(15));
    EXPECT_EQ(BuiltinAttenuationTexture(), GetBuiltinTexture(16));
    EXPECT_EQ(BuiltinDitherMask2DTexture(), GetBuiltinTexture(14));
    EXPECT_EQ(GetBlackTextureID(), BuiltinBlackTexture()->GetTextureID());
    EXPECT_EQ(GetBlackCubeTextureID(), BuiltinBlackCubeTexture()->GetTextureID());
    // Both ends of the range: the slot count is the first index past the table and -1 lies just
    // before it. Each must give null rather than read outside the table.
    EXPECT_EQ(GetBuiltinTexture(kBuiltinTextureSlotCount), nullptr);
    EXPECT_EQ(GetBuiltinTexture(-1), nullptr);
}

TEST_F(BuiltinTexturesTest, PlainTexturesHoldTheirColourInEveryPixelAndRedKeepsItThroughItsMips)
{
    InitializeBuiltinTextures();
    struct Case
    {
        int32_t slot;
        int32_t mip;
        uint8_t rgba[4];
    };
    // Alpha is part of the contract and is not always opaque: black and red store 0, the greys
    // store their grey value, and white and the normal map store 255. Slot 10 appears three times,
    // once for each of its mips.
    const Case cases[] = {
        {19, 0, {255, 255, 255, 255}}, {18, 0, {0, 0, 0, 0}},         {11, 0, {127, 127, 255, 255}},
        {9, 0, {127, 127, 127, 127}},  {2, 0, {128, 128, 128, 128}},  {10, 0, {255, 0, 0, 0}},
        {10, 1, {255, 0, 0, 0}},       {10, 2, {255, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = MipBytes(*Slot2D(c.slot), c.mip);
        ASSERT_FALSE(bytes.empty()) << c.slot;
        // Pixels are four bytes in R, G, B, A order, so i % 4 is the channel: byte 6 is the blue
        // of pixel 1.
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], c.rgba[i % 4]) << "slot " << c.slot << " mip " << c.mip << " byte " << i;
    }
    // Cubes: every face one colour.
    for (const auto& [slot, value] : {std::pair{17, 0}, std::pair{4, 128}})
    {
        // Each face is a single RGBA texel, so four equal bytes are all it holds: 0 for slot 17
        // and 128 for slot 4.
        for (int32_t face = 0; face < 6; ++face)
            EXPECT_EQ(MipBytes(*Slot2D(slot), 0, face), std::vector<uint8_t>(4, uint8_t(value))) << slot << " face " << face;
    }
    // The ramp: x in all four channels on both rows.
    const std::vector<uint8_t> ramp = MipBytes(*Slot2D(8), 0);
    // With 256 columns, x runs from 0 to 255 and fits a byte without scaling. Column 200 of row 1
    // starts at byte (256 + 200) × 4 = 1824 and holds 200 four times.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 256; ++x)
            for (int32_t channel = 0; channel < 4; ++channel)
                ASSERT_EQ(ramp[(y * 256 + x) * 4 + channel], x) << x << ", " << y;
}

TEST_F(BuiltinTexturesTest, RedUploadsItsRebuiltMipsAndTheOthersUploadOneLevel)
{
    InitializeBuiltinTextures();
    // The device keeps a copy of what it was given for each texture id, so this checks the bytes
    // that were sent and not just those left in the image data.
    const std::vector<test::KeptUpload> red = device.UploadsTo(Slot2D(10)->GetTextureID());
    // One upload carries the whole mip chain; the levels are not sent one by one.
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].upload.mipCount, 3);
    // 4 × 4 + 2 × 2 + 1 pixels of 255, 0, 0, 0.
    ASSERT_EQ(red[0].bytes.size(), 21u * 4);
    // The three levels follow each other without padding. As each is made of whole 4-byte pixels,
    // i % 4 still names the channel when the loop crosses from one level to the next.
    for (size_t i = 0; i < red[0].bytes.size(); ++i)
        EXPECT_EQ(red[0].bytes[i], i % 4 == 0 ? 255 : 0) << i;
    const std::vector<test::KeptUpload> white = device.UploadsTo(Slot2D(19)->GetTextureID());
    ASSERT_EQ(white.size(), 1u);
    EXPECT_EQ(white[0].upload.mipCount, 1);
    // 4 × 4 pixels of 4 bytes make 64 bytes, all 255.
    EXPECT_EQ(white[0].bytes, std::vector<uint8_t>(64, 255));
    // The default cube and the black cube account for the two cube uploads.
    EXPECT_EQ(device.cubeUploads.size(), 2u);
}

TEST_F(BuiltinTexturesTest, DitherPatternsTurnPixelsOnInTheirOrderAndPairAsComplements)
{
    struct Case
    {
        int32_t pattern;
        // Indices of the lit pixels in the 4 × 4 pattern, counted row by row; those not listed
        // must be 0.
        std::vector<int32_t> on;
    };
    const std::vector<int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Patterns 0, 1, 3 and 7 light as many pixels as their number. Pattern 8 lights nine, because
    // it is the complement of pattern 7: 16 - 7 = 9. In the same way 15 is the complement of the
    // empty pattern 0 and lights all sixteen.
    const Case cases[] = {
        {0, {}},
        {1, {0}},
        {3, {0, 8, 10}},
        {7, {0, 2, 5, 8, 10, 13, 15}},
        {8, {1, 3, 4, 6, 7, 9, 11, 12, 14}},
        {15, all},
    };
    for (const Case& c : cases)
    {
        uint8_t pattern[16];
        MakeDitherPattern(c.pattern, pattern);
        for (int32_t pixel = 0; pixel < 16; ++pixel)
        {
            const bool on = std::find(c.on.begin(), c.on.end(), pixel) != c.on.end();
            EXPECT_EQ(pattern[pixel], on ? 255 : 0) << "pattern " << c.pattern << " pixel " << pixel;
        }
    }
    // Pattern k and pattern 15 - k must light opposite pixels, so their bytes XOR to 255
    // everywhere. Pattern 3 lights 0, 8 and 10, hence pattern 12 must leave exactly those three
    // dark. This ties the patterns missing from the table above to their partners.
    for (int32_t k = 0; k < 16; ++k)
    {
        uint8_t pattern[16];
        uint8_t mirror[16];
        MakeDitherPattern(k, pattern);
        MakeDitherPattern(15 - k, mirror);
        for (int32_t pixel = 0; pixel < 16; ++pixel)
            EXPECT_EQ(pattern[pixel] ^ mirror[pixel], 255) << k << " " << pixel;
    }

    // The 2D mask: pattern k in rows 4k to 4k + 3.
    InitializeBuiltinTextures();
    const std::vector<uint8_t> mask = MipBytes(*BuiltinDitherMask2DTexture(), 0);
    ASSERT_EQ(mask.size(), 256u);
    for (int32_t k = 0; k < 16; ++k)
    {
        uint8_t pattern[16];
        MakeDitherPattern(k, pattern);
        // Sixteen one-byte texels fill four rows of the 4-wide mask, so pattern 2 starts at byte
        // 32, the first byte of row 8.
        EXPECT_EQ(std::memcmp(mask.data() + k * 16, pattern, 16), 0) << k;
    }
}

TEST_F(BuiltinTexturesTest, RandomRotationsAreUnitVectorsFromTheSeededSequenceAndContinueAfterACleanup)
{
    // The sequence as it starts in a fresh process: xorshift-128 from x = 0, y = 1,
    // z = 0x6C078966, w = 0x714ACB3F.
    const XorshiftRandomState saved = GetBuiltinRotationRandomState();
    // Has to come before initialisation, which draws the rotations from this state.
    SetBuiltinRotationRandomState({0u, 1u, 0x6C078966u, 0x714ACB3Fu});
    InitializeBuiltinTextures();
    const std::vector<uint8_t> first = MipBytes(*Slot2D(kBuiltinTextureRandomRotation), 0);
    ASSERT_EQ(first.size(), 16u * 16 * 4);
    // Pins the start of the sequence. Bytes map to the range -1 to 1 by (b - 127.5) / 127.5, so 17
    // is a cosine of about -0.867 and 63 a sine of about -0.506, while 192 is the negated sine,
    // +0.506.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{17, 192, 63, 17}));
    // Every texel is a (cos, -sin, sin, cos) rotation.
    for (size_t texel = 0; texel < 256; ++texel)
    {
        const uint8_t* p = first.data() + texel * 4;
        // Both cosines come from the same number and must be the same byte. The two sines round
        // separately, hence the tolerance of 1 below.
        EXPECT_EQ(p[0], p[3]) << texel;
        // -sin and sin mirror about 127.5.
        EXPECT_NEAR(p[1] + p[2], 255, 1) << texel;
        const double c = (p[0] - 127.5) / 127.5;
        const double s = (p[2] - 127.5) / 127.5;
        // The tolerance covers the rounding to bytes. For the first texel the squares add up to
        // about 0.751 + 0.256 = 1.007.
        EXPECT_NEAR(c * c + s * s, 1.0, 0.03) << texel;
    }
    // No reseeding here: the second table goes on from where the first one left the generator, so
    // its bytes must differ.
    DestroyBuiltins();
    InitializeBuiltinTextures();
    EXPECT_NE(MipBytes(*Slot2D(kBuiltinTextureRandomRotation), 0), first);
    // The same start gives the same table.
    DestroyBuiltins();
    SetBuiltinRotationRandomState({0u, 1u, 0x6C078966u, 0x714ACB3Fu});
    InitializeBuiltinTextures();
    EXPECT_EQ(MipBytes(*Slot2D(kBuiltinTextureRandomRotation), 0), first);
    SetBuiltinRotationRandomState(saved);
}

TEST_F(BuiltinTexturesTest, HaloFallsOffFromItsCentreAndAttenuationEndsAtZero)
{
    InitializeBuiltinTextures();
    const std::vector<uint8_t> halo = MipBytes(*BuiltinHaloTexture(), 0);
    ASSERT_EQ(halo.size(), 64u * 64);
    // The centre texel lies half a texel off the middle: (1 - 2 (0.5 / 32)²) × 255 rounds to 255.
    EXPECT_EQ(halo[32 * 64 + 32], 255);
    // Texel 31 lies half a texel to the other side of the middle, so it must equal texel 32.
    EXPECT_EQ(halo[32 * 64 + 31], 255);
    // Texel (40, 32): u = 8.5 / 32.
    EXPECT_EQ(halo[32 * 64 + 40], int((1.0 - (8.5 * 8.5 + 0.25) / 1024.0) * 255.0 + 0.5));
    // A corner has u and v of ±31.5 / 32, whose squares add up to about 1.94. That is outside the
    // unit circle, where the halo is 0 instead of negative.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        EXPECT_EQ(halo[y * 64 + x], 0) << x << ", " << y;
    // (0.5 / 32 - 1)² + (0.5 / 32)² for texel (0, 32): just inside the circle.
    const double u = (0 - 32 + 0.5) / 32.0;
    const double v = 0.5 / 32.0;
    // Here u² + v² is about 0.9692, so 0.0308 × 255 = 7.84 rounds to 8: small, but not yet zero.
    EXPECT_EQ(halo[32 * 64 + 0], int((1.0 - (u * u + v * v)) * 255.0 + 0.5));

    // 16-bit with Alpha16 support: texel 512 is at half the range, 1 / (1 + 12.5).
    const std::vector<uint8_t> attenuation16 = MipBytes(*BuiltinAttenuationTexture(), 0);
    // 1024 texels of two bytes each.
    ASSERT_EQ(attenuation16.size(), 2048u);
    EXPECT_EQ(Word(attenuation16, 0), 65535);
    // 65535 / 13.5 is about 4854; one step of slack allows for rounding in the float computation.
    EXPECT_NEAR(Word(attenuation16, 512), 65535.0 / 13.5, 1.0);
    // The curve is still above zero at half the range and does not fall to zero by itself, so the
    // last texel is checked for an exact 0: the light must end without a visible step at its
    // range.
    EXPECT_EQ(Word(attenuation16, 1023), 0);

    DestroyBuiltins();
    // The format is chosen during initialisation, so the capability has to change after the old
    // textures are gone and before the new ones are made. Without Alpha16 both lookup textures
    // fall back to 8 bits and keep their texel counts.
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatAlpha16] = false;
    InitializeBuiltinTextures();
    ASSERT_EQ(BuiltinAttenuationTexture()->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(Slot2D(kBuiltinTextureNHxRoughness)->GetTextureFormat(), kTexFormatAlpha8);
    const std::vector<uint8_t> attenuation8 = MipBytes(*BuiltinAttenuationTexture(), 0);
    ASSERT_EQ(attenuation8.size(), 1024u);
    EXPECT_EQ(attenuation8[0], 255);
    // 255 / 13.5 is about 18.9, which rounds to 19.
    EXPECT_EQ(attenuation8[512], int(255.0 / 13.5 + 0.5));
    EXPECT_EQ(attenuation8[1023], 0);
}

TEST_F(BuiltinTexturesTest, SpecularLookupMatchesItsReferenceInBothDepths)
{
    // Reference values in double precision (the lookup's formula in Python), as 16-bit and
    // 8-bit texels; the float computation may differ by a few 16-bit steps.
    struct Case
    {
        int32_t x;
        int32_t y;
        // The two expectations describe the same value at two depths, one 8-bit step being 257
        // 16-bit steps: 942 / 257 is about 3.67, so the byte is 4.
        int32_t word;
        int32_t byte;
    };
    // Column 255 in rows 0 to 4 follows the fade at low roughness. Row 1 has roughness 1 / 63.5 =
    // 0.0157, and 0.0157 / 0.05 × 65535 gives 20641; row 4 is past the limit of 0.05 and reaches
    // full 65535.
    const Case cases[] = {
        {255, 0, 0, 0},         {255, 1, 20641, 80}, {255, 3, 61923, 241}, {255, 4, 65535, 255}, {250, 10, 9511, 37},
        {128, 32, 89, 0},       {200, 63, 880, 3},   {64, 60, 609, 2},     {0, 20, 0, 0},        {255, 63, 942, 4},
    };
    InitializeBuiltinTextures();
    const std::vector<uint8_t> words = MipBytes(*Slot2D(kBuiltinTextureNHxRoughness), 0);
    ASSERT_EQ(words.size(), 256u * 64 * 2);
    // Texels are stored row by row, 256 to a row, so (255, 4) is word 4 × 256 + 255 = 1279.
    for (const Case& c : cases)
        EXPECT_NEAR(Word(words, size_t(c.y) * 256 + c.x), c.word, 8) << c.x << ", " << c.y;

    DestroyBuiltins();
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatAlpha16] = false;
    InitializeBuiltinTextures();
    const std::vector<uint8_t> bytes = MipBytes(*Slot2D(kBuiltinTextureNHxRoughness), 0);
    ASSERT_EQ(bytes.size(), 256u * 64);
    // No tolerance is needed for bytes: 8 steps of 16 bits are only about 0.03 of a byte step, and
    // none of these cases lies that close to a rounding boundary.
    for (const Case& c : cases)
        EXPECT_EQ(bytes[size_t(c.y) * 256 + c.x], c.byte) << c.x << ", " << c.y;
}

// Every halo texel against the formula written out here in single precision.
TEST_F(BuiltinTexturesTest, HaloTexelsEqualTheirFormulaEverywhere)
{
    InitializeBuiltinTextures();
    const std::vector<uint8_t> halo = MipBytes(*BuiltinHaloTexture(), 0);
    ASSERT_EQ(halo.size(), 64u * 64);
    // Counts the wrong texels so that a broken formula gives one total and a few examples instead
    // of thousands of failures.
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float u = (float(x - 32) + 0.5f) / 32.0f;
            const float v = (float(y - 32) + 0.5f) / 32.0f;
            const float r = u * u + v * v;
            // The circle test must come first: outside it 1 - r is negative, and converting a
            // negative float below -1 to uint8_t is undefined. Adding 0.5 turns truncation into
            // rounding to the nearest value.
            const uint8_t expected = r > 1.0f ? 0 : uint8_t((1.0f - r) * 255.0f + 0.5f);
            // The counter sits behind &&, so it rises for mismatches alone, and it goes on
            // counting after the fifth, when messages stop.
            if (halo[size_t(y) * 64 + x] != expected && ++differing <= 5)
                ADD_FAILURE() << "halo texel " << x << ", " << y;
        }
    EXPECT_EQ(differing, 0);
}

// The whole table against the lookup's formula worked in single precision with two powers per
// texel, as written out here: the texels must be the same, in both depths.
TEST_F(BuiltinTexturesTest, SpecularLookupTableEqualsItsFormulaTexelForTexel)
{
    // The sRGB encoding curve: linear near black, a power of 1 / 2.4 above that. The ends are
    // returned as exact 0 and 1, so that rounding in the power can't move a saturated texel.
    const auto gamma = [](float value) {
        if (value <= 0.0f)
            return 0.0f;
        if (value <= 0.0031308f)
            return value * 12.92f;
        if (value < 1.0f)
            return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
        return 1.0f;
    };
    const auto texel = [&](int32_t x, int32_t y) {
        // Dividing by 63.5 keeps roughness below 1: row 63 gives about 0.992.
        const float roughness = float(y) / (64.0f - 0.5f);
        // The argument of the logarithm runs from 0.998 in row 0 to about 0.038 in row 63. It
        // stays inside 0 to 1, so the logarithm is never zero and the division is finite. Its
        // negative sign vanishes when the ratio is squared.
        const float ratio = 10.0f / std::log2((1.0f - roughness) * 0.968f + 0.03f);
        const float power = ratio * ratio * 0.25f;
        const float normalization = (power + 2.0f) / (2.0f * 3.14159265358979f);
        const float base = std::pow(float(x) / 255.0f, 0.25f);
        // Worked for texel (255, 63): power is about 1.117, normalization 0.496, and base 1, so
        // the quotient is 0.00111. That is on the linear part of the curve: × 12.92 gives 0.01438,
        // or 942 in 16 bits. Column 0 has base 0 and therefore stays 0.
        float value = gamma(std::clamp(normalization * std::pow(base, power) / 445.72195f, 0.0f, 1.0f));
        // Fades the last column towards zero for nearly smooth surfaces. It affects rows 0 to 3 (3
        // / 63.5 = 0.047) and makes row 0 exactly 0. It applies after the gamma curve, so the fade
        // is linear in the stored value.
        if (roughness <= 0.05f && x == 255)
            value *= roughness / 0.05f;
        return std::clamp(value, 0.0f, 1.0f);
    };
    InitializeBuiltinTextures();
    const std::vector<uint8_t> words = MipBytes(*Slot2D(kBuiltinTextureNHxRoughness), 0);
    ASSERT_EQ(words.size(), 256u * 64 * 2);
    int wordsDiffering = 0;
    // The comparison is exact after rounding, so regrouping the float operations, here or in the
    // lookup, can move a texel near a rounding boundary and fail the test.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 256; ++x)
            if (Word(words, size_t(y) * 256 + x) != uint16_t(texel(x, y) * 65535.0f + 0.5f) && ++wordsDiffering <= 5)
                ADD_FAILURE() << "16-bit texel " << x << ", " << y;
    EXPECT_EQ(wordsDiffering, 0);

    DestroyBuiltins();
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatAlpha16] = false;
    InitializeBuiltinTextures();
    const std::vector<uint8_t> bytes = MipBytes(*Slot2D(kBuiltinTextureNHxRoughness), 0);
    ASSERT_EQ(bytes.size(), 256u * 64);
    int bytesDiffering = 0;
    // Expected bytes are rounded straight from the float result, not from the 16-bit words, which
    // avoids rounding twice.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 256; ++x)
            if (bytes[size_t(y) * 256 + x] != uint8_t(texel(x, y) * 255.0f + 0.5f) && ++bytesDiffering <= 5)
                ADD_FAILURE() << "8-bit texel " << x << ", " << y;
    EXPECT_EQ(bytesDiffering, 0);
}

TEST_F(BuiltinTexturesTest, DefaultRecordsNameEachDimensionsTextureAndResetOnCleanup)
{
    InitializeBuiltinTextures();
    // Taken while the textures exist, because the 2D id is compared again after they have been
    // destroyed.
    const int32_t id2D = static_cast<int32_t>(GetBuiltinTexture(kBuiltinTextureDefault2D)->GetTextureID());
    const int32_t idCube = static_cast<int32_t>(GetBuiltinTexture(kBuiltinTextureDefaultCube)->GetTextureID());
    // The id lookup treats "any" as 2D, whereas the record for "any" in the table below holds no
    // texture. "None" and the first value past the range give 0.
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimNone), 0u);
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimAny), TextureID(id2D));
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimCube), TextureID(idCube));
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimCount), 0u);
    struct Case
    {
        int32_t dimension;
        bool multisampled;
        TextureBinding expected;
    };
    // The multisampled flag outranks the dimension: asking for a multisampled cube returns the
    // multisampled 2D record. An unknown dimension such as 99 falls back to the record for "none".
    const Case cases[] = {
        {kTexDimNone, false, {0, 0, 1, 0, 0, -1}},
        // Slot 1 is filled after the records: "any" keeps no texture.
        {kTexDimAny, false, {0, 1, 1, 0, 0, -1}},
        {kTexDim2D, false, {id2D, 2, 1, 0, 0, -1}},
        // Without 3D support (the fixture's device), and with no array kinds, these records hold
        // no texture.
        {kTexDim3D, false, {0, 3, 1, 0, 0, -1}},
        {kTexDimCube, false, {idCube, 4, 1, 0, 0, -1}},
        {kTexDim2DArray, false, {0, 5, 1, 0, 0, -1}},
        {kTexDimCubeArray, false, {0, 6, 1, 0, 0, -1}},
        {kTexDimCube, true, {id2D, 2, 1, 0, 1, -1}},
        {99, false, {0, 0, 1, 0, 0, -1}},
    };
    // Whole records are compared byte by byte, so a field added to TextureBinding takes part at
    // once and needs a value in these rows.
    for (const Case& c : cases)
        EXPECT_EQ(std::memcmp(&GetDefaultTextureForDimension(c.dimension, c.multisampled), &c.expected, sizeof(TextureBinding)), 0)
            << c.dimension << (c.multisampled ? " multisampled" : "");

    // The clean-up resets the seven records; the multisampled one keeps its texture.
    DestroyBuiltins();
    EXPECT_EQ(GetBuiltinTexture(kBuiltinTextureWhite), nullptr);
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDim2D, false).textureId, 0);
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDim2D, false).dimension, 0);
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDim2D, true).textureId, id2D);
    EXPECT_FALSE(AreBuiltinTexturesInitialized());
}

TEST_F(BuiltinTexturesTest, InitialisationRunsOnceUntilCleanedUp)
{
    InitializeBuiltinTextures();
    Texture* white = BuiltinWhiteTexture();
    // The pointer shows that the texture was not made again; the upload count shows that nothing
    // was sent to the device again either.
    const size_t uploads = device.uploads.size();
    InitializeBuiltinTextures();
    EXPECT_EQ(BuiltinWhiteTexture(), white);
    EXPECT_EQ(device.uploads.size(), uploads);
}

TEST_F(BuiltinTexturesTest, ShaderTexturePropertiesAreBoundOnTheDevice)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int32_t specCube1 = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("morix_SpecCube1", &specCube1));
    // A made-up id is planted in a property that initialisation is expected to leave alone; it is
    // checked again near the end.
    values.textures[specCube1].textureId = 4242;
    values.textures[specCube1].dimension = kTexDimCube;
    // Cleared so that the check after initialisation proves that binding the textures set it.
    values.changed = false;
    test::LogCapture log;
    InitializeBuiltinTextures();
    EXPECT_TRUE(values.changed);
    struct Case
    {
        const char* property;
        int32_t slot;
    };
    // Several properties share a texture: both spellings of grey, and the lightmap properties,
    // which fall back to black. The shadow mask falls back to white.
    const Case cases[] = {
        {"white", 19},
        {"black", 18},
        {"red", 10},
        {"gray", 9},
        {"grey", 9},
        {"grayscaleRamp", 8},
        {"greyscaleRamp", 8},
        {"bump", 11},
        {"blackCube", 17},
        {"lightmap", 18},
        {"morix_Lightmap", 18},
        {"morix_LightmapInd", 18},
        {"morix_ShadowMask", 19},
        {"morix_DynamicLightmap", 18},
        {"morix_DynamicDirectionality", 18},
        {"morix_DynamicNormal", 18},
        {"_DitherMaskLOD", 13},
        {"_DitherMaskLOD2D", 14},
        {"morix_RandomRotation16", 12},
        {"morix_NHxRoughness", 7},
        {"morix_SpecCube0", 17},
    };
    for (const Case& c : cases)
    {
        int32_t index = -1;
        // The name gives an index into the device's records; -1 would remain if the lookup failed,
        // so the assertion has to stop the test before indexing.
        ASSERT_TRUE(FindBuiltinTextureParam(c.property, &index)) << c.property;
        const BuiltinTextureBinding& record = values.textures[index];
        const Texture* texture = GetBuiltinTexture(c.slot);
        // An empty slot, 13 on this device, expects a record with id 0 and dimension 0.
        EXPECT_EQ(record.textureId, texture != nullptr ? int32_t(texture->GetTextureID()) : 0) << c.property;
        EXPECT_EQ(record.dimension, texture != nullptr ? int32_t(texture->GetDimension()) : 0) << c.property;
        EXPECT_EQ(record.xrUsage, 0) << c.property;
        EXPECT_EQ(record.multisampled, 0) << c.property;
    }
    // Without 3D support there is no 3D dither mask: "_DitherMaskLOD" names no texture and
    // reports nothing.
    int32_t ditherLOD = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("_DitherMaskLOD", &ditherLOD));
    EXPECT_EQ(values.textures[ditherLOD].textureId, 0);
    EXPECT_EQ(values.textures[specCube1].textureId, 4242);
    int32_t probeVolume = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("morix_ProbeVolumeSH", &probeVolume));
    EXPECT_EQ(values.textures[probeVolume].textureId, 0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

TEST_F(BuiltinTexturesTest, WithVolumeSupportThe3DDefaultAndDitherMaskAreMadeAndBound)
{
    // Must be set before initialisation, which decides then whether to make the volume textures.
    GraphicsCapabilitiesInstance().has3DTexture = true;
    test::LogCapture log;
    InitializeBuiltinTextures();
    const Texture3D* volume = static_cast<const Texture3D*>(GetBuiltinTexture(kBuiltinTextureDefault3D));
    const Texture3D* mask = static_cast<const Texture3D*>(BuiltinDitherMask3DTexture());
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(std::string(volume->GetName()), "MorixDefault3D");
    EXPECT_EQ(volume->GetStoredColorSpace(), kTexColorSpaceSRGB);
    EXPECT_EQ(static_cast<uint32_t>(volume->GetHideFlags()), 61u);
    // One RGBA texel, 1 × 1 × 1, hence four bytes.
    ASSERT_EQ(volume->GetImageDataSize(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(volume->GetImageData(), volume->GetImageData() + 4), std::vector<uint8_t>(4, 128));
    EXPECT_EQ(std::string(mask->GetName()), "MorixDitherMask3D");
    // Folds the three sizes into a single comparison: 400 + 40 + 16 = 456.
    EXPECT_EQ(mask->GetDataWidth() * 100 + mask->GetDataHeight() * 10 + mask->GetDataDepth(), 4 * 100 + 4 * 10 + 16);
    EXPECT_EQ(mask->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(mask->GetSettings().filterMode, kTexFilterNearest);
    EXPECT_EQ(static_cast<uint32_t>(mask->GetHideFlags()), 61u);
    // Slice k is pattern k, the same bytes as the 2D mask.
    ASSERT_EQ(mask->GetImageDataSize(), 256u);
    EXPECT_EQ(std::vector<uint8_t>(mask->GetImageData(), mask->GetImageData() + 256), MipBytes(*BuiltinDitherMask2DTexture(), 0));
    EXPECT_TRUE(volume->IsUploaded());
    EXPECT_TRUE(mask->IsUploaded());
    EXPECT_EQ(device.volumeUploads.size(), 2u);

    EXPECT_EQ(GetDefaultTextureForDimension(kTexDim3D, false).textureId, int32_t(volume->GetTextureID()));
    int32_t ditherLOD = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("_DitherMaskLOD", &ditherLOD));
    // With volume support the property that was left at 0 on a plain device now names the 3D mask,
    // and its record takes the 3D dimension.
    EXPECT_EQ(device.GetBuiltinParamValues().textures[ditherLOD].textureId, int32_t(mask->GetTextureID()));
    EXPECT_EQ(device.GetBuiltinParamValues().textures[ditherLOD].dimension, kTexDim3D);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

TEST_F(BuiltinTexturesTest, WithArraySupportThe2DArrayDefaultIsMade)
{
    // Both the shader capability and a slice limit are set up before initialisation makes the
    // array default.
    GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequire2DArray;
    GraphicsCapabilitiesInstance().maxTextureArraySlices = 16;
    InitializeBuiltinTextures();
    const Texture2DArray* array = static_cast<const Texture2DArray*>(GetBuiltinTexture(kBuiltinTextureDefault2DArray));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(std::string(array->GetName()), "MorixDefault2DArray");
    EXPECT_EQ(array->GetDimension(), kTexDim2DArray);
    EXPECT_EQ(array->GetStoredColorSpace(), kTexColorSpaceSRGB);
    EXPECT_EQ(static_cast<uint32_t>(array->GetHideFlags()), 61u);
    ASSERT_EQ(array->GetImageDataSize(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(array->GetImageData(), array->GetImageData() + 4), std::vector<uint8_t>(4, 128));
    // The array is uploaded once, with the same four bytes that its image data holds.
    ASSERT_EQ(device.arrayUploads.size(), 1u);
    EXPECT_EQ(device.arrayUploads[0].bytes, std::vector<uint8_t>(4, 128));
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDim2DArray, false).textureId, int32_t(array->GetTextureID()));
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim2DArray), array->GetTextureID());
}

TEST_F(BuiltinTexturesTest, WithCubeArraySupportTheCubeArrayDefaultIsMade)
{
    GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequireCubeArray;
    GraphicsCapabilitiesInstance().maxTextureArraySlices = 12;
    InitializeBuiltinTextures();
    const CubemapArray* cubes = static_cast<const CubemapArray*>(GetBuiltinTexture(kBuiltinTextureDefaultCubeArray));
    ASSERT_NE(cubes, nullptr);
    EXPECT_EQ(std::string(cubes->GetName()), "MorixDefaultCubeArray");
    EXPECT_EQ(cubes->GetDimension(), kTexDimCubeArray);
    EXPECT_EQ(cubes->GetStoredColorSpace(), kTexColorSpaceSRGB);
    EXPECT_EQ(static_cast<uint32_t>(cubes->GetHideFlags()), 61u);
    // Six faces of one RGBA texel: 6 × 4 = 24 bytes, a single cube.
    ASSERT_EQ(cubes->GetImageDataSize(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(cubes->GetImageData(), cubes->GetImageData() + 24), std::vector<uint8_t>(24, 128));
    ASSERT_EQ(device.cubeArrayUploads.size(), 1u);
    EXPECT_EQ(device.cubeArrayUploads[0].bytes, std::vector<uint8_t>(24, 128));
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDimCubeArray, false).textureId, int32_t(cubes->GetTextureID()));
}

TEST_F(BuiltinTexturesTest, AMismatchedPropertyDimensionIsReportedAndStillAssigned)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int32_t white = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("white", &white));
    // Makes the record accept cubemaps, though "white" is a 2D texture.
    values.textures[white].acceptedDimension = kTexDimCube;
    // A non-zero start value, so the check for 0 at the end shows that assigning a texture resets
    // it.
    values.textures[white].xrUsage = 3;
    test::LogCapture log;
    InitializeBuiltinTextures();
    // Exactly one message: the mismatch is reported for this property and for no other. The
    // assignment goes ahead all the same, as the next check shows.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Error assigning 2D texture to cubemap texture property 'white': Dimensions must match"});
    EXPECT_EQ(values.textures[white].textureId, int32_t(BuiltinWhiteTexture()->GetTextureID()));
    EXPECT_EQ(values.textures[white].xrUsage, 0);
}

TEST_F(BuiltinTexturesTest, UnsetTexturePropertiesFallBackToTheBuiltins)
{
    InitializeBuiltinTextures();
    // A property nobody set: the default of its dimension.
    ShaderTextureValue value;
    // With neither property store given, the lookup ends at the default of the requested dimension
    // and says so in its result.
    EXPECT_EQ(FindShaderTextureValue(value, nullptr, nullptr, test::PropertyId("_MainTex"), kTexDim2D, false), kShaderValueDefault);
    EXPECT_EQ(value.binding.textureId, int32_t(GetBuiltinTexture(kBuiltinTextureDefault2D)->GetTextureID()));
    EXPECT_EQ(FindShaderTextureValue(value, nullptr, nullptr, test::PropertyId("_Cube"), kTexDimCube, false), kShaderValueDefault);
    EXPECT_EQ(value.binding.textureId, int32_t(GetBuiltinTexture(kBuiltinTextureDefaultCube)->GetTextureID()));

    // A material property without texture whose default is "white" or "bump".
    for (const auto& [defaultName, slot] : {std::pair{"white", 19}, std::pair{"bump", 11}})
    {
        // A new store in each round, so the second name is not looked up beside the first.
        ShaderPropertyStore local(kMemShader);
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        // The property exists but names a default instead of a texture. The lookup must follow
        // that name and report a built-in: "bump" gives slot 11, not the 2D default in slot 2.
        unset.binding.defaultNameId = FastPropertyName(defaultName).GetId();
        local.SetTextureValue(test::PropertyId("_Albedo"), unset);
        EXPECT_EQ(FindShaderTextureValue(value, &local, nullptr, test::PropertyId("_Albedo"), kTexDim2D, false), kShaderValueBuiltin);
        EXPECT_EQ(value.binding.textureId, int32_t(GetBuiltinTexture(slot)->GetTextureID())) << defaultName;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
