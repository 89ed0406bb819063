/*
 * Prepares the forward draws of a list of items and records them in one or more draw jobs.
 * Building keeps per-item arrays that share one index, and the pass entries refer to items by that
 * index, so sorting the entries leaves the other arrays untouched. Scheduling cuts the sorted
 * entries into chunks; for each chunk a drawer on the stack is called back entry by entry,
 * compares the entry with the last one drawn and either extends the open batch or flushes it and
 * applies the pass again. The loop is read-only while jobs run, and whatever a job changes sits in
 * its drawer or its pass context.
 */
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Gives null for a node without materials and for an index past its material count, and passes on
// a null sharedData. Building then adds no entries for the item, and DrawEntry tests again before
// it uses the material.
const SharedMaterialData* ItemMaterial(const RenderNode& node, const LoopDrawItem& item)
{
    if (node.materials == nullptr || item.materialIndex >= node.materialCount)
        return nullptr;
    return node.materials[item.materialIndex].sharedData;
}

// The draw job's walk: what changes between entries is applied again, the rest kept.
class ForwardJobDrawer final : public ForwardDrawJobVisitor
{
public:
    ForwardJobDrawer(const ForwardRenderLoop& loop, const ForwardDrawJobInputs& inputs)
        : m_Loop(loop)
        , m_Inputs(inputs)
        , m_Context(*inputs.context)
        , m_Queue(*loop.state->mainQueue)
        , m_Device(CurrentGfxDevice())
    {
        // Both batching choices are fixed here for the whole job, from the loop's flags.
        m_Batcher.Init(m_Queue, (loop.flags & kForwardLoopDynamicBatching) != 0, (loop.flags & kForwardLoopInstancing) != 0);
        m_DefaultVolume = inputs.defaultProbeVolume;
        // A default volume that comes without a harmonics texture gets the default 3D texture in
        // both slots, so nodes without a volume of their own still have a 3D texture to bind.
        if (m_DefaultVolume.shTexture == 0)
        {
            const int32_t default3D = GetDefaultTextureForDimension(kTexDim3D, false).textureId;
            m_DefaultVolume.shTexture = default3D;
            m_DefaultVolume.secondTexture = default3D;
        }
        ResetCaches();
    }

    void Flush() override { m_Batcher.Flush(); }

    void RunCallbackNode(int32_t nodeIndex) override
    {
        // Nodes still waiting in the batcher come before the callback in the sorted order, so they
        // go out first. The caches are dropped afterwards, so the next entry has no predecessor to
        // continue and applies its pass again.
        m_Batcher.Flush();
        RunCallbackRenderNode(m_Queue, static_cast<uint32_t>(nodeIndex));
        ResetCaches();
    }

