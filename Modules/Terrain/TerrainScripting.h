#pragma once
// The terrain module's scripting surface: the internal calls of MorixEngine.Terrain and
// MorixEngine.TerrainExtensions (TerrainBindings.cpp), then the tree component's, then those of
// MorixEngine.TerrainData (TerrainDataBindings.cpp), registered in that order by the module's
// bindings (TerrainModule.cpp).
//
// Main thread.

#include <cstddef>

namespace morix
{
void RegisterTerrainComponentBindings();
void RegisterTerrainDataBindings();
const char* const* GetTerrainBindingNames(size_t& count);
const char* const* GetTerrainExtensionsBindingNames(size_t& count);
// The registered names, in order ("MorixEngine.TerrainData::..."), and their number; the table
// ends with a null entry.
const char* const* GetTerrainDataBindingNames(size_t& count);
} // namespace morix
