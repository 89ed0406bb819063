// CPU decoding, resampling and mip generation of images against their peers: the BPTC decoders
// against Pillow's C decoders (python3-pil, timed inside a child process on the same blocks), DXT
// decoding against libsquish, the mode-3 resample against stb_image_resize called directly with
// the same filter, 2D mip chains against libyuv's box halving level by level, and a small
// rectangle read of a large DXT5 image against decoding the whole image.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <libyuv/scale_argb.h>
#include <squish.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsFormats/Formats/BC6HBC7Decoding.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Builds deterministic compressed blocks or pixels from fixed seeds and feeds the same bytes to
// the engine and to its peer. Most pairs run in process, with the input prepared ahead of the loop
// and the output buffer reused. The BPTC peer works differently: the blocks are wrapped in a DDS
// file, a Python child process decodes that file and prints a mean time, and the benchmark reports
// this number as manual time. The last pair compares a small read with a full decode, both done by
// the engine.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    // Appended rather than zero-filled and overwritten: GCC's bounds check cannot follow the
    // fill when the count may be 0 and warns of it.
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The seed doubles as the generator's state; since it is passed by value, equal arguments
        // give equal bytes.
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return bytes;
}

// Random BPTC blocks whose mode bits are valid (BC7: one of the eight modes; BC6H: one of the
// fourteen codes), so that both sides decode real blocks.
std::vector<uint8_t> BPTCBlocks(int side, bool bc6h)
{
    // One 16-byte block per 4 x 4 pixels, so side has to be a multiple of 4. A side of 1024 gives
    // 65536 blocks, or 1 MiB.
    std::vector<uint8_t> blocks = RandomBytes(size_t(side / 4) * (side / 4) * 16, bc6h ? 61 : 71);
    static const uint8_t kBC6HCodes[14] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
    for (size_t b = 0; b < blocks.size(); b += 16)
    {
        // Counting blocks rather than drawing modes at random spreads the modes evenly over the
        // image.
        const size_t serial = b / 16;
        if (bc6h)
        {
            const uint8_t code = kBC6HCodes[serial % 14];
            // The first two codes occupy two bits and the others five, so just those bits are
            // replaced. Byte 0xB7 with code 0x0A becomes 0xA0 | 0x0A = 0xAA.
            const uint8_t mask = code < 2 ? 0x03 : 0x1F;
            blocks[b] = static_cast<uint8_t>((blocks[b] & ~mask) | code);
        }
        else
        {
            const int mode = static_cast<int>(serial % 8);
            // A BC7 mode is the position of the lowest set bit. The shifts clear bits 0 to mode,
            // then bit mode is set: 0xB7 with mode 2 becomes 0xB0 | 0x04 = 0xB4. For mode 7 the
            // whole byte is cleared first, leaving 0x80.
            blocks[b] = static_cast<uint8_t>(((blocks[b] >> (mode + 1)) << (mode + 1)) | (1 << mode));
        }
    }
    return blocks;
}

