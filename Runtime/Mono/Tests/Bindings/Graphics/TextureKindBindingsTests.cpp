// The calls of MorixEngine.Texture's sampler and project settings, Texture2D's built-in and
// atlas calls, and of Cubemap, Texture3D, Texture2DArray, CubemapArray and SparseTexture, from
// C# scripts (TextureScripts.cs) on real Mono: textures made by scripts, their pixels set and
// read back against the textures' own getters, the refusals of unreadable and destroyed
// textures, and the devices' calls the sparse tiles and external textures reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Color.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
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
// A script that throws answers with the exception's type, a bar and its message. The message
// quotes the texture's name, so this text matches only textures that Create or Make2D has named
// "Tex".
constexpr const char* kNotReadable =
    "MorixEngine.MorixException|Texture 'Tex' is not readable, the texture memory can not be accessed from "
    "scripts. You can make the texture readable in the Texture Import Settings.";

// Create and the refusal test pass these values to the scripts as plain int32_t, so the numbers
// are a contract with the C# side; renumbering here needs the same change there.
enum Kind : int32_t
{
    kCube = 0,
    kVolume = 1,
    kArray = 2,
    kCubes = 3,
    kSparse = 4,
};

// Native handles are the id plus a mark, and sparse tiles are 16 x 8, so the scripts' answers
// can be told from defaults.
class KindDevice : public test::SpyGfxDevice
{
public:
    // The base call still runs, so the spy handles the request as usual, but its result is
    // dropped. An id of 3 comes back as 0x7003, which neither a null pointer nor the bare id could
    // be mistaken for.
    intptr_t GetNativeTexturePointer(TextureID texture) override
    {
        test::SpyGfxDevice::GetNativeTexturePointer(texture);
        return intptr_t(texture) + 0x7000;
    }
    // Width and height differ on purpose: a binding that swapped them would describe the tile as
    // 8x16. The tile tests rely on this size, since 16 * 8 gives the 128 colours of one tile.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount) override
    {
        test::SpyGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount);
        return SparseTextureInfo{16, 8};
    }
};

