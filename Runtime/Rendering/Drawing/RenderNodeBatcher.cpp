/*
 * Groups consecutive nodes that share one applied shader pass into runs, so that many nodes can
 * cost one callback. ApplyPass fixes the pass state, AddNode either extends the open run in
 * m_Nodes or draws it and starts another, and Flush sends the run to DrawNodes, which picks
 * between the per-node callbacks and the batch callback. A run is drawn with the channels, flags
 * and instancing state held at that moment, so code that changes them flushes first. Init has to
 * come before the rest, since it supplies the queue that the node indices refer to.
 */
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"

#include <algorithm>
#include <iterator>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Starting capacity, not a limit: a longer run makes the array grow.
constexpr size_t kReservedBatchNodes = 128;

bool IsGraphicsJobsMode()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs;
}

// Reads the two mode bits back out of the packed flags. For 0b1011 the mask leaves 0b1000 and the
// shift gives 2, the mode that matters while a node fades.
ShaderDisableBatching DisableBatchingMode(uint8_t batchFlags)
{
    return static_cast<ShaderDisableBatching>((batchFlags & kBatchDisableBatchingMask) >> kBatchDisableBatchingShift);
}

// The counterpart of DisableBatchingMode. A null shader, or one without a runtime, counts as
// batching not disabled. The & 3 keeps an unexpected mode value from spilling into neighbouring
// flag bits.
uint8_t ShaderBatchingBits(const Shader* shader)
{
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    const int32_t mode = runtime != nullptr ? runtime->GetDisableBatching() : kShaderDisableBatchingNo;
    return static_cast<uint8_t>((mode & 3) << kBatchDisableBatchingShift);
}
} // namespace

// The initializers are positional and must follow the field order of the key: the flags word and
// the batch group are both int32_t, so swapping them would still compile.
RenderNodeBatchKey RenderNodeBatchKey::FromNode(const RenderNode& node)
{
    return {node.drawCallback, node.batchDrawCallback, node.nodeFlags, GetLoopNodeBatchGroup(node)};
}

bool MustDrawNodeAlone(ShaderDisableBatching disableBatchingMode, float lodFade)
{
    if (disableBatchingMode == kShaderDisableBatchingAlways)
        return true;
    // Any nonzero fade counts: in this mode lodFade 0.25 forces a lone draw, while exactly 0
    // leaves the node free to batch.
    return disableBatchingMode == kShaderDisableBatchingWhenLODFading && lodFade != 0.0f;
}

// Nodes still open here are dropped without being drawn, so FlushEnd has to run before the batcher
// goes away.
RenderNodeBatcher::~RenderNodeBatcher() { m_Pending.Clear(false); }

void RenderNodeBatcher::Init(const RenderNodeQueue& queue, bool dynamicBatchingAllowed, bool allowInstancing)
{
    m_Device = CurrentGfxDevice();
    // Keeps a pointer, not a copy: the queue must outlive every draw made through this batcher.
    m_Queue = &queue;
    m_DynamicBatchingAllowed = dynamicBatchingAllowed;
    m_InstancingAvailable = allowInstancing && IsInstancingSupported();
    m_Instancing.Init();
    // With no remembered programs, the first instanced pass builds its instancing state afresh.
    std::fill(std::begin(m_PassPrograms), std::end(m_PassPrograms), nullptr);
    m_Nodes.clear();
    m_Nodes.reserve(kReservedBatchNodes);
    // -1 makes AddNode skip nodes until an ApplyPass succeeds.
    m_Channels = -1;
    m_BatchFlags = 0;
    m_InstancingFlags = 0;
    m_Key = {};
}

