// MorixEngine.RenderTexture's calls from C# scripts (TextureScripts.cs) on real Mono: render
// textures made by scripts and from descriptors, the descriptor's twelve fields, the depth
// bits, sizes and flags, the surfaces made on request, the pool and the active target, and
// the calls that take a null or destroyed texture without throwing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keeps the instance IDs of the textures that scripts return, so that they can be destroyed after
// the test whether or not the script released them. The native setup, including the pool, comes
// from the base fixture.
class RenderTextureBindingsTest : public test::RenderTextureTest
{
protected:
    void TearDown() override
    {
        // The active target is cleared first, so no texture is destroyed while it is still bound.
        // The base fixture is torn down last, after the textures are gone.
        RenderTexture::SetActive(nullptr);
        for (InstanceID id : m_Made)
            if (Object* texture = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(texture);
        test::RenderTextureTest::TearDown();
    }

    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        return test::ScriptText("RenderTextureScripts", method, arguments...);
    }
    // Calls a script method that returns a render texture and unwraps it to the native object. A
    // null result is passed on and not recorded, so callers assert on it before use.
    template<class... Arguments>
    RenderTexture* Made(const char* method, Arguments... arguments)
    {
        auto* texture = NativeOfManaged<RenderTexture>(test::ScriptResult("RenderTextureScripts", method, arguments...));
        if (texture != nullptr)
            m_Made.push_back(texture->GetInstanceID());
        return texture;
    }
    // The addresses of the parameters stay valid for the whole script call, which is finished when
    // this returns.
    RenderTexture* Create(int32_t width, int32_t height, int32_t depth) { return Made("Create", &width, &height, &depth); }
    // Null stays null here, so a wrapper is requested for existing objects alone.
    static MonoObject* M(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
    // A managed string is itself an object; the cast merely gives it the pointer type the other
    // arguments have.
    static MonoObject* S(const char* text) { return reinterpret_cast<MonoObject*>(NewManagedString(text)); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so scripting is
    // available while the textures are being destroyed.
    test::ScopedScriptingManager m_Scripting;
    std::vector<InstanceID> m_Made;
};

TEST_F(RenderTextureBindingsTest, ADescriptorCrossesAsItsTwelveFieldsBothWays)
{
    int32_t width = 64, height = 32, samples = 4, volumeDepth = 1, format = kRTFormatARGBHalf, depthBits = 16, dimension = kTexDim2D;
    bool mips = true, sRGB = true, randomWrite = true;
    int32_t memoryless = 2;
    RenderTexture* texture = Made("CreateFrom", &width, &height, &samples, &volumeDepth, &format, &depthBits, &dimension, &mips, &sRGB,
                                  &randomWrite, &memoryless);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(FindInInstanceIDMap(texture->GetInstanceID(), false), texture) << "registered under its own instance ID";
    EXPECT_TRUE(texture->GetDesc().HasFlag(kRTFlagCreatedFromScript));
    const RenderTextureDesc& desc = texture->GetDesc();
    EXPECT_EQ(desc.width, 64);
    EXPECT_EQ(desc.height, 32);
    EXPECT_EQ(desc.antiAliasing, 4);
    EXPECT_EQ(desc.colorFormat, kRTFormatARGBHalf);
    EXPECT_EQ(desc.depthFormat, kDepthFormat16);
    EXPECT_EQ(desc.memorylessMode, 2u);
    // Masking with the three flags and comparing with the same three requires all of them to be
    // set, and ignores any other flag.
    EXPECT_EQ(desc.flags & (kRTFlagMipMap | kRTFlagSRGB | kRTFlagRandomWrite), uint32_t(kRTFlagMipMap | kRTFlagSRGB | kRTFlagRandomWrite));
    EXPECT_EQ(Script("Describe", M(texture)), "64x32 aa4 vd1 ARGBHalf d16 Tex2D mipTrue genTrue srgbTrue rwTrue ml2 cubeFalse volFalse "
                                              "msFalse potTrue vr0 | 64x32 4 1 ARGBHalf 16 "
                                              "Tex2D True True");
    // Compared with the text above, the samples go from 4 to 2, the volume depth from 1 to 3, the
    // dimension to an array, mip generation off, multisample binding on and the VR usage to 2. The
    // remaining fields must come through unchanged.
    EXPECT_EQ(Script("Flags", M(texture)), "64x32 aa2 vd3 ARGBHalf d16 Tex2DArray mipTrue genFalse srgbTrue rwTrue ml2 cubeFalse volFalse "
                                           "msTrue potTrue vr2 | 64x32 2 3 ARGBHalf 16 "
                                           "Tex2DArray True True");
}

TEST_F(RenderTextureBindingsTest, DepthBitsPickTheNearestDepthFormat)
{
    RenderTexture* texture = Create(16, 16, 0);
    ASSERT_NE(texture, nullptr);
    struct Case
    {
        int32_t bits;
        int32_t format;
        const char* read;
    };
    // Bits round up to a format: zero and below give none, 1 to 16 give the 16-bit format, and 17
    // or more give the 24-bit one. So 8 reads back as 16, and 32 comes down to 24, the largest
    // format in these cases.
    for (const Case& c :
         {Case{-5, kDepthFormatNone, "0"}, Case{0, kDepthFormatNone, "0"}, Case{1, kDepthFormat16, "16"}, Case{8, kDepthFormat16, "16"},
          Case{16, kDepthFormat16, "16"}, Case{17, kDepthFormat24, "24"}, Case{24, kDepthFormat24, "24"}, Case{32, kDepthFormat24, "24"}})
    {
        EXPECT_EQ(Script("SetDepth", M(texture), &c.bits), c.read) << c.bits;
        EXPECT_EQ(texture->GetDepthFormat(), c.format) << c.bits;
    }
}

TEST_F(RenderTextureBindingsTest, SizesShapesAndScalingReadAsTheTextureHasThem)
{
    RenderTexture* texture = Create(16, 16, 0);
    ASSERT_NE(texture, nullptr);
    struct Case
    {
        int32_t width, height;
        const char* read;
    };
    // Sizes are stored as given, zero included. Zero counts as a power of two, so 256x0 and 0x0
    // read True, while 300 and 48 make the whole texture read False.
    for (const Case& c : {Case{256, 0, "256x0 True"}, Case{300, 256, "300x256 False"}, Case{0, 0, "0x0 True"}, Case{64, 48, "64x48 False"}})
        EXPECT_EQ(Script("SetSize", M(texture), &c.width, &c.height), c.read);

    bool yes = true, no = false;
    // The first argument is the volume flag and the second the cube flag. When both are set the
    // volume wins: the dimension is Tex3D and the cube flag reads False.
    EXPECT_EQ(Script("Shape", M(texture), &no, &yes), "Cube True False");
    EXPECT_EQ(Script("Shape", M(texture), &yes, &yes), "Tex3D False True");
    EXPECT_EQ(Script("Shape", M(texture), &no, &no), "Tex2D False False");

    // Reading the property needs both the stored flag and the device capability. The setter keeps
    // the flag even without the capability, as the native check shows.
    GraphicsCapabilitiesInstance().hasDynamicResolution = false;
    EXPECT_EQ(Script("DynamicScale", M(texture), &yes), "False") << "the flag alone does not scale";
    EXPECT_TRUE(texture->GetDesc().HasFlag(kRTFlagDynamicScale));
    GraphicsCapabilitiesInstance().hasDynamicResolution = true;
    EXPECT_EQ(Script("DynamicScale", M(texture), &yes), "True");

    EXPECT_EQ(Script("Inert", M(texture)), "True False True False") << "enabled and isPowerOfTwo ignore their setters";
}

TEST_F(RenderTextureBindingsTest, BuffersCreateTheSurfacesAndTheDescriptorIsFixedOnceCreated)
{
    RenderTexture* texture = Create(32, 32, 24);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsCreated());
    // Both buffers are expected to report the instance ID of the texture that owns them.
    const std::string id = std::to_string(texture->GetInstanceID());
    EXPECT_EQ(Script("Buffers", M(texture)), id + " True " + id + " True") << "asking for a buffer creates the texture";
    EXPECT_TRUE(texture->IsCreated());

    {
        test::LogCapture log;
        int32_t wide = 64;
        Script("SetSize", M(texture), &wide, &wide);
        EXPECT_EQ(texture->GetWidth(), 32) << "refused once created";
        // SetSize writes the height as well as the width, so the captured log may hold other
        // records; the loop looks for this one among them.
        bool named = false;
        for (const test::CapturedRecord& record : log.Records())
            named = named || record.message == "Setting width of already created render texture is not supported!";
        EXPECT_TRUE(named);
    }
    // A second texture is needed, because the first already has its surfaces and this sequence
    // begins with one that is not created.
    RenderTexture* other = Create(16, 16, 0);
    EXPECT_EQ(Script("Lifecycle", M(other)), "False True True False");
}

TEST_F(RenderTextureBindingsTest, ThePoolAndTheActiveTargetAreReachedFromScripts)
{
    int32_t width = 48, height = 24, depth = 16;
    RenderTexture* temporary = Made("Temporary", &width, &height, &depth);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetWidth(), 48);
    EXPECT_EQ(temporary->GetDepthFormat(), kDepthFormat16);
    // The pool counts the temporary as used until the script hands it back. Its ID stays recorded,
    // and TearDown copes whether or not the object still exists by then.
    EXPECT_EQ(Pool().GetUsedCount(), 1);
    Script("ReleaseTemporary", M(temporary));
    EXPECT_EQ(Pool().GetUsedCount(), 0);

