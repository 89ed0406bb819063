/*
 * Compares the pointers a pool of temporary render textures hands out for equal and altered
 * descriptors, and reads its used, free and created counts. Most tests go through Get and Release
 * first, because a texture has to be on the free list before it can be matched again or grow old
 * enough for CollectUnused. Where destruction is checked by lookup, the instance ID is taken while
 * the texture is still alive, so no dangling pointer is read. The fixture supplies the pool and
 * the test device, and Request builds most of the descriptors.
 */
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RenderTextureTest;

// Fields not set here keep the defaults of RenderTextureDesc, so two calls with equal arguments
// describe interchangeable textures and a test can alter just the field it is about.
RenderTextureDesc Request(int32_t width, int32_t height, int32_t colorFormat = 0, int32_t depthFormat = 2)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    return desc;
}

TEST_F(RenderTextureTest, PoolHandsTheSameTextureBackWithSamplerReset)
{
    RenderTexture* first = Pool().Get(Request(256, 256));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(first->GetHideFlags(), static_cast<HideFlags>(61));
    first->SetFilterMode(kTexFilterNearest);
    first->SetWrapModeU(kTexWrapRepeat);
    first->SetAnisoLevel(9);
    Pool().Release(first);
    EXPECT_EQ(Pool().GetFreeCount(), 1);

    // Sampler settings are not part of the request, so the changes made above neither prevent the
    // match nor survive it.
    RenderTexture* again = Pool().Get(Request(256, 256));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetSettings().filterMode, kTexFilterBilinear);
    EXPECT_EQ(again->GetSettings().aniso, 0);
    EXPECT_EQ(again->GetSettings().wrapU, kTexWrapClamp);
    EXPECT_EQ(again->GetSettings().wrapV, kTexWrapClamp);
    EXPECT_EQ(again->GetSettings().mipBias, 0.0f);
    // One texture served both requests: it moved from used to free and back, and nothing was
    // created the second time.
    EXPECT_EQ(Pool().GetCreatedCount(), 1);
    EXPECT_EQ(Pool().GetUsedCount(), 1);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
}

TEST_F(RenderTextureTest, PoolMatchesOnTheDescriptorFieldsAndMaskedFlags)
{
    struct Case
    {
        const char* name;
        void (*change)(RenderTextureDesc&);
        bool matches;
    };
    // The first four changes still get the pooled texture back; each of the other six must produce
    // a different one.
    const Case cases[] = {
        {"MipMap differs only", [](RenderTextureDesc& d) { d.flags |= kRTFlagMipMap; }, true},
        {"GenerateMips differs only", [](RenderTextureDesc& d) { d.flags &= ~kRTFlagGenerateMips; }, true},
        {"shadow sampling differs only", [](RenderTextureDesc& d) { d.shadowSamplingMode = 0; }, true},
        {"colour format 7 against the written default", [](RenderTextureDesc& d) { d.colorFormat = kRTFormatDefault; }, true},
        {"random write", [](RenderTextureDesc& d) { d.flags |= kRTFlagRandomWrite; }, false},
        {"depth format", [](RenderTextureDesc& d) { d.depthFormat = 1; }, false},
        {"samples", [](RenderTextureDesc& d) { d.antiAliasing = 2; }, false},
        {"volume depth", [](RenderTextureDesc& d) { d.volumeDepth = 2; }, false},
        {"no resolve surface", [](RenderTextureDesc& d) { d.flags |= kRTFlagNoResolvedColorSurface; }, false},
        {"memoryless", [](RenderTextureDesc& d) { d.memorylessMode = kRTMemorylessDepth; }, false},
    };
    for (const Case& c : cases)
    {
        // The first texture names the device's default format outright. The row that asks for
        // kRTFormatDefault therefore matches only if the pool resolves that placeholder before it
        // compares.
        RenderTexture* first = Pool().Get(Request(64, 64, device.GetDefaultRTFormat()));
        Pool().Release(first);
        RenderTextureDesc second = Request(64, 64, device.GetDefaultRTFormat());
        c.change(second);
        RenderTexture* got = Pool().Get(second);
        EXPECT_EQ(got == first, c.matches) << c.name;
        // Emptying the pool after each row keeps a texture left over from one row from satisfying
        // the next row's request.
        Pool().DestroyAll();
    }
}

