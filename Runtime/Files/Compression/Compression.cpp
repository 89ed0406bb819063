#include "Runtime/Files/Compression/Compression.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Compression/Lz4Compression.h"
#include "Runtime/Files/Compression/LzmaDecompressor.h"

namespace morix
{
Compressor::~Compressor() = default;
Decompressor::~Decompressor() = default;

namespace
{
template<class T>
T* NewCodec(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(T), 16);
    return memory != nullptr ? new (memory) T() : nullptr;
}
} // namespace

Compressor* CreateCompressor(int32_t type, MemoryLabel label)
{
    switch (type)
    {
        case kCompressionNone: return nullptr;
        case kCompressionLz4: return NewCodec<Lz4Compressor>(label);
        default: MORIX_LOG_ERROR("Compressing this format (%d) is not supported on this platform.", type); return nullptr;
    }
}

Decompressor* CreateDecompressor(int32_t type, MemoryLabel label)
{
    switch (type)
    {
        case kCompressionNone: return nullptr;
        case kCompressionLzma: return NewCodec<LzmaDecompressor>(label);
        case kCompressionLz4:
        case kCompressionLz4Variant: return NewCodec<Lz4Decompressor>(label);
        default: MORIX_LOG_ERROR("Decompressing this format (%d) is not supported on this platform.", type); return nullptr;
    }
}

void DestroyCompressor(Compressor* compressor, MemoryLabel label)
{
    if (compressor == nullptr)
        return;
    compressor->~Compressor();
    MORIX_FREE(label, compressor);
}

void DestroyDecompressor(Decompressor* decompressor, MemoryLabel label)
{
    if (decompressor == nullptr)
        return;
    decompressor->~Decompressor();
    MORIX_FREE(label, decompressor);
}
} // namespace morix
