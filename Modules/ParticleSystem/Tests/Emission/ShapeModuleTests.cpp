// The shape module: its placement against the NumPy model (Tests/Fixtures/shape_reference.py)
// over shapes, modes and settings; distributions against closed forms that share nothing with
// the recipes (chi-squared at 1 %); the edge rows of placement, alignment, axes and the start
// bounds; and its stored form with its limits and the upgrades of versions 2 to 4.
#include "Modules/ParticleSystem/Emission/ShapeModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Emission/ShapeQuads.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// n particles placed from the origin with direction (0, 0, 1) in an identity emitter.
void Place(test::ModuleTestSystem& fixture, size_t n, uint64_t batchCount = 0, float fractionStep = 0.0f, float fractionOffset = 0.0f)
{
    // The store is sized before its channels are touched, and the channels are fetched again for
    // each write rather than held across the resize.
    fixture.Resize(n);
    ParticleStore& store = fixture.Store();
    // The loop rounds n up to whole groups of four, so 5 particles fill 8 slots: (5 + 3) & ~3 = 8.
    // The extra slots need defined starting values too, because placement writes full groups;
    // PlacementEdgeRows reads slot 7 after placing 5.
    for (size_t i = 0; i < ((n + 3) & ~size_t(3)); ++i)
    {
        store.Floats(kParticlePositionX)[i] = store.Floats(kParticlePositionY)[i] = store.Floats(kParticlePositionZ)[i] = 0.0f;
        store.Floats(kParticleVelocityX)[i] = store.Floats(kParticleVelocityY)[i] = 0.0f;
        store.Floats(kParticleVelocityZ)[i] = 1.0f;
    }
    // A batchCount of 0 stands for "the batch is exactly these n particles", so a test passes a
    // count only where it wants to state the batch size itself. Any shape settings, seeds and
    // phases must be on the module before this call, as placement runs here.
    fixture.Modules().shape.PlaceParticles(fixture.State(), store, fractionStep, fractionOffset, Matrix3x3f::Identity(), 0, true,
                                           batchCount == 0 ? n : batchCount);
}

// The index is not checked against the particle count, so a test can also read the filled slots
// behind the last particle.
Vector3f PositionOf(test::ModuleTestSystem& fixture, size_t i)
{
    const ParticleStore& store = fixture.Store();
    return Vector3f(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]);
}

// Placement leaves the direction in the velocity channels, where Place put (0, 0, 1) beforehand.
// The vector is returned as stored, without normalising.
Vector3f DirectionOf(test::ModuleTestSystem& fixture, size_t i)
{
    const ParticleStore& store = fixture.Store();
    return Vector3f(store.Floats(kParticleVelocityX)[i], store.Floats(kParticleVelocityY)[i], store.Floats(kParticleVelocityZ)[i]);
}

// Pearson's statistic of observed counts against expected shares.
double ChiSquared(const std::vector<int>& observed, const std::vector<double>& shares, int total)
{
    // Each share must be above zero, since the expected count is the divisor, and shares needs an
    // entry for every observed bin. With 100000 samples and a share of 0.1 the expected count is
    // 10000, and a bin holding 10100 adds 100 * 100 / 10000 = 1 to the sum.
    double chi = 0.0;
    for (size_t b = 0; b < observed.size(); ++b)
    {
        const double expected = shares[b] * total;
        chi += (observed[b] - expected) * (observed[b] - expected) / expected;
    }
    return chi;
}

// The 1 % critical value of chi-squared with 9 degrees of freedom (ten bins).
constexpr double kChi9At1Percent = 21.666;

// One row of the model comparison. PlaceTable fills it by position, so adding or moving a field
// means changing both push_back calls, and the text line built for the Python model has to follow
// the order its script reads.
struct PlaceCase
{
    uint32_t seed;
    int count;
    int32_t type;
    int32_t mode;
    float radius;
    float arc;
    float spread;
    float angle;
    float length;
    float thickness;
    float donut;
    // Goes to the module's boxThickness; the rows for arcs and lines leave it at zero.
    Vector3f box;
    float randomDirection;
    float spherical;
    float randomPosition;
    // The phase pair drives the radius for a line segment and the arc for every other type. The
    // two fraction fields below are handed straight to PlaceParticles.
    float phaseNow;
    float phaseBefore;
    float fractionStep;
    float fractionOffset;
};

