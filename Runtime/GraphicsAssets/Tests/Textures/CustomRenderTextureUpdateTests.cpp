// The per-frame work of a custom render texture: zone copies and batches, wrapped copies, the
// 3D slice range, the update period, initialisation targets and the update's device calls
// (on a device that logs them).
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/CustomRenderTextureTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CRT = CustomRenderTexture;

// There is no rotation parameter here, so the third argument is the pass.
UpdateZoneInfo Zone(Vector3f center, Vector3f size, int32_t pass = -1, bool needSwap = false)
{
    UpdateZoneInfo zone;
    zone.updateZoneCenter = center;
    zone.updateZoneSize = size;
    zone.passIndex = pass;
    zone.needSwap = needSwap;
    return zone;
}

// A plain copy of the three batch values the tests compare, detached from the texture's own array.
struct Batch
{
    int32_t pass;
    uint32_t count;
    bool swap;
};

// Keeps the order in which the texture lists its batches, as the tests depend on that order as
// well as on the contents.
std::vector<Batch> Batches(const CRT& texture)
{
    std::vector<Batch> batches;
    for (const ZoneBatch& batch : texture.GetZoneBatches())
        batches.push_back({batch.passIndex, batch.zoneCount, batch.needsSwap});
    return batches;
}

// Turns the batches into one string so that a whole list can be compared, and read in a failure,
// at once. Two zones of the default pass followed by a swapping batch of two give "{-1 x2}{-1 x2
// swap}".
std::string Describe(const std::vector<Batch>& batches)
{
    std::string text;
    for (const Batch& batch : batches)
        text += "{" + std::to_string(batch.pass) + " x" + std::to_string(batch.count) + (batch.swap ? " swap" : "") + "}";
    return text;
}

// The device texture bound to a texture property of the material's runtime store, -1 without one.
int32_t BoundTexture(Material& material, const char* name)
{
    const ShaderPropertyStore& store = material.GetBuiltProperties();
    // A property the store does not have gives -1, while one that is present with no texture bound
    // gives 0. The tests rely on that difference when they expect 0 for the self textures not in
    // use. The value is found in two steps, entry index and then offset.
    const int32_t index = store.FindEntry(test::PropertyId(name), kShaderPropertyTexture);
    return index < 0 ? -1 : store.GetTextureValueAtOffset(store.GetValueOffsetAt(index)).binding.textureId;
}

using CustomRenderTextureUpdateTest = test::CustomRenderTextureTest;

TEST_F(CustomRenderTextureUpdateTest, NoZonesMakeOneWholeTextureCopyInEitherSpace)
{
    CRT* texture = MakeCustom(256, 128);
    texture->SetVolumeDepth(1);
    // Wrapping is on to show that the implicit whole-texture zone gets no shifted copies, although
    // it touches every edge.
    texture->SetWrapUpdateZones(true);
    texture->RebuildZoneArrays();
    EXPECT_EQ(Describe(Batches(*texture)), "{-1 x1}");
    ASSERT_EQ(texture->GetZoneCenters().size(), 1u);
    EXPECT_EQ(texture->GetZoneCenters()[0], Vector4f(0.5f, 0.5f, 0.5f, 0.0f));
    EXPECT_EQ(texture->GetZoneSizesAndRotations()[0], Vector4f(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(texture->GetZonePrimitiveIds()[0], 0);

    // The copy has to follow the space: the centre is half of 256 x 128 and the size is the full
    // extent in texels. With a depth of 1 the z values look the same in both spaces.
    texture->SetUpdateZoneSpace(CRT::UpdateZoneSpace::Pixels);
    texture->RebuildZoneArrays();
    ASSERT_EQ(texture->GetZoneCenters().size(), 1u);
    EXPECT_EQ(texture->GetZoneCenters()[0], Vector4f(128.0f, 64.0f, 0.5f, 0.0f));
    EXPECT_EQ(texture->GetZoneSizesAndRotations()[0], Vector4f(256.0f, 128.0f, 1.0f, 0.0f));
}

TEST_F(CustomRenderTextureUpdateTest, ZoneCopiesJoinBatchesOfAtMost16WithOnePassAndNoSwap)
{
    const UpdateZoneInfo plain = Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f});
    // A batch closes when it holds 16 copies, when the effective pass changes or when a zone asks
    // for a swap. The swapping zone opens the next batch, and plain zones after it may still join,
    // so plain, plain, swap, plain gives two batches of two.
    struct Case
    {
        const char* name;
        std::vector<UpdateZoneInfo> zones;
        // This is the pass that -1 stands for. With 0, zones of pass -1 and 0 are the same pass
        // and share a batch, which keeps the -1 of its first zone. With 1 they differ, and three
        // zones make three batches.
        uint32_t shaderPass;
        const char* batches;
    } cases[] = {
        {"17 alike", std::vector<UpdateZoneInfo>(17, plain), 0, "{-1 x16}{-1 x1}"},
        {"default passes, shader pass 0", {Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1), Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 0),
                                           Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1)},
         0, "{-1 x3}"},
        {"default passes, shader pass 1", {Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1), Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 0),
                                           Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1)},
         1, "{-1 x1}{0 x1}{-1 x1}"},
        {"swap in the middle", {plain, plain, Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1, true), plain}, 0, "{-1 x2}{-1 x2 swap}"},
        {"same explicit pass", {Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 2), Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 2)}, 0, "{2 x2}"},
    };
    for (const Case& c : cases)
    {
        CRT* texture = MakeCustom();
        // The texture has no material, so the pass is stored without a check against one.
        texture->SetShaderPass(c.shaderPass);
        texture->SetUpdateZones(c.zones.data(), c.zones.size());
        texture->RebuildZoneArrays();
        EXPECT_EQ(Describe(Batches(*texture)), c.batches) << c.name;
        ASSERT_EQ(texture->GetZonePrimitiveIds().size(), c.zones.size()) << c.name;
        // The IDs count zones over the whole list and do not restart with a batch: of 17 zones,
        // the one alone in the second batch has ID 16.
        for (size_t i = 0; i < c.zones.size(); ++i)
            EXPECT_EQ(texture->GetZonePrimitiveIds()[i], int32_t(i)) << c.name;
    }
}

