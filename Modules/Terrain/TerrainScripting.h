#pragma once
// The terrain module's scripting surface: the internal calls of MorixEngine.TerrainData
// (TerrainDataBindings.cpp), registered after the tree component's by the module's bindings
// (TerrainModule.cpp).
//
// Main thread.

#include <cstddef>

namespace morix
{
void RegisterTerrainDataBindings();
// The registered names, in order ("MorixEngine.TerrainData::..."), and their number; the table
// ends with a null entry.
const char* const* GetTerrainDataBindingNames(size_t& count);
} // namespace morix
