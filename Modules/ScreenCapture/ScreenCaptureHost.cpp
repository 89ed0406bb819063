/*
 * Holds the installed record by pointer in a single slot; nothing is copied, so later reads follow
 * that pointer.
 */
#include "Modules/ScreenCapture/ScreenCaptureHost.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScreenCaptureHost*> s_Host;
} // namespace

void SetScreenCaptureHost(const ScreenCaptureHost* host) { s_Host.Set(host); }
const ScreenCaptureHost* GetScreenCaptureHost() { return s_Host.Get(); }
} // namespace morix
