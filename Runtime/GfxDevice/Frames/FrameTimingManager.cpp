/*
 * Owns the process-wide frame timing instance and filters out empty timing queries before they
 * reach the implementation.
 */
#include "Runtime/GfxDevice/Frames/FrameTimingManager.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
FrameTimingManager* s_FrameTimingManager = nullptr;
}

uint32_t FrameTimingManager::GetLatestTimings(uint32_t count, FrameTiming* out)
{
    // GetLatestTimingsImpl can therefore rely on a non-zero count and a non-null array.
    if (count == 0 || out == nullptr)
        return 0;
    return GetLatestTimingsImpl(count, out);
}

void CreateFrameTimingManager()
{
    if (s_FrameTimingManager == nullptr)
        s_FrameTimingManager = MORIX_NEW(NullFrameTimingManager, kMemGfxDevice);
}

void DestroyFrameTimingManager()
{
    FrameTimingManager* manager = s_FrameTimingManager;
    // Cleared first, so the getter already answers null while the instance is being destroyed.
    s_FrameTimingManager = nullptr;
    MORIX_DELETE(manager, kMemGfxDevice);
}

FrameTimingManager* GetFrameTimingManager() { return s_FrameTimingManager; }
} // namespace morix
