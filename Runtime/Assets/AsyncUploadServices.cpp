#include "Runtime/Assets/AsyncUploadServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const AsyncUploadServices*> s_Services;
} // namespace

void SetAsyncUploadServices(const AsyncUploadServices* services) { s_Services.Set(services); }
const AsyncUploadServices* GetAsyncUploadServices() { return s_Services.Get(); }
} // namespace morix
