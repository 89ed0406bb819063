/*
 * Covers a render texture's life from descriptor to surfaces and back: the setters and their
 * refusals, the memory estimate, clamping at load, creation, release, grabbing and the choice of
 * sample counts. The descriptor can be edited until Create makes the colour and depth surfaces,
 * and is then frozen until Release. Creation also enters the texture in shared state, such as the
 * surface map and the memory statistic, and the tests check that release empties the one and
 * restores the other. Many results depend on the global capabilities, which tests change directly,
 * so a test that needs the old values later has to save and restore them.
 */
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RenderTextureTest;

// ---- Descriptor and setters.

TEST_F(RenderTextureTest, NewTextureHasTheDefaultDescriptor)
{
    // Made without the fixture's helper, so the test deletes the object itself at the end.
    RenderTexture* texture =
        static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                  CreationMode::kRegister));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(RenderTexture::GetStaticTypeRecord()->classID, 84);
    const RenderTextureDesc& desc = texture->GetDesc();
    const int32_t fields[12] = {desc.width,      desc.height,     desc.antiAliasing,       desc.volumeDepth,
                                desc.bindTextureMS, desc.colorFormat, desc.depthFormat,    desc.dimension,
                                desc.shadowSamplingMode, desc.vrUsage, int32_t(desc.flags), int32_t(desc.memorylessMode)};
    // Same order as fields, so a reported index names the member: field 6 is depthFormat, which
    // starts at 2.
    const int32_t expected[12] = {256, 256, 1, 1, 0, 0, 2, 2, 2, 0, 0x82, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fields[i], expected[i]) << "field " << i;
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSettings().wrapU, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().wrapV, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().wrapW, kTexWrapClamp);
    EXPECT_FALSE(texture->IsCreated());
    // The secondary id is there before creation, which may hand it to the depth surface.
    EXPECT_NE(texture->GetSecondaryTextureID(), 0u);
    Object::Delete(texture);
}

TEST_F(RenderTextureTest, InvalidValuesAreReportedAndNotTaken)
{
    RenderTexture* texture = MakeRenderTexture();
    // The cube dimension is what makes SetBindTextureMS(true) invalid below.
    texture->SetDimension(kTexDimCube);
    struct Case
    {
        std::function<void(RenderTexture&)> set;
        const char* message;
        bool withObject;
    };
    // withObject tells whether the message is tied to the texture: the two format errors are
    // logged without an object, so their instance id is 0.
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetAntiAliasing(0); }, "Invalid antiAliasing value (must be at least 1)", true},
        {[](RenderTexture& t) { t.SetBindTextureMS(true); }, "Invalid operation for this texture type", true},
        {[](RenderTexture& t) { t.SetColorFormat(28); }, "Invalid RenderTextureFormat!", false},
        {[](RenderTexture& t) { t.SetDepthFormat(3); }, "Invalid DepthBufferFormat!", false},
        {[](RenderTexture& t) { t.SetDimension(kTexDimAny); },
         "Setting unsupported RenderTexture dimension 1 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", true},
    };
    for (const Case& c : cases)
    {
        // Comparing the whole descriptor also catches a setter that refuses its value but changes
        // another field.
        const RenderTextureDesc before = texture->GetDesc();
        test::LogCapture log;
        c.set(*texture);
        ASSERT_EQ(log.Records().size(), 1u) << c.message;
        EXPECT_EQ(log.Records()[0].message, c.message);
        EXPECT_EQ(log.Records()[0].instanceID, c.withObject ? texture->GetInstanceID() : 0) << c.message;
        EXPECT_EQ(std::memcmp(&before, &texture->GetDesc(), sizeof(before)), 0) << c.message;
    }
    // Turning bindTextureMS off is always accepted; colour format 7 stores the device default.
    test::LogCapture log;
    texture->SetBindTextureMS(false);
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(texture->GetColorFormat(), device.GetDefaultRTFormat());
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(RenderTextureTest, CreatedTextureRefusesEverySetterWithItsOwnText)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        std::function<void(RenderTexture&)> set;
        const char* message;
    };
    // Width, height and the whole descriptor are given the values they already have and are still
    // refused, as these setters make no exception for an equal value. A setter that returns early
    // on an equal value needs a different one here, such as 2 samples, or it would log nothing.
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(t.GetWidth()); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetHeight(t.GetHeight()); }, "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetUseMipMap(false); }, "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(0); }, "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(2); }, "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetVolumeDepth(3); }, "Setting volume depth of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetBindTextureMS(true); },
         "Setting bind as Texture2DMS of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(0); }, "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(kTexDimCube); }, "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAutoGenerateMips(false); },
         "Setting mipmap generation of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetSRGBReadWrite(true); }, "Setting sRGB mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetRandomWrite(true); }, "Setting random write mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetUseDynamicScale(true); },
         "Setting dynamic scaling of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetIsEyeTexture(true); }, "Setting eye texture of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetVRUsage(1); }, "Setting XR usage of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMemorylessMode(kRTMemorylessColor); },
         "Setting memoryless of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAllocateWithVRDevice(true, false); },
         "Setting allocate color with VR device of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAllocateWithVRDevice(false, true); },
         "Setting allocate depth with VR device of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetRenderTextureDesc(t.GetDesc()); },
         "Setting render texture desc of already created render texture is not supported!"},
    };
    for (const Case& c : cases)
    {
        const RenderTextureDesc before = texture->GetDesc();
        test::LogCapture log;
        c.set(*texture);
        // SetAllocateWithVRDevice takes two switches with a message each, so the table turns on
        // one at a time to get exactly one record.
        ASSERT_EQ(log.Records().size(), 1u) << c.message;
        EXPECT_EQ(log.Records()[0].message, c.message);
        EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID());
        EXPECT_EQ(std::memcmp(&before, &texture->GetDesc(), sizeof(before)), 0) << c.message;
    }
    // The others return at once on an equal value.
    test::LogCapture log;
    texture->SetAntiAliasing(texture->GetAntiAliasing());
    texture->SetDepthFormat(texture->GetDepthFormat());
    // Automatic mip generation is on by default, so true is the equal value here.
    texture->SetAutoGenerateMips(true);
    texture->SetMemorylessMode(kRTMemorylessNone);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(RenderTextureTest, ZeroWidthKeepsTexelSizeAndOneMip)
{
    RenderTexture* texture = MakeRenderTexture(64, 32);
    texture->SetUseMipMap(true);
    // The level count follows the larger side: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(texture->GetMipmapCount(), 7);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 32.0f);
    // Zero has no reciprocal, so the texel size keeps its last value of 1/64, while the mip count
    // falls to 1 although mips are still turned on.
    texture->SetWidth(0);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 64.0f);
}

