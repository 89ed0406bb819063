/*
 * Fills the deferred path's G-buffer for one camera. RenderGBuffer makes, clears and binds the
 * targets on the main thread, splits the item order into ranges and starts one graphics job per
 * range, each with its own pass context. Each job walks its range with a GBufferRangeDrawer, which
 * skips items that cannot draw deferred and merges neighbours with equal state into batches. The
 * jobs share the DeferredShadingData record, so everything they read from it must be in place
 * before they start.
 */
#include "Runtime/Rendering/BuiltinLoop/GBufferPass.h"

#include <limits>

#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardLightingInputs.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"
#include "Runtime/Rendering/BuiltinLoop/ObjectProbeProperties.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
constexpr uint32_t kGBufferFlagsKeepDepth = 5;
constexpr uint32_t kGBufferFlagsDiscardAll = 13;
constexpr int32_t kGBufferReadWriteDefault = 0;
constexpr int32_t kGBufferReadWriteLinear = 1;
constexpr uint8_t kGBufferStencilReadMask = 0xFF;
// The camera's clear flags value "nothing".
constexpr auto kGBufferCameraClearsNothing = static_cast<CameraClearFlags>(4);

// Null means the target could not be had: no camera step to ask, no texture from it, or a texture
// whose surface could not be created. RenderGBuffer gives up at the first null.
RenderTexture* MakeTarget(const BuiltinLoopCamera& camera, int32_t index, int32_t colorFormat, int32_t readWrite, TempRenderTextureRequestFlags requestFlags)
{
    if (camera.camera == nullptr || camera.steps.getBuiltinTarget == nullptr)
        return nullptr;
    RenderTexture* texture = camera.steps.getBuiltinTarget(*camera.camera, kGBufferBuiltinTypes[index], colorFormat, readWrite, requestFlags);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred GBuffer");
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    return texture;
}

// The first count entries must be non-null and count must not exceed kGBufferMaxTargets.
// RenderGBuffer ensures this by returning before any bind when a target is missing.
void BindTargets(RenderTexture* const* textures, int32_t count, RenderSurfaceHandle depth, RenderTextureActivationFlags flags)
{
    RenderSurfaceHandle colors[kGBufferMaxTargets] = {};
    for (int32_t i = 0; i < count; ++i)
        colors[i] = textures[i]->GetColorSurfaceHandle();
    RenderTexture::SetActiveMultiple(count, colors, depth, 0, -1, 0, flags, textures);
}

const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device)
{
    return device.CreateStencilState(DeferredBaseStencilState(kGBufferStencilReadMask));
}

void RunGBufferEvent(const BuiltinLoopCamera& camera, BuiltinCameraEvent event)
{
    if (camera.camera != nullptr && camera.steps.runCommandBuffers != nullptr)
        camera.steps.runCommandBuffers(*camera.camera, event);
}

const SharedMaterialData* GBufferItemMaterial(const RenderNode& node, const LoopDrawItem& item)
{
    if (node.materials == nullptr || item.materialIndex >= node.materialCount)
        return nullptr;
    return node.materials[item.materialIndex].sharedData;
}

bool DeferredPassDisabled(const SharedMaterialData& material)
{
    const int32_t tag = static_cast<int32_t>(GetShaderPassTypeTagID(kShaderPassTypeDeferred));
    for (int32_t disabled : material.disabledShaderPasses)
        if (disabled == tag)
            return true;
    return false;
}

// What decides whether a drawn pass continues the open batch.
struct GBufferBatchKey
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    int32_t transformWord = 0;
    uint32_t lightmapWord = 0;
    int32_t stencil = -1;
    // Compares all members, so a further piece of per-batch state splits batches as soon as it is
    // a member here and Draw fills it in.
    bool operator==(const GBufferBatchKey&) const = default;
};

