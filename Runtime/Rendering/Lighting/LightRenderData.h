#pragma once
// A light's shared settings record. Lights, the visible-light entries of a cull and light-cull
// jobs each hold a counted reference; the last release destroys the record under its owner's
// memory label. Only the light changes its settings, and only while it holds the sole
// reference, so jobs read it without locks.
//
// Threads: references are taken and dropped on any thread (atomically); the settings are
// written on the main thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Memory/MemoryLabel.h"

namespace morix
{
enum class LightType : int32_t
{
    Spot = 0,
    Directional = 1,
    Point = 2,
    Area = 3,
};

struct LightRenderData
{
    // A new record with one reference, freed under label.
    static LightRenderData* Create(MemoryLabel label);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last destroys the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }

    LightType type = LightType::Point;
    int32_t cullingMask = -1;
    float range = 10.0f;
    // 0: the light casts no shadows.
    int32_t shadowType = 0;

    explicit LightRenderData(MemoryLabel label) : m_Label(label) {}
    LightRenderData(const LightRenderData&) = delete;
    LightRenderData& operator=(const LightRenderData&) = delete;

private:
    std::atomic<int32_t> m_RefCount{1};
    MemoryLabel m_Label;
};
} // namespace morix
