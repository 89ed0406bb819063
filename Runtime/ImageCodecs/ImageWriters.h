#pragma once
// The library writers: 8-bit pixels (rows bottom-up, as the engine keeps them) to PNG and JPEG
// bytes handed to a write function, the top row of the picture first, so the file shows the
// image upright. A library error or a write function that fails gives false; nothing ends the
// process. What was already written stays with the output.
//
// Threads: any; the writers keep no shared state.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/ImageCodecs/ByteArrayOutput.h"

namespace morix
{
// PNG of 8-bit RGB for RGB24 pixels, else RGBA (the pixels are then RGBA32), zlib level 1.
bool WritePNG(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* output,
              ImageWriteFunction write);
// Baseline or progressive as the library's defaults make it, of RGB24 pixels; quality 0..100
// (values outside are clamped).
bool WriteJPEG(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality, void* output,
               ImageWriteFunction write);
} // namespace morix
