// MorixEngine.Texture2D's pixel calls from C# scripts (TextureScripts.cs) on real Mono: textures
// made by scripts, pixels set and read back against the texels in the texture's own memory
// (float textures where colours must come back exactly), the 32-bit calls' mip and size checks,
// the refusals of unreadable and destroyed textures, resizing, raw loads, compression and
// ReadPixels through a device that fills the rectangle it is asked for with a known pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Color.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// The colour a render target holds at (x, y) for the read-back device: x and y in red and
// green, a fixed blue and alpha.
ColorRGBA32 PatternAt(int x, int y) { return ColorRGBA32{uint8_t(x * 10), uint8_t(y * 10), 7, 200}; }

// A device whose read-back writes the pattern of the source rectangle into the target image
// (RGBA32 targets only), as a render target holding the pattern would.
class PatternReadbackDevice : public test::SpyGfxDevice
{
public:
    // Stands in for reading a render target. The source rectangle is given by left and bottom in
    // the target's pixels, the destination by x and y in the image, and the rows are written in
    // the order they are read, bottom first. Width and height are trusted as given, so the caller
    // has to have clipped the rectangle to the image.
    bool ReadbackImage(GfxImageTarget& image, int left, int bottom, int width, int height, int destinationX, int destinationY) override
    {
        // The base call comes first, so that the request is recorded even when the format is then
        // refused.
        test::SpyGfxDevice::ReadbackImage(image, left, bottom, width, height, destinationX, destinationY);
        if (image.format != kTexFormatRGBA32)
            return false;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                // The colour names the pixel it came from: source (1, 3) is (10, 30, 7, 200). Red
                // and green are bytes, so coordinates above 25 would wrap and no longer be
                // distinct.
                const ColorRGBA32 color = PatternAt(left + column, bottom + row);
                // Rows are stepped by the image's own row size and columns by 4 bytes. With 8
                // texels a row, destination (2, 1) starts at 1 * 32 + 2 * 4 = 40. The casts to
                // size_t keep the products out of int.
                std::memcpy(image.pixels + size_t(destinationY + row) * size_t(image.rowBytes) + size_t(destinationX + column) * 4, &color, 4);
            }
        return true;
    }
};

// "r,g,b,a r,g,b,a ..." as the floats the script printed (round-trip text).
Floats ParseFloats(const std::string& text)
{
    // Turns script text back into numbers for an exact comparison. Text that is not a list of
    // numbers, such as "null" or an exception, gives an empty vector, which cannot equal the
    // expected colours.
    Floats values;
    const char* cursor = text.c_str();
    while (*cursor != '\0')
    {
        char* end = nullptr;
        values.push_back(std::strtof(cursor, &end));
        // strtof leaves end at the start when it converts nothing. The zero pushed just before is
        // thrown away with the rest, and without this exit the loop would not advance.
        if (end == cursor)
            return {};
        cursor = end;
        // Commas inside a colour and blanks between colours are skipped alike, so the grouping
        // into fours is not checked here.
        while (*cursor == ',' || *cursor == ' ')
            ++cursor;
    }
    return values;
}

// Gives every test its own recording device, saved capabilities and list of textures. Tests make
// textures natively with Make or take those made by scripts through Keep; both end up in the list,
// and TearDown destroys what is left of them before the device goes.
class Texture2DBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        m_SavedCapabilities = GraphicsCapabilitiesInstance();
        // Creating, compressing and reading textures in these formats must not depend on what the
        // test device claims to support.
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] = true;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT5] = true;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAFloat] = true;
        // Messages limited to one appearance would otherwise be missing from a test that counts
        // them, if an earlier test had caused them.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        // Textures are destroyed while the device is still the main one. They are looked up by ID
        // because some tests have destroyed theirs already.
        for (InstanceID id : m_Textures)
            if (Object* texture = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(texture);
        // The whole structure is put back, which also undoes the texture coordinate flag that the
        // ReadPixels test changes.
        GraphicsCapabilitiesInstance() = m_SavedCapabilities;
        // The device is a member of the fixture and dies with it, so the global pointer to it must
        // not remain.
        SetMainGfxDevice(nullptr);
    }

    // Makes a registered, readable texture called "Tex" and hands it to Keep. A failed InitTexture
    // is reported but does not stop the test, so the texture is returned even then.
    Texture2D* Make(int32_t width, int32_t height, TextureFormat format, bool mipmaps = false)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetName("Tex");
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipmaps ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0));
        Keep(texture);
        return texture;
    }
    // Returns its argument so that it can wrap a creation. Null passes through unrecorded, leaving
    // the caller's ASSERT_NE to report it.
    Texture2D* Keep(Texture2D* texture)
    {
        if (texture != nullptr)
            m_Textures.push_back(texture->GetInstanceID());
        return texture;
    }
    // Counts the Texture2D objects alive in the whole process, so only the difference between two
    // calls tells a test anything.
    static size_t TextureCount()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindAllOfType(Texture2D::GetStaticTypeRecord(), textures, false);
        return textures.size();
    }
    static MonoObject* M(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
    // A managed string is an object too; the cast gives the argument the pointer type the other
    // object arguments have.
    static MonoObject* S(const char* text) { return reinterpret_cast<MonoObject*>(NewManagedString(text)); }
    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        return test::ScriptText("TextureScripts", method, arguments...);
    }
    // Like Script, but returns the managed object itself, for calls whose result has to be
    // followed to its native texture.
    template<class... Arguments>
    static MonoObject* ScriptObject(const char* method, Arguments... arguments)
    {
        return test::ScriptResult("TextureScripts", method, arguments...);
    }
    // Points at a texel of mip 0, and is right only for RGBAFloat, where a texel is four floats.
    // In a 4-wide texture, (1, 2) is texel 2 * 4 + 1 = 9 and starts at float 36. The pointer goes
    // stale when the texture's memory is replaced, as by a resize.
    static const float* FloatTexel(const Texture2D& texture, int x, int y)
    {
        if (texture.GetImageData() == nullptr)
        {
            // ADD_FAILURE does not leave the function, so four zeros are returned: callers read
            // four floats from the pointer.
            ADD_FAILURE() << "no texels";
            static const float kNone[4] = {};
            return kNone;
        }
        return reinterpret_cast<const float*>(texture.GetImageData()->GetData()) + (size_t(y) * size_t(texture.GetDataWidth()) + size_t(x)) * 4;
    }
    static Floats FloatTexelValues(const Texture2D& texture, int x, int y)
    {
        const float* texel = FloatTexel(texture, x, y);
        return Floats(texel, texel + 4);
    }
    // Copies the first bytes of the texture's memory, so that a state taken before a call can be
    // compared with the one after it. Too little data is reported and gives an empty vector
    // instead of reading past the end.
    static std::vector<uint8_t> Bytes(const Texture2D& texture, size_t count)
    {
        if (texture.GetImageData() == nullptr || texture.GetImageData()->GetDataSize() < count)
        {
            ADD_FAILURE() << "fewer texel bytes than " << count;
            return {};
        }
        const uint8_t* data = texture.GetImageData()->GetData();
        return std::vector<uint8_t>(data, data + count);
    }
    // Counts the records that match in full text, object and error type together. Expecting
    // exactly 1 shows both that the message came and that it was not repeated; the same text
    // logged for another object does not count.
    static int CountMessage(const test::LogCapture& log, const std::string& message, InstanceID instanceID)
    {
        int count = 0;
        for (const test::CapturedRecord& record : log.Records())
            count += record.message == message && record.instanceID == instanceID && record.type == kLogTypeError ? 1 : 0;
        return count;
    }

    // The engine's own exception class is looked up in the scripting manager's assemblies.
    test::ScopedScriptingManager m_Scripting;
    // Declared after the scripting manager, so it is destroyed before it. Tests read the recorded
    // calls from here.
    PatternReadbackDevice device;
    GraphicsCapabilities m_SavedCapabilities;
    // Holds IDs, so a texture destroyed in the middle of a test leaves a harmless entry.
    std::vector<InstanceID> m_Textures;
};

