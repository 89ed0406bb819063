#include "Runtime/Assets/EngineTeardownServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const EngineTeardownServices*> s_Services;
} // namespace

void SetEngineTeardownServices(const EngineTeardownServices* services) { s_Services.Set(services); }
const EngineTeardownServices* GetEngineTeardownServices() { return s_Services.Get(); }
} // namespace morix
