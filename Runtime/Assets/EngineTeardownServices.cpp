/*
 * Keeps the one installed record of teardown callbacks in a file-local slot, which the setter
 * fills and the getter reads.
 */
#include "Runtime/Assets/EngineTeardownServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const EngineTeardownServices*> s_EngineTeardownServices;
} // namespace

void SetEngineTeardownServices(const EngineTeardownServices* services) { s_EngineTeardownServices.Set(services); }
const EngineTeardownServices* GetEngineTeardownServices() { return s_EngineTeardownServices.Get(); }
} // namespace morix