// One range's draws on the job's device with the job's own pass context.
class GBufferRangeDrawer
{
public:
    // Needs a device, a state and a main queue, which GBufferDrawJob checks beforehand. The
    // batcher is set up before the caches because they are started on it.
    GBufferRangeDrawer(PassJobContext& job, const DeferredShadingData& data)
        : m_Job(job), m_Data(data), m_Queue(*data.state->mainQueue), m_Device(*job.device)
    {
        SetLightmapGlobals(data.lightmapDecode, data.realtimeLightmapDecode, job.passContext);
        m_Batcher.Init(m_Queue, (data.flags & kDeferredShadingDynamicBatching) != 0, true);
        BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        m_Lightmaps.Start(m_Batcher, values);
        m_Fade.Begin(m_Batcher, values);
        m_Probes.Start(m_Batcher, job.passContext.keywords, data.probes.ambient);
        m_StencilBase = m_Device.GetStencilRefBits();
        m_Occlusion.Start(m_Batcher);
        if (const CullRenderData* cull = data.state->cullData)
        {
            m_Volumes = cull->probeVolumes.data();
            m_VolumeCount = static_cast<int32_t>(cull->probeVolumes.size());
            m_ReflectionProbes = &cull->reflectionProbes;
        }
        const int32_t default3D = GetDefaultTextureForDimension(kTexDim3D, false).textureId;
        m_DefaultVolume = ProbeVolumeData::MakeDefault(default3D);
        // 4. The reflections pass adds the probes later: both per-object slots hold the black cube.
        m_ReflectionsPass = (data.flags & kDeferredShadingReflections) != 0;
        if (m_ReflectionsPass)
        {
            // Set once for the whole range, as Draw sends no probes per node in this mode. A
            // missing black cube gives texture id 0.
            const Texture* blackCube = GetBuiltinTexture(kBuiltinTextureBlackCube);
            ReflectionProbeData black;
            for (ReflectionProbeSlot& slot : black.probes)
            {
                slot.cubeTexture = blackCube != nullptr ? static_cast<int32_t>(blackCube->GetTextureID()) : 0;
                slot.hdrDecode = ComputeHDRDecodeValues(blackCube, 1.0f);
            }
            SetReflectionProbeProperties(m_Batcher, black);
        }
    }

