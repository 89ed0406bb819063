#pragma once
// Writes baked occlusion data for the occlusion runtime from a description of the scene:
// static object boxes with their user values, occluder triangles, view cells and the gates
// between them. Used by tests, benchmarks and the sample-game builder.

#include <cstdint>
#include <vector>

#include "PlatformLayers/OcclusionRuntime/OcclusionRuntime.h"

namespace morix
{
struct OcclusionBakeObject
{
    occlusion::Box bounds;
    // The object's position in the merged static-renderer table.
    int32_t userValue;
};

struct OcclusionBakeDescription
{
    std::vector<OcclusionBakeObject> objects;
    std::vector<occlusion::Box> cells;
    std::vector<occlusion::Gate> gates;
    // Three corners per triangle.
    std::vector<occlusion::Vec3> triangles;

    // Two triangles over the quad a, b, c, d (in order around it).
    void AddQuad(const occlusion::Vec3& a, const occlusion::Vec3& b, const occlusion::Vec3& c, const occlusion::Vec3& d);
    // The twelve triangles of a solid box.
    void AddSolidBox(const occlusion::Box& box);
};

// The bytes of the description, header and CRC included.
std::vector<uint8_t> BakeOcclusionData(const OcclusionBakeDescription& description);
} // namespace morix
