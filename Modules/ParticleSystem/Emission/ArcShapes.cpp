// The shapes placed along an arc (cone, solid cone, disc, donut) or a line (line segment), each
// with the four modes that find the position along it: at random, sweeping with the phase and
// wrapping, sweeping back and forth, or spread evenly over the call's particles.
#include <cmath>

#include "Modules/ParticleSystem/Emission/ShapeKernels.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
constexpr float kPi = 3.14159274f;
constexpr float kTurnsPerRadian = 0.159154937f;

// The per-call values of the position along the arc (radians) or the line (length).
struct ArcSpan
{
    int32_t mode;
    float span;
    float spanInverse;
    // Grid spacing in the unit of span; zero or less turns snapping off.
    float spreadStep;
    float phaseNow;
    float phaseBefore;
    float batchInverse;
};

// Brings both kinds of parameter to one unit, so that ArcPosition needs no case for the line:
// radians for an arc, length for a line.
ArcSpan MakeArcSpan(const ShapeModule& module, bool line, uint64_t batchCount)
{
    ArcSpan arc;
    const MultiModeParameter& parameter = line ? module.radius : module.arc;
    arc.mode = parameter.mode;
    if (line)
    {
        arc.span = module.radius.value;
        arc.spreadStep = module.radius.value * module.radius.spread;
        // The line's phases are taken unscaled, so they must already be lengths, whereas the arc's
        // phases below count turns.
        arc.phaseNow = module.radiusPhase;
        arc.phaseBefore = module.radiusPhasePrevious;
    }
    else
    {
        // Degrees become radians: an arc of 90 gives 2 x 0.25 x pi = 1.5708.
        arc.span = (2.0f * (module.arc.value / 360.0f)) * kPi;
        arc.spreadStep = module.arc.spread * arc.span;
        arc.phaseNow = (module.arcPhase * kPi) * 2.0f;
        arc.phaseBefore = (module.arcPhasePrevious * kPi) * 2.0f;
    }
    arc.spanInverse = ReciprocalQuad(Splat4(arc.span))[0];
    // A call of no particles or one divides by nothing: its particle sits at position 0.
    const uint64_t count = batchCount == 0 ? 1 : batchCount;
    // On a full circle both ends are the same point, so the divisor is the count: four particles
    // sit at 0, 90, 180 and 270 degrees. On an arc of 180 the divisor is 3, and they reach both
    // ends at 0, 60, 120 and 180.
    const bool fullCircle = !line && module.arc.value == 360.0f;
    const float divisor = fullCircle ? static_cast<float>(count) : (count == 1 ? 1.0f : static_cast<float>(count - 1));
    arc.batchInverse = ReciprocalQuad(Splat4(divisor))[0];
    return arc;
}

// Rounds down to a multiple of the step: 1.3 with a step of 0.5 becomes 1.0.
Float4 Snap(Float4 s, float spreadStep)
{
    if (spreadStep > 0.0f)
        return FloorQuad(s / spreadStep) * spreadStep;
    return s;
}

