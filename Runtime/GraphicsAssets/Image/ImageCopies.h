#pragma once
// Runs of pixels converted between formats, and the choice of working format of the resampling
// blit (ImageBuffer::BlitEx mode 3). The buffer copies themselves are ImageBuffer's methods
// (ImageBuffer.h). Pure functions: any thread.

#include <cstdint>

#include "Runtime/GraphicsAssets/Formats/TextureFormat.h"

namespace morix
{
// count pixels; equal formats copy bytes (nothing when the runs are one), others convert as a
// one-row image.
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int32_t count);
// The format both images are resampled in for a mode-3 blit between the two formats, or
// kTexFormatNone when there is none.
TextureFormat ChooseResampleIntermediateFormat(TextureFormat source, TextureFormat destination);
} // namespace morix
