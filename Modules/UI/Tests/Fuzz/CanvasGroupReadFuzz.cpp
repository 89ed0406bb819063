// A CanvasGroup read from hostile bytes (CanvasComponentReadFuzz.h). Beyond the shared checks:
// after the load check the alpha lies in 0..1.

#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Tests/Fuzz/CanvasComponentReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartComponentFuzz<morix::CanvasGroup>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return morix::fuzz::FuzzComponentRead<morix::CanvasGroup>(data, size, [](morix::CanvasGroup& group) {
        group.CheckConsistency();
        if (!(group.GetAlpha() >= 0.0f && group.GetAlpha() <= 1.0f))
            std::abort();
    });
}
