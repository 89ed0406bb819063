// The format tables' queries against a switch over the same values written here: image sizes of
// every graphics format, and the texture-format predicates. Both sides are called through a
// function boundary, as the engine's callers call the tables (the switch is kept out of line).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Answers size and property queries for formats through plain switches and times them beside the
// engine's tables. For image sizes, SizeParametersOf maps a format number to a block description
// and SwitchImageSize applies the rule named in it. The predicate switches further down take
// TextureFormat numbers, a different numbering from the GraphicsFormat numbers used for sizes. The
// case labels are literal values, so a renumbered or added format needs the switches changed by
// hand. Each benchmark adds its answers into a total that is kept alive, so the queries cannot be
// optimised away.
enum class SizeRule
{
    Pixels,
    // Width and height are rounded up to whole blocks.
    Blocks,
    // Width and height are raised to at least one block but not rounded to a multiple of it; the
    // size then follows from the bits per pixel.
    BitsPerPixel,
};

// The switch fills this by position, so reordering the fields would silently change the meaning of
// its return values.
struct SizeParameters
{
    uint32_t blockSize;
    uint32_t blockWidth;
    uint32_t blockHeight;
    SizeRule rule;
    // Lower limit for width and height, applied before the rule.
    uint32_t minimum;
};

// The descriptors' size columns, by value, as a switch.
__attribute__((noinline)) SizeParameters SizeParametersOf(int format)
{
    switch (format)
    {
        // Within these runs the component count cycles 1 to 4, at one byte each: format 7 gives (7
        // - 1) % 4 + 1 = 3 bytes.
        case 1 ... 20: return {uint32_t((format - 1) % 4 + 1), 1, 1, SizeRule::Pixels, 1};
        case 21 ... 36:
        // The same cycle with two bytes per component: format 23 gives 3 * 2 = 6.
        case 45 ... 48: return {uint32_t(((format - 1) % 4 + 1) * 2), 1, 1, SizeRule::Pixels, 1};
        case 37 ... 44:
        // Four bytes per component: format 52 gives 4 * 4 = 16.
        case 49 ... 52: return {uint32_t(((format - 1) % 4 + 1) * 4), 1, 1, SizeRule::Pixels, 1};
        case 53 ... 55:
        case 62:
        case 73 ... 75:
        case 87:
        case 140 ... 145: return {2, 1, 1, SizeRule::Pixels, 1};
        case 56 ... 60:
        case 64:
        case 66:
        case 68:
        case 70:
        case 72:
        case 76 ... 81:
        case 84 ... 85:
        case 89 ... 90: return {4, 1, 1, SizeRule::Pixels, 1};
        case 61:
        case 92: return {1, 1, 1, SizeRule::Pixels, 1};
        case 63:
        case 65:
        case 67:
        case 69:
        case 71:
        case 88: return {3, 1, 1, SizeRule::Pixels, 1};
        case 82 ... 83:
        case 91: return {8, 1, 1, SizeRule::Pixels, 1};
        case 86: return {16, 1, 1, SizeRule::Pixels, 1};
        case 93 ... 94:
        case 99 ... 100:
        case 115: return {8, 4, 4, SizeRule::Blocks, 1};
        case 95 ... 98:
        case 101 ... 106:
        case 116:
        case 128 ... 129: return {16, 4, 4, SizeRule::Blocks, 1};
        case 130 ... 131: return {16, 5, 5, SizeRule::Blocks, 1};
        case 132 ... 133: return {16, 6, 6, SizeRule::Blocks, 1};
        case 134 ... 135: return {16, 8, 8, SizeRule::Blocks, 1};
        case 136 ... 137: return {16, 10, 10, SizeRule::Blocks, 1};
        case 138 ... 139: return {16, 12, 12, SizeRule::Blocks, 1};
        case 107 ... 108:
        // 32 bytes over 16 x 8 pixels is 2 bits per pixel.
        case 111 ... 112: return {32, 16, 8, SizeRule::BitsPerPixel, 16};
        case 109 ... 110:
        case 113 ... 114: return {32, 8, 8, SizeRule::BitsPerPixel, 8};
        case 117 ... 121:
        case 124 ... 125: return {8, 4, 4, SizeRule::BitsPerPixel, 4};
        case 122 ... 123:
        case 126 ... 127: return {16, 4, 4, SizeRule::BitsPerPixel, 4};
        // Format 0 and unlisted numbers get size 0. The Pixels rule does not divide, so the zero
        // block dimensions do no harm.
        default: return {0, 0, 0, SizeRule::Pixels, 1};
    }
}

