/*
 * Accepts a renderer type and a list of renderers and ignores both.
 */
#include "Runtime/Rendering/Culling/VisibleRendererCallbacks.h"

namespace morix
{
void InvokeVisibleRendererCallbacks(uint32_t rendererType, RendererCore* const* renderers, int32_t count)
{
    (void)rendererType;
    (void)renderers;
    (void)count;
}
} // namespace morix
