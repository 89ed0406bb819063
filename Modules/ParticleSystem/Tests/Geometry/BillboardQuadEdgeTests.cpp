// The billboard writers' and the stream filler's edge rows, with values worked out by hand: group
// counts, the unit square and its quarter turn, the system scale on the aligned axes, dead and
// clamped particles, the kept aspect, flat and stretched quads, flips, grid and sprite frames,
// custom stream rows, and the filler's lists (empty, default, frames, a bad code, 45 codes, a
// repeated code).
#include "Modules/ParticleSystem/Geometry/BillboardQuadWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs WriteParticleQuads and FillParticleVertexStreams on tiny inputs whose results can be worked
// out by hand, then checks the raw bytes they leave. A QuadScene owns all that the writer's input
// points to: a test changes its fields, calls Write, and reads the result back by vertex for the
// fixed layout or by float index for a custom stream list. Write allocates and releases its
// scratch and refills the output buffer on every call, so one scene can be written again after a
// change. The filler's rows need no scene; they share one store and one byte buffer from block to
// block.
struct FixedVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float u;
    float v;
};
// Reading a vertex steps through the buffer by this size, so padding would shift every later read.
// The sum is 12 + 12 + 4 + 4 + 4 = 36 bytes, or 9 floats with u and v at indices 7 and 8.
static_assert(sizeof(FixedVertex) == 36);

// One system seen by an identity camera (camera space is world space), particles of size 1 at the
// origin unless a row changes them, no size limits.
struct QuadScene
{
    ParticleStore store{kMemParticles};
    ParticleRenderSnapshot render;
    ParticleParameterSnapshot parameters;
    ParticleTextureSheetView sheet;
    ParticleRenderScratch scratch;
    std::vector<uint8_t> vertices;

