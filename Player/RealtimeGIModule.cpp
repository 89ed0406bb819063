// The realtime-GI module's start-up entry. The GI layer sets itself up (kit allocator, manager,
// interface, clean-up and capabilities entries) and hands its frame step here, to the one place
// that sees the frame table. The clean-up leaves the frame position set: the step finds no
// manager and returns.
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Player/PlayerLoop.h"

namespace morix
{
namespace
{
void StoreRealtimeGIFrameStep(void (*frameStep)()) { GetPlayerLoopTable().positions[kPlayerLoopRealtimeGIFrameUpdate] = frameStep; }

void InitializeRealtimeGI(void*) { InitializeRealtimeGIModule(&StoreRealtimeGIFrameStep); }

RegisterRuntimeInitializeAndCleanup s_RealtimeGIModuleEntry(&InitializeRealtimeGI, nullptr, kRuntimeInitializeOrderDefault);
} // namespace
} // namespace morix
