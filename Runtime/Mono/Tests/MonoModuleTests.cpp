#include "Runtime/Mono/MonoModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/Assets/EngineTeardown.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/ScriptComponentServices.h"
#include "Runtime/Assets/UnusedAssetCollector.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/KeptObjects.h"

namespace morix
{
// The scene notifications reach the managed SceneManager's events with the scene handles.
TEST(MonoModule, SceneNotificationsReachTheManagedEvents)
{
    test::ScopedScriptingManager scope;
    const SceneScriptNotifications* notifications = GetSceneScriptNotifications();
    ASSERT_NE(notifications, nullptr);
    test::CallTestMethod("SceneEvents", "Listen");
    notifications->sceneLoaded(7, SceneLoadMode(1));
    notifications->sceneUnloaded(3);
    notifications->activeSceneChanged(2, 5);
    EXPECT_EQ(test::CallForString("SceneEvents", "Seen"), "loaded 7 1;unloaded 3;active 2 5;");
}

// A rectangle's driven properties are re-applied through the managed RectTransform event, with
// the rectangle's wrapper; without a scripting manager nothing is called.
TEST(MonoModule, RectTransformReappliesThroughTheManagedEvent)
{
    const RectTransformScriptingServices* services = GetRectTransformScriptingServices();
    ASSERT_NE(services, nullptr);
    ASSERT_NE(services->SendReapplyDrivenProperties, nullptr);
    test::TestObjects objects;
    RectTransform* rectangle = objects.Make<RectTransform>();
    {
        test::ScopedScriptingManager scope;
        test::CallTestMethod("DrivenProperties", "Listen");
    }
    services->SendReapplyDrivenProperties(*rectangle);
    MonoObject* calls = test::CallTestMethod("DrivenProperties", "Calls");
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(calls) + 16), 0) << "no scripting manager";

    test::ScopedScriptingManager scope;
    services->SendReapplyDrivenProperties(*rectangle);
    calls = test::CallTestMethod("DrivenProperties", "Calls");
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(calls) + 16), 1);
    EXPECT_EQ(test::CallTestMethod("DrivenProperties", "Last"), GetOrCreateManagedObject(rectangle));
    // Deleted while the scripting manager lives, which detaches the managed object the
    // script keeps in a static: a later test's walk over the statics must not reach it.
    objects.Delete(rectangle);
}
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Records, on the loading thread, what the thread's attachment to the runtime looks like.
class AttachmentProbe : public PreloadOperation
{
public:
    explicit AttachmentProbe(MemoryLabel label) : PreloadOperation(label) {}
    void Perform() override
    {
        attachments = GetScriptingAttachmentCountOfCurrentThread();
        hasManagedThread = GetCurrentManagedThread() != nullptr;
        domain = GetCurrentManagedDomain();
    }
    int32_t attachments = -1;
    bool hasManagedThread = false;
    MonoDomain* domain = nullptr;
};

