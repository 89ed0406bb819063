// SMOL-V decoding of the sample game's Vulkan program stages (every stage of every sample
// program, packed as the builder packs them) beside memcpy of the same decoded bytes, the
// physical floor of writing them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"

namespace morix
{
namespace
{
// Compares SMOL-V decoding with plain memcpy over one shared set of shader stages. SampleStages
// compiles the sample programs once, cuts the two packed streams out of each blob and allocates
// word buffers of their decoded sizes. Both benchmarks call it before their timed loop and write
// into private copies of those buffers, so the shared set stays unchanged between runs.
struct PackedStages
{
    std::vector<std::vector<uint8_t>> streams;
    std::vector<std::vector<uint32_t>> decoded;
    size_t decodedBytes = 0;
};

const PackedStages& SampleStages()
{
    static const PackedStages stages = [] {
        PackedStages packed;
        const std::string prelude = GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{});
        // The inclusive integer loop relies on the enumerators from kError to kCubeSky being
        // contiguous.
        for (int shader = int(SampleShader::kError); shader <= int(SampleShader::kCubeSky); ++shader)
        {
            const std::string text = GetSampleShaderProgramText(SampleShader(shader), GfxDeviceRenderer::OpenGLCore);
            SPIRVProgram program;
            std::string log;
            // The prelude is cut off by length, so it must be generated with the same settings as
            // the program text. A program that fails to compile adds nothing to either benchmark.
            if (!CompileSPIRVProgram(text.substr(prelude.size()), program, log))
                continue;
            for (int stage = 0; stage < 2; ++stage)
            {
                const uint8_t* blob = program.blob.data();
                uint32_t offset = 0;
                uint32_t size = 0;
                // The stage table starts at byte 4 with eight bytes a stage: stage 0 has its
                // offset at 4 and size at 8, stage 1 at 12 and 16.
                std::memcpy(&offset, blob + 4 + 8 * stage, 4);
                std::memcpy(&size, blob + 8 + 8 * stage, 4);
                packed.streams.emplace_back(blob + offset, blob + offset + size);
                // Sizes are in bytes and the buffer holds 32-bit words, hence the division by
                // four.
                packed.decoded.emplace_back(SmolDecodedSize(blob + offset, size) / 4);
                packed.decodedBytes += packed.decoded.back().size() * 4;
            }
        }
        return packed;
    }();
    return stages;
}

void BM_SmolDecodeMorix(benchmark::State& state)
{
    const PackedStages& stages = SampleStages();
    std::vector<std::vector<uint32_t>> output = stages.decoded;
    for (auto _ : state)
    {
        for (size_t i = 0; i < stages.streams.size(); ++i)
        {
            const bool decoded = SmolDecode(stages.streams[i].data(), stages.streams[i].size(), output[i].data(), output[i].size() * 4);
            benchmark::DoNotOptimize(decoded);
        }
        benchmark::ClobberMemory();
    }
    // Decoded bytes, not packed ones, are counted, as in the memcpy run, so the two rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stages.decodedBytes));
}

void BM_SmolDecodePeer(benchmark::State& state)
{
    const PackedStages& stages = SampleStages();
    std::vector<std::vector<uint32_t>> output = stages.decoded;
    for (auto _ : state)
    {
        for (size_t i = 0; i < stages.decoded.size(); ++i)
            std::memcpy(output[i].data(), stages.decoded[i].data(), output[i].size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stages.decodedBytes));
}
} // namespace

BENCHMARK(BM_SmolDecodeMorix)->Name("SmolDecodeSampleStages/Morix");
BENCHMARK(BM_SmolDecodePeer)->Name("SmolDecodeSampleStages/Peer");
} // namespace morix
