/*
 * Holds the single pointer to the camera hooks record; setting it replaces the previous record,
 * and readers must expect null when none is installed.
 */
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const RenderTextureCameraHooks*> s_RenderTextureCameraHooks;
} // namespace

void SetRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks) { s_RenderTextureCameraHooks.Set(hooks); }
const RenderTextureCameraHooks* GetRenderTextureCameraHooks() { return s_RenderTextureCameraHooks.Get(); }
} // namespace morix
