// The time of impact against a double-precision model that advances the sweeps until the gap
// reaches the target (Tests/Fixtures/toi_model.py); Box2D 2.4.1's answer on the same sweeps is
// printed beside it for information.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"
#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One shape of a row: kind, radius, count, 8 vertex pairs (19 values).
struct ModelShape
{
    // Reads the 19 values that start at the given offset; the count must not exceed 8, the size of
    // the local array. The shape pointer refers to a member of this same object, so a copied
    // ModelShape would point into the one it was copied from. Keep it where it was constructed.
    ModelShape(const std::vector<double>& v, size_t at)
    {
        const int32_t count = int32_t(v[at + 2]);
        b2Vec2 points[8];
        // Vertex i sits at offset 3 + 2i: for the second shape, at 19, vertex 2 is read from
        // values 26 and 27.
        for (int32_t i = 0; i < count; ++i)
            points[i].Set(float(v[at + 3 + 2 * size_t(i)]), float(v[at + 4 + 2 * size_t(i)]));
        circle = v[at] == 0.0;
        if (circle)
        {
            circleShape.m_p = points[0];
            circleShape.m_radius = float(v[at + 1]);
            shape = &circleShape;
            record = test::ToPeer(circleShape);
        }
        else
        {
            polygonShape.Set(points, count);
            polygonShape.m_radius = float(v[at + 1]);
            shape = &polygonShape;
            // Converted last, so that the record carries the hull built by Set and the radius
            // assigned after it.
            record = test::ToPeer(polygonShape);
        }
    }

    bool circle;
    b2CircleShape circleShape;
    b2PolygonShape polygonShape;
    const b2Shape* shape;
    peer::Shape record;
};

// Takes eight values: local centre, start and end position, start and end angle. With alpha0 at
// zero the sweep covers the step from its beginning, so a time of impact can be used directly as
// the interpolation factor.
b2Sweep Sweep(const std::vector<double>& v, size_t at)
{
    b2Sweep sweep;
    sweep.localCenter.Set(float(v[at]), float(v[at + 1]));
    sweep.c0.Set(float(v[at + 2]), float(v[at + 3]));
    sweep.c.Set(float(v[at + 4]), float(v[at + 5]));
    sweep.a0 = float(v[at + 6]);
    sweep.a = float(v[at + 7]);
    sweep.alpha0 = 0.0f;
    return sweep;
}

peer::Sweep ToPeer(const b2Sweep& sweep)
{
    return peer::Sweep{test::ToPeer(sweep.localCenter), test::ToPeer(sweep.c0), test::ToPeer(sweep.c), sweep.a0, sweep.a, sweep.alpha0};
}

TEST(SolverTimeOfImpactModel, MatchesTheModel)
{
    const std::vector<test::ModelRow> rows = test::RunModel("toi_model.py");
    ASSERT_EQ(rows.size(), 300u);
    const float tolerance = 0.25f * b2_linearSlop;
    int32_t checked = 0, touching = 0, peerAgrees = 0;
    float peerWorst = 0.0f;
    for (size_t line = 0; line < rows.size(); ++line)
    {
        const std::vector<double>& v = rows[line].values;
        // Two shapes of 19 values, two sweeps of 8, then tMax, the expected state, the expected
        // time and a flag: 38 + 16 + 4 = 58.
        ASSERT_EQ(v.size(), 58u);
        const ModelShape a(v, 0), b(v, 19);
        b2TOIInput input;
        input.proxyA.Set(a.shape, 0);
        input.proxyB.Set(b.shape, 0);
        input.sweepA = Sweep(v, 38);
        input.sweepB = Sweep(v, 46);
        input.tMax = float(v[54]);
        const int32_t state = int32_t(v[55]);
        const double t = v[56];
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);

        const peer::TimeOfImpactResult expectedPeer =
            peer::TimeOfImpact(a.record, ToPeer(input.sweepA), b.record, ToPeer(input.sweepB), input.tMax);
        // Times are compared only where the states agree; they feed the printed summary and no
        // assertion.
        if (expectedPeer.state == int32_t(output.state))
        {
            ++peerAgrees;
            peerWorst = std::max(peerWorst, std::fabs(expectedPeer.t - output.t));
        }
        // A row with this flag set still counts in the comparison with Box2D above but is not held
        // against the model.
        if (v[57] != 0.0)
            continue;
        ++checked;
        ASSERT_EQ(int32_t(output.state), state) << "case " << line << ", Box2D: state " << expectedPeer.state << " t " << expectedPeer.t;
        EXPECT_NEAR(output.t, t, 1e-3) << "case " << line;
        if (output.state != b2TOIOutput::e_touching)
            continue;
        ++touching;
        // The gap at our time is on target, within the tolerance.
        b2DistanceInput distance;
        distance.proxyA = input.proxyA;
        distance.proxyB = input.proxyB;
        input.sweepA.GetTransform(&distance.transformA, output.t);
        input.sweepB.GetTransform(&distance.transformB, output.t);
        // The distance is measured between the shapes without their radii, because the target
        // below already accounts for them.
        distance.useRadii = false;
        b2SimplexCache cache;
        // A zero count marks the cache as empty, so the distance query starts afresh.
        cache.count = 0;
        b2DistanceOutput gap;
        b2Distance(&gap, &cache, &distance);
        // Radii that sum to 10 slops give a target of 7 slops; a sum of 4 slops or less gives one
        // slop, so the target never reaches zero.
        const float target = b2Max(b2_linearSlop, input.proxyA.m_radius + input.proxyB.m_radius - 3.0f * b2_linearSlop);
        EXPECT_GE(gap.distance, target - tolerance - 1e-5f) << "case " << line;
        EXPECT_LE(gap.distance, target + tolerance + 1e-5f) << "case " << line;
    }
    // Guards against a model run that flags most rows: at most 19 of the 300 may be skipped, and
    // more than 80 must reach the gap check.
    EXPECT_GT(checked, 280);
    EXPECT_GT(touching, 80);
    std::printf("time of impact: Box2D 2.4.1 gives the same state in %d of %zu cases, t within %g of ours there\n", peerAgrees, rows.size(),
                double(peerWorst));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
