/*
 * Keeps one pointer to the installed hook record; it starts at a constant-initialized empty record
 * and returns there on null, so readers can dereference it unchecked.
 */
#include "Runtime/Rendering/Settings/RenderSettingsHooks.h"

namespace morix
{
namespace
{
constinit const RenderSettingsHooks s_EmptyHooks{};
constinit const RenderSettingsHooks* s_Hooks = &s_EmptyHooks;
} // namespace

const RenderSettingsHooks& GetRenderSettingsHooks() { return *s_Hooks; }

void SetRenderSettingsHooks(const RenderSettingsHooks* hooks) { s_Hooks = hooks != nullptr ? hooks : &s_EmptyHooks; }
} // namespace morix
