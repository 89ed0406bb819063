/*
 * Builds and edits the packed render data block that drawing code reads. The constructor sets the
 * flag defaults, the setters rewrite single bit fields of shared words, and FillRenderNode turns
 * the block into one queue node by running the common set-up first, then the probes, then the
 * materials. Sorting state is two 32-bit words that can also be moved as one 64-bit value.
 */
#include "Runtime/Rendering/Renderers/RendererCore.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/VisibleRendererCallbacks.h"

namespace morix
{
namespace
{
constexpr int32_t kMaxLightmapIndex = 65535;
} // namespace

RendererCore::RendererCore(RendererType type)
{
    // This plain assignment clears the shadow-casting bits, so it has to come before
    // SetShadowCastingMode. Type 2 with mode 1 gives 0x02, then 0x42.
    m_RenderData.flags[0] = static_cast<uint8_t>(type & 0x3Fu);
    m_RenderData.SetShadowCastingMode(kShadowCastingOn);
    m_RenderData.SetReceiveShadows(true);
    m_RenderData.SetMotionVectorMode(1);
    m_RenderData.SetDynamicOccludee(true);
}

RendererCore::~RendererCore() = default;

int32_t RendererCore::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    RenderNode& node = queue.GetNode(args.nodeIndex);
    RenderNode::InitFromRenderer(*this, node, args.lodFade);
    ProbeSamplingContext probes;
    probes.Init();
    FillRenderNodeProbes(*this, m_RenderData, probes, node);
    // Without a cursor the node gets no materials from this call.
    if (args.cursor != nullptr)
        FillRenderNodeMaterials(*this, *args.cursor, node);
    node.customData = nullptr;
    node.drawCallback = nullptr;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.nodeFlags = 0;
    node.spareWord = 0;
    return args.nodeIndex;
}

void RendererCore::InvokeTypeCallbacks()
{
    RendererCore* self = this;
    Matrix4x4f worldToCamera;
    GetCurrentWorldToCameraForRenderers(worldToCamera);
    InvokeVisibleRendererCallbacks(m_RenderData.GetRendererType(), &self, 1, nullptr, &worldToCamera);
}

uint32_t RendererCore::GetSortingGroupID(int32_t) const { return m_RenderData.sortingGroup >> 12; }

void RendererCore::SetSortingGroupID(uint32_t id, int32_t)
{
    // The shift drops id bits above the low 20 and the mask keeps the order. Id 5 with order 3
    // gives 0x5003.
    m_RenderData.sortingGroup = (id << 12) | (m_RenderData.sortingGroup & 0xFFFu);
}

uint32_t RendererCore::GetSortingGroupOrder(int32_t) const { return m_RenderData.sortingGroup & 0xFFFu; }

void RendererCore::SetSortingGroupOrder(uint32_t order, int32_t)
{
    // Orders are cut to 12 bits, so 4095 is the largest that fits and 4096 would be stored as 0.
    m_RenderData.sortingGroup = (m_RenderData.sortingGroup & ~0xFFFu) | (order & 0xFFFu);
}

uint64_t RendererCore::GetSortingData() const
{
    // With the default words this gives 0xFFFFF00080008000.
    return static_cast<uint64_t>(m_RenderData.sortingKey) | (static_cast<uint64_t>(m_RenderData.sortingGroup) << 32);
}

void RendererCore::SetSortingData(uint64_t data)
{
    m_RenderData.sortingKey = static_cast<uint32_t>(data);
    m_RenderData.sortingGroup = static_cast<uint32_t>(data >> 32);
}

int32_t RendererCore::GetLightmapIndex(int32_t which) const
{
    const uint16_t stored = m_RenderData.lightmapIndex[which & 1];
    return stored == kLightmapIndexNone ? -1 : stored;
}

void RendererCore::SetLightmapIndex(int32_t value, int32_t which)
{
    if (value == -1 || (value >= 0 && value <= kMaxLightmapIndex))
    {
        // The cast turns -1 into 0xFFFF, which is kLightmapIndexNone, so clearing an index needs
        // no branch of its own.
        m_RenderData.lightmapIndex[which & 1] = static_cast<uint16_t>(value);
        return;
    }
    m_RenderData.lightmapIndex[which & 1] = kLightmapIndexNone;
    MORIX_LOG_ERROR("Lightmap index must be less than %d", kMaxLightmapIndex);
}

void RendererCore::SetLightmapST(const Vector4f& scaleOffset, int32_t which) { m_RenderData.lightmapST[which & 1] = scaleOffset; }
} // namespace morix
