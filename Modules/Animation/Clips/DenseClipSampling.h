#pragma once
// Dense clip sampling: a frame table over a time range at a fixed rate, one row per frame and
// one column per float curve, filled from keyed curves evaluated with their end values held.
// The muscle clip builder sorts the curves that are cheaper sampled than streamed into one.
//
//     if (CreateDenseClip(clip->m_DenseClip, columns, allocator, start, stop, 30.0f))
//         SampleVector3Curve(clip->m_DenseClip, 0, positionCurve);
//
// Threads: the thread that builds the clip; a curve is only read (its caches stay untouched).

#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"

namespace morix
{
// The rows of a table over [start, stop] at the rate: at least two, always one past the last
// whole frame; -1 when the range times the rate is infinite or not a number.
int64_t DenseClipRowCount(float start, float stop, float rate);

// Fills the table's shape and zeroed samples (none for 0 columns: count 0, null pointer).
// False, the table left empty (no rows, no columns), when the row count is undefined, the
// samples would not fit 32-bit counts (both logged) or the allocator refuses them.
bool CreateDenseClip(DenseClip& dense, uint32_t columns, BlobAllocator& allocator, float start, float stop, float rate);

// The time of row f: f / rate + begin, in float arithmetic, the division first.
inline float DenseClipRowTime(const DenseClip& dense, int64_t row) { return float(row) / dense.m_SampleRate + dense.m_BeginTime; }

// Row f holds the curve at its row time; the columns from the first one on. Columns past
// the table's are not written.
void SampleFloatCurve(DenseClip& dense, uint32_t column, const AnimationCurve& curve);
// x, y, z.
void SampleVector3Curve(DenseClip& dense, uint32_t firstColumn, const AnimationCurveVector3& curve);
// x, y, z, w, as the keys hold them (not normalised).
void SampleQuaternionCurve(DenseClip& dense, uint32_t firstColumn, const AnimationCurveQuaternion& curve);
} // namespace morix
