// The file and URL byte readers over a fixed buffer (a file of it, and a finished download of
// it) with hostile (offset, size, position, count) sequences: every answer must equal the
// min() arithmetic of an in-target model and every byte read must be the buffer's own, with no
// access out of range.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"

namespace
{
using namespace morix;

constexpr uint64_t kBufferSize = 4096;
uint8_t s_Buffer[kBufferSize];
std::string s_Path;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void InitializeLayers(int argc, const char* const* argv) { InitializeMonoLayer(argc, argv); }

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint64_t Take(int bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | (at < size ? data[at++] : 0);
        return value;
    }
    bool Done() const { return at >= size; }
};

// A value near the edges as often as in the middle: small, around the buffer, or huge.
uint64_t Shape(uint64_t raw)
{
    switch (raw & 3)
    {
        case 0: return (raw >> 2) & 63;
        case 1: return kBufferSize - 32 + ((raw >> 2) & 63);
        case 2: return (raw >> 2) & (kBufferSize - 1);
        default: return ~uint64_t(0) - ((raw >> 2) & 63);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    for (uint64_t i = 0; i < kBufferSize; ++i)
        s_Buffer[i] = static_cast<uint8_t>((i * 167u) ^ (i >> 7));
    char pattern[] = "/tmp/video_byte_reader_fuzz_XXXXXX";
    const int descriptor = mkstemp(pattern);
    Check(descriptor >= 0);
    Check(write(descriptor, s_Buffer, kBufferSize) == static_cast<ssize_t>(kBufferSize));
    close(descriptor);
    s_Path = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input{data, size};
    const bool url = (input.Take(1) & 1) != 0;
    const uint64_t offset = Shape(input.Take(2));
    const uint64_t rangeSize = Shape(input.Take(2));
    VideoMediaFileReader file;
    VideoMediaUrlReader download;
    VideoMediaByteReader& reader = url ? static_cast<VideoMediaByteReader&>(download) : file;
    // The model's range: where it starts in the buffer and how many bytes it spans.
    uint64_t start = 0, span = 0;
    bool opens = false;
    if (url)
    {
        VideoUrlDownload finished;
        finished.finished = true;
        finished.httpStatus = 200;
        finished.body.assign(s_Buffer, s_Buffer + kBufferSize);
        start = std::min(offset, kBufferSize);
        span = rangeSize == 0 ? kBufferSize - start : std::min(rangeSize, kBufferSize - start);
        opens = span > 0;
        Check(download.TakeDownload(finished, offset, rangeSize) == opens);
    }
    else
    {
        opens = offset <= kBufferSize;
        start = offset;
        span = opens ? (rangeSize == 0 ? kBufferSize - offset : rangeSize) : 0;
        Check(file.Open(s_Path.c_str(), offset, rangeSize) == opens);
    }
    Check(reader.GetSize() == (opens ? span : 0));
    uint8_t out[256];
    for (int step = 0; step < 32 && !input.Done(); ++step)
    {
        const uint64_t position = Shape(input.Take(2));
        const uint64_t count = input.Take(1);
        std::memset(out, 0xAB, sizeof(out));
        const uint64_t read = reader.ReadAt(position, count, out);
        // What the bytes there are allow: the range's size for both, the file's end for a
        // stored range larger than the file.
        uint64_t expected = 0;
        if (opens && position < span)
        {
            expected = std::min(count, span - position);
            if (!url)
                expected = position >= kBufferSize - start ? 0 : std::min(expected, kBufferSize - start - position);
        }
        Check(read == expected);
        Check(read <= sizeof(out));
        if (read > 0)
            Check(std::memcmp(out, s_Buffer + start + position, read) == 0);
    }
    return 0;
}
