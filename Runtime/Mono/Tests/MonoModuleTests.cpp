#include "Runtime/Mono/MonoModule.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"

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
