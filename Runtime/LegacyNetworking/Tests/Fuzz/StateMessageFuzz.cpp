// Arbitrary state messages through the receive path, for each observed kind: a transform, a
// rigidbody and a legacy animation (stand-ins reached through faked module interfaces), a
// component of no synchronised kind, none at all and a test script whose OnSerializeNetworkView
// reads an int, a float, a vector, a quaternion, a bool and a string (on the scripting runtime,
// booted from a data folder with the test scripts). Byte 0 picks the view (bits 0-2), its
// mode (bits 3-4: 0, 1, 2, 3), whether it has had an initial state (bit 5), the message id
// (bit 6: 127 or 128) and whether the rest is a whole message for the manager's header reader
// (bit 7) instead of a payload. The sanitizer stops on any read past the message; a view's
// values must stay finite whatever arrives. The checked-in seeds are script states, one per
// mode and message id.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace
{
using namespace morix;

class Rigidbody : public Component
{
public:
    explicit Rigidbody(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    PhysicsRigidbodyState state{};
};
class Animation : public Component
{
public:
    explicit Animation(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    AnimationStateSyncRecord states[3] = {};
};

void RegisterStandIns()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Rigidbody::s_TypeRecord, &Component::s_TypeRecord, "Rigidbody", 775371,
                                                       &ProduceObjectOfClass<Rigidbody>, sizeof(Rigidbody), false));
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Animation::s_TypeRecord, &Component::s_TypeRecord, "Animation", 775372,
                                                       &ProduceObjectOfClass<Animation>, sizeof(Animation), false));
}
test::TestClassRegistration s_StandIns(&RegisterStandIns);

PhysicsModuleInterface g_Physics;
AnimationNetworkInterface g_AnimationStates;
NetworkManager* g_Manager = nullptr;
constexpr int kViewCount = 6;
NetworkView* g_Views[kViewCount] = {};
Transform* g_Transform = nullptr;
Rigidbody* g_Body = nullptr;
MonoMethod* g_TakeScriptLog = nullptr;

NetworkView* MakeView(const char* name, uint32_t number, Component* extra, bool observeView)
{
    GameObject* gameObject = test::ProduceForTest<GameObject>();
    gameObject->SetName(name);
    Transform* transform = test::ProduceForTest<Transform>();
    gameObject->AppendComponentPair(transform);
    if (extra != nullptr)
        gameObject->AppendComponentPair(extra);
    NetworkView* view = test::ProduceForTest<NetworkView>();
    gameObject->AppendComponentPair(view);
    gameObject->SetIsActiveInternal(true);
    view->AwakeFromLoad(kAwakeModeDefault);
    view->SetViewID(NetworkViewID::MakeSceneID(number));
    view->SetObserved(observeView ? static_cast<Component*>(view) : extra != nullptr ? extra : transform);
    if (extra == nullptr && !observeView && number == 1)
        g_Transform = transform;
    return view;
}

// The scripting runtime with the test scripts; the script observed by the last view, null when
// the runtime or the script cannot be had.
Component* StartScripts(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeMonoLayer);
    const char* dataFolder = MORIX_STATE_MESSAGE_FUZZ_DATA_FOLDER;
    SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    LocalFileSystem::SetDataFolder(dataFolder);
    SetCurrentDirectory(String(dataFolder));
    GetBootConfigData().InitFromFileFormatted(nullptr, 0, "%s/%s", dataFolder, "boot.config");
    char program[] = "state-message-fuzz";
    char* arguments[] = {program, nullptr};
    if (!StartScriptingRuntime(1, arguments))
        return nullptr;
    MonoManager* manager = test::LoadScriptingManager(
        {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {48, "TestScripts.dll", kUserAssemblyType}}, kAwakeModeLoadedFromFile);
    MonoImage* scripts = manager != nullptr ? manager->GetAssemblyImage(48) : nullptr;
    if (scripts == nullptr)
        return nullptr;
    MonoClass* log = g_ScriptingRuntime.mono_class_from_name(scripts, "", "ScriptLog");
    g_TakeScriptLog = log != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(log, "Take", -1) : nullptr;
    MonoClass* target = g_ScriptingRuntime.mono_class_from_name(scripts, "", "StateTarget");
    if (target == nullptr || g_TakeScriptLog == nullptr)
        return nullptr;
    GameObject* holder = CreateGameObject("Script", "Transform", static_cast<const char*>(nullptr));
    return AddComponent(*holder, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(target));
}

bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

// The runtime keeps blocks the leak check cannot see it hold (its method caches, filled by the
// first call of each method), so its allocations are not counted as an input's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmonosgen-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Component* script = StartScripts(argc, argv);
    if (script == nullptr)
        std::abort();
    g_Physics.GetRigidbodyState = [](Component& body, PhysicsRigidbodyState& out) { out = static_cast<Rigidbody&>(body).state; };
    g_Physics.SetRigidbodyState = [](Component& body, const PhysicsRigidbodyState& state) { static_cast<Rigidbody&>(body).state = state; };
    g_AnimationStates.GetStateCount = [](Component&) { return 3; };
    g_AnimationStates.GetStates = [](Component& animation, AnimationStateSyncRecord* records, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            records[i] = static_cast<Animation&>(animation).states[i];
    };
    g_AnimationStates.SetStates = [](Component& animation, const AnimationStateSyncRecord* records, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            static_cast<Animation&>(animation).states[i] = records[i];
    };
    SetPhysicsInterface(&g_Physics);
    SetAnimationNetworkInterface(&g_AnimationStates);
    g_Manager = test::ProduceForTest<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, g_Manager);
    g_Body = test::ProduceForTest<Rigidbody>();
    g_Views[0] = MakeView("transform", 1, nullptr, false);
    g_Views[1] = MakeView("rigidbody", 2, g_Body, false);
    g_Views[2] = MakeView("animation", 3, test::ProduceForTest<Animation>(), false);
    g_Views[3] = MakeView("unsupported", 4, nullptr, true);
    g_Views[4] = MakeView("none", 5, nullptr, false);
    g_Views[4]->SetObserved(nullptr);
    // The script's own object has a transform the view would otherwise fall back to.
    g_Views[5] = MakeView("script", 6, nullptr, false);
    g_Views[5]->SetObserved(script);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    NetworkView& view = *g_Views[(control & 7) % kViewCount];
    view.SetStateSynchronization((control >> 3) & 3);
    view.SetReceivedInitialState((control & 0x20) != 0);
    // A copy of exactly the message's bytes, so a read past them is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    peernet::BitStream stream(bytes.data(), bytes.size(), false);
    if ((control & 0x80) != 0)
        g_Manager->HandleStateMessage(stream, SystemAddress());
    else
        g_Manager->ReceiveViewState(view, stream, (control & 0x40) != 0 ? 128 : 127, SystemAddress(), -1.0);
    if (!Finite(g_Transform->GetLocalPosition()) || !Finite(g_Body->state.position) || !Finite(g_Body->state.velocity))
        std::abort();
    // A previous state grown without bound would be a leak in a long run.
    if (view.GetLastReceivedState().size() > 4096)
        std::abort();
    // The script logs each read; the log is emptied so a long run does not grow it.
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(g_TakeScriptLog, nullptr, nullptr, &exception);
    return 0;
}
