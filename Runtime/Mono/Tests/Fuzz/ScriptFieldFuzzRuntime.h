#pragma once
// The scripting runtime of the script field fuzz target and its seed writer: booted once from
// the data folder the build lays out beside them (the engine's assemblies and the test
// fixtures), with a scripting manager in its slot that loaded them. The fuzzed class is the
// fixtures' script of every field kind.

#include <filesystem>

#include "Runtime/Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeLoader.h"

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
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(49);
    types.resize_initialized(49, 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[48] = "Morix.TestFixtures.dll";
    types[48] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    return manager;
}

inline MonoClass* FuzzedScriptClass(MonoManager& manager)
{
    MonoImage* fixtures = manager.GetAssemblyImage(48);
    return fixtures != nullptr ? g_ScriptingRuntime.mono_class_from_name(fixtures, "Morix.Tests.Serialized", "AllKinds") : nullptr;
}
} // namespace morix::fuzz