// The position along the arc of the group whose first particle is the run's j-th.
Float4 ArcPosition(const ArcSpan& arc, XorshiftRandom4& random, float j, float fractionStep, float fractionOffset)
{
    const Float4 lanes = {0.0f, 1.0f, 2.0f, 3.0f};
    switch (arc.mode)
    {
        case kShapeArcScattered:
        {
            const Float4 u = DrawUnitQuad(random);
            if (arc.spreadStep > 0.0f)
            {
                // The number of steps is rounded up to a whole number so that a partial last step
                // is as likely as the others. With span 1.0 and step 0.4 the quotient 2.5 becomes
                // 3; u = 0.9 then gives v = 1.08, which snaps to 0.8.
                const Float4 quotient = Splat4(arc.span / arc.spreadStep);
                const Float4 nearest = NearestQuad(quotient);
                const Float4 n = Select4(nearest < quotient, nearest + 1.0f, nearest);
                const Float4 v = u * (n * arc.spreadStep);
                return FloorQuad(v / arc.spreadStep) * arc.spreadStep;
            }
            return u * arc.span;
        }
        case kShapeArcSweep:
        case kShapeArcSweepBackAndForth:
        {
            const Float4 k = lanes + (fractionOffset + j);
            // Particle 0 with no offset takes the current phase, and later ones go back towards
            // the previous phase, which the clamp keeps them from passing.
            const Float4 f = ClampQuad(k * fractionStep, 0.0f, 1.0f);
            Float4 s = Snap(Splat4(arc.phaseNow) + (Splat4(arc.phaseBefore) - arc.phaseNow) * f, arc.spreadStep);
            if (arc.mode == kShapeArcSweep)
            {
                // The truncated remainder keeps the sign of s, so negative positions are lifted by
                // one span: with span 2, 5 becomes 1 and -0.5 becomes 1.5.
                s = s - TruncQuad(s / arc.span) * arc.span;
                return Select4(s >= 0.0f, s, s + arc.span);
            }
            Float4 x = s * arc.spanInverse;
            // The position in spans is folded into a cycle of two, out and back: 1.25 spans
            // mirrors to about 0.75. The small subtraction matters at exactly 1, where the
            // fractional part taken next would otherwise jump from the far end to 0.
            x = AbsQuad(x - TruncQuad(x / 2.0f) * 2.0f);
            x = Select4(x >= 1.0f, Splat4(2.0f) - x - 0.000001f, x);
            return (x - FloorQuad(x)) * arc.span;
        }
        default:
        {
            // Depends only on the particle's index in the call, so neither the phases nor the
            // random stream are touched.
            const Float4 k = lanes + j;
            return Snap((Splat4(arc.batchInverse) * k) * arc.span, arc.spreadStep);
        }
    }
}
} // namespace

