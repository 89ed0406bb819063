// Arbitrary arriving call streams into the [RPC] methods of a test script: the first byte picks
// the method (one of every supported signature, arrays included, and refused kinds), the rest
// is the parameter stream. Whatever the stream holds, the invocation reads only what it has,
// makes no array beyond it and fails or runs without crashing. A first byte with bits 5 and 6
// set sends the stream to the built-in instantiate (bit 0 clear) or destroy handler instead,
// from a known player (bit 1) or a stranger, against a manager whose asset table lists two
// prefabs (one with views in a hierarchy, one without); the copies are destroyed after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkInstantiate.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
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
NetworkManager* s_Manager = nullptr;
SystemAddress s_KnownPlayer;

GameObject* MakePrefab(const char* name, int views, GameObject* parent)
{
    GameObject* node = CreateGameObject(name, "Transform", static_cast<const char*>(nullptr));
    if (parent != nullptr)
        node->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
    for (int i = 0; i < views; ++i)
        AddComponent(*node, NetworkView::GetStaticTypeRecord(), nullptr);
    return node;
}

// The manager the built-in handlers find by its peer, with the two prefabs listed.
NetworkManager* StartManager()
{
    SetPlayModeActive(true);
    NetworkManager* manager = static_cast<NetworkManager*>(ProduceObject(
        NetworkManager::GetStaticTypeRecord(), NetworkManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    GameObject* ship = MakePrefab("Ship", 1, nullptr);
    GameObject* child = MakePrefab("A", 2, ship);
    MakePrefab("A1", 1, child);
    GameObject* crate = MakePrefab("Crate", 0, nullptr);
    dynamic_array<AssetToPrefabEntry> table(kMemDynamicArray);
    table.push_back({GUID(1, 2, 3, 4), PPtr<GameObject>(ship)});
    table.push_back({GUID(0x80000000u, 0, 0, 1), PPtr<GameObject>(crate)});
    manager->SetAssetToPrefab(table);
    NetworkPlayerRecord record;
    record.playerIndex = 1;
    record.address.SetBinaryAddress("127.0.0.1");
    record.address.port = 7777;
    s_KnownPlayer = record.address;
    manager->AddPlayer(record);
    return manager;
}

void DestroyClones()
{
    // By ID: destroying one copy takes its children with it.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(GameObject::GetStaticTypeRecord(), ids, false);
    for (InstanceID id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindInInstanceIDMap(id, false));
        if (gameObject == nullptr)
            continue;
        const std::string_view name(gameObject->GetName());
        if (name.size() >= 7 && name.substr(name.size() - 7) == "(Clone)" && gameObject->QueryTransform() != nullptr &&
            gameObject->QueryTransform()->GetParent() == nullptr)
            DestroyObjectImmediate(gameObject, true);
    }
}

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
    s_Manager = StartManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 0x60) == 0x60)
    {
        std::vector<uint8_t> bytes(data + 1, data + size);
        RPCParameters call;
        call.input = bytes.empty() ? nullptr : bytes.data();
        call.numberOfBitsOfData = static_cast<uint32_t>(bytes.size()) * 8;
        call.recipient = s_Manager->GetPeer();
        call.sender = (data[0] & 2) != 0 ? s_KnownPlayer : SystemAddress();
        call.remoteTimestamp = 1234;
        call.hasTimestamp = (data[0] & 0x80) != 0;
        if ((data[0] & 1) == 0)
            RPCNetworkInstantiate(&call);
        else
        {
            // Something to find: a copy of the ship whose root view takes the stream's ID.
            InstantiateCall ship;
            ship.asset = GUID(1, 2, 3, 4);
            peernet::BitStream id(bytes.data(), bytes.size());
            NetworkViewID target;
            if (target.Unpack(id))
                ship.viewIDs.push_back(target);
            peernet::BitStream stream;
            WriteInstantiateCall(stream, ship);
            s_Manager->InstantiateFromStream(stream, s_KnownPlayer, nullptr);
            RPCNetworkDestroy(&call);
        }
        DestroyClones();
        return 0;
    }
    const char* method = kMethods[data[0] % kMethodCount];
    peernet::BitStream stream(data + 1, size - 1);
    const uint64_t timestamp = 1234;
    InvokeRPCOnGameObject(*s_Target, method, stream, SystemAddress(), NetworkViewID::MakeAllocatedID(3),
                          (data[0] & 0x80) ? &timestamp : nullptr, nullptr);
    return 0;
}