// Installs the spy as the main device, opens up the capabilities the kinds need, and remembers
// what each test creates so that TearDown can put the process-wide state back.
class TextureKindBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        // The capabilities are one process-wide object, so the whole struct is copied before the
        // edits below and written back in TearDown; otherwise later tests would inherit these
        // settings.
        m_SavedCapabilities = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.supportsTextureFormat[kTexFormatRGBA32] = true;
        caps.supportsTextureFormat[kTexFormatRGBAFloat] = true;
        caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
        caps.has3DTexture = true;
        caps.sparseTextureSupport = 1;
        caps.npotSupport = 2;
        caps.maxTextureArraySlices = 64;
        // A message that is logged once stays silent after its first appearance. Emptying the set
        // keeps an earlier test from swallowing the warning that the atlas test counts.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        // IDs are kept instead of pointers because a test may have destroyed its texture already.
        // The lookup then gives null and the entry is skipped, where a stored pointer would
        // dangle. This loop runs while the spy is still the main device, so what destruction asks
        // of the device has somewhere to go.
        for (InstanceID id : m_Textures)
            if (Object* texture = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(texture);
        GraphicsCapabilitiesInstance() = m_SavedCapabilities;
        // The device is a member of the fixture and dies with it, so the global pointer has to be
        // cleared before that happens.
        SetMainGfxDevice(nullptr);
    }

    // Follows Mono's calling convention for arguments: value types go in as the address of a
    // native variable of the same size, references as the MonoObject pointer itself. This is why
    // callers keep int32_t, bool and float locals and pass their addresses.
    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        return test::ScriptText("TextureKindScripts", method, arguments...);
    }
    template<class... Arguments>
    static MonoObject* ScriptObject(const char* method, Arguments... arguments)
    {
        return test::ScriptResult("TextureKindScripts", method, arguments...);
    }
    // Gives the script's view of a native object, and keeps null as null so that a missing object
    // reaches the script as a null reference.
    static MonoObject* M(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
    // A managed string is a managed object, so the cast only changes the pointer's static type to
    // the one the argument list expects.
    static MonoObject* S(const char* text) { return reinterpret_cast<MonoObject*>(NewManagedString(text)); }

    // Makes the texture through the script and returns its native side, or null if there is none;
    // callers assert on that before use. Naming and recording happen here, so a texture got by
    // another route would fail the kNotReadable comparison and be missed by TearDown.
    Texture* Create(Kind kind, int32_t size, int32_t count, TextureFormat format, bool mipmap = false, bool linear = false)
    {
        // The script reads four bytes at each address, so both enums are first widened or copied
        // into int32_t locals.
        int32_t kindValue = kind, formatValue = format;
        Texture* texture = NativeOfManaged<Texture>(ScriptObject("Create", &kindValue, &size, &count, &formatValue, &mipmap, &linear));
        if (texture != nullptr)
        {
            texture->SetName("Tex");
            m_Textures.push_back(texture->GetInstanceID());
        }
        return texture;
    }
    // Builds a Texture2D natively, since it is not among the kinds the script's Create is asked
    // for. Like Create, it names the texture and records its ID for TearDown.
    Texture2D* Make2D(int32_t width, int32_t height, TextureFormat format)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetName("Tex");
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, format, kTexture2DCreateNone, 1, -1, 0));
        m_Textures.push_back(texture->GetInstanceID());
        return texture;
    }
    // Meant for comparing a count before and after a step. The absolute number also takes in
    // textures that the test did not make, so it should not be checked against a constant.
    static size_t TextureCount()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindAllOfType(Texture::GetStaticTypeRecord(), textures, false);
        return textures.size();
    }
    // Counts records whose message equals the text exactly; a prefix or an added suffix would not
    // match.
    static int CountMessage(const test::LogCapture& log, const std::string& message)
    {
        const std::vector<test::CapturedRecord> records = log.Records();
        return int(std::count_if(records.begin(), records.end(), [&](const test::CapturedRecord& r) { return r.message == message; }));
    }

    // Declared ahead of the device, so it is constructed first and destroyed last: C++ destroys
    // members in reverse order.
    test::ScopedScriptingManager m_Scripting;
    KindDevice device;
    GraphicsCapabilities m_SavedCapabilities;
    std::vector<InstanceID> m_Textures;
};

TEST_F(TextureKindBindingsTest, ScriptsMakeEveryKindWithTheShapeAndColourSpaceTheyAsk)
{
    struct Case
    {
        Kind kind;
        int32_t size, count;
        bool mipmap, linear;
        const char* described;
        int32_t colorSpace; // -1: the kind takes no colour space from the script
    };
    // The colour space is the inverse of the linear flag: linear true is stored as 0, false as 1.
    // The array and sparse kinds are run both ways, so a binding that ignored the flag would fail
    // one row of the pair.
    const Case cases[] = {
        {kCube, 8, 0, true, false, "Cubemap 8x8 Cube RGBA32 4", -1},
        {kVolume, 4, 2, false, false, "Texture3D 4x4 Tex3D 2 RGBA32", -1},
        {kArray, 4, 3, false, true, "Texture2DArray 4x4 Tex2DArray 3 RGBA32", 0},
        {kArray, 4, 3, false, false, "Texture2DArray 4x4 Tex2DArray 3 RGBA32", 1},
        {kCubes, 4, 2, false, true, "CubemapArray 4x4 CubeArray 2 RGBA32", 0},
        {kSparse, 64, -1, false, false, "SparseTexture 64x64 Tex2D 16x8 True", 1},
        {kSparse, 64, -1, false, true, "SparseTexture 64x64 Tex2D 16x8 True", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.described);
        Texture* texture = Create(c.kind, c.size, c.count, kTexFormatRGBA32, c.mipmap, c.linear);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(FindInInstanceIDMap(texture->GetInstanceID(), false), texture) << "registered under its own instance ID";
        EXPECT_EQ(Script("Describe", M(texture)), c.described);
        // Kinds marked -1 are left unchecked here, as the script's flag does not decide their
        // stored value.
        if (c.colorSpace >= 0)
        {
            EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace);
        }
    }
}