// Builds the rows in two blocks: 5 volume types by 3 thicknesses by 3 direction amounts, which is
// 45 rows, then the arc types over modes, thicknesses, arcs and spreads. Neither block draws
// random numbers, so a failing case number names the same row on every run.
std::vector<PlaceCase> PlaceTable()
{
    std::vector<PlaceCase> rows;
    const int32_t volumes[] = {kShapeSphere, kShapeHemisphere, kShapeBoxVolume, kShapeBoxSurface, kShapeBoxEdges};
    const int32_t arcs[] = {kShapeCone, kShapeSolidCone, kShapeDisc, kShapeDonut, kShapeLineSegment};
    const float thicknesses[] = {0.0f, 0.5f, 1.0f};
    const float directions[] = {0.0f, 0.5f, 1.0f};
    // Each row takes the next seed, so no two rows share one. The volume block uses 340 to 384 and
    // the arc block starts at 385; inserting a row shifts the seeds of all rows after it.
    uint32_t seed = 340;
    // The count runs on through both blocks. It goes 1, 6, 11 and so on up to 41, then 41 % 37 + 5
    // = 9, which mixes full groups of four with partly filled last groups.
    int count = 1;
    for (int32_t type : volumes)
        for (float thickness : thicknesses)
            for (float direction : directions)
            {
                // The other amounts are derived from the two loop values. Thickness 0.5 gives a
                // box thickness of (0.5, 0.25, 0.5), and direction 0.5 gives a spherical amount of
                // 0.25 and a position amount of 0.125. Phases and fractions stay 0 because these
                // rows use mode 0 without a spread.
                rows.push_back({seed++, count, type, 0, 1.5f, 360.0f, 0.0f, 25.0f, 5.0f, thickness, 0.2f, {thickness, 0.25f, 1.0f - thickness},
                                direction, direction * 0.5f, direction * 0.25f, 0.0f, 0.0f, 0.0f, 0.0f});
                count = count % 37 + 5;
            }
    // Four nested settings already make this block long, so the direction amount is not a loop of
    // its own but rotates with the seed.
    for (int32_t type : arcs)
        for (int32_t mode = 0; mode < 4; ++mode)
            for (float thickness : thicknesses)
                for (const float arcValue : {360.0f, 180.0f, 90.0f})
                    for (const float spread : {0.0f, 0.25f})
                    {
                        // Spread over a batch with snapping lands exactly on the snap points, where
                        // the last bit of the processor's reciprocal estimate decides: not compared.
                        if (mode == kShapeArcSpreadOverBatch && spread > 0.0f)
                            continue;
                        // Seed and mode together pick one of the three amounts: seed 385 in mode 0
                        // gives 385 % 3 = 1, hence 0.5, and the next row gets 1.0. A skipped row
                        // does not advance the seed, so the rotation has no gaps.
                        const float direction = directions[(seed + static_cast<uint32_t>(mode)) % 3];
                        // A batch spread along the line puts a particle on its centre, whose
                        // spherical direction the same last bit decides.
                        const float spherical = type == kShapeLineSegment && mode == kShapeArcSpreadOverBatch ? 0.0f : direction * 0.5f;
                        // The phases span 1 + mode, from -0.3 to 0.7 in mode 0 and to 3.7 in mode
                        // 3, so the rows cover a negative start as well as phases beyond one. The
                        // step of 0.05 from an offset of 0.35 gives the particles of a row
                        // different fractions between the two phases.
                        rows.push_back({seed++, count, type, mode, 2.0f, arcValue, spread, 30.0f, 3.0f, thickness, 0.3f, {0, 0, 0}, direction,
                                        spherical, direction * 0.25f, 0.7f + static_cast<float>(mode), -0.3f, 0.05f, 0.35f});
                        count = count % 37 + 3;
                    }
    return rows;
}

// All rows go to the Python model in a single run, one text line per row. The answer holds one
// line of six numbers per particle, so the test walks the rows again in the same order and keeps
// one running line index across them.
TEST(ShapeModule, PlacementFollowsTheNumPyModel)
{
    const std::vector<PlaceCase> rows = PlaceTable();
    std::string input;
    for (const PlaceCase& row : rows)
    {
        input += std::to_string(row.seed) + " " + std::to_string(row.count) + " " + std::to_string(row.type) + " " + std::to_string(row.mode);
        for (float value : {row.radius, row.arc, row.spread, row.angle, row.length, row.thickness, row.donut, row.box.x, row.box.y, row.box.z,
                            row.randomDirection, row.spherical, row.randomPosition, row.phaseNow, row.phaseBefore, row.fractionStep,
                            row.fractionOffset})
            input += " " + test::FloatText(value);
        // The row ends with the count a second time, the same number that Place receives below as
        // the batch size. If a row ever places only part of a batch, both places have to change
        // together.
        input += " " + std::to_string(row.count) + "\n";
    }
    const std::vector<std::vector<double>> expected = test::RunModuleModel("shape_reference.py", "place", input);
    size_t line = 0;
    for (size_t c = 0; c < rows.size(); ++c)
    {
        const PlaceCase& row = rows[c];
        SCOPED_TRACE("case " + std::to_string(c) + " type " + std::to_string(row.type) + " mode " + std::to_string(row.mode));
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = row.type;
        // A line segment takes its mode and spread from the radius parameter, the other types from
        // the arc. The reference picks the right one, while the plain values of both are set for
        // every row.
        MultiModeParameter& moded = row.type == kShapeLineSegment ? shape.radius : shape.arc;
        moded.mode = row.mode;
        moded.spread = row.spread;
        shape.radius.value = row.radius;
        shape.arc.value = row.arc;
        shape.angle = row.angle;
        shape.length = row.length;
        shape.radiusThickness = row.thickness;
        shape.donutRadius = row.donut;
        shape.boxThickness = row.box;
        shape.randomDirectionAmount = row.randomDirection;
        shape.sphericalDirectionAmount = row.spherical;
        shape.randomPositionAmount = row.randomPosition;
        // The seed is applied before the phases are written, so the phases used for placement are
        // the row's own whatever the reset does to them.
        shape.ResetRandom(row.seed);
        if (row.type == kShapeLineSegment)
        {
            shape.radiusPhase = row.phaseNow;
            shape.radiusPhasePrevious = row.phaseBefore;
        }
        else
        {
            shape.arcPhase = row.phaseNow;
            shape.arcPhasePrevious = row.phaseBefore;
        }
        Place(fixture, static_cast<size_t>(row.count), static_cast<uint64_t>(row.count), row.fractionStep, row.fractionOffset);
        // The line index moves with every particle and is not reset per case. A mismatch in the
        // number of particles would shift all later cases, which is why the checks here are
        // ASSERTs that end the test at the first failure.
        for (int p = 0; p < row.count; ++p, ++line)
        {
            // Stops the test before it reads past the end when the model returned too few lines;
            // the comparison after the loop catches too many.
            ASSERT_LT(line, expected.size());
            const std::vector<double>& want = expected[line];
            ASSERT_EQ(want.size(), 6u);
            const Vector3f position = PositionOf(fixture, static_cast<size_t>(p));
            const Vector3f direction = DirectionOf(fixture, static_cast<size_t>(p));
            const float got[6] = {position.x, position.y, position.z, direction.x, direction.y, direction.z};
            // The tolerance is absolute up to a magnitude of 1 and relative above it: a wanted
            // value of 0.2 may differ by 4e-6, a wanted value of 5 by 2e-5. A plain relative bound
            // would demand an exact match at 0.
            for (int v = 0; v < 6; ++v)
                ASSERT_NEAR(got[v], want[static_cast<size_t>(v)], 4e-6 * std::max(1.0, std::fabs(want[static_cast<size_t>(v)])))
                    << "particle " << p << " value " << v;
        }
    }
    // Every line of the model must have been used.
    EXPECT_EQ(line, expected.size());
}

