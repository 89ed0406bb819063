#pragma once
// The internal calls of "MorixEngine.Tilemaps.Tilemap": thin functions over the tilemap's
// queries and editing operations. A null or destroyed tilemap throws "NullReferenceException"
// with an empty message; tiles travel as instance IDs (0 for null), object results come back
// as their managed wrappers (null for none); errors of the operations are logged, not thrown.
//
// Main thread, as every internal call.

#include <cstddef>

namespace morix
{
void RegisterTilemapBindings();
// The registered names in registration order, and their count.
const char* const* GetTilemapBindingNames(size_t& count);
} // namespace morix
