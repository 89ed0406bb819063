#pragma once
// How an image blit moves pixels between two images (ImageBuffer.h, ImageBlitter.h): copy the
// top-left overlap, or scale nearest or bilinear when the sizes differ; the high-quality
// resample is ImageBuffer's only (the blitter copies for it). Stored nowhere.

#include <cstdint>

namespace morix
{
enum BlitMode : int32_t
{
    kBlitModeCopy = 0,
    kBlitModeNearest = 1,
    kBlitModeBilinear = 2,
    // High-quality resampling: ImageBuffer's blits only; the blitter copies for it.
    kBlitModeResample = 3,
};
} // namespace morix