int32_t RenderNodeBatcher::ApplyPass(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass,
                                     int32_t passIndex, int32_t nodeFlags, bool multiPass, const RenderStateBlock* overrides)
{
    // The open nodes belong to the previous pass and must be drawn before its keywords, flags and
    // channels are replaced.
    Flush();
    const bool instanced = m_InstancingAvailable && material.HasFlag(kInstancingEnabled) && pass != nullptr && pass->HasInstancingVariant();
    // Copies node flag bits 1-2 to bits 2-3 beside the drawn bit. Instanced with nodeFlags 0b010
    // gives 1 | (1 << 2) = 5, from which GetInstancingNodeBits recovers 2. The compatible-blocks
    // bit starts clear and is decided by the first node added.
    m_InstancingFlags =
        static_cast<uint8_t>((instanced ? kInstancingDrawn : 0) | (((nodeFlags >> 1) & 3) << kInstancingCopiedNodeBitsShift));
    // At most one of the two keywords ends up on. Option A wins when the pass is instanced;
    // otherwise option B alone selects the procedural one. Both are set or cleared explicitly
    // because the context carries keywords over from earlier passes.
    if (instanced && (nodeFlags & kNodeInstancingOptionA) != 0)
    {
        context.keywords.Enable(kShaderKeywordInstancingOn);
        context.keywords.Disable(kShaderKeywordProceduralInstancingOn);
    }
    else
    {
        context.keywords.Disable(kShaderKeywordInstancingOn);
        if ((nodeFlags & kNodeInstancingOptionB) != 0)
            context.keywords.Enable(kShaderKeywordProceduralInstancingOn);
        else
            context.keywords.Disable(kShaderKeywordProceduralInstancingOn);
    }

    RuntimeSubProgram* programs[InstancingBatchState::kStageProgramCount] = {};
    const int32_t channels =
        pass != nullptr ? material.ApplyPass(context, shader, pass, passIndex, true, nullptr, programs, overrides) : -1;
    m_Channels = channels;
    const uint8_t shared = static_cast<uint8_t>((multiPass ? kBatchMultiPass : 0) | ShaderBatchingBits(shader));
    // On failure the instancing state goes too, so nothing from the previous pass can be taken for
    // this one.
    if (channels == -1)
    {
        m_BatchFlags = shared;
        m_InstancingFlags = 0;
        ResetInstancing();
        return channels;
    }
    // Bit 0 of the channel mask doubles as the pass's consent to dynamic batching.
    m_BatchFlags = static_cast<uint8_t>(shared | ((channels & 1) != 0 ? kBatchPassAllowsDynamicBatching : 0));
    if (context.keywords.IsEnabled(kShaderKeywordInstancingOn))
    {
        // The state is rebuilt only when the pass's programs change.
        if (!std::equal(std::begin(programs), std::end(programs), std::begin(m_PassPrograms)))
        {
            m_Instancing.SetupFromPass(programs);
            // Remembered so that the next pass with the same programs can skip the setup.
            std::copy(std::begin(programs), std::end(programs), std::begin(m_PassPrograms));
        }
        // Set even when the programs are unchanged, because two materials can share them. The
        // pointer refers into the material, which therefore has to live until the run is flushed.
        m_Instancing.materialProperties = &material.properties;
    }
    else
        ResetInstancing();
    return channels;
}

// The state and the remembered programs are cleared together. If the programs stayed, a later pass
// using the same ones would compare equal, skip SetupFromPass and draw with an empty state.
void RenderNodeBatcher::ResetInstancing()
{
    m_Instancing.Reset();
    std::fill(std::begin(m_PassPrograms), std::end(m_PassPrograms), nullptr);
}

// AddNode compares only batch keys, not property blocks, so this question is left to its caller.
// The compatible bit describes the first node of the run, so the answer is false right after
// ApplyPass.
bool RenderNodeBatcher::InstancingAccepts(const RenderNode& node) const
{
    if (!IsDrawingInstanced() || (m_InstancingFlags & kInstancingCompatibleBlocks) == 0)
        return false;
    const ShaderPropertyStore* block = node.renderData.propertyBlock;
    return block == nullptr || m_Instancing.IsPropertyBlockCompatible(*block);
}

void RenderNodeBatcher::ApplyPendingProperties()
{
    if (!HasPendingProperties())
        return;
    // Entries appended out of kind order join their ranges before the device reads the store.
    m_Pending.CommitPendingEntries();
    if (m_Device != nullptr)
        m_Device->SetShaderPropertiesCopied(AsPropertyBlock(m_Pending));
    // Cleared even when there is no device, so old values cannot leak into a later draw.
    m_Pending.Clear(true);
}

