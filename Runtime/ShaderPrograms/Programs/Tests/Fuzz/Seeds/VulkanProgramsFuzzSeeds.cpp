// Writes the seed corpora of SmolDecodeFuzz (the SMOL-V form of each glslang test module) and
// SpirvPatchFuzz (the modules themselves, and a program blob carrying two of them as its vertex
// and fragment stages). Usage: morix_vulkan_programs_fuzz_seeds <corpus root>.

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"

namespace morix
{
namespace
{
bool ReadModule(const char* name, dynamic_array<uint8_t>& bytes)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes.assign(reinterpret_cast<const uint8_t*>(read.data()), reinterpret_cast<const uint8_t*>(read.data()) + read.size());
    if (bytes.empty())
        std::fprintf(stderr, "cannot read the module %s\n", name);
    return !bytes.empty();
}

void PutWord(dynamic_array<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes[at + shift / 8] = uint8_t(value >> shift);
}

bool WriteSeeds(const String& root)
{
    bool ok = true;
    const char* names[] = {"lit.vert.spv", "pushblocks.frag.spv", "block100.frag.spv", "instancing2.vert.spv"};
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.resize_initialized(kProgramBlobHeaderBytes, 0);
    for (const char* name : names)
    {
        dynamic_array<uint8_t> module(kMemTempAlloc);
        dynamic_array<uint8_t> smol(kMemTempAlloc);
        if (!ReadModule(name, module) || !SmolEncode(module.data(), module.size(), smol, kSmolEncodeStripDebugInfo))
        {
            ok = false;
            continue;
        }
        ok = fuzz::SaveSeed(root, "SmolDecodeFuzz", name, smol.data(), smol.size()) && ok;
        ok = fuzz::SaveSeed(root, "SpirvPatchFuzz", name, module.data(), module.size()) && ok;
        // Vertex stage from the first module, fragment stage from the second.
        const int stage = name == names[0] ? 0 : name == names[1] ? 1 : -1;
        if (stage >= 0)
        {
            PutWord(blob, 4 + 8 * stage, uint32_t(blob.size()));
            PutWord(blob, 8 + 8 * stage, uint32_t(smol.size()));
            blob.append(smol.data(), smol.size());
        }
    }
    ok = fuzz::SaveSeed(root, "SpirvPatchFuzz", "blob", blob.data(), blob.size()) && ok;
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv) { return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeFilesLayer, &morix::CleanupFilesLayer, &morix::WriteSeeds); }
