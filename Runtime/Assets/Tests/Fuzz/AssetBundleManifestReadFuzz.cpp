// The asset bundle manifest's binary read over hostile bytes (the first byte picks the
// byte-swapping form with bit 0). Counts are bounded by the bytes there are; after the read
// both maps are in strictly ascending index order (a file out of order is sorted); every query
// on every stored name ends, whatever the dependencies form; what the manifest writes back
// reads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/Bundles/AssetBundleManifest.h"
#include "Runtime/Assets/Tests/Fuzz/WrittenFormCheck.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 4096;

void Check(bool condition) { fuzz::CheckOrAbort(condition); }

AssetBundleManifest* Produce() { return fuzz::ProduceFuzzObject<AssetBundleManifest>(); }

template<class Entries>
bool StrictlyAscending(const Entries& entries)
{
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].index >= entries[i].index)
            return false;
    return true;
}

template<class Read>
void ReadManifest(const dynamic_array<uint8_t>& bytes)
{
    AssetBundleManifest* manifest = Produce();
    const size_t size = bytes.size();
    Check(test::ReadObjectBytes<Read>(bytes, *manifest) <= size + 3);
    Check(manifest->GetNames().size() * 8 <= size && manifest->GetInfos().size() * 20 <= size);
    Check(StrictlyAscending(manifest->GetNames()) && StrictlyAscending(manifest->GetInfos()));

    Object::Delete(fuzz::CheckWrittenFormReadsBack(*manifest, true));

    // The queries may add default entries; each stays bounded by the indices the file names.
    dynamic_array<String> names(kMemTempAlloc);
    manifest->GetAllAssetBundles(names);
    size_t referenced = manifest->GetBundlesWithVariant().size();
    for (const AssetBundleManifest::InfoEntry& entry : manifest->GetInfos())
        referenced += entry.info.AssetBundleDependencies.size();
    for (const String& name : names)
    {
        dynamic_array<String> output(kMemTempAlloc);
        manifest->GetAssetBundleHash(name);
        manifest->GetDirectDependencies(name, output);
        manifest->GetAllDependencies(name, output);
        Check(output.size() <= referenced);
    }
    dynamic_array<String> variants(kMemTempAlloc);
    manifest->GetAllAssetBundlesWithVariant(variants);
    Check(StrictlyAscending(manifest->GetNames()) && StrictlyAscending(manifest->GetInfos()));
    Object::Delete(manifest);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    if ((data[0] & 1) != 0)
        ReadManifest<SwappedBinaryReadTransfer>(bytes);
    else
        ReadManifest<BinaryReadTransfer>(bytes);
    return 0;
}
