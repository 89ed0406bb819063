#pragma once
// The one front end through which archive blocks and other stored data are compressed and
// decompressed. A caller asks a factory for a compressor or decompressor by its
// CompressionType number, uses it through the fixed virtual interface below and destroys it
// with DestroyCompressor / DestroyDecompressor under the label it gave the factory.
//
// Sizes passed by pointer are in/out: on entry the bytes available (source) or the capacity
// (destination), on a successful return the bytes consumed or produced. Only LZ4 can be
// produced here; LZ4 (both kinds) and LZMA can be read.
//
// The objects hold no state between calls outside a stream context, so one object may serve
// several streams at once as long as no two threads share a context. The factories may be
// called from any thread.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
// The same numbers sit in the low 6 bits of archive block and header flags.
enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    // LZ4 block data under a second number: decoded exactly as kCompressionLz4, never written.
    kCompressionLz4Variant = 3,
};

class Compressor
{
public:
    virtual ~Compressor();
    virtual CompressionType GetCompressionType() const = 0;
    // Worst-case output size for a source of that many bytes; 0 when the source is too large.
    virtual uint64_t GetMaxCompressedSize(uint64_t sourceSize) const = 0;
    // Compresses the whole buffer in one call.
    virtual bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t* destinationSize, int32_t level) const = 0;
    virtual bool CreateStreamContext(void** context, int32_t level) const = 0;
    virtual void DestroyStreamContext(void* context) const = 0;
    // source is null when no input is left.
    virtual bool CompressStream(void* context, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize,
                                bool finish) const = 0;
};

class Decompressor
{
public:
    virtual ~Decompressor();
    virtual CompressionType GetCompressionType() const = 0;
    // Decodes a whole block in one call.
    virtual bool Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) const = 0;
    // Creates a context into *context when it is null, else resets the one there.
    virtual bool CreateStreamContext(void** context) const = 0;
    virtual void DestroyStreamContext(void* context) const = 0;
    virtual bool DecompressStream(void* context, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize,
                                  bool finish) const = 0;
};

// Null for kCompressionNone without a message; null and a logged error for a type that
// cannot be produced here.
Compressor* CreateCompressor(int32_t type, MemoryLabel label);
Decompressor* CreateDecompressor(int32_t type, MemoryLabel label);
// Run the destructor and free under the label given to the factory; null does nothing.
void DestroyCompressor(Compressor* compressor, MemoryLabel label);
void DestroyDecompressor(Decompressor* decompressor, MemoryLabel label);
} // namespace morix
