// Vertex data: the channel converter over a million vertices beside the plain loops a caller
// would write instead (F16C's conversion instruction for halves, a scalar loop for colours),
// and a vertex layout's declaration hit beside a map of declarations under a mutex.

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsFormats/Vertex/VertexDataConversion.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Large enough that one iteration is a whole pass over megabytes: 12,000,000 bytes of float3 are
// read and 8,000,000 bytes of half4 are written.
constexpr uint32_t kVertexCount = 1000000;

// One side of a conversion: a vertex block whose only channel sits in stream 0 at offset 0, so
// vertices are packed with no gaps. That packing is what lets the peer loops index the block as a
// plain array.
struct SingleChannel
{
    StreamInfo streams[kMaxVertexStreams] = {};
    ChannelLayout channels{};
    std::vector<uint8_t> block;

    SingleChannel(int channel, uint8_t format, uint8_t dimension)
    {
        const uint8_t stride = GetChannelElementSize(format, dimension);
        // The stream's mask carries just this channel's bit, and the stride equals the element
        // size; a wider stride would break the plain indexing of the peers.
        streams[0] = StreamInfo{1u << channel, 0, 0, stride, 0};
        channels[channel] = ChannelInfo{0, 0, format, dimension};
        // Sixteen zeroed bytes follow the last vertex. FillFloats subtracts the same 16, so the
        // two numbers must change together.
        block.assign(static_cast<size_t>(stride) * kVertexCount + 16, 0);
    }
};

// Writes a ramp that repeats every 1000 floats and runs from -0.25 to about 0.749. A quarter of
// the values are therefore negative and take the colour conversion's lower clamp, while none
// reaches the upper one.
void FillFloats(SingleChannel& side)
{
    float* values = reinterpret_cast<float*>(side.block.data());
    // For float3 this is (12,000,016 - 16) / 4 = 3,000,000 floats, leaving the tail at zero.
    const size_t count = (side.block.size() - 16) / 4;
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i % 1000) * 0.001f - 0.25f;
}