void RenderNodeBatcher::AddNode(uint32_t nodeIndex, int32_t subMeshIndex)
{
    if (m_Channels == -1 || m_Queue == nullptr || nodeIndex >= static_cast<uint32_t>(m_Queue->GetNodeCount()))
    {
        // The pending values were meant for the node being skipped; keeping them would apply them
        // to the next one.
        m_Pending.Clear(true);
        return;
    }
    ApplyPendingProperties();

    const RenderNode& node = m_Queue->GetNode(static_cast<int32_t>(nodeIndex));
    const RenderNodeBatchKey key = RenderNodeBatchKey::FromNode(node);
    // The key describes the open run only, so it is ignored while the list is empty and replaced
    // when a new run starts.
    if (!m_Nodes.empty() && !(key == m_Key))
        Flush();
    if (m_Nodes.empty())
        m_Key = key;

    // Without instancing, a run may grow only if the batcher, the pass and the node all permit
    // dynamic batching and the shader's mode does not forbid it. Instanced passes skip this test.
    if ((m_InstancingFlags & kInstancingDrawn) == 0)
    {
        const bool bothAllow = m_DynamicBatchingAllowed && (m_BatchFlags & kBatchPassAllowsDynamicBatching) != 0 &&
                               (node.nodeFlags & kNodeDynamicallyBatchable) != 0;
        if (!bothAllow || MustDrawNodeAlone(DisableBatchingMode(m_BatchFlags), node.lodFade))
        {
            // Draws what is open first to keep the submission order, then sends this node through
            // as a run of one.
            Flush();
            m_BlockHash = GetLoopNodePropertyBlockHash(node);
            m_Key = key;
            m_Nodes.push_back({nodeIndex, subMeshIndex});
            Flush();
            return;
        }
    }
    if (m_Nodes.empty())
    {
        m_BlockHash = GetLoopNodePropertyBlockHash(node);
        if ((m_InstancingFlags & kInstancingDrawn) != 0)
        {
            // An instancing value of 0 makes any block count as compatible in the test below.
            m_InstancingKey = GetLoopNodeInstancingValue(node);
            // A block the instanced draw cannot carry per instance goes to the device as it is.
            const ShaderPropertyStore* block = node.renderData.propertyBlock;
            const bool compatible = m_InstancingKey == 0 || block == nullptr || m_Instancing.IsPropertyBlockCompatible(*block);
            // Bit 4 records the verdict for InstancingAccepts: flags 5 become 21 when compatible,
            // and 21 goes back to 5 when not.
            m_InstancingFlags = static_cast<uint8_t>(compatible ? m_InstancingFlags | kInstancingCompatibleBlocks
                                                                : m_InstancingFlags & ~kInstancingCompatibleBlocks);
            if (!compatible && m_Device != nullptr)
                m_Device->SetShaderPropertiesShared(AsPropertyBlock(*block));
        }
    }
    m_Nodes.push_back({nodeIndex, subMeshIndex});
}

// Uses m_Queue unchecked: DrawNodes and DrawSingle test it before they call this.
void RenderNodeBatcher::DrawOneNode(uint32_t nodeIndex, int32_t subMeshIndex, int32_t channels, bool custom)
{
    const RenderNode& node = m_Queue->GetNode(static_cast<int32_t>(nodeIndex));
    if (m_Device != nullptr)
        m_Device->SetWorldMatrixAndType(node.renderData.worldMatrix, node.renderData.transformType);
    if (custom)
        DrawRenderNodeCustom(*m_Queue, nodeIndex, channels, subMeshIndex);
    else
        DrawRenderNodeAlone(*m_Queue, nodeIndex, channels, subMeshIndex);
}

void RenderNodeBatcher::Flush()
{
    if (m_Nodes.empty())
        return;
    // DrawNodes reads the entries in place, so the list is cleared only after it returns.
    DrawNodes(m_Nodes.data(), static_cast<uint32_t>(m_Nodes.size()), m_Channels);
    m_Nodes.clear();
}