TEST_F(CustomRenderTextureUpdateTest, WrappedCopiesAreShiftedAcrossTheEdgesTheZoneCrosses)
{
    struct Case
    {
        const char* name;
        CRT::UpdateZoneSpace space;
        UpdateZoneInfo zone;
        // The order matters: the zone itself, then the copy shifted in x, the one shifted in y and
        // last the one shifted in both. A zone near a single edge has only the first two.
        std::vector<Vector4f> copies;
    } cases[] = {
        // r = sqrt(0.1^2 + 0.1^2) = 0.1414: only the right edge.
        {"right edge", CRT::UpdateZoneSpace::Normalized, Zone({0.95f, 0.5f, 0.5f}, {0.2f, 0.2f, 1.0f}),
         {{0.95f, 0.5f, 0.5f, 0.0f}, {0.95f - 1.0f, 0.5f, 0.5f, 0.0f}}},
        {"top-right corner", CRT::UpdateZoneSpace::Normalized, Zone({0.95f, 0.95f, 0.25f}, {0.2f, 0.2f, 1.0f}),
         {{0.95f, 0.95f, 0.25f, 0.0f}, {0.95f - 1.0f, 0.95f, 0.25f, 0.0f}, {0.95f, 0.95f - 1.0f, 0.25f, 0.0f},
          {0.95f - 1.0f, 0.95f - 1.0f, 0.25f, 0.0f}}},
        {"bottom-left in texels", CRT::UpdateZoneSpace::Pixels, Zone({4.0f, 2.0f, 0.5f}, {8.0f, 8.0f, 1.0f}),
         {{4.0f, 2.0f, 0.5f, 0.0f}, {4.0f + 64.0f, 2.0f, 0.5f, 0.0f}, {4.0f, 2.0f + 32.0f, 0.5f, 0.0f}, {4.0f + 64.0f, 2.0f + 32.0f, 0.5f, 0.0f}}},
        {"inside", CRT::UpdateZoneSpace::Normalized, Zone({0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 1.0f}), {{0.5f, 0.5f, 0.5f, 0.0f}}},
    };
    // A copy is added for an edge when centre plus or minus half the zone's diagonal goes past it.
    // For the right edge 0.95 + 0.1414 is above 1, giving a copy at -0.05, while 0.5 + 0.1414
    // stays inside. In texels the half diagonal is sqrt(4^2 + 4^2) = 5.66, more than both 4 and 2,
    // so that zone is shifted by the full 64 and 32.
    for (const Case& c : cases)
    {
        CRT* texture = MakeCustom(64, 32);
        // Set before the zones, so that their numbers are taken as already being in this space.
        texture->SetUpdateZoneSpace(c.space);
        // A tiny zone goes first so that the zone under test has index 1. An ID wrongly left at 0
        // would then be noticed. It is small enough to cross no edge in either space, so it adds
        // exactly one copy.
        const UpdateZoneInfo zones[2] = {Zone({0.5f, 0.5f, 0.5f}, {0.01f, 0.01f, 1.0f}), c.zone};
        texture->SetUpdateZones(zones, 2);
        texture->SetWrapUpdateZones(true);
        texture->RebuildZoneArrays();
        const dynamic_array<Vector4f>& centers = texture->GetZoneCenters();
        // The extra one is the filler zone's single copy, which is also why the loop reads from i
        // + 1.
        ASSERT_EQ(centers.size(), c.copies.size() + 1) << c.name;
        for (size_t i = 0; i < c.copies.size(); ++i)
        {
            for (int axis = 0; axis < 4; ++axis)
                EXPECT_NEAR(centers[i + 1][axis], c.copies[i][axis], 1e-6f) << c.name << " copy " << i << " axis " << axis;
            // Every copy keeps the index of the zone it came from, and its size.
            EXPECT_EQ(texture->GetZonePrimitiveIds()[i + 1], 1) << c.name;
            EXPECT_EQ(texture->GetZoneSizesAndRotations()[i + 1].x, c.zone.updateZoneSize.x) << c.name;
        }
    }
}

