#pragma once
// VertexDeclaration: the base of a device's vertex declaration, which a device's declaration
// cache makes from a vertex-layout key and destroys through this class. The layout itself is
// the device's business.
//
// Threads: made by the cache on any drawing thread; read by the thread that draws.

namespace morix
{
class VertexDeclaration
{
public:
    VertexDeclaration() = default;
    virtual ~VertexDeclaration() = default;
    VertexDeclaration(const VertexDeclaration&) = delete;
    VertexDeclaration& operator=(const VertexDeclaration&) = delete;
};
} // namespace morix
