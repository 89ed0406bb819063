#pragma once
// The header-only tile: the 72-byte "DNAV" blob (magic, version, tile coordinates, agent type,
// every other word 0) that stands for a tile that was asked for and could not be built. It loads
// as a tile without polygons. Any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
// `output` becomes the 72 bytes.
void MakeHeaderOnlyTile(dynamic_array<uint8_t>& output, int32_t tileX, int32_t tileY, int32_t agentTypeID);
} // namespace morix
