/*
 * Keeps one manager for the process, holding a sorted set of surfaces and a ring of scale states.
 * Construction records the starting state, registration adds a surface and sends it the current
 * scale when that isn't full size, and unregistration takes it out, restoring full size first if
 * asked. Calls to the device are skipped when no device is current.
 */
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"

#include <algorithm>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Settings/QualitySettings.h"

namespace morix
{
namespace
{
constinit ScalableBufferManager* s_ScalableBufferManager = nullptr;

void DestroyScalableBufferManager(void*)
{
    ScalableBufferManager* manager = s_ScalableBufferManager;
    // Cleared before the destructor runs, so GetScalableBufferManagerPtr doesn't return a manager
    // that is being destroyed.
    s_ScalableBufferManager = nullptr;
    if (manager == nullptr)
        return;
    manager->~ScalableBufferManager();
    FreeWithLabel(manager, kMemManager);
}
// Clean-up only: the manager is made on first use or by the graphics start-up.
const RegisterRuntimeInitializeAndCleanup s_ScalableBufferManagerCleanup(nullptr, &DestroyScalableBufferManager, 0);

int32_t CurrentVSyncCount()
{
    // Without quality settings or a current level, the count is taken as 0.
    const QualitySetting* quality = GetQualitySettingsPtr() != nullptr ? GetCurrentQualityLevel() : nullptr;
    return quality != nullptr ? quality->vSyncCount : 0;
}
} // namespace

ScalableBufferManager::ScalableBufferManager() : m_Surfaces(kMemManager) { RecordHistoryEntry(); }

void ScalableBufferManager::RecordHistoryEntry()
{
    ScalableBufferFrame& entry = m_History[m_HistoryNext];
    entry.widthScale = m_WidthScale;
    entry.heightScale = m_HeightScale;
    entry.vSyncCount = CurrentVSyncCount();
    // Wraps within the five slots: after slot 4, (4 + 1) % 5 = 0, so the oldest entry is the next
    // to be overwritten.
    m_HistoryNext = (m_HistoryNext + 1) % kHistoryLength;
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetScalableBufferFrame(&entry);
}

void ScalableBufferManager::ResizeBuffers(float widthScale, float heightScale)
{
    // Dynamic resolution is not applied by any device of this build.
    (void)widthScale;
    (void)heightScale;
}

void ScalableBufferManager::RegisterSurface(RenderSurfaceHandle surface)
{
    // The array stays sorted and free of duplicates: lower_bound finds the surface or the place to
    // insert it, so registering twice adds it once.
    auto position = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (position == m_Surfaces.end() || *position != surface)
        m_Surfaces.insert(position, surface);
    if (IsFullSize(m_WidthScale, m_HeightScale))
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetSurfaceScale(surface, m_WidthScale, m_HeightScale);
}

void ScalableBufferManager::UnregisterSurface(RenderSurfaceHandle surface, bool resetToFullSize)
{
    if (resetToFullSize && !IsFullSize(m_WidthScale, m_HeightScale))
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->SetSurfaceScale(surface, 1.0f, 1.0f);
    }
    // Removal keeps the order of the rest, which the search in RegisterSurface relies on; a
    // surface not in the set changes nothing.
    m_Surfaces.erase(std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface), m_Surfaces.end());
}

void CreateScalableBufferManager()
{
    if (s_ScalableBufferManager != nullptr)
        return;
    void* block = AllocateWithLabel(sizeof(ScalableBufferManager), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (block != nullptr)
        s_ScalableBufferManager = new (block) ScalableBufferManager();
}

ScalableBufferManager& GetScalableBufferManager()
{
    CreateScalableBufferManager();
    return *s_ScalableBufferManager;
}

ScalableBufferManager* GetScalableBufferManagerPtr() { return s_ScalableBufferManager; }
} // namespace morix