TEST(ShapeModule, ADefaultModuleIsAnEnabledConeOfRadiusOne)
{
    test::ModuleTestSystem fixture;
    const ShapeModule& shape = fixture.Modules().shape;
    EXPECT_TRUE(shape.enabled);
    EXPECT_EQ(shape.type, kShapeCone);
    EXPECT_EQ(shape.radius.value, 1.0f);
    EXPECT_EQ(shape.angle, 25.0f);
    EXPECT_EQ(shape.length, 5.0f);
    EXPECT_EQ(shape.arc.value, 360.0f);
    EXPECT_EQ(shape.radiusThickness, 1.0f);
    EXPECT_EQ(shape.donutRadius, 0.2f);
    EXPECT_TRUE(shape.m_UseMeshColors);
    EXPECT_FALSE(shape.alignToDirection);
    // A default module writes the bytes the system's stored form expects of it.
    test::HandWrittenBytes bytes;
    test::DefaultModuleBytes(bytes, "ShapeModule", true);
    ShapeModule& writable = fixture.Modules().shape;
    const dynamic_array<uint8_t> written = test::WriteValueBytes(writable);
    // Both sides are compared as whole byte vectors, so a field that is added, dropped or
    // reordered fails here even if the checks above still pass.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
}

TEST(ShapeModule, SpheresFillTheirShellByVolume)
{
    for (float thickness : {1.0f, 0.5f})
    {
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = kShapeSphere;
        shape.radius.value = 2.0f;
        // The thickness acts on the volume: at 0.5 the core takes half of the cubed radius, so the
        // shell starts near 0.794 of the radius. At 1 the core does not vanish but keeps a share
        // of 0.01, which starts the shell near 0.215.
        shape.radiusThickness = thickness;
        shape.ResetRandom(5u);
        // Each of the ten bins expects 10000 points, so the 6 % band is 600 either way. That is
        // about six standard deviations (roughly 95 points) and leaves room for the error of the
        // approximated root.
        const int n = 100000;
        Place(fixture, n);
        // Radii between the core and 2 by equal volume: the share of r^3 in ten bins.
        // The shell starts where the approximated root puts its core.
        const double inner = CubeRootApprox(thickness == 1.0f ? 0.01f : 0.5f);
        std::vector<int> counts(10, 0);
        for (int i = 0; i < n; ++i)
        {
            const Vector3f p = PositionOf(fixture, static_cast<size_t>(i));
            const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z) / 2.0;
            // Cube of the relative radius mapped from [inner^3, 1] onto [0, 1].
            const double u = (r * r * r - inner * inner * inner) / (1.0 - inner * inner * inner);
            // With a core share of 0.5, a relative radius of 0.9 gives (0.729 - 0.5) / 0.5 = 0.458
            // and falls into bin 4. The clamp is needed at both ends, as a point on the outer
            // radius gives 1.0 and so index 10, and rounding at the core can give a value just
            // below 0.
            counts[static_cast<size_t>(std::clamp(static_cast<int>(u * 10.0), 0, 9))] += 1;
            ASSERT_LE(r, 1.0 + 1e-5);
        }
        // The cube root is approximate (about 0.55 % in the radius): each bin within 6 % of its
        // share rather than a chi-squared fit.
        for (int count : counts)
            EXPECT_NEAR(count, n / 10, n / 10 * 0.06) << thickness;
    }
    test::ModuleTestSystem surface;
    surface.Modules().shape.type = kShapeSphere;
    // Thickness 0 leaves only the surface, so each point must lie at the default radius of 1.
    surface.Modules().shape.radiusThickness = 0.0f;
    Place(surface, 64);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR(Magnitude(PositionOf(surface, i)), 1.0f, 2e-6f);
}

