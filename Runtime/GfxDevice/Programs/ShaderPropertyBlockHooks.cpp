/*
 * Holds the installed property block functions in one slot, through which the device layer reaches
 * blocks it cannot look into.
 */
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ShaderPropertyBlockHooks*> s_ShaderPropertyBlockHooks;
} // namespace

void SetShaderPropertyBlockHooks(const ShaderPropertyBlockHooks* hooks) { s_ShaderPropertyBlockHooks.Set(hooks); }
const ShaderPropertyBlockHooks* GetShaderPropertyBlockHooks() { return s_ShaderPropertyBlockHooks.Get(); }

bool ShaderPropertyBlockHasProperties(const ShaderPropertyBlock& block)
{
    const ShaderPropertyBlockHooks* hooks = s_ShaderPropertyBlockHooks.Get();
    // A missing record or function reads as a block without properties, so callers need no null
    // test of their own.
    return hooks != nullptr && hooks->HasProperties != nullptr && hooks->HasProperties(block);
}
} // namespace morix
