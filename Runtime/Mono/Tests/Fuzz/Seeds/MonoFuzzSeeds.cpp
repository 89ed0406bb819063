// Writes the seed corpus of MonoManagerFuzz: the stored forms of a new manager and of one with
// the engine's two assemblies and a game assembly.
// Usage: morix_mono_fuzz_seeds <corpus root>.

#include <cstdio>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoManager.h"

namespace morix
{
namespace
{
bool WriteManager(const String& folder, const char* name, MonoManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    manager.VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    String path = folder;
    path.AppendCString("/");
    path.AppendCString(name);
    if (WriteBytesToFile(bytes.data(), bytes.size(), path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

bool WriteSeeds(const String& root)
{
    String folder = root;
    folder.AppendCString("/MonoManagerFuzz");
    if (!DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
        return false;
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    bool ok = WriteManager(folder, "empty", *manager);
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(49);
    types.resize_initialized(49, 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[48] = "Assembly-CSharp.dll";
    types[48] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    ok = WriteManager(folder, "assemblies", *manager) && ok;
    Object::Delete(manager);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    using namespace morix;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    fuzz::StartEngine(argc, argv, true, &InitializeMonoLayer);
    const bool ok = WriteSeeds(String(argv[1]));
    CleanupMonoLayer();
    return ok ? 0 : 1;
}
