/*
 * Keeps one process-wide pointer to the caller's hook record, without copying the record or owning
 * it.
 */
#include "Runtime/Rendering/CameraManagerHooks.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CameraManagerHooks*> s_Hooks;
} // namespace

void SetCameraManagerHooks(const CameraManagerHooks* hooks) { s_Hooks.Set(hooks); }
const CameraManagerHooks* GetCameraManagerHooks() { return s_Hooks.Get(); }
} // namespace morix
