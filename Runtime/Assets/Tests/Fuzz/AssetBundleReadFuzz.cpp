// The asset bundle object's reads over hostile bytes (every bundle archive carries one). The
// first byte picks the read: bit 0 the byte-swapping binary read, bit 1 the read guided by the
// class's own type tree. Every count must be bounded by the bytes there are and the read must
// end inside them; every container entry's preload range must either lie inside the preload
// table or give nothing; every key must find its entry; what the bundle writes back must read
// back to a bundle of the same fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Tests/Fuzz/WrittenFormCheck.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 4096;

void Check(bool condition) { fuzz::CheckOrAbort(condition); }

AssetBundle* Produce() { return fuzz::ProduceFuzzObject<AssetBundle>(); }

const TypeTree& OwnTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        AssetBundle* bundle = Produce();
        test::BuildObjectTypeTree(*bundle, *s_Tree);
        Object::Delete(bundle);
    }
    return *s_Tree;
}

void CheckBundle(const AssetBundle& bundle, size_t size)
{
    const size_t table = bundle.GetPreloadTable().size();
    Check(table * 12 <= size && bundle.GetContainer().size() * 24 <= size + 24);
    for (const AssetBundle::Container::value_type& entry : bundle.GetContainer())
    {
        Check(entry.first.length() <= size);
        dynamic_array<InstanceID> preloads(kMemTempAlloc);
        bundle.AppendPreloadRange(entry.second, preloads);
        const AssetInfo& info = entry.second;
        const bool inside = info.preloadIndex >= 0 && info.preloadSize >= 0 &&
                            static_cast<uint64_t>(info.preloadIndex) + static_cast<uint64_t>(info.preloadSize) <= table;
        Check(preloads.size() == (inside ? static_cast<size_t>(info.preloadSize) : 0));
        // A key is found by itself unless the normalisation changes it (upper case or a
        // backslash in a bundle without explicit layout).
        const AssetBundle::Range found = bundle.FindEntriesByName(entry.first);
        bool normalised = true;
        for (size_t i = 0; i < entry.first.length(); ++i)
        {
            const char c = entry.first[i];
            normalised = normalised && c != '\\' && (bundle.HasExplicitDataLayout() || c < 'A' || c > 'Z');
        }
        Check(found.first != found.second || !normalised);
    }
    dynamic_array<String> names(kMemTempAlloc);
    bundle.GetAllAssetNames(names);
    bundle.GetAllScenePaths(names);
    Check(names.size() <= bundle.GetContainer().size());
    Check(bundle.GetFileNameIndex().size() <= bundle.GetContainer().size());
}

// What the bundle writes reads back to a bundle of the same fields (the scene hashes compared
// as a set: the table's order depends on how it was filled) and writes the same number of bytes.
void RoundTrip(AssetBundle& bundle)
{
    AssetBundle* again = fuzz::CheckWrittenFormReadsBack(bundle, false);
    Check(again->GetContainer().size() == bundle.GetContainer().size());
    auto entry = again->GetContainer().begin();
    for (const AssetBundle::Container::value_type& original : bundle.GetContainer())
    {
        Check(entry->first == original.first && entry->second.preloadIndex == original.second.preloadIndex &&
              entry->second.preloadSize == original.second.preloadSize && entry->second.asset == original.second.asset);
        ++entry;
    }
    Check(again->GetPreloadTable().size() == bundle.GetPreloadTable().size());
    Check(again->GetDependencies().size() == bundle.GetDependencies().size());
    Check(again->GetRuntimeCompatibility() == bundle.GetRuntimeCompatibility() && again->GetPathFlags() == bundle.GetPathFlags() &&
          again->HasExplicitDataLayout() == bundle.HasExplicitDataLayout() &&
          again->IsStreamedSceneAssetBundle() == bundle.IsStreamedSceneAssetBundle());
    Check(again->GetSceneHashes().size() == bundle.GetSceneHashes().size());
    for (const auto& hash : bundle.GetSceneHashes())
    {
        String value;
        Check(again->FindSceneHash(hash.key(), value) && value == hash.value());
    }
    Object::Delete(again);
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
    const uint8_t selector = data[0];
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    AssetBundle* bundle = Produce();
    if ((selector & 2) != 0)
        test::ReadObjectWithStoredTree(OwnTree(), bytes, *bundle);
    else if ((selector & 1) != 0)
        Check(test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *bundle) <= bytes.size() + 3);
    else
        Check(test::ReadObjectBytes<BinaryReadTransfer>(bytes, *bundle) <= bytes.size() + 3);
    CheckBundle(*bundle, bytes.size());
    RoundTrip(*bundle);
    Object::Delete(bundle);
    return 0;
}
