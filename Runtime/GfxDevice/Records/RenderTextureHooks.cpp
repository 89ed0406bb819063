/*
 * Both functions work on a single file-local slot that is constant-initialised, hence usable
 * before any dynamic initialiser has run.
 */
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const RenderTextureHooks*> s_RenderTextureHooks;
} // namespace

void SetRenderTextureHooks(const RenderTextureHooks* hooks) { s_RenderTextureHooks.Set(hooks); }
const RenderTextureHooks* GetRenderTextureHooks() { return s_RenderTextureHooks.Get(); }
} // namespace morix
