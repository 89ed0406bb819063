#pragma once
// Stripify turns a triangle list into one triangle strip: strips are grown greedily from the
// least connected triangles (each tried from its three edges, the longest try kept), their
// winding repaired, and all of them joined into one with repeated indices.
//
// Belongs to one user at a time; its work arrays come from the global allocator, the output
// array is the caller's.

#include <cstdint>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/TriangleAdjacency.h"

namespace morix
{
class Stripifier
{
public:
    explicit Stripifier(const TriangleAdjacency& adjacency) : m_Adjacency(adjacency) {}

    // Builds the strips; then, with join, makes them one.
    void Compute(bool join);
    uint32_t GetStripCount() const { return static_cast<uint32_t>(m_StripLengths.size()); }
    const std::vector<uint32_t>& GetStripLengths() const { return m_StripLengths; }
    const std::vector<uint32_t>& GetStripIndices() const { return m_StripIndices; }

private:
    struct Try
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles;
        uint32_t forwardLength = 0;
    };
    // Walks from triangle, strip[start], strip[start + 1] on, appending to try; used is the try's
    // copy of the flags.
    void Walk(Try& attempt, uint32_t start, uint32_t triangle, int parity, std::vector<uint8_t>& used) const;
    void BuildBestStrip(uint32_t triangle, std::vector<uint32_t>& strip, uint32_t& triangleCount);
    void JoinStrips();

    const TriangleAdjacency& m_Adjacency;
    std::vector<uint8_t> m_Used;
    std::vector<uint32_t> m_StripLengths;
    std::vector<uint32_t> m_StripIndices;
};

// The triangle list as one strip in output (emptied first); false for no indices, an edge shared
// by three or more triangles, more triangles than link words hold, or a result of other than one
// strip.
bool Stripify(const uint32_t* indices, uint32_t indexCount, dynamic_array<uint32_t>& output);
} // namespace morix
