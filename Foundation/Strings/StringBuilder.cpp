/*
 * Collects text in fixed-size chunks and joins them on request. Numbers become characters first
 * and go through the same counted Append as plain text, which alone adds chunks and advances the
 * running length. ToString relies on that length to size its result before copying the chunks in
 * order.
 */
#include "Foundation/Strings/StringBuilder.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
// A size of zero must not get through: chunks without room would keep Append looping without
// taking a byte.
StringBuilder::StringBuilder(size_t chunkSize, MemoryLabel label)
    : m_Chunks(label)
    , m_ChunkSize(chunkSize == 0 ? kDefaultChunkSize : chunkSize)
    , m_Label(label)
{
}

StringBuilder::~StringBuilder() { Clear(); }

void StringBuilder::Clear()
{
    // Chunk holds a bare pointer, so clearing the array alone would leak the buffers.
    for (Chunk& chunk : m_Chunks)
        MORIX_FREE(m_Label, chunk.data);
    m_Chunks.clear();
    m_Length = 0;
}

void StringBuilder::Append(const char* text)
{
    if (text != nullptr)
        Append(text, std::strlen(text));
}

void StringBuilder::Append(const char* characters, size_t count)
{
    if (characters == nullptr)
        return;
    while (count != 0)
    {
        if (m_Chunks.empty() || m_Chunks.back().used == m_Chunks.back().capacity)
        {
            char* data = static_cast<char*>(MORIX_MALLOC(m_Label, m_ChunkSize));
            if (data == nullptr)
                return;
            m_Chunks.push_back(Chunk{data, 0, m_ChunkSize});
        }
        Chunk& last = m_Chunks.back();
        const size_t room = last.capacity - last.used;
        // With chunks of 4, "abcdef" puts 4 characters in the first and 2 in the next.
        const size_t taken = count < room ? count : room;
        std::memcpy(last.data + last.used, characters, taken);
        last.used += taken;
        m_Length += taken;
        characters += taken;
        count -= taken;
    }
}

void StringBuilder::AppendUInt(uint64_t value)
{
    // Digits from the lowest, written backwards into a buffer of the longest value's size.
    char digits[20];
    size_t at = sizeof(digits);
    // The body runs before the test, so 0 still yields one digit.
    do
    {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Append(digits + at, sizeof(digits) - at);
}

void StringBuilder::AppendInt(int64_t value)
{
    if (value < 0)
    {
        Append("-", 1);
        // The magnitude in unsigned arithmetic, so the most negative value has one too.
        AppendUInt(0u - uint64_t(value));
        return;
    }
    AppendUInt(uint64_t(value));
}

String StringBuilder::ToString(MemoryLabel label) const
{
    String text(label);
    // Reserving the full length first spares the appends below from regrowing the buffer.
    text.Reserve(m_Length);
    for (const Chunk& chunk : m_Chunks)
        text.Append(chunk.data, chunk.used);
    return text;
}
} // namespace morix
