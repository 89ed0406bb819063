// The tolerant read of the render settings, the graphics settings and a skybox over a hostile
// stored tree and hostile bytes (older layouts included); the first byte picks the byte order
// and the class, then come the stored tree in its flat form and the object's data. See
// RenderingSettingsFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/RenderingSettingsFuzzChecks.h"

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
    Object* object = fuzz::ProduceSettingsObject(data[0]);
    if (object == nullptr)
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    const TransferOptionFlags flags = kTransferOptionNoComponentLinks | (swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone);
    ReadObjectWithTypeTree(*object, cache, 0, bytes.size(), tree.Root(), flags);
    fuzz::CheckReadSettings(*object);
    Object::Delete(object);
    return 0;
}
