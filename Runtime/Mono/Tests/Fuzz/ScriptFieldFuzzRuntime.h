#pragma once
// The scripting runtime of the script field fuzz target and its seed writer: booted once from
// the data folder the build lays out beside them (the engine's assemblies and the test
// fixtures), with a scripting manager in its slot that loaded them. The fuzzed class is the
// fixtures' script of every field kind; the targets check what their reads leave by writing
// it and reading it back.

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"

namespace morix::fuzz
{
inline MonoManager* BootScriptFieldRuntime(const char* dataFolder)
{
    SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    LocalFileSystem::SetDataFolder(dataFolder);
    SetCurrentDirectory(String(dataFolder));
    GetBootConfigData().InitFromFileFormatted(nullptr, 0, "%s/%s", dataFolder, "boot.config");
    char program[] = "script-field-fuzz";
    char* arguments[] = {program, nullptr};
    if (!StartScriptingRuntime(1, arguments))
        return nullptr;
    return test::LoadScriptingManager({{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {48, "Morix.TestFixtures.dll", kUserAssemblyType}},
                                      kAwakeModeLoadedFromFile);
}

inline MonoClass* FuzzedScriptClass(MonoManager& manager)
{
    MonoImage* fixtures = manager.GetAssemblyImage(48);
    return fixtures != nullptr ? g_ScriptingRuntime.mono_class_from_name(fixtures, "Morix.Tests.Serialized", "AllKinds") : nullptr;
}

// LLVMFuzzerInitialize of the script field targets: the engine, the runtime and the fuzzed
// class with a script cache of its own; aborts when the runtime does not start.
inline void StartScriptFieldFuzzing(int* argc, char*** argv, const char* dataFolder, MonoClass*& klass, MonoScriptCache*& cache)
{
    StartEngine(*argc, *argv, true, &InitializeMonoLayer);
    MonoManager* manager = BootScriptFieldRuntime(dataFolder);
    klass = manager != nullptr ? FuzzedScriptClass(*manager) : nullptr;
    if (klass == nullptr)
        std::abort();
    cache = NewScriptCacheRecord(klass, 0);
}

inline void ReadScriptBinary(const dynamic_array<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    MemoryStreamCacheReader reader(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(reader, 0, bytes.size());
    TransferScriptObject(transfer, instance, klass, cache);
    transfer.GetCacheReader().EndReading();
}

inline dynamic_array<uint8_t> WriteScriptBinary(MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter writer(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(writer);
    TransferScriptObject(transfer, instance, klass, cache);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// What the instance holds writes, reads back into a new instance and writes again to the same
// bytes; false when it does not.
inline bool WritesAndReadsBackAlike(MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    const dynamic_array<uint8_t> first = WriteScriptBinary(instance, klass, cache);
    MonoObject* again = CreateManagedObjectAndConstruct(klass);
    ReadScriptBinary(first, again, klass, cache);
    const dynamic_array<uint8_t> second = WriteScriptBinary(again, klass, cache);
    return first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0;
}
} // namespace morix::fuzz