TEST_F(Texture2DBindingsTest, ScriptsMakeTexturesOfTheSizeFormatMipsAndColourSpaceTheyAsk)
{
    struct Case
    {
        int32_t width, height, format;
        bool mipChain, linear;
        const char* described;
        int32_t colorSpace;
    };
    // With a chain, the levels halve down to 1 x 1: 8 x 4 goes 8x4, 4x2, 2x1, 1x1, which is 4, and
    // 4 x 4 gives 3. Without one there is a single level. The stored colour space is 1 for a
    // texture not asked to be linear, and 0 for a linear one.
    const Case cases[] = {
        {8, 4, kTexFormatRGBA32, true, false, "8x4 RGBA32 4 Repeat Repeat Repeat Repeat", 1},
        {5, 3, kTexFormatRGB24, false, true, "5x3 RGB24 1 Repeat Repeat Repeat Repeat", 0},
        {4, 4, kTexFormatRGBAFloat, true, true, "4x4 RGBAFloat 3 Repeat Repeat Repeat Repeat", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.described);
        MonoObject* made = ScriptObject("Create", &c.width, &c.height, &c.format, &c.mipChain, &c.linear);
        Texture2D* texture = Keep(NativeOfManaged<Texture2D>(made));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(FindInInstanceIDMap(texture->GetInstanceID(), false), texture) << "registered under its own instance ID";
        // Asking for the managed object of the native texture must find the script's own, not make
        // a second one.
        EXPECT_EQ(M(texture), made) << "bound to the script's object";
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetImageData()->GetFormat(), c.format);
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace);
        EXPECT_EQ(Script("Describe", made), c.described);
    }
    // With only a size given, the script gets RGBA32 and a full chain: three levels for 4 x 4.
    int32_t four = 4;
    Texture2D* byDefault = Keep(NativeOfManaged<Texture2D>(ScriptObject("CreateDefault", &four, &four)));
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(Script("Describe", M(byDefault)), "4x4 RGBA32 3 Repeat Repeat Repeat Repeat");
}

TEST_F(Texture2DBindingsTest, ACreationTheTextureRefusesThrowsAndLeavesNoObject)
{
    struct Case
    {
        int32_t width, height, format;
    };
    // Each row has one bad value beside good ones: a width of 20000, then a format number the
    // texture refuses.
    for (const Case& c : {Case{20000, 4, kTexFormatRGBA32}, Case{4, 4, 37}})
    {
        SCOPED_TRACE(c.format);
        // Taken inside the loop, so that each refusal is measured on its own. The native object
        // exists before its parameters are checked, and must be gone again after the exception.
        const size_t before = TextureCount();
        EXPECT_EQ(Script("CreateOutcome", &c.width, &c.height, &c.format),
                  "MorixEngine.MorixException|Failed to create texture because of invalid parameters.");
        EXPECT_EQ(TextureCount(), before) << "the half-made texture is deleted";
    }
}

