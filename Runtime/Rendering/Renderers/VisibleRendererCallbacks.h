#pragma once
// The per-renderer-type callbacks that hear of visible renderers: the renderEvents lists of
// EngineCallbacks, one per renderer type. Culling calls them with a camera's whole visible
// array of a type and the camera's cull data; RendererCore::InvokeTypeCallbacks with one
// renderer drawn outside culling, without cull data.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class RendererCore;
struct CameraCullData;

// A type outside the twelve lists, or no renderers, calls nobody.
void InvokeVisibleRendererCallbacks(uint32_t rendererType, RendererCore* const* renderers, int32_t count,
                                    const CameraCullData* cullData = nullptr, void* secondaryData = nullptr);
} // namespace morix
