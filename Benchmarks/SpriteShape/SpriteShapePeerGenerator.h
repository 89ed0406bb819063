#pragma once
// A second, plainly written sprite-shape generator for the generation row's peer: the same
// geometry (bevels, edge sprites by heading, corner types, segments, cubic samples and heights,
// the fill outline through libtess2, tiled edge strips with caps, mitres, the fold correction,
// border rows and pivot shift, corner quads with their strip cuts) from the same input, in
// single precision, with standard containers and none of the engine's generator code. The row
// compares its builders with the engine's before timing either.

#include <cstdint>
#include <vector>

#include "Modules/SpriteShape/SpriteShapeInput.h"

namespace sprite_shape_peer
{
struct PeerRange
{
    float start = 0.0f;
    float end = 0.0f;
    std::vector<int32_t> sprites; // indices of the flat sprite list
};

struct PeerVertex
{
    float x, y, z, u, v;
};

struct PeerBuilder
{
    std::vector<PeerVertex> vertices;
    std::vector<uint16_t> indices;
    float pivot = 0.0f;
};

// Builders as the engine lays them out: 0 the fill, 1..S the flat sprites, then the corners.
// Empty when fewer than 2 points remain after bevelling.
std::vector<PeerBuilder> GenerateShape(const morix::GenerationSettings& settings, const morix::dynamic_array<morix::ShapePoint>& points,
                                       const std::vector<PeerRange>& ranges, const morix::dynamic_array<morix::SpriteInfo>& sprites,
                                       const morix::dynamic_array<morix::SpriteInfo>& corners);
} // namespace sprite_shape_peer