    // Compares the entry's state key with the previous one, sends the per-node values that
    // changed, then either adds the node to the batch or draws it once per light. An entry without
    // a material returns before any state is stored, so the entry after it is still compared with
    // the last one drawn.
    void DrawEntry(int32_t entryIndex) override
    {
        const ForwardPassEntry& entry = m_Loop.entries[static_cast<size_t>(entryIndex)];
        const LoopDrawItem& item = m_Loop.items[static_cast<size_t>(entry.itemIndex)];
        const RenderNode& node = m_Queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        SharedMaterialData* material = const_cast<SharedMaterialData*>(ItemMaterial(node, item));
        if (material == nullptr)
            return;
        const ForwardLightsBlock& block = m_Loop.GetLightBlock(entry.itemIndex);
        const ShaderPassType lightMode = entry.GetLightMode();
        const bool receivesShadows = m_Loop.receivesShadows[static_cast<size_t>(entry.itemIndex)] != 0;

        ForwardDrawStateKey key;
        key.material = material;
        key.pass = entry.pass;
        key.subShaderWord = MakeForwardSubShaderWord(item.subShaderIndex, node.renderData.transformType, node.lodFade, receivesShadows);
        key.lightmapIndices = GetLoopNodeLightmapIndices(node);
        // Points into the loop's byte array, which no longer grows once building is done, so the
        // address held in m_Previous stays valid for the whole walk.
        key.lightBlock = &block;
        key.forwardAdd = lightMode == kShaderPassTypeForwardAdd;
        ForwardOpenBatch batch;
        // Describes the batch as the previous entry left it. m_LastBlockHash therefore has to be
        // updated only after the comparison below; set earlier, it would compare the node's hash
        // with itself.
        batch.propertyBlockHash = m_LastBlockHash;
        batch.instanced = m_Batcher.IsDrawingInstanced();
        batch.instancingBits = m_Batcher.GetInstancingNodeBits();
        batch.compatibleInstancing = m_Batcher.InstancingAccepts(node);
        const bool continues =
            m_HasPrevious && ForwardEntryContinues(m_Previous, key, entry.flags, node.nodeFlags, GetLoopNodePropertyBlockHash(node), batch);
        if (!continues)
        {
            // The waiting nodes were gathered under the old state, so they must go out before the
            // keywords and the transform sign change.
            m_Batcher.Flush();
            // A fading node draws with the cross-fade variant.
            LODFadeTracker::SetKeywords(m_Context.keywords, node.lodFade != 0.0f ? 1 : 0);
            if (m_Device != nullptr)
                SetWorldTransformSign(*m_Device, (node.renderData.transformType & kTransformMirroredBit) != 0);
        }
        // Stored for continuing entries too, so each entry is compared with its direct predecessor
        // and not with the one that opened the batch.
        m_Previous = key;
        m_HasPrevious = true;
        m_LastBlockHash = GetLoopNodePropertyBlockHash(node);

        m_Lightmaps.Apply(node);
        if (lightMode == kShaderPassTypeVertexLM && m_Device != nullptr)
            SetLightmapMatrixFromNode(node, m_Device->GetBuiltinParamValues());
        m_Fade.Update(node.lodFade);
        SendHarmonics(lightMode, block);
        // A change of either value sends the volume again, as the properties depend on both. Two
        // neighbouring nodes with volume -1 and the same harmonics mode share one send.
        if (node.lightProbeProxyVolume != m_LastVolume || block.shMode != m_LastSHMode)
        {
            m_LastVolume = node.lightProbeProxyVolume;
            m_LastSHMode = block.shMode;
            const ProbeVolumeData& volume =
                GetProbeVolumeData(m_Inputs.probeVolumes, m_Inputs.probeVolumeCount, node.lightProbeProxyVolume, m_DefaultVolume);
            // The last argument is false only when the lookup gave back m_DefaultVolume itself,
            // which is told by address. Holding `volume` as a copy would make it true for every
            // node.
            SetProbeVolumeProperties(m_Batcher, volume, static_cast<NodeLightingMode>(block.shMode), &volume != &m_DefaultVolume);
        }
        if (m_Inputs.reflectionProbes != nullptr)
            m_SentProbes.Send(m_Batcher, *m_Inputs.reflectionProbes, node);

        // Additive entries leave here: their constants differ from light to light, so they never
        // reach the shared ApplyPass and AddNode below.
        if (key.forwardAdd)
        {
            DrawAdditiveLights(entry, item, *material, block, receivesShadows);
            return;
        }
        // Runs only when a new batch opens. Lights, shadows and lightmap keywords go into
        // m_Context before ApplyPass, which is handed that context; set later, they would miss the
        // pass they belong to.
        if (!continues)
        {
            if (lightMode == kShaderPassTypeVertex || lightMode == kShaderPassTypeVertexLM)
                SetVertexLightsFromBlock(block, m_Context);
            else if (lightMode == kShaderPassTypeForwardBase)
            {
                SetMainLightConstants(block, m_Context, nullptr, nullptr);
                if (m_Device != nullptr)
                    ApplyShadowsOfLight(block.mainLight, receivesShadows);
                SetShadowMaskChannel(block.mainLight, node);
            }
            if (m_Inputs.lightmaps != nullptr)
                SetLightmapKeywords(*m_Inputs.lightmaps, {node.renderData.lightmapIndex[0], node.renderData.lightmapIndex[1]}, m_Context);
            m_Batcher.ApplyPass(m_Context, *material, item.shader, entry.pass, entry.GetPassIndex(), node.nodeFlags,
                                (entry.flags & kForwardPassMultiPass) != 0);
        }
        // Reached by opening and continuing entries alike: three entries of which the last two
        // continue cost one ApplyPass and three AddNode calls.
        m_Batcher.AddNode(item.nodeIndex, item.subMeshIndex);
    }

