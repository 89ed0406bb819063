/*
 * Keeps one pointer to the scripting layer's callback record in a file-local slot that the setter
 * replaces and the getter reads.
 */
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CameraScriptingHooks*> s_CameraScriptingHooks;
} // namespace

void SetCameraScriptingHooks(const CameraScriptingHooks* hooks) { s_CameraScriptingHooks.Set(hooks); }
const CameraScriptingHooks* GetCameraScriptingHooks() { return s_CameraScriptingHooks.Get(); }
} // namespace morix
