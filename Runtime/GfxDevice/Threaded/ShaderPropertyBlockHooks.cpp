/*
 * Keeps the installed hook table in one process-wide slot that stores just the pointer, so the
 * table must outlive every use made through the getter.
 */
#include "Runtime/GfxDevice/Threaded/ShaderPropertyBlockHooks.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ShaderPropertyBlockHooks*> s_ShaderPropertyBlockHooks;
} // namespace

void SetShaderPropertyBlockHooks(const ShaderPropertyBlockHooks* hooks) { s_ShaderPropertyBlockHooks.Set(hooks); }
const ShaderPropertyBlockHooks* GetShaderPropertyBlockHooks() { return s_ShaderPropertyBlockHooks.Get(); }
} // namespace morix
