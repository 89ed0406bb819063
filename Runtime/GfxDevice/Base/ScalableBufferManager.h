#pragma once
// ScalableBufferManager: the dynamic-resolution record. It holds the width and height scale
// factors that scaled pixel sizes read (ceil(size x factor)), the render surfaces created as
// dynamically scalable, and a ring of the last five scale states handed to the device.
//
// Nothing changes the factors after creation in this build: ResizeBuffers has no effect, so
// both stay 1.0 and a registered surface is never asked to resize. The bookkeeping runs all
// the same.
//
// Threads: surfaces register on the thread that creates and destroys device surfaces; the
// factors are read on the main thread and by the threaded device's client. No lock: the
// factors never change and the set changes one surface at a time.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
// One scale state as the device receives it.
struct ScalableBufferFrame
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    int32_t vSyncCount = 0;
};

class ScalableBufferManager
{
public:
    static constexpr int kHistoryLength = 5;

    ScalableBufferManager();

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    void ResizeBuffers(float widthScale, float heightScale);
    void RegisterSurface(RenderSurfaceHandle surface);
    void UnregisterSurface(RenderSurfaceHandle surface, bool resetToFullSize);

    // In address order.
    const dynamic_array<RenderSurfaceHandle>& GetSurfaces() const { return m_Surfaces; }
    uint32_t GetHistoryNext() const { return m_HistoryNext; }
    const ScalableBufferFrame& GetHistoryEntry(int index) const { return m_History[index]; }

    // True when both factors are exactly 1.0 (a NaN factor is not).
    static bool IsFullSize(float widthScale, float heightScale) { return widthScale == 1.0f && heightScale == 1.0f; }

private:
    void RecordHistoryEntry();

    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    dynamic_array<RenderSurfaceHandle> m_Surfaces;
    ScalableBufferFrame m_History[kHistoryLength];
    uint32_t m_HistoryNext = 0;
};

// Made on first use (the engine's graphics start-up makes it right after the device); freed at
// shutdown.
ScalableBufferManager& GetScalableBufferManager();
void CreateScalableBufferManager();
// Null before it is made.
ScalableBufferManager* GetScalableBufferManagerPtr();
} // namespace morix
