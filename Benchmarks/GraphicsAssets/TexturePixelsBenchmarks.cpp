// Texture pixel access: GetPixels32 of a 2048 x 2048 RGBA32 mip against memcpy of its bytes (the
// physical floor: the texels are copied once), and Compress of a 1024 x 1024 RGBA32 texture
// against a loop of stb_compress_dxt_block over the same 4 x 4 blocks with alpha (DXT5). The
// engine's Compress also copies the texels into its scratch image and makes the new image data;
// the texture is made readable again outside the timing before each run.

#include <benchmark/benchmark.h>

#include <stb_dxt.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two texture operations, each as a pair of rows over inputs of equal size. The benchmarks
// that use a texture build it before the timed loop and delete it afterwards, so creation stays
// out of the measurement. BenchImage gives both compressors identical texels. The engine's
// compression row also changes the process-wide graphics capabilities, and has to put them back
// before it returns.
Texture2D* MakePixelsBenchTexture(int32_t size)
{
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
    return texture;
}

std::vector<uint8_t> BenchImage(int32_t size)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            // Each channel keeps the low 8 bits: x = 300, y = 5 gives 44, 5, 93 (1500 >> 4) and
            // 211 (255 - 300, wrapped). Alpha varies, so the alpha half of a DXT5 block has work
            // to do.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x * y) >> 4), p[3] = uint8_t(255 - x);
        }
    return pixels;
}

void BM_GetPixels32Morix(benchmark::State& state)
{
    Texture2D* texture = MakePixelsBenchTexture(2048);
    std::vector<ColorRGBA32> out(2048 * 2048);
    for (auto _ : state)
    {
        texture->GetPixels32(0, out.data(), static_cast<int32_t>(out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048 * 2048 * 4);
    Object::Delete(texture);
}

void BM_GetPixels32Peer(benchmark::State& state)
{
    Texture2D* texture = MakePixelsBenchTexture(2048);
    std::vector<ColorRGBA32> out(2048 * 2048);
    for (auto _ : state)
    {
        // out.size() * 4 is 16777216 bytes, which holds as long as mip 0 is still stored as 4
        // bytes per texel.
        std::memcpy(out.data(), texture->GetImageData()->GetData(), out.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048 * 2048 * 4);
    Object::Delete(texture);
}

void BM_CompressMorix(benchmark::State& state)
{
    const bool dxtBefore = GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1];
    // A process-wide flag, set before Compress runs; the saved value goes back after the loop so
    // that later benchmarks see what was there before.
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] = true;
    const std::vector<uint8_t> pixels = BenchImage(1024);
    Texture2D* texture = MakePixelsBenchTexture(1024);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The previous iteration's Compress replaced the RGBA32 data, so size and format are
        // restored first; the 4194304 raw bytes loaded next are meant for that layout.
        texture->Resize(1024, 1024, kTexFormatRGBA32, false);
        texture->LoadRawTextureData(pixels.data(), static_cast<int64_t>(pixels.size()));
        state.ResumeTiming();
        texture->Compress(false);
        benchmark::DoNotOptimize(texture->GetImageData());
    }
    Object::Delete(texture);
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] = dxtBefore;
}

void BM_CompressPeer(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = BenchImage(1024);
    // 256 x 256 blocks of 16 bytes, which equals one byte per texel.
    std::vector<uint8_t> blocks(1024 * 1024);
    uint8_t block[64];
    for (auto _ : state)
    {
        uint8_t* out = blocks.data();
        for (int32_t by = 0; by < 1024; by += 4)
            for (int32_t bx = 0; bx < 1024; bx += 4, out += 16)
            {
                // Gathers the block's four rows into 64 contiguous bytes. For by = 4, bx = 8, row
                // = 1 the source offset is (5 * 1024 + 8) * 4 = 20512.
                for (int row = 0; row < 4; ++row)
                    std::memcpy(block + row * 16, &pixels[(static_cast<size_t>(by + row) * 1024 + bx) * 4], 16);
                // The 1 asks for an alpha block too, which makes the output 16 bytes and has to
                // agree with out += 16.
                stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            }
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_GetPixels32Morix)->Name("Texture2DGetPixels32_2048RGBA32/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPixels32Peer)->Name("Texture2DGetPixels32_2048RGBA32/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressMorix)->Name("Texture2DCompress_1024RGBA32/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressPeer)->Name("Texture2DCompress_1024RGBA32/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
