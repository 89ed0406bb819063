// The file source opens the archive in place. An archive that cannot be read in place (its
// directory inside compressed data, or streamed compressed blocks) would go through the
// archive converter, as would every memory and stream source: until the converting sources
// are built, those loads end with the internal-error code and a message naming the bundle,
// and give no bundle.

#include "Runtime/Mono/AssetBundleSourceLoads.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"

namespace morix
{
namespace
{
constexpr char kNoConverterMessage[] = "Failed to convert the archive of the AssetBundle '%s': no archive converter.";

MemoryLabel LabelOf(AssetBundleLoadTiming timing) { return timing == kAssetBundleLoadNow ? kMemTempAlloc : kMemDefault; }

class InPlaceBundleLoad : public AssetBundleLoadOperation
{
public:
    InPlaceBundleLoad(MemoryLabel label, const char* bundleName, uint32_t expectedCrc) : AssetBundleLoadOperation(label)
    {
        SetBundleName(String(bundleName));
        SetExpectedCrc(expectedCrc);
    }

    // Opens the file's archive; one that would need converting ends the load.
    void OpenFile(const String& path, uint64_t offset)
    {
        if (GetResultCode() == kAssetBundleLoadCancelled)
            return;
        if (OpenArchiveAtPath(path, offset) == kAssetBundleOpenNeedsConversion)
            SetResult(kAssetBundleLoadDecompressionFailure);
    }

    void RefuseWithoutConverter()
    {
        const String text = FormatString(kNoConverterMessage, GetBundleName().c_str());
        SetResult(kAssetBundleLoadInternalError, text.c_str());
    }

    // Hands the opening's reference back: queued, or completed here.
    AssetBundleLoadOperation* Start(AssetBundleLoadTiming timing)
    {
        if (timing == kAssetBundleLoadNow)
            FinishAndRelease();
        else
            QueueAndRelease();
        return this;
    }
};

InPlaceBundleLoad* MakeLoad(const char* bundleName, uint32_t expectedCrc, AssetBundleLoadTiming timing)
{
    const MemoryLabel label = LabelOf(timing);
    return MORIX_NEW(InPlaceBundleLoad, label, label, bundleName, expectedCrc);
}
} // namespace

AssetBundleLoadOperation* StartAssetBundleLoadFromFile(const String& path, uint32_t expectedCrc, uint64_t offset, AssetBundleLoadTiming timing)
{
    InPlaceBundleLoad* load = MakeLoad(LastPathComponent(path).c_str(), expectedCrc, timing);
    if (load == nullptr)
        return nullptr;
    load->OpenFile(path, offset);
    return load->Start(timing);
}

AssetBundleLoadOperation* StartAssetBundleLoadFromMemory(const uint8_t*, size_t, uint32_t expectedCrc, AssetBundleLoadTiming timing)
{
    InPlaceBundleLoad* load = MakeLoad("Memory", expectedCrc, timing);
    if (load == nullptr)
        return nullptr;
    load->RefuseWithoutConverter();
    return load->Start(timing);
}

AssetBundleLoadOperation* StartAssetBundleLoadFromManagedStream(MonoObject*, uint32_t expectedCrc, uint32_t, AssetBundleLoadTiming timing)
{
    InPlaceBundleLoad* load = MakeLoad("IO.Stream", expectedCrc, timing);
    if (load == nullptr)
        return nullptr;
    load->RefuseWithoutConverter();
    return load->Start(timing);
}
} // namespace morix