TEST_F(CustomRenderTextureUpdateTest, TheSliceRangeOfAVolumeFollowsItsZones)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The range is the union of all zones along z, from the lowest start to the highest end,
    // clamped to the 8 slices. Two zones at 0 to 2 and 5 to 7 therefore give 0 to 7, including the
    // gap between them.
    struct Case
    {
        const char* name;
        CRT::UpdateZoneSpace space;
        std::vector<UpdateZoneInfo> zones;
        int32_t begin;
        // One past the last slice. Centre 0.5 with size 0.5 runs from 0.25 * 8 = 2 to 0.75 * 8 =
        // 6, which means slices 2, 3, 4 and 5. In texels, centre 7 with size 10 runs from 2 to 12
        // and is cut to 8.
        int32_t end;
    } cases[] = {
        {"no zones", CRT::UpdateZoneSpace::Normalized, {}, 0, 8},
        {"centre 0.5 size 0.5", CRT::UpdateZoneSpace::Normalized, {Zone({0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 0.5f})}, 2, 6},
        {"two zones", CRT::UpdateZoneSpace::Normalized,
         {Zone({0.5f, 0.5f, 0.125f}, {1.0f, 1.0f, 0.25f}), Zone({0.5f, 0.5f, 0.75f}, {1.0f, 1.0f, 0.25f})}, 0, 7},
        {"texels", CRT::UpdateZoneSpace::Pixels, {Zone({32.0f, 32.0f, 3.5f}, {64.0f, 64.0f, 3.0f})}, 2, 5},
        {"past the volume", CRT::UpdateZoneSpace::Pixels, {Zone({32.0f, 32.0f, 7.0f}, {64.0f, 64.0f, 10.0f})}, 2, 8},
        {"below it", CRT::UpdateZoneSpace::Pixels, {Zone({32.0f, 32.0f, -9.0f}, {64.0f, 64.0f, 2.0f})}, 0, 0},
        {"huge", CRT::UpdateZoneSpace::Normalized, {Zone({0.5f, 0.5f, 3e30f}, {1.0f, 1.0f, 1e30f})}, 8, 8},
        {"NaN centre", CRT::UpdateZoneSpace::Normalized, {Zone({0.5f, 0.5f, nan}, {1.0f, 1.0f, 0.5f})}, 0, 0},
        {"infinite size", CRT::UpdateZoneSpace::Normalized, {Zone({0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, infinity})}, 0, 0},
    };
    // The huge, NaN and infinite rows matter because converting a float to an integer that cannot
    // hold it is undefined in C++. Such values have to be limited or rejected while they are still
    // floats. A zone that is not finite adds no slices here.
    for (const Case& c : cases)
    {
        CRT* texture = MakeCustom(64, 64, false);
        texture->SetDimension(kTexDim3D);
        texture->SetVolumeDepth(8);
        texture->SetUpdateZoneSpace(c.space);
        texture->SetUpdateZones(c.zones.data(), c.zones.size());
        // No row expects -1, so bounds the call never wrote fail in the rows that expect slices.
        int32_t begin = -1;
        int32_t end = -1;
        texture->GetSliceRange(begin, end);
        // Where nothing is to be drawn, only the equality matters: a loop from begin to end runs
        // zero times whatever the shared value is.
        if (c.begin == c.end)
            EXPECT_EQ(begin, end) << c.name;
        else
        {
            EXPECT_EQ(begin, c.begin) << c.name;
            EXPECT_EQ(end, c.end) << c.name;
        }
    }
}