TEST(ShapeModule, DiscsAreLinearInTheRadiusAndConesKeepTheirHalfAngle)
{
    test::ModuleTestSystem fixture;
    ShapeModule& shape = fixture.Modules().shape;
    shape.type = kShapeDisc;
    shape.radius.value = 1.0f;
    shape.radiusThickness = 1.0f;
    shape.ResetRandom(6u);
    const int n = 100000;
    Place(fixture, n);
    std::vector<int> counts(10, 0);
    for (int i = 0; i < n; ++i)
    {
        const Vector3f p = PositionOf(fixture, static_cast<size_t>(i));
        // The disc lies in the emitter's plane and the emitter is the identity, so z stays exactly
        // 0 and no tolerance is needed.
        ASSERT_EQ(p.z, 0.0f);
        // The disc is binned by the radius itself: r = 0.3 gives 0.29 / 0.99 * 10 = 2.9, so bin 2.
        // The cone below bins the squared radius, and changing either formula to the other's would
        // fail the fit.
        const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y);
        // Uniform in the radius from 0.01 to 1.
        counts[static_cast<size_t>(std::clamp(static_cast<int>((r - 0.01) / 0.99 * 10.0), 0, 9))] += 1;
    }
    EXPECT_LT(ChiSquared(counts, std::vector<double>(10, 0.1), n), kChi9At1Percent);

    // Cone directions stay within the half-angle; the base holds the points uniformly by area.
    test::ModuleTestSystem cone;
    cone.Modules().shape.type = kShapeCone;
    cone.Modules().shape.angle = 25.0f;
    cone.Modules().shape.ResetRandom(7u);
    Place(cone, n);
    // The bound is checked as a cosine: a direction within 25 degrees of z has a normalised z of
    // at least about 0.906. Dividing by the length below makes the check independent of the speed
    // the direction carries.
    const float cosLimit = std::cos(25.0f * 3.14159265f / 180.0f);
    std::vector<int> area(10, 0);
    for (int i = 0; i < n; ++i)
    {
        const Vector3f d = DirectionOf(cone, static_cast<size_t>(i));
        ASSERT_GE(d.z / Magnitude(d), cosLimit - 1e-5f);
        const Vector3f p = PositionOf(cone, static_cast<size_t>(i));
        // Equal areas of a disc are equal steps of the squared radius. The same r = 0.3 now gives
        // (0.09 - 0.01) / 0.99 * 10 = 0.8 and lands in bin 0.
        const double r2 = double(p.x) * p.x + double(p.y) * p.y;
        area[static_cast<size_t>(std::clamp(static_cast<int>((r2 - 0.01) / 0.99 * 10.0), 0, 9))] += 1;
    }
    EXPECT_LT(ChiSquared(area, std::vector<double>(10, 0.1), n), kChi9At1Percent);
}

TEST(ShapeModule, BoxesAndHemispheres)
{
    const int n = 100000;
    test::ModuleTestSystem box;
    box.Modules().shape.type = kShapeBoxSurface;
    box.Modules().shape.ResetRandom(8u);
    Place(box, n);
    std::vector<int> faces(6, 0);
    for (int i = 0; i < n; ++i)
    {
        const Vector3f p = PositionOf(box, static_cast<size_t>(i));
        // The face number is twice the axis, plus one on the positive side: (0.1, -0.5, 0.3) is
        // face 2. The comparison with 0.5 is exact because a surface point has one coordinate set
        // onto the face. If several coordinates match, the last axis wins; if none does, -1 fails
        // the check below.
        int face = -1;
        for (int axis = 0; axis < 3; ++axis)
            if (std::fabs(p[axis]) == 0.5f)
                face = axis * 2 + (p[axis] > 0.0f ? 1 : 0);
        ASSERT_GE(face, 0) << p.x << " " << p.y << " " << p.z;
        faces[static_cast<size_t>(face)] += 1;
        // Without random or spherical amounts a box leaves the incoming direction alone, whichever
        // face the point is on.
        ASSERT_EQ(DirectionOf(box, static_cast<size_t>(i)).z, 1.0f);
    }
    // Six faces equally often: chi-squared with 5 degrees of freedom at 1 % is 15.086.
    EXPECT_LT(ChiSquared(faces, std::vector<double>(6, 1.0 / 6.0), n), 15.086);

    test::ModuleTestSystem edges;
    edges.Modules().shape.type = kShapeBoxEdges;
    Place(edges, 4000);
    for (size_t i = 0; i < 4000; ++i)
    {
        const Vector3f p = PositionOf(edges, i);
        int onEdge = 0;
        for (int axis = 0; axis < 3; ++axis)
            onEdge += std::fabs(p[axis]) == 0.5f ? 1 : 0;
        // A point on an edge has two coordinates at half the box size, and a corner has three, so
        // the check is a lower bound.
        ASSERT_GE(onEdge, 2);
    }

    test::ModuleTestSystem hemisphere;
    hemisphere.Modules().shape.type = kShapeHemisphere;
    Place(hemisphere, 4000);
    for (size_t i = 0; i < 4000; ++i)
    {
        ASSERT_GE(PositionOf(hemisphere, i).z, 0.0f);
        ASSERT_GE(DirectionOf(hemisphere, i).z, 0.0f);
    }
}