// The loading thread attaches to the runtime in the domain that was current when it started,
// once, and detaches when it quits.
TEST(MonoModule, TheLoadingThreadAttachesToTheStartDomainAndDetachesWhenItQuits)
{
    const int32_t before = GetAttachedScriptingThreadCount();
    PreloadQueue queue;
    AttachmentProbe* first = MORIX_NEW(AttachmentProbe, kMemDefault, kMemDefault);
    AttachmentProbe* second = MORIX_NEW(AttachmentProbe, kMemDefault, kMemDefault);
    queue.AddOperation(first);
    queue.AddOperation(second);
    queue.WaitForAllOperations();
    EXPECT_EQ(first->attachments, 1);
    EXPECT_EQ(second->attachments, 1) << "attached once for the thread's life";
    EXPECT_TRUE(first->hasManagedThread);
    EXPECT_EQ(first->domain, GetCurrentManagedDomain());
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before + 1);
    queue.StopThread();
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before);
    first->Release();
    second->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{

Object* MakeScriptHeldObject()
{
    Object* object = ProduceObject(nullptr, PreloadData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    GetOrCreateManagedObject(object);
    return object;
}

// The collection with managed references: engine objects that scripts reach from static
// fields survive, also through managed objects; one that only the engine's own handle on its
// wrapper holds goes.
TEST(MonoModule, TheUnusedAssetCollectionSparesWhatScriptsReachFromStatics)
{
    test::ScopedScriptingManager scope;
    test::KeptObjects others;
    Object* held = MakeScriptHeldObject();
    Object* nested = MakeScriptHeldObject();
    Object* unheld = MakeScriptHeldObject();
    const InstanceID heldID = held->GetInstanceID();
    const InstanceID nestedID = nested->GetInstanceID();
    const InstanceID unheldID = unheld->GetInstanceID();
    void* arguments[] = {GetOrCreateManagedObject(held), GetOrCreateManagedObject(nested)};
    test::CallTestMethod("HeldEngineObjects", "Hold", arguments);

    UnloadUnusedAssets(true);
    EXPECT_NE(FindInInstanceIDMap(heldID, false), nullptr);
    EXPECT_NE(FindInInstanceIDMap(nestedID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(unheldID, false), nullptr) << "held only by the engine's handle on its wrapper";

    test::CallTestMethod("HeldEngineObjects", "Release");
    UnloadUnusedAssets(true);
    EXPECT_EQ(FindInInstanceIDMap(heldID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(nestedID, false), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
void HoldInField(MonoBehaviour& holder, Object& target)
{
    MonoMethod* hold = g_ScriptingRuntime.mono_class_get_method_from_name(test::ScriptClass("ObjectHolder"), "Hold", 2);
    ASSERT_NE(hold, nullptr);
    void* arguments[] = {holder.GetInstance(), GetOrCreateManagedObject(&target)};
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(hold, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
}

MonoBehaviour* MakeScriptableObject(const char* className, bool awake)
{
    MonoBehaviour* object = static_cast<MonoBehaviour*>(ProduceObject(
        MonoBehaviour::GetStaticTypeRecord(), MonoBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->SetScriptByClass(test::ScriptClass(className));
    if (awake)
        object->AwakeFromLoad(kAwakeModeClone);
    return object;
}

// A script component keeps its script and what its fields and its running coroutines hold
// (the scripts' own objects are the collection's roots through it); a scriptable object that
// nothing holds hears OnDisable before it goes.
TEST(MonoModule, TheUnusedAssetCollectionSparesWhatScriptComponentsHold)
{
    test::KeptObjects others;
    // Made while no scripting manager is in its slot, the script is not in the manager's list
    // of scripts, which would keep it; it resolves its class once the manager is there.
    test::TestObjects scripts;
    MonoScript* script = test::MakeScript(scripts, test::ScriptClass("ObjectHolder"));
    test::ScopedScriptingManager scope;
    script->RebuildFromAwake();
    test::ScriptFrames frames(false);
    test::TestObjects objects;
    MonoBehaviour* holder = objects.MakeComponent<MonoBehaviour>(objects.MakeGameObject(true));
    holder->Reset();
    holder->SetScript(script->GetInstanceID());
    holder->AwakeFromLoad(kAwakeModeClone);
    ASSERT_NE(holder->GetInstance(), nullptr);
    const dynamic_array<InstanceID>& listed = test::BootManager().GetScripts();
    ASSERT_EQ(std::find(listed.begin(), listed.end(), script->GetInstanceID()), listed.end());
    EXPECT_TRUE(GetNoFollowClassSet().Contains(MonoScript::GetStaticTypeRecord()));
    Object* inField = MakeScriptHeldObject();
    Object* inCoroutine = MakeScriptHeldObject();
    Object* unheld = MakeScriptHeldObject();
    HoldInField(*holder, *inField);
    holder->StartCoroutineByName("HoldWhileRunning", GetOrCreateManagedObject(inCoroutine));
    ASSERT_FALSE(holder->GetCoroutines().IsEmpty());
    const InstanceID unheldScriptableObject = MakeScriptableObject("SettingsRecorder", true)->GetInstanceID();
    const InstanceID unheldID = unheld->GetInstanceID();
    test::TakeScriptLog();

    const InstanceID inFieldID = inField->GetInstanceID();
    const InstanceID inCoroutineID = inCoroutine->GetInstanceID();
    const InstanceID scriptID = script->GetInstanceID();

    UnloadUnusedAssets(true);
    EXPECT_NE(FindInInstanceIDMap(inFieldID, false), nullptr) << "held in a field";
    EXPECT_NE(FindInInstanceIDMap(inCoroutineID, false), nullptr) << "held by a running coroutine";
    EXPECT_NE(FindInInstanceIDMap(scriptID, false), nullptr) << "the component's script";
    EXPECT_EQ(FindInInstanceIDMap(unheldID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(unheldScriptableObject, false), nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable") << "only the scriptable object that went";

    holder->StopAllCoroutines();
    for (InstanceID kept : {inFieldID, inCoroutineID})
        Object::Delete(FindInInstanceIDMap(kept, false));
    if (FindInInstanceIDMap(scriptID, false) == script)
        scripts.Delete(script);
}

// The teardown frees the awake-order table through the record: every class is back to none.
TEST(MonoModule, TheTeardownFreesTheExecutionOrderTable)
{
    const ScriptComponentServices* services = GetScriptComponentServices();
    ASSERT_NE(services, nullptr);
    ASSERT_NE(services->freeScriptExecutionOrderTable, nullptr);
    const TypeRecord* type = PreloadData::GetStaticTypeRecord();
    SetTypeAwakeOrder(type, 17, -100);
    services->freeScriptExecutionOrderTable();
    EXPECT_EQ(GetTypeAwakeBucket(type), kNoAwakeOrderBucket);
    EXPECT_EQ(GetTypeExecutionOrder(type), 0);
}

// At quit, before every object is deleted, script components hear of it in ascending
// execution order, those of one order in the order the instance-ID map lists them; one whose
// Awake never ran hears nothing, and deleting them calls no script.
MORIX_CHILD_SCENARIO(QuitTellsScriptComponentsInExecutionOrder)
{
    if (!test::BootTestRuntime(argc, argv))
        return 1;
    SetGameManagerByIndex(kManagerSlotMonoManager, &test::BootManager());
    struct Made
    {
        std::string label;
        int32_t order;
        InstanceID instanceID;
    };
    std::vector<Made> made;
    const std::pair<const char*, int32_t> classes[] = {{"Late", 5},    {"Early", -1}, {"Late", 5},
                                                       {"Default", 0}, {"Early", -1}, {"Default", 0}};
    for (const auto& [name, order] : classes)
    {
        MonoBehaviour* object = MakeScriptableObject(("UnloadOrder" + std::string(name)).c_str(), true);
        if (object->GetExecutionOrder() != order)
            std::printf("%s has order %d\n", name, object->GetExecutionOrder());
        made.push_back(Made{name + std::to_string(made.size()), order, object->GetInstanceID()});
    }
    MakeScriptableObject("UnloadOrderEarly", false);
    test::TakeScriptLog();

    dynamic_array<InstanceID> mapOrder(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(MonoBehaviour::GetStaticTypeRecord(), mapOrder, false);
    std::string expected;
    for (int32_t order : {-1, 0, 5})
        for (InstanceID instanceID : mapOrder)
            for (const Made& object : made)
                if (object.instanceID == instanceID && object.order == order)
                    expected += (expected.empty() ? "" : " ") + object.label;

    // The managers are still there after the first pass over the objects: the script log
    // can be read.
    static std::string s_Notified;
    GetEngineCallbacks().cleanupAfterObjects.Register([] { s_Notified = test::TakeScriptLog(); });
    DestroyAllObjects();
    std::printf("expected: %s\nnotified: %s\nleft: %u\n", expected.c_str(), s_Notified.c_str(),
                static_cast<unsigned>(GetInstanceIDMap()->GetCount()));
    return 0;
}

TEST(MonoModule, QuitTellsScriptComponentsInExecutionOrderBeforeTheyGo)
{
    const test::ChildResult result = test::RunChild("QuitTellsScriptComponentsInExecutionOrder", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto line = [&](const std::string& key) {
        const size_t start = result.output.find("\n" + key + ": ");
        if (start == std::string::npos)
            return std::string("(none)");
        const size_t from = start + key.size() + 3;
        return result.output.substr(from, result.output.find('\n', from) - from);
    };
    EXPECT_EQ(line("notified"), line("expected")) << result.output;
    EXPECT_NE(line("expected"), "(none)");
    EXPECT_EQ(line("left"), "0") << result.output;
    EXPECT_EQ(result.output.find(" has order "), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
