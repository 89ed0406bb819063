/*
 * Holds the one pointer to the camera manager's screen-size record; setting it replaces the last,
 * and NotifyScreenSize reads it at each new size.
 */
#include "Runtime/Platform/Linux/RenderingHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CameraScreenSizeHooks*> s_CameraScreenSizeHooks;
} // namespace

void SetCameraScreenSizeHooks(const CameraScreenSizeHooks* hooks) { s_CameraScreenSizeHooks.Set(hooks); }
const CameraScreenSizeHooks* GetCameraScreenSizeHooks() { return s_CameraScreenSizeHooks.Get(); }
} // namespace morix
