#include "Foundation/Math/LineUtility.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace morix
{
namespace
{
struct IndexRange
{
    int32_t first;
    int32_t last;
};

// 1 / length with the processor's estimate refined by two Newton-Raphson steps; the raw
// estimate when the refinement gives NaN (a zero or infinite length).
float ApproximateReciprocal(float length)
{
    const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(length)));
    float refined = estimate * (2.0000005f - length * estimate);
    refined = refined * (2.0f - length * refined);
    return std::isnan(refined) ? estimate : refined;
}

// 1 / sqrt(squared length) from the processor's estimate, nudged down, held finite and
// refined by one step.
float ApproximateReciprocalSqrt(float squaredLength)
{
    float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(squaredLength))) * 0.9999998f;
    estimate = std::min(estimate, FLT_MAX);
    return 0.5f * estimate * (3.0000002f - squaredLength * estimate * estimate);
}

struct Measure2D
{
    const Vector2f* points;
    float threshold(float tolerance) const { return tolerance; }
    float SqrDistance(int32_t a, int32_t b) const
    {
        const Vector2f d = points[a] - points[b];
        return d.x * d.x + d.y * d.y;
    }
    // Returns the farthest interior point of the range (-1 for none) and its distance.
    int32_t Farthest(int32_t first, int32_t last, float& outBest) const
    {
        const Vector2f d = points[last] - points[first];
        const float scale = ApproximateReciprocal(std::sqrt(d.x * d.x + d.y * d.y));
        float best = 0.0f;
        int32_t bestIndex = -1;
        for (int32_t k = first + 1; k < last; ++k)
        {
            const Vector2f a = points[first] - points[k];
            const float distance = std::fabs(d.x * a.y - a.x * d.y) * scale;
            if (distance > best)
            {
                best = distance;
                bestIndex = k;
            }
        }
        outBest = best;
        return bestIndex;
    }
};

struct Measure3D
{
    const Vector3f* points;
    float threshold(float tolerance) const { return tolerance * tolerance; }
    float SqrDistance(int32_t a, int32_t b) const { return SqrMagnitude(points[a] - points[b]); }
    int32_t Farthest(int32_t first, int32_t last, float& outBest) const
    {
        const Vector3f d = points[last] - points[first];
        const Vector3f unit = d * ApproximateReciprocalSqrt(SqrMagnitude(d));
        float best = 0.0f;
        int32_t bestIndex = -1;
        for (int32_t k = first + 1; k < last; ++k)
        {
            const float distance = SqrMagnitude(Cross(unit, points[first] - points[k]));
            if (distance > best)
            {
                best = distance;
                bestIndex = k;
            }
        }
        outBest = best;
        return bestIndex;
    }
};

template<class Measure>
void Simplify(const Measure& measure, int32_t count, float tolerance, dynamic_array<int32_t>& kept)
{
    if (count < 2)
        return;
    kept.push_back(0);
    kept.push_back(count - 1);
    if (count == 2)
        return;

    // Points at the end that coincide with the first are left out of the search, so a
    // closed line is examined up to the last point that differs from its start.
    int32_t end = count - 1;
    while (end > 0 && measure.SqrDistance(end, 0) <= 1e-12f)
        --end;
    // That end bounds a range like every other kept point does: without it a closed
    // outline could lose the corner before its closing point.
    if (end > 0 && end != count - 1)
        kept.push_back(end);

    const float threshold = measure.threshold(tolerance);
    dynamic_array<IndexRange> stack(kMemTempAlloc);
    stack.push_back(IndexRange{0, end});
    while (!stack.empty())
    {
        const IndexRange range = stack.back();
        stack.pop_back();
        if (range.last <= range.first + 1)
            continue;
        float best = 0.0f;
        const int32_t farthest = measure.Farthest(range.first, range.last, best);
        if (farthest < 0 || !(best > threshold))
            continue;
        kept.push_back(farthest);
        stack.push_back(IndexRange{range.first, farthest});
        stack.push_back(IndexRange{farthest, range.last});
    }
    stack.ReleaseStorage();
    std::sort(kept.begin(), kept.end());
}
} // namespace

void SimplifyLine2D(const Vector2f* points, int32_t count, float tolerance, dynamic_array<int32_t>& keptIndices)
{
    Simplify(Measure2D{points}, count, tolerance, keptIndices);
}

void SimplifyLine3D(const Vector3f* points, int32_t count, float tolerance, dynamic_array<int32_t>& keptIndices)
{
    Simplify(Measure3D{points}, count, tolerance, keptIndices);
}
} // namespace morix