    // Has to follow the walk: the last batch has no later entry that would flush it.
    void Finish() { m_Batcher.FlushEnd(); }

private:
    // Forgets what was sent, so that the next entry opens a new batch and sends its harmonics and
    // volume. Used at the start and after each callback node. The lightmap and fade trackers are
    // started again only with a device, since they take its builtin parameter values.
    void ResetCaches()
    {
        m_HasPrevious = false;
        m_HasObjectSH = false;
        m_AmbientSent = false;
        m_LastBlockHash = 0;
        // Nothing sent yet: the first node sets its volume.
        m_LastVolume = INT32_MIN;
        m_LastSHMode = -1;
        if (m_Device != nullptr)
        {
            m_Lightmaps.Start(m_Batcher, m_Device->GetBuiltinParamValues());
            m_Fade.Begin(m_Batcher, m_Device->GetBuiltinParamValues());
        }
    }

    // Base passes get the object's own harmonics from its light block, other passes the ambient
    // ones. Both go out through the same call, so sending one kind marks the other as no longer
    // current. For base A, base A, vertex, base A the sends are A, nothing, ambient, A.
    void SendHarmonics(ShaderPassType lightMode, const ForwardLightsBlock& block)
    {
        if (lightMode == kShaderPassTypeForwardBase)
        {
            // Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs one more
            // send and nothing else.
            if (m_HasObjectSH && std::memcmp(m_ObjectSH.sh, block.sh, sizeof(block.sh)) == 0)
                return;
            std::memcpy(m_ObjectSH.sh, block.sh, sizeof(block.sh));
            m_HasObjectSH = true;
            m_AmbientSent = false;
            AddInstanceProbeConstants(m_Batcher, m_Context.keywords, m_ObjectSH, true);
            return;
        }
        if (m_AmbientSent)
            return;
        m_AmbientSent = true;
        m_HasObjectSH = false;
        AddInstanceProbeConstants(m_Batcher, m_Context.keywords, m_Inputs.ambient, false);
    }

    // The light's baked-occlusion channel and mixing keywords with the node's shadow mask; a
    // pass without a light draws with the white mask and the keyword off.
    void SetShadowMaskChannel(const VisibleLight* light, const RenderNode& node)
    {
        // Stands in when the job has no lightmaps, so both calls below can take a reference. It is
        // constant and built once, and jobs on several threads can read it together.
        static const LightmapTable kNoLightmaps;
        const LightmapTable& table = m_Inputs.lightmaps != nullptr ? *m_Inputs.lightmaps : kNoLightmaps;
        const LightmapIndices indices{node.renderData.lightmapIndex[0], node.renderData.lightmapIndex[1]};
        if (light != nullptr && light->lightData != nullptr)
            SetLightShadowMaskChannel(m_Inputs.shadowmaskMixing, *light->lightData, table, indices, m_Context);
        else
            SetupShadowMaskTexture(false, table, indices, m_Context);
    }

    // The light's shadow keywords and constants for a node that receives shadows; a node that
    // does not draws with the keywords cleared, whatever the light's map.
    void ApplyShadowsOfLight(const VisibleLight* light, bool receivesShadows)
    {
        ApplyForwardShadowLight(m_Loop.shadows, receivesShadows ? FindForwardShadowLight(m_Loop.shadows, light) : nullptr, m_Context,
                                *m_Device);
    }

    // Draws the item once for each usable pixel light of its block, setting that light's
    // constants, mask channel, shadows and scissor before its draw.
    void DrawAdditiveLights(const ForwardPassEntry& entry, const LoopDrawItem& item, SharedMaterialData& material,
                            const ForwardLightsBlock& block, bool receivesShadows)
    {
        const BuiltinLoopState& state = *m_Loop.state;
        // The casts drop the fraction: a width of 1279.5 becomes 1279.
        const RectInt viewport(static_cast<int32_t>(state.targetRect.x), static_cast<int32_t>(state.targetRect.y),
                               static_cast<int32_t>(state.targetRect.width), static_cast<int32_t>(state.targetRect.height));
        const VisibleLight* const* lights = block.GetLights();
        for (int32_t i = 0; i < block.pixelLightCount; ++i)
        {
            const VisibleLight* light = lights[i];
            if (light == nullptr || light->lightData == nullptr)
                continue;
            // Only the last light in the list takes the block's fade. With three lights and a
            // pixelFade of 0.4 the factors are 1, 1 and 0.4; a single light takes the fade itself.
            const float fade = i == block.pixelLightCount - 1 ? block.pixelFade : 1.0f;
            SetAdditionalLightConstants(*light->lightData, m_Context, light->hasCookie ? &light->cookie : nullptr, nullptr, nullptr, fade);
            SetShadowMaskChannel(light, m_Queue.GetNode(static_cast<int32_t>(item.nodeIndex)));
            if (m_Device != nullptr)
                ApplyShadowsOfLight(light, receivesShadows);
            // A directional light reaches the whole view, so only other light types are cut to
            // their screen rectangles.
            const bool scissored = light->lightData->type != LightType::Directional && m_Device != nullptr;
            if (scissored)
            {
                const Rectf rects[2] = {
                    Rectf(light->screenRects[0].x, light->screenRects[0].y, light->screenRects[0].z, light->screenRects[0].w),
                    Rectf(light->screenRects[1].x, light->screenRects[1].y, light->screenRects[1].z, light->screenRects[1].w)};
                SetLightScissorRect(rects, false, viewport, state.targetKind != 3, *m_Device);
            }
            // An instanced draw's node is drawn only in instanced runs: alone it would draw nothing.
            m_Batcher.DrawAlone(m_Context, material, item.shader, entry.pass, entry.GetPassIndex(), item.nodeIndex, item.subMeshIndex);
            // Turned off after each draw; otherwise the rectangle would also clip a directional
            // light or the entries that follow.
            if (scissored)
                SetLightScissor(false, RectInt(), *m_Device);
        }
    }

