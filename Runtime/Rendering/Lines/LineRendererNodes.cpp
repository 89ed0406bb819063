// The render nodes of line renderers: each visible line with two or more points and geometry for
// this camera gets one node whose draw record names its vertex range in the chunk its job filled.
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <new>

#include "Runtime/Rendering/Batching/StripGeometryNodes.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// The geometry codes of strip nodes: lit and plain.
constexpr int32_t kLineGeometryLit = 15;
constexpr int32_t kLineGeometryPlain = 14;

// Whether the camera's jobs were given vertex memory for the line (a chunk the device did not
// grant leaves the handle empty).
bool HasGeometry(const LineRenderer& line) { return line.GetGeometryChunk().chunkIndex != -1; }

// The line's part of a node after the common fill: the draw record and the strip callbacks.
// False when no page was left for the record.
bool FinishLineNode(RenderNode& node, const LineRenderer& line, PageAllocationCursor& cursor)
{
    void* memory = AllocateFromNodeCursor(cursor, sizeof(StripGeometryRecord));
    if (memory == nullptr)
        return false;
    StripGeometryRecord* record = new (memory) StripGeometryRecord();
    line.FillDrawData(*record);
    node.customData = record;
    node.nodeFlags = kRenderNodeCustomCallbacks;
    node.geometryKey = line.GetGeometryHasLightingData() ? kLineGeometryLit : kLineGeometryPlain;
    node.drawCallback = &DrawStripGeometryNode;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = &DrawStripGeometryNodeBatch;
    return true;
}

// The run of type-7 renderers from the context's position. Job builders fill materials strictly
// and leave a renderer whose materials need loading to the main thread; the main thread's form
// fills them as they are (empty and unresolved slots take the default material).
template<bool kOnJob>
void PrepareLineNodes(RenderNodeBuildContext& context)
{
    RenderNodeQueueBuildData& build = *context.buildData;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererLine)
            break;
        auto& line = static_cast<LineRenderer&>(*Renderer::FromCore(sceneNode.renderer));
        if (sceneNode.IsRemovalPending() || line.GetPositionCount() < 2 || !HasGeometry(line))
        {
            ++context.position;
            continue;
        }
        RenderNode& node = context.nodes[context.outputIndex];
        RenderNode::InitFromRenderer(line, node, ComputeSceneNodeLODFade(sceneNode, build.lodState));
        if ((build.flags & kRenderNodeQueueLightProbes) != 0)
            FillRenderNodeProbes(line, line.GetRenderData(), build.probeContext, node);
        if constexpr (kOnJob)
        {
            if (!FillRenderNodeMaterialsStrict(line, context.cursor, node))
            {
                ReleaseRenderNodeReferences(node);
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        else
            FillRenderNodeMaterials(line, context.cursor, node);
        if (!FinishLineNode(node, line, context.cursor))
        {
            ReleaseRenderNodeReferences(node);
            build.refusedSideData.fetch_add(1, std::memory_order_relaxed);
            ++context.position;
            continue;
        }
        node.cleanupCallback = nullptr;
        ++context.outputIndex;
        ++context.position;
    }
}
} // namespace

void LineRenderer::PrepareRenderNodesMainThread(RenderNodeBuildContext& context) { PrepareLineNodes<false>(context); }
void LineRenderer::PrepareRenderNodesJob(RenderNodeBuildContext& context) { PrepareLineNodes<true>(context); }

int32_t LineRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (GetPositionCount() < 2 || !HasGeometry(*this))
        return -1;
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    if (args.cursor == nullptr || !FinishLineNode(node, *this, *args.cursor))
    {
        ReleaseRenderNodeReferences(node);
        if (args.cursor != nullptr)
            NoteRefusedNodeData(args);
        return -1;
    }
    return index;
}
} // namespace morix
