#include "Runtime/Mono/MonoModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/UnusedAssetCollector.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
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
    notifications->sceneLoaded(7, 1);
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
}
} // namespace morix

namespace morix
{
namespace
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
} // namespace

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
} // namespace morix

namespace morix
{
namespace
{

Object* MakeScriptHeldObject()
{
    Object* object = ProduceObject(nullptr, PreloadData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    GetOrCreateManagedObject(object);
    return object;
}
} // namespace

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
} // namespace morix