    const ForwardRenderLoop& m_Loop;
    const ForwardDrawJobInputs& m_Inputs;
    ShaderPassContext& m_Context;
    const RenderNodeQueue& m_Queue;
    // May be null; the drawer tests it before each direct use.
    GfxDevice* m_Device;
    RenderNodeBatcher m_Batcher;
    LightmapSTCache m_Lightmaps;
    LODFadeTracker m_Fade;
    // Meaningful only while m_HasPrevious is true.
    ForwardDrawStateKey m_Previous;
    bool m_HasPrevious = false;
    uint32_t m_LastBlockHash = 0;
    // The harmonics sent last for a base pass, valid only while m_HasObjectSH is true. That flag
    // and m_AmbientSent are never both true.
    SphericalHarmonicsL2 m_ObjectSH;
    bool m_HasObjectSH = false;
    bool m_AmbientSent = false;
    ProbeVolumeData m_DefaultVolume;
    int32_t m_LastVolume = INT32_MIN;
    int32_t m_LastSHMode = -1;
    ReflectionProbeCache m_SentProbes;
};
} // namespace

// The returned loop starts with one reference, owned by the caller, and is never null for lack of
// a queue: it is then just empty. It holds the state either way, so it has to go through
// ReleaseForwardRenderLoop in that case too.
ForwardRenderLoop* BuildForwardRenderLoop(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& items,
                                          const ForwardBuildInputs& inputs)
{
    ForwardRenderLoop* loop = MORIX_NEW(ForwardRenderLoop, kMemTempJobAlloc);
    state.AddRef();
    loop->state = &state;
    loop->opaque = inputs.opaque;
    loop->visibleLights = inputs.visibleLights;
    ForwardShadowState& shadows = loop->shadows;
    // Shadows are gathered only for opaque calls outside the vertex-lit path, and additional
    // lights only if shadows are gathered at all. Asking for additionalShadows alone has no
    // effect.
    shadows.gather = inputs.gatherShadows && inputs.opaque && !inputs.vertexLitPath;
    shadows.additionalAllowed = shadows.gather && inputs.additionalShadows;
    shadows.shadowCullData = inputs.shadowCullData;
    shadows.worldToCamera = state.worldToCamera;
    shadows.shadowDistance = inputs.shadowDistance;
    shadows.shadowProjection = inputs.shadowProjection;
    if (state.mainQueue == nullptr)
        return loop;
    const RenderNodeQueue& queue = *state.mainQueue;
    loop->items.assign(items.begin(), items.end());
    const size_t count = loop->items.size();
    loop->lightBlockOffsets.reserve(count);
    loop->receivesShadows.reserve(count);
    loop->lightBlocks.reserve(count * kForwardLightBlockReservation);
    loop->entries.reserve(count * 2);

    VisibleLightList noLights(kMemTempJobAlloc);
    const VisibleLightList& lights = inputs.visibleLights != nullptr ? *inputs.visibleLights : noLights;
    bool grab = false;
    for (size_t index = 0; index < count; ++index)
    {
        LoopDrawItem& item = loop->items[index];
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        // The two highest 16-bit values mean that the node has no lightmap: 0xFFFD still counts as
        // lightmapped, 0xFFFE and 0xFFFF do not.
        const bool lightmapped = node.renderData.lightmapIndex[0] < 0xFFFE;
        bool vertexLit = false;
        const int32_t subShader =
            item.shader != nullptr ? ChooseForwardSubShader(*item.shader, item.subShaderIndex, inputs.vertexLitPath, lightmapped, vertexLit)
                                   : -1;
        // Written to the loop's own copy, so the caller's list keeps its value. A -1 for "no
        // sub-shader" survives the narrowing, and such an item gets no entries below.
        item.subShaderIndex = static_cast<int16_t>(subShader);

        ForwardLightsSettings settings;
        const int32_t lightingMode =
            inputs.nodeLightingMode != nullptr ? std::clamp(inputs.nodeLightingMode(inputs.nodeLightingModeContext, node), 0, 7) : 0;
        settings.flags = static_cast<uint8_t>((vertexLit ? kForwardLightsVertexLit : 0) | (lightingMode << kForwardLightsSHModeShift));
        // In the vertex-lit path no light may become a pixel light, whatever count was asked for.
        settings.maxPixelLights = inputs.vertexLitPath ? 0 : inputs.pixelLightCount;
        settings.sh = inputs.ambient;
        settings.probes = inputs.probes;
        const ForwardNodeLights nodeLights =
            inputs.nodeLights != nullptr ? inputs.nodeLights(inputs.nodeLightsContext, item.nodeIndex) : ForwardNodeLights{};
        // Blocks are read back by offset: a block past the reservation grows the array.
        const float distance = Magnitude(node.renderData.worldAABB.GetCenter() - state.cameraPosition);
        const float fade = ComputeLightBlockFade(node.lightProbeProxyVolume >= 0, inputs.lightmapsUseShadowMask, inputs.shadowmaskMode,
                                                 distance, inputs.shadowFadeScale, inputs.shadowFadeOffset);
        const size_t offset =
            BuildForwardLightsBlock(loop->lightBlocks, nodeLights.lights, nodeLights.count, lights, node, false, settings, fade);
        loop->lightBlockOffsets.push_back(static_cast<int32_t>(offset));
        const bool receivesShadows = ReceivesForwardShadows(shadows, node);
        loop->receivesShadows.push_back(receivesShadows ? 1 : 0);
        if (receivesShadows)
            GatherForwardShadowReceiver(shadows, GetForwardLightsBlock(loop->lightBlocks, offset), node);

        const SharedMaterialData* material = ItemMaterial(node, item);
        // Skips only after the offset and the shadow flag have been pushed. Each item needs its
        // element in both arrays; leaving earlier would shift them for all later items.
        if (subShader < 0 || material == nullptr)
            continue;
        ForwardPassQualification rules;
        rules.vertexLit = vertexLit;
        rules.lightmapped = lightmapped;
        rules.softVegetation = inputs.softVegetation;
        // The same count that DrawAdditiveLights loops over, so an item with no pixel lights is
        // marked as needing no additive pass.
        rules.hasAdditionalPixelLights = GetForwardLightsBlock(loop->lightBlocks, offset).pixelLightCount > 0;
        rules.lightmappedOrProbeLit = lightmapped || lightingMode > 1;
        // The `|=` always makes the call. With `||` the first grab pass would end the appending,
        // and all later items would lose their entries.
        grab |= AppendForwardPassEntries(item.shader->GetRuntime()->GetSubShader(subShader), *material, static_cast<int32_t>(index), rules,
                                         loop->entries);
    }
    noLights.entries.clear();
    // The only flag set while building. ScheduleForwardDrawJobs reads it when it picks the number
    // of jobs.
    if (grab)
        loop->flags |= kForwardLoopGrab;
    // Sorted once, after all items are in. Chunks are ranges of this order, so the entries must
    // not move afterwards.
    SortForwardPassEntries({loop->items.data(), &queue, inputs.coarseDepth}, inputs.opaque, loop->entries.data(),
                           static_cast<int32_t>(loop->entries.size()));
    return loop;
}

