/*
 * Turns the keyword names a plug-in claims into bits of its configuration, using hooks that
 * another layer installs in a shared slot.
 */
#include "Runtime/GfxDevice/Plugins/PluginKeywordConfig.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constexpr int kOverflowKeywordIndex = 255;
constinit UpCallSlot<const PluginKeywordHooks*> s_Hooks;
} // namespace

void SetPluginKeywordHooks(const PluginKeywordHooks* hooks) { s_Hooks.Set(hooks); }
const PluginKeywordHooks* GetPluginKeywordHooks() { return s_Hooks.Get(); }

void PluginKeywordConfig::ClaimKeyword(const char* name)
{
    if (name == nullptr)
        return;
    const PluginKeywordHooks* hooks = s_Hooks.Get();
    // A missing record and a record without the function both fall back to 255, so such names all
    // share one bit.
    const int index = hooks != nullptr && hooks->getOrCreateKeyword != nullptr ? hooks->getOrCreateKeyword(name) : kOverflowKeywordIndex;
    m_Keywords.Enable(index);
}
} // namespace morix
