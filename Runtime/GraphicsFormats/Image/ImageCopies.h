#pragma once
// Runs of pixels converted between formats, and the choice of working format of the resampling
// blit (ImageBuffer::BlitEx mode 3). The buffer copies themselves are ImageBuffer's methods
// (ImageBuffer.h). Pure functions: any thread.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// count pixels; equal formats copy bytes (nothing when the runs are one), others convert as a
// one-row image.
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int32_t count);
// The format both images are resampled in for a mode-3 blit between the two formats, or
// kTexFormatNone when there is none.
TextureFormat ChooseResampleIntermediateFormat(TextureFormat source, TextureFormat destination);

// imageCount images of width x height, one after another, from one graphics format into
// another: a compressed source is decoded image by image (through a whole-block buffer, then
// into the destination's format and rows), any other is blitted with its rows of
// GetBlockRowBytes. Destination rows are destinationRowBytes apart.
void ConvertImagesWithPitch(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination,
                            int32_t destinationRowBytes, int32_t width, int32_t height, int32_t imageCount);
// Destination rows of GetBlockRowBytes(width, destinationFormat).
void ConvertImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination, int32_t width,
                   int32_t height, int32_t imageCount);
} // namespace morix
