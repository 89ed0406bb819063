/*
 * Keeps the installed hook record's pointer in one file-local slot, written by the setter and read
 * back by the getter.
 */
#include "Runtime/Rendering/Camera/CameraOverlayHooks.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
UpCallSlot<const CameraOverlayHooks*> s_CameraOverlayHooks;
} // namespace

void SetCameraOverlayHooks(const CameraOverlayHooks* hooks) { s_CameraOverlayHooks.Set(hooks); }

const CameraOverlayHooks* GetCameraOverlayHooks() { return s_CameraOverlayHooks.Get(); }
} // namespace morix
