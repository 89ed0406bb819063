#pragma once
// LZ4 block compression and safe block decoding behind the compression front end. Neither
// offers stream operations: their stream calls answer false. Buffers belong to the caller;
// nothing is copied or allocated. Any thread.

#include "Runtime/Files/Compression/Compression.h"

namespace morix
{
class Lz4Compressor final : public Compressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    // n + n / 255 + 16 for n up to 0x7E000000, 0 above.
    uint64_t GetMaxCompressedSize(uint64_t sourceSize) const override;
    // Refuses sizes of 2^31 - 1 or more. The output is bounded by the destination capacity:
    // a result that does not fit gives false with a destination size of 0. The level is
    // not used.
    bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t* destinationSize, int32_t level) const override;
    bool CreateStreamContext(void** context, int32_t level) const override;
    void DestroyStreamContext(void* context) const override;
    bool CompressStream(void* context, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize,
                        bool finish) const override;
};

// Serves both LZ4 kinds and always reports kCompressionLz4.
class Lz4Decompressor final : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    // The whole source is one block and counts as consumed. A corrupt block, one that does
    // not fit the destination and one that decodes to nothing give false with a
    // destination size of 0.
    bool Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) const override;
    bool CreateStreamContext(void** context) const override;
    void DestroyStreamContext(void* context) const override;
    bool DecompressStream(void* context, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize,
                          bool finish) const override;
};
} // namespace morix
