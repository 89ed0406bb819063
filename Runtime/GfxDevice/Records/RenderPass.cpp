/*
 * The setter and getter share one constant-initialised slot, so hooks can be installed even while
 * other files' static constructors are running.
 */
#include "Runtime/GfxDevice/Records/RenderPass.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GlobalShaderTextureHooks*> s_GlobalShaderTextureHooks;
} // namespace

void SetGlobalShaderTextureHooks(const GlobalShaderTextureHooks* hooks) { s_GlobalShaderTextureHooks.Set(hooks); }
const GlobalShaderTextureHooks* GetGlobalShaderTextureHooks() { return s_GlobalShaderTextureHooks.Get(); }
} // namespace morix
