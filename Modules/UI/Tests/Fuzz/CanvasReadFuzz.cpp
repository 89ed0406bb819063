// A Canvas read from hostile bytes (CanvasComponentReadFuzz.h). Beyond the shared checks: the
// plane distance and bucket size in use are finite whatever the bytes held, and the render mode
// in use is one of the three.

#include <cmath>

#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Tests/Fuzz/CanvasComponentReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartComponentFuzz<morix::Canvas>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return morix::fuzz::FuzzComponentRead<morix::Canvas>(data, size, [](morix::Canvas& canvas) {
        canvas.CheckConsistency();
        const float bucket = canvas.GetSortingBucketNormalizedSize();
        if (!std::isfinite(canvas.GetPlaneDistance()) || !std::isfinite(bucket) || canvas.GetScaleFactor() < 0.001f)
            std::abort();
        const int32_t mode = canvas.GetRenderMode();
        if (mode < 0 || mode > 2)
            std::abort();
    });
}
