// A shader's program blob from hostile bytes: the input is a decompressed length, a compressed
// length and an offset (little-endian words), then the compressed blob. The unpacked slice must
// be exactly the length asked for (and within what LZ4 can make of the bytes) or nothing, and the
// entries found in it, and in the input's own bytes taken as an unpacked blob, must lie inside.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"

namespace
{
using namespace morix;

constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxInputSize = 1 << 16;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t Word(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void CheckEntries(const dynamic_array<uint8_t>& blob)
{
    const uint32_t count = blob.size() >= 4 ? Word(blob.data()) : 0;
    for (uint32_t index : {0u, 1u, 2u, count - 1, count, count + 1, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (GetShaderBlobEntry(blob, index, &data, &length))
            Check(index < count && data >= blob.data() && data + length <= blob.data() + blob.size());
        else
            Check(data == nullptr && length == 0);
    }
}

Decompressor* s_Decompressor = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    s_Decompressor = CreateDecompressor(kCompressionLz4Variant, kMemTempAlloc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize || size > kMaxInputSize)
        return 0;
    const uint32_t decompressedLength = Word(data);
    const uint32_t compressedLength = Word(data + 4);
    const uint32_t offset = Word(data + 8);
    const dynamic_array<uint8_t> compressed(data + kHeaderSize, data + size, kMemTempAlloc);
    CheckEntries(compressed);

    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.push_back(0x5A);
    switch (UnpackShaderBlob(*s_Decompressor, compressed, blob, decompressedLength, compressedLength, offset, "Fuzz"))
    {
        case ShaderBlobUnpackResult::kUnpacked:
            Check(blob.size() == decompressedLength && decompressedLength <= 255 * uint64_t(compressedLength) + 16);
            Check(uint64_t(offset) + compressedLength <= compressed.size());
            CheckEntries(blob);
            break;
        case ShaderBlobUnpackResult::kFailed: Check(blob.empty()); break;
        case ShaderBlobUnpackResult::kSkipped: Check(blob.size() == 1 && blob[0] == 0x5A); break;
    }
    return 0;
}
