#pragma once
// StringBuilder: a text assembled from many small pieces without moving what is already
// written. The text lives in a list of chunks of a fixed size (512 bytes unless the builder is
// made with another), each {data, used, capacity}; Append copies into the last chunk and opens
// a new one whenever that one is full, so a piece may span chunks. ToString copies the whole
// text into one contiguous String.
//
//     StringBuilder text;
//     text.Append("const int count = ");
//     text.AppendUInt(count);
//     String source = text.ToString();
//
// The chunks take the builder's memory label ("TempAlloc" by default: a builder belongs to the
// thread that made it and should not outlive the function that uses it). A builder is used by
// one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class StringBuilder
{
public:
    static constexpr size_t kDefaultChunkSize = 512;

    // A chunk size of 0 is taken as the default.
    explicit StringBuilder(size_t chunkSize = kDefaultChunkSize, MemoryLabel label = kMemTempAlloc);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // A null text appends nothing.
    void Append(const char* text);
    void Append(const char* characters, size_t count);
    void AppendUInt(uint64_t value);
    void AppendInt(int64_t value);

    size_t GetLength() const { return m_Length; }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    size_t GetChunkSize() const { return m_ChunkSize; }
    // The text in one piece, under the given label.
    String ToString(MemoryLabel label = kMemString) const;
    // Frees every chunk; the builder starts again empty.
    void Clear();

private:
    struct Chunk
    {
        char* data;
        size_t used;
        size_t capacity;
    };

    dynamic_array<Chunk> m_Chunks;
    size_t m_ChunkSize;
    MemoryLabel m_Label;
    size_t m_Length = 0;
};
} // namespace morix
