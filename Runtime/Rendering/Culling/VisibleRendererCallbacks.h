#pragma once
// The per-renderer-type callbacks that hear of visible renderers after culling. Culling calls
// them with whole visible lists; RendererCore::InvokeTypeCallbacks with one renderer that is
// drawn outside culling. Until types register lists, there is nobody to call.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class RendererCore;

void InvokeVisibleRendererCallbacks(uint32_t rendererType, RendererCore* const* renderers, int32_t count);
} // namespace morix