TEST(ShapeModule, TheArcModeRows)
{
    // The number of angles is also the number of particles placed, and each angle belongs to the
    // particle with the same index.
    struct Row
    {
        const char* name;
        int32_t type;
        int32_t mode;
        float arc;
        float spread;
        uint64_t batch;
        std::vector<float> angles;
    };
    const float pi = 3.14159265f;
    // A full circle is divided by the batch size, so four particles step by pi / 2 and the last
    // stops at 3 pi / 2 instead of repeating angle 0. An open arc is divided by one less, so three
    // particles on 180 degrees hit both ends. A single particle would make that divisor 0, and its
    // row expects the start of the arc.
    const Row rows[] = {
        {"spread over a circle", kShapeDisc, kShapeArcSpreadOverBatch, 360.0f, 0.0f, 4, {0.0f, pi / 2, pi, 3 * pi / 2}},
        {"spread over a half circle", kShapeDisc, kShapeArcSpreadOverBatch, 180.0f, 0.0f, 3, {0.0f, pi / 2, pi}},
        {"one particle", kShapeDisc, kShapeArcSpreadOverBatch, 180.0f, 0.0f, 1, {0.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = row.type;
        shape.arc.mode = row.mode;
        shape.arc.value = row.arc;
        // On the rim each point is well away from the centre, so its angle can be recovered from x
        // and y.
        shape.radiusThickness = 0.0f;
        Place(fixture, row.angles.size(), row.batch);
        for (size_t i = 0; i < row.angles.size(); ++i)
        {
            const Vector3f p = PositionOf(fixture, i);
            // atan2 answers in -pi to pi, so 3 pi / 2 comes back as -pi / 2 and is lifted by a
            // full turn. The small negative threshold keeps an expected 0 that rounds to just
            // below zero from turning into 2 pi.
            float angle = std::atan2(p.y, p.x);
            if (angle < -1e-4f)
                angle += 2 * pi;
            EXPECT_NEAR(angle, row.angles[i], 2e-5f) << i;
        }
    }

    // Scattered with a spread of 0.25 on a full circle: multiples of pi / 2 only.
    test::ModuleTestSystem snapped;
    snapped.Modules().shape.type = kShapeDisc;
    snapped.Modules().shape.radiusThickness = 0.0f;
    snapped.Modules().shape.arc.spread = 0.25f;
    Place(snapped, 400);
    for (size_t i = 0; i < 400; ++i)
    {
        const Vector3f p = PositionOf(snapped, i);
        // Measured in quarter turns a snapped angle is a whole number, for example -1 for -pi / 2,
        // so the distance to the nearest integer is the error.
        const float quarter = std::atan2(p.y, p.x) / (pi / 2);
        EXPECT_NEAR(quarter, std::nearbyint(quarter), 1e-4f);
    }

    // Sweep with equal phases: every particle of the step at one position; a negative phase wraps
    // into the arc.
    test::ModuleTestSystem sweep;
    ShapeModule& shape = sweep.Modules().shape;
    shape.type = kShapeLineSegment;
    shape.radius.mode = kShapeArcSweep;
    shape.radius.value = 2.0f;
    // Equal phases leave nothing to interpolate, so the fraction step of 0.1 passed below must not
    // separate the particles. With a radius of 2 the phase -0.5 wraps to 1.5, and 2 * 1.5 - 2 puts
    // every particle at x = 1.
    shape.radiusPhase = shape.radiusPhasePrevious = -0.5f;
    Place(sweep, 8, 0, 0.1f, 0.0f);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(PositionOf(sweep, i).x, 2.0f * 1.5f - 2.0f, 1e-5f);
        EXPECT_EQ(DirectionOf(sweep, i).y, 1.0f);
    }
    // A single spread particle sits at the line's start.
    test::ModuleTestSystem single;
    single.Modules().shape.type = kShapeLineSegment;
    single.Modules().shape.radius.mode = kShapeArcSpreadOverBatch;
    Place(single, 1, 1);
    // The line runs from minus to plus the radius along x, so with the default radius of 1 its
    // start is -1.
    EXPECT_NEAR(PositionOf(single, 0).x, -1.0f, 1e-6f);
}

TEST(ShapeModule, PlacementEdgeRows)
{
    // Legacy values and 18 place nothing and draw nothing.
    for (int32_t type : {1, 3, 7, 9, 11, 18})
    {
        test::ModuleTestSystem fixture;
        fixture.Modules().shape.type = type;
        // The state is copied before placing, so a single draw by the module would show as a
        // difference afterwards. Keeping the generator untouched matters because later placements
        // continue from it.
        const XorshiftRandomState before = fixture.Modules().shape.random.GetLaneState(0);
        Place(fixture, 5);
        // Zero position and direction (0, 0, 1) are what Place wrote beforehand, so these two
        // checks show that the particles were left alone.
        EXPECT_EQ(PositionOf(fixture, 3).x, 0.0f);
        EXPECT_EQ(DirectionOf(fixture, 3).z, 1.0f);
        EXPECT_EQ(fixture.Modules().shape.random.GetLaneState(0).w, before.w);
    }
    // A run of five writes two groups and takes two groups' draws (a box volume: three each).
    test::ModuleTestSystem box;
    box.Modules().shape.type = kShapeBoxVolume;
    // A copy of the generator is advanced by hand, which leaves the module's own state for the
    // placement. Each Get fills four words, one per lane, so 2 groups times 3 draws make 6 calls.
    XorshiftRandom4 expected = box.Modules().shape.random;
    uint32_t words[4];
    for (int draw = 0; draw < 6; ++draw)
        expected.Get(words);
    Place(box, 5);
    EXPECT_EQ(box.Modules().shape.random.GetLaneState(2).w, expected.GetLaneState(2).w);
    // Slot 7 is behind the fifth particle but inside the second group of four, so it is written as
    // well.
    EXPECT_NE(PositionOf(box, 7).x, 0.0f);

    // Spherical amount 1 at the origin gives (0, 0, 1); alignment for the four axis directions.
    test::ModuleTestSystem spherical;
    spherical.Modules().shape.type = kShapeSphere;
    spherical.Modules().shape.radius.value = 0.01f;
    // A zero scale collapses every position onto the origin, where the direction away from the
    // centre has no length and cannot be normalised. The result must still be a usable direction.
    spherical.Modules().shape.m_Scale = Vector3f(0.0f, 0.0f, 0.0f);
    spherical.Modules().shape.sphericalDirectionAmount = 1.0f;
    Place(spherical, 4);
    EXPECT_TRUE(DirectionOf(spherical, 0).z > 0.0f);

    // A direction with the rotations around x and y, in radians, that alignment should give for
    // it.
    struct Align
    {
        Vector3f d;
        float x;
        float y;
    };
    const float half = 1.5707964f;
    const Align aligns[] = {{{0, 1, 0}, -half, -half}, {{0, -1, 0}, half, half}, {{0, 0, 1}, 0.0f, 3.1415927f}, {{0, 0, -1}, 0.0f, 0.0f}};
    {
        // A box's direction (0, 0, 1) adds 0 and pi; along z with the offset at the origin the
        // axis is (0, 1, 0).
        test::ModuleTestSystem fixture;
        // Both rotation channels are switched on before Place, since the checks below read them
        // and alignment needs somewhere to write.
        fixture.Store().Enable3DRotation();
        fixture.Store().EnableRotationAxis();
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = kShapeBoxVolume;
        shape.alignToDirection = true;
        shape.m_Scale = Vector3f(0.0f, 0.0f, 0.0f);
        Place(fixture, 4);
        const ParticleStore& store = fixture.Store();
        EXPECT_NEAR(store.Floats(kParticleRotationX)[0], 0.0f, 1e-6f);
        EXPECT_NEAR(store.Floats(kParticleRotationY)[0], 3.1415927f, 1e-5f);
        EXPECT_EQ(store.Floats(kParticleRotationAxisX)[0], 0.0f);
        EXPECT_EQ(store.Floats(kParticleRotationAxisY)[0], 1.0f);
    }
    // The alignment helpers themselves for the four directions.
    for (const Align& row : aligns)
    {
        const Float4 dx = Splat4(row.d.x);
        const Float4 dy = Splat4(row.d.y);
        const Float4 dz = Splat4(row.d.z);
        // This squared length in the xz plane tells whether the direction has a usable heading.
        // For (0, 1, 0) it is 0, the mask is false, and a and b become 1 and 0, which gives
        // atan2(-1, 0) = -pi / 2 for both angles. For (0, 0, 1) it is 1, b is 1, and the second
        // angle is atan2(0, -1) = pi.
        const Float4 h2 = dx * dx + dz * dz;
        const Int4 level = h2 > 1e-30f;
        // For a vertical direction this is the reciprocal root of 0, and the products with it are
        // meaningless. The selects below drop them lane by lane, so the fallback values must stay
        // in the other operand.
        const Float4 inverse = ReciprocalSqrtQuad(h2);
        const Float4 a = Select4(level, -dx * inverse, dy);
        const Float4 b = Select4(level, dz * inverse, Splat4(0.0f));
        EXPECT_NEAR(Atan2Quad(-dy, dz * b - dx * a)[0], row.x, 1e-5f);
        EXPECT_NEAR(Atan2Quad(-a, -b)[0], row.y, 1e-5f);
    }
}

TEST(ShapeModule, TheApproximationsStayCloseToTheLibrary)
{
    for (float f : {0.01f, 0.1f, 0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(CubeRootApprox(f), std::cbrt(f), std::cbrt(f) * 0.0056f) << f;
    // At 1 the root must be exact, not merely close, so that the outermost points of a sphere are
    // not moved off its radius.
    EXPECT_EQ(CubeRootApprox(1.0f), 1.0f);
    // The argument is in turns, so 0.25 means pi / 2. The samples fall in different quadrants and
    // include a negative turn.
    for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.75f, -0.3f})
    {
        EXPECT_NEAR(Cos2PiQuad(Splat4(t))[0], std::cos(2.0 * M_PI * t), 2e-7);
        EXPECT_NEAR(Sin2PiQuad(Splat4(t))[0], std::sin(2.0 * M_PI * t), 2e-7);
    }
    // The large last value checks that the result settles near pi / 2 instead of losing accuracy
    // far from 0.
    for (float p : {0.0f, 0.3f, 1.0f, 4.0f, 1e6f})
        EXPECT_NEAR(AtanQuad(Splat4(p))[0], std::atan(p), 2e-6);
    EXPECT_NEAR(ReciprocalSqrtQuad(Splat4(4.0f))[0], 0.5f, 1e-7f);
    EXPECT_NEAR(ReciprocalQuad(Splat4(3.0f))[0], 1.0f / 3.0f, 1e-7f);
    // U reaches exactly 1 for a word whose low 23 bits are set.
    EXPECT_EQ(RandomWordsToFloat01(UInt4{0x7FFFFFu, 0xFFFFFFFFu, 0u, 1u})[0], 1.0f);
    // This word also has its upper nine bits set and still gives 1, so those bits do not take
    // part. Since 1 itself can occur, code that scales the result to an index has to allow for the
    // upper end.
    EXPECT_EQ(RandomWordsToFloat01(UInt4{0x7FFFFFu, 0xFFFFFFFFu, 0u, 1u})[1], 1.0f);
}

TEST(ShapeModule, TheStartBoundsRows)
{
    struct Row
    {
        const char* name;
        int32_t type;
        float radius;
        Vector3f scale;
        float randomDirection;
        float d0;
        float d1;
        float box[6];
        float d1After;
    };
    // The sphere reaches radius times scale, (2, 4, 2), and the travel of 3 widens that to (5, 7,
    // 5) on both sides. The plain box reaches 0.5 and is extended only along +z, to 4.5, because
    // its particles all leave that way. With random directions the travel of -4 counts by its
    // magnitude on all six sides, and the second distance comes back as 4.
    const Row rows[] = {
        {"sphere", kShapeSphere, 2.0f, {1, 2, 1}, 0.0f, 0.0f, 3.0f, {-5, -7, -5, 5, 7, 5}, 3.0f},
        {"box", kShapeBoxVolume, 1.0f, {1, 1, 1}, 0.0f, 0.0f, 4.0f, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 4.5f}, 4.0f},
        {"box with random directions", kShapeBoxVolume, 1.0f, {1, 1, 1}, 0.5f, 0.0f, -4.0f, {-4.5f, -4.5f, -4.5f, 4.5f, 4.5f, 4.5f}, 4.0f},
        {"legacy value keeps the box", kShapeLegacyConeRim, 1.0f, {1, 1, 1}, 0.0f, -1.0f, 3.0f, {-1, -2, -3, 1, 2, 3}, 3.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = row.type;
        shape.radius.value = row.radius;
        shape.m_Scale = row.scale;
        shape.randomDirectionAmount = row.randomDirection;
        // Holds the three minima followed by the three maxima. The call rewrites it in place, and
        // the unequal starting numbers make it visible whether a row replaced the box or kept it.
        float box[6] = {-1, -2, -3, 1, 2, 3};
        float distances[2] = {row.d0, row.d1};
        shape.ComputeStartBounds(box, Vector3f(1, 1, 1), distances);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(box[i], row.box[i]) << i;
        EXPECT_EQ(distances[1], row.d1After);
    }
}

// NaN animated radius, length and scale take their low ends (0.01, 0, 0).
TEST(ShapeModule, NaNAnimatedValuesTakeTheLowEnds)
{
    // Every ordered comparison with NaN is false, so the outcome of a clamp depends on how its
    // comparisons are written. These rows fix that outcome at the low end, and a reordered clamp
    // could let NaN through into the placement.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    test::ModuleTestSystem fixture;
    ShapeModule& shape = fixture.Modules().shape;
    shape.SetAnimatedProperty(1, nan);
    EXPECT_EQ(shape.radius.value, 0.01f);
    shape.SetAnimatedProperty(7, nan);
    EXPECT_EQ(shape.length, 0.0f);
    // Three different components show that property 30 changes y alone.
    shape.m_Scale = Vector3f(2, 3, 4);
    shape.SetAnimatedProperty(30, nan);
    EXPECT_EQ(shape.m_Scale, Vector3f(2, 0, 4));
}

TEST(ShapeModule, TheAnimatedRows)
{
    test::ModuleTestSystem fixture;
    ShapeModule& shape = fixture.Modules().shape;
    // Property 0 turns a float into a flag by its magnitude: 0.0005 is still off, while -0.002 is
    // on despite its sign.
    shape.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(shape.enabled);
    shape.SetAnimatedProperty(0, -0.002f);
    EXPECT_TRUE(shape.enabled);
    // The index is cut towards zero and never negative: -3.7 becomes 0 and 2.9 becomes 2, not 3.
    shape.SetAnimatedProperty(15, -3.7f);
    EXPECT_EQ(shape.m_MeshMaterialIndex, 0);
    shape.SetAnimatedProperty(15, 2.9f);
    EXPECT_EQ(shape.m_MeshMaterialIndex, 2);
    shape.m_Scale = Vector3f(2, 3, 4);
    shape.SetAnimatedProperty(30, -1.0f);
    EXPECT_EQ(shape.m_Scale, Vector3f(2, 0, 4));
    // Radius and arc are limited on being set, the radius to at least 0.01 and the arc to at most
    // 360, so placement never sees the raw animated value.
    shape.SetAnimatedProperty(1, 0.0f);
    EXPECT_EQ(shape.radius.value, 0.01f);
    shape.SetAnimatedProperty(11, 400.0f);
    EXPECT_EQ(shape.arc.value, 360.0f);
    EXPECT_EQ(std::string(ShapeModule::kAnimatedProperties[31].path), "ShapeModule.m_Scale.z");
    EXPECT_EQ(shape.GetAnimatedProperty(32), 0.0f);
    // A reset keeps the mesh references.
    shape.m_Mesh.SetInstanceID(42);
    // The scale is still (2, 0, 4) from the rows above, so reading (1, 1, 1) afterwards proves
    // that the reset did run although the mesh stayed.
    shape.Reset();
    EXPECT_EQ(shape.m_Mesh.GetInstanceID(), 42);
    EXPECT_EQ(shape.m_Scale, Vector3f(1, 1, 1));
}

// The module as versions 2 to 4 stored it.
struct OldShapeModule
{
    static constexpr const char* kTypeName = "ShapeModule";
    explicit OldShapeModule(int storedVersion) : version(storedVersion) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set first and then decides which fields follow. It is not transferred as
        // a field itself, and the same object has to produce both the type tree and the bytes or
        // the two would not match.
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxZ, "boxZ");
        // Only data up to version 2 carries this flag. It is a bool there, while the current
        // module holds an amount.
        if (version <= 2)
            transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
    int version;
    bool enabled = true;
    int32_t type = kShapeBoxSurface;
    // Radius and arc lie outside the allowed range on purpose, so that reading them back also
    // exercises the limits.
    float radius = 0.001f;
    float arc = -5.0f;
    float boxX = 2.0f;
    float boxZ = 3.0f;
    bool randomDirection = true;
};

