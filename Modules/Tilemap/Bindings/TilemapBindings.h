#pragma once
// The internal calls of "MorixEngine.Tilemaps.Tilemap" and "MorixEngine.Tilemaps.TilemapRenderer":
// thin functions over the tilemap's queries and editing operations and the renderer's settings
// (the chunk size and sort order through their setters, which make the chunks stale; the chunk
// count and frame age written as they are; the mask interaction stored, then applied). A null or
// destroyed tilemap or renderer throws "NullReferenceException"
// with an empty message; tiles travel as instance IDs (0 for null), object results come back
// as their managed wrappers (null for none); errors of the operations are logged, not thrown.
//
// Main thread, as every internal call.

#include <cstddef>

namespace morix
{
void RegisterTilemapBindings();
// The registered names in registration order (the 44 of Tilemap, then the 10 of
// TilemapRenderer), and their count.
const char* const* GetTilemapBindingNames(size_t& count);
} // namespace morix