TEST_F(RenderTextureTest, DescriptorSetterChecksInOrderAndScriptFlagSticks)
{
    RenderTexture* texture = MakeRenderTexture();
    RenderTextureDesc desc;
    desc.width = 32;
    desc.height = 16;
    desc.colorFormat = 40;
    desc.depthFormat = 5;
    desc.antiAliasing = 0;
    desc.bindTextureMS = 1;
    desc.dimension = kTexDimCube;
    desc.volumeDepth = 3;
    desc.memorylessMode = kRTMemorylessDepth;
    // Four fields are bad at once: both formats, the sample count of 0, and bindTextureMS together
    // with a cube. Each one is reported and skipped while the others are stored, so a bad field
    // does not reject the rest of the descriptor.
    test::LogCapture log;
    texture->SetRenderTextureDesc(desc);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Invalid RenderTextureFormat!", "Invalid DepthBufferFormat!",
                                                        "Invalid antiAliasing value (must be at least 1)",
                                                        "Invalid operation for this texture type"}));
    EXPECT_EQ(texture->GetWidth(), 32);
    EXPECT_EQ(texture->GetHeight(), 16);
    // The refused fields keep their values from before the call.
    EXPECT_EQ(texture->GetColorFormat(), 0);
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    EXPECT_FALSE(texture->GetBindTextureMS());
    EXPECT_EQ(texture->GetDimension(), kTexDimCube);
    EXPECT_EQ(texture->GetVolumeDepth(), 3);
    EXPECT_EQ(texture->GetMemorylessMode(), uint32_t(kRTMemorylessDepth));

    RenderTexture* created = MakeRenderTexture(16, 16);
    ASSERT_TRUE(created->Create());
    log.Clear();
    // The script path meets the same refusal as the plain setter: the width stays 16 although desc
    // asks for 32.
    created->SetRenderTextureDescFromScript(desc);
    EXPECT_TRUE(log.Contains("Setting render texture desc of already created render texture is not supported!"));
    EXPECT_TRUE(created->GetDesc().HasFlag(kRTFlagCreatedFromScript)) << "set even when the descriptor is refused";
    EXPECT_EQ(created->GetWidth(), 16);
}