TEST_F(Texture2DBindingsTest, PixelsSetFromScriptsAreTheTexelsAndReadBackExactly)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBAFloat);
    MonoObject* managed = M(texture);
    int32_t x = 1, y = 2;
    // Powers of two are exact as floats, and the texture stores floats, so set, stored and read
    // values can be compared for equality.
    float r = 1.0f, g = 0.5f, b = 0.25f, a = 0.125f;
    Script("SetPixel", managed, &x, &y, &r, &g, &b, &a);
    EXPECT_EQ(FloatTexelValues(*texture, 1, 2), (Floats{1.0f, 0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(ParseFloats(Script("GetPixel", managed, &x, &y)), (Floats{1.0f, 0.5f, 0.25f, 0.125f}));

    // Wrap U repeat, V clamp: (-1, -1) is column 3 of row 0; clamped both ways, (-1, 5) is (0, 3).
    int32_t repeat = 0, clamp = 1, minusOne = -1, five = 5;
    // The first argument is the U mode and the second the V mode. Giving them different modes
    // shows that they are not swapped: with the two exchanged, the pixel would land in (0, 3) and
    // not in (3, 0).
    Script("SetWrap", managed, &repeat, &clamp);
    float one = 1.0f, zero = 0.0f;
    Script("SetPixel", managed, &minusOne, &minusOne, &zero, &one, &zero, &one);
    EXPECT_EQ(FloatTexelValues(*texture, 3, 0), (Floats{0, 1, 0, 1}));
    Script("SetWrapAll", managed, &clamp);
    EXPECT_EQ(Script("Describe", managed), "4x4 RGBAFloat 1 Clamp Clamp Clamp Clamp");
    // The texel is written straight into memory, 16 bytes for four floats, so GetPixel is checked
    // without leaning on SetPixel.
    std::memcpy(const_cast<float*>(FloatTexel(*texture, 0, 3)), Floats{0.75f, 0, 0, 1}.data(), 16);
    EXPECT_EQ(ParseFloats(Script("GetPixel", managed, &minusOne, &five)), (Floats{0.75f, 0, 0, 1}));

    // A 2 x 2 block at (1, 1): colour i is (i / 100, 0.5, 1 - i / 100, 1), row by row.
    int32_t oneInt = 1, two = 2, four = 4, mip = 0;
    Script("SetBlock", managed, &oneInt, &oneInt, &two, &two, &four, &mip);
    // Index i runs along the row first: i = 2 is texel (1, 2) and holds (0.02, 0.5, 0.98, 1).
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FloatTexelValues(*texture, 1 + i % 2, 1 + i / 2), (Floats{i / 100.0f, 0.5f, 1.0f - i / 100.0f, 1.0f})) << i;
    // Built with the same float expressions as above, so that no rounding separates the expected
    // values from the stored ones.
    Floats block;
    for (int i = 0; i < 4; ++i)
        for (float v : {i / 100.0f, 0.5f, 1.0f - i / 100.0f, 1.0f})
            block.push_back(v);
    EXPECT_EQ(ParseFloats(Script("GetBlock", managed, &oneInt, &oneInt, &two, &two, &mip)), block);

    // Bilinear sampling is the texture's own (with u and v in that order); the script gets it.
    float u = 0.3f, v = 0.45f;
    // The reference is the native sampler on the same texture, so this checks the passing of u and
    // v and not the filtering.
    const ColorRGBA sampled = texture->GetPixelBilinear(0, u, v);
    EXPECT_EQ(ParseFloats(Script("GetPixelBilinear", managed, &u, &v)), (Floats{sampled.r, sampled.g, sampled.b, sampled.a}));
    // The texture has to look different with u and v exchanged; otherwise a binding that swapped
    // them would pass the line before.
    EXPECT_NE(sampled, texture->GetPixelBilinear(0, v, u));
}

TEST_F(Texture2DBindingsTest, ABlockTooLargeForThirtyTwoBitsReadsAsNull)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    struct Case
    {
        int32_t width, height;
        const char* result;
    };
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and 46341 * 46341 = 2147488281 is just
    // above the largest int, 2147483647. Both must give null and not a small or negative array
    // size. A zero or negative product gives an empty array instead.
    const Case cases[] = {{65536, 65536, "null"}, {46341, 46341, "null"}, {0, 65536, "0"}, {2, 3, "6"}, {-2, 2, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(Script("CountBlock", M(texture), &c.width, &c.height), c.result) << c.width << " x " << c.height;
}

// Colour i of the scripts' 32-bit arrays.
ColorRGBA32 Pattern32(int i) { return ColorRGBA32{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), uint8_t(255 - i)}; }

// Writes the colours the way the script prints them: colour 2 is "2,4,6,253". to_string takes the
// bytes as ints, so they come out as numbers and not as characters. The pattern stays free of
// wrapping up to colour 85, where blue reaches 255.
std::string Pattern32Text(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBA32 c = Pattern32(i);
        text += (i == 0 ? "" : " ") + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
    }
    return text;
}