    // Sends the node's lighting values to the batcher first, and only then compares the batch key
    // and adds the sub-mesh once for each deferred pass.
    void Draw(uint32_t position)
    {
        // The order maps a position to an item index, and the items and fallback flags both go by
        // that index: with itemOrder[0] = 7, position 0 reads items[7] and fallbackFlags[7].
        const int32_t index = m_Data.itemOrder[position];
        const LoopDrawItem& item = m_Data.items[static_cast<size_t>(index)];
        const int32_t subShaderIndex = DeferredSubShaderIndex(item);
        if (subShaderIndex < 0 || (m_Data.fallbackFlags[static_cast<size_t>(index)] & kDeferredItemForwardFallback) != 0)
            return;
        const RenderNode& node = m_Queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        SharedMaterialData* material = const_cast<SharedMaterialData*>(GBufferItemMaterial(node, item));
        const ShaderRuntime* runtime = item.shader != nullptr ? item.shader->GetRuntime() : nullptr;
        if (material == nullptr || runtime == nullptr || subShaderIndex >= runtime->GetSubShaderCount() || DeferredPassDisabled(*material))
            return;
        const auto mode = static_cast<NodeLightingMode>(GetNodeLightingMode(m_Data.probes, node));
        const uint16_t staticLightmap = node.renderData.lightmapIndex[0];
        // Probe occlusion is sent only when there is a shadowmask target to receive it, and only
        // for nodes above the ambient mode without a static lightmap.
        if (m_Job.shadowmaskMode == kDeferredShadowmaskTarget && mode > kNodeLightingAmbient && staticLightmap == kLightmapIndexNone)
            m_Occlusion.Set(Vector4f(GetNodeProbeOcclusion(m_Data.probes, node, 0, 0.0f), GetNodeProbeOcclusion(m_Data.probes, node, 1, 0.0f),
                                     GetNodeProbeOcclusion(m_Data.probes, node, 2, 0.0f), GetNodeProbeOcclusion(m_Data.probes, node, 3, 0.0f)));
        m_Lightmaps.Apply(node);
        m_Fade.Update(node.lodFade);
        SphericalHarmonicsL2 nodeSH;
        if (mode > kNodeLightingAmbient)
            AddNodeProbeSH(m_Data.probes, node, static_cast<ProbeSHFlags>(kProbeSHBaked | kProbeSHRealtime), nodeSH.sh);
        m_Probes.Apply(mode, m_Data.probes.ambient, nodeSH);
        // Consecutive nodes with the same volume and mode skip the upload. The mode is tested too
        // because SetProbeVolumeProperties depends on both.
        if (node.lightProbeProxyVolume != m_LastVolume || mode != m_LastMode)
        {
            m_LastVolume = node.lightProbeProxyVolume;
            m_LastMode = mode;
            const ProbeVolumeData& volume = GetProbeVolumeData(m_Volumes, m_VolumeCount, node.lightProbeProxyVolume, m_DefaultVolume);
            SetProbeVolumeProperties(m_Batcher, volume, mode, &volume != &m_DefaultVolume);
        }
        if (!m_ReflectionsPass && m_ReflectionProbes != nullptr)
            m_SentProbes.Send(m_Batcher, *m_ReflectionProbes, node);

        GBufferBatchKey key;
        key.material = material;
        // Bit 30 marks a negative LOD fade, so two nodes fading with opposite signs do not share a
        // key. Transform type 2 with fade -0.25 gives 2 + 1073741824 = 1073741826; with fade 0.25
        // it stays 2.
        key.transformWord = node.renderData.transformType | (node.lodFade < 0.0f ? 1 << 30 : 0);
        key.lightmapWord = GetLoopNodeLightmapIndices(node);
        key.stencil = GBufferStencilValue(staticLightmap, mode, node.layer, m_Data.layers, m_StencilBase);
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        // Each deferred pass is batched separately. With two of them the key alternates A, B, A, B
        // from node to node, so every added node starts a new batch; with one, equal neighbours
        // merge.
        for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
        {
            ShaderPass* pass = subShader.GetPass(passIndex);
            if (pass == nullptr || pass->GetLightMode() != kShaderPassTypeDeferred)
                continue;
            key.pass = pass;
            // An equal key is not enough: when the batcher has no open nodes, there is no batch to
            // continue and the state is applied again.
            if (!(m_HasPrevious && key == m_Previous && m_Batcher.HasOpenNodes()))
            {
                // Nodes already collected must be drawn under the state they were collected with,
                // so the flush comes before all the changes below.
                m_Batcher.Flush();
                LODFadeTracker::SetKeywords(m_Job.passContext.keywords, node.lodFade != 0.0f ? 1 : 0);
                // A mirroring transform reverses the winding of its triangles. The transform type
                // in the key keeps mirrored and plain nodes in separate batches, so one sign holds
                // for the whole batch.
                SetWorldTransformSign(m_Device, (node.renderData.transformType & kTransformMirroredBit) != 0);
                const LightmapIndices indices{node.renderData.lightmapIndex[0], node.renderData.lightmapIndex[1]};
                SetLightmapKeywords(LightmapsTable(), indices, m_Job.passContext);
                SetupShadowMaskTexture(m_Job.shadowmaskMode == kDeferredShadowmaskTarget, LightmapsTable(), indices, m_Job.passContext);
                m_Batcher.ApplyPass(m_Job.passContext, *material, item.shader, pass, passIndex, node.nodeFlags, false);
                // Comes after ApplyPass, so the job's stencil state with this batch's reference
                // value is the last one set before its nodes are added.
                m_Device.SetStencilState(m_Job.stencilState, key.stencil);
            }
            m_Previous = key;
            m_HasPrevious = true;
            m_Batcher.AddNode(item.nodeIndex, item.subMeshIndex);
        }
    }

    // Must follow the last Draw: the final batch is still open then, since Draw flushes only when
    // a new one starts.
    void Finish() { m_Batcher.FlushEnd(); }

private:
    const LightmapTable& LightmapsTable() const
    {
        // Several jobs may get here at once; C++ initialises a local static exactly once, and the
        // table is only read afterwards.
        static const LightmapTable kNoLightmaps;
        return m_Data.lightmapTable != nullptr ? *m_Data.lightmapTable : kNoLightmaps;
    }

