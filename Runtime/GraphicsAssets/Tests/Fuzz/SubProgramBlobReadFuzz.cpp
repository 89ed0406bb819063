// Sub-program entries of a program blob from hostile bytes: the type peek and the full read run
// on a copy of exactly the input, so the sanitizer sees any read past it. A record that comes
// back must hold no more code than the input had, and its code must be the input's bytes at
// the offset it reports.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramBlobReader.h"

namespace
{
constexpr size_t kMaxEntrySize = 1 << 16;

void CheckBlobRead(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size > kMaxEntrySize)
        return 0;
    uint8_t* entry = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    std::memcpy(entry, data, size);
    const uint32_t type = PeekBlobGpuProgramType(entry, entry + size);
    size_t codeOffset = 0;
    SerializedSubProgram* record = ReadSubProgramFromBlob(entry, entry + size, codeOffset);
    if (record != nullptr)
    {
        CheckBlobRead(uint32_t(record->m_GpuProgramType) == type);
        CheckBlobRead(codeOffset <= size && record->m_Code.size() <= size - codeOffset);
        CheckBlobRead(record->m_Code.empty() || std::memcmp(record->m_Code.data(), entry + codeOffset, record->m_Code.size()) == 0);
        for (const ShaderBindChannel& pair : record->m_Channels.m_Channels)
            CheckBlobRead(pair.source >= 0 && pair.source <= 7 && pair.target >= 0 && pair.target <= 27);
        MORIX_DELETE(record, kMemShader);
    }
    std::free(entry);
    return 0;
}
