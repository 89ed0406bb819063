#include "Modules/Animation/Clips/DenseClipSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"

namespace morix
{
int64_t DenseClipRowCount(float start, float stop, float rate)
{
    // Float arithmetic throughout: adding the largest float below one rounds an integral n up
    // to n + 1, so whole frame counts get a row past the stop time.
    const float frames = (stop - start) * rate;
    if (!std::isfinite(frames))
        return -1;
    // Truncating a negative n and adding one never gives more than one row.
    if (frames < 0.0f)
        return 2;
    const float lifted = frames + 0.99999994f;
    // Past 2^62 the count is only a measure of too much (the conversion stays in range).
    if (lifted >= 4.6116860e18f)
        return int64_t(1) << 62;
    const int64_t rows = static_cast<int64_t>(lifted) + 1;
    return rows <= 1 ? 2 : rows;
}

bool CreateDenseClip(DenseClip& dense, uint32_t columns, BlobAllocator& allocator, float start, float stop, float rate)
{
    dense.m_FrameCount = 0;
    dense.m_CurveCount = 0;
    dense.m_SampleRate = rate;
    dense.m_BeginTime = start;
    dense.m_SampleArray.Assign(nullptr, 0);
    const int64_t rows = DenseClipRowCount(start, stop, rate);
    if (rows < 0)
    {
        MORIX_LOG_ERROR("Dense clip over %g to %g seconds at %g frames per second has no row count", double(start), double(stop),
                        double(rate));
        return false;
    }
    const uint64_t elements = uint64_t(rows) * columns;
    if (rows > std::numeric_limits<int32_t>::max() || elements > std::numeric_limits<uint32_t>::max())
    {
        MORIX_LOG_ERROR("Dense clip of %lld rows and %u columns is too large", static_cast<long long>(rows), columns);
        return false;
    }
    if (elements != 0)
    {
        auto* samples = static_cast<float*>(allocator.Allocate(sizeof(float) * elements, 4));
        if (samples == nullptr)
            return false;
        std::memset(samples, 0, sizeof(float) * elements);
        dense.m_SampleArray.Assign(samples, uint32_t(elements));
    }
    dense.m_FrameCount = int32_t(rows);
    dense.m_CurveCount = columns;
    return true;
}

namespace
{
template<class T>
void SampleColumns(DenseClip& dense, uint32_t firstColumn, const AnimationCurveTpl<T>& curve)
{
    constexpr uint32_t kComponents = CurveComponentCount<T>;
    const uint32_t columns = dense.m_CurveCount;
    float* samples = dense.m_SampleArray.data();
    if (samples == nullptr || curve.GetKeyCount() == 0 || firstColumn >= columns)
        return;
    const uint32_t written = std::min(kComponents, columns - firstColumn);
    const int32_t rows = int32_t(std::min<uint64_t>(uint64_t(std::max(dense.m_FrameCount, 0)), dense.m_SampleArray.size() / columns));
    // Kept apart from the samples the loop writes; the times are DenseClipRowTime's.
    const float rate = dense.m_SampleRate;
    const float begin = dense.m_BeginTime;
    // A cache of its own: the curve stays as the caller has it, and the segment advances row by
    // row as the times increase.
    typename AnimationCurveTpl<T>::Cache cache;
    auto& evaluated = const_cast<AnimationCurveTpl<T>&>(curve);
    float* row = samples + firstColumn;
    for (int32_t f = 0; f < rows; ++f, row += columns)
    {
        const T value = evaluated.EvaluateClamp(float(f) / rate + begin, &cache);
        if constexpr (kComponents == 1)
            row[0] = value;
        else
            for (uint32_t c = 0; c < written; ++c)
                row[c] = CurveValueTraits<T>::Component(value, int(c));
    }
}
} // namespace

void SampleFloatCurve(DenseClip& dense, uint32_t column, const AnimationCurve& curve) { SampleColumns(dense, column, curve); }

void SampleVector3Curve(DenseClip& dense, uint32_t firstColumn, const AnimationCurveVector3& curve)
{
    SampleColumns(dense, firstColumn, curve);
}

void SampleQuaternionCurve(DenseClip& dense, uint32_t firstColumn, const AnimationCurveQuaternion& curve)
{
    SampleColumns(dense, firstColumn, curve);
}
} // namespace morix
