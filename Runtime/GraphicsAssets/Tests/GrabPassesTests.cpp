/*
 * Checks when a grab pass copies the current target into a texture and when it reuses an earlier
 * copy, with the camera, the texture pool and the copy itself replaced by fakes. The hook
 * functions are static and reach the running test's GrabWorld through s_World, so that pointer has
 * to be set for as long as the hooks are installed. In the direct path, Apply takes a texture
 * through the hooks, grabs at once and binds it in the ShaderPassContext, where the tests look up
 * its id. In the render loop path, Prepare builds records without grabbing, and Apply later makes
 * the grabs on the device, where GrabCountingDevice notes them.
 */
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FakeTexture;
using test::PropertyId;

// A camera, a pool of fake textures and a current target whose pixels are a number: a grab
// copies that number into the texture, so a test sees which grab filled which texture.
struct GrabWorld
{
    bool hasCamera = true;
    GrabTargetInfo target;
    int targetPixels = 1;
    // A deque, because the free list and the callers hold pointers to its elements, and
    // emplace_back on a deque leaves existing elements where they are.
    std::deque<FakeTexture> textures;
    std::vector<FakeTexture*> free;
    std::vector<FakeTexture*> taken;
    // Runs parallel to textures: entry i is the number last grabbed into textures[i].
    std::vector<int> pixels;
    std::vector<GrabTextureDesc> descs;
    int grabs = 0;
    int releases = 0;

    static inline GrabWorld* s_World = nullptr;

    // The world's own address serves as the camera handle; the other hooks ignore it, and null
    // stands for no current camera.
    static void* Camera() { return s_World->hasCamera ? s_World : nullptr; }
    static void Describe(void*, GrabTargetInfo& info) { info = s_World->target; }
    // Hands out the most recently released texture, or a new one when none is free. The descriptor
    // is logged but plays no part in the choice, so a reused texture may have been asked for with
    // another size.
    static RenderTexture* Get(const GrabTextureDesc& desc)
    {
        GrabWorld& world = *s_World;
        world.descs.push_back(desc);
        FakeTexture* texture = nullptr;
        if (!world.free.empty())
        {
            texture = world.free.back();
            world.free.pop_back();
        }
        else
        {
            world.textures.emplace_back();
            texture = &world.textures.back();
            // The size is read after the insertion, so ids start at 101 and the third texture gets
            // 103. That keeps them apart from 0, which BoundTextureId returns for an unbound name.
            texture->textureId = uint32_t(100 + world.textures.size());
            world.pixels.push_back(0);
        }
        world.taken.push_back(texture);
        return texture;
    }
    static void Release(RenderTexture* texture)
    {
        GrabWorld& world = *s_World;
        ++world.releases;
        // The downcast holds because the textures handed out by Get are all FakeTexture objects.
        world.free.push_back(static_cast<FakeTexture*>(texture));
    }
    static void Prepare(RenderTexture* texture, const RectInt&, bool grabNow)
    {
        GrabWorld& world = *s_World;
        // A preparation without an immediate grab leaves the count and the pixels alone, which
        // lets the render loop test assert that preparing copies nothing.
        if (!grabNow)
            return;
        ++world.grabs;
        for (size_t i = 0; i < world.textures.size(); ++i)
            if (&world.textures[i] == texture)
                world.pixels[i] = world.targetPixels;
    }
    // Turns an id from Get back into its index: 102 reads pixels[1]. An id of 0 has no entry here,
    // so the name must be bound.
    int PixelsOf(uint32_t textureId) const { return pixels[textureId - 101]; }

    // Each fake texture's colour surface is a record of its own.
    std::deque<RenderSurfaceBase> surfaces;
    // Sticks out of the 64-wide target on both sides, from -4 to 96, while its rows 2 to 22 fit,
    // so clamping has to change one axis and leave the other.
    RectInt loopRect{-4, 2, 100, 20};
    static RenderSurfaceHandle Surface(RenderTexture* texture)
    {
        GrabWorld& world = *s_World;
        // Records are added on demand until there is one per texture. The deque keeps their
        // addresses stable, so the same texture yields the same handle each time and the test can
        // compare handles to tell textures apart.
        while (world.surfaces.size() < world.textures.size())
            world.surfaces.emplace_back();
        for (size_t i = 0; i < world.textures.size(); ++i)
            if (&world.textures[i] == texture)
                return &world.surfaces[i];
        return nullptr;
    }
    static void LoopRect(void*, RectInt& rect) { rect = s_World->loopRect; }
};

// Counts the grabs a render loop's prepared records make.
class GrabCountingDevice : public test::PassTestDevice
{
public:
    // Notes the call without copying, so GrabWorld's grabs and pixels do not change on this path.
    void GrabIntoRenderSurface(RenderSurfaceHandle surface, const RectInt& rect) override
    {
        grabbed.push_back(surface);
        rects.push_back(rect);
    }
    std::vector<RenderSurfaceHandle> grabbed;
    std::vector<RectInt> rects;
};

class GrabPassesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // State kept by the grab pass code outlives a test, so it is reset before the new world
        // and its hooks are put in place.
        ResetGrabPassTextures();
        GrabWorld::s_World = &m_World;
        m_World.target.pixelRect = RectInt(0, 0, 64, 32);
        // This format must reach the descriptor while no render texture is active; with one
        // active, the target's colorFormat is used instead.
        m_World.target.cameraColorFormat = 8;
        SetGrabPassHooks(&s_Hooks);
    }
    void TearDown() override
    {
        // Giving textures back calls the Release hook, so it has to happen before the hooks are
        // removed and s_World is cleared.
        ReleaseGrabPassTextures();
        SetGrabPassHooks(nullptr);
        GrabWorld::s_World = nullptr;
    }

    // Looks up which texture a grab bound under the name; 0 means the context has no such texture
    // property.
    uint32_t BoundTextureId(const char* name)
    {
        const int32_t index = m_Context.properties.FindEntry(PropertyId(name), kShaderPropertyTexture);
        return index < 0 ? 0 : m_Context.properties.GetTextureValueAtOffset(m_Context.properties.GetValueOffsetAt(index)).binding.textureId;
    }

    // Filled by position, so the order has to follow the members of GrabPassHooks.
    static inline GrabPassHooks s_Hooks{&GrabWorld::Camera, &GrabWorld::Describe, &GrabWorld::Get,     &GrabWorld::Release,
                                        &GrabWorld::Prepare, &GrabWorld::Surface,  &GrabWorld::LoopRect};
    GrabWorld m_World;
    ShaderPassContext m_Context{kMemShader};
};

// A pass without a name binds its result as _GrabTexture. The second Apply gives the first texture
// back and gets it again, so the ids are equal while the pixels go from 11 to 22.
TEST_F(GrabPassesTest, UnnamedGrabsGrabEveryTimeIntoAFreshTexture)
{
    test::ScopedPassTestDevice scoped;
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    m_World.targetPixels = 11;
    EXPECT_EQ(pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr), -1);
    const uint32_t first = BoundTextureId("_GrabTexture");
    m_World.targetPixels = 22;
    pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    const uint32_t second = BoundTextureId("_GrabTexture");
    EXPECT_EQ(m_World.grabs, 2);
    EXPECT_EQ(m_World.releases, 1) << "the first texture went back before the second was taken";
    EXPECT_EQ(first, second) << "the pool handed the released texture out again";
    EXPECT_EQ(m_World.PixelsOf(second), 22);
    ASSERT_EQ(m_World.descs.size(), 2u);
    // With no render texture active, the size comes from the camera's pixel rectangle, 64 x 32.
    EXPECT_EQ(m_World.descs[0].width, 64);
    EXPECT_EQ(m_World.descs[0].height, 32);
    EXPECT_EQ(m_World.descs[0].colorFormat, 8);
    EXPECT_EQ(m_World.descs[0].flags, 0x86u);
    pass->Release();
}

// The target changes from 5 to 6 between the two passes, so reading 5 afterwards shows that the
// second pass bound the first copy instead of making its own.
TEST_F(GrabPassesTest, NamedGrabsGrabOncePerCameraRender)
{
    test::ScopedPassTestDevice scoped;
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    pass->SetGrabTextureName(FastPropertyName("_BackgroundTexture"));
    m_World.targetPixels = 5;
    pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    m_World.targetPixels = 6;
    pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_World.grabs, 1);
    const uint32_t bound = BoundTextureId("_BackgroundTexture");
    ASSERT_NE(bound, 0u);
    EXPECT_EQ(m_World.PixelsOf(bound), 5) << "the second pass reuses the first grab";
    // The name replaces the default one; the grab is not bound under both.
    EXPECT_EQ(BoundTextureId("_GrabTexture"), 0u);

    ReleaseGrabPassTextures(); // the camera finished
    EXPECT_EQ(m_World.releases, 1);
    pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    // Once the textures are released the name counts as not grabbed, so the same pass copies again
    // and now sees 6.
    EXPECT_EQ(m_World.grabs, 2);
    EXPECT_EQ(m_World.PixelsOf(BoundTextureId("_BackgroundTexture")), 6);
    pass->Release();
}

// The grab stops before a texture is requested: no descriptor is logged and nothing is bound.
TEST_F(GrabPassesTest, WithoutACameraNothingIsGrabbed)
{
    m_World.hasCamera = false;
    GrabPassOnCurrentCamera(-1, m_Context);
    EXPECT_EQ(m_World.grabs, 0);
    EXPECT_TRUE(m_World.descs.empty());
    EXPECT_EQ(BoundTextureId("_GrabTexture"), 0u);
}

