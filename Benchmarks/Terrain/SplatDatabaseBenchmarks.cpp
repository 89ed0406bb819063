// Terrain splat database.
//
// - SplatBaseMapBuild: the byte-rule build of a 1024 x 1024 base map from 8 layers of 256 x 256
//   textures over 512 x 512 alphamaps, against a scalar loop that blends the same texels with the
//   same weights one channel at a time (four multiplies per layer where the build does two).
// - SplatSetAlphamaps: SetAlphamaps of a 512 x 512 block of 8 layers (both alphamaps written and
//   applied), against memcpy of the same weights already converted to bytes.
// The row makes its terrain data and textures for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Terrain/TerrainData.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Compares the splat database's base map build and alphamap upload with plain loops over the same
// pixels and weights. SplatScene keeps each input twice: inside the engine objects, and as packed
// words and bytes that the peers read directly. The peers' results only compare if both copies
// stay equal, so a change to how a texture or a weight is made has to reach both. Set-up order
// matters too, as the alphamap weights can only be written once the resolutions and layers are
// known.
constexpr int32_t kBase = 1024, kAlphamap = 512, kLayers = 8, kTexture = 256;

// Owns the terrain data, the layer textures and the alphamap textures reached through the
// database, and destroys all of them itself.
struct SplatScene
{
    TerrainData* data = nullptr;
    std::vector<Texture2D*> textures;
    std::vector<std::vector<uint32_t>> texels;
    std::vector<float> weights;
    std::vector<uint8_t> weightBytes;

    SplatScene()
    {
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        data->GetHeightmap().SetResolution(33);
        // A 1024 unit side over 1024 base map texels makes one texel cover one unit, which the
        // layers' tile size depends on.
        data->GetHeightmap().SetSize(Vector3f(1024.0f, 100.0f, 1024.0f));
        XorshiftRandom random(4350000u);
        std::vector<SplatPrototype> layers(kLayers);
        for (int32_t j = 0; j < kLayers; ++j)
        {
            auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0,
                                                                  kMemBaseObject, CreationMode::kRegister));
            texture->Reset();
            texture->InitTexture(kTexture, kTexture, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0);
            std::vector<ColorRGBA32> colors(size_t(kTexture) * kTexture);
            texels.emplace_back();
            for (ColorRGBA32& c : colors)
            {
                const uint32_t word = random.Get();
                // Red is the lowest byte, so the word kept in texels has channel k at bit 8 * k,
                // as the peer's shifts expect.
                c.r = uint8_t(word);
                c.g = uint8_t(word >> 8);
                c.b = uint8_t(word >> 16);
                c.a = uint8_t(word >> 24);
                texels.back().push_back(word);
            }
            texture->SetPixels32(0, colors.data(), int32_t(colors.size()));
            texture->Apply(false, false);
            textures.push_back(texture);
            layers[size_t(j)].texture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
            // One texture texel per base-map texel: mip 0 at a tile of a quarter of the terrain.
            layers[size_t(j)].tileSize = Vector2f(256.0f, 256.0f);
        }
        SplatDatabase& splats = data->GetSplatDatabase();
        // Resolutions, then layers, then weights: SetAlphamaps below is handed 512 x 512 x 8
        // floats, which only fits once the first two are set.
        splats.SetResolutions(kAlphamap, kBase);
        splats.SetSplatPrototypes(layers.data(), layers.size());
        weights.resize(size_t(kAlphamap) * kAlphamap * kLayers);
        // Byte weights of at most 31 add up to at most 248 over eight layers, so no blended
        // channel can pass 255. Raising the mask would let the peer's sums spill over.
        for (float& w : weights)
            w = float(random.Get() & 31u) / 255.0f;
        splats.SetAlphamaps(0, 0, kAlphamap, kAlphamap, weights.data());
        // Adding 0.5 rounds to nearest, so each weight returns to the integer it was made from;
        // plain truncation could turn 31 into 30 after the float round trip.
        for (float w : weights)
            weightBytes.push_back(uint8_t(w * 255.0f + 0.5f));
    }
    ~SplatScene()
    {
        // Goes first because the alphamap textures are reached through data, which is destroyed
        // next. Entries that no longer resolve are skipped.
        for (const PPtr<Texture2D>& map : data->GetSplatDatabase().GetAlphaTextures())
            if (Texture2D* texture = map.Get())
                DestroyObjectImmediate(texture);
        DestroyObjectImmediate(data);
        for (Texture2D* texture : textures)
            DestroyObjectImmediate(texture);
    }
    // A copy would hold the same raw pointers and destroy each object twice.
    SplatScene(const SplatScene&) = delete;
    SplatScene& operator=(const SplatScene&) = delete;
};

