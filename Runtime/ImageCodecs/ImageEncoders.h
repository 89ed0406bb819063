#pragma once
// Images to PNG, JPEG and OpenEXR bytes in memory. The source is an ImageBuffer (rows
// bottom-up); every encoder writes the top row first. An image in a format the writer does
// not take is first converted into a temporary image of the same size. Each answers whether
// bytes were produced; failures are logged.
//
// Threads: any; the encoders keep no shared state (the screen-capture thread runs the PNG
// path on images no other thread touches).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class ImageBuffer;
class String;

// The flags of EncodeImageToEXR. With several compression bits, ZIP wins over RLE and RLE
// over PIZ; without any the file is uncompressed.
enum ExrEncodeFlags : int32_t
{
    kExrEncodeFloat = 1,
    kExrEncodeZip = 2,
    kExrEncodeRle = 4,
    kExrEncodePiz = 8,
};

// The bytes every PNG output reserves up front.
constexpr size_t kPngOutputReserve = 4096;

// RGBA for formats with alpha, else RGB.
bool EncodeImageToPNG(const ImageBuffer& image, dynamic_array<uint8_t>& output);
// Of the image as RGB24; quality 0..100.
bool EncodeImageToJPG(const ImageBuffer& image, dynamic_array<uint8_t>& output, int32_t quality);
// Channels "A" (formats with alpha), "B", "G", "R" as half, or as float with kExrEncodeFloat;
// the output is expected empty and receives the file at its front.
bool EncodeImageToEXR(const ImageBuffer& image, dynamic_array<uint8_t>& output, int32_t flags);
// EncodeImageToPNG, then the bytes to the file through the engine file system.
bool WriteImageToPNGFile(const ImageBuffer& image, const String& path);
} // namespace morix