TEST(ShapeModule, OldDataIsUpgraded)
{
    for (int version : {2, 3})
    {
        SCOPED_TRACE(version);
        OldShapeModule old(version);
        TypeTree tree;
        // The tree is described from the very object that is written next, so the reader can match
        // the stored fields by name against the current module.
        test::DescribeValue(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(old);
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, shape));
        EXPECT_EQ(shape.type, kShapeBoxSurface);
        // The old data has boxX and boxZ but no y size, which therefore comes out as 1.
        EXPECT_EQ(shape.m_Scale, Vector3f(2, 1, 3));
        // The stored 0.001 is raised to the lower limit, just as the arc's -5 becomes 0 below.
        EXPECT_EQ(shape.radius.value, 0.01f);
        EXPECT_EQ(shape.radius.speed.scalar, 1.0f);
        EXPECT_EQ(shape.arc.value, 0.0f);
        // Version 2 stored the flag as true, which turns into the full amount of 1. Version 3 does
        // not store it, so the amount is 0.
        EXPECT_EQ(shape.randomDirectionAmount, version == 2 ? 1.0f : 0.0f);
    }
    // Version 4's legacy cone rim becomes a cone with radiusThickness 0; version 5 keeps it.
    for (int version : {4, 5})
    {
        OldShapeModule old(version);
        old.type = kShapeLegacyConeRim;
        TypeTree tree;
        test::DescribeValue(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(old);
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, shape));
        // Both versions hold the same fields and differ only in the version number, so the
        // conversion must depend on that number. In version 5 the type and the default thickness
        // of 1 are left as they are.
        EXPECT_EQ(shape.type, version == 4 ? kShapeCone : kShapeLegacyConeRim);
        EXPECT_EQ(shape.radiusThickness, version == 4 ? 0.0f : 1.0f);
    }
}