void RenderNodeBatcher::DrawNodes(const BatchEntry* entries, uint32_t count, int32_t channels)
{
    if (count == 0 || m_Queue == nullptr)
        return;
    // A lone node in an instanced pass does not stop here but goes on to the batch callback, which
    // DrawAlone relies on.
    if (count == 1 && (m_InstancingFlags & kInstancingDrawn) == 0)
    {
        DrawOneNode(entries[0].nodeIndex, entries[0].subMeshIndex, channels, false);
        return;
    }
    // A node type without a batch path draws its nodes one by one (the key keeps a batch to one
    // type).
    if (m_Queue->GetNode(static_cast<int32_t>(entries[0].nodeIndex)).batchDrawCallback == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            DrawOneNode(entries[i].nodeIndex, entries[i].subMeshIndex, channels, false);
        return;
    }
    const bool singlePass = (m_BatchFlags & kBatchMultiPass) == 0;
    RenderNodeBatchDescription description;
    description.entries = entries;
    description.count = count;
    // A multi-pass item reports false even when the batcher allows dynamic batching.
    description.flags.dynamicBatching = m_DynamicBatchingAllowed && singlePass;
    description.flags.instancingBitOne = (m_InstancingFlags & 2u) != 0;
    description.flags.singlePassOnDirectDevice = singlePass && !IsGraphicsJobsMode();
    // Only a state with per-instance properties reaches the batch callbacks.
    if (IsDrawingInstanced())
        description.instancing = &m_Instancing;
    // The description points at the caller's entries and at m_Instancing, so it is good for this
    // call only.
    DrawRenderNodeRun(*m_Queue, description, channels);
}

void RenderNodeBatcher::DrawSingle(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass,
                                   int32_t passIndex, uint32_t nodeIndex, int32_t subMeshIndex, bool useCustomCallback)
{
    Flush();
    // Instancing is switched off in the keywords, the flags and the state alike; with the drawn
    // bit clear, DrawNodes sends the single entry to the plain draw callback.
    context.keywords.Disable(kShaderKeywordInstancingOn);
    m_InstancingFlags = 0;
    ResetInstancing();
    // The mask stays local, so m_Channels still belongs to the last ApplyPass. Call ApplyPass
    // again before adding more nodes.
    const int32_t channels = pass != nullptr ? material.ApplyPass(context, shader, pass, passIndex, true, nullptr, nullptr, nullptr) : -1;
    // Runs before the checks below, so the pending values are used up even when nothing is drawn.
    ApplyPendingProperties();
    if (m_Queue == nullptr || nodeIndex >= static_cast<uint32_t>(m_Queue->GetNodeCount()) || channels == -1)
        return;
    const RenderNode& node = m_Queue->GetNode(static_cast<int32_t>(nodeIndex));
    if (useCustomCallback && node.secondDrawCallback != nullptr)
    {
        DrawOneNode(nodeIndex, subMeshIndex, channels, true);
        return;
    }
    const BatchEntry entry{nodeIndex, subMeshIndex};
    DrawNodes(&entry, 1, channels);
}

void RenderNodeBatcher::DrawAlone(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass,
                                  int32_t passIndex, uint32_t nodeIndex, int32_t subMeshIndex)
{
    // The flags are read before AddNode or DrawSingle checks the index, so it is tested here. An
    // unknown node gets flags 0 and falls to DrawSingle, which applies the pass but draws nothing.
    const bool known = m_Queue != nullptr && nodeIndex < static_cast<uint32_t>(m_Queue->GetNodeCount());
    const int32_t nodeFlags = known ? m_Queue->GetNode(static_cast<int32_t>(nodeIndex)).nodeFlags : 0;
    const bool instanced = m_InstancingAvailable && material.HasFlag(kInstancingEnabled) && pass != nullptr &&
                           pass->HasInstancingVariant() && (nodeFlags & kNodeInstancingOptionA) != 0;
    if (!instanced)
    {
        DrawSingle(context, material, shader, pass, passIndex, nodeIndex, subMeshIndex, false);
        return;
    }
    // Passing multiPass as true makes both single-pass flags of the batch description false.
    ApplyPass(context, material, shader, pass, passIndex, nodeFlags, true);
    AddNode(nodeIndex, subMeshIndex);
    Flush();
}
} // namespace morix
