/*
 * Keeps the installed upload record as a bare pointer, so the record must outlive its
 * installation; readers get null while none is set.
 */
#include "Runtime/Assets/AsyncUploadServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const AsyncUploadServices*> s_AsyncUploadServices;
} // namespace

void SetAsyncUploadServices(const AsyncUploadServices* services) { s_AsyncUploadServices.Set(services); }
const AsyncUploadServices* GetAsyncUploadServices() { return s_AsyncUploadServices.Get(); }
} // namespace morix