// ---- Memory estimate and load-time clamping.

TEST_F(RenderTextureTest, MemoryEstimateFollowsDimensionMipsFormatAndSamples)
{
    struct Case
    {
        const char* name;
        RenderTextureDesc desc;
        int64_t bytes;
    };
    // The flags argument replaces the default flags as a whole, so a row that passes 0 has no mips
    // and no other option set.
    auto make = [](int32_t w, int32_t h, int32_t dim, int32_t volume, int32_t format, int32_t depth, uint32_t flags, int32_t samples) {
        RenderTextureDesc d;
        d.width = w;
        d.height = h;
        d.dimension = dim;
        d.volumeDepth = volume;
        d.colorFormat = format;
        d.depthFormat = depth;
        d.flags = flags;
        d.antiAliasing = samples;
        return d;
    };
    // The sums show the bytes per pixel: colour format 0 takes 4, 2 takes 8 and 11 takes 16, while
    // depth format 1 takes 2 and 2 takes 4. Slices and cube faces multiply the colour only, so the
    // cube is 6 * 262144 + 262144 = 1835008 bytes. Mips add a third in integer division, 16384 +
    // 5461 = 21845. The last row is 2^36 bytes, which does not fit in 32 bits.
    const Case cases[] = {
        {"cube", make(256, 256, kTexDimCube, 1, 0, 2, 0, 1), 256 * 256 * 4 * 6 + 256 * 256 * 4},
        {"3D slices, depth once", make(64, 64, kTexDim3D, 4, 0, 1, 0, 1), 64 * 64 * 4 * 4 + 64 * 64 * 2},
        {"array", make(64, 64, kTexDim2DArray, 3, 2, 0, 0, 1), 64 * 64 * 8 * 3},
        {"mips add a third", make(64, 64, kTexDim2D, 1, 0, 0, kRTFlagMipMap, 1), 64 * 64 * 4 + 64 * 64 * 4 / 3},
        {"native depth has no colour", make(64, 64, kTexDim2D, 1, kRTFormatDepth, 2, 0, 1), 64 * 64 * 4},
        {"native shadow map has no colour", make(64, 64, kTexDim2D, 1, kRTFormatShadowmap, 1, 0, 1), 64 * 64 * 2},
        {"samples multiply", make(32, 32, kTexDim2D, 1, 0, 2, 0, 4), 4 * (32 * 32 * 4 + 32 * 32 * 4)},
        {"64-bit sizes", make(65536, 65536, kTexDim2D, 1, 11, 0, 0, 1), int64_t(65536) * 65536 * 16},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = MakeRenderTexture();
        // The estimate comes from the descriptor alone; no surface is created here.
        texture->SetRenderTextureDesc(c.desc);
        EXPECT_EQ(int64_t(texture->GetRuntimeMemorySize()), c.bytes) << c.name;
    }
    GraphicsCapabilitiesInstance().hasNativeDepthTexture = false;
    RenderTexture* depth = MakeRenderTexture();
    // Colour now counts 4 bytes a pixel beside the 4 of depth, so the 16384 of the native row
    // becomes 32768.
    depth->SetRenderTextureDesc(make(64, 64, kTexDim2D, 1, kRTFormatDepth, 2, 0, 1));
    EXPECT_EQ(int64_t(depth->GetRuntimeMemorySize()), 64 * 64 * 4 * 2) << "a depth format without native depth textures has colour";
}

TEST_F(RenderTextureTest, LoadingClampsAndLinksAtTheFront)
{
    // Other textures may be linked already, so the later counts are taken relative to this one.
    const int32_t before = RenderTexture::CountAll();
    RenderTexture* cube = MakeRenderTexture(128, 64);
    cube->SetDimension(kTexDimCube);
    // The setter accepts 64, so it is loading that has to bring the count down to 32. The same
    // pass sets a cube's height to its width.
    cube->SetAntiAliasing(64);
    cube->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(cube->GetAntiAliasing(), 32);
    EXPECT_EQ(cube->GetHeight(), 128);

    // Loading raises the zero width to 1. With the depth colour format it also turns mips off and
    // forces the repeating wrap mode back to clamp.
    RenderTexture* depth = MakeRenderTexture(0, 16);
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetUseMipMap(true);
    depth->GetSettingsForWrite().wrapU = kTexWrapRepeat;
    depth->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(depth->GetWidth(), 1);
    EXPECT_FALSE(depth->GetUseMipMap());
    EXPECT_EQ(depth->GetSettings().wrapU, kTexWrapClamp);
    EXPECT_EQ(RenderTexture::CountAll(), before + 2);
    // Linking again moves it, it is not counted twice.
    cube->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(RenderTexture::CountAll(), before + 2);
    // Destruction unlinks the cube, and the depth texture stays in the list.
    Destroy(cube);
    EXPECT_EQ(RenderTexture::CountAll(), before + 1);
}

