#include "Runtime/Mono/MonoModule.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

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
} // namespace morix