// Works in groups of four lanes, so six particles take two groups. Each group draws its arc
// position first and then the shape's own values from the module's generator; reordering or adding
// a draw changes every later particle.
void PlaceArcShape(const ShapePlacementCall& call)
{
    ShapeModule& module = call.module;
    XorshiftRandom4& random = module.random;
    const bool line = module.type == kShapeLineSegment;
    const ArcSpan arc = MakeArcSpan(module, line, call.batchCount);
    const float r = module.radius.value;
    const float t = module.radiusThickness;
    const float a = (2.0f * (module.angle / 360.0f)) * kPi;
    // The sine and cosine helpers take turns, hence the conversion back from radians.
    const float sinA = Sin2PiQuad(Splat4(a * kTurnsPerRadian))[0];
    const float cosA = Cos2PiQuad(Splat4(a * kTurnsPerRadian))[0];
    // This is a squared, relative inner radius, as the square root below shows, while discCore and
    // tubeCore are plain lengths.
    const float coneCore = 0.01f < 1.0f - t ? 1.0f - t : 0.01f;
    const float discCore = std::max(r - t * r, 0.01f);
    const float tube = module.donutRadius;
    const float tubeCore = std::max(tube - t * tube, 0.01f);
    const Float4 one = Splat4(1.0f);
    const size_t end = call.store.GetCount();
    for (size_t i = call.first; i < end; i += 4)
    {
        const float j = static_cast<float>(i - call.first);
        const Float4 s = ArcPosition(arc, random, j, call.fractionStep, call.fractionOffset);
        const Float4 turns = s * kTurnsPerRadian;
        switch (module.type)
        {
            case kShapeCone:
            {
                const Float4 u = DrawUnitQuad(random);
                // Interpolating the squared radius spreads particles evenly over the area. A
                // thickness of 0.75 gives a core of 0.25, so radial runs from 1 at u = 0 to 0.5 at
                // u = 1.
                const Float4 radial = Sqrt4(u * coneCore + (one - u));
                const Float4 c = Cos2PiQuad(turns) * radial;
                const Float4 e = Sin2PiQuad(turns) * radial;
                Float4 cd = c;
                Float4 ed = e;
                if (module.randomDirectionAmount > 0.0f)
                {
                    // Cones randomise inside their own opening.
                    const QuadVector q = RandomInDiscQuad(random, 0.01f, 1.0f);
                    // Only the direction's copy is blended; the position keeps c and e.
                    cd = c + (q.x - c) * module.randomDirectionAmount;
                    ed = e + (q.y - e) * module.randomDirectionAmount;
                }
                QuadVector p{c * r, e * r, Splat4(0.0f)};
                // The tilt grows with the distance from the axis: at an angle of 30 a rim particle
                // leans 30 degrees, one at half radius about 16.
                QuadVector d = NormalizeQuad(QuadVector{cd * sinA, ed * sinA, Splat4(cosA)}, Vector3f(0.0f, 0.0f, 1.0f));
                if (module.sphericalDirectionAmount > 0.0f)
                {
                    // Blends towards the outward direction in the base plane, with +z standing in
                    // where the position has no length.
                    const QuadVector n = NormalizeQuad(QuadVector{p.x, p.y, Splat4(0.0f)}, Vector3f(0.0f, 0.0f, 1.0f));
                    const float amount = module.sphericalDirectionAmount;
                    d = QuadVector{d.x + (n.x - d.x) * amount, d.y + (n.y - d.y) * amount, d.z + (n.z - d.z) * amount};
                }
                // Comes after the direction is settled, so the shift does not turn the particle.
                if (module.randomPositionAmount > 0.0f)
                {
                    const QuadVector q = RandomUnitVectorQuad(random);
                    const float amount = module.randomPositionAmount;
                    p = QuadVector{p.x + q.x * amount, p.y + q.y * amount, p.z + q.z * amount};
                }
                FinishPlacement(call, i, p, d, true);
                break;
            }
            case kShapeSolidCone:
            {
                const Float4 u1 = DrawUnitQuad(random);
                const Float4 radial = Sqrt4(u1 * coneCore + (one - u1));
                const Float4 c = Cos2PiQuad(turns) * radial;
                const Float4 e = Sin2PiQuad(turns) * radial;
                const Float4 u2 = DrawUnitQuad(random);
                // The distance runs along the slanted ray, not the axis: with angle 60 and length
                // 2, a rim particle rises at most 1.
                const Float4 l = u2 * module.length;
                const QuadVector g{c * sinA, e * sinA, Splat4(cosA)};
                const QuadVector m = NormalizeQuad(g, Vector3f(0.0f, 0.0f, 0.0f));
                const QuadVector p{c * r + m.x * l, e * r + m.y * l, m.z * l};
                FinishPlacement(call, i, p, g, false);
                break;
            }
            case kShapeDisc:
            {
                const Float4 u = DrawUnitQuad(random);
                // Linear in the radius, unlike the cone, so particles are denser towards the
                // centre.
                const Float4 rho = u * discCore + (one - u) * r;
                const QuadVector p{Cos2PiQuad(turns) * rho, Sin2PiQuad(turns) * rho, Splat4(0.0f)};
                // The position doubles as the direction, pointing outwards with length rho rather
                // than 1.
                FinishPlacement(call, i, p, p, false);
                break;
            }
            case kShapeDonut:
            {
                const Float4 u1 = DrawUnitQuad(random);
                // The angle around the tube; turns is the angle around the ring.
                const Float4 phi = u1 * 6.28318548f * kTurnsPerRadian;
                const Float4 cphi = Cos2PiQuad(phi);
                const Float4 sphi = Sin2PiQuad(phi);
                const Float4 u2 = DrawUnitQuad(random);
                const Float4 rho = u2 * tubeCore + (one - u2) * tube;
                const Float4 cs = Cos2PiQuad(turns);
                const Float4 ss = Sin2PiQuad(turns);
                const QuadVector d{cphi * cs, cphi * ss, sphi};
                // Distance from the ring's axis: with r = 3 and rho = 1 it is 4 on the outer side
                // and 2 on the inner.
                const Float4 ring = cphi * rho + r;
                const QuadVector p{ring * cs, ring * ss, sphi * rho};
                FinishPlacement(call, i, p, d, false);
                break;
            }
            default:
            {
                // Stretches 0..r to -r..r, so the line is 2r long and centred: with r = 2, s = 0.5
                // lands at -1. Every particle heads along +y.
                const QuadVector p{s * 2.0f - r, Splat4(0.0f), Splat4(0.0f)};
                FinishPlacement(call, i, p, QuadVector{Splat4(0.0f), Splat4(1.0f), Splat4(0.0f)}, false);
                break;
            }
        }
    }
}
} // namespace morix
