#include "Runtime/Mono/MonoModule.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/Mono/ManagedWrappers.h"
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