TEST_F(RenderTextureTest, PoolSizesFromTheCurrentCamera)
{
    EXPECT_EQ(Pool().Get(Request(-2, -2)), nullptr) << "no camera";
    SetRenderTextureCameraHooks(&test::TestCamera::kHooks);
    struct Case
    {
        int32_t width, height;
        int32_t expectedWidth, expectedHeight;
    };
    // The test camera gives 1920 x 1080. A side of 0 takes the full size and a side of -n takes
    // size / n, so -3 gives 1920 / 3 = 640. Results below 1 are raised to 1, as with 1920 / 5000.
    // A positive height beside a non-positive width is not kept: 300 and 8 both become 1080.
    // INT32_MIN is there because its negation does not fit in 32 bits.
    const Case cases[] = {{-2, -2, 960, 540}, {0, 300, 1920, 1080}, {-3, 0, 640, 1080}, {-5000, -5000, 1, 1}, {INT32_MIN, 8, 1, 1080}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = Pool().Get(Request(c.width, c.height));
        ASSERT_NE(texture, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }
}

TEST_F(RenderTextureTest, PoolRefusesCubesThatAreNotSquarePowersOfTwoAndNoSamples)
{
    // With a camera available, the refusal of the zero-sized cube below cannot be put down to a
    // missing camera.
    SetRenderTextureCameraHooks(&test::TestCamera::kHooks);
    RenderTextureDesc cube = Request(64, 32);
    cube.dimension = kTexDimCube;
    EXPECT_EQ(Pool().Get(cube), nullptr);
    // 48 is square but not a power of two, while 64 x 32 above has powers of two but is not
    // square, so each size breaks one condition.
    cube.width = cube.height = 48;
    EXPECT_EQ(Pool().Get(cube), nullptr);
    cube.width = cube.height = 0;
    EXPECT_EQ(Pool().Get(cube), nullptr) << "cube sizes never come from the camera";
    cube.width = cube.height = 32;
    EXPECT_NE(Pool().Get(cube), nullptr);
    RenderTextureDesc none = Request(32, 32);
    none.antiAliasing = 0;
    EXPECT_EQ(Pool().Get(none), nullptr);
    EXPECT_EQ(Pool().GetWithParameters(16, 16, 0, 0, kTempRequestCube, 0, 1, kRTMemorylessNone)->GetDimension(), kTexDimCube);
}

TEST_F(RenderTextureTest, PoolNamesItsTexturesAndReportsForeignReleases)
{
    // The widths 16 to 19 differ and none of these textures is released, so the next request finds
    // nothing to reuse and becomes number 5.
    for (int i = 0; i < 4; ++i)
        Pool().Get(Request(16 + i, 16));
    RenderTexture* fifth = Pool().Get(Request(128, 64));
    EXPECT_STREQ(fifth->GetName(), "TempBuffer 5 128x64");

    test::LogCapture log;
    Pool().Release(fifth);
    EXPECT_TRUE(log.Records().empty());
    // After the first release the texture is no longer in use, so releasing it again is reported
    // just like a texture the pool never made. The null release is silent, which leaves two
    // records for the three calls.
    Pool().Release(fifth);
    RenderTexture* foreign = MakeRenderTexture();
    Pool().Release(foreign);
    Pool().Release(nullptr);
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(log.Records()[0].message, "Attempting to release RenderTexture that were not gotten as a temp buffer");
    EXPECT_EQ(log.Records()[0].instanceID, fifth->GetInstanceID());
    EXPECT_EQ(log.Records()[1].instanceID, foreign->GetInstanceID());
    // The rejected releases add nothing to the free list, so a texture released twice cannot be
    // handed to two users.
    EXPECT_EQ(Pool().GetFreeCount(), 1);
}

TEST_F(RenderTextureTest, ParameterFormsBuildTheirDescriptor)
{
    // Depth format comes before colour format here: the 1 ends up in depthFormat and the 2 in
    // colorFormat. The last argument becomes volumeDepth.
    RenderTexture* texture = Pool().GetWithParametersAndDepth(32, 16, 1, 2,
                                                              kTempRequestFromScript | kTempRequestDepthSurfaceOption | kTempRequestRandomWrite |
                                                                  kTempRequest2DArray | kTempRequestDynamicScale,
                                                              1, 2, kRTMemorylessDepth, 4);
    ASSERT_NE(texture, nullptr);
    const RenderTextureDesc& desc = texture->GetDesc();
    EXPECT_EQ(desc.dimension, kTexDim2DArray);
    EXPECT_EQ(desc.volumeDepth, 4);
    EXPECT_EQ(desc.antiAliasing, 2);
    EXPECT_EQ(desc.depthFormat, 1);
    EXPECT_EQ(desc.colorFormat, 2);
    EXPECT_EQ(desc.memorylessMode, uint32_t(kRTMemorylessDepth));
    // Dynamic scale is dropped on a device without dynamic resolution; linear read-write, no sRGB.
    EXPECT_EQ(desc.flags, uint32_t(kRTFlagGenerateMips | kRTFlagVerticalFlipAllowed | kRTFlagCreatedFromScript |
                                   kRTFlagDepthSurfaceOption | kRTFlagRandomWrite));
    EXPECT_FALSE(texture->IsCreated()) << "script requests are created on first use";
}

TEST_F(RenderTextureTest, CollectUnusedDestroysTexturesIdleForMoreThanTheLimit)
{
    RenderTexture* texture = Pool().Get(Request(32, 32));
    const InstanceID id = texture->GetInstanceID();
    Pool().Release(texture);
    // Age is counted in collections, and the limit must be exceeded: after 15 calls the age of 15
    // is not above 15, after the next call it is.
    for (int i = 0; i < 15; ++i)
        Pool().CollectUnused(15);
    EXPECT_NE(FindInInstanceIDMap(id, false), nullptr) << "15 collections after its release it is still pooled";
    EXPECT_EQ(Pool().GetFreeCount(), 1);
    Pool().CollectUnused(15);
    EXPECT_EQ(FindInInstanceIDMap(id, false), nullptr) << "the 16th destroys it";
    EXPECT_EQ(Pool().GetFreeCount(), 0);

    // With 0, every texture released before the call goes; used ones stay.
    RenderTexture* used = Pool().Get(Request(32, 32));
    // The first texture is still held, so this equal request has to be met by a second one, which
    // can then be released alone.
    RenderTexture* freed = Pool().Get(Request(32, 32));
    const InstanceID freedID = freed->GetInstanceID();
    Pool().Release(freed);
    Pool().CollectUnused(0);
    EXPECT_EQ(FindInInstanceIDMap(freedID, false), nullptr);
    EXPECT_NE(FindInInstanceIDMap(used->GetInstanceID(), false), nullptr);
}

TEST_F(RenderTextureTest, PoolSkipsAndDropsTexturesDestroyedElsewhere)
{
    RenderTexture* texture = Pool().Get(Request(32, 32));
    Pool().Release(texture);
    // Deleting the texture directly leaves the pool with a free entry whose object is gone.
    Object::Delete(texture);
    RenderTexture* fresh = Pool().Get(Request(32, 32));
    EXPECT_NE(fresh, nullptr);
    // The count proves that a new texture was made; comparing pointers would not, since the new
    // object may be given the old address.
    EXPECT_EQ(Pool().GetCreatedCount(), 2);
    Pool().CollectUnused(0);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
}

TEST_F(RenderTextureTest, PooledScriptTextureChangedWhileFreeIsNotHandedOutForTheOldDescriptor)
{
    RenderTextureDesc request = Request(32, 32);
    // With this flag the texture is not created yet, as asserted below, so its width changes
    // before a surface exists.
    request.flags |= kRTFlagCreatedFromScript;
    RenderTexture* texture = Pool().Get(request);
    ASSERT_FALSE(texture->IsCreated());
    Pool().Release(texture);
    // The match has to look at what the texture is now, 64 wide, and not at the request it was
    // first made for.
    texture->SetWidth(64);
    RenderTexture* got = Pool().Get(request);
    EXPECT_NE(got, texture);
    EXPECT_EQ(got->GetWidth(), 32);
}

TEST_F(RenderTextureTest, SteadyFramesMakeNothingAndAllocateNothing)
{
    // 64 x 64 with the default formats appears twice, so a frame holds two equal textures at once
    // and needs both pooled.
    const RenderTextureDesc requests[8] = {Request(64, 64),    Request(32, 32), Request(64, 64, 2), Request(128, 64),
                                           Request(16, 16, 0, 0), Request(64, 64), Request(32, 32, 4), Request(8, 8)};
    auto frame = [&] {
        RenderTexture* held[8];
        for (int i = 0; i < 8; ++i)
            held[i] = Pool().Get(requests[i]);
        for (int i = 0; i < 8; ++i)
            Pool().Release(held[i]);
        Pool().CollectUnused(15);
    };
    // The first frame fills the pool, so the baselines below are taken once its textures exist.
    frame();
    const int32_t created = Pool().GetCreatedCount();
    const int surfaces = device.createdSurfaces;
    const int64_t liveBlocks = test::LiveAllocationCount();
    // 100 frames go well past the limit of 15 collections, so the counts stay level only if being
    // used again restarts a texture's age.
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(Pool().GetCreatedCount(), created);
    EXPECT_EQ(device.createdSurfaces, surfaces);
    EXPECT_EQ(test::LiveAllocationCount(), liveBlocks);
}

TEST_F(RenderTextureTest, DestroyAllEndsUsedAndFreeTextures)
{
    RenderTexture* used = Pool().Get(Request(32, 32));
    RenderTexture* freed = Pool().Get(Request(16, 16));
    const InstanceID usedID = used->GetInstanceID();
    const InstanceID freedID = freed->GetInstanceID();
    Pool().Release(freed);
    Pool().DestroyAll();
    // A texture still in use is destroyed as well, so pointers held by callers are invalid after
    // DestroyAll.
    EXPECT_EQ(FindInInstanceIDMap(usedID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(freedID, false), nullptr);
    EXPECT_EQ(Pool().GetUsedCount(), 0);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
