/*
 * Owns the single manager, created on first request and deleted by a clean-up callback, and
 * publishes its scales to the current device. Each publish fills one ring entry, moves the index
 * on and passes the entry's address, which points into the manager's own storage.
 */
#include "Runtime/GfxDevice/ScalableBufferManager.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Settings/QualitySettings.h"

namespace morix
{
namespace
{
ScalableBufferManager* s_ScalableBufferManager = nullptr;

void DestroyScalableBufferManager(void*)
{
    MORIX_DELETE(s_ScalableBufferManager, kMemGfxDevice);
    // Cleared so that a request after clean-up builds a new manager instead of returning the
    // deleted one.
    s_ScalableBufferManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ScalableBufferManagerCleanup(nullptr, &DestroyScalableBufferManager);

int32_t CurrentQualityVSyncCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}
} // namespace

ScalableBufferManager::ScalableBufferManager() { PublishFrame(); }

void ScalableBufferManager::PublishFrame()
{
    ScalableBufferFrame& frame = m_Ring[m_RingIndex];
    frame.widthScale = m_WidthScale;
    frame.heightScale = m_HeightScale;
    frame.vSyncCount = CurrentQualityVSyncCount();
    // The index now names the next entry to overwrite. An entry filled at 0 survives the following
    // four publishes and is replaced by the fifth.
    m_RingIndex = (m_RingIndex + 1) % kFrameRingSize;
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetScalableBufferFrame(&frame);
}

void ScalableBufferManager::RegisterRenderSurface(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        m_Surfaces.insert(surface);
}

void ScalableBufferManager::UnregisterRenderSurface(RenderSurfaceHandle surface) { m_Surfaces.erase(surface); }

bool ScalableBufferManager::IsRenderSurfaceRegistered(RenderSurfaceHandle surface) const { return m_Surfaces.count(surface) != 0; }

ScalableBufferManager& GetScalableBufferManager()
{
    if (s_ScalableBufferManager == nullptr)
        s_ScalableBufferManager = MORIX_NEW(ScalableBufferManager, kMemGfxDevice);
    return *s_ScalableBufferManager;
}

ScalableBufferManager* GetScalableBufferManagerIfExists() { return s_ScalableBufferManager; }
} // namespace morix
