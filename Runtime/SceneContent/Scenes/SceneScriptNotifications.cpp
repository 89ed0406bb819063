/*
 * Keeps a pointer to the script side's record, not a copy, so both functions here work on that one
 * slot.
 */
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const SceneScriptNotifications*> s_Notifications;
}

void SetSceneScriptNotifications(const SceneScriptNotifications* notifications) { s_Notifications.Set(notifications); }
const SceneScriptNotifications* GetSceneScriptNotifications() { return s_Notifications.Get(); }
} // namespace morix