TEST_F(CustomRenderTextureUpdateTest, AVolumeUpdateDrawsEachSliceOfItsRange)
{
    CRT* texture = MakeCustom(16, 16, false);
    texture->SetDimension(kTexDim3D);
    texture->SetVolumeDepth(8);
    // The dimension and depth are in place before the awake, so the texture is registered as the
    // volume it is meant to be.
    texture->AwakeFromLoad(kAwakeModeClone);
    texture->SetMaterial(MakeUpdateMaterial()->GetInstanceID());
    const UpdateZoneInfo zone = Zone({0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 0.5f});
    texture->SetUpdateZones(&zone, 1);
    Frame();
    std::vector<std::string> slices;
    // Keeps only the tail of each line, because the target's own IDs are of no interest here. A
    // line without "slice " would make substr throw.
    for (const std::string& line : device.Lines("targets"))
        slices.push_back(line.substr(line.find("slice ")));
    // The zone covers half of the 8 slices, 2 up to but not including 6, and each slice gets its
    // own target and draw.
    EXPECT_EQ(device.Count("draw"), 4);
    // Slices 2 to 5, then the target active before is put back.
    ASSERT_GE(slices.size(), 4u);
    EXPECT_EQ(slices[0], "slice 2 flags 0}");
    EXPECT_EQ(slices[3], "slice 5 flags 0}");
}

TEST_F(CustomRenderTextureUpdateTest, AnUpdateSetsViewportAndDepthStateAndDrawsSixVerticesPerZoneCopy)
{
    CRT* texture = MakeCustom(48, 32);
    Material* material = MakeUpdateMaterial();
    // Tests that read device.draws name the material here first, before the frame that draws with
    // it.
    device.watched = material;
    texture->SetMaterial(material->GetInstanceID());
    std::vector<UpdateZoneInfo> zones;
    // One zone more than a batch can hold, which forces a second draw.
    for (int i = 0; i < 17; ++i)
        zones.push_back(Zone({float(i) / 17.0f, 0.5f, 0.5f}, {0.05f, 0.05f, 1.0f}));
    texture->SetUpdateZones(zones.data(), zones.size());
    Frame();
    // After the texture becomes the target: the whole-texture viewport, the depth state, the draws.
    std::vector<std::string> sequence;
    // The log holds everything the device was asked during the frame. Each change of target
    // restarts the sequence, so what remains at the end is the part after the texture itself
    // became the target.
    for (const std::string& line : device.log)
    {
        if (line.rfind("targets", 0) == 0)
            sequence.clear();
        else if (line.rfind("viewport", 0) == 0 || line.rfind("draw", 0) == 0)
            sequence.push_back(line);
        // The passes set depth states of their own after the update's.
        else if (line == "depth state" && (sequence.empty() || sequence.back() != line) && sequence.size() == 2)
            sequence.push_back(line);
        // Stops at the second batch's draw. Going on would reach the restoring of the earlier
        // target, which would clear the sequence again. The first draw, "draw 0 96 1", does not
        // start with this text.
        if (line.rfind("draw 0 6 1", 0) == 0)
            break;
    }
    // The vertex counts are six for each zone copy: 16 * 6 = 96 and 1 * 6 = 6.
    EXPECT_EQ(sequence, (std::vector<std::string>{"viewport (0,0,48,32)", "viewport (0,0,48,32)", "depth state", "draw 0 96 1", "draw 0 6 1"}));
    ASSERT_EQ(device.draws.size(), 2u);
    // The second batch's arrays start at the 17th zone; its id reaches the shader as the
    // integer's bit pattern.
    ASSERT_EQ(device.draws[1].primitiveIds.size(), 1u);
    EXPECT_EQ(device.draws[1].primitiveIds[0], 16);
    // Zone 16 is the first and only entry of the second batch, so its centre is 16 / 17. Seeing
    // zone 0 here would mean the arrays were not moved on between batches.
    EXPECT_NEAR(device.draws[1].centers[0].x, 16.0f / 17.0f, 1e-6f);
    ASSERT_EQ(device.draws[0].primitiveIds.size(), 16u);
    EXPECT_EQ(device.draws[0].primitiveIds[15], 15);
    // The depth state: no writes, always passes.
    EXPECT_EQ(device.Lines("create depth state write 0 func 8").size(), 1u);
}

