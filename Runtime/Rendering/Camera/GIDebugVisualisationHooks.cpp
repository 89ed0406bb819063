/*
 * Keeps the installed hooks record as a bare pointer in one static slot, so the record itself is
 * not copied.
 */
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GIDebugVisualisationHooks*> s_Hooks;
} // namespace

void SetGIDebugVisualisationHooks(const GIDebugVisualisationHooks* hooks) { s_Hooks.Set(hooks); }
const GIDebugVisualisationHooks* GetGIDebugVisualisationHooks() { return s_Hooks.Get(); }
} // namespace morix
