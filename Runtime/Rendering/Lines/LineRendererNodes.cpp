// The render nodes of line renderers: each visible line with two or more points and geometry for
// this camera gets one node whose draw record names its vertex range in the chunk its job filled.
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include "Runtime/Rendering/Lines/StripRendering.h"

namespace morix
{
namespace
{
// The geometry codes of line nodes: lit and plain.
constexpr int32_t kLineGeometryLit = 15;
constexpr int32_t kLineGeometryPlain = 14;
} // namespace

bool LineRenderer::HasDrawableGeometry() const
{
    // A chunk the device did not grant leaves the handle empty.
    return GetPositionCount() >= 2 && m_GeometryChunk.chunkIndex != -1;
}

void LineRenderer::PrepareRenderNodesMainThread(RenderNodeBuildContext& context)
{
    strip_rendering::PrepareStripNodes<LineRenderer, false>(context, kRendererLine, kLineGeometryLit, kLineGeometryPlain);
}

void LineRenderer::PrepareRenderNodesJob(RenderNodeBuildContext& context)
{
    strip_rendering::PrepareStripNodes<LineRenderer, true>(context, kRendererLine, kLineGeometryLit, kLineGeometryPlain);
}

int32_t LineRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (!HasDrawableGeometry())
        return -1;
    return strip_rendering::FillStripRenderNode(*this, queue, args, kLineGeometryLit, kLineGeometryPlain);
}
} // namespace morix