TEST_F(TextureKindBindingsTest, ARefusedCreationThrowsTheKindsMessageAndLeavesNoObject)
{
    struct Case
    {
        Kind kind;
        // The format is a plain int32_t so that a row can hold 999 without casting it to the enum.
        int32_t size, count, format;
        const char* outcome;
    };
    // Each row spoils a single value of a shape that works elsewhere: an unknown format, a
    // compressed format for the volume, zero slices, zero cubes, or zero size. The message can
    // therefore be put down to that one value.
    const Case cases[] = {
        {kCube, 8, 0, 999, "MorixEngine.MorixException|Failed to create texture because of invalid parameters."},
        {kVolume, 4, 2, kTexFormatDXT1, "MorixEngine.MorixException|Failed to create texture because of invalid parameters."},
        {kArray, 4, 0, kTexFormatRGBA32, "MorixEngine.MorixException|Failed to create 2D array texture because of invalid parameters."},
        {kCubes, 4, 0, kTexFormatRGBA32,
         "MorixEngine.MorixException|Failed to create cubemap array texture because of invalid parameters."},
        {kSparse, 0, -1, kTexFormatRGBA32, "MorixEngine.MorixException|Failed to create sparse texture because of invalid parameters."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.outcome);
        // Taken afresh for each row, so an object left behind by one refusal does not also fail
        // the rows after it.
        const size_t before = TextureCount();
        int32_t kind = c.kind;
        EXPECT_EQ(Script("CreateOutcome", &kind, &c.size, &c.count, &c.format), c.outcome);
        EXPECT_EQ(TextureCount(), before) << "the half-made texture is deleted";
    }
}

// Has to produce the same colours as the script's RoundTrip writes, since the native read is
// compared with it. Texel 5 is (8, 10, 250, 200). Red differs from texel to texel, so shifted or
// reordered texels show, and for the 32 texels used at most no channel wraps past 255.
std::vector<ColorRGBA32> Pattern32(int count)
{
    std::vector<ColorRGBA32> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(ColorRGBA32{uint8_t(i + 3), uint8_t(2 * i), uint8_t(255 - i), 200});
    return colors;
}

// The float twin of Pattern32, likewise matched to the script. Steps of 1/64 are exact in binary,
// so the values can be compared with plain equality: texel 31 has red 0.734375 and blue 0.515625.
std::vector<ColorRGBA> PatternFloat(int count)
{
    std::vector<ColorRGBA> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(ColorRGBA{i / 64.0f + 0.25f, 0.5f, 1.0f - i / 64.0f, 1.0f});
    return colors;
}