void DecodeBC7Morix(benchmark::State& state)
{
    const int side = 1024;
    const std::vector<uint8_t> blocks = BPTCBlocks(side, false);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (auto _ : state)
    {
        // The first two arguments count blocks, 256 each way, not pixels.
        DecodeBC7Image(side / 4, side / 4, side, blocks.data(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void DecodeBC6HMorix(benchmark::State& state)
{
    const int side = 1024;
    const std::vector<uint8_t> blocks = BPTCBlocks(side, true);
    // Four half floats per pixel make 8 bytes, twice the BC7 output.
    std::vector<uint8_t> pixels(size_t(side) * side * 8);
    for (auto _ : state)
    {
        DecodeBC6HImage(side / 4, side / 4, side, blocks.data(), pixels.data(), kTexFormatRGBAHalf);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// A DDS file of the blocks with a DX10 header naming the DXGI format.
std::vector<uint8_t> DDSFile(const std::vector<uint8_t>& blocks, int side, uint32_t dxgiFormat)
{
    // 4 bytes of magic, the 124-byte header and the 20-byte DX10 extension. The initialiser zeroes
    // the rest, so fields not written below stay 0.
    uint8_t header[4 + 124 + 20] = {'D', 'D', 'S', ' '};
    const uint32_t fields[7] = {124, 0x1007, uint32_t(side), uint32_t(side), uint32_t(side) * 4, 0, 1};
    // The integers are copied in host byte order; DDS is little-endian, so the file is right on
    // little-endian machines.
    std::memcpy(header + 4, fields, sizeof(fields));
    const uint32_t pixelFormat[2] = {32, 4};
    std::memcpy(header + 4 + 72, pixelFormat, 8);
    // This code in the pixel format tells a reader that the DX10 extension follows at offset 128
    // and holds the real format.
    std::memcpy(header + 4 + 80, "DX10", 4);
    const uint32_t caps = 0x1000;
    std::memcpy(header + 4 + 104, &caps, 4);
    const uint32_t dx10[5] = {dxgiFormat, 3, 0, 1, 0};
    std::memcpy(header + 128, dx10, 20);
    std::vector<uint8_t> file(header, header + sizeof(header));
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

// Pillow's decoder timed in a child process: the mean seconds of one decode, or 0 when Pillow
// cannot be run.
double PillowDecodeSeconds(const std::vector<uint8_t>& file, int repetitions)
{
    // A writable array, because mkstemp replaces the X characters in place; afterwards it holds
    // the real file name.
    char path[] = "/tmp/morix-bptc-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return 0;
    // A short write counts as failure, so a truncated file is not handed to the decoder.
    const bool written = write(descriptor, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    close(descriptor);
    double seconds = 0;
    if (written)
    {
        // Image.open is lazy and load() does the decoding. One load before the timer starts keeps
        // first-use costs out of the mean, though each timed pass still opens and reads the file.
        // Error output is discarded, so a failed run shows up as a missing number.
        const std::string command = "/usr/bin/python3 -c \"import sys, time\nfrom PIL import Image\nImage.open(sys.argv[1]).load()\n"
                                    "start = time.perf_counter()\nfor _ in range(int(sys.argv[2])): Image.open(sys.argv[1]).load()\n"
                                    "print((time.perf_counter() - start) / int(sys.argv[2]))\" " +
                                    std::string(path) + " " + std::to_string(repetitions) + " 2>/dev/null";
        if (FILE* child = popen(command.c_str(), "r"))
        {
            // Without a parsable number the result is 0, which the caller takes as failure.
            if (std::fscanf(child, "%lf", &seconds) != 1)
                seconds = 0;
            pclose(child);
        }
    }
    // pclose has waited for the child by now, so the file is no longer needed; it is removed even
    // when the write failed.
    unlink(path);
    return seconds;
}

void DecodeBPTCPeer(benchmark::State& state, bool bc6h)
{
    const int side = 1024;
    // The child runs once, before the loop, and averages 10 decodes. 95 and 98 are the DXGI
    // numbers for BC6H and BC7.
    const double seconds = PillowDecodeSeconds(DDSFile(BPTCBlocks(side, bc6h), side, bc6h ? 95 : 98), 10);
    if (seconds <= 0)
    {
        state.SkipWithError("python3-pil could not be run");
        return;
    }
    // Nothing is decoded here: each iteration reports the same mean, which counts because the rows
    // are registered with UseManualTime.
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void DecodeDXTMorix(benchmark::State& state, TextureFormat format)
{
    const int side = 2048;
    const std::vector<uint8_t> blocks = RandomBytes(GetImageByteSize(side, side, format), 7);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (auto _ : state)
    {
        DecompressTextureImage(format, kTexFormatRGBA32, side, side, blocks.data(), side, side, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void DecodeDXTPeer(benchmark::State& state, TextureFormat format)
{
    const int side = 2048;
    const std::vector<uint8_t> blocks = RandomBytes(GetImageByteSize(side, side, format), 7);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (auto _ : state)
    {
        // Anything but DXT1 is decoded as DXT5, so registering another format here would need a
        // further case.
        squish::DecompressImage(pixels.data(), side, side, blocks.data(), format == kTexFormatDXT1 ? squish::kDxt1 : squish::kDxt5);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void ResampleMorix(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomBytes(size_t(2048) * 2048 * 4, 3);
    std::vector<uint8_t> destination(size_t(1024) * 1024 * 4);
    ImageBuffer in, out;
    in.InitView(2048, 2048, 2048 * 4, kTexFormatRGBA32, source.data());
    out.InitView(1024, 1024, 1024 * 4, kTexFormatRGBA32, destination.data());
    for (auto _ : state)
    {
        ImageBuffer::Blit(in, out, kBlitModeResample);
        benchmark::DoNotOptimize(destination.data());
    }
}

void ResamplePeer(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomBytes(size_t(2048) * 2048 * 4, 3);
    std::vector<uint8_t> destination(size_t(1024) * 1024 * 4);
    for (auto _ : state)
    {
        // 4 channels with alpha at index 3. The premultiplied flag keeps the filter from weighting
        // colours by alpha, and the linear colour space avoids a gamma conversion.
        stbir_resize_uint8_generic(source.data(), 2048, 2048, 2048 * 4, destination.data(), 1024, 1024, 1024 * 4, 4, 3,
                                   STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR,
                                   nullptr);
        benchmark::DoNotOptimize(destination.data());
    }
}

void MipChainMorix(benchmark::State& state)
{
    std::vector<uint8_t> chain(CalculateFullMipChainSize(2048, 2048, kTexFormatRGBA32));
    const std::vector<uint8_t> top = RandomBytes(size_t(2048) * 2048 * 4, 5);
    // The top level is filled once; the timed loop derives the smaller levels from it.
    std::memcpy(chain.data(), top.data(), top.size());
    for (auto _ : state)
    {
        CreateMipMaps(chain.data(), 2048, 2048, 1, kTexFormatRGBA32);
        benchmark::DoNotOptimize(chain.data());
    }
}

void MipChainPeer(benchmark::State& state)
{
    std::vector<uint8_t> chain(CalculateFullMipChainSize(2048, 2048, kTexFormatRGBA32));
    const std::vector<uint8_t> top = RandomBytes(size_t(2048) * 2048 * 4, 5);
    std::memcpy(chain.data(), top.data(), top.size());
    for (auto _ : state)
    {
        uint8_t* level = chain.data();
        // 11 halvings, from 2048 down to a last output of 1 x 1.
        for (int side = 2048; side > 1; side /= 2)
        {
            // Levels lie back to back, so the next one starts right after this one's side * side *
            // 4 bytes: 16 MiB in for the first step.
            uint8_t* next = level + size_t(side) * side * 4;
            // The destination stride side * 2 is (side / 2) * 4 bytes.
            libyuv::ARGBScale(level, side * 4, side, side, next, side * 2, side / 2, side / 2, libyuv::kFilterBox);
            level = next;
        }
        benchmark::DoNotOptimize(chain.data());
    }
}

void RegionReadMorix(benchmark::State& state)
{
    const int side = 4096;
    const std::vector<uint8_t> blocks = RandomBytes(GetImageByteSize(side, side, kTexFormatDXT5), 11);
    std::vector<ColorRGBA32> out(64 * 64);
    for (auto _ : state)
    {
        // The rectangle starts on a block corner (1000 / 4 = 250, 2000 / 4 = 500) and covers 16 x
        // 16 = 256 of the image's 1048576 blocks.
        GetImagePixels32(blocks.data(), side, side, kTexFormatDXT5, 1000, 2000, 64, 64, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void RegionReadPeer(benchmark::State& state)
{
    const int side = 4096;
    const std::vector<uint8_t> blocks = RandomBytes(GetImageByteSize(side, side, kTexFormatDXT5), 11);
    // The whole decoded image takes 64 MiB, against 4096 pixels in the region read.
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (auto _ : state)
    {
        DecompressTextureImage(kTexFormatDXT5, kTexFormatRGBA32, side, side, blocks.data(), side, side, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
} // namespace

// Wall time, to match the peer, whose perf_counter also measures wall time.
BENCHMARK(DecodeBC7Morix)->Name("DecodeBC7Image1024/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
// The iteration count is set explicitly because the reported time is a constant, so letting the
// library add iterations would refine nothing.
BENCHMARK_CAPTURE(DecodeBPTCPeer, BC7, false)
    ->Name("DecodeBC7Image1024/Peer")
    ->UseManualTime()
    ->Iterations(morix::bench::Runs(10))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBC6HMorix)->Name("DecodeBC6HImage1024/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBPTCPeer, BC6H, true)
    ->Name("DecodeBC6HImage1024/Peer")
    ->UseManualTime()
    ->Iterations(morix::bench::Runs(10))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeDXTMorix, DXT1, kTexFormatDXT1)->Name("DecodeDXT1Image2048/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeDXTPeer, DXT1, kTexFormatDXT1)->Name("DecodeDXT1Image2048/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeDXTMorix, DXT5, kTexFormatDXT5)->Name("DecodeDXT5Image2048/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeDXTPeer, DXT5, kTexFormatDXT5)->Name("DecodeDXT5Image2048/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ResampleMorix)->Name("ResampleRGBA32From2048To1024/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ResamplePeer)->Name("ResampleRGBA32From2048To1024/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MipChainMorix)->Name("CreateMipMapsRGBA32From2048/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MipChainPeer)->Name("CreateMipMapsRGBA32From2048/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(RegionReadMorix)->Name("DXT5Read64x64Of4096/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(RegionReadPeer)->Name("DXT5Read64x64Of4096/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
