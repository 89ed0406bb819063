// Writes the seed corpus of ResourceManagerReadFuzz: the manager's own binary write of an
// empty manager and of one with entries under one path and others, and dependency records
// with a chain, a cycle and a record without dependencies; each in both byte-order selections.
// Usage: morix_assets_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/ResourceManager.h"

namespace morix
{
namespace
{
constexpr const char* kTarget = "ResourceManagerReadFuzz";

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
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeAssetsLayer, &morix::CleanupAssetsLayer, &morix::WriteSeeds);
}