// Accepts null. The counter gives back its old value, so only the last holder goes on: with two
// holders the first reads 2 and returns, the second reads 1 and frees. The acquire-release order
// makes the other holders' writes visible before the delete.
void ReleaseForwardRenderLoop(ForwardRenderLoop* loop)
{
    if (loop == nullptr || loop->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the loop that holds the pointer is gone by the time the state's
    // reference is dropped.
    BuiltinLoopState* state = loop->state;
    ReleaseForwardShadowData(loop->shadows);
    MORIX_DELETE(loop, kMemTempJobAlloc);
    ReleaseBuiltinLoopStateReference(state);
}

void RunForwardDrawJob(const ForwardRenderLoop& loop, const ForwardDrawChunk& chunk, const ForwardDrawJobInputs& inputs)
{
    // The drawer's constructor follows all three pointers without a test, so a call that lacks one
    // draws nothing.
    if (loop.state == nullptr || loop.state->mainQueue == nullptr || inputs.context == nullptr)
        return;
    ForwardJobDrawer drawer(loop, inputs);
    WalkForwardDrawJob(chunk, loop.entries.data(), loop.items.data(), inputs.callbacks, inputs.queueEnd, drawer);
    drawer.Finish();
}

namespace
{
// One chunk of the loop's entries as a graphics job: its own copy of the pass context.
struct ForwardDrawJobContext final : GraphicsJobContext
{
    ForwardDrawJobContext(const ForwardRenderLoop& drawnLoop, const ForwardDrawChunk& drawnChunk, const ForwardDrawJobInputs& given)
        : loop(drawnLoop), chunk(drawnChunk), inputs(given)
    {
        keywordState.CopyFrom(*given.context);
        // Keyword and constant changes of this job now land in its own context instead of the one
        // shared by the caller. The pointer names a member of this very object, so a copied job
        // would still write to the original's context.
        inputs.context = &keywordState;
    }
    // Held by reference, unlike the chunk and the inputs, so the loop has to outlive the job.
    const ForwardRenderLoop& loop;
    ForwardDrawChunk chunk;
    ForwardDrawJobInputs inputs;
    ShaderPassContext keywordState{kMemTempJobAlloc};
};

void RunForwardDrawJobContext(GraphicsJobContext* context, void*)
{
    // The cast is unchecked: every context handed over with this function must be a
    // ForwardDrawJobContext.
    auto* job = static_cast<ForwardDrawJobContext*>(context);
    RunForwardDrawJob(job->loop, job->chunk, job->inputs);
}
} // namespace

int32_t ScheduleForwardDrawJobs(const ForwardRenderLoop& loop, const ForwardDrawJobInputs& inputs, int32_t queueStart)
{
    // There is no context to copy for the jobs, so none is made and the count is 0.
    if (inputs.context == nullptr)
        return 0;
    const int32_t entryCount = static_cast<int32_t>(loop.entries.size());
    const int32_t jobCount = ComputeForwardDrawJobCount((loop.flags & kForwardLoopGrab) != 0, GetDeviceDrawJobCount());
    dynamic_array<ForwardDrawChunk> chunks{kMemTempJobAlloc};
    SplitForwardDrawJobs(entryCount, jobCount, inputs.callbacks.firstNodeIndex, queueStart, chunks);
    const int32_t chunkCount = static_cast<int32_t>(chunks.size());
    // Queue starts are worked out here, before any job exists, because each job copies its chunk
    // when it is created.
    if (NeedsChunkQueueStarts(inputs.callbacks, entryCount, chunkCount))
        ComputeChunkQueueStarts(chunks.data(), chunkCount, loop.entries.data(), entryCount, loop.items.data(), inputs.callbacks, queueStart,
                                chunks[0].endEntry - chunks[0].firstEntry);
    dynamic_array<GraphicsJobContext*> contexts{kMemTempJobAlloc};
    contexts.reserve(chunks.size());
    for (const ForwardDrawChunk& chunk : chunks)
    {
        auto* context = MORIX_NEW(ForwardDrawJobContext, kMemTempJobAlloc, loop, chunk, inputs);
        // Names the same allocator as the MORIX_NEW that made the context.
        context->label = kMemTempJobAlloc;
        contexts.push_back(context);
    }
    GfxDevice* device = CurrentGfxDevice();
    // Without a device the chunks run right here, one after another in sorted order, and each
    // context is released as soon as its chunk is done.
    if (device == nullptr)
    {
        for (GraphicsJobContext* context : contexts)
        {
            RunForwardDrawJobContext(context, nullptr);
            context->Release();
        }
        return chunkCount;
    }
    device->ExecuteGraphicsJobs(chunkCount, &RunForwardDrawJobContext, contexts.data(), nullptr, JobGroupHandle{});
    // The jobs read the loop and the caller's inputs, which go once this returns: they finish
    // first (their commands still replay in order on the render thread).
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs)
        device->WaitForDeviceJobs();
    // Comes after the wait because running jobs read their chunk, inputs and pass context out of
    // these objects.
    for (GraphicsJobContext* context : contexts)
        context->Release();
    return chunkCount;
}
} // namespace morix
