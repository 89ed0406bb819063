/*
 * Checks how the graphics device makes, clones, aliases and destroys the records behind render
 * surfaces. The tests call the device's own functions on a spy, then read the returned record, the
 * spy's log of platform calls and the scalable buffer manager's list. The fixture makes its spy
 * the current device for one test and undoes that afterwards. The manager's list and the
 * capabilities are reached through global accessors, not through the spy, so each test destroys
 * the surfaces it made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A spy whose platform creation can fail and whose records carry 16 bytes of their own.
class SurfaceSpy : public test::SpyGfxDevice
{
public:
    // The extra bytes lie past RenderSurfaceBase, so a clone that copied only the base would miss
    // them; the clone test fills and compares them.
    static constexpr size_t kRecordSize = sizeof(RenderSurfaceBase) + 16;

    size_t GetRenderSurfaceRecordSize() override { return kRecordSize; }
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override
    {
        // Called for its log entry, which must appear even when the creation is then reported as
        // failed; its own result is dropped.
        SpyGfxDevice::CreateColorSurfacePlatform(surface, format);
        return platformSucceeds;
    }
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override
    {
        SpyGfxDevice::CreateDepthSurfacePlatform(surface, format);
        return platformSucceeds;
    }

    // The result of both creation overrides, read at each creation, so a test can switch it
    // between surfaces made on the same spy.
    bool platformSucceeds = true;
};

// Compares handles only and does not read the record, so a test may also ask about a surface it
// has already destroyed.
bool IsScalable(RenderSurfaceHandle surface)
{
    const dynamic_array<RenderSurfaceHandle>& surfaces = GetScalableBufferManager().GetSurfaces();
    return std::find(surfaces.begin(), surfaces.end(), surface) != surfaces.end();
}

class RenderSurfaceTest : public testing::Test
{
protected:
    void SetUp() override { SetCurrentGfxDevice(&spy); }
    void TearDown() override
    {
        // The current device points at a member of this fixture and must be cleared before that
        // member is destroyed.
        SetCurrentGfxDevice(nullptr);
        // The last case of the memoryless test leaves this true, and the tests that run after it
        // read the same capabilities.
        GraphicsCapabilitiesInstance().hasMemorylessRenderTargets = false;
    }

    SurfaceSpy spy;
};

TEST_F(RenderSurfaceTest, CreationFillsTheRecordAndHandsTheFormatToThePlatform)
{
    // The numbers differ from one another, so two arguments stored in each other's fields would
    // fail the checks below.
    RenderSurfaceHandle color = spy.CreateRenderColorSurface(7, 32, 16, 4, 3, kTexDim3D, 5, kSurfaceSRGB);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->textureID, 7u);
    EXPECT_EQ(color->width, 32);
    EXPECT_EQ(color->height, 16);
    EXPECT_EQ(color->samples, 4);
    EXPECT_EQ(color->volumeDepth, 3);
    EXPECT_EQ(color->dimension, kTexDim3D);
    EXPECT_EQ(color->flags, uint32_t(kSurfaceSRGB));
    EXPECT_EQ(color->colorSurface, 1);
    EXPECT_EQ(color->backBuffer, 0);
    EXPECT_EQ(color->loadAction, 0);
    EXPECT_EQ(color->storeAction, 0);
    RenderSurfaceHandle depth = spy.CreateRenderDepthSurface(8, 32, 16, 0, 1, kTexDim2D, kDepthBufferFormat24, kSurfaceFlagsNone);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->colorSurface, 0);
    EXPECT_EQ(depth->samples, 1) << "a sample count below 1 is one sample";

    std::vector<std::string> platformCalls;
    // The log also holds calls that are of no interest here. It is read before the surfaces are
    // destroyed, because the destruction's platform call has the same ending in its name.
    for (const std::string& call : spy.Log())
        if (call.find("SurfacePlatform(") != std::string::npos)
            platformCalls.push_back(call);
    EXPECT_EQ(platformCalls, (std::vector<std::string>{"CreateColorSurfacePlatform(ptr, 5)", "CreateDepthSurfacePlatform(ptr, 2)"}));
    spy.DestroyRenderSurface(color);
    spy.DestroyRenderSurface(depth);
}

// Both conditions are needed: the flag on a device without support, or support without the flag,
// leaves both actions at 0. Colour and depth surfaces follow the same rule.
TEST_F(RenderSurfaceTest, MemorylessSurfacesDropTheirContentsOnlyWhereTheDeviceHasTileMemory)
{
    struct Case
    {
        bool deviceSupports;
        RenderSurfaceFlags flags;
        uint8_t load;
        uint8_t store;
    };
    const Case cases[] = {
        {true, kSurfaceMemoryless, 2, 3},
        {false, kSurfaceMemoryless, 0, 0},
        {true, kSurfaceFlagsNone, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.deviceSupports << " " << c.flags);
        // Set before the creation, since the actions are checked as the creation left them.
        GraphicsCapabilitiesInstance().hasMemorylessRenderTargets = c.deviceSupports;
        for (bool color : {true, false})
        {
            RenderSurfaceHandle surface = color ? spy.CreateRenderColorSurface(0, 8, 8, 1, 1, kTexDim2D, 0, c.flags)
                                                : spy.CreateRenderDepthSurface(0, 8, 8, 1, 1, kTexDim2D, 2, c.flags);
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->loadAction, c.load) << color;
            EXPECT_EQ(surface->storeAction, c.store) << color;
            spy.DestroyRenderSurface(surface);
        }
    }
}

TEST_F(RenderSurfaceTest, SurfacesFollowDynamicResolutionOnlyWhenMadeAndAsked)
{
    struct Case
    {
        const char* label;
        bool color;
        RenderSurfaceFlags flags;
        bool platformSucceeds;
        bool registered;
    };
    // Registration needs the scaling flag and a successful platform creation. The bit for no depth
    // buffer also keeps a depth surface out, but makes no difference to a colour surface, so the
    // same pair of flags gives true for one kind and false for the other.
    const Case cases[] = {
        {"scaled colour", true, kSurfaceDynamicallyScaled, true, true},
        {"scaled colour whose creation failed", true, kSurfaceDynamicallyScaled, false, false},
        {"plain colour", true, kSurfaceFlagsNone, true, false},
        {"scaled colour without depth buffer bit", true, kSurfaceDynamicallyScaled | kSurfaceNoDepthBuffer, true, true},
        {"scaled depth", false, kSurfaceDynamicallyScaled, true, true},
        {"scaled depth without a depth buffer", false, kSurfaceDynamicallyScaled | kSurfaceNoDepthBuffer, true, false},
        {"scaled depth whose creation failed", false, kSurfaceDynamicallyScaled, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        spy.platformSucceeds = c.platformSucceeds;
        RenderSurfaceHandle surface = c.color ? spy.CreateRenderColorSurface(1, 8, 8, 1, 1, kTexDim2D, 0, c.flags)
                                              : spy.CreateRenderDepthSurface(1, 8, 8, 1, 1, kTexDim2D, 2, c.flags);
        ASSERT_NE(surface, nullptr) << "the record comes back also when the device could not back it";
        // A failure is reported by this flag in the record and not by a null handle, so callers
        // have to look at the flag.
        EXPECT_EQ((surface->flags & kSurfaceCreateFailed) != 0, !c.platformSucceeds);
        EXPECT_EQ(IsScalable(surface), c.registered);
        spy.DestroyRenderSurface(surface);
        // Holds for the cases that were never registered too: destroying those must work without
        // an entry to remove.
        EXPECT_FALSE(IsScalable(surface));
    }
}

// A threaded client learns of a failed creation only after it registered its record: the
// destruction must still take it out of the set.
TEST_F(RenderSurfaceTest, DestructionUnregistersASurfaceWhoseCreationFailedLater)
{
    RenderSurfaceHandle surface = spy.CreateRenderColorSurface(1, 8, 8, 1, 1, kTexDim2D, 0, kSurfaceDynamicallyScaled);
    ASSERT_TRUE(IsScalable(surface));
    // Set by hand after the registration. A destruction that took this flag to mean "never
    // registered" would leave a handle to a released record in the manager's list.
    surface->flags |= kSurfaceCreateFailed;
    spy.DestroyRenderSurface(surface);
    EXPECT_FALSE(IsScalable(surface));
}

TEST_F(RenderSurfaceTest, ClonesCopyTheWholeRecordAndAliasesShareTheSourcesObject)
{
    RenderSurfaceHandle source = spy.CreateRenderColorSurface(3, 40, 20, 2, 1, kTexDim2D, 0, kSurfaceDynamicallyScaled);
    ASSERT_NE(source, nullptr);
    unsigned char* tail = reinterpret_cast<unsigned char*>(source) + sizeof(RenderSurfaceBase);
    // Writes 0xA0 to 0xAF into the 16 bytes after the base, a pattern that a clone can only have
    // by copying the full record size.
    for (size_t i = 0; i < SurfaceSpy::kRecordSize - sizeof(RenderSurfaceBase); ++i)
        tail[i] = static_cast<unsigned char>(0xA0 + i);

    RenderSurfaceHandle clone = spy.CloneRenderSurface(source);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(std::memcmp(clone, source, SurfaceSpy::kRecordSize), 0);
    // Only the record is given back. DestroyRenderSurface would also run the platform's
    // destruction, while the source is still used below.
    spy.DeallocRenderSurface(clone);

    spy.ClearCalls();
    RenderSurfaceHandle alias = spy.AliasRenderSurface(9, source);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->textureID, 9u);
    EXPECT_EQ(alias->width, 40);
    EXPECT_EQ(alias->samples, 2);
    EXPECT_EQ(source->textureID, 3u);
    const std::vector<std::string> log = spy.Log();
    // The logged 3 is the source's texture id and not the alias's 9, although the alias's record
    // ends up with 9.
    EXPECT_NE(std::find(log.begin(), log.end(), "AliasRenderSurfacePlatform(ptr, 3)"), log.end());
    // The source was made with the scaling flag, and its alias is registered as an entry of its
    // own, so each of the two has to be destroyed to leave the list.
    EXPECT_TRUE(IsScalable(alias));
    EXPECT_TRUE(IsScalable(source));
    spy.DestroyRenderSurface(alias);
    spy.DestroyRenderSurface(source);
    EXPECT_FALSE(IsScalable(alias));
    EXPECT_FALSE(IsScalable(source));
    EXPECT_EQ(spy.AliasRenderSurface(9, nullptr), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
