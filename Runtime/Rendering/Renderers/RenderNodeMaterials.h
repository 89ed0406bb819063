#pragma once
// How a node's material slot is resolved: a loaded material gives its shared data (one new
// reference) and its own render queue; an empty slot or an ID that does not resolve gives the
// default internal material with queue -1. Strict resolution (job threads) refuses, instead
// of loading, an ID that is not loaded.
//
// Threads: strict resolution on any thread while the main thread changes no objects; the
// other on the main thread.

#include <cstdint>

#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
bool ResolveRenderNodeMaterial(int32_t materialID, bool strict, RenderNodeMaterial& out);
// Drops the entry's reference.
void ReleaseRenderNodeMaterial(RenderNodeMaterial& entry);
} // namespace morix