TEST_F(Texture2DBindingsTest, ThirtyTwoBitPixelsCheckTheMipAndTheArrayBeforeTouchingTexels)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, true);
    // The sizes used below rest on this: 16 + 4 + 1 = 21 texels of 4 bytes make the 84 bytes of
    // the whole chain, of which the first 64 are mip 0.
    ASSERT_EQ(texture->CountMipLevels(), 3);
    MonoObject* managed = M(texture);
    int32_t sixteen = 16, mip = 0;
    Script("SetAll32", managed, &sixteen, &mip);
    std::vector<uint8_t> expected;
    // The bytes are expected in the order r, g, b, a, texel after texel from row 0.
    for (int i = 0; i < 16; ++i)
        for (uint8_t byte : {Pattern32(i).r, Pattern32(i).g, Pattern32(i).b, Pattern32(i).a})
            expected.push_back(byte);
    EXPECT_EQ(Bytes(*texture, 64), expected);
    EXPECT_EQ(Script("GetAll32", managed, &mip), Pattern32Text(16));
    int32_t one = 1;
    // Mip 1 of a 4 x 4 texture is 2 x 2.
    EXPECT_EQ(Script("Count32", managed, &one), "4");

    // All levels are taken, so that a refused call which wrote into a smaller mip would be noticed
    // as well.
    const std::vector<uint8_t> before = Bytes(*texture, 84);
    struct Case
    {
        const char* method;
        int32_t x, y, width, height, count, mip;
        const char* message;
    };
    // Rows for SetAll32 leave the rectangle at zero, as it is not passed. In the 2 x -2 row the
    // area is -4, which a plain comparison with the array size of 4 would let through, so the sign
    // has to be checked as well. The last row has an array that fits, and is refused for its mip
    // alone.
    const Case cases[] = {
        {"SetAll32", 0, 0, 0, 0, 16, 3, "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
        {"SetAll32", 0, 0, 0, 0, 16, -1, "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
        {"SetBlock32", 1, 1, 2, 2, 3, 0, "SetPixels32 failed: array of size 3 cannot contain 2x2 area"},
        {"SetBlock32", 1, 1, 2, -2, 4, 0, "SetPixels32 failed: array of size 4 cannot contain 2x-2 area"},
        {"SetBlock32", 1, 1, 2, 2, 4, 3, "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        test::LogCapture log;
        // The two methods take different arguments, so the table names the method and the call is
        // written out for both.
        if (std::string(c.method) == "SetAll32")
            Script("SetAll32", managed, &c.count, &c.mip);
        else
            Script("SetBlock32", managed, &c.x, &c.y, &c.width, &c.height, &c.count, &c.mip);
        EXPECT_EQ(CountMessage(log, c.message, texture->GetInstanceID()), 1);
        EXPECT_EQ(Bytes(*texture, 84), before);
    }
    {
        test::LogCapture log;
        int32_t minusOne = -1;
        // A bad mip gives the script null and a log record, not an exception.
        EXPECT_EQ(Script("GetAll32", managed, &minusOne), "null");
        EXPECT_EQ(CountMessage(log, "GetPixels32 failed: invalid miplevel, must be between 0 and 3", texture->GetInstanceID()), 1);
    }

    // A 2 x 2 block at (1, 2) takes colours 0 to 3 row by row; the rest stays.
    int32_t x = 1, y = 2, two = 2, four = 4;
    Script("SetBlock32", managed, &x, &y, &two, &two, &four, &mip);
    for (int i = 0; i < 4; ++i)
    {
        // The texel is row * 4 + column, times 4 bytes: colour 3 goes to row 3, column 2, which is
        // texel 14 and byte 56.
        const size_t texel = size_t((2 + i / 2) * 4 + 1 + i % 2) * 4;
        expected[texel] = Pattern32(i).r, expected[texel + 1] = Pattern32(i).g, expected[texel + 2] = Pattern32(i).b,
        expected[texel + 3] = Pattern32(i).a;
    }
    // The whole of mip 0 is compared, so texels around the block that changed would show up too.
    EXPECT_EQ(Bytes(*texture, 64), expected);
}

TEST_F(Texture2DBindingsTest, BlockFormatsGiveAtLeastTheirSmallestMip)
{
    Texture2D* texture = Make(8, 8, kTexFormatDXT1, true);
    struct Case
    {
        int32_t mip;
        const char* count;
    };
    // DXT1 stores blocks of 4 x 4 texels. Mips 2 and 3 are 2 x 2 and 1 x 1 but still occupy a
    // block each, so 16 colours come back and not 4 or 1.
    for (const Case& c : {Case{0, "64"}, Case{1, "16"}, Case{2, "16"}, Case{3, "16"}})
        EXPECT_EQ(Script("Count32", M(texture), &c.mip), c.count) << c.mip;
}

TEST_F(Texture2DBindingsTest, AnUnreadableTextureRefusesEveryPixelCallByName)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    // The name appears in the refusals, so a text made for another texture would not match.
    texture->SetName("Locked");
    texture->SetIsReadable(false);
    const std::string refused = "MorixEngine.MorixException|Texture 'Locked' is not readable, the texture memory can not be accessed from "
                                "scripts. You can make the texture readable in the Texture Import Settings.";
    // These calls are stopped before they reach the texture, with one exception text for them all.
    // Call picks the C# method by its name and supplies the arguments itself.
    for (const char* call : {"SetPixel", "GetPixel", "GetPixelBilinear", "SetPixels", "GetPixels", "SetPixels32", "SetPixels32Block",
                             "GetPixels32", "Apply", "ResizeWH", "ReadPixels", "LoadRawArray", "LoadRawPointer"})
        EXPECT_EQ(Script("Call", M(texture), S(call)), refused) << call;
    const std::vector<uint8_t> before = Bytes(*texture, 64);

    // The calls without the check leave refusing to the texture, which logs.
    struct Case
    {
        const char* call;
        const char* message;
    };
    // A null message means that nothing at all may be logged: reading the raw data of this texture
    // still works, since its texels are in memory.
    const Case cases[] = {
        {"Resize", "Texture is not readable."},
        {"Compress", "Texture 'Locked' is not readable, Compress will not work. You can make the texture readable in the Texture Import "
                     "Settings."},
        {"GetRawTextureData", nullptr},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_EQ(Script("Call", M(texture), S(c.call)), "returned") << c.call;
        // With a message, the matching records are counted and one is expected; without one, the
        // size of the whole log has to be 0.
        EXPECT_EQ(c.message != nullptr ? CountMessage(log, c.message, texture->GetInstanceID()) : int(log.Records().size()), c.message ? 1 : 0)
            << c.call;
    }
    // Neither the failed Resize nor the failed Compress may have touched the texels, and the
    // format below must still be the uncompressed one.
    EXPECT_EQ(Bytes(*texture, 64), before);
    EXPECT_EQ(texture->GetImageData()->GetFormat(), kTexFormatRGBA32);
}

TEST_F(Texture2DBindingsTest, EveryCallOnADestroyedTextureThrowsWithoutAMessage)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    // Taken before the destruction: afterwards the script still holds a live managed object whose
    // native side is gone, which is the state under test.
    MonoObject* managed = M(texture);
    DestroyObjectImmediate(texture);
    // Plain properties are in the list beside the pixel calls, because each binding has to notice
    // the missing texture for itself. The text ends at the bar, as the exception has no message.
    for (const char* call : {"SetPixel", "GetPixel", "GetPixelBilinear", "SetPixels", "GetPixels", "SetPixels32", "SetPixels32Block",
                             "GetPixels32", "Apply", "ResizeWH", "Resize", "ReadPixels", "LoadRawArray", "LoadRawPointer",
                             "GetRawTextureData", "Compress", "width", "format", "mipmapCount", "wrapMode"})
        EXPECT_EQ(Script("Call", managed, S(call)), "System.NullReferenceException|") << call;
}

