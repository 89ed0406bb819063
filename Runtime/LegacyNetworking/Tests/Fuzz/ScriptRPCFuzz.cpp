// Arbitrary arriving call streams into the [RPC] methods of a test script: the first byte picks
// the method (one of every supported signature, arrays included, and refused kinds), the rest
// is the parameter stream. Whatever the stream holds, the invocation reads only what it has,
// makes no array beyond it and fails or runs without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"

namespace
{
using namespace morix;

constexpr const char* kMethods[] = {"TakeBool",   "TakeInt",     "TakeIntInfo", "TakeInfo", "TakeFloat",  "TakeString",  "TakePlayer",
                                    "TakeViewID", "TakeVector3", "TakeMix",     "TakeInts", "TakeArrays", "TakeStrings", "TakeQuaternion",
                                    "TakeDouble", "TakeByte",    "Throws",      "Later",    "NotMarked",  "OnlyHere",    "Missing"};
constexpr size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

GameObject* s_Target = nullptr;

GameObject* StartRuntime(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeMonoLayer);
    const char* dataFolder = MORIX_SCRIPT_RPC_FUZZ_DATA_FOLDER;
    SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    LocalFileSystem::SetDataFolder(dataFolder);
    SetCurrentDirectory(String(dataFolder));
    GetBootConfigData().InitFromFileFormatted(nullptr, 0, "%s/%s", dataFolder, "boot.config");
    char program[] = "script-rpc-fuzz";
    char* arguments[] = {program, nullptr};
    if (!StartScriptingRuntime(1, arguments))
        return nullptr;
    MonoManager* manager = test::LoadScriptingManager(
        {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {48, "TestScripts.dll", kUserAssemblyType}}, kAwakeModeLoadedFromFile);
    MonoImage* scripts = manager != nullptr ? manager->GetAssemblyImage(48) : nullptr;
    if (scripts == nullptr)
        return nullptr;
    GameObject* target = CreateGameObject("Target", "Transform", static_cast<const char*>(nullptr));
    for (const char* name : {"RPCTarget", "RPCSecondTarget"})
    {
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "", name);
        if (klass == nullptr || AddComponent(*target, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(klass)) == nullptr)
            return nullptr;
    }
    return target;
}
} // namespace

// The runtime keeps blocks the leak check cannot see it hold (its method caches, filled by the
// first call of each method), so its allocations are not counted as an input's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmonosgen-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    s_Target = StartRuntime(argc, argv);
    if (s_Target == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* method = kMethods[data[0] % kMethodCount];
    peernet::BitStream stream(data + 1, size - 1);
    const uint64_t timestamp = 1234;
    InvokeRPCOnGameObject(*s_Target, method, stream, SystemAddress(), NetworkViewID::MakeAllocatedID(3),
                          (data[0] & 0x80) ? &timestamp : nullptr, nullptr);
    return 0;
}
