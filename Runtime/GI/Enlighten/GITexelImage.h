#pragma once
// GITexelImage: one 32-bit value per texel of a GI system, its chart map, read from the
// system's "ecm" file: int32 width, int32 height, then width x height values, row by row.
// A 16-byte record (memory label GI, 16-aligned) that owns its buffer.
//
// Threads: main thread.

#include <cstdint>

namespace Geo
{
class IGeoInputStream;
}

namespace morix
{
struct alignas(16) GITexelImage
{
    uint32_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // A record of width x height (a buffer, not initialised, when that is positive); null when
    // it cannot be allocated or the size is negative or past 32 bits of bytes.
    static GITexelImage* Create(int32_t width, int32_t height);
    static void Destroy(GITexelImage* image);
    // Width and height, then the values. An image of fewer than one texel is left as it is and
    // reads true. bytesLeft, the stream's bytes from where the read begins, bounds the values a
    // header may claim: both dimensions negative, and more values than the bytes hold, are
    // refused before anything is allocated.
    bool Read(Geo::IGeoInputStream& stream, uint64_t bytesLeft);
};
static_assert(sizeof(GITexelImage) == 16, "the texel image is a 16-byte record");
} // namespace morix