TEST_F(Texture2DBindingsTest, ResizeKeepsOrChangesTheFormatAndApplyUploads)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, true);
    MonoObject* managed = M(texture);
    int32_t eight = 8, two = 2, dxt1 = kTexFormatDXT1, rgb24 = kTexFormatRGB24;
    bool mipmaps = false;
    EXPECT_EQ(Script("Resize", managed, &eight, &two), "True");
    // The chain is measured anew for the new size: 8x2, 4x1, 2x1, 1x1 are four levels where 4 x 4
    // had three.
    EXPECT_EQ(Script("Describe", managed), "8x2 RGBA32 4 Repeat Repeat Repeat Repeat") << "format and mip chain kept";
    {
        test::LogCapture log;
        // A compressed target format is refused with False and a log record. The script sees no
        // exception, so the return value is its only sign.
        EXPECT_EQ(Script("ResizeTo", managed, &two, &two, &dxt1, &mipmaps), "False");
        EXPECT_EQ(CountMessage(log, "Can't resize to a compressed texture format", texture->GetInstanceID()), 1);
    }
    EXPECT_EQ(Script("ResizeTo", managed, &two, &two, &rgb24, &mipmaps), "True");
    EXPECT_EQ(Script("Describe", managed), "2x2 RGB24 1 Repeat Repeat Repeat Repeat");

    // Resizing may have used the device too; the recorded calls are dropped so that only Apply's
    // upload is counted.
    device.ClearCalls();
    bool no = false, yes = true;
    EXPECT_EQ(Script("Apply", managed, &no, &no), "returned");
    const std::vector<std::string> calls = device.Names();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "UploadTexture2D"), 1) << testing::PrintToString(calls);
    EXPECT_TRUE(texture->IsReadable());
    // The second flag gives up the readable copy, so this must be the last use of the texels. The
    // pixel call after it gets the exception for unreadable textures.
    EXPECT_EQ(Script("Apply", managed, &yes, &yes), "returned");
    EXPECT_FALSE(texture->IsReadable()) << "made no longer readable";
    EXPECT_NE(Script("Call", managed, S("GetPixel")).find("MorixEngine.MorixException|"), std::string::npos);
}

TEST_F(Texture2DBindingsTest, ReadPixelsTruncatesTheRectangleAndKeepsTheRowsTheDeviceHandsBack)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32);
    MonoObject* managed = M(texture);
    // 8 * 8 * 4 = 256 bytes of zero, so a texel that the read did not reach has alpha 0, while the
    // pattern has 200.
    std::memset(texture->GetImageData()->GetData(), 0, 256);
    // (-1.7, 2.9, 4.5, 3.2) truncates to (-1, 2, 4, 3); the clip to the target's left edge leaves
    // three columns from 0, landing at (2, 1).
    float x = -1.7f, y = 2.9f, width = 4.5f, height = 3.2f;
    // The destination stays at column 2 although a source column is clipped on the left: the first
    // column that is kept, 0, lands there.
    int32_t destinationX = 2, destinationY = 1;
    bool mips = false;
    // Devices hand the rows back bottom first whichever way their texture coordinates run (the
    // Vulkan device turns those of the targets it stores top first): the binding turns nothing.
    for (const bool openGLCoordinates : {false, true})
    {
        SCOPED_TRACE(openGLCoordinates);
        // The flag is changed for each pass and the same result is expected both times. TearDown
        // restores it with the other capabilities.
        GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = openGLCoordinates;
        device.ClearCalls();
        EXPECT_EQ(Script("ReadPixels", managed, &x, &y, &width, &height, &destinationX, &destinationY, &mips), "returned");
        std::vector<std::string> reads;
        // Only the read-back calls are of interest, with their arguments as the spy device wrote
        // them down.
        for (const test::SpyCall& call : device.Calls())
            if (call.name == "ReadbackImage")
                reads.push_back(call.arguments);
        // Truncation goes towards zero, so -1.7 becomes -1 and not -2. Four columns from -1 are -1
        // to 2, and three of them are inside the target.
        EXPECT_EQ(reads, std::vector<std::string>{"{}, 0, 2, 3, 3, 2, 1"}) << "left, bottom, width, height, destination";
        // ReadPixels changes only the texture's memory; sending it to the device is left to Apply.
        for (const std::string& name : device.Names())
            EXPECT_NE(name, "UploadTexture2D") << "nothing is uploaded";
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // Source rows start at 2 and texture rows at 1, without turning: the first texel
                // is PatternAt(0, 2), which is (0, 20, 7, 200), and lies at texel 1 * 8 + 2 = 10.
                const ColorRGBA32 want = PatternAt(column, 2 + row);
                const uint8_t* got = texture->GetImageData()->GetData() + size_t((1 + row) * 8 + 2 + column) * 4;
                EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{want.r, want.g, want.b, want.a})) << column << ", " << row;
            }
        // Texel (5, 1) is where a fourth column would have gone.
        const uint8_t* outside = texture->GetImageData()->GetData() + size_t(1 * 8 + 5) * 4;
        EXPECT_EQ(outside[3], 0) << "the fourth column was clipped";
    }
    // A rectangle of NaN or huge floats converts without leaving the int range.
    float nan = std::numeric_limits<float>::quiet_NaN(), huge = 1e30f;
    // Converting NaN or 1e30 straight to an int is undefined in C++, so the binding has to handle
    // such values before the cast. Only a normal return is asked for here.
    EXPECT_EQ(Script("ReadPixels", managed, &nan, &nan, &huge, &huge, &destinationX, &destinationY, &mips), "returned");
}