    explicit QuadScene(size_t count)
    {
        store.Reserve(count);
        store.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Size Y is left unset here, so a row that enables 3D size has to fill it itself.
            store.Floats(kParticleStartSizeX)[i] = 1.0f;
            store.Floats(kParticleInvStartLifetime)[i] = 1.0f;
            // The colour differs by particle, so it tells which particle landed in a slot:
            // particle 0 gives 0x11223344 and particle 4 would give 0x11223348.
            store.Words(kParticleColor)[i] = 0x11223344u + static_cast<uint32_t>(i);
        }
        render.cameraToWorld.SetIdentity();
        render.worldToCamera.SetIdentity();
        render.particleToWorld.SetIdentity();
        render.particleToCamera.SetIdentity();
        render.localAlignment.SetIdentity();
        // This row picks z as the depth, so a particle at z = -5 has depth -5.
        render.depthRow = Vector4f(0, 0, 1, 0);
        // A negative constant stands for no upper limit; the rows that want one overwrite it with
        // 0.1 or 1.0.
        render.maxSizeConstant = -1.0f;
        // Columns sit in the low 12 bits, rows from bit 12 and channels from bit 24. This is a
        // sheet of one tile with no channel bits and neither the animated nor the flips flag.
        render.sheetWord = 1u | (1u << 12);
        render.baseNormal = Vector3f(0, 0, 1);
    }

    // Writes the whole store once with the chosen member. The sheet word, the sheet and the frames
    // must be set before the call, and the store must hold at least one particle, since count - 1
    // would wrap at zero.
    void Write(BillboardQuadRule rule, bool general = false, bool sorted = false)
    {
        const size_t count = store.GetCount();
        const bool animated = render.IsSheetAnimated();
        ASSERT_TRUE(scratch.Allocate(count, animated, sorted));
        // The scratch is sized in whole groups of four, so 5 particles give a capacity of 8. The
        // entries past the count repeat the last particle's colour and the last frame value, which
        // leaves no scratch entry unset.
        for (size_t i = 0; i < scratch.capacity; ++i)
        {
            std::memcpy(static_cast<void*>(&scratch.colors[i]), &store.Words(kParticleColor)[std::min(i, count - 1)], 4);
            // The animation values are touched under the same flag that was passed to Allocate. A
            // row that sets no frames gets 0.
            if (animated)
                scratch.animationValues[i] = frames.empty() ? 0.0f : frames[std::min(i, frames.size() - 1)];
        }
        // For 5 particles the order becomes 4, 3, 2, 1, 0, 0, 0, 0.
        if (sorted)
        {
            // The reverse order, padded with its last entry.
            for (size_t i = 0; i < scratch.capacity; ++i)
                scratch.sortEntries[i] = ParticleSortEntry{static_cast<uint32_t>(i < count ? count - 1 - i : 0), 0.0f};
            scratch.sortedCount = scratch.capacity;
        }
        // Room for 128 bytes a vertex, more than any layout used here (the largest is 36), plus a
        // tail of 64. The fill value 0xAB shows which bytes the writer left alone and tells them
        // from bytes it set to zero.
        vertices.assign(scratch.capacity * 4 * 128 + 64, 0xAB);
        BillboardQuadInput input;
        input.vertices = vertices.data();
        input.render = &render;
        input.parameters = &parameters;
        input.sheet = sheet;
        input.store = &store;
        input.scratch = &scratch;
        BillboardQuadMember member;
        member.rule = rule;
        member.general = general;
        // Taken from the store, so that the chosen member agrees with the rotation arrays that
        // exist.
        member.threeAxis = store.has3DRotation;
        member.valid = true;
        WriteParticleQuads(member, input);
        // Gives the scratch back so that the same scene can be written again, as the flip and
        // last-sprite rows do.
        scratch.Release();
    }

    // Valid for the fixed layout alone. The index is slot * 4 + corner, so At(7 * 4) is corner 0
    // of the eighth quad. The bytes are copied out because the buffer holds plain bytes, not
    // FixedVertex objects.
    FixedVertex At(size_t vertex) const
    {
        FixedVertex out;
        std::memcpy(&out, vertices.data() + vertex * sizeof(FixedVertex), sizeof(out));
        return out;
    }
    // Serves custom layouts, whose stride depends on the list. The index counts floats from the
    // start of the buffer: vertex * floats per vertex + offset, such as k * 7 + 3 for the first u
    // of a seven-float vertex.
    float FloatAt(size_t floatIndex) const
    {
        float out;
        std::memcpy(&out, vertices.data() + floatIndex * 4, 4);
        return out;
    }

    // Frame positions as fractions of the frame count, one per particle; they are used when the
    // sheet word has the animated flag.
    std::vector<float> frames;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Five particles round up to two groups of four, so 8 quads or 32 vertices are written. Without a
// sort order the three spare slots must be cleared, and with one they must hold the quad that the
// padded order names.
TEST(BillboardQuadEdges, FiveParticlesWriteTwoGroupsAndTheSlotsPastThemAreZero)
{
    QuadScene scene(5);
    scene.Write(BillboardQuadRule::kAligned);
    EXPECT_EQ(scene.vertices[32 * 36], 0xAB) << "8 quads of 144 bytes, nothing after";
    // Bytes 720 to 1151 belong to slots 5 to 7. They held 0xAB before the call, so a zero proves
    // that the writer stored it.
    for (size_t byte = 5 * 4 * 36; byte < 32 * 36; ++byte)
        ASSERT_EQ(scene.vertices[byte], 0) << "slot bytes past the fifth particle: " << byte;
    QuadScene sorted(5);
    // Reversed, particle 0 comes last. Its left edge at 7 - 0.5 = 6.5 sets it apart from the
    // others, which stay at the origin.
    sorted.store.Floats(kParticlePositionX)[0] = 7.0f;
    sorted.Write(BillboardQuadRule::kAligned, false, true);
    // The padding repeats the last entry of the order, particle 0.
    EXPECT_NEAR(sorted.At(7 * 4).position.x, 6.5f, 1e-5);
    // Slot 4 is particle 0's own place in the order, while slot 7 above is padding; both must show
    // the same quad.
    EXPECT_NEAR(sorted.At(4 * 4).position.x, 6.5f, 1e-5);
    EXPECT_EQ(sorted.At(7 * 4).color, 0x11223344u);
}

