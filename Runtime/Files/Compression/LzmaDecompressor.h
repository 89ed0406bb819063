#pragma once
// LZMA decoding behind the compression front end. A block starts with the 5 LZMA property
// bytes (lc/lp/pb and the little-endian dictionary size) and the raw LZMA data follows.
//
// Streamed decoding keeps its state in a heap context under the label "File" (the decoder
// state and a flag saying the header was taken and the decoder's tables allocated); the
// tables themselves come from LzmaAllocator, also under "File". Any thread; one thread at
// a time per context.

#include "Runtime/Files/Compression/Compression.h"

namespace morix
{
class LzmaDecompressor final : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    // Decodes until the destination is full or an end marker is met (no marker needed).
    // Input that runs out before either, a source shorter than the properties plus 5 bytes
    // and corrupt data give false with the sizes unchanged. On success the source size
    // counts the 5 property bytes.
    bool Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) const override;
    // Allocates a context when *context is null; otherwise frees the tables of the one
    // there so that the next call reads a new header.
    bool CreateStreamContext(void** context) const override;
    void DestroyStreamContext(void* context) const override;
    // The first call of a stream needs the 5 header bytes at the start of the source (fewer
    // gives false and leaves the context unstarted, so it can be repeated with more data)
    // and counts them as consumed. Decoding stops when the destination is full, the end
    // marker is met or the input runs out; finish asks that the stream end exactly at the
    // end of this destination. A decoder error gives false; reset or destroy the context
    // afterwards.
    bool DecompressStream(void* context, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize,
                          bool finish) const override;
    // For a stream whose decoded size is known (an archive block): the dictionary its
    // header asks for is allocated no larger than that size, never below the decoder's
    // minimum, so a damaged header cannot demand gigabytes. Matches never reach further
    // back than the bytes already decoded, so the smaller dictionary decodes the same.
    // Call after CreateStreamContext, which lifts the limit again; 0 means no limit.
    bool LimitStreamDictionary(void* context, uint64_t decodedSize) const;
};
} // namespace morix
