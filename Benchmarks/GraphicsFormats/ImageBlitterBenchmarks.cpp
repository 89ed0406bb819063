// The blitter's row converters and its bilinear scaler against libyuv doing the same byte
// shuffles and the same scale (libyuv rounds differently, so the scale is a speed peer only),
// and an equal-format blit against memcpy, its physical limit.

#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Runs whole-image conversions, a scale and a plain copy on square images, with the engine and its
// peer working on equally sized buffers. Pixels produces the same bytes on each call, so both
// sides of a pair read identical input. The engine side wraps its vectors with View and passes the
// views to BlitImage; the peer side passes raw pointers and strides. Buffers and views are made
// before the loop, so allocation and page filling of the source are not timed.
constexpr int kSide = 2048;
// About two thirds of 2048 (2048 / 1365 is roughly 1.5004), so sample positions fall between
// source pixels and the filter has to blend.
constexpr int kScaledSide = 1365;

std::vector<uint8_t> Pixels(size_t bytes)
{
    std::vector<uint8_t> pixels(bytes);
    uint32_t state = 54;
    for (uint8_t& byte : pixels)
    {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32 by definition.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

// The image points into the vector without owning it, so the vector has to outlive the view and
// must not be resized meanwhile. Rows are tightly packed: 2048 RGBA32 pixels give a stride of 8192
// bytes.
ImageBuffer View(std::vector<uint8_t>& pixels, int side, TextureFormat format)
{
    ImageBuffer image;
    image.InitView(side, side, side * GetPixelLayout(format).bytesPerPixel, format, pixels.data());
    return image;
}

void ConvertMorix(benchmark::State& state, TextureFormat from, TextureFormat to)
{
    std::vector<uint8_t> source = Pixels(size_t(kSide) * kSide * GetPixelLayout(from).bytesPerPixel);
    std::vector<uint8_t> destination(size_t(kSide) * kSide * GetPixelLayout(to).bytesPerPixel);
    const ImageBuffer in = View(source, kSide, from);
    const ImageBuffer out = View(destination, kSide, to);
    for (auto _ : state)
    {
        BlitImage(in, out, kBlitModeCopy);
        benchmark::DoNotOptimize(destination.data());
    }
    // The rate counts source bytes, as in ConvertPeer. An RGB24 source is 12 MiB and a 4-byte one
    // 16 MiB, so rates compare within a pair rather than between different source formats.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

using LibyuvConvert = int (*)(const uint8_t*, int, uint8_t*, int, int, int);

// fromBytes and toBytes set both the buffer sizes and the strides, and nothing checks them against
// the converter. A value too small for the function passed would let it run past the end of a
// buffer.
void ConvertPeer(benchmark::State& state, LibyuvConvert convert, int fromBytes, int toBytes)
{
    std::vector<uint8_t> source = Pixels(size_t(kSide) * kSide * fromBytes);
    std::vector<uint8_t> destination(size_t(kSide) * kSide * toBytes);
    for (auto _ : state)
    {
        // Argument order is source, source stride, destination, destination stride, width, height;
        // strides are in bytes.
        convert(source.data(), kSide * fromBytes, destination.data(), kSide * toBytes, kSide, kSide);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BilinearScaleMorix(benchmark::State& state)
{
    std::vector<uint8_t> source = Pixels(size_t(kSide) * kSide * 4);
    std::vector<uint8_t> destination(size_t(kScaledSide) * kScaledSide * 4);
    const ImageBuffer in = View(source, kSide, kTexFormatARGB32);
    const ImageBuffer out = View(destination, kScaledSide, kTexFormatARGB32);
    for (auto _ : state)
    {
        BlitImage(in, out, kBlitModeBilinear);
        benchmark::DoNotOptimize(destination.data());
    }
}

void BilinearScalePeer(benchmark::State& state)
{
    std::vector<uint8_t> source = Pixels(size_t(kSide) * kSide * 4);
    std::vector<uint8_t> destination(size_t(kScaledSide) * kScaledSide * 4);
    for (auto _ : state)
    {
        // Source and destination strides differ: 8192 bytes against 1365 * 4 = 5460.
        libyuv::ARGBScale(source.data(), kSide * 4, kSide, kSide, destination.data(), kScaledSide * 4, kScaledSide, kScaledSide,
                          libyuv::kFilterBilinear);
        benchmark::DoNotOptimize(destination.data());
    }
}

// 16 MiB of RGBA32 pixels.
void EqualFormatMorix(benchmark::State& state)
{
    std::vector<uint8_t> source = Pixels(size_t(kSide) * kSide * 4);
    std::vector<uint8_t> destination(source.size());
    const ImageBuffer in = View(source, kSide, kTexFormatRGBA32);
    const ImageBuffer out = View(destination, kSide, kTexFormatRGBA32);
    for (auto _ : state)
    {
        BlitImage(in, out, kBlitModeCopy);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void EqualFormatPeer(benchmark::State& state)
{
    std::vector<uint8_t> source = Pixels(size_t(kSide) * kSide * 4);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        // Both images are tightly packed, so one copy covers all rows without stepping over
        // padding.
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
} // namespace

// libyuv names layouts by their little-endian words: its ARGB is B, G, R, A in memory. Each pair
// below is the same kind of shuffle: a word rotate, a byte reversal, a dropped byte.
BENCHMARK_CAPTURE(ConvertMorix, ARGB32ToRGBA32, kTexFormatARGB32, kTexFormatRGBA32)
    ->Name("BlitARGB32ToRGBA32/Morix")
    ->Unit(benchmark::kMillisecond);
// In memory this turns B, G, R, A into A, B, G, R, a rotation by one byte like the engine's A, R,
// G, B to R, G, B, A.
BENCHMARK_CAPTURE(ConvertPeer, ARGBToRGBA, &libyuv::ARGBToRGBA, 4, 4)->Name("BlitARGB32ToRGBA32/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertMorix, RGBA32ToARGB32, kTexFormatRGBA32, kTexFormatARGB32)
    ->Name("BlitRGBA32ToARGB32/Morix")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPeer, RGBAToARGB, &libyuv::RGBAToARGB, 4, 4)->Name("BlitRGBA32ToARGB32/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertMorix, ARGB32ToBGRA32, kTexFormatARGB32, kTexFormatBGRA32)
    ->Name("BlitARGB32ToBGRA32/Morix")
    ->Unit(benchmark::kMillisecond);
// A full reversal on both sides: B, G, R, A to A, R, G, B here, and the opposite direction in the
// engine's row.
BENCHMARK_CAPTURE(ConvertPeer, ARGBToBGRA, &libyuv::ARGBToBGRA, 4, 4)->Name("BlitARGB32ToBGRA32/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertMorix, BGRA32ToARGB32, kTexFormatBGRA32, kTexFormatARGB32)
    ->Name("BlitBGRA32ToARGB32/Morix")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPeer, BGRAToARGB, &libyuv::BGRAToARGB, 4, 4)->Name("BlitBGRA32ToARGB32/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertMorix, ARGB32ToRGB24, kTexFormatARGB32, kTexFormatRGB24)
    ->Name("BlitARGB32ToRGB24/Morix")
    ->Unit(benchmark::kMillisecond);
// 4 bytes in and 3 out: alpha is dropped.
BENCHMARK_CAPTURE(ConvertPeer, ARGBToRGB24, &libyuv::ARGBToRGB24, 4, 3)->Name("BlitARGB32ToRGB24/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertMorix, RGB24ToARGB32, kTexFormatRGB24, kTexFormatARGB32)
    ->Name("BlitRGB24ToARGB32/Morix")
    ->Unit(benchmark::kMillisecond);
// 3 bytes in and 4 out: the converter has to supply the alpha byte itself.
BENCHMARK_CAPTURE(ConvertPeer, RGB24ToARGB, &libyuv::RGB24ToARGB, 3, 4)->Name("BlitRGB24ToARGB32/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BilinearScaleMorix)->Name("BlitBilinearScale2048To1365/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BilinearScalePeer)->Name("BlitBilinearScale2048To1365/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(EqualFormatMorix)->Name("BlitEqualFormat16MiB/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(EqualFormatPeer)->Name("BlitEqualFormat16MiB/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