// Checks each write twice: the script reads its own colours back, then the native getter reads the
// same place. The first check alone would pass if setter and getter shared the same wrong face,
// slice or mip.
TEST_F(TextureKindBindingsTest, PixelsSetByScriptsLandWhereTheTexturesOwnGettersFindThem)
{
    struct Case
    {
        Kind kind;
        int32_t size, count;
        TextureFormat format;
        bool mipmap;
        // The place to write and the number of colours there. A 4x4 face has 16, its mip 1 has 2 *
        // 2 = 4, and a volume is set whole, so 4 * 4 * 2 = 32. Coordinates that a kind lacks stay
        // 0.
        int32_t face, element, mip, colors;
        bool thirtyTwo;
    };
    // Byte colours are paired with RGBA32 and float colours with RGBAFloat, so no conversion
    // rounds a value and exact equality holds. The cube has float rows only, which is why its
    // branch in the switch below has no 32-bit path.
    const Case cases[] = {
        {kCube, 4, 0, kTexFormatRGBAFloat, false, 2, 0, 0, 16, false}, {kCube, 4, 0, kTexFormatRGBAFloat, true, 5, 0, 1, 4, false},
        {kVolume, 4, 2, kTexFormatRGBA32, false, 0, 0, 0, 32, true},   {kVolume, 4, 2, kTexFormatRGBAFloat, false, 0, 0, 0, 32, false},
        {kArray, 4, 3, kTexFormatRGBA32, false, 0, 1, 0, 16, true},    {kArray, 4, 3, kTexFormatRGBAFloat, false, 0, 2, 0, 16, false},
        {kCubes, 4, 2, kTexFormatRGBA32, false, 3, 1, 0, 16, true},    {kCubes, 4, 2, kTexFormatRGBAFloat, false, 1, 0, 0, 16, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kind << " face " << c.face << " element " << c.element << " mip " << c.mip);
        Texture* texture = Create(c.kind, c.size, c.count, c.format, c.mipmap);
        ASSERT_NE(texture, nullptr);
        const std::string text = Script("RoundTrip", M(texture), &c.face, &c.element, &c.mip, &c.colors, &c.thirtyTwo);
        const size_t bar = text.find('|');
        // Must stop the test here. With no bar, npos + 1 wraps to 0 and both substr calls return
        // the whole text, so the comparison below would pass on anything.
        ASSERT_NE(bar, std::string::npos) << text;
        EXPECT_EQ(text.substr(bar + 1), text.substr(0, bar)) << "read back as set";

        // The texture's own getters, not the scripts', see the colours at that place.
        std::vector<ColorRGBA32> native32(size_t(c.colors));
        // Both buffers are sized, but a row fills just the one that its thirtyTwo flag selects,
        // and the comparison at the end reads that same one.
        std::vector<ColorRGBA> native(size_t(c.colors));
        switch (c.kind)
        {
            case kCube:
                // The rectangle covers the whole face at that mip: a size of 4 at mip 1 is 4 >> 1
                // = 2 texels a side, matching the row's 4 colours.
                static_cast<Cubemap*>(texture)->GetPixels(0, 0, c.size >> c.mip, c.size >> c.mip, c.mip, native.data(), c.face);
                break;
            case kVolume:
                // Takes no face or slice: the volume's getter returns the texels of both slices in
                // one run, in the order the script set them.
                c.thirtyTwo ? static_cast<Texture3D*>(texture)->GetPixels32(native32.data(), c.mip)
                            : static_cast<Texture3D*>(texture)->GetPixels(native.data(), c.mip);
                break;
            case kArray:
                c.thirtyTwo ? static_cast<Texture2DArray*>(texture)->GetPixels32(c.colors, native32.data(), c.element, c.mip)
                            : static_cast<Texture2DArray*>(texture)->GetPixels(c.colors, native.data(), c.element, c.mip);
                break;
            case kCubes:
                c.thirtyTwo ? static_cast<CubemapArray*>(texture)->GetPixels32(c.colors, native32.data(), c.face, c.element, c.mip)
                            : static_cast<CubemapArray*>(texture)->GetPixels(c.colors, native.data(), c.face, c.element, c.mip);
                break;
            // No row uses this kind, as sparse textures are filled tile by tile; the label keeps
            // the switch complete over the enum.
            case kSparse: break;
        }
        if (c.thirtyTwo)
            for (int i = 0; i < c.colors; ++i)
                EXPECT_EQ(native32[size_t(i)], Pattern32(c.colors)[size_t(i)]) << i;
        else
            for (int i = 0; i < c.colors; ++i)
                EXPECT_EQ(native[size_t(i)], PatternFloat(c.colors)[size_t(i)]) << i;
    }

    // One texel of a face, and a mip past the chain reads as one colour.
    Texture* cube = Create(kCube, 4, 0, kTexFormatRGBAFloat, false);
    // x and y differ, so reading natively at (1, 3) on face 4 would reveal a swapped pair. Red is
    // the one channel passed in; the script supplies the other three.
    int32_t face = 4, x = 1, y = 3;
    float red = 0.75f;
    EXPECT_EQ(Script("CubePixel", M(cube), &face, &x, &y, &red), "0.75,0.5,0.25,1");
    EXPECT_EQ(static_cast<Cubemap*>(cube)->GetPixel(4, 1, 3), (ColorRGBA{0.75f, 0.5f, 0.25f, 1.0f}));
}

