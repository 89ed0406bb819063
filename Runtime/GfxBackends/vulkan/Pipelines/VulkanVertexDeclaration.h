#pragma once
// VertexDeclarationVK: the Vulkan device's vertex declaration: where each of the eight vertex
// channels lies (stream, offset, format, component count; dimension 0 when absent). Pipelines
// read it for their vertex input.
//
// The device's declaration cache makes VulkanVertexDeclaration, which is one of these.
//
// Threads: made by the declaration cache; read only afterwards.

#include "Runtime/GfxDevice/Geometry/VertexDeclaration.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
class VertexDeclarationVK : public VertexDeclaration
{
public:
    explicit VertexDeclarationVK(const ChannelLayout& layout) : m_Layout(layout) {}
    const ChannelLayout& GetLayout() const { return m_Layout; }

private:
    ChannelLayout m_Layout;
};
} // namespace morix
