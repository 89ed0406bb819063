// A compressed rotation curve from hostile bytes (CompressedRotationCurveFuzzInput.h: counts,
// bit sizes, slope bounds, infinity modes and stream lengths all from the input), rebuilt into a
// curve that already has keys and cached segments. The sanitizers stop on any access outside a
// block or any conversion out of range. A record that decodes is compressed again and must
// decode once more with the same key count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/CompressedRotationCurveFuzzInput.h"

namespace
{
constexpr size_t kMaxInputSize = 1 << 18;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size > kMaxInputSize)
        return 0;
    CompressedAnimationCurve record;
    fuzz::ReadRotationCurveInput(data, size, record);

    QuaternionCurve curve;
    curve.curve.ResizeKeys(3);
    for (int i = 0; i < 3; ++i)
        curve.curve.GetKey(i) = KeyframeQuaternion(float(i), Quaternionf(0, 0, 0, 1));
    curve.curve.InvalidateCache();
    curve.curve.Evaluate(0.5f);
    if (!CompressedAnimationCurve::Decompress(record, curve))
    {
        if (curve.curve.GetKeyCount() != 0)
            std::abort();
        return 0;
    }
    const int keys = curve.curve.GetKeyCount();
    if (keys > 0)
    {
        curve.curve.Evaluate(curve.curve.GetKey(0).time);
        curve.curve.EvaluateClamp(curve.curve.GetKey(keys - 1).time);
    }
    CompressedAnimationCurve again;
    CompressedAnimationCurve::Compress(again, curve);
    QuaternionCurve copy;
    if (!CompressedAnimationCurve::Decompress(again, copy) || copy.curve.GetKeyCount() != keys)
        std::abort();
    return 0;
}
