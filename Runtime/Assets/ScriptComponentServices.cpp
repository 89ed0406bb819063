#include "Runtime/Assets/ScriptComponentServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptComponentServices*> s_Services;
} // namespace

void SetScriptComponentServices(const ScriptComponentServices* services) { s_Services.Set(services); }
const ScriptComponentServices* GetScriptComponentServices() { return s_Services.Get(); }
} // namespace morix