// Scripts make the texture (which registers it) and set its material afterwards: the first
// update of one zone must not fix the arrays at one element.
TEST_F(CustomRenderTextureUpdateTest, AMaterialSetAfterRegistrationTakesBatchesOfAnyLength)
{
    CRT* texture = MakeCustom(32, 32);
    Material* material = MakeUpdateMaterial();
    device.watched = material;
    texture->SetMaterial(material->GetInstanceID());
    texture->SetUpdateMode(CRT::UpdateMode::OnRequest);
    // With no zones set, this first update draws the implicit whole-texture zone, a batch of one.
    Frame();
    std::vector<UpdateZoneInfo> zones;
    for (int i = 0; i < 3; ++i)
        zones.push_back(Zone({0.25f * float(i + 1), 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}));
    texture->SetUpdateZones(zones.data(), zones.size());
    // In OnRequest mode new zones alone are not relied on to draw; the update is asked for here.
    texture->Update(1);
    Frame();
    ASSERT_EQ(device.draws.size(), 2u);
    // Three zones of six vertices each, in a single batch.
    EXPECT_EQ(device.draws[1].vertexCount, 18);
    // The array holds a full batch of 16 although the first upload needed only one element. If it
    // had kept the size of the first upload, the second and third zones would be lost.
    EXPECT_EQ(device.draws[1].centerCapacity, 16);
    ASSERT_EQ(device.draws[1].centers.size(), 3u);
    EXPECT_EQ(device.draws[1].centers[2], Vector4f(0.75f, 0.5f, 0.5f, 0.0f));
    ASSERT_EQ(device.draws[1].primitiveIds.size(), 3u);
    EXPECT_EQ(device.draws[1].primitiveIds[2], 2);
}