TEST(ShapeModule, TheSameSeedPlacesIdentically)
{
    // Keeps the first run's values; the second run uses a new fixture, so nothing can carry over
    // except through shared state.
    std::vector<float> first;
    for (int run = 0; run < 2; ++run)
    {
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = kShapeDonut;
        shape.arc.mode = kShapeArcSweepBackAndForth;
        shape.arcPhase = 0.3f;
        shape.arcPhasePrevious = 0.1f;
        shape.randomDirectionAmount = 0.5f;
        shape.randomPositionAmount = 0.25f;
        shape.ResetRandom(99u);
        // The phases are written again after the seed is applied, so both runs start from the same
        // pair even if the reset touches them.
        shape.arcPhase = 0.3f;
        shape.arcPhasePrevious = 0.1f;
        // 37 particles make ten groups of four with the last one only partly used. The sweep, the
        // random direction and the random position all take part, so a draw in a different order
        // would show.
        Place(fixture, 37, 0, 0.05f, 0.3f);
        std::vector<float> values;
        for (size_t i = 0; i < 37; ++i)
            for (const Vector3f& v : {PositionOf(fixture, i), DirectionOf(fixture, i)})
                values.insert(values.end(), {v.x, v.y, v.z});
        // The values are compared exactly, without a tolerance, as the same seed has to reproduce
        // every bit that counts for equality.
        if (run == 0)
            first = values;
        else
            EXPECT_EQ(values, first);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
