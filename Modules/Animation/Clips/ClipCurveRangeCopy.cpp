// AnimationClip::CopyCurveRange: the frame-range cut of the legacy add-clip. One routine serves
// the three record types; they differ only in the fields that name what a curve drives.
#include "Modules/Animation/Clips/AnimationClip.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "Foundation/Math/AnimationCurveUtility.h"

namespace morix
{
namespace
{
void CopyCurveIdentity(const QuaternionCurve& from, QuaternionCurve& to)
{
    to.path = from.path;
    to.bindingHash = from.bindingHash;
}

void CopyCurveIdentity(const Vector3Curve& from, Vector3Curve& to)
{
    to.path = from.path;
    to.bindingHash = from.bindingHash;
}

void CopyCurveIdentity(const FloatCurve& from, FloatCurve& to)
{
    to.path = from.path;
    to.attribute = from.attribute;
    to.classType = from.classType;
    to.script = from.script;
    to.bindingHash = from.bindingHash;
}

template<class Record>
void CopyCurveSetRange(const dynamic_array<Record>& source, dynamic_array<Record>& destination, bool addLoopFrame, float start,
                       float end, float sampleRate)
{
    // A loop key one sample period after the length; a rate of 0 or below would put it at
    // infinity (or before the last key), so the loop is left open then.
    const bool loop = addLoopFrame && sampleRate > 0.0f && std::isfinite(1.0f / sampleRate);
    const float loopTime = loop ? (end - start) + 1.0f / sampleRate : 0.0f;
    // By index, and the source re-read after each append: the destination may be the source.
    const size_t count = source.size();
    for (size_t i = 0; i < count; ++i)
    {
        Record& copy = AppendClipCurve(destination);
        const Record& from = source[i];
        // One block for the cut (at most every key and two interpolated ends) and the loop key.
        if (loop)
            copy.curve.ReserveKeys(from.curve.GetKeyCount() + 3);
        if (!ClipCurveRange(from.curve, copy.curve, start, end))
        {
            destination.pop_back();
            continue;
        }
        CopyCurveIdentity(from, copy);
        copy.curve.SetPreInfinity(kCurveWrapClamp);
        copy.curve.SetPostInfinity(kCurveWrapClamp);
        copy.curve.SetRotationOrder(from.curve.GetRotationOrder());
        if (loop)
        {
            copy.curve.AddLoopKey(loopTime);
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                copy.curve.EnsureLastKeyContinuity();
        }
    }
}
} // namespace

void AnimationClip::CopyCurveRange(AnimationClip& destination, bool addLoopFrame, float start, float end)
{
    if (start > end)
        std::swap(start, end);
    const float rate = m_SampleRate;
    CopyCurveSetRange(m_RotationCurves, destination.m_RotationCurves, addLoopFrame, start, end, rate);
    CopyCurveSetRange(m_EulerCurves, destination.m_EulerCurves, addLoopFrame, start, end, rate);
    CopyCurveSetRange(m_PositionCurves, destination.m_PositionCurves, addLoopFrame, start, end, rate);
    CopyCurveSetRange(m_ScaleCurves, destination.m_ScaleCurves, addLoopFrame, start, end, rate);
    CopyCurveSetRange(m_FloatCurves, destination.m_FloatCurves, addLoopFrame, start, end, rate);
}
} // namespace morix
