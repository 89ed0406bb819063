#pragma once
// Whole-image operations beside ImageBuffer's own (ImageBuffer.h): rows of a buffer handed to
// the job system, and per-channel operations on rows of 32-bit pixels of any 32-bit format (the
// pixel layout records give the channels' places). Row jobs: any thread, waits for its jobs.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class ImageBuffer;

// Processes rows [firstRow, firstRow + rowCount) of the image.
using ImageRowFunction = void (*)(const ImageBuffer& image, int32_t firstRow, int32_t rowCount);

// How RunImageRowJobs splits height rows: 64 jobs of height / 64 rows above 63 rows (job 0 also
// takes the rest), else one job per row; none for a height of 0 or less.
struct ImageRowJobSplit
{
    int32_t jobCount;
    int32_t rowsPerJob;
    int32_t firstJobRows;
};
ImageRowJobSplit GetImageRowJobSplit(int32_t height);
// Runs the function over all rows in jobs of the main job queue and waits for them (on the
// calling thread when there is no job queue).
void RunImageRowJobs(const ImageBuffer& image, ImageRowFunction function);

// count pixels per row, rows rows rowStride bytes apart, of a 32-bit format.
void SetAlphaChannel(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, TextureFormat format, uint32_t value);
void CopyRedToAlpha(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, TextureFormat format);
// With t = factor x alpha, each colour channel becomes min(255, channel x t / 510) and alpha 255.
void BakeAlphaIntoColor(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, TextureFormat format, int32_t factor);
} // namespace morix
