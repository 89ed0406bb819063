/*
 * Stores the one record through which script components reach the cameras; the getter returns
 * whatever was last set, null included.
 */
#include "Runtime/Rendering/ScriptRenderingServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptRenderingServices*> s_Services;
} // namespace

void SetScriptRenderingServices(const ScriptRenderingServices* services) { s_Services.Set(services); }
const ScriptRenderingServices* GetScriptRenderingServices() { return s_Services.Get(); }
} // namespace morix