TEST(BillboardQuadEdges, TheUnitSquareItsQuarterTurnAndTheScaledAxes)
{
    QuadScene scene(1);
    scene.Write(BillboardQuadRule::kAligned);
    // The corners run top left, top right, bottom right, bottom left, and v is 1 at the top. The
    // flip and frame rows below rely on this order.
    const Vector3f corners[4] = {Vector3f(-0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(-0.5f, -0.5f, 0)};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {1, 1, 0, 0};
    for (int k = 0; k < 4; ++k)
    {
        ExpectNear(scene.At(k).position, corners[k]);
        EXPECT_EQ(scene.At(k).u, us[k]);
        EXPECT_EQ(scene.At(k).v, vs[k]);
        EXPECT_EQ(scene.At(k).color, 0x11223344u);
    }
    QuadScene turned(1);
    // A quarter turn in radians. Corner 0 moves from (-0.5, 0.5) to (0.5, 0.5), where corner 1
    // was, so a positive angle turns clockwise with x to the right and y up.
    turned.store.Floats(kParticleRotationZ)[0] = 1.5707964f;
    turned.Write(BillboardQuadRule::kAligned);
    ExpectNear(turned.At(0).position, Vector3f(0.5f, 0.5f, 0));

    QuadScene scaled(1);
    // Three different scales show which component each axis takes: a half height of 0.5 * 3 = 1.5
    // is expected, where s.y would give 1.0.
    scaled.render.systemScale = Vector3f(1, 2, 3);
    scaled.parameters.renderAlignment = kParticleAlignWorld;
    scaled.Write(BillboardQuadRule::kAligned);
    // U's y takes s.z.
    ExpectNear(scaled.At(0).position, Vector3f(-0.5f, 1.5f, 0));
}

TEST(BillboardQuadEdges, DeadAndClampedParticles)
{
    QuadScene dead(1);
    // An age of 100 percent is the end of life. The quad is still written, but its four corners
    // fall together on the particle.
    dead.store.Floats(kParticleAgePercent)[0] = 100.0f;
    // Off the origin, a collapsed quad can be told from a slot that was filled with zeros.
    dead.store.Floats(kParticlePositionX)[0] = 2.0f;
    dead.Write(BillboardQuadRule::kAligned);
    for (int k = 0; k < 4; ++k)
        ExpectNear(dead.At(k).position, Vector3f(2, 0, 0));

    QuadScene limited(1);
    // The size of 1 is cut to 0.1, so each half is 0.05.
    limited.render.maxSizeConstant = 0.1f;
    limited.Write(BillboardQuadRule::kAligned);
    ExpectNear(limited.At(1).position, Vector3f(0.05f, 0.05f, 0));

    QuadScene tiny(1);
    tiny.store.Floats(kParticleStartSizeX)[0] = 0.01f;
    // The size of 0.01 is raised to 2, so each half is 1.
    tiny.render.minSizeConstant = 2.0f;
    tiny.Write(BillboardQuadRule::kAligned);
    ExpectNear(tiny.At(1).position, Vector3f(1, 1, 0));

    // Behind a perspective camera the minimum comes out negative: the quad collapses.
    QuadScene behind(1);
    // At depth -5 this slope gives a minimum of 0.1 * -5 = -0.5.
    behind.render.minSizeSlope = 0.1f;
    behind.store.Floats(kParticlePositionZ)[0] = -5.0f;
    behind.Write(BillboardQuadRule::kAligned);
    ExpectNear(behind.At(1).position, Vector3f(0, 0, -5));

    // Both halves scale by one factor: 2:1 stays 2:1.
    QuadScene aspect(1);
    // The group is enabled before its values are set, because enabling fills in defaults that
    // would overwrite them.
    aspect.store.Enable3DSize();
    aspect.store.Floats(kParticleStartSizeX)[0] = 2.0f;
    aspect.store.Floats(kParticleStartSizeY)[0] = 1.0f;
    // The longer side, 2, is brought down to 1, a factor of 0.5. The shorter side takes the same
    // factor and becomes 0.5, so the halves are 0.5 and 0.25.
    aspect.render.maxSizeConstant = 1.0f;
    aspect.Write(BillboardQuadRule::kAligned, true);
    ExpectNear(aspect.At(1).position, Vector3f(0.5f, 0.25f, 0));
}

TEST(BillboardQuadEdges, FlatAndStretchedQuads)
{
    // With d about 0.3536 a corner lies sqrt(d * d + d * d) = 0.5 from the centre. A unit
    // billboard's corner lies 0.7071 away, so a flat quad of the same size is smaller.
    QuadScene flat(1);
    flat.Write(BillboardQuadRule::kHorizontal);
    // The axes (-1, 0, 0) and (0, 0, 1): corners at 0.5 from the centre, between x and z.
    const float d = 0.5f * 0.70710677f;
    ExpectNear(flat.At(0).position, Vector3f(-d, 0, d));
    ExpectNear(flat.At(1).position, Vector3f(d, 0, d));
    ExpectNear(flat.At(2).position, Vector3f(d, 0, -d));

    QuadScene rest(1);
    // Placed away from the camera at the origin, because the quad's width is laid across the view
    // ray and that ray needs a length. With no velocity there is no direction to stretch along,
    // and the corners meet on the particle.
    rest.store.Floats(kParticlePositionZ)[0] = -10.0f;
    rest.Write(BillboardQuadRule::kStretched);
    for (int k = 0; k < 4; ++k)
        ExpectNear(rest.At(k).position, Vector3f(0, 0, -10));

    QuadScene moving(1);
    moving.store.Floats(kParticlePositionZ)[0] = -10.0f;
    moving.store.Floats(kParticleVelocityX)[0] = 3.0f;
    moving.store.Floats(kParticleRotationZ)[0] = 1.0f;
    // With the velocity scale at 0 the speed of 3 adds no length and gives the direction alone.
    // The length is the length scale times the size, 2 * 1 = 2, so the tail lies at x = -2.
    moving.parameters.velocityScale = 0.0f;
    moving.parameters.lengthScale = 2.0f;
    moving.Write(BillboardQuadRule::kStretched);
    // Head corners at the particle, tail corners 2 behind it along the velocity, 0.5 across the
    // view ray (tail x head points down here); the rotation changes nothing.
    ExpectNear(moving.At(0).position, Vector3f(0, -0.5f, -10), 2e-3f);
    ExpectNear(moving.At(1).position, Vector3f(-2, -0.5f, -10), 2e-3f);
    ExpectNear(moving.At(2).position, Vector3f(-2, 0.5f, -10), 2e-3f);
    ExpectNear(moving.At(3).position, Vector3f(0, 0.5f, -10), 2e-3f);
}

TEST(BillboardQuadEdges, FlipsGridFramesAndSprites)
{
    for (const bool custom : {false, true})
    {
        SCOPED_TRACE(custom ? "stream layout" : "fixed layout");
        QuadScene flipped(1);
        flipped.render.sheetWord |= kParticleSheetFlips;
        flipped.sheet.enabled = true;
        flipped.sheet.flipU = 1.0f;
        if (custom)
        {
            flipped.parameters.useCustomVertexStreams = true;
            // Position and TexCoord0 make 3 + 2 = 5 floats a vertex.
            const uint8_t list[] = {0, 4, kParticleStreamListEnd};
            std::memcpy(flipped.parameters.activeVertexStreams, list, sizeof(list));
        }
        flipped.Write(BillboardQuadRule::kAligned);
        // Corner 0 takes corner 1's (1, 1).
        const size_t stride = custom ? 5 : 9;
        EXPECT_EQ(flipped.FloatAt(stride - 2), 1.0f);
        EXPECT_EQ(flipped.FloatAt(stride - 1), 1.0f);
        flipped.sheet.flipV = 1.0f;
        flipped.Write(BillboardQuadRule::kAligned);
        EXPECT_EQ(flipped.FloatAt(stride - 2), 1.0f) << "both: corner 2's (1, 0)";
        EXPECT_EQ(flipped.FloatAt(stride - 1), 0.0f);
    }

    QuadScene grid(1);
    grid.sheet.enabled = true;
    // Four columns by two rows with three channel bits. The tile sizes below must agree with it: 1
    // / 4 = 0.25 and 1 / 2 = 0.5.
    grid.render.sheetWord = 4u | (2u << 12) | (3u << 24) | kParticleSheetAnimated;
    grid.render.frameCount = 8.0f;
    grid.render.tileWidth = 0.25f;
    grid.render.tileHeight = 0.5f;
    // Times 8 frames this is 5.5, so frame 5 is shown. The half keeps the value far from a frame
    // boundary, where rounding could pick a neighbour.
    grid.frames = {5.5f / 8.0f};
    grid.parameters.useCustomVertexStreams = true;
    const uint8_t list[] = {0, 4, 5, kParticleStreamListEnd};
    std::memcpy(grid.parameters.activeVertexStreams, list, sizeof(list));
    grid.Write(BillboardQuadRule::kAligned);
    // Frame 5: column 1, row 1 from the top; the second set frame 6.
    const float first[4][2] = {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.25f, 0.0f}};
    // Frame 6 is column 2 of the same row, so u moves on by one tile of 0.25 and v stays. Row 1
    // from the top covers v from 0 to 0.5.
    const float second[4][2] = {{0.5f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.0f}, {0.5f, 0.0f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(grid.FloatAt(k * 7 + 3), first[k][0]) << k;
        EXPECT_FLOAT_EQ(grid.FloatAt(k * 7 + 4), first[k][1]) << k;
        EXPECT_FLOAT_EQ(grid.FloatAt(k * 7 + 5), second[k][0]) << k;
        EXPECT_FLOAT_EQ(grid.FloatAt(k * 7 + 6), second[k][1]) << k;
    }

    QuadScene sprites(1);
    // Eight floats a sprite: minimum u and v, maximum u and v, and, as the last pair, the width
    // and height factors. The sheet keeps a bare pointer to this table, so it must outlive the
    // writes of both scenes that use it.
    const std::vector<float> table = {0.0f, 0.0f, 0.1f, 0.1f, 0, 0, 1, 1, 0.2f, 0.2f, 0.3f, 0.3f, 0, 0, 1, 1, 0.4f, 0.4f, 0.5f, 0.5f, 0, 0, 2, 1};
    sprites.sheet.enabled = true;
    sprites.sheet.mode = ParticleTextureSheetMode::kSprites;
    sprites.sheet.sprites = table.data();
    sprites.sheet.spriteCount = 3;
    sprites.render.sheetWord = 1u | (1u << 12) | (3u << 24) | kParticleSheetAnimated;
    sprites.render.frameCount = 3.0f;
    // Times 3 this is 2.5, so sprite 2 is shown and the next one, 3, wraps to 0.
    sprites.frames = {2.5f / 3.0f};
    sprites.parameters.useCustomVertexStreams = true;
    std::memcpy(sprites.parameters.activeVertexStreams, list, sizeof(list));
    sprites.Write(BillboardQuadRule::kAligned, true);
    EXPECT_FLOAT_EQ(sprites.FloatAt(3), 0.4f) << "sprite 2's minimum u";
    EXPECT_FLOAT_EQ(sprites.FloatAt(4), 0.5f) << "its maximum v";
    EXPECT_FLOAT_EQ(sprites.FloatAt(5), 0.0f) << "the second set wraps to sprite 0";
    EXPECT_FLOAT_EQ(sprites.FloatAt(6), 0.1f);
    EXPECT_NEAR(sprites.FloatAt(7), 1.0f, 1e-6) << "corner 1 of a sprite twice as wide: x = +1";

    // A frame value of exactly 1 names the frame past the last sprite: the last is taken.
    QuadScene edge(1);
    edge.sheet = sprites.sheet;
    edge.render.sheetWord = sprites.render.sheetWord;
    edge.render.frameCount = 3.0f;
    // 1.0 * 3 = 3, one more than the last index, 2.
    edge.frames = {1.0f};
    edge.Write(BillboardQuadRule::kAligned, true);
    EXPECT_FLOAT_EQ(edge.At(0).u, 0.4f);
    // A frame count that is not a number counts as 1.
    edge.render.frameCount = NAN;
    edge.frames = {0.5f};
    edge.Write(BillboardQuadRule::kAligned, true);
    EXPECT_TRUE(std::isfinite(edge.At(0).position.x));
}

// Code 11 adds one float to the position's three, so a vertex is 16 bytes and the corner number is
// its fourth float.
TEST(BillboardQuadEdges, ACornerIndexListWritesPositionThenTheCorner)
{
    QuadScene scene(1);
    scene.parameters.useCustomVertexStreams = true;
    const uint8_t list[] = {0, 11, kParticleStreamListEnd};
    std::memcpy(scene.parameters.activeVertexStreams, list, sizeof(list));
    scene.Write(BillboardQuadRule::kAligned);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(scene.FloatAt(k * 4 + 3), static_cast<float>(k));
    EXPECT_NEAR(scene.FloatAt(0), -0.5f, 1e-5);
    // One particle still fills a group of four quads: 16 vertices of 16 bytes, so byte 256 is the
    // first one past them.
    EXPECT_EQ(scene.vertices[16 * 16], 0xAB) << "16 bytes a vertex";
}

// The blocks run in order over the same rows buffer and destinations. The check for an untouched
// 0xCC in the first block holds because nothing has been written yet; the last block refills the
// buffer before it looks for cleared bytes.
TEST(ParticleVertexStreamRows, TheFillersListRows)
{
    ParticleStore store(kMemParticles);
    store.Reserve(4);
    store.Resize(2);
    store.Floats(kParticleAgePercent)[1] = 50.0f;
    std::vector<uint8_t> rows(256, 0xCC);
    ParticleStreamDestinations destinations;
    const float frames = 16.0f;
    {
        SCOPED_TRACE("an empty list writes nothing");
        // 45 codes and one byte for the end mark. The bytes after the mark are zero, which is a
        // valid code, so the filler must stop at the mark.
        uint8_t list[46] = {kParticleStreamListEnd};
        FillParticleVertexStreams(list, rows.data(), 8, false, &frames, store, nullptr, destinations);
        for (uint8_t* entry : destinations.entries)
            EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(rows[0], 0xCC);
        EXPECT_EQ(ComputeParticleStreamRowBytes(list), 0u);
    }
    {
        SCOPED_TRACE("the default list reserves TexCoord0's 8 bytes");
        uint8_t list[46] = {0, 1, 3, 4, kParticleStreamListEnd};
        // Codes 0, 1 and 3 take no bytes in the filler's row, so each listed code points at the
        // start of the row. Code 2 is not listed and stays null.
        EXPECT_EQ(ComputeParticleStreamRowBytes(list), 8u);
        FillParticleVertexStreams(list, rows.data(), 8, false, &frames, store, nullptr, destinations);
        EXPECT_EQ(destinations.entries[0], rows.data());
        EXPECT_EQ(destinations.entries[1], rows.data());
        EXPECT_EQ(destinations.entries[3], rows.data());
        EXPECT_EQ(destinations.entries[4], rows.data());
        EXPECT_EQ(destinations.entries[2], nullptr);
    }
    {
        SCOPED_TRACE("{9, 8} with and without frames");
        uint8_t list[46] = {9, 8, kParticleStreamListEnd};
        FillParticleVertexStreams(list, rows.data(), 8, false, &frames, store, nullptr, destinations);
        float values[4];
        std::memcpy(values, rows.data(), 16);
        EXPECT_EQ(values[0], 0.0f);
        EXPECT_EQ(values[1], 0.0f);
        // With 16 frames, 0.55 gives 8.8: the frame value is 8.8 and the blend is its fraction,
        // 0.8. Particle 1's row starts at values[2].
        const float frameValues[2] = {0.55f, 0.25f};
        const float* pointer = frameValues;
        FillParticleVertexStreams(list, rows.data(), 8, false, &frames, store, &pointer, destinations);
        std::memcpy(values, rows.data(), 16);
        EXPECT_EQ(values[0], 0.55f * 16.0f);
        EXPECT_NEAR(values[1], 0.8f, 1e-5);
        EXPECT_EQ(values[3], 0.0f) << "4 * 16 = 4, blend 0";
    }
    {
        SCOPED_TRACE("code 60 logged once, laid out as if absent");
        uint8_t list[46] = {21, 60, 22, kParticleStreamListEnd};
        test::LogCapture log;
        FillParticleVertexStreams(list, rows.data(), 8, false, &frames, store, nullptr, destinations);
        // Counted rather than just looked for: with two particles in the store, a message for each
        // of them would give 2.
        int logged = 0;
        for (const std::string& message : log.Messages())
            logged += message.find("Unexpected Particle System vertex stream (60)") != std::string::npos ? 1 : 0;
        EXPECT_EQ(logged, 1);
        float values[4];
        std::memcpy(values, rows.data(), 16);
        // Both known codes take 4 bytes, so a row is 8 bytes and particle 1 starts at the third
        // float. Room kept for code 60 would move its age of 0.5 elsewhere.
        EXPECT_EQ(values[2], 50.0f * 0.01f) << "particle 1's age, right after particle 0's row";
        EXPECT_EQ(values[3], 0.0f) << "its inverse lifetime";
    }
    {
        SCOPED_TRACE("45 codes without an end: all taken, nothing read past the 45th");
        uint8_t list[46];
        for (int i = 0; i < 45; ++i)
            list[i] = kParticleStreamSizeX;
        list[45] = 60; // never read as a code
        test::LogCapture log;
        // Two particles of 45 codes at 4 bytes each, exactly the bytes the rows need.
        std::vector<uint8_t> wide(2 * 45 * 4, 0);
        FillParticleVertexStreams(list, wide.data(), 45 * 4, false, &frames, store, nullptr, destinations);
        EXPECT_FALSE(log.Contains("Unexpected Particle System vertex stream"));
        EXPECT_EQ(ComputeParticleStreamRowBytes(list), 45u * 4u);
    }
    {
        SCOPED_TRACE("TexCoord0 twice: the destination is the second; the first place is cleared");
        // The row is 8 + 4 + 8 = 20 bytes: the first TexCoord0 at 0, the size at 8 and the second
        // TexCoord0 at 12.
        uint8_t list[46] = {4, 12, 4, kParticleStreamListEnd};
        std::fill(rows.begin(), rows.end(), 0xCC);
        FillParticleVertexStreams(list, rows.data(), 20, false, &frames, store, nullptr, destinations);
        EXPECT_EQ(destinations.entries[4], rows.data() + 12);
        EXPECT_EQ(rows[0], 0) << "no stale memory reaches the device";
        float size;
        std::memcpy(&size, rows.data() + 8, 4);
        EXPECT_EQ(size, 0.0f) << "the size of particle 0 (0 in this store)";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