// ---- Creation.

struct CreateCase
{
    const char* name;
    // Runs before Create on a fresh 64x64 texture and may also change the capabilities, which the
    // loop puts back after the case.
    std::function<void(RenderTexture&, GraphicsCapabilities&)> setUp;
    // A warning can go with success, so a row with a message may still expect true here.
    bool created;
    const char* message; // error or warning text, empty for none
    // Expected surface lines; "ID" stands for the texture's id, "SEC" for its secondary id.
    std::vector<std::string> surfaces;
};

// The search restarts at the beginning after each replacement, which ends because the inserted
// digits cannot contain a token. With id 7, "color tex ID 64x64" becomes "color tex 7 64x64".
std::string WithIds(std::string line, const RenderTexture& texture)
{
    for (const auto& [token, id] : {std::pair<std::string, TextureID>{"SEC", texture.GetSecondaryTextureID()},
                                    std::pair<std::string, TextureID>{"ID", texture.GetMainTextureID()}})
    {
        for (size_t at = line.find(token); at != std::string::npos; at = line.find(token))
            line.replace(at, token.size(), std::to_string(id));
    }
    return line;
}

TEST_F(RenderTextureTest, CreateMakesTheSurfacesTheDescriptorAndDeviceCallFor)
{
    // Each surface list has its colour lines before its depth line, because the loop gathers them
    // in that order whatever order the device made them in. "tex 0" marks a surface that carries
    // neither of the texture's ids.
    const CreateCase cases[] = {
        {"plain 2D", [](RenderTexture&, GraphicsCapabilities&) {}, true, "",
         {"color tex ID 64x64 samples 1 depth 1 dim 2 format 0 flags 0x80", "depth tex 0 64x64 samples 1 depth 1 dim 2 format 2 flags 0x0"}},
        {"mips, sRGB off in gamma, no flip, random write",
         [](RenderTexture& t, GraphicsCapabilities&) {
             t.SetUseMipMap(true);
             t.SetRandomWrite(true);
             // Read after the two setters, so that writing it back keeps their flags. Measured
             // against the other rows, the colour flags 0x8092 are the usual 0x80, 0x10 for random
             // write, 0x8000 for the missing flip, and 0x2 left for mips.
             RenderTextureDesc d = t.GetDesc();
             d.flags &= ~kRTFlagVerticalFlipAllowed;
             t.SetRenderTextureDesc(d);
         },
         true, "",
         {"color tex ID 64x64 samples 1 depth 1 dim 2 format 0 flags 0x8092", "depth tex 0 64x64 samples 1 depth 1 dim 2 format 2 flags 0x8000"}},
        {"zero width", [](RenderTexture& t, GraphicsCapabilities&) { t.SetWidth(0); }, false,
         "RenderTexture.Create failed: width & height must be larger than 0", {}},
        {"cube 256x128",
         [](RenderTexture& t, GraphicsCapabilities&) {
             // Both sides are powers of two, so the refusal is for the mismatch alone; one message
             // covers both rules.
             t.SetWidth(256);
             t.SetHeight(128);
             t.SetDimension(kTexDimCube);
         },
         false, "RenderTexture.Create failed: cube maps must be power of two and width must match height", {}},
        {"cube without render to cube maps",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             // 64x64 is a valid cube size, so only the missing capability can refuse it.
             t.SetDimension(kTexDimCube);
             caps.hasRenderToCubemap = false;
         },
         false, "RenderTexture.Create failed: cubemap not supported.", {}},
        {"5000 on a 4096 device",
         [](RenderTexture& t, GraphicsCapabilities&) {
             // 5000 is not a power of two, so it is refused. A power of two over the limit is
             // halved instead, as the 8192 test below shows.
             t.SetWidth(5000);
             t.SetHeight(5000);
         },
         false, "RenderTexture.Create failed: requested size is too large.", {}},
        {"format unsupported", [](RenderTexture&, GraphicsCapabilities& caps) { caps.supportsRenderTextureFormat[0] = false; }, false,
         "RenderTexture.Create failed: format unsupported - 0.", {}},
        {"random write unsupported for the format",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             // Format 0 itself stays renderable, so this gets past the general format check and
             // fails on the one for random writes.
             t.SetRandomWrite(true);
             caps.checkRandomWriteFormat = true;
             caps.supportsRandomWriteOnRenderTextureFormat[0] = false;
         },
         false, "RenderTexture.Create failed: format unsupported for random writes - 0.", {}},
        {"npot without support",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             // One side that is not a power of two is enough; the height is still 64.
             t.SetWidth(48);
             caps.npotRenderTextureSupport = 0;
         },
         false, "RenderTexture.Create failed: non-power-of-two sizes not supported.", {}},
        {"3D without render to 3D",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             t.SetDimension(kTexDim3D);
             caps.hasRenderTo3D = false;
         },
         false, "RenderTexture.Create failed: volume texture not supported.", {}},
        {"array without arrays",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             t.SetDimension(kTexDim2DArray);
             // Array support is read from the shader capability bits, so the row clears one bit
             // and leaves the rest alone.
             caps.shaderCaps &= ~uint32_t(kShaderRequire2DArray);
         },
         false, "RenderTexture.Create failed: 2DArray textures are not supported.", {}},
        {"cube array without cube arrays",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             t.SetDimension(kTexDimCubeArray);
             caps.shaderCaps &= ~uint32_t(kShaderRequireCubeArray);
         },
         false, "RenderTexture.Create failed: CubeArray textures are not supported.", {}},
        {"native depth without a depth buffer",
         [](RenderTexture& t, GraphicsCapabilities&) {
             // With native depth, the depth surface carries the texture's id and the colour
             // surface gets 0. Such a texture needs a depth buffer, so depth format 0 is raised to
             // 1 with a warning and creation goes on.
             t.SetColorFormat(kRTFormatDepth);
             t.SetDepthFormat(0);
         },
         true, "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
         {"color tex 0 64x64 samples 1 depth 1 dim 2 format 1 flags 0xc0", "depth tex ID 64x64 samples 1 depth 1 dim 2 format 1 flags 0x0"}},
        {"four samples without auto-resolve", [](RenderTexture& t, GraphicsCapabilities&) { t.SetAntiAliasing(4); }, true, "",
         {"color tex 0 64x64 samples 4 depth 1 dim 2 format 0 flags 0x80", "color tex ID 64x64 samples 1 depth 1 dim 2 format 0 flags 0x80",
          "depth tex 0 64x64 samples 4 depth 1 dim 2 format 2 flags 0x0"}},
        {"four samples, device resolves",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             // When the device resolves by itself, one 4-sample surface carries the id. In the row
             // before it cannot, so the multisampled surface gets 0 and a second surface with 1
             // sample carries the id as the place to resolve into.
             t.SetAntiAliasing(4);
             caps.hasMultiSampleAutoResolve = true;
         },
         true, "", {"color tex ID 64x64 samples 4 depth 1 dim 2 format 0 flags 0x80", "depth tex 0 64x64 samples 4 depth 1 dim 2 format 2 flags 0x0"}},
        {"random write with memoryless colour",
         [](RenderTexture& t, GraphicsCapabilities&) {
             // Random write wins over memoryless colour: the colour flags are 0x80 plus 0x10 for
             // random write, with nothing added for memoryless.
             t.SetRandomWrite(true);
             t.SetMemorylessMode(kRTMemorylessColor);
         },
         true,
         "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding "
         "RenderTextureMemoryles.Color.",
         {"color tex ID 64x64 samples 1 depth 1 dim 2 format 0 flags 0x90", "depth tex 0 64x64 samples 1 depth 1 dim 2 format 2 flags 0x0"}},
        {"sampleable depth through the secondary id",
         [](RenderTexture&, GraphicsCapabilities& caps) { caps.hasSampleableDepthTextureID = true; }, true, "",
         {"color tex ID 64x64 samples 1 depth 1 dim 2 format 0 flags 0x80", "depth tex SEC 64x64 samples 1 depth 1 dim 2 format 2 flags 0x0"}},
        {"shadow map, no depth buffer, memoryless depth, option",
         [](RenderTexture& t, GraphicsCapabilities& caps) {
             // Without native shadow maps the colour surface carries the id. The depth format of 0
             // is then accepted as it is and no warning is logged, unlike in the native depth row.
             caps.hasNativeShadowMap = false;
             t.SetColorFormat(kRTFormatShadowmap);
             t.SetDepthFormat(0);
             t.SetMemorylessMode(kRTMemorylessDepth);
             RenderTextureDesc d = t.GetDesc();
             d.flags |= kRTFlagDepthSurfaceOption;
             t.SetRenderTextureDesc(d);
         },
         true, "",
         {"color tex ID 64x64 samples 1 depth 1 dim 2 format 3 flags 0x80", "depth tex 0 64x64 samples 1 depth 1 dim 2 format 0 flags 0x3068"}},
    };
    for (const CreateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loop body has no fatal check, so the restore at its end is reached even when a case
        // fails, and no capability leaks into the next one.
        GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
        RenderTexture* texture = MakeRenderTexture(64, 64);
        c.setUp(*texture, GraphicsCapabilitiesInstance());
        // Cleared after the setup, so that the lines collected below come from Create alone.
        device.log.clear();
        test::LogCapture log;
        EXPECT_EQ(texture->Create(), c.created);
        EXPECT_EQ(texture->IsCreated(), c.created);
        if (c.message[0] != '\0')
            EXPECT_TRUE(log.Contains(c.message)) << (log.Messages().empty() ? "" : log.Messages()[0]);
        else
            EXPECT_TRUE(log.Records().empty()) << log.Messages()[0];
        // Ids belong to the texture made for this case, so the expected lines can be completed
        // only now.
        std::vector<std::string> expected;
        for (const std::string& line : c.surfaces)
            expected.push_back(WithIds(line, *texture));
        std::vector<std::string> made = device.Lines("color");
        for (const std::string& line : device.Lines("depth"))
            made.push_back(line);
        EXPECT_EQ(made, expected);
        if (!c.created)
        {
            EXPECT_EQ(RenderTextureSurfaceMap::Instance()->GetLiveCount(), 0u) << "a refused create leaves no entries";
        }
        Destroy(texture);
        GraphicsCapabilitiesInstance() = saved;
    }
}

