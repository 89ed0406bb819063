// Writes the seed corpora of the loading layer's fuzz targets. ResourceManagerReadFuzz: the
// manager's own binary write of an empty manager and of one with entries under one path and
// others, and dependency records with a chain, a cycle and a record without dependencies; each
// in both byte-order selections. AssetBundleReadFuzz and AssetBundleManifestReadFuzz: the
// objects' own writes of empty and filled bundles and manifests behind each read selector.
// Usage: morix_assets_fuzz_seeds <corpus root>.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleManifest.h"
#include "Runtime/Assets/ResourceManager.h"

namespace morix
{
namespace
{
constexpr const char* kTarget = "ResourceManagerReadFuzz";

// The object's own binary write behind each selector byte given.
bool SaveObject(const String& root, const char* target, const std::string& name, Object& object, std::initializer_list<uint8_t> selectors)
{
    dynamic_array<uint8_t> body(kMemTempAlloc);
    if (!WriteObjectToVector(object, body))
        return false;
    bool ok = true;
    for (uint8_t selector : selectors)
        ok = fuzz::SaveSelectedSeed(root, target, name, selector, body) && ok;
    return ok;
}

bool Save(const String& root, const std::string& name, ResourceManager& manager)
{
    dynamic_array<uint8_t> body(kMemTempAlloc);
    if (!WriteObjectToVector(manager, body))
        return false;
    bool ok = true;
    for (uint8_t selector : {uint8_t(0), uint8_t(1)})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.push_back(selector);
        bytes.insert(bytes.end(), body.begin(), body.end());
        const std::string seed = name + (selector != 0 ? "-swapped" : "");
        ok = fuzz::SaveSeed(root, kTarget, seed.c_str(), bytes.data(), bytes.size()) && ok;
    }
    return ok;
}

template<class T>
T* ProduceOf()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Bundles: an empty one, and one with entries sharing a preload table, a main asset,
// dependencies, scene hashes and each path-flag and layout setting.
bool WriteBundleSeeds(const String& root)
{
    constexpr const char* kBundleTarget = "AssetBundleReadFuzz";
    AssetBundle* bundle = ProduceOf<AssetBundle>();
    bool ok = SaveObject(root, kBundleTarget, "empty", *bundle, {0, 1, 2});
    for (InstanceID id : {2, 4, 6, 8})
        bundle->AddPreloadEntry(id);
    bundle->AddContainerEntry(String("assets/props/chair.prefab"), AssetInfo{0, 2, PPtr<Object>::FromInstanceID(2)});
    bundle->AddContainerEntry(String("assets/props/chair.prefab"), AssetInfo{1, 3, PPtr<Object>::FromInstanceID(4)});
    bundle->AddContainerEntry(String("Assets/Upper\\Case.png"), AssetInfo{3, 1, PPtr<Object>::FromInstanceID(8)});
    bundle->SetMainAsset(AssetInfo{0, 4, PPtr<Object>::FromInstanceID(2)});
    bundle->SetAssetBundleName("props");
    bundle->AddDependency("base");
    bundle->AddDependency("shared/textures");
    bundle->AddSceneHash(String("Assets/Level.morix"), String("0123456789abcdef"));
    bundle->RebuildLookupTables();
    ok = SaveObject(root, kBundleTarget, "entries", *bundle, {0, 1, 2}) && ok;
    bundle->SetExplicitDataLayout(true);
    bundle->SetPathFlags(1);
    bundle->SetIsStreamedSceneAssetBundle(true);
    ok = SaveObject(root, kBundleTarget, "explicit-scenes", *bundle, {0, 2}) && ok;
    Object::Delete(bundle);
    return ok;
}

// Manifests: an empty one, and one with a dependency cycle, an index without a name, and
// variants.
bool WriteManifestSeeds(const String& root)
{
    constexpr const char* kManifestTarget = "AssetBundleManifestReadFuzz";
    AssetBundleManifest* manifest = ProduceOf<AssetBundleManifest>();
    bool ok = SaveObject(root, kManifestTarget, "empty", *manifest, {0, 1});
    manifest->SetAssetBundleName(1, "base");
    manifest->SetAssetBundleName(4, "props/chairs");
    manifest->SetAssetBundleName(9, "levels");
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    dependencies.push_back(4);
    manifest->SetAssetBundleInfo(1, Hash128(), dependencies);
    dependencies.push_back(7);
    manifest->SetAssetBundleInfo(4, Hash128(), dependencies);
    dependencies.clear();
    dependencies.push_back(1);
    manifest->SetAssetBundleInfo(9, Hash128(), dependencies);
    manifest->AddBundleWithVariant(4);
    manifest->AddBundleWithVariant(3);
    ok = SaveObject(root, kManifestTarget, "cycle", *manifest, {0, 1}) && ok;
    Object::Delete(manifest);
    return ok;
}

bool WriteSeeds(const String& root)
{
    ResourceManager* manager = static_cast<ResourceManager*>(ProduceObject(
        ResourceManager::GetStaticTypeRecord(), ResourceManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    bool ok = Save(root, "empty", *manager);
    manager->AddEntry(String("textures/wall"), 2);
    manager->AddEntry(String("textures/wall"), 4);
    manager->AddEntry(String("ui/icon"), 6);
    const InstanceID chain[] = {8, 10};
    const InstanceID back[] = {2};
    const InstanceID loop[] = {2};
    manager->AddDependencies(2, chain, 2);
    manager->AddDependencies(8, back, 1);
    manager->AddDependencies(10, loop, 1);
    manager->AddDependencies(6, nullptr, 0);
    ok = Save(root, "entries-and-dependencies", *manager) && ok;
    Object::Delete(manager);
    ok = WriteBundleSeeds(root) && ok;
    ok = WriteManifestSeeds(root) && ok;
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeAssetsLayer, &morix::CleanupAssetsLayer, &morix::WriteSeeds);
}
