// Writes the seed corpus of MonoManagerFuzz: the stored forms of a new manager and of one with
// the engine's two assemblies and a game assembly.
// Usage: morix_mono_fuzz_seeds <corpus root>.

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoManager.h"

namespace morix
{
namespace
{
bool WriteManager(const String& root, const char* name, MonoManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    manager.VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return fuzz::SaveSeed(root, "MonoManagerFuzz", name, bytes.data(), bytes.size());
}

bool WriteSeeds(const String& root)
{
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    bool ok = WriteManager(root, "empty", *manager);
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(49);
    types.resize_initialized(49, 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[48] = "Assembly-CSharp.dll";
    types[48] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    ok = WriteManager(root, "assemblies", *manager) && ok;
    Object::Delete(manager);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeMonoLayer, &morix::CleanupMonoLayer, &morix::WriteSeeds);
}