    RenderTexture* texture = Create(16, 16, 24);
    Script("SetActive", M(texture));
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    // Called directly and not through Made, since this texture was already recorded when it was
    // created.
    EXPECT_EQ(NativeOfManaged<RenderTexture>(test::CallTestMethod("RenderTextureScripts", "Active")), texture);
    EXPECT_EQ(Script("Stencil", M(texture)), "True") << "24-bit depth";
    MonoObject* none = nullptr;
    Script("SetActive", none);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "null is the back buffer";
    EXPECT_EQ(test::CallTestMethod("RenderTextureScripts", "Active"), nullptr);
    EXPECT_EQ(Script("ActiveVRUsage"), std::to_string(Pool().GetActiveVRUsage()));
}

TEST_F(RenderTextureBindingsTest, OnlyTheCallsThatAcceptNullPassADestroyedTexture)
{
    RenderTexture* texture = Create(16, 16, 0);
    ASSERT_NE(texture, nullptr);
    // The wrapper has to be fetched while the native texture is alive. It outlives the destruction
    // and is what the script then passes to each call.
    MonoObject* managed = M(texture);
    DestroyObjectImmediate(texture);
    // The expected text is the exception type, a bar and the message, which is empty here.
    for (const char* call :
         {"width", "set_width", "descriptor", "set_descriptor", "Create", "Release", "IsCreated", "depth", "set_depth", "format", "sRGB",
          "isPowerOfTwo", "dimension", "GenerateMips", "SetGlobalShaderProperty", "ResolveAntiAliasedSurface"})
        EXPECT_EQ(Script("Call", managed, S(call)), "System.NullReferenceException|") << call;
    // These calls return instead of throwing: the buffers come back with ID 0, and enabled gives
    // the same constant True as for a live texture.
    EXPECT_EQ(Script("Call", managed, S("colorBuffer")), "0 False 0 False");
    EXPECT_EQ(Script("Call", managed, S("enabled")), "True");
    EXPECT_EQ(Script("Call", managed, S("ReleaseTemporary")), "returned");
    EXPECT_EQ(Script("Call", managed, S("set_active")), "returned");
    // Compared with the native answer for null and not with a fixed text, so the test follows
    // whatever that function reports.
    EXPECT_EQ(Script("Call", managed, S("SupportsStencil")), RenderTexture::SupportsStencil(nullptr) ? "True" : "False");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
