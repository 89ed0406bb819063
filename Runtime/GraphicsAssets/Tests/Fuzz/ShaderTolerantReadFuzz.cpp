// The Shader's tolerant read over a hostile stored tree and hostile bytes. The first byte picks
// the byte order (bit 0) and the device kind the blob slice is chosen for (bits 1 and 2); then
// come the stored tree in its flat form and the object's data. See ShaderFuzzChecks.h for what
// must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ShaderFuzzChecks.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    fuzz::RenewRegistriesWhenFull();
    fuzz::SelectDevice(static_cast<uint8_t>(data[0] >> 1));
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    Shader* shader = fuzz::ProduceShader();
    ReadObjectWithTypeTree(*shader, cache, 0, bytes.size(), tree.Root(), swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone);
    fuzz::CheckBounded(*shader, bytes.size(), true);
    fuzz::CheckWrittenFormReadsBack(*shader);
    Object::Delete(shader);
    return 0;
}
