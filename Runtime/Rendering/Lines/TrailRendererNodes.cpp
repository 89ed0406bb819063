// The render nodes of trail renderers: each visible trail with points and geometry for this camera
// gets one node whose draw record names its vertex range in the chunk its job filled.
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include "Runtime/Rendering/Lines/StripRendering.h"

namespace morix
{
namespace
{
// The geometry codes of trail nodes: lit and plain.
constexpr int32_t kTrailGeometryLit = 13;
constexpr int32_t kTrailGeometryPlain = 12;
} // namespace

bool TrailRenderer::HasDrawableGeometry() const
{
    // A chunk the device did not grant leaves the handle empty.
    return m_PointCount > 0 && m_GeometryChunk.chunkIndex != -1;
}

void TrailRenderer::PrepareRenderNodesMainThread(RenderNodeBuildContext& context)
{
    strip_rendering::PrepareStripNodes<TrailRenderer, false>(context, kRendererTrail, kTrailGeometryLit, kTrailGeometryPlain);
}

void TrailRenderer::PrepareRenderNodesJob(RenderNodeBuildContext& context)
{
    strip_rendering::PrepareStripNodes<TrailRenderer, true>(context, kRendererTrail, kTrailGeometryLit, kTrailGeometryPlain);
}

int32_t TrailRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (!HasDrawableGeometry())
        return -1;
    return strip_rendering::FillStripRenderNode(*this, queue, args, kTrailGeometryLit, kTrailGeometryPlain);
}
} // namespace morix
