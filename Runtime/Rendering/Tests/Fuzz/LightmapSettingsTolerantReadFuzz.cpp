// The lightmap settings' tolerant read (current and older layouts) over a hostile stored tree
// and hostile bytes. The first byte picks the byte order (bit 0); then come the stored tree in
// its flat form and the object's data. See LightmapSettingsFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LightmapSettingsFuzzChecks.h"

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
    LightmapSettings* settings = fuzz::ProduceLightmapSettings();
    const TransferOptionFlags flags = swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone;
    ReadObjectWithTypeTree(*settings, cache, 0, bytes.size(), tree.Root(), flags);
    fuzz::CheckReadLightmapSettings(*settings);
    Object::Delete(settings);
    return 0;
}
