#pragma once
// The integrable form of a particle curve of more keys: up to eight cubic segments over the
// normalised age, with the MinMaxCurve's scalar folded in. Built on demand (bounds and the
// procedural simulation's set-up), never per particle.
//
// Segment k runs from endTime[k - 1] (0 for k = 0) to endTime[k]; the last segment in use
// ends at 1.01, so ages just past 1 still find a segment. Coefficients are (c3, c2, c1, c0)
// in local time. Plain value.

#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Modules/ParticleSystem/Values/FastCubicCurve.h"

namespace morix
{
// Whether PiecewiseCubicCurve::Build may take a curve: 0 yes; 1 the curve starts after 0 and
// repeats or ping-pongs before its first key; 2 the same after its last key; 3 it needs more
// than eight segments.
enum PiecewiseCubicClass : int32_t
{
    kPiecewiseCubicRepresentable = 0,
    kPiecewiseCubicWrapsBefore = 1,
    kPiecewiseCubicWrapsAfter = 2,
    kPiecewiseCubicTooManySegments = 3,
};

PiecewiseCubicClass ClassifyCurveForPiecewiseCubic(const AnimationCurve& curve);

struct alignas(16) PiecewiseCubicCurve
{
    static constexpr int kMaxSegments = 8;
    // The end of the last segment in use.
    static constexpr float kLastSegmentEnd = 1.01f;

    float segments[kMaxSegments][4] = {};
    float integralAtStart[kMaxSegments] = {};
    float doubleIntegralAtStart[kMaxSegments] = {};
    float endTime[kMaxSegments] = {};
    int32_t segmentCount = 0;

    // The curve must classify as representable; a curve of more keys keeps its first
    // segments only (never more than eight).
    void Build(const AnimationCurve& curve, float scalar);

    // In place, with the integrals at each segment's start accumulated first.
    void Integrate();
    void DoubleIntegrate();
    // The accumulation steps of Integrate and DoubleIntegrate on their own.
    void AccumulateIntegrals();
    void AccumulateDoubleIntegrals();

    // The first segment whose end is at or past t; -1 past the last.
    int FindSegment(float t) const;
    float SegmentStart(int k) const { return k == 0 ? 0.0f : endTime[k - 1]; }
    // Values of the raw, integrated and double-integrated forms; 1.0 past the last segment.
    float Evaluate(float t) const;
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;

    // Exact range of F (after Integrate) over the segments in use, ends included (so F(1.01)).
    ParticleValueRange IntegralRange() const;
    // Range of D (after DoubleIntegrate) from 0 and 20 samples 0.05 .. 1.0.
    ParticleValueRange DoubleIntegralRange() const;
};
} // namespace morix
