#pragma once
// The scripting runtime of the script field fuzz target and its seed writer: booted once from
// the data folder the build lays out beside them (the engine's assemblies and the test
// fixtures), with a scripting manager in its slot that loaded them. The fuzzed class is the
// fixtures' script of every field kind.

#include <filesystem>

#include "Runtime/Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeLoader.h"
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
} // namespace morix::fuzz