TEST_F(TextureKindBindingsTest, AnUnreadableTextureRefusesBeforeLookingAtTheArguments)
{
    struct Case
    {
        Kind kind;
        int32_t count;
        // Names that the script's Call method uses to choose which binding to run on the texture.
        std::vector<const char*> calls;
    };
    const Case cases[] = {
        {kCube, 0, {"cube.SetPixel", "cube.GetPixel", "cube.GetPixels", "cube.SetPixels", "cube.Apply"}},
        {kVolume, 2, {"volume.GetPixels", "volume.GetPixels32", "volume.SetPixels", "volume.SetPixels32", "volume.Apply"}},
        {kArray, 2, {"array.GetPixels", "array.GetPixels32", "array.SetPixels", "array.SetPixels32", "array.Apply"}},
        {kCubes, 2, {"cubes.GetPixels", "cubes.GetPixels32", "cubes.SetPixels", "cubes.SetPixels32", "cubes.Apply"}},
    };
    for (const Case& c : cases)
    {
        Texture* texture = Create(c.kind, 4, c.count, kTexFormatRGBA32);
        ASSERT_NE(texture, nullptr);
        // Cubemap is cast to its own type, while the other three kinds in the table share
        // TexelBlockTexture as a base. Sending a cube down the else branch would be an invalid
        // static_cast.
        if (c.kind == kCube)
            static_cast<Cubemap*>(texture)->SetIsReadable(false);
        else
            static_cast<TexelBlockTexture*>(texture)->SetIsReadable(false);
        for (const char* call : c.calls)
            EXPECT_EQ(Script("Call", M(texture), S(call)), kNotReadable) << call;
    }
}

// The two calls must stay in this order: the second leaves the texture unreadable, and an
// unreadable texture refuses Apply.
TEST_F(TextureKindBindingsTest, ApplyCanDropReadabilityAndUploads)
{
    for (Kind kind : {kCube, kVolume, kArray, kCubes})
    {
        SCOPED_TRACE(kind);
        Texture* texture = Create(kind, 4, 2, kTexFormatRGBA32);
        ASSERT_NE(texture, nullptr);
        bool no = false, yes = true;
        // Creation may have reached the device already, so the log is emptied to make sure that
        // the upload found below comes from Apply.
        device.ClearCalls();
        EXPECT_EQ(Script("Apply", M(texture), &no, &no), "returned");
        EXPECT_TRUE(texture->IsReadable());
        const std::vector<std::string> names = device.Names();
        // A match on the start of the name, because the kinds need not reach the device through
        // the same upload call.
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind("UploadTexture", 0) == 0; }))
            << testing::PrintToString(names);
        EXPECT_EQ(Script("Apply", M(texture), &yes, &yes), "returned");
        EXPECT_FALSE(texture->IsReadable()) << "made no longer readable";
    }
}

