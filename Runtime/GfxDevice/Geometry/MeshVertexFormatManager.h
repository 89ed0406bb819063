#pragma once
// The one registry of vertex layouts: one VertexLayout per distinct channel table (byte for
// byte), numbered from 1 in the order they were first asked for, kept until the registry goes.
// It is made by a start-up entry and destroyed by its clean-up.
//
// Threads: GetLayout from any thread (mesh upload, sprites, particles and batching reach it from
// jobs and the render thread); the map is guarded by a mutex, as a lookup happens once per
// geometry and not per draw. Layouts handed out stay valid until the registry is destroyed.

#include <cstdint>
#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
class VertexLayout;

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The layout of the table, made (with the next id) when there is none; null only when memory
    // ran out.
    VertexLayout* GetLayout(const ChannelLayout& channels);
    // The layout of the single-stream table BuildDefaultChannelLayout makes for the mask.
    VertexLayout* GetLayoutForChannels(uint32_t channelMask);
    // Every layout's declaration cache emptied; the declarations stay with the device.
    void ClearDeclarations();

    uint32_t GetLayoutCount();

private:
    using LayoutMap = std::map<ChannelLayout, VertexLayout*, ChannelLayout::Compare,
                               LabelledAllocator<std::pair<const ChannelLayout, VertexLayout*>, kMemGeometry>>;

    Mutex m_Mutex;
    LayoutMap m_Layouts;
    uint32_t m_LastId = 0;
};

// The registry; null outside the start-up and clean-up passes.
MeshVertexFormatManager* GetMeshVertexFormatManager();
} // namespace morix
