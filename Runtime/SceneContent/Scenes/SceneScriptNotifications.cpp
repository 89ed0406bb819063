#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"

namespace morix
{
namespace
{
const SceneScriptNotifications* s_Notifications = nullptr;
}

void SetSceneScriptNotifications(const SceneScriptNotifications* notifications)
{
    s_Notifications = notifications;
}

const SceneScriptNotifications* GetSceneScriptNotifications()
{
    return s_Notifications;
}
} // namespace morix