TEST_F(RenderTextureTest, TooLargePowerOfTwoSizeIsHalvedAndStored)
{
    // One halving brings 8192 to the device's limit of 4096. The getters show that the descriptor
    // itself was changed, not just the surface size.
    RenderTexture* texture = MakeRenderTexture(8192, 8192);
    EXPECT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetWidth(), 4096);
    EXPECT_EQ(texture->GetHeight(), 4096);
    EXPECT_EQ(device.Lines("color")[0].find("4096x4096") != std::string::npos, true);
}

TEST_F(RenderTextureTest, SuccessRegistersEverywhereAndReleaseUndoesIt)
{
    RenderTexture* texture = MakeRenderTexture(32, 32);
    texture->SetName("Target");
    const int64_t before = RenderTexture::GetRenderTextureMemoryStatistic();
    ASSERT_TRUE(texture->Create());
    // 4 bytes of colour and 4 of depth for each pixel: 32 * 32 * 8 = 8192.
    EXPECT_EQ(RenderTexture::GetRenderTextureMemoryStatistic() - before, 32 * 32 * 8);
    EXPECT_EQ(texture->GetRegisteredMemorySize(), 32 * 32 * 8);
    EXPECT_EQ(Texture::FindByTextureId(texture->GetMainTextureID()), texture);
    RenderTextureSurfaceMap& map = *RenderTextureSurfaceMap::Instance();
    // Both surfaces lead back to the texture, so either handle is enough to find its owner.
    EXPECT_EQ(map.Find(texture->GetColorSurfaceHandle()), texture);
    EXPECT_EQ(map.Find(texture->GetDepthSurfaceHandle()), texture);
    // Create again changes nothing.
    device.log.clear();
    EXPECT_TRUE(texture->Create());
    EXPECT_TRUE(device.log.empty());

    // Taken before the release, because the lookup afterwards needs the old handle. From then on
    // it serves only as a key and must not be dereferenced.
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(map.Find(color), nullptr);
    EXPECT_EQ(map.GetLiveCount(), 0u);
    EXPECT_EQ(RenderTexture::GetRenderTextureMemoryStatistic(), before);
    // One colour and one depth surface.
    EXPECT_EQ(device.destroyedSurfaces, 2);
    // Released, it may change again.
    test::LogCapture log;
    texture->SetWidth(16);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(RenderTextureTest, MissingSurfaceFailsAndLeavesNothing)
{
    RenderTexture* texture = MakeRenderTexture(32, 32);
    // Only the colour surface fails. The texture must still end up not created, with a single
    // message logged.
    device.failColor = true;
    test::LogCapture log;
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"RenderTexture.Create failed"});
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(device.destroyedSurfaces, 1) << "the depth surface made before the failure is destroyed";
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureWarnsAndLeavesTheBackBufferActive)
{
    RenderTexture* texture = MakeRenderTexture(32, 32);
    RenderTexture::SetActive(texture);
    ASSERT_EQ(RenderTexture::GetActive(0), texture);
    test::LogCapture log;
    // Release has to move the device to the back buffer itself, or the device would go on pointing
    // at surfaces that are gone.
    texture->Release();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);

    // Bound only through its depth surface, beside the back buffer's colour.
    ASSERT_TRUE(texture->Create());
    RenderSurfaceHandle back = nullptr;
    // No owner is given for the colour slot, so the depth handle is the only link to the texture.
    // That is why the warning below has a different text from the first.
    RenderTexture* none[1] = {nullptr};
    RenderTexture::SetActiveMultiple(1, &back, texture->GetDepthSurfaceHandle(), 0, -1, 0, kActivateNone, none);
    log.Clear();
    texture->Release();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Releasing render texture that has a target bound as an active depth surface!"});
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), device.GetBackBufferDepthSurface());
}

