/*
 * Holds what the readers share: feeding them bytes through a read function, recording failure, and
 * placing rows in the caller's memory. Start stores the source before it calls ReadHeader, because
 * reading the header already pulls bytes through it.
 */
#include "Runtime/ImageCodecs/ImageReader.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
void ImageReader::Start(void* userData, ReadFunction read)
{
    m_UserData = userData;
    m_Read = read;
    ReadHeader();
}

void ImageReader::ReadFromMemory(ImageReader& reader, const void* data, size_t size)
{
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("Image decoding failed: there are no bytes to read");
        reader.Fail();
        return;
    }
    reader.m_Memory.pointer = static_cast<const uint8_t*>(data);
    reader.m_Memory.remaining = size;
    // The block is a member of the reader, so its address stays good as long as the reader does.
    reader.Start(&reader.m_Memory, &ReadFromMemoryBlock);
}

size_t ImageReader::ReadFromMemoryBlock(void* userData, void* destination, size_t count)
{
    MemoryBlock* block = static_cast<MemoryBlock*>(userData);
    // With 10 bytes left and 4096 asked for, 10 are copied; the next call gives 0.
    const size_t copied = std::min(block->remaining, count);
    if (copied > 0)
        std::memcpy(destination, block->pointer, copied);
    block->pointer += copied;
    block->remaining -= copied;
    return copied;
}

void ImageReader::Fail()
{
    m_Failed = true;
    m_Width = 0;
    m_Height = 0;
}

bool ImageReader::RowsHoldPixels(void* pixels, int32_t rowBytes, uint32_t bytesPerPixel) const
{
    if (pixels == nullptr)
        return false;
    // Widened before negating, since the lowest int32_t has no positive counterpart. A row of 4
    // RGB24 pixels needs 12 bytes, met by 12 or -12.
    const uint64_t magnitude = rowBytes < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(rowBytes)) : static_cast<uint64_t>(rowBytes);
    return static_cast<uint64_t>(m_Width) * bytesPerPixel <= magnitude;
}

uint8_t* ImageReader::DestinationRow(void* pixels, int32_t rowBytes, bool flip, uint32_t fileRow) const
{
    const uint32_t row = flip ? m_Height - 1 - fileRow : fileRow;
    // Signed arithmetic lets negative row bytes step backwards from pixels.
    return static_cast<uint8_t*>(pixels) + static_cast<intptr_t>(row) * rowBytes;
}
} // namespace morix