TEST_F(TextureKindBindingsTest, EveryCallOnADestroyedTextureThrowsWithoutAMessage)
{
    struct Case
    {
        Kind kind;
        int32_t size, count;
        std::vector<const char*> calls;
    };
    // The cube row also carries the calls without a prefix, such as filterMode and nativePtr,
    // which belong to the Texture base class; going through one kind is enough for them.
    const Case cases[] = {
        {kCube,
         4,
         0,
         {"filterMode", "anisoLevel", "mipMapBias", "dimension", "texelSize", "nativePtr", "cube.SetPixel", "cube.GetPixel",
          "cube.GetPixels", "cube.SetPixels", "cube.Apply", "cube.format", "cube.SmoothEdges"}},
        {kVolume,
         4,
         2,
         {"volume.GetPixels", "volume.GetPixels32", "volume.SetPixels", "volume.SetPixels32", "volume.Apply", "volume.depth"}},
        {kArray, 4, 2, {"array.GetPixels", "array.GetPixels32", "array.SetPixels", "array.SetPixels32", "array.Apply", "array.format"}},
        {kCubes,
         4,
         2,
         {"cubes.GetPixels", "cubes.GetPixels32", "cubes.SetPixels", "cubes.SetPixels32", "cubes.Apply", "cubes.cubemapCount"}},
        {kSparse, 64, -1, {"sparse.tileWidth", "sparse.isCreated", "sparse.UpdateTile", "sparse.UpdateTileRaw", "sparse.UnloadTile"}},
    };
    for (const Case& c : cases)
    {
        Texture* texture = Create(c.kind, c.size, c.count, kTexFormatRGBA32);
        ASSERT_NE(texture, nullptr);
        // The wrapper has to be fetched while the native object is alive. After the destruction
        // the pointer dangles and M could not be called with it, whereas the managed object
        // outlives its native side.
        MonoObject* managed = M(texture);
        DestroyObjectImmediate(texture);
        // The expected text ends at the bar, so the exception's message must be empty as well as
        // its type right.
        for (const char* call : c.calls)
            EXPECT_EQ(Script("Call", managed, S(call)), "System.NullReferenceException|") << call;
    }
}

TEST_F(TextureKindBindingsTest, SparseTilesReachTheDeviceAndANullArrayReleasesNothingElse)
{
    auto* sparse = static_cast<SparseTexture*>(Create(kSparse, 64, -1, kTexFormatRGBA32));
    ASSERT_NE(sparse, nullptr);
    struct Case
    {
        // The length of the array the script passes: 128 colours fill one 16 x 8 tile, and 512 is
        // the same tile as raw bytes, 128 * 4 for RGBA32.
        int32_t count;
        bool raw, unload;
    };
    // Setting colours, setting raw bytes and unloading all end in the same device call, so each
    // must add exactly one UploadSparseTextureTile. Clearing the log on every pass keeps the count
    // per case.
    for (const Case& c : {Case{128, false, false}, Case{512, true, false}, Case{0, false, true}})
    {
        device.ClearCalls();
        // With 16 x 8 tiles a 64x64 texture has 4 columns and 8 rows at mip 0, so tile (1, 2) lies
        // inside it.
        int32_t x = 1, y = 2, mip = 0;
        EXPECT_EQ(Script("Tiles", M(sparse), &x, &y, &mip, &c.count, &c.raw, &c.unload), "returned");
        const std::vector<std::string> names = device.Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "UploadSparseTextureTile"), 1) << c.count << " " << testing::PrintToString(names);
    }
}