TEST_F(Texture2DBindingsTest, RawDataLoadsOneImageAndRefusesLessThanThat)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32);
    MonoObject* managed = M(texture);
    std::vector<uint8_t> raw;
    // The bytes run 3, 10, 17 up to 108. They all differ, so a shifted or repeated byte would
    // show.
    for (int i = 0; i < 16; ++i)
        raw.push_back(uint8_t(i * 7 + 3));
    // The script prints the length, a colon and the bytes as two hex digits joined by dashes, here
    // "16:03-0A-11" and so on.
    std::string rawText = "16:";
    for (int i = 0; i < 16; ++i)
    {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X", raw[size_t(i)]);
        rawText += (i == 0 ? "" : "-") + std::string(hex);
    }
    // Both ways of loading, from a managed array and from a pointer with a size, must keep the
    // same rules.
    for (bool throughPointer : {false, true})
    {
        SCOPED_TRACE(throughPointer);
        // 0xEE is not among the bytes loaded, so one left in place means that the load missed it.
        std::memset(texture->GetImageData()->GetData(), 0xEE, 16);
        int32_t sixteen = 16, fifteen = 15, none = 0, missing = -1;
        EXPECT_EQ(Script("LoadRaw", managed, &sixteen, &throughPointer), "returned");
        EXPECT_EQ(Bytes(*texture, 16), raw);
        EXPECT_EQ(Script("RawBytes", managed), rawText);

        std::memset(texture->GetImageData()->GetData(), 0xEE, 16);
        // One byte short of the 2 * 2 * 4 the texture needs. The load must throw before it copies
        // anything, which the untouched filling shows.
        EXPECT_EQ(Script("LoadRaw", managed, &fifteen, &throughPointer),
                  "MorixEngine.MorixException|LoadRawTextureData: not enough data provided (will result in overread).");
        EXPECT_EQ(Bytes(*texture, 16), std::vector<uint8_t>(16, 0xEE));
        // Having no data is treated differently from having too little: the call logs an error and
        // returns.
        for (int32_t* count : {&none, &missing})
        {
            test::LogCapture log;
            EXPECT_EQ(Script("LoadRaw", managed, count, &throughPointer), "returned");
            EXPECT_EQ(CountMessage(log, "No texture data provided to LoadRawTextureData", texture->GetInstanceID()), 1) << *count;
        }
    }
}