    PassJobContext& m_Job;
    const DeferredShadingData& m_Data;
    const RenderNodeQueue& m_Queue;
    GfxDevice& m_Device;
    RenderNodeBatcher m_Batcher;
    LightmapSTCache m_Lightmaps;
    LODFadeTracker m_Fade;
    ProbeStateCache m_Probes;
    GBufferBatchKey m_Previous;
    bool m_HasPrevious = false;
    int32_t m_StencilBase = 0;
    ProbeOcclusionCache m_Occlusion;
    const ProbeVolumeData* m_Volumes = nullptr;
    int32_t m_VolumeCount = 0;
    ProbeVolumeData m_DefaultVolume;
    // Together with m_LastMode, a starting value that stands for no node yet, so the first node's
    // volume gets sent.
    int32_t m_LastVolume = std::numeric_limits<int32_t>::min();
    NodeLightingMode m_LastMode = static_cast<NodeLightingMode>(-1);
    const ReflectionProbeDataSet* m_ReflectionProbes = nullptr;
    ReflectionProbeCache m_SentProbes;
    bool m_ReflectionsPass = false;
};
} // namespace

int32_t GBufferNormalsFormat(bool deviceRendersFormat8) { return deviceRendersFormat8 ? kRenderTextureFormatNormals : 0; }

// Must agree with clearMask in RenderGBuffer: the value 4 selects the keep-depth flags here and a
// colour-only clear there. Discarding depth that is not cleared afterwards would leave its
// contents undefined.
uint32_t GBufferBindFlags(CameraClearFlags clearFlags) { return clearFlags == kGBufferCameraClearsNothing ? kGBufferFlagsKeepDepth : kGBufferFlagsDiscardAll; }

// The context is cast without a check, so the job must be started with contexts from
// CreatePassJobContext, as RenderGBuffer does.
void GBufferDrawJob(GraphicsJobContext* context, void* userData)
{
    auto* job = static_cast<PassJobContext*>(context);
    const auto* data = static_cast<const DeferredShadingData*>(userData);
    if (job == nullptr || data == nullptr || job->device == nullptr || data->state == nullptr || data->state->mainQueue == nullptr)
        return;
    GBufferRangeDrawer drawer(*job, *data);
    // The end is clamped to the order's size: with 10 items, a range from 8 to 12 draws positions
    // 8 and 9.
    const uint32_t end = std::min<uint32_t>(job->endItem, static_cast<uint32_t>(data->itemOrder.size()));
    for (uint32_t position = job->firstItem; position < end; ++position)
        drawer.Draw(position);
    drawer.Finish();
}

