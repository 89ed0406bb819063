#pragma once
// The generator's last stages: every edge segment as a strip of tiled quads along the sampled
// spline (end caps from the sprite's left and right borders, three rows split by its bottom
// and top borders, shifted by its pivot), and a corner sprite at every point that received a
// corner type. BuildCorners runs first: it cuts the strips back by moving their end samples.

#include <cstdint>

#include "Modules/SpriteShape/ShapeGenerator.h"

namespace morix
{
// Bottom and top of the strip edge at p for the direction p to q (q to p when reversed); false
// (outputs untouched) when the direction is shorter than 0.00001.
bool StripOffsets(const ShapeVec& p, const ShapeVec& q, const float scale[2], bool reversed, ShapeVec& bottom, ShapeVec& top, float halfHeight);

void BuildEdges(ShapeGenerator& generator);
void BuildCorner(ShapeGenerator& generator, uint32_t point, uint32_t pointCount, int32_t cornerType);
void BuildCorners(ShapeGenerator& generator);
} // namespace morix
