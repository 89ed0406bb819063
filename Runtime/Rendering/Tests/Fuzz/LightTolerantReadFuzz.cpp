// The light's tolerant read (current and version-5 layouts) over a hostile stored tree and hostile bytes. The first byte picks
// the byte order (bit 0); then come the stored tree in its flat form and the object's data. See
// LightFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LightFuzzChecks.h"

namespace
{
constexpr size_t kMaxInputSize = 1 << 14;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    Light* light = fuzz::ProduceLight();
    const TransferOptionFlags flags = kTransferOptionNoComponentLinks | (swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone);
    ReadObjectWithTypeTree(*light, cache, 0, bytes.size(), tree.Root(), flags);
    fuzz::CheckReadLight(*light);
    Object::Delete(light);
    return 0;
}