TEST_F(RenderTextureTest, GenerateMipsRefusalsCarryTheirTexts)
{
    RenderTexture* texture = MakeRenderTexture(32, 32);
    // One capture collects the three refusals in order: not created, created without mips, and
    // created with automatic mips. The release in between is needed because a created texture
    // refuses SetUseMipMap.
    test::LogCapture log;
    texture->GenerateMips();
    texture->Create();
    texture->GenerateMips();
    texture->Release();
    texture->SetUseMipMap(true);
    texture->Create();
    texture->GenerateMips();
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.",
                  "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).",
                  "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips "
                  "to false to disable that behavior)."}));
}

TEST_F(RenderTextureTest, ReleaseAllActivatesTheBackBufferAndReleasesEveryLinkedTexture)
{
    RenderTexture* first = MakeRenderTexture(16, 16);
    RenderTexture* second = MakeRenderTexture(16, 16);
    // AwakeFromLoad links a texture into the list of render textures, which puts both within reach
    // of ReleaseAll.
    first->AwakeFromLoad(kAwakeModeDefault);
    second->AwakeFromLoad(kAwakeModeDefault);
    RenderTexture::SetActive(first);
    // The first texture was already created by its activation, so this makes two.
    second->Create();
    EXPECT_EQ(RenderTexture::CountCreated(), 2);
    test::LogCapture log;
    // Releasing the first texture while it was still active would log the warning tested above, so
    // an empty log pins the order of the steps.
    RenderTexture::ReleaseAll();
    EXPECT_EQ(RenderTexture::CountCreated(), 0);
    EXPECT_TRUE(log.Records().empty()) << "the back buffer is active before any release";
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
}

