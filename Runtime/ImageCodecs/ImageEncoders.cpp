/*
 * Converts an image to a format the PNG or JPEG writer takes, lets the writer append the file to
 * the caller's array, and undoes the append on failure. Bytes already in the array are kept either
 * way. The file variant encodes into a temporary array first and goes to disk only once that has
 * succeeded.
 */
#include "Runtime/ImageCodecs/ImageEncoders.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ConvertedImage.h"
#include "Runtime/ImageCodecs/ImageWriters.h"

namespace morix
{
namespace
{
// A writer that fails part way leaves a cut file behind: it is taken back, so that a
// non-empty output always means a whole file.
bool KeepWhenWritten(bool written, dynamic_array<uint8_t>& output, size_t sizeBefore)
{
    if (!written)
        output.resize_uninitialized(sizeBefore);
    // Compared with the earlier size rather than zero, so bytes held before the call do not pass
    // for output.
    return written && output.size() > sizeBefore;
}
} // namespace

bool EncodeImageToPNG(const ImageBuffer& image, dynamic_array<uint8_t>& output)
{
    const TextureFormat target = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    ConvertedImage converted(image, target);
    if (!converted.IsValid())
        return false;
    // Taken before the writer runs, as the mark to cut back to.
    const size_t sizeBefore = output.size();
    output.reserve(sizeBefore + kPngOutputReserve);
    const ImageBuffer& pixels = converted.Get();
    const bool written =
        WritePNG(pixels.GetData(), pixels.GetWidth(), pixels.GetHeight(), pixels.GetRowBytes(), target, &output, &AppendToByteArrayOutput);
    return KeepWhenWritten(written, output, sizeBefore);
}

bool EncodeImageToJPG(const ImageBuffer& image, dynamic_array<uint8_t>& output, int32_t quality)
{
    // JPEG stores no alpha, so RGB24 is the one target format.
    ConvertedImage converted(image, kTexFormatRGB24);
    if (!converted.IsValid())
        return false;
    const size_t sizeBefore = output.size();
    const ImageBuffer& pixels = converted.Get();
    const bool written = WriteJPEG(pixels.GetData(), pixels.GetWidth(), pixels.GetHeight(), pixels.GetRowBytes(), quality, &output,
                                   &AppendToByteArrayOutput);
    return KeepWhenWritten(written, output, sizeBefore);
}

bool WriteImageToPNGFile(const ImageBuffer& image, const String& path)
{
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    encoded.reserve(kPngOutputReserve);
    if (!EncodeImageToPNG(image, encoded) || encoded.empty())
        return false;
    // Reached only with a whole encoding, so a failed one leaves an existing file at the path
    // untouched.
    return WriteBytesToFile(encoded.data(), encoded.size(), path);
}
} // namespace morix
