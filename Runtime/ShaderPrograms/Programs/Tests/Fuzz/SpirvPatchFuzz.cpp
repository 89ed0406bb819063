// The SPIR-V passes of program creation over hostile input: a program blob whose stages are
// decoded and patched, or (input starting with the SPIR-V magic) a module patched directly.
// A pass that answers -1 leaves the module as it was (the instancing pass grows the ID bound);
// one that answers a word index points at the new constant's value, 2.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

namespace
{
void PatchModule(const morix::dynamic_array<uint32_t>& module)
{
    using namespace morix;
    for (uint32_t limit : {16u, 128u, 256u})
    {
        dynamic_array<uint32_t> patched(module, kMemTempAlloc);
        uint32_t size = 0xFFFFFFFFu;
        if (PatchPushConstantBlock(patched, limit, &size) < 0)
        {
            if (size != 0 || patched.size() != module.size() || std::memcmp(patched.data(), module.data(), module.size() * 4) != 0)
                std::abort();
        }
        else if (size == 0 || size > limit || size % 16 != 0)
            std::abort();
    }
    dynamic_array<uint32_t> patched(module, kMemTempAlloc);
    const int32_t index = PatchInstancingArrayLength(patched);
    if (index < 0)
    {
        if (patched.size() != module.size())
            std::abort();
        for (size_t word = 0; word < module.size(); ++word)
            if (word != 3 && patched[word] != module[word])
                std::abort();
    }
    else if (size_t(index) >= patched.size() || patched[index] != 2 || patched.size() != module.size() + 4)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size >= 4 && data[0] == 0x03 && data[1] == 0x02 && data[2] == 0x23 && data[3] == 0x07)
    {
        dynamic_array<uint32_t> module(kMemTempAlloc);
        module.resize_initialized(size / 4, 0);
        std::memcpy(module.data(), data, module.size() * 4);
        PatchModule(module);
        return 0;
    }
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        const ProgramStageCode code = DecodeProgramStage(data, size, stage, words);
        if ((code == ProgramStageCode::Decoded) != !words.empty())
            std::abort();
        if (code == ProgramStageCode::Decoded)
            PatchModule(words);
    }
    return 0;
}
