#pragma once
// Takes the engine's own per-renderer-type callbacks (the line and trail renderers' geometry
// preparation) out of the lists while it lives and puts them back after, for tests that stand
// bare render-side cores in for renderers of those types: the engine's callbacks would take such
// a core for the renderer component around it. Main thread only.

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"

namespace morix::test
{
class WithoutEngineTypeCallbacks
{
public:
    WithoutEngineTypeCallbacks()
    {
        m_Line = GetEngineCallbacks().renderEvents[kRendererLine].Unregister(&LineRenderer::PrepareGeometryJobs);
        m_Trail = GetEngineCallbacks().renderEvents[kRendererTrail].Unregister(&TrailRenderer::PrepareGeometryJobs);
    }
    ~WithoutEngineTypeCallbacks()
    {
        if (m_Line)
            GetEngineCallbacks().renderEvents[kRendererLine].Register(&LineRenderer::PrepareGeometryJobs);
        if (m_Trail)
            GetEngineCallbacks().renderEvents[kRendererTrail].Register(&TrailRenderer::PrepareGeometryJobs);
    }
    WithoutEngineTypeCallbacks(const WithoutEngineTypeCallbacks&) = delete;
    WithoutEngineTypeCallbacks& operator=(const WithoutEngineTypeCallbacks&) = delete;

private:
    bool m_Line = false;
    bool m_Trail = false;
};
} // namespace morix::test
