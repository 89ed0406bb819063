#include "Runtime/Assets/SceneLoadServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const SceneLoadServices*> s_Services;
constinit SceneLoadTimingListeners s_TimingListeners;
} // namespace

void SetSceneLoadServices(const SceneLoadServices* services) { s_Services.Set(services); }
const SceneLoadServices* GetSceneLoadServices() { return s_Services.Get(); }
SceneLoadTimingListeners& GetSceneLoadTimingListeners() { return s_TimingListeners; }
} // namespace morix