TEST_F(CustomRenderTextureUpdateTest, DoubleBufferingCopiesBackFirstAndBeforeEachLaterSwapBatch)
{
    CRT* texture = MakeCustom(32, 32);
    texture->SetName("Ping");
    Material* material = MakeUpdateMaterial();
    texture->SetMaterial(material->GetInstanceID());
    texture->SetDoubleBuffered(true);
    // The swap flags make two batches of two zones, each opened by a swapping zone and joined by
    // the plain one after it.
    const UpdateZoneInfo zones[4] = {Zone({0.2f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1, true), Zone({0.4f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}),
                                     Zone({0.6f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, -1, true), Zone({0.8f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f})};
    texture->SetUpdateZones(zones, 4);
    Frame();
    // The second buffer is fetched after the frame, since the frame's update is what creates its
    // surfaces.
    RenderTexture* second = texture->GetSecondBuffer();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Ping_2");
    EXPECT_EQ(second->GetHideFlags(), kHideFlagsHiddenAndNotSaved);
    EXPECT_TRUE(second->IsCreated());
    EXPECT_EQ(second->GetWidth(), 32);
    // The update copies back once at its start, then before the second swap batch only.
    const std::string copy = "copy " + std::to_string(second->GetTextureID()) + " -> " + std::to_string(texture->GetTextureID());
    std::vector<std::string> sequence;
    for (const std::string& line : device.log)
        if (line.rfind("copy", 0) == 0 || line.rfind("draw", 0) == 0)
            sequence.push_back(line);
    // The first batch also asks for a swap, but the copy at the start of the update has already
    // served it, so there are two copies and not three. Each draw has 2 * 6 = 12 vertices.
    EXPECT_EQ(sequence, (std::vector<std::string>{copy, "draw 0 12 1", copy, "draw 0 12 1"}));
    // The pass draws into the second buffer and samples the texture itself.
    EXPECT_EQ(BoundTexture(*material, "_SelfTexture2D"), int32_t(texture->GetTextureID()));
    // Only the property for the texture's own dimension is bound. The others exist in the material
    // but are set to no texture, which reads as 0 and not as -1.
    EXPECT_EQ(BoundTexture(*material, "_SelfTexture3D"), 0);
    EXPECT_EQ(BoundTexture(*material, "_SelfTextureCube"), 0);

    // Turning double buffering off drops the second buffer's surfaces.
    texture->SetDoubleBuffered(false);
    // The change shows at the next update, so one is requested before the frame.
    texture->Update(1);
    Frame();
    EXPECT_EQ(texture->GetSecondBuffer(), nullptr);
    // The pointer is still usable: dropping the second buffer releases its surfaces but leaves the
    // object, which the test deletes at the end.
    EXPECT_FALSE(second->IsCreated());
    // With a single buffer the pass draws into the texture itself. Sampling it at the same time
    // would read the surface being written, so the self texture is unbound.
    EXPECT_EQ(BoundTexture(*material, "_SelfTexture2D"), 0);
    Object::Delete(second);
}

TEST_F(CustomRenderTextureUpdateTest, AnEveryFrameUpdateWaitsForItsPeriod)
{
    CRT* texture = MakeCustom();
    texture->SetMaterial(MakeUpdateMaterial()->GetInstanceID());
    texture->SetUpdateMode(CRT::UpdateMode::EveryFrame);
    texture->SetUpdatePeriod(0.5f);
    std::vector<int> updatedFrames;
    // Sixty frames of 1/60 s make one second, or two periods of 0.5 s. No update is expected in
    // the first frames, as a full period has to pass before the first one too.
    for (int frame = 1; frame <= 60; ++frame)
    {
        // The device's count only grows, so a frame has updated when the count differs after it.
        const int before = device.Count("draw");
        Frame(1.0f / 60.0f);
        if (device.Count("draw") != before)
            updatedFrames.push_back(frame);
    }
    // About every 30th frame; the timer restarts at each update.
    ASSERT_EQ(updatedFrames.size(), 2u);
    // One frame of slack is allowed, because 1/60 has no exact float value and the summed time may
    // reach 0.5 a frame early or late.
    EXPECT_NEAR(updatedFrames[0], 30, 1);
    EXPECT_NEAR(updatedFrames[1] - updatedFrames[0], 30, 1);
    EXPECT_LT(texture->GetUpdateTimer(), 0.5f);
}

TEST_F(CustomRenderTextureUpdateTest, InitialisationFillsEveryTargetAndBothBuffers)
{
    struct Case
    {
        const char* name;
        TextureDimension dimension;
        int32_t depth;
        uint32_t faceMask;
        // A second buffer is filled as well, so a 2D texture has two clears but still a single
        // draw.
        bool doubleBuffered;
        // One clear for each target: a face, a slice or a buffer. The face mask plays no part, and
        // a cube with mask 0 is still cleared six times.
        int clears;
        // Draws come from the update that follows and do obey the face mask. 0x21 has bits 0 and 5
        // set, so two faces are drawn.
        int draws;
    } cases[] = {
        {"2D", kTexDim2D, 1, 0xFFFFFFFFu, false, 1, 1},
        {"2D double-buffered", kTexDim2D, 1, 0xFFFFFFFFu, true, 2, 1},
        {"cube with face mask 0", kTexDimCube, 1, 0, false, 6, 0},
        {"cube with two faces", kTexDimCube, 1, 0x21, false, 6, 2},
        {"volume of 4", kTexDim3D, 4, 0xFFFFFFFFu, false, 4, 4},
    };
    for (const Case& c : cases)
    {
        // The counts below are taken over the whole log, so each case starts with an empty one.
        device.log.clear();
        CRT* texture = MakeCustom(16, 16, false);
        texture->SetDimension(c.dimension);
        texture->SetVolumeDepth(c.depth);
        texture->SetCubemapFaceMask(c.faceMask);
        texture->SetDoubleBuffered(c.doubleBuffered);
        texture->SetInitColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
        texture->SetInitializationMode(CRT::UpdateMode::Once);
        texture->AwakeFromLoad(kAwakeModeClone);
        texture->SetMaterial(MakeUpdateMaterial()->GetInstanceID());
        Frame();
        // The colour is part of the text being counted, so a clear with another colour would not
        // count.
        EXPECT_EQ(device.Count("clear 1 (0.25,0.5,0.75,1) 1 0"), c.clears) << c.name;
        EXPECT_EQ(device.Count("draw"), c.draws) << c.name;
        // Removes the texture so that the next case's frame works on its own texture alone.
        DeleteCustom(texture);
    }
}

// The rendering layer's blit, as a record a test installs: what it was asked to draw.
struct BlitCall
{
    RenderTexture* destination;
    Material* material;
    int32_t pass;
    // -1 when no particular slice is selected, as for the 2D texture below.
    int32_t depthSlice;
};
// Global because the hook is a plain function pointer with nowhere to carry a test's own state. A
// test has to clear it before use.
std::vector<BlitCall> g_BlitCalls;
// Only records the request and draws nothing, so the destination's contents stay untouched.
void RecordBlit(RenderTexture* destination, Material& material, int32_t pass, int32_t depthSlice)
{
    g_BlitCalls.push_back({destination, &material, pass, depthSlice});
}
// Has static storage, so the address handed to SetCustomRenderTextureBlitHooks stays valid for as
// long as it is installed.
constexpr CustomRenderTextureBlitHooks kRecordingBlit = {.BlitWithMaterialPass = &RecordBlit};

TEST_F(CustomRenderTextureUpdateTest, AnInitialisationMaterialIsDrawnThroughTheBlitAndATextureWithoutOneClears)
{
    g_BlitCalls.clear();
    SetCustomRenderTextureBlitHooks(&kRecordingBlit);
    CRT* texture = MakeCustom(48, 32);
    Material* initMaterial = MakeUpdateMaterial();
    texture->SetInitSource(CRT::InitSource::FromMaterial);
    texture->SetInitMaterial(initMaterial->GetInstanceID());
    texture->SetInitializationMode(CRT::UpdateMode::Once);
    Frame();
    // Removed straight after the frame: the second half of this test needs a layer without a blit,
    // and later tests must not call the recorder.
    SetCustomRenderTextureBlitHooks(nullptr);
    ASSERT_EQ(g_BlitCalls.size(), 1u);
    EXPECT_EQ(g_BlitCalls[0].destination, texture);
    EXPECT_EQ(g_BlitCalls[0].material, initMaterial);
    EXPECT_EQ(g_BlitCalls[0].pass, 0);
    EXPECT_EQ(g_BlitCalls[0].depthSlice, -1);
    // The material replaces the clear; the two are not done one after the other.
    EXPECT_EQ(device.Count("clear"), 0);
    // Holds width, height and volume depth, with 0 in the last place.
    EXPECT_EQ(initMaterial->GetVector(FastPropertyName("_CustomRenderTextureInfo")), Vector4f(48.0f, 32.0f, 1.0f, 0.0f));
    EXPECT_EQ(initMaterial->GetVector(FastPropertyName("CustomRenderTextureParameters")), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // A texture to copy but no blit to copy it with: an error of its own, then the colour.
    CRT* copying = MakeCustom(16, 16);
    copying->SetName("Copying");
    // The source is left at its default here, under which the initialisation uses the texture and
    // colour and not a material.
    copying->SetInitTexture(texture->GetInstanceID());
    copying->SetInitColor(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    copying->SetInitializationMode(CRT::UpdateMode::Once);
    test::LogCapture log;
    Frame();
    EXPECT_TRUE(log.ContainsFor("Custom Render Texture Copying cannot copy its initialization texture", copying->GetInstanceID()));
    // The fallback clears with the tint, so the texture is still filled with a defined colour when
    // the copy cannot be made.
    EXPECT_EQ(device.Count("clear 1 (0.5,0.25,1,1) 1 0"), 1);
    // It reads the texture it copies.
    EXPECT_EQ(copying->GetDependencies().count(texture->GetInstanceID()), 1u);
}

// A file can give any volume depth; drawing visits no more slices than a texture can have.
TEST_F(CustomRenderTextureUpdateTest, AVolumeDeeperThanAnyTextureDrawsItsPossibleSlicesWithOneError)
{
    // The limit is lowered so that a small number of slices shows the cut: a depth of 1000 must
    // lead to 4 clears.
    GraphicsCapabilitiesInstance().maxTextureArraySlices = 4;
    CRT* texture = MakeCustom(8, 8, false);
    texture->SetName("Deep");
    texture->SetDimension(kTexDim2DArray);
    texture->SetVolumeDepth(1000);
    texture->SetInitializationMode(CRT::UpdateMode::Once);
    texture->SetUpdateMode(CRT::UpdateMode::EveryFrame);
    texture->AwakeFromLoad(kAwakeModeClone);
    test::LogCapture log;
    // Two frames run so that an error repeated in each frame would be counted twice. The
    // initialisation itself happens once, which keeps the clears at 4.
    Frame();
    Frame();
    EXPECT_EQ(device.Count("clear"), 4);
    int errors = 0;
    for (const std::string& message : log.Messages())
        errors += message.find("Custom Render Texture Deep has a volume depth of 1000, more than the 4 slices") != std::string::npos;
    EXPECT_EQ(errors, 1);

    // A volume has a limit of its own. The array limit is still 4 here, yet 2048 of the 3000
    // slices are drawn.
    CRT* volume = MakeCustom(8, 8, false);
    volume->SetDimension(kTexDim3D);
    volume->SetVolumeDepth(3000);
    volume->SetMaterial(MakeUpdateMaterial()->GetInstanceID());
    volume->AwakeFromLoad(kAwakeModeClone);
    // Counted as a difference, so that earlier draws in the log do not matter.
    const int before = device.Count("draw");
    Frame();
    EXPECT_EQ(device.Count("draw") - before, 2048);
}

TEST_F(CustomRenderTextureUpdateTest, AZonePassTheMaterialLacksIsSkippedWithOneError)
{
    CRT* texture = MakeCustom();
    texture->SetName("Lacking");
    Material* material = MakeUpdateMaterial(2);
    texture->SetMaterial(material->GetInstanceID());
    texture->SetUpdateMode(CRT::UpdateMode::EveryFrame);
    // Three different passes make three batches. Pass 7 is skipped without stopping the update, so
    // the zone after it must still be drawn.
    const UpdateZoneInfo zones[3] = {Zone({0.2f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 1), Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 7),
                                     Zone({0.8f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 0)};
    texture->SetUpdateZones(zones, 3);
    test::LogCapture log;
    Frame();
    Frame();
    // Two existing passes in each of two frames. The error, in contrast, is reported once and not
    // again in the second frame.
    EXPECT_EQ(device.Count("draw"), 4);
    int errors = 0;
    for (const std::string& message : log.Messages())
        errors += message.find("update zone pass 7 does not exist on material") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 1);
}

TEST_F(CustomRenderTextureUpdateTest, AMaterialChangeRequestsOneUpdateAndNoInitialisation)
{
    CRT* texture = MakeCustom();
    Material* material = MakeUpdateMaterial();
    texture->SetMaterial(material->GetInstanceID());
    texture->SetUpdateMode(CRT::UpdateMode::OnRequest);
    // Two frames let the updates owed to a new texture and its new material run out, so the count
    // below is taken at rest.
    Frame();
    Frame();
    const int drawsBefore = device.Count("draw");
    material->SetFloat(FastPropertyName("_Glossiness"), 0.125f);
    Frame();
    EXPECT_EQ(device.Count("draw"), drawsBefore + 1);
    EXPECT_EQ(device.Count("clear"), 0);
    // A further frame without an edit shows that the change was consumed and does not keep asking
    // for updates.
    Frame();
    EXPECT_EQ(device.Count("draw"), drawsBefore + 1);
}

// Every edit of a material's checksummed content, of the update material or of the
// initialisation material, is noticed at the next frame and asks for exactly one update;
// an edit outside the checksum asks for none.
TEST_F(CustomRenderTextureUpdateTest, EveryKindOfMaterialEditRequestsOneUpdate)
{
    // Made outside the loops and held until the end, since the materials that are given this
    // shader do not have to keep it alive for the test.
    test::ShaderPointer otherShader = test::MakeMaterialTestShader({.name = "Test/OtherUpdate"});
    test::FakeTexture* fake = static_cast<test::FakeTexture*>(Object::AssignNewInstanceID(MORIX_NEW(test::FakeTexture, kMemTexture)));
    struct Edit
    {
        const char* name;
        // A std::function rather than a function pointer, because two of the edits capture locals
        // of the test. They capture by reference, so those locals must outlive the loops.
        std::function<void(Material&)> apply;
        // 1 for an edit that changes checksummed content. The vector edit reaches only the runtime
        // store, which the checksum does not cover, so it expects 0.
        int updates;
    };
    const Edit edits[] = {
        {"a float", [](Material& m) { m.SetFloat(FastPropertyName("_Glossiness"), 0.125f); }, 1},
        {"a colour", [](Material& m) { m.SetColor(FastPropertyName("_Color"), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)); }, 1},
        {"a texture", [&](Material& m) { m.SetTexture(FastPropertyName("_MainTex"), fake); }, 1},
        {"a texture's offset", [](Material& m) { m.SetTextureScaleOffsetComponent(FastPropertyName("_MainTex"), 2, 0.5f); }, 1},
        {"a keyword", [](Material& m) { m.EnableKeyword(String("CRT_EDIT_ON")); }, 1},
        {"the shader", [&](Material& m) { m.SetShader(otherShader.get()); }, 1},
        {"a saved value", [](Material& m) { m.GetSavedProperties().m_Floats[test::PropertyId("_Glossiness")] = 2.0f; }, 1},
        {"a vector in the store only", [](Material& m) { m.SetVector(FastPropertyName("_Color"), Vector4f(3, 3, 3, 3)); }, 0},
    };
    for (bool editInit : {false, true})
    {
        for (const Edit& edit : edits)
        {
            // The checks are shared by every combination, so the trace names the edit and the
            // material in a failure.
            SCOPED_TRACE(std::string(edit.name) + (editInit ? " of the initialisation material" : " of the update material"));
            CRT* texture = MakeCustom(16, 16);
            // New materials for each combination: an edit applied again to the same material would
            // write the value it already has and change nothing.
            Material* material = MakeUpdateMaterial(1);
            Material* initMaterial = MakeUpdateMaterial(1);
            texture->SetMaterial(material->GetInstanceID());
            // The initialisation material has to be in use as well, so that editing it can be
            // noticed.
            texture->SetInitSource(CRT::InitSource::FromMaterial);
            texture->SetInitMaterial(initMaterial->GetInstanceID());
            texture->SetUpdateMode(CRT::UpdateMode::OnRequest);
            texture->SetInitializationMode(CRT::UpdateMode::OnRequest);
            Frame();
            Frame();
            const int drawsBefore = device.Count("draw");
            const int clearsBefore = device.Count("clear");
            edit.apply(editInit ? *initMaterial : *material);
            // The first frame notices the edit. The second would show a repeated update, so the
            // pair checks for exactly one.
            Frame();
            Frame();
            EXPECT_EQ(device.Count("draw"), drawsBefore + edit.updates);
            EXPECT_EQ(device.Count("clear"), clearsBefore) << "an edit never initialises";
            // Gone before the next combination, whose draws would otherwise be mixed with this
            // texture's.
            DeleteCustom(texture);
        }
    }
    // Deleted only after the loops, because the texture edit hands this pointer to a new material
    // in each round.
    Object::Delete(fake);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
