/*
 * Serves reads of a file from a one-page window when the page around the position can hold them,
 * and otherwise streams them into the caller's memory. The position is kept here and handed to the
 * file with each read, so moving it touches no file state. A page that comes back short also tells
 * the file's length, which the length queries then return without asking the file.
 */
#include "Runtime/GI/Enlighten/GIFileInputStream.h"

#include <cstring>

#include "Runtime/Files/VfsFile.h"

namespace morix
{
GIFileInputStream::GIFileInputStream(VfsFile& file) : m_File(file) {}

GIFileInputStream::~GIFileInputStream() = default;

uint64_t GIFileInputStream::GetLength()
{
    if (!m_LengthKnown)
    {
        m_Length = m_File.Size();
        m_LengthKnown = true;
    }
    return m_Length;
}

uint64_t GIFileInputStream::GetBytesLeft()
{
    const uint64_t position = static_cast<uint64_t>(m_Position);
    const uint64_t length = GetLength();
    return position < length ? length - position : 0;
}

bool GIFileInputStream::SetPosition(int64_t position)
{
    // A position past the end is accepted; the flags and the window stay as they are, since each
    // read checks the window anew.
    if (position < 0)
        return false;
    m_Position = position;
    return true;
}

size_t GIFileInputStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    // Without this test the size below could wrap to a small number.
    if (count > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t size = static_cast<uint64_t>(elementSize) * count;
    const uint64_t position = static_cast<uint64_t>(m_Position);
    const auto insideWindow = [&] { return position >= m_WindowStart && position + size <= m_WindowStart + m_WindowLength; };
    if (!insideWindow())
    {
        // 16 bytes at 5,000 fit the page from 4,096 to 8,192 and load it; 4 bytes at 8,190 cross
        // its end and bypass the window.
        const uint64_t page = position & ~(kWindowBytes - 1);
        if (page + kWindowBytes >= position + size)
        {
            uint64_t delivered = 0;
            if (!m_File.ReadAt(page, kWindowBytes, m_Window, &delivered))
            {
                m_WindowLength = 0;
                m_Ok = false;
                return 0;
            }
            m_WindowStart = page;
            m_WindowLength = delivered;
            // A page the file does not fill ends the file.
            if (delivered < kWindowBytes && !m_LengthKnown)
            {
                m_Length = page + delivered;
                m_LengthKnown = true;
            }
        }
    }
    if (insideWindow())
    {
        memcpy(destination, m_Window + (position - m_WindowStart), size);
        m_Position += static_cast<int64_t>(size);
        return count;
    }

    // Straight into the destination, piece by piece; a piece that delivers nothing ends it.
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t arrived = 0;
    while (arrived < size)
    {
        const uint64_t piece = size - arrived < kLargestPiece ? size - arrived : kLargestPiece;
        uint64_t delivered = 0;
        m_File.ReadAt(static_cast<uint64_t>(m_Position), piece, out + arrived, &delivered);
        if (delivered == 0)
        {
            m_Ok = false;
            break;
        }
        if (delivered > piece)
            delivered = piece;
        arrived += delivered;
        m_Position += static_cast<int64_t>(delivered);
    }
    if (arrived < size)
        m_Eof = true;
    // Bytes of an incomplete last element moved the position but are not counted: 10 bytes of
    // 4-byte elements return 2.
    return static_cast<size_t>(arrived / elementSize);
}
} // namespace morix
