#pragma once
// The body both reader fuzz targets share: the input is an image file as a download or a
// script could hand over, damaged or hostile. Its first byte picks the destination format and
// the flip; the rest is the file. A reader that succeeds has written exactly the rows it
// reported into a buffer of exactly that size (the sanitizers watch the edges); one that fails
// reports size 0. Sizes are bounded by the reader's limit, and buffers by the pixel count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/ImageCodecs/ImageReader.h"

namespace morix::fuzz
{
struct FuzzedFormat
{
    TextureFormat format;
    uint32_t bytesPerPixel;
};

template<typename Reader, size_t formatCount>
int FuzzImageReader(const uint8_t* data, size_t size, const FuzzedFormat (&formats)[formatCount])
{
    // Larger pictures only cost time: their memory is bounded by the reader's limit anyway.
    constexpr uint64_t kMaximumPixels = uint64_t(1) << 20;
    if (size < 1)
        return 0;
    const FuzzedFormat chosen = formats[(data[0] >> 1) % formatCount];
    const bool flip = (data[0] & 1) != 0;
    Reader reader;
    reader.SetMaximumSize(4096);
    ImageReader::ReadFromMemory(reader, data + 1, size - 1);
    if (reader.IsFailed())
    {
        if (reader.GetWidth() != 0 || reader.GetHeight() != 0)
            std::abort();
        return 0;
    }
    const uint64_t pixels = uint64_t(reader.GetWidth()) * reader.GetHeight();
    if (reader.GetWidth() > 4096 || reader.GetHeight() > 4096)
        std::abort();
    if (pixels == 0 || pixels > kMaximumPixels)
        return 0;
    const size_t rowBytes = static_cast<size_t>(reader.GetWidth()) * chosen.bytesPerPixel;
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempAlloc, rowBytes * reader.GetHeight()));
    const uint32_t height = reader.GetHeight();
    reader.Decode(buffer, static_cast<int32_t>(rowBytes), flip, chosen.format);
    if (!reader.IsFailed() && reader.GetHeight() != height)
        std::abort();
    if (reader.IsFailed() && (reader.GetWidth() != 0 || reader.GetHeight() != 0))
        std::abort();
    MORIX_FREE(kMemTempAlloc, buffer);
    return 0;
}
} // namespace morix::fuzz
