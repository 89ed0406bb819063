#include "Runtime/Files/Compression/Lz4Compression.h"

#include <lz4.h>

namespace morix
{
namespace
{
constexpr uint64_t kLz4MaxInputSize = 0x7E000000u;
// Sizes the library takes as int: compression refuses from this value on, decoding above.
constexpr uint64_t kLz4SizeLimit = 2147483647u;
} // namespace

uint64_t Lz4Compressor::GetMaxCompressedSize(uint64_t sourceSize) const
{
    // The count is taken as 32 bits, as the library's bound is.
    const uint32_t size = static_cast<uint32_t>(sourceSize);
    if (size > kLz4MaxInputSize)
        return 0;
    return uint64_t(size) + size / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t* destinationSize, int32_t) const
{
    if (destinationSize == nullptr || sourceSize >= kLz4SizeLimit || *destinationSize >= kLz4SizeLimit)
        return false;
    if ((source == nullptr && sourceSize != 0) || (destination == nullptr && *destinationSize != 0))
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                             static_cast<int>(sourceSize), static_cast<int>(*destinationSize));
    *destinationSize = written > 0 ? static_cast<uint64_t>(written) : 0;
    return written > 0;
}

bool Lz4Compressor::CreateStreamContext(void**, int32_t) const { return false; }
void Lz4Compressor::DestroyStreamContext(void*) const {}
bool Lz4Compressor::CompressStream(void*, const void*, uint64_t*, void*, uint64_t*, bool) const { return false; }

bool Lz4Decompressor::Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) const
{
    if (sourceSize == nullptr || destinationSize == nullptr || *sourceSize >= kLz4SizeLimit || *destinationSize >= kLz4SizeLimit)
        return false;
    if (source == nullptr || (destination == nullptr && *destinationSize != 0))
        return false;
    const int decoded = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                            static_cast<int>(*sourceSize), static_cast<int>(*destinationSize));
    // The library's negative error code must not reach an unsigned size.
    *destinationSize = decoded > 0 ? static_cast<uint64_t>(decoded) : 0;
    return decoded > 0;
}

bool Lz4Decompressor::CreateStreamContext(void**) const { return false; }
void Lz4Decompressor::DestroyStreamContext(void*) const {}
bool Lz4Decompressor::DecompressStream(void*, const void*, uint64_t*, void*, uint64_t*, bool) const { return false; }
} // namespace morix