TEST_F(TextureKindBindingsTest, SamplerAndProjectSettingsAreTheTexturesOwn)
{
    // Unequal sides make the texel size tell width from height: 1/4 = 0.25 and 1/8 = 0.125.
    Texture2D* texture = Make2D(4, 8, kTexFormatRGBA32);
    int32_t trilinear = 2, aniso = 5;
    float bias = 0.5f;
    EXPECT_EQ(Script("Sampler", M(texture), &trilinear, &aniso, &bias), "Trilinear 5 0.5 Tex2D 0.25,0.125");
    EXPECT_EQ(texture->GetSettings().filterMode, 2);
    EXPECT_EQ(texture->GetSettings().aniso, 5);
    EXPECT_EQ(texture->GetSettings().mipBias, 0.5f);

    // Rebuilds the device's marked handle from the texture's id. The script reports two pointers
    // and both must be this value, which shows that the request went through to KindDevice.
    const std::string id = std::to_string(intptr_t(texture->GetMainTextureID()) + 0x7000);
    EXPECT_EQ(Script("NativePointers", M(texture)), id + " " + id);

    // These settings are static and outlive the test, so they are saved and put back below. The
    // checks between are non-fatal, so a failed one does not skip the restoring.
    const int32_t savedLimit = Texture::GetMasterTextureLimit();
    const int32_t savedAniso = Texture::GetAnisotropicFilteringMode();
    int32_t one = 1, force = 2;
    EXPECT_EQ(Script("ProjectSettings", &one, &force), "1 ForceEnable");
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    Texture::SetMasterTextureLimit(savedLimit, false);
    Texture::SetAnisotropicFilteringMode(savedAniso, false);

    // A pair of -1 asks for the defaults, which read back as 9 and 16. Running that after 2 and 8
    // proves that it replaces earlier limits, and it also leaves the defaults in place for later
    // tests.
    int32_t minimum = 0, maximum = 0, two = 2, eight = 8, defaults = -1;
    Script("AnisoLimits", &two, &eight);
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 8);
    Script("AnisoLimits", &defaults, &defaults);
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);

    // Pointer equality: the script must receive the engine's own built-in objects, not textures
    // with the same contents.
    EXPECT_EQ(NativeOfManaged<Texture2D>(ScriptObject("White")), BuiltinWhiteTexture());
    EXPECT_EQ(NativeOfManaged<Texture2D>(ScriptObject("Black")), BuiltinBlackTexture());

    // Emptied so that the count below covers just the external update, not what the texture's
    // creation did.
    device.ClearCalls();
    int64_t pointer = 0x1234;
    Script("UpdateExternal", M(texture), &pointer);
    const std::vector<std::string> names = device.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "RegisterNativeTexture"), 1) << testing::PrintToString(names);
}

TEST_F(TextureKindBindingsTest, PackTexturesSkipsAnUnreadableInputWithItsMessageAndSharesARepeatedOne)
{
    Texture2D* atlas = Make2D(4, 4, kTexFormatRGBA32);
    // The sole readable input, and it is listed twice. If the repeat were packed separately, one
    // 8x8 atlas could not hold both copies and the rectangles could not both be 0,0,1,1.
    Texture2D* red = Make2D(8, 8, kTexFormatRGBA32);
    Texture2D* hidden = Make2D(8, 8, kTexFormatRGBA32);
    std::vector<uint8_t> texels(8 * 8 * 4);
    // Steps one RGBA texel at a time. The vector starts zeroed, so setting bytes 0 and 3 gives
    // opaque red.
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        texels[i] = 255;
        texels[i + 3] = 255;
    }
    std::copy(texels.begin(), texels.end(), red->GetImageData()->GetData());
    hidden->SetIsReadable(false);
    // The order fixes the order of the rectangles in the answer: the unreadable texture is in the
    // middle, so its empty 0,0,0,0 must keep its slot and not shift the third result.
    MonoObject* inputs = ScriptObject("Inputs", M(red), M(hidden), M(red));
    int32_t padding = 0, maximum = 64;
    // False leaves the atlas readable, which the pixel checks after this call need; the second
    // Pack passes true in the same place and the atlas ends unreadable.
    bool keepReadable = false;
    // Has to exist before Pack runs, since it collects the records that CountMessage searches.
    test::LogCapture log;
    EXPECT_EQ(Script("Pack", M(atlas), inputs, &padding, &maximum, &keepReadable), "0,0,1,1 0,0,0,0 0,0,1,1");
    EXPECT_EQ(CountMessage(log, "Texture atlas needs textures to have Readable flag set!"), 1);
    // The atlas began as 4x4 and was resized by the packing to fit the single 8x8 input.
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatARGB32);
    const uint8_t* argb = atlas->GetImageData()->GetData();
    // Packing also changed the format from RGBA32, so the first texel's bytes now run alpha, red,
    // green, blue: 255, 255, 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{255, 255, 0, 0})) << "ARGB red";

    bool dropReadable = true;
    EXPECT_EQ(Script("Pack", M(atlas), inputs, &padding, &maximum, &dropReadable), "0,0,1,1 0,0,0,0 0,0,1,1");
    EXPECT_FALSE(atlas->IsReadable());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
