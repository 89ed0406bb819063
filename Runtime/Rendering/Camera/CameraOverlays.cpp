/*
 * Holds the installed overlay record's pointer in one constinit slot, which therefore exists
 * before dynamic initialisation starts.
 */
#include "Runtime/Rendering/Camera/CameraOverlays.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CameraOverlays*> s_Overlays;
} // namespace

void SetCameraOverlays(const CameraOverlays* overlays) { s_Overlays.Set(overlays); }
const CameraOverlays* GetCameraOverlays() { return s_Overlays.Get(); }
} // namespace morix
