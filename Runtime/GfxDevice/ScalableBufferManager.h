#pragma once
// The record of the width and height scale of render buffers that follow dynamic resolution,
// the set of those buffers, and a ring of five scale entries handed to the device: a device
// that records commands may still read an older entry while a newer one is filled.
//
// Threads: main thread. Made on first use by GetScalableBufferManager, freed at runtime
// clean-up.

#include <cstdint>
#include <set>

#include "Runtime/Foundation/Memory/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
struct ScalableBufferFrame
{
    float widthScale;
    float heightScale;
    // The vertical blanks per frame of the current quality level.
    int32_t vSyncCount;
};

class ScalableBufferManager
{
public:
    static constexpr uint32_t kFrameRingSize = 5;

    // Scales 1.0; the first ring entry is filled and handed to the calling thread's device.
    ScalableBufferManager();

    float GetWidthScaleFactor() const { return m_WidthScale; }
    float GetHeightScaleFactor() const { return m_HeightScale; }
    uint32_t GetFrameRingIndex() const { return m_RingIndex; }
    const ScalableBufferFrame& GetFrame(uint32_t index) const { return m_Ring[index % kFrameRingSize]; }

    // Fills the entry at the ring index with the scales and the current vsync count, advances
    // the index and hands the filled entry to the current device.
    void PublishFrame();

    void RegisterRenderSurface(RenderSurfaceHandle surface);
    void UnregisterRenderSurface(RenderSurfaceHandle surface);
    bool IsRenderSurfaceRegistered(RenderSurfaceHandle surface) const;
    size_t GetRegisteredSurfaceCount() const { return m_Surfaces.size(); }

private:
    using SurfaceSet = std::set<RenderSurfaceHandle, std::less<RenderSurfaceHandle>, LabelledAllocator<RenderSurfaceHandle, kMemGfxDevice>>;

    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    SurfaceSet m_Surfaces;
    ScalableBufferFrame m_Ring[kFrameRingSize] = {};
    uint32_t m_RingIndex = 0;
};

ScalableBufferManager& GetScalableBufferManager();
// Null until first use.
ScalableBufferManager* GetScalableBufferManagerIfExists();
} // namespace morix