__attribute__((noinline)) uint64_t SwitchImageSize(int32_t width, int32_t height, int format)
{
    // Has to come before the casts to unsigned, where -1 would turn into a huge size.
    if (width <= 0 || height <= 0)
        return 0;
    const SizeParameters p = SizeParametersOf(format);
    uint64_t w = static_cast<uint64_t>(width) < p.minimum ? p.minimum : static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height) < p.minimum ? p.minimum : static_cast<uint64_t>(height);
    switch (p.rule)
    {
        case SizeRule::Pixels: return w * h * p.blockSize;
        // For 13 x 7 with 16-byte 4 x 4 blocks: 16 / 4 = 4 across, 10 / 4 = 2 down, 128 bytes. The
        // brackets round the height by itself before multiplying.
        case SizeRule::Blocks: return (w + p.blockWidth - 1) / p.blockWidth * ((h + p.blockHeight - 1) / p.blockHeight) * p.blockSize;
        case SizeRule::BitsPerPixel:
        {
            const uint64_t bits = uint64_t(p.blockSize) * 8 / p.blockWidth / p.blockHeight;
            w = w < p.blockWidth ? p.blockWidth : w;
            h = h < p.blockHeight ? p.blockHeight : h;
            // Adding 7 rounds up to a whole byte. A 13 x 7 image in a 16 x 8 block format is first
            // raised to 16 x 16, then 16 * 2 * 16 = 512 bits give 64 bytes.
            return (w * bits * h + 7) / 8;
        }
    }
    return 0;
}

void BM_ImageSizeMorix(benchmark::State& state)
{
    uint64_t total = 0;
    for (auto _ : state)
    {
        // 13 x 7 is no multiple of any block size above 1 in the switch, so the rounding and
        // minimum paths take part.
        for (int format = 0; format < kGraphicsFormatCount; ++format)
            total += ComputeImageSize(13, 7, static_cast<GraphicsFormat>(format));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGraphicsFormatCount);
}

void BM_ImageSizePeer(benchmark::State& state)
{
    uint64_t total = 0;
    for (auto _ : state)
    {
        for (int format = 0; format < kGraphicsFormatCount; ++format)
            total += SwitchImageSize(13, 7, format);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGraphicsFormatCount);
}

// Four predicates of every texture format: alpha, HDR, block alignment, minimum size.
__attribute__((noinline)) bool SwitchHasAlpha(int format)
{
    switch (format)
    {
        case 1 ... 2:
        case 4 ... 6:
        case 9:
        case 11 ... 14:
        case 17:
        case 20:
        case 25:
        case 29:
        case 31:
        case 33:
        case 36:
        case 46 ... 47:
        case 54 ... 59:
        case 61:
        case 65: return true;
        default: return false;
    }
}

__attribute__((noinline)) bool SwitchIsHDR(int format)
{
    switch (format)
    {
        case 6:
        case 15 ... 20:
        case 22 ... 24: return true;
        default: return false;
    }
}

__attribute__((noinline)) int SwitchBlockAlignment(int format)
{
    switch (format)
    {
        case 10 ... 12:
        case 24 ... 29:
        case 34 ... 36:
        case 41 ... 47:
        case 64 ... 65: return 4;
        default: return 1;
    }
}

// Not the same grouping as the block alignment: 28 and 29 align to 4 yet have minimum 1, while 30
// to 33 have minimum 16 or 8 yet align to 1.
__attribute__((noinline)) int SwitchMinimumSize(int format)
{
    switch (format)
    {
        case 30 ... 31: return 16;
        case 32 ... 33:
        case 60 ... 61: return 8;
        case 10 ... 12:
        case 24 ... 27:
        case 34 ... 36:
        case 41 ... 47:
        case 64 ... 65: return 4;
        default: return 1;
    }
}

void BM_TextureFormatPredicatesMorix(benchmark::State& state)
{
    int total = 0;
    for (auto _ : state)
    {
        for (int value = 0; value < kTextureFormatCount; ++value)
        {
            const TextureFormat format = static_cast<TextureFormat>(value);
            // The two bool answers add 0 or 1, so one sum keeps all four calls alive.
            total += HasAlphaTextureFormat(format) + IsHDRTextureFormat(format) + GetTextureFormatBlockAlignment(format) +
                     GetMinimumTextureSize(format);
        }
        benchmark::DoNotOptimize(total);
    }
    // One item is one predicate call, hence the factor of 4.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTextureFormatCount * 4);
}

void BM_TextureFormatPredicatesPeer(benchmark::State& state)
{
    int total = 0;
    for (auto _ : state)
    {
        for (int value = 0; value < kTextureFormatCount; ++value)
            total += SwitchHasAlpha(value) + SwitchIsHDR(value) + SwitchBlockAlignment(value) + SwitchMinimumSize(value);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTextureFormatCount * 4);
}
} // namespace

BENCHMARK(BM_ImageSizeMorix)->Name("GraphicsFormatImageSize/Morix");
BENCHMARK(BM_ImageSizePeer)->Name("GraphicsFormatImageSize/Peer");
BENCHMARK(BM_TextureFormatPredicatesMorix)->Name("TextureFormatPredicates/Morix");
BENCHMARK(BM_TextureFormatPredicatesPeer)->Name("TextureFormatPredicates/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