// A texture over an outside native texture keeps no texels: its raw data is empty, and asking
// for it on an unreadable one says why.
TEST_F(Texture2DBindingsTest, RawDataOfATextureWithoutTexelsIsEmptyAndOnlyAnUnreadableOneLogs)
{
    auto* texture = Keep(static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
    // The last argument is the outside texture's handle, for which Make passes 0. It is only a
    // number here, and it makes InitTexture keep no texels.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0x1234));
    // Either form of "no texels" is accepted, as the test needs only that there are none to copy.
    ASSERT_TRUE(texture->GetImageData() == nullptr || texture->GetImageData()->GetData() == nullptr);
    for (bool readable : {true, false})
    {
        SCOPED_TRACE(readable);
        texture->SetIsReadable(readable);
        test::LogCapture log;
        // The script gets an empty array in both passes and not null, so it can read the length
        // without a check.
        EXPECT_EQ(Script("RawBytes", M(texture)), "0:");
        EXPECT_EQ(CountMessage(log, "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", texture->GetInstanceID()),
                  readable ? 0 : 1);
        // The total is checked beside the matching record, so that no other message goes unseen.
        EXPECT_EQ(log.Records().size(), readable ? 0u : 1u);
    }
}

TEST_F(Texture2DBindingsTest, CompressPicksTheFormatByAlphaAndHandsTheQualityOn)
{
    // Noise, so that the two qualities give different blocks.
    auto fill = [](Texture2D& texture) {
        // A fixed seed gives both textures the same bytes in every run. The unsigned product wraps
        // at 2^32 by rule, and the top byte is used because the low bits of such a generator
        // repeat after few steps.
        uint32_t state = 12345;
        TextureImageData& data = *const_cast<TextureImageData*>(texture.GetImageData());
        // GetImageSize bounds the filling to one image, and Make creates these textures without
        // mips.
        for (uint64_t i = 0; i < data.GetImageSize(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            data.GetData()[i] = uint8_t(state >> 24);
        }
    };
    struct Case
    {
        TextureFormat source;
        TextureFormat compressed;
    };
    for (const Case& c : {Case{kTexFormatRGBA32, kTexFormatDXT5}, Case{kTexFormatRGB24, kTexFormatDXT1}})
    {
        SCOPED_TRACE(c.source);
        for (bool highQuality : {false, true})
        {
            // The script's texture and a native twin start from the same noise, so any difference
            // at the end comes from the way the call was passed on.
            Texture2D* scripted = Make(8, 8, c.source);
            Texture2D* native = Make(8, 8, c.source);
            fill(*scripted);
            fill(*native);
            EXPECT_EQ(Script("Compress", M(scripted), &highQuality), "returned");
            native->Compress(highQuality);
            ASSERT_EQ(scripted->GetImageData()->GetFormat(), c.compressed);
            // Taken after the compression and the format check: 8 x 8 texels are four blocks, 32
            // bytes in DXT1 and 64 in DXT5.
            const size_t size = size_t(scripted->GetImageData()->GetImageSize());
            ASSERT_EQ(size, size_t(native->GetImageData()->GetImageSize()));
            // Each quality is compared with a native call of the same quality, so a binding that
            // ignored or inverted the flag would give other blocks.
            EXPECT_EQ(Bytes(*scripted, size), Bytes(*native, size)) << "the quality the script asked for";
        }
    }
}

// Texture 25, Texture2D 24, Cubemap 9, Texture3D 8, Texture2DArray 8, CubemapArray 8,
// SparseTexture 7, RenderTexture 59 and CustomRenderTexture 30, then Graphics' texture copies.
TEST_F(Texture2DBindingsTest, TheTextureRegistrarRegistersEveryTextureClassOnceInItsOrder)
{
    // The order is part of what is tested, so a new binding has to be put here at the place where
    // it is registered, not at the end of the list. The counts in the headings add up to 178 and
    // need changing with it.
    const std::vector<std::string> textureCalls = {
        // Texture: 25
        "MorixEngine.Texture::Internal_GetWidth",
        "MorixEngine.Texture::Internal_GetHeight",
        "MorixEngine.Texture::get_wrapMode",
        "MorixEngine.Texture::get_wrapModeU",
        "MorixEngine.Texture::get_wrapModeV",
        "MorixEngine.Texture::get_wrapModeW",
        "MorixEngine.Texture::set_wrapMode",
        "MorixEngine.Texture::set_wrapModeU",
        "MorixEngine.Texture::set_wrapModeV",
        "MorixEngine.Texture::set_wrapModeW",
        "MorixEngine.Texture::get_masterTextureLimit",
        "MorixEngine.Texture::set_masterTextureLimit",
        "MorixEngine.Texture::get_anisotropicFiltering",
        "MorixEngine.Texture::set_anisotropicFiltering",
        "MorixEngine.Texture::SetGlobalAnisotropicFilteringLimits",
        "MorixEngine.Texture::Internal_GetDimension",
        "MorixEngine.Texture::get_filterMode",
        "MorixEngine.Texture::get_anisoLevel",
        "MorixEngine.Texture::get_mipMapBias",
        "MorixEngine.Texture::set_filterMode",
        "MorixEngine.Texture::set_anisoLevel",
        "MorixEngine.Texture::set_mipMapBias",
        "MorixEngine.Texture::INTERNAL_get_texelSize",
        "MorixEngine.Texture::INTERNAL_CALL_GetNativeTexturePtr",
        "MorixEngine.Texture::GetNativeTextureID",
        // Texture2D: 24
        "MorixEngine.Texture2D::Internal_Create",
        "MorixEngine.Texture2D::get_format",
        "MorixEngine.Texture2D::get_mipmapCount",
        "MorixEngine.Texture2D::INTERNAL_CALL_SetPixel",
        "MorixEngine.Texture2D::INTERNAL_CALL_GetPixel",
        "MorixEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear",
        "MorixEngine.Texture2D::SetPixels",
        "MorixEngine.Texture2D::GetPixels",
        "MorixEngine.Texture2D::SetAllPixels32",
        "MorixEngine.Texture2D::SetBlockOfPixels32",
        "MorixEngine.Texture2D::GetPixels32",
        "MorixEngine.Texture2D::Apply",
        "MorixEngine.Texture2D::Internal_ResizeWH",
        "MorixEngine.Texture2D::Resize",
        "MorixEngine.Texture2D::INTERNAL_CALL_ReadPixels",
        "MorixEngine.Texture2D::LoadRawTextureData_ImplArray",
        "MorixEngine.Texture2D::LoadRawTextureData_ImplPointer",
        "MorixEngine.Texture2D::GetRawTextureData",
        "MorixEngine.Texture2D::INTERNAL_CALL_Compress",
        "MorixEngine.Texture2D::get_whiteTexture",
        "MorixEngine.Texture2D::get_blackTexture",
        "MorixEngine.Texture2D::UpdateExternalTexture",
        "MorixEngine.Texture2D::PackTextures",
        "MorixEngine.Texture2D::GenerateAtlasInternal",
        // Cubemap: 9
        "MorixEngine.Cubemap::Internal_Create",
        "MorixEngine.Cubemap::get_format",
        "MorixEngine.Cubemap::get_mipmapCount",
        "MorixEngine.Cubemap::INTERNAL_CALL_SetPixel",
        "MorixEngine.Cubemap::INTERNAL_CALL_GetPixel",
        "MorixEngine.Cubemap::GetPixels",
        "MorixEngine.Cubemap::SetPixels",
        "MorixEngine.Cubemap::Apply",
        "MorixEngine.Cubemap::SmoothEdges",
        // Texture3D: 8
        "MorixEngine.Texture3D::Internal_Create",
        "MorixEngine.Texture3D::get_depth",
        "MorixEngine.Texture3D::get_format",
        "MorixEngine.Texture3D::GetPixels",
        "MorixEngine.Texture3D::GetPixels32",
        "MorixEngine.Texture3D::SetPixels",
        "MorixEngine.Texture3D::SetPixels32",
        "MorixEngine.Texture3D::Apply",
        // Texture2DArray: 8
        "MorixEngine.Texture2DArray::Internal_Create",
        "MorixEngine.Texture2DArray::get_depth",
        "MorixEngine.Texture2DArray::get_format",
        "MorixEngine.Texture2DArray::GetPixels",
        "MorixEngine.Texture2DArray::GetPixels32",
        "MorixEngine.Texture2DArray::SetPixels",
        "MorixEngine.Texture2DArray::SetPixels32",
        "MorixEngine.Texture2DArray::Apply",
        // CubemapArray: 8
        "MorixEngine.CubemapArray::Internal_Create",
        "MorixEngine.CubemapArray::get_cubemapCount",
        "MorixEngine.CubemapArray::get_format",
        "MorixEngine.CubemapArray::GetPixels",
        "MorixEngine.CubemapArray::GetPixels32",
        "MorixEngine.CubemapArray::SetPixels",
        "MorixEngine.CubemapArray::SetPixels32",
        "MorixEngine.CubemapArray::Apply",
        // SparseTexture: 7
        "MorixEngine.SparseTexture::Internal_Create",
        "MorixEngine.SparseTexture::get_tileWidth",
        "MorixEngine.SparseTexture::get_tileHeight",
        "MorixEngine.SparseTexture::get_isCreated",
        "MorixEngine.SparseTexture::UpdateTile",
        "MorixEngine.SparseTexture::UpdateTileRaw",
        "MorixEngine.SparseTexture::UnloadTile",
        // RenderTexture: 59
        "MorixEngine.RenderTexture::Internal_CreateRenderTexture",
        "MorixEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal",
        "MorixEngine.RenderTexture::ReleaseTemporary",
        "MorixEngine.RenderTexture::get_active",
        "MorixEngine.RenderTexture::set_active",
        "MorixEngine.RenderTexture::GetActiveVRUsage",
        "MorixEngine.RenderTexture::SupportsStencil",
        "MorixEngine.RenderTexture::GetColorBuffer",
        "MorixEngine.RenderTexture::GetDepthBuffer",
        "MorixEngine.RenderTexture::INTERNAL_CALL_Create",
        "MorixEngine.RenderTexture::INTERNAL_CALL_Release",
        "MorixEngine.RenderTexture::INTERNAL_CALL_IsCreated",
        "MorixEngine.RenderTexture::INTERNAL_CALL_DiscardContents",
        "MorixEngine.RenderTexture::DiscardContents",
        "MorixEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected",
        "MorixEngine.RenderTexture::INTERNAL_CALL_GenerateMips",
        "MorixEngine.RenderTexture::INTERNAL_CALL_GetNativeDepthBufferPtr",
        "MorixEngine.RenderTexture::Internal_ResolveAntiAliasedSurface",
        "MorixEngine.RenderTexture::SetGlobalShaderProperty",
        "MorixEngine.RenderTexture::INTERNAL_CALL_GetDescriptor",
        "MorixEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor",
        "MorixEngine.RenderTexture::Internal_GetWidth",
        "MorixEngine.RenderTexture::Internal_GetHeight",
        "MorixEngine.RenderTexture::get_antiAliasing",
        "MorixEngine.RenderTexture::get_volumeDepth",
        "MorixEngine.RenderTexture::get_format",
        "MorixEngine.RenderTexture::get_memorylessMode",
        "MorixEngine.RenderTexture::get_depth",
        "MorixEngine.RenderTexture::get_bindTextureMS",
        "MorixEngine.RenderTexture::get_useMipMap",
        "MorixEngine.RenderTexture::get_autoGenerateMips",
        "MorixEngine.RenderTexture::get_sRGB",
        "MorixEngine.RenderTexture::get_enableRandomWrite",
        "MorixEngine.RenderTexture::get_useDynamicScale",
        "MorixEngine.RenderTexture::get_isPowerOfTwo",
        "MorixEngine.RenderTexture::Internal_GetDimension",
        "MorixEngine.RenderTexture::Internal_GetVRUsage",
        "MorixEngine.RenderTexture::get_isCubemap",
        "MorixEngine.RenderTexture::get_isVolume",
        "MorixEngine.RenderTexture::Internal_SetWidth",
        "MorixEngine.RenderTexture::Internal_SetHeight",
        "MorixEngine.RenderTexture::set_antiAliasing",
        "MorixEngine.RenderTexture::set_volumeDepth",
        "MorixEngine.RenderTexture::set_format",
        "MorixEngine.RenderTexture::set_memorylessMode",
        "MorixEngine.RenderTexture::Internal_SetDimension",
        "MorixEngine.RenderTexture::Internal_SetVRUsage",
        "MorixEngine.RenderTexture::set_useMipMap",
        "MorixEngine.RenderTexture::set_autoGenerateMips",
        "MorixEngine.RenderTexture::Internal_SetSRGBReadWrite",
        "MorixEngine.RenderTexture::set_enableRandomWrite",
        "MorixEngine.RenderTexture::set_useDynamicScale",
        "MorixEngine.RenderTexture::set_bindTextureMS",
        "MorixEngine.RenderTexture::set_isCubemap",
        "MorixEngine.RenderTexture::set_isVolume",
        "MorixEngine.RenderTexture::set_depth",
        "MorixEngine.RenderTexture::get_enabled",
        "MorixEngine.RenderTexture::set_enabled",
        "MorixEngine.RenderTexture::set_isPowerOfTwo",
        // CustomRenderTexture: 30
        "MorixEngine.CustomRenderTexture::Internal_CreateCustomRenderTexture",
        "MorixEngine.CustomRenderTexture::get_material",
        "MorixEngine.CustomRenderTexture::get_initializationMaterial",
        "MorixEngine.CustomRenderTexture::get_initializationTexture",
        "MorixEngine.CustomRenderTexture::set_material",
        "MorixEngine.CustomRenderTexture::set_initializationMaterial",
        "MorixEngine.CustomRenderTexture::set_initializationTexture",
        "MorixEngine.CustomRenderTexture::get_updateMode",
        "MorixEngine.CustomRenderTexture::get_initializationMode",
        "MorixEngine.CustomRenderTexture::get_initializationSource",
        "MorixEngine.CustomRenderTexture::get_updateZoneSpace",
        "MorixEngine.CustomRenderTexture::get_shaderPass",
        "MorixEngine.CustomRenderTexture::get_cubemapFaceMask",
        "MorixEngine.CustomRenderTexture::set_updateMode",
        "MorixEngine.CustomRenderTexture::set_initializationMode",
        "MorixEngine.CustomRenderTexture::set_initializationSource",
        "MorixEngine.CustomRenderTexture::set_updateZoneSpace",
        "MorixEngine.CustomRenderTexture::set_shaderPass",
        "MorixEngine.CustomRenderTexture::set_cubemapFaceMask",
        "MorixEngine.CustomRenderTexture::get_doubleBuffered",
        "MorixEngine.CustomRenderTexture::get_wrapUpdateZones",
        "MorixEngine.CustomRenderTexture::set_doubleBuffered",
        "MorixEngine.CustomRenderTexture::set_wrapUpdateZones",
        "MorixEngine.CustomRenderTexture::INTERNAL_get_initializationColor",
        "MorixEngine.CustomRenderTexture::INTERNAL_set_initializationColor",
        "MorixEngine.CustomRenderTexture::Initialize",
        "MorixEngine.CustomRenderTexture::Update",
        "MorixEngine.CustomRenderTexture::ClearUpdateZones",
        "MorixEngine.CustomRenderTexture::SetUpdateZonesInternal",
        "MorixEngine.CustomRenderTexture::GetUpdateZonesInternal",
    };
    // The six texture copies of Graphics follow the texture classes, which brings the list to 184
    // names.
    std::vector<std::string> names = textureCalls;
    for (const char* copy : {"ConvertTexture_Full", "ConvertTexture_Slice", "CopyTexture_Full", "CopyTexture_Slice_AllMips", "CopyTexture_Slice",
                              "CopyTexture_Region"})
        names.push_back(std::string("MorixEngine.Graphics::") + copy);
    test::ExpectRegisteredOnceInOrder(names);
    // Comparing whole vectors catches a missing name, an extra one and a changed order alike.
    EXPECT_EQ(test::RecordCoreRegistrarNames(21), names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