TEST_F(RenderTextureTest, ClampRectToSizeKeepsInsideWithoutOverflow)
{
    RenderTexture* texture = MakeRenderTexture(100, 50);
    struct Case
    {
        int32_t x, y, w, h;
        int32_t ex, ey, ew, eh;
    };
    // A negative x or y moves to 0 and its amount comes off the size: 30 - 10 = 20 and 20 - 5 =
    // 15. Sizes are capped at the texture's 100x50, while a positive position stays as it is. A
    // position far to the left leaves a negative width, INT_MIN + 10, which is not raised to 0.
    const Case cases[] = {
        {-10, -5, 30, 20, 0, 0, 20, 15},
        {10, 10, 500, 500, 10, 10, 100, 50},
        {INT_MIN, 0, 10, 10, 0, 0, INT_MIN + 10, 10},
        // A sum past the 32-bit range stays at its lower end instead of wrapping.
        {INT_MIN, 0, -10, 10, 0, 0, INT_MIN, 10},
    };
    for (const Case& c : cases)
    {
        // Copies, because the method writes its results back through its arguments.
        int32_t x = c.x, y = c.y, w = c.w, h = c.h;
        texture->ClampRectToSize(x, y, w, h);
        EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.ex, c.ey, c.ew, c.eh}));
    }
}

