#pragma once
// The 24 internal calls of the managed Grid and GridLayout, registered by the module's bindings
// hook once every binding registrar has run. The "_Injected" calls pass vectors and bounds by
// reference with the result through a trailing out reference; the others pass int32 values.
// An instance call on a null or destroyed object throws "NullReferenceException" (empty
// message) and does nothing. The GridLayout calls go through the virtual slots, so they serve
// every layout (Grid, Tilemap).
//
// Main thread, as every internal call.

#include <cstddef>

namespace morix
{
void RegisterGridBindings();
// The registered names in registration order ("MorixEngine.Grid::" first), and their count.
const char* const* GetGridBindingNames(size_t& count);
} // namespace morix
