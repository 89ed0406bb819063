#include "Runtime/Rendering/ScriptRenderingServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptRenderingServices*> s_ScriptRenderingServices;
} // namespace

void SetScriptRenderingServices(const ScriptRenderingServices* services) { s_ScriptRenderingServices.Set(services); }
const ScriptRenderingServices* GetScriptRenderingServices() { return s_ScriptRenderingServices.Get(); }
} // namespace morix
