// Each source's operation is made holding two references, the caller's and the one its load
// hands back when it finishes; the load starts on the calling thread (synchronous) or on the
// background queue.

#include "Runtime/Mono/Bundles/AssetBundleSourceLoads.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Mono/Bundles/AssetBundleLoadFromManagedStreamOperation.h"

namespace morix
{
namespace
{
MemoryLabel LabelOf(AssetBundleLoadTiming timing) { return timing == kAssetBundleLoadNow ? kMemTempAlloc : kMemDefault; }
} // namespace

AssetBundleLoadOperation* StartAssetBundleLoadFromFile(const String& path, uint32_t expectedCrc, uint64_t offset, AssetBundleLoadTiming timing)
{
    const MemoryLabel label = LabelOf(timing);
    auto* load = MORIX_NEW(AssetBundleLoadFromFileOperation, label, label);
    if (load == nullptr)
        return nullptr;
    load->SetPath(path);
    load->SetOffset(offset);
    load->SetExpectedCrc(expectedCrc);
    if (timing == kAssetBundleLoadNow)
        load->LoadSync();
    else
        load->LoadAsync();
    return load;
}

AssetBundleLoadOperation* StartAssetBundleLoadFromMemory(const uint8_t* bytes, size_t size, uint32_t expectedCrc, AssetBundleLoadTiming timing)
{
    const MemoryLabel label = LabelOf(timing);
    auto* load = MORIX_NEW(AssetBundleLoadFromMemoryOperation, label, label);
    if (load == nullptr)
        return nullptr;
    load->SetExpectedCrc(expectedCrc);
    if (timing == kAssetBundleLoadNow)
        load->LoadSync(bytes, size);
    else
        load->LoadAsync(bytes, size);
    return load;
}

AssetBundleLoadOperation* StartAssetBundleLoadFromManagedStream(MonoObject* stream, uint32_t expectedCrc, uint32_t readBufferSize,
                                                                AssetBundleLoadTiming timing)
{
    const MemoryLabel label = LabelOf(timing);
    auto* load = MORIX_NEW(AssetBundleLoadFromManagedStreamOperation, label, label, stream, static_cast<int32_t>(readBufferSize));
    if (load == nullptr)
        return nullptr;
    load->SetExpectedCrc(expectedCrc);
    if (timing == kAssetBundleLoadNow)
        load->LoadSync();
    else
        load->LoadAsync();
    return load;
}
} // namespace morix
