/*
 * Stores a pointer to the scripting layer's record without copying it, so the record has to stay
 * alive for as long as it is installed.
 */
#include "Runtime/Assets/ScriptComponentServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptComponentServices*> s_ScriptComponentServices;
} // namespace

void SetScriptComponentServices(const ScriptComponentServices* services) { s_ScriptComponentServices.Set(services); }
const ScriptComponentServices* GetScriptComponentServices() { return s_ScriptComponentServices.Get(); }
} // namespace morix
