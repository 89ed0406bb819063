/*
 * Holds the one slot through which the device layer finds the upload manager's functions; readers
 * get whatever was set last.
 */
#include "Runtime/GfxDevice/Records/AsyncUploadHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GfxAsyncUploadHooks*> s_AsyncUploadHooks;
} // namespace

void SetGfxAsyncUploadHooks(const GfxAsyncUploadHooks* hooks) { s_AsyncUploadHooks.Set(hooks); }
const GfxAsyncUploadHooks* GetGfxAsyncUploadHooks() { return s_AsyncUploadHooks.Get(); }
} // namespace morix
