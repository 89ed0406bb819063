#pragma once
// The header of a block taken whole from the system: the 8 bytes before the address hold
// (size << 1) | padding flag; when the block had to be shifted for its alignment, the
// padding before the header is filled with 0xAA and its 32-bit length sits 12 bytes
// before the address. The raw block is size + alignment + 7 bytes, 16-byte aligned.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morix
{
namespace LargeBlockHeader
{
constexpr unsigned char kPaddingByte = 0xAA;

inline size_t RawSize(size_t size, size_t alignment) { return size + alignment + 7; }

// Lays the header into a raw block and returns the address handed out.
inline void* Write(void* raw, size_t size, size_t alignment)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t address = (start + 8 + alignment - 1) & ~(uintptr_t(alignment) - 1);
    const size_t padding = address - 8 - start;
    uint64_t header = uint64_t(size) << 1;
    if (padding != 0)
    {
        std::memset(raw, kPaddingByte, padding);
        const uint32_t length = static_cast<uint32_t>(padding);
        std::memcpy(reinterpret_cast<void*>(address - 12), &length, sizeof(length));
        header |= 1;
    }
    std::memcpy(reinterpret_cast<void*>(address - 8), &header, sizeof(header));
    return reinterpret_cast<void*>(address);
}

inline uint64_t ReadHeader(const void* address)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(address) - 8, sizeof(header));
    return header;
}

inline size_t Size(const void* address) { return static_cast<size_t>(ReadHeader(address) >> 1); }

inline size_t Padding(const void* address)
{
    if ((ReadHeader(address) & 1) == 0)
        return 0;
    uint32_t length;
    std::memcpy(&length, static_cast<const char*>(address) - 12, sizeof(length));
    return length;
}

inline void* Raw(void* address) { return static_cast<char*>(address) - 8 - Padding(address); }
} // namespace LargeBlockHeader
} // namespace morix