// With a render texture active, size and format come from it, 128 x 96 and 4, not from the 64 x 32
// camera rectangle and its format 8.
TEST_F(GrabPassesTest, TheDescriptorFollowsTheActiveRenderTexture)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const bool savedDynamic = caps.hasDynamicResolution;
    m_World.target.renderTexture = true;
    m_World.target.width = 128;
    m_World.target.height = 96;
    m_World.target.colorFormat = 4;
    m_World.target.dynamicallyScaled = true;
    struct Case
    {
        bool deviceDynamic;
        uint32_t flags;
    };
    // The target is dynamically scaled in both cases, and the flags gain 0x400 only in the case
    // where the device supports dynamic resolution too.
    for (const Case& c : {Case{false, 0x86u}, Case{true, 0x486u}})
    {
        caps.hasDynamicResolution = c.deviceDynamic;
        // Emptied so that descs[0] belongs to this case and the size check counts one request.
        m_World.descs.clear();
        GrabPassOnCurrentCamera(-1, m_Context);
        ASSERT_EQ(m_World.descs.size(), 1u);
        EXPECT_EQ(m_World.descs[0].width, 128);
        EXPECT_EQ(m_World.descs[0].height, 96);
        EXPECT_EQ(m_World.descs[0].colorFormat, 4);
        EXPECT_EQ(m_World.descs[0].samples, 1);
        EXPECT_EQ(m_World.descs[0].depthBits, 0);
        EXPECT_EQ(m_World.descs[0].extra, 2);
        EXPECT_EQ(m_World.descs[0].flags, c.flags);
    }
    caps.hasDynamicResolution = savedDynamic;
}
TEST_F(GrabPassesTest, RenderLoopGrabsSharedEveryTimeNamedOnce)
{
    GrabCountingDevice device;
    SetMainGfxDevice(&device);
    ShaderPass* shared = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    ShaderPass* named = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    named->SetGrabTextureName(FastPropertyName("_Behind"));
    RenderLoopGrabTextures grabs;
    grabs.Init(kMemShader);
    EXPECT_EQ(grabs.Prepare(*shared, &m_World, m_Context), 1);
    EXPECT_EQ(grabs.Prepare(*shared, &m_World, m_Context), 1) << "a second queue of the name reuses the record";
    // The unnamed pass and the named one get separate records, each with its own texture, which
    // the differing surfaces further down confirm.
    EXPECT_EQ(grabs.Prepare(*named, &m_World, m_Context), 1);
    EXPECT_EQ(m_World.grabs, 0) << "preparing grabs nothing yet";
    const RenderLoopGrabTextures::Record* record = grabs.Find(PropertyId("_GrabTexture"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bits, uint32_t(RenderLoopGrabTextures::kGrabShared));
    // {-4, 2, 100, 20} clamped to the 64 x 32 texture.
    EXPECT_EQ(record->rect.x, 0);
    EXPECT_EQ(record->rect.y, 2);
    EXPECT_EQ(record->rect.width, 64);
    EXPECT_EQ(record->rect.height, 20);

    // A context that took no part in preparing, so the two names found in it below must have been
    // bound by Apply.
    ShaderPassContext drawing(kMemShader);
    for (int i = 0; i < 2; ++i)
    {
        shared->Apply(0, nullptr, drawing, nullptr, 0, &grabs, nullptr, nullptr);
        named->Apply(0, nullptr, drawing, nullptr, 0, &grabs, nullptr, nullptr);
    }
    // The calls run shared, named, shared, named, and the last one makes no grab. Entries 0 and 2
    // are therefore the shared surface, and entry 1 is the named one.
    ASSERT_EQ(device.grabbed.size(), 3u) << "shared twice, named once";
    EXPECT_EQ(device.grabbed[0], device.grabbed[2]);
    EXPECT_NE(device.grabbed[0], device.grabbed[1]);
    EXPECT_EQ(drawing.properties.FindEntry(PropertyId("_Behind"), kShaderPropertyTexture) >= 0, true);
    EXPECT_EQ(drawing.properties.FindEntry(PropertyId("_GrabTexture"), kShaderPropertyTexture) >= 0, true);

    // A named texture this camera already grabbed is reused and never grabbed again.
    RenderLoopGrabTextures second;
    ShaderPass* reused = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    reused->SetGrabTextureName(FastPropertyName("_Behind"));
    // No release has happened since the first set was prepared, so the camera still has its
    // _Behind texture and the new record starts out as done.
    EXPECT_EQ(second.Prepare(*reused, &m_World, m_Context), 1);
    EXPECT_EQ(second.Find(PropertyId("_Behind"))->bits, uint32_t(RenderLoopGrabTextures::kGrabDone));
    reused->Apply(0, nullptr, drawing, nullptr, 0, &second, nullptr, nullptr);
    // Apply on a record marked done adds no device call, so the count stays at 3.
    EXPECT_EQ(device.grabbed.size(), 3u);
    second.Clear();
    grabs.Clear();
    EXPECT_EQ(grabs.Find(PropertyId("_GrabTexture")), nullptr);
    reused->Release();
    named->Release();
    shared->Release();
    // The device is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    SetMainGfxDevice(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
