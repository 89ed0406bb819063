/*
 * Keeps the pointer to the installed flare functions in one static slot; the record itself stays
 * with its installer.
 */
#include "Runtime/Rendering/Lighting/LightFlareHooks.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
UpCallSlot<const LightFlareHooks*> s_LightFlareHooks;
} // namespace

void SetLightFlareHooks(const LightFlareHooks* hooks) { s_LightFlareHooks.Set(hooks); }

const LightFlareHooks* GetLightFlareHooks() { return s_LightFlareHooks.Get(); }
} // namespace morix
