/*
 * Keeps the process-wide slots for the activation services and step hooks, and the timing listener
 * list. The slots store pointers, so a record must outlive its installation; constinit makes all
 * three usable before any dynamic initialiser runs.
 */
#include "Runtime/Assets/SceneLoadServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const SceneLoadServices*> s_SceneLoadServices;
constinit UpCallSlot<const SceneLoadStepHooks*> s_SceneLoadStepHooks;
constinit SceneLoadTimingListeners s_TimingListeners;
} // namespace

void SetSceneLoadServices(const SceneLoadServices* services) { s_SceneLoadServices.Set(services); }
const SceneLoadServices* GetSceneLoadServices() { return s_SceneLoadServices.Get(); }
void SetSceneLoadStepHooks(const SceneLoadStepHooks* hooks) { s_SceneLoadStepHooks.Set(hooks); }
const SceneLoadStepHooks* GetSceneLoadStepHooks() { return s_SceneLoadStepHooks.Get(); }
SceneLoadTimingListeners& GetSceneLoadTimingListeners() { return s_TimingListeners; }
} // namespace morix
