// A loaded shader's runtime form built when woken, on the null device, beside reading that shader
// from its stored bytes (the parsed form and the unpacking of its program blob). The shader is
// the asset writer's: one pass whose vertex and fragment stages each hold 512 variants (every
// combination of nine keywords), each a blob entry with a constant buffer of three parameters
// and a texture. Each side's iteration gets a fresh shader outside the timed part; the build's
// side times only the wake-up (AwakeOnLoadingThread, AwakeFromLoad).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
namespace
{
// The variant count follows from this as a power of two: 1 << 9 = 512 for each stage. One more
// keyword doubles the entries to encode and to build.
constexpr int kKeywordCount = 9;
constexpr uint32_t kVariantCount = 1u << kKeywordCount;

// Encodes one variant. Bit k of combination switches on keyword _BENCH_K followed by k, so
// combination 5 (binary 101) carries _BENCH_K0 and _BENCH_K2, and combination 0 carries no
// keyword.
std::vector<uint8_t> BenchEntry(uint32_t combination, int stage)
{
    ShaderBlobEntryDesc entry;
    entry.gpuProgramType = 2;
    for (int bit = 0; bit < kKeywordCount; ++bit)
        if ((combination & (1u << bit)) != 0)
            entry.keywords.push_back("_BENCH_K" + std::to_string(bit));
    // The program code is a short text naming the stage and the combination, so no two entries
    // hold the same code bytes. It is not a real program, which is why the benchmark needs the
    // null device.
    const std::string code = "stage " + std::to_string(stage) + " variant " + std::to_string(combination);
    entry.code.assign(code.begin(), code.end());
    entry.sourceMap = 1;
    ShaderBlobConstantBufferDesc globals;
    globals.parameters.push_back(ShaderBlobParameterDesc{"_Color", 0, 1, 4, 0, 0, 0});
    globals.parameters.push_back(ShaderBlobParameterDesc{"_Tint", 0, 1, 4, 0, 0, 16});
    // The last number of these descriptors is the byte offset. Two vectors of four floats take 16
    // bytes each, so the 4 by 4 matrix starts at 32 and ends at 32 + 64 = 96, the size given to
    // the buffer.
    globals.parameters.push_back(ShaderBlobParameterDesc{"_Transform", 0, 4, 4, 1, 0, 32});
    globals.size = 96;
    entry.constantBuffers.push_back(globals);
    entry.resources.push_back(ShaderBlobResourceDesc{"_MainTex", 0, 0, 0xFFFFFF02u, 0});
    return EncodeShaderBlobEntry(entry);
}

dynamic_array<uint8_t> WriteBenchShader()
{
    ShaderAssetDesc asset;
    asset.name = "Bench/Variants";
    asset.parsedForm.m_Name = asset.name.c_str();
    // This reference points into two nested containers, so no further sub-shader or pass may be
    // added while it is in use.
    SerializedPass& pass = asset.parsedForm.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.m_Name = "MAIN";
    // One bit for each stage filled below; the mask and the stage list of the loop have to name
    // the same stages.
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    std::vector<std::vector<uint8_t>> entries;
    for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        for (uint32_t combination = 0; combination < kVariantCount; ++combination)
        {
            // The index is read before the entry is pushed, so it is the position that entry is
            // about to take. The first stage gets 0 to 511 and the second 512 to 1023, all in one
            // shared list.
            pass.m_Programs[stage].m_SubPrograms.emplace_back().m_BlobIndex = static_cast<uint32_t>(entries.size());
            entries.push_back(BenchEntry(combination, stage));
        }
    asset.blobs = PackShaderBlobs({ShaderBlobPlatform{15, BuildShaderBlob(entries)}});
    asset.baked = true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree;
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    return bytes;
}

// Installs one null device as the main, current and backend device for the life of a benchmark.
// The destructor body runs before the member is destroyed, so the three pointers are cleared while
// the device still exists.
struct BenchNullDevice
{
    BenchNullDevice()
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    ~BenchNullDevice()
    {
        SetBackendGfxDevice(nullptr);
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    NullGfxDevice device;
};

Shader* ProduceBenchShader()
{
    return static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Fills a freshly produced shader from the stored bytes without waking it. The cache reader works
// over the caller's array, and EndReading closes the read while that cache is still alive.
void ReadBenchShader(const dynamic_array<uint8_t>& bytes, Shader& shader)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer read;
    read.GetCacheReader().InitRead(cache, 0, bytes.size());
    shader.VirtualTransfer(read);
    read.GetCacheReader().EndReading();
}

void ShaderBuildMorix(benchmark::State& state)
{
    BenchNullDevice scoped;
    const dynamic_array<uint8_t> bytes = WriteBenchShader();
    for (auto _ : state)
    {
        // Producing and reading the shader stay out of the measured time. Both benchmarks pause
        // and resume twice in an iteration, so the cost of switching the timer weighs on them
        // equally.
        state.PauseTiming();
        Shader* shader = ProduceBenchShader();
        ReadBenchShader(bytes, *shader);
        state.ResumeTiming();
        // Both wake-up steps run here on the benchmark's own thread, one after the other, so the
        // result is their summed cost.
        shader->AwakeOnLoadingThread();
        shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        benchmark::DoNotOptimize(shader->GetRuntime());
        state.PauseTiming();
        if (!shader->HasUsableRuntime())
            state.SkipWithError("the shader did not build");
        // The shader is deleted in the iteration that made it, with the timer stopped, so neither
        // teardown time nor memory builds up over the run.
        Object::Delete(shader);
        state.ResumeTiming();
    }
}

// The counterpart times the read that the other benchmark leaves out. It never wakes the shader,
// so no runtime form is built or counted here.
void ShaderBuildPeer(benchmark::State& state)
{
    BenchNullDevice scoped;
    const dynamic_array<uint8_t> bytes = WriteBenchShader();
    for (auto _ : state)
    {
        state.PauseTiming();
        Shader* shader = ProduceBenchShader();
        state.ResumeTiming();
        ReadBenchShader(bytes, *shader);
        // Taking the blob's address as a result keeps the unpacked bytes observable to the
        // compiler.
        benchmark::DoNotOptimize(shader->GetBlob().data());
        state.PauseTiming();
        Object::Delete(shader);
        state.ResumeTiming();
    }
}

BENCHMARK(ShaderBuildMorix)->Name("ShaderRuntimeBuild_512Variants/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShaderBuildPeer)->Name("ShaderRuntimeBuild_512Variants/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace morix