void ConvertFloat3ToHalf4Morix(benchmark::State& state)
{
    SingleChannel source(kShaderChannelVertex, kVertexFormatFloat, 3);
    SingleChannel destination(kShaderChannelVertex, kVertexFormatFloat16, 4);
    FillFloats(source);
    for (auto _ : state)
    {
        // The mask 1 selects channel 0, so it fits these layouts only while kShaderChannelVertex
        // is 0; the colour benchmark shifts by its channel instead.
        ConvertVertexChannels(kVertexCount, 1, source.streams, source.channels, source.block.data(), destination.streams,
                              destination.channels, destination.block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

// The target attribute enables F16C and SSE4.1 for this function alone, whatever the build's flags
// are. The processor running it must support both.
__attribute__((target("f16c,sse4.1"))) void ConvertFloat3ToHalf4WithF16c(const float* source, uint16_t* destination, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // _mm_set_ps takes the highest lane first, so x lands in the lowest lane and the added w
        // of 1 in the highest, which stores them as x, y, z, w.
        const __m128 position = _mm_set_ps(1.0f, source[3 * i + 2], source[3 * i + 1], source[3 * i]);
        // The four halves fill the low 8 bytes of the result, and only those are stored: exactly
        // one destination vertex.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_cvtps_ph(position, _MM_FROUND_TO_NEAREST_INT));
    }
}

void ConvertFloat3ToHalf4Peer(benchmark::State& state)
{
    SingleChannel source(kShaderChannelVertex, kVertexFormatFloat, 3);
    SingleChannel destination(kShaderChannelVertex, kVertexFormatFloat16, 4);
    FillFloats(source);
    for (auto _ : state)
    {
        ConvertFloat3ToHalf4WithF16c(reinterpret_cast<const float*>(source.block.data()),
                                     reinterpret_cast<uint16_t*>(destination.block.data()), kVertexCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void ConvertFloat4ToColor4Morix(benchmark::State& state)
{
    SingleChannel source(kShaderChannelColor, kVertexFormatFloat, 4);
    SingleChannel destination(kShaderChannelColor, kVertexFormatColor, 4);
    FillFloats(source);
    for (auto _ : state)
    {
        ConvertVertexChannels(kVertexCount, 1 << kShaderChannelColor, source.streams, source.channels, source.block.data(),
                              destination.streams, destination.channels, destination.block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void ConvertFloat4ToColor4Peer(benchmark::State& state)
{
    SingleChannel source(kShaderChannelColor, kVertexFormatFloat, 4);
    SingleChannel destination(kShaderChannelColor, kVertexFormatColor, 4);
    FillFloats(source);
    for (auto _ : state)
    {
        const float* from = reinterpret_cast<const float*>(source.block.data());
        uint8_t* to = destination.block.data();
        // Lets the pointer escape, so the compiler must treat the stores through it as observable.
        benchmark::DoNotOptimize(to);
        for (uint32_t i = 0; i < kVertexCount * 4; ++i)
        {
            const float value = from[i] < 0.0f ? 0.0f : (from[i] > 1.0f ? 1.0f : from[i]);
            // Adding 0.5 before the truncating cast rounds to nearest: 0.749 gives 191.495 and
            // stores 191, where truncation alone would store 190. The clamp above keeps the result
            // within a byte.
            to[i] = static_cast<uint8_t>(value * 255.0f + 0.5f);
        }
        benchmark::DoNotOptimize(to[kVertexCount * 4 - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

// Answers a distinct address per table; nothing else is asked of it.
class DeclarationDevice : public NullGfxDevice
{
public:
    DeclarationDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey&) override
    {
        // The first call yields 0x1010, the next 0x1020. These are identities only, with no object
        // behind them, so they must never be dereferenced.
        return reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(0x1000 + 16 * ++m_Count));
    }

private:
    uint32_t m_Count = 0;
};

constexpr int kDeclarationKeys = 12;

ChannelLayout PositionsAndNormals()
{
    ChannelLayout channels{};
    BuildDefaultChannelLayout(0x03, DefaultChannelFormats, channels);
    return channels;
}

// Declared after the device, the layout is destroyed before it. The previous back end is put back
// at the end because the device is a local that dies with this function.
void VertexDeclarationHitMorix(benchmark::State& state)
{
    DeclarationDevice device;
    VertexLayout layout(1, PositionsAndNormals(), true);
    GfxDevice* savedBackend = BackendGfxDevice();
    SetBackendGfxDevice(&device);
    // Requests each of the 12 flag values once up front, so the timed loop only repeats requests
    // already made. The mask 0x0B has bits 0, 1 and 3, one more than the 0x03 the layout was built
    // from.
    for (int key = 0; key < kDeclarationKeys; ++key)
        layout.GetVertexDeclaration(0x0B, nullptr, static_cast<VertexLayoutFlags>(key));
    int key = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(layout.GetVertexDeclaration(0x0B, nullptr, static_cast<VertexLayoutFlags>(key)));
        // Steps through 0 to 11 and wraps without a division, so consecutive lookups never ask for
        // the same key.
        key = key + 1 == kDeclarationKeys ? 0 : key + 1;
    }
    SetBackendGfxDevice(savedBackend);
    state.SetItemsProcessed(state.iterations());
}

void VertexDeclarationHitPeer(benchmark::State& state)
{
    std::mutex mutex;
    std::unordered_map<uint64_t, VertexDeclaration*> declarations;
    // Packs the flags above the low 24 bits that hold the channel mask: key 2 becomes 0x0200000B.
    for (int key = 0; key < kDeclarationKeys; ++key)
        declarations[(static_cast<uint64_t>(key) << 24) | 0x0B] = reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(0x1000 + 16 * key));
    int key = 0;
    for (auto _ : state)
    {
        const uint64_t lookup = (static_cast<uint64_t>(key) << 24) | 0x0B;
        VertexDeclaration* found;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The result of find is dereferenced unchecked, which holds because the loop above
            // inserted every key that is looked up here. The lock is never contended, as one
            // thread runs the loop.
            found = declarations.find(lookup)->second;
        }
        benchmark::DoNotOptimize(found);
        key = key + 1 == kDeclarationKeys ? 0 : key + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

// Conversions report milliseconds since one iteration covers a million vertices; the declaration
// hits below time a single lookup and keep the default unit.
BENCHMARK(ConvertFloat3ToHalf4Morix)->Name("ConvertFloat3ToHalf4/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertFloat3ToHalf4Peer)->Name("ConvertFloat3ToHalf4/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertFloat4ToColor4Morix)->Name("ConvertFloat4ToColor4/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertFloat4ToColor4Peer)->Name("ConvertFloat4ToColor4/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(VertexDeclarationHitMorix)->Name("VertexDeclarationHit/Morix");
BENCHMARK(VertexDeclarationHitPeer)->Name("VertexDeclarationHit/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