void SplatBaseMapBuildMorix(benchmark::State& state)
{
    SplatScene& scene = bench::RowFixture<SplatScene>();
    for (auto _ : state)
    {
        scene.data->GetSplatDatabase().RecalculateBasemap(false);
        benchmark::DoNotOptimize(scene.data->GetSplatDatabase().GetBaseMapObject());
    }
}

void SplatBaseMapBuildPeer(benchmark::State& state)
{
    SplatScene& scene = bench::RowFixture<SplatScene>();
    std::vector<uint32_t> out(size_t(kBase) * kBase);
    // The alphamap step per base texel in 16.16 fixed point: 512 * 65536 / 1024 = 32768, or one
    // half. The largest product, 1023 * 32768, fits easily in 32 bits.
    const uint32_t step = (uint32_t(kAlphamap) << 16) / kBase;
    for (auto _ : state)
    {
        for (int32_t y = 0; y < kBase; ++y)
        {
            // Row 5 gives 5 * 32768 >> 16 = 2, so base rows 4 and 5 share alphamap row 2. Weights
            // are picked and not blended between texels.
            const uint8_t* weightRow = scene.weightBytes.data() + size_t((uint32_t(y) * step) >> 16) * kAlphamap * kLayers;
            for (int32_t x = 0; x < kBase; ++x)
            {
                // The eight weights of a texel lie side by side, so w[j] is the weight of layer j.
                const uint8_t* w = weightRow + size_t((uint32_t(x) * step) >> 16) * kLayers;
                uint32_t channels[4] = {0, 0, 0, 0};
                for (int32_t j = 0; j < kLayers; ++j)
                {
                    // The modulo repeats the 256 texel texture four times along each side of the
                    // base map.
                    const uint32_t c = scene.texels[size_t(j)][size_t(y % kTexture) * kTexture + size_t(x % kTexture)];
                    // Each product is cut to whole units before it is added, so the rounding is
                    // per layer: 200 * 31 = 6200 gives 24. Shifting the total instead would give
                    // different pixels. Alpha is blended like the colours.
                    for (int k = 0; k < 4; ++k)
                        channels[k] += (((c >> (8 * k)) & 0xFFu) * w[j]) >> 8;
                }
                // With these weights a layer adds at most 255 * 31 >> 8 = 30, so a channel ends at
                // 240 or less and the masks cut nothing off.
                out[size_t(y) * kBase + size_t(x)] =
                    (channels[0] & 0xFFu) | ((channels[1] & 0xFFu) << 8) | ((channels[2] & 0xFFu) << 16) | (channels[3] << 24);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void SplatSetAlphamapsMorix(benchmark::State& state)
{
    // The constructor has already written these same weights, so each pass rewrites the whole
    // alphamap with the values it holds.
    SplatScene& scene = bench::RowFixture<SplatScene>();
    for (auto _ : state)
        scene.data->GetSplatDatabase().SetAlphamaps(0, 0, kAlphamap, kAlphamap, scene.weights.data());
}

void SplatSetAlphamapsPeer(benchmark::State& state)
{
    SplatScene& scene = bench::RowFixture<SplatScene>();
    // 512 * 512 * 8 bytes, or 2 MiB, a quarter of the float block that SetAlphamaps reads.
    std::vector<uint8_t> out(scene.weightBytes.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), scene.weightBytes.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the copied bytes count as observed, so the memcpy has to be carried out in full on
        // every pass.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(SplatBaseMapBuildMorix)->Name("SplatBaseMapBuild/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(SplatBaseMapBuildPeer)->Name("SplatBaseMapBuild/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(SplatSetAlphamapsMorix)->Name("SplatSetAlphamaps/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(SplatSetAlphamapsPeer)->Name("SplatSetAlphamaps/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