TEST_F(RenderTextureTest, ClassInitialisationInstallsTheDeviceLayersHooks)
{
    // The table is already filled without any step in this test, and the calls below go through it
    // instead of naming RenderTexture's own methods.
    const RenderTextureHooks* hooks = GetRenderTextureHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->SetActiveBackBuffer, nullptr);
    RenderTexture* texture = MakeRenderTexture(16, 16);
    // Links the texture, so that the ReleaseAll hook below can reach it.
    texture->AwakeFromLoad(kAwakeModeDefault);
    RenderTexture::SetActive(texture);
    hooks->SetActiveBackBuffer();
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    ASSERT_NE(hooks->ReleaseAll, nullptr);
    hooks->ReleaseAll();
    EXPECT_FALSE(texture->IsCreated());
}


TEST_F(RenderTextureTest, GrabCreatesClampsAndCountsOnlyWithStatisticsOn)
{
    RenderTexture* texture = MakeRenderTexture(40, 30);
    const int64_t before = RenderTexture::GetGrabCount();
    // The x of -5 becomes 0 and the width 95, which is then capped at 40; the height is capped at
    // 30. This first grab also creates the texture.
    texture->GrabPixels(-5, 10, 100, 100);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(device.Lines("grab"), std::vector<std::string>{"grab tex " + std::to_string(texture->GetMainTextureID()) + " (0,10,40,30)"});
    EXPECT_EQ(RenderTexture::GetGrabCount(), before);
    // Counting follows the device's timing switch, so the switch is on for one grab only and the
    // count goes up by exactly 1. A grab from the active target counts as well.
    device.GetFrameStats().timing = true;
    texture->GrabFromActiveTarget(0, 0, 8, 8);
    device.GetFrameStats().timing = false;
    EXPECT_EQ(RenderTexture::GetGrabCount(), before + 1);
}

TEST_F(RenderTextureTest, DestroyingACreatedTextureGivesItsSurfacesBack)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_TRUE(texture->Create());
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    // There is no Release first, so destruction itself has to give back both surfaces and take the
    // colour handle out of the map.
    Destroy(texture);
    EXPECT_EQ(device.destroyedSurfaces, 2);
    EXPECT_EQ(RenderTextureSurfaceMap::Instance()->Find(color), nullptr);
}

// ---- Sample counts.

TEST(ValidateMSAASampleCount, ClampsAppliesTheDepthRuleAndLowersToSupportedCounts)
{
    // This test has no fixture, so it saves the global capabilities and puts them back at the end
    // itself.
    GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.hasMultiSample = true;
    caps.hasMultiSampleOnArrayTargets = false;
    // Bit n set means that n samples are supported, so this mask allows 1, 2, 4 and 8. The masks
    // are indexed by format: 0 is the colour format and 2 the depth format used below.
    caps.msaaSampleCountMask[0] = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    caps.msaaSampleCountMaskSRGB[0] = (1u << 1) | (1u << 2);
    caps.msaaSampleCountMaskDepth[2] = (1u << 1) | (1u << 2) | (1u << 4);
    struct Case
    {
        int32_t samples;
        bool sRGB;
        int32_t depth;
        TextureDimension dimension;
        int32_t expected;
    };
    // Requests are clamped to the range 1 to 32. With depth format 0 the masks play no part: 64
    // becomes 32 although the colour mask ends at 8. With depth format 2 the count has to be in
    // the colour and the depth mask, so 8 falls to 4, and to 2 with the sRGB mask. 3 has no bit of
    // its own and drops to 2. The array and the cube get 1 sample here.
    const Case cases[] = {
        {0, false, 0, kTexDim2D, 1},     {64, false, 0, kTexDim2D, 32},   {8, false, 2, kTexDim2D, 4},
        {8, true, 2, kTexDim2D, 2},      {4, false, 2, kTexDim2DArray, 1}, {4, false, 2, kTexDimCube, 1},
        {3, false, 2, kTexDim2D, 2},
    };
    for (const Case& c : cases)
    {
        int32_t samples = c.samples;
        ValidateMSAASampleCount(samples, c.sRGB, 0, c.depth, c.dimension);
        EXPECT_EQ(samples, c.expected) << c.samples << " samples, depth " << c.depth << ", dimension " << c.dimension;
    }
    // With the capability on, the array request that gave 1 above keeps its 4 samples, which both
    // masks allow.
    caps.hasMultiSampleOnArrayTargets = true;
    int32_t samples = 4;
    ValidateMSAASampleCount(samples, false, 0, 2, kTexDim2DArray);
    EXPECT_EQ(samples, 4);
    GraphicsCapabilitiesInstance() = saved;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