// False comes back with out empty and before any target is bound or cleared. True means the
// targets were cleared and the jobs issued, even when no item drew anything.
bool RenderGBuffer(DeferredShadingData& data, const GBufferInputs& inputs, GBufferTargets& out)
{
    out = GBufferTargets{};
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || inputs.camera == nullptr || inputs.cameraTarget == nullptr || data.state == nullptr)
        return false;
    const BuiltinLoopCamera& camera = *inputs.camera;
    device->SetInvertCulling(false);
    const DeviceStencilState* stencil = CreateGBufferStencilState(*device);

    // 2. The targets; any one the pool cannot make leaves the camera to the forward path.
    const bool format8 = GraphicsCapabilitiesInstance().supportsRenderTextureFormat[kRenderTextureFormatNormals];
    const int32_t normalsFormat = GBufferNormalsFormat(format8);
    const bool shadowmaskTarget = inputs.classification != nullptr && inputs.classification->shadowmaskMode == kDeferredShadowmaskTarget;
    const int32_t formats[kGBufferMaxTargets] = {0, 0, normalsFormat, normalsFormat, 0};
    const int32_t readWrite[kGBufferMaxTargets] = {kGBufferReadWriteDefault, kGBufferReadWriteDefault, kGBufferReadWriteLinear,
                                                    kGBufferReadWriteLinear, kGBufferReadWriteLinear};
    const TempRenderTextureRequestFlags requestFlags = DeferredTargetRequestFlags(inputs.cameraTarget, GraphicsCapabilitiesInstance().hasDynamicResolution);
    for (int32_t i = 0; i < kGBufferMaxTargets; ++i)
    {
        // The slot stays null, which no bind reaches because the count is then 4.
        if (i == kGBufferShadowmask && !shadowmaskTarget)
            continue;
        out.textures[i] = i == kGBufferLightBuffer && inputs.hdr ? inputs.cameraTarget : MakeTarget(camera, i, formats[i], readWrite[i], requestFlags);
        if (out.textures[i] == nullptr)
        {
            out = GBufferTargets{};
            return false;
        }
    }
    out.count = shadowmaskTarget ? 5 : 4;
    const RenderSurfaceHandle depth = inputs.explicitDepth != nullptr ? inputs.explicitDepth : inputs.cameraTarget->GetDepthSurfaceHandle();
    const bool colourOnly = inputs.clearFlags == 4;
    const auto bindFlags = static_cast<RenderTextureActivationFlags>(GBufferBindFlags(static_cast<CameraClearFlags>(inputs.clearFlags)));
    const uint32_t clearMask = colourOnly ? kGfxClearColor : kGfxClearAll;

    // 3. In HDR the camera target is the light buffer, cleared as the camera clears.
    if (inputs.hdr)
    {
        // Separate from the shared clear further down, which in HDR covers just the first three
        // targets and would write zero, not the camera's own colour.
        RenderTexture::SetActive(inputs.cameraTarget);
        if (camera.camera != nullptr && camera.steps.clearColor != nullptr)
            camera.steps.clearColor(*camera.camera);
    }
    // 4.
    if (shadowmaskTarget)
    {
        // One clear call writes one colour, and this target needs white where the others need
        // zero, so it is bound and cleared alone.
        RenderTexture::SetActive(out.textures[kGBufferShadowmask]);
        device->Clear(static_cast<GfxClearFlags>(clearMask), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    }
    // 5. The new targets (3 in HDR, 4 otherwise), then 6. the whole set when that differs.
    const int32_t created = inputs.hdr ? 3 : 4;
    // Without a shadowmask, HDR clears 3 targets and then binds 4, while the other case clears 4
    // and keeps them bound. With one, the counts are 3 then 5, or 4 then 5. Targets that join in
    // the second bind were cleared above.
    BindTargets(out.textures, created, depth, bindFlags);
    device->Clear(static_cast<GfxClearFlags>(clearMask), ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    if (created != out.count)
        BindTargets(out.textures, out.count, depth, bindFlags);
    // 7.
    device->SetViewMatrix(data.state->worldToCamera);
    // 8.
    RunGBufferEvent(camera, kCameraEventBeforeGBuffer);

    // The lightmap table the bodies read, filled here on the main thread.
    {
        // Only the lightmap pointer is kept from this call. It has to be set before the jobs
        // start, because LightmapsTable reads it from their threads.
        ForwardBuildInputs build;
        ForwardDrawJobInputs draw;
        FillForwardLightingInputs(*data.state, build, draw);
        data.lightmapTable = draw.lightmaps;
    }
    // 10. The ranges, one context each.
    const int32_t itemCount = static_cast<int32_t>(data.itemOrder.size());
    dynamic_array<DeferredItemRange> ranges(kMemTempJobAlloc);
    SplitGBufferRanges(itemCount, device->GetGraphicsJobCount(), device->GetGraphicsJobMinItems(), ranges);
    dynamic_array<GraphicsJobContext*> contexts(kMemTempJobAlloc);
    contexts.reserve(ranges.size());
    const ShaderPassContext* global = GetGlobalShaderPassContext();
    ShaderPassContext scratch(kMemTempJobAlloc);
    for (const DeferredItemRange& range : ranges)
    {
        // Each range gets its own context, so keyword and state changes made by one job do not
        // reach another. Without a global context, the empty scratch one is the source.
        PassJobContext* context = CreatePassJobContext(global != nullptr ? *global : scratch, data.state);
        context->stencilState = stencil;
        context->firstItem = range.first;
        context->endItem = range.end;
        if (inputs.classification != nullptr)
        {
            // The bodies decide by this mode whether to send probe occlusion and shadow masks, so
            // it must be the value that decided on the fifth target above.
            context->shadowmaskMode = inputs.classification->shadowmaskMode;
            context->mainLightBakeKindMixed = inputs.classification->mainLightBakeKindMixed;
        }
        contexts.push_back(context);
    }
    // 11. After the classification: the device waits for it before the bodies run.
    device->ExecuteGraphicsJobs(static_cast<int>(contexts.size()), &GBufferDrawJob, contexts.data(), &data, data.classifyJob);
    // The bodies read the record, which the driver may change once this returns.
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs)
        device->WaitForDeviceJobs();
    // 12.
    RunGBufferEvent(camera, kCameraEventAfterGBuffer);
    // 13.
    for (GraphicsJobContext* context : contexts)
        ReleasePassJobContext(static_cast<PassJobContext*>(context), device);
    return true;
}
} // namespace morix
