/*
 * Holds the out-of-line parts of the binary read: the count bound, typeless blocks, strings and
 * streaming info. Sizes go through ReadCount, so a refused one arrives here as 0.
 */
#include "Runtime/Serialization/BinaryReadTransfer.h"

#include "Runtime/Serialization/StreamingInfo.h"

namespace morix
{
// Example: 1000 elements of 8 bytes need 8000; with 500 left the count reads as 0.
template<bool kSwapBytes>
int32_t BasicBinaryReadTransfer<kSwapBytes>::CheckCountAgainstRange(int32_t count, size_t elementBytes)
{
    if (count == 0 || m_Reader.IsOutOfBounds())
        return 0;
    const uint64_t position = m_Reader.GetPosition();
    // A negative count becomes a need no range can hold, halved so that adding a position is
    // unlikely to wrap.
    const uint64_t needed = count < 0 ? UINT64_MAX / 2 : static_cast<uint64_t>(count) * elementBytes;
    // A position past the end counts as nothing left instead of wrapping.
    const uint64_t left = m_Reader.GetRangeEnd() > position ? m_Reader.GetRangeEnd() - position : 0;
    if (count < 0 || needed > left)
    {
        // Reports the corrupted file and stops the reader, as reading the elements would.
        m_Reader.CheckBounds(position, needed);
        return 0;
    }
    return count;
}

template<bool kSwapBytes>
void BasicBinaryReadTransfer<kSwapBytes>::TransferInt32(int32_t& value, const char*, TransferMetaFlags)
{
    TransferBasicData(value);
}

template<bool kSwapBytes>
void BasicBinaryReadTransfer<kSwapBytes>::TransferTypelessDataHeader(int32_t& size, const char*, TransferMetaFlags)
{
    size = ReadCount(1);
}

template<bool kSwapBytes>
void BasicBinaryReadTransfer<kSwapBytes>::TransferTypelessData(uint32_t size, void* buffer)
{
    if (buffer != nullptr)
        m_Reader.ReadLarge(buffer, size);
    else
        m_Reader.Skip(size);
    // Aligned on both paths, so skipping and reading end at the same position.
    m_Reader.Align();
}

template<bool kSwapBytes>
void BasicBinaryReadTransfer<kSwapBytes>::TransferString(String& data)
{
    const int32_t length = ReadCount(1);
    data.resize(static_cast<size_t>(length));
    if (data.length() != static_cast<size_t>(length))
    {
        // The storage could not be had (reported by the memory system): skip the characters.
        data.clear();
        // Keeps the cursor in step, so the fields after the string still read correctly.
        m_Reader.Skip(static_cast<size_t>(length));
    }
    else if (length != 0)
        m_Reader.ReadLarge(data.GetMutableData(), static_cast<size_t>(length));
    m_Reader.Align();
}

template<bool kSwapBytes>
void BasicBinaryReadTransfer<kSwapBytes>::TransferStreamingInfo(int32_t, const char*, StreamingInfo& info, void*, uint32_t)
{
    // The stored order is offset, size, path; the other arguments are unused.
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    TransferString(info.path);
}

// Matches the extern template declarations in the header.
template class BasicBinaryReadTransfer<false>;
template class BasicBinaryReadTransfer<true>;
} // namespace morix
