/*
 * Renders a camera's opaque objects in two geometry passes around a lighting pass. Render sorts
 * the items, draws normals and stencil references, has the lights rendered from that and from
 * depth, then draws the objects again into the camera target with the light buffer bound. Items
 * whose shader has no sub-shader for this path are copied to the leftovers during the base pass.
 * Both geometry passes walk the same order and choose sub-shaders through LegacyDeferredSubShader,
 * so they agree on which items to skip. PrepassDrawer merges neighbouring draws while their state
 * key stays equal.
 */
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"

#include <cmath>
#include <limits>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/DepthPasses.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardLightingInputs.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"
#include "Runtime/Rendering/BuiltinLoop/ObjectProbeProperties.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
// Serves both as the mask for the low 15 bits of a sub-shader index and as the value meaning none.
constexpr uint16_t kNoSubShader = 0x7FFF;
// Has to stay equal to kFirstUnlightmappedIndex in LegacyDeferredPath.cpp; otherwise the stencil
// reference and StaticLightmapped would disagree about whether a node has a static lightmap.
constexpr uint16_t kFirstReservedLightmap = 0xFFFE;
constexpr int32_t kBaseStencilReadMask = 255;
constexpr uint32_t kCameraClearNothing = 4;

void SetBuiltinVectorByName(GfxDevice& device, const char* name, const Vector4f& value)
{
    // A name that isn't a built-in vector is ignored without a report, so a misspelt one shows up
    // as a constant that keeps its earlier value.
    int32_t index = -1;
    if (FindBuiltinVectorParam(name, &index) && index >= 0)
        device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
}

const SharedMaterialData* BasePassItemMaterial(const RenderNode& node, const LoopDrawItem& item)
{
    // Null covers a node without materials and an index past its last one. Both geometry passes
    // skip such an item.
    if (node.materials == nullptr || item.materialIndex >= node.materialCount)
        return nullptr;
    return node.materials[item.materialIndex].sharedData;
}

void ActivateCameraTarget(const BuiltinLoopCamera& camera)
{
    RenderTexture::SetActive(camera.target.currentTarget, 0, -1, 0, kActivateNone);
}

void RunEvent(const BuiltinLoopCamera& camera, BuiltinCameraEvent event)
{
    if (camera.camera != nullptr && camera.steps.runCommandBuffers != nullptr)
        camera.steps.runCommandBuffers(*camera.camera, event);
}

int32_t LodFadeSign(float fade) { return fade < 0.0f ? -1 : fade > 0.0f ? 1 : 0; }

// What a draw continues the open batch with: any change flushes it.
struct PrepassBatchKey
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    uint32_t subShaderWord = 0;
    uint32_t lightmaps = 0;
    int32_t stencilReference = 0;
    int32_t instancingBits = 0;
    uint32_t propertyBlock = 0;
    bool operator==(const PrepassBatchKey&) const = default;
};

// Packs the per-node state that forces a new batch: sub-shader in bits 0 to 15, mirroring in bit
// 16, fade sign plus one in bits 17 and 18. Sub-shader 2 on a mirrored node with fade 0.5 gives
// 0x50002. The plus one keeps a sign of -1 from filling the upper bits.
uint32_t SubShaderWord(int32_t subShader, const RenderNode& node)
{
    const uint32_t mirrored = (node.renderData.transformType & kTransformMirroredBit) != 0 ? 1u : 0u;
    return (static_cast<uint32_t>(subShader) & 0xFFFFu) | (mirrored << 16) | (static_cast<uint32_t>(LodFadeSign(node.lodFade) + 1) << 17);
}

// One pass of the base or final stage over the items in draw order.
class PrepassDrawer
{
public:
    PrepassDrawer(const RenderNodeQueue& queue, ShaderPassContext& context, GfxDevice& device) : m_Context(context), m_Device(device)
    {
        // The batcher is set up before the fade tracker and, later, the caches of the final pass
        // are attached to it. The queue, context and device must outlive the drawer.
        m_Batcher.Init(queue, PassAllowsDynamicBatching(false), true);
        m_Fade.Begin(m_Batcher, device.GetBuiltinParamValues());
    }

    RenderNodeBatcher& Batcher() { return m_Batcher; }

    // Adds the item's node with the pass, flushing when the batch cannot go on.
    void Draw(const LoopDrawItem& item, int32_t subShader, const RenderNode& node, SharedMaterialData& material, ShaderPass* pass,
              int32_t passIndex, int32_t nodeFlags, int32_t stencilReference)
    {
        PrepassBatchKey key;
        key.material = &material;
        key.pass = pass;
        key.subShaderWord = SubShaderWord(subShader, node);
        key.lightmaps = GetLoopNodeLightmapIndices(node);
        // The stencil reference is device state, so nodes with different references can't share a
        // batch. The final pass hands in 0 throughout and so can merge nodes across layers.
        key.stencilReference = stencilReference;
        key.instancingBits = nodeFlags & (kNodeInstancingOptionA | kNodeInstancingOptionB);
        key.propertyBlock = GetLoopNodePropertyBlockHash(node);
        // The first draw has no key to match and so applies its pass. An instanced batch is also
        // closed here, even when the key is equal.
        const bool continues = m_HasKey && key == m_Key && !m_Batcher.IsDrawingInstanced();
        // Runs for each node, not just for new batches: the key holds the sign of the fade, so two
        // nodes fading by 0.3 and 0.6 can share a batch and still need their own amounts.
        m_Fade.Update(node.lodFade);
        if (!continues)
        {
            // Fade keywords and winding sign have to be in place before ApplyPass, which receives
            // the context holding those keywords. Mirroring flips triangle winding, which is why
            // it is part of the key.
            LODFadeTracker::SetKeywords(m_Context.keywords, LodFadeSign(node.lodFade));
            SetWorldTransformSign(m_Device, (node.renderData.transformType & kTransformMirroredBit) != 0);
            m_Batcher.ApplyPass(m_Context, material, item.shader, pass, passIndex, nodeFlags, false);
        }
        m_Key = key;
        m_HasKey = true;
        m_Batcher.AddNode(item.nodeIndex, item.subMeshIndex);
    }

    void Finish()
    {
        // Nodes added last may still be waiting in the batcher, so a pass isn't complete until
        // this call. The instancing keyword sits on the shared context and would otherwise carry
        // over into later draws.
        m_Batcher.FlushEnd();
        m_Context.keywords.Disable(kShaderKeywordInstancingOn);
    }

private:
    ShaderPassContext& m_Context;
    GfxDevice& m_Device;
    RenderNodeBatcher m_Batcher;
    LODFadeTracker m_Fade;
    PrepassBatchKey m_Key;
    bool m_HasKey = false;
};

bool StaticLightmapped(const RenderNode& node) { return node.renderData.lightmapIndex[0] < kFirstReservedLightmap; }

NodeLightingMode NodeProbeMode(const ProbeSamplingContext* probes, const RenderNode& node)
{
    // With no probe context the mode depends on the lightmap alone: none for a lightmapped node,
    // ambient for the rest.
    if (probes != nullptr)
        return static_cast<NodeLightingMode>(GetNodeLightingMode(*probes, node));
    return StaticLightmapped(node) ? kNodeLightingNone : kNodeLightingAmbient;
}

// The shadow fade constants (when shadows were culled) and the ambient in the active colour
// space; answers the fade vector.
Vector4f SetShadowFadeAndAmbient(GfxDevice& device, const CullResults& results)
{
    // Returned unchanged when no shadows were culled; the device's two fade constants then keep
    // their earlier values.
    Vector4f fade(0.0f, 0.0f, 0.0f, 1.0f);
    if (const ShadowCullData* shadows = results.shadowCullData)
    {
        Vector4f centre;
        float distance = 0.0f;
        float radius = 0.0f;
        // Fills the distance and radius that the fade calculation below takes, so it has to come
        // first.
        GetShadowCullSphere(*shadows, centre, distance, radius);
        SetBuiltinVectorByName(device, "morix_ShadowFadeCenterAndType", centre);
        CalculateLightShadowFade(shadows->farClip, fade, 1.0f, distance, radius);
        SetBuiltinVectorByName(device, "morix_LightmapFade", fade);
    }
    if (const RenderSettings* settings = GetRenderSettings())
    {
        const ColorRGBA ambient = LegacyDeferredAmbient(settings->GetAmbientSkyColor(), GetActiveColorSpace() == kColorSpaceLinear);
        SetBuiltinVectorByName(device, "morix_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }
    return fade;
}

// The leftovers' depth when a shadowed directional main light or the camera's depth texture
// needs it, with the device's depth bias where it wants one.
void RenderLeftoverDepthForLights(BuiltinLoopState& state, dynamic_array<LoopDrawItem>& leftovers, const VisibleLightList& visible,
                                  RenderSurfaceHandle depthColor, RenderSurfaceHandle depthDepth, ShaderPassContext& context)
{
    const bool depthBit = (state.loopCamera->target.depthTextureMode & 1) != 0;
    // With hasMainLight set, the first entry is taken as the main light. Each pointer is tested
    // before use, as the list may be empty or an entry may lack light data.
    const bool shadowedMain = visible.hasMainLight && !visible.entries.empty() && visible.entries[0].lightData != nullptr &&
                              visible.entries[0].lightData->type == LightType::Directional &&
                              visible.entries[0].lightData->shadows.m_Type != 0;
    if (!shadowedMain && !depthBit)
        return;
    GfxDevice& device = *CurrentGfxDevice();
    const bool bias = GraphicsCapabilitiesInstance().usesDepthBiasForDeferredLeftovers;
    // The bias is global device state. It is set for this one draw and put back to zero below, or
    // it would shift the depth of later draws as well.
    if (bias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderLeftoversIntoDepthTexture(state, leftovers, depthColor, depthDepth, depthBit, context);
    if (bias)
        device.SetGlobalDepthBias(0.0f, 0.0f);
}

// The depth buffer copied into a texture the lights sample; the copy needs the camera target's
// depth bound. A resolved copy becomes the output's depth texture.
void ResolveDepthForLights(GfxDevice& device, const BuiltinLoopCamera& camera, RenderTexture& normals, LegacyDeferredOutputs& outputs,
                           TextureID& depthID)
{
    RenderSurfaceHandle color = normals.GetColorSurfaceHandle();
    RenderTexture* textures[1] = {&normals};
    RenderTexture::SetActiveMultiple(1, &color, CameraDepthSurface(camera, device), 0, -1, 0, kActivateNone, textures);
    DeferredDepthOutput resolved;
    if (!ResolveDeferredDepth(device, camera, camera.target.currentTarget != nullptr ? camera.target.currentTarget->GetDepthFormat() : 2,
                              resolved))
        return;
    // Until here outputs.depthTexture and depthID refer to the normals texture. A failed resolve
    // returns above and leaves them that way, with depthSeparate unset.
    outputs.depthTexture = resolved.texture;
    outputs.depthSeparate = true;
    depthID = resolved.textureID;
}
} // namespace

int32_t LegacyDeferredSubShader(const LoopDrawItem& item)
{
    // An index stored on the item wins over the shader's own slot. It is not compared with the
    // sub-shader count, so whoever sets it must supply one that fits the item's shader. An index
    // of -1 masks to 0x7FFF, means none, and falls through to the slot lookup.
    const uint16_t replacement = static_cast<uint16_t>(item.subShaderIndex) & kNoSubShader;
    if (item.subShaderIndex >= 0 && replacement != kNoSubShader)
        return replacement;
    const Shader* shader = item.shader;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr)
        return -1;
    const int32_t slot = runtime->GetRenderPathSlot(kShaderRenderPathLegacyDeferred);
    // A slot outside the shader's sub-shaders counts as none. The -1 sends the item to the
    // leftovers in the base pass and makes the final pass skip it.
    return slot >= 0 && slot < runtime->GetSubShaderCount() && (slot & kNoSubShader) != kNoSubShader ? slot : -1;
}

// Holds references, so the state and both lists must outlive this object. Render reorders the
// opaque list in place and appends to the leftovers without emptying them first.
LegacyDeferredPath::LegacyDeferredPath(BuiltinLoopState& state, dynamic_array<LoopDrawItem>& opaque, dynamic_array<LoopDrawItem>& leftovers)
    : m_State(state)
    , m_Opaque(opaque)
    , m_Leftovers(leftovers)
{
}

// The order of the steps matters: the base pass produces the stencil, normals, receiver box and
// leftovers that lighting consumes, and the final pass reads the light buffer. Outputs are reset
// first, so an early return hands back defaults and not textures of an earlier call.
void LegacyDeferredPath::Render(CullResults& results, LegacyDeferredOutputs& outputs)
{
    // 1.
    outputs = LegacyDeferredOutputs();
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    const BuiltinLoopCamera* camera = m_State.loopCamera;
    if (device == nullptr || context == nullptr || camera == nullptr || m_State.mainQueue == nullptr)
        return;
    // Holds positions in m_Opaque and not item identities. Filling it before the sort is therefore
    // fine: after the in-place sort, position 0 is whichever item sorts first.
    m_Order.resize_uninitialized(m_Opaque.size());
    for (size_t i = 0; i < m_Opaque.size(); ++i)
        m_Order[i] = static_cast<int32_t>(i);

    // 3. Sort.
    LegacyDeferredSortState sort;
    sort.queue = m_State.mainQueue;
    sort.distanceSort = LegacyDeferredDistanceSort(camera->target.opaqueSortMode, GraphicsCapabilitiesInstance().hasHiddenSurfaceRemovalGPU);
    SortLegacyDeferredItems(sort, m_Opaque);

    // 4-5.
    const Vector4f fade = SetShadowFadeAndAmbient(*device, results);

    // 6-8.
    if (RenderTexture* target = camera->target.currentTarget; target != nullptr && !target->IsCreated())
        target->Create();
    // One map serves both the base pass, which writes the layer bits, and RenderLighting. Building
    // it anew between the two from other lights would give the bits a different meaning.
    const LightLayerStencilMap layers = BuildLightLayerStencilMap(GetLightExcludedLayers(results.visibleLights));
    context->stateFlag = 0;

    // 9-10. Base pass; the receivers' box padded unless nothing grew it.
    ShadowReceiverBounds receivers = ShadowReceiverBounds::Empty();
    bool leftoverReceivers = false;
    RenderTexture* normals = RenderBasePass(layers, leftoverReceivers, receivers);
    outputs.depthTexture = normals;
    receivers.PadForLights();

    // 11.
    DeferredLightList lights;
    // Comes after the base pass because it takes the padded receiver box, which is complete once
    // the last opaque item has been visited.
    CollectDeferredLights(lights, results, m_State.shadowMapCache, receivers, &camera->cullingParameters);

    // 12. Where the leftovers' depth goes.
    RenderSurfaceHandle depthColor = normals != nullptr ? normals->GetColorSurfaceHandle() : RenderSurfaceHandle();
    RenderSurfaceHandle depthDepth = CameraDepthSurface(*camera, *device);
    const bool es2 = device->GetRenderer() == GfxDeviceRenderer::OpenGLES20;
    if (es2)
    {
        // On this renderer the opaque items are drawn once more into a depth target of their own,
        // in place of the resolve further down. The leftovers' depth is then directed to the same
        // target. If none comes back, the normals' colour and the camera's depth stay in use.
        if (RenderTexture* basePassDepth = RenderBasePassDepth(m_State, m_Opaque, m_Order, *context))
        {
            outputs.depthTexture = basePassDepth;
            outputs.depthSeparate = true;
            depthColor = basePassDepth->GetColorSurfaceHandle();
            depthDepth = basePassDepth->GetDepthSurfaceHandle();
        }
    }

    // 13.
    if (GraphicsCapabilitiesInstance().hasNativeDepthTexture && normals != nullptr)
        RenderLeftoverDepthForLights(m_State, m_Leftovers, results.visibleLights, depthColor, depthDepth, *context);

    // 14. The depth buffer copied into a texture the lights sample; the copy needs the camera
    // target's depth bound.
    TextureID depthID = outputs.depthTexture != nullptr ? outputs.depthTexture->GetTextureID() : 0;
    if (!es2 && normals != nullptr)
        ResolveDepthForLights(*device, *camera, *normals, outputs, depthID);

    // 15-16.
    RenderTexture* lightBuffer = nullptr;
    // lightBuffer goes in as null and may stay null; RenderFinalPass binds a constant texture in
    // that case.
    RenderLighting(lights, depthID, normals, lightBuffer, fade, layers, leftoverReceivers);
    context->stateFlag = 1;

    // 17-18.
    ActivateCameraTarget(*camera);
    // The lights tested the stencil, so it can't be cleared earlier. Just the stencil flag is
    // passed: the depth value 1 has no effect here, and the depth from the base pass remains for
    // the final pass.
    if (camera->target.clearStencilAfterLightingPass)
        device->Clear(kGfxClearStencil, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    RenderFinalPass(lightBuffer);

    // 19.
    if ((camera->target.depthTextureMode & 2) != 0)
    {
        outputs.depthNormalsTexture = CombineDepthNormals(*device, *camera, *context);
        // Combining may leave another target bound, so the camera's is made active again for
        // whatever is drawn next.
        ActivateCameraTarget(*camera);
    }

    // 20-21.
    device->SetViewMatrix(m_State.worldToCamera);
    device->SetInvertCulling(false);
    lights.Release();
    m_Order.clear();
}

// Returns the normals texture, or null when the device, context, camera or target can't be had. On
// null no item has been visited: the receiver box is still empty, nothing was added to the
// leftovers, and Render skips the leftovers' depth and the resolve.
RenderTexture* LegacyDeferredPath::RenderBasePass(const LightLayerStencilMap& layers, bool& leftoverReceivers, ShadowReceiverBounds& receivers)
{
    leftoverReceivers = false;
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    const BuiltinLoopCamera* camera = m_State.loopCamera;
    if (device == nullptr || context == nullptr || camera == nullptr || camera->camera == nullptr ||
        camera->steps.getBuiltinTemporary == nullptr)
        return nullptr;
    device->SetInvertCulling(false);

    // 2. Base stencil: always replace into bits 7, 6 and 0-3.
    const DeviceStencilState* baseStencil = device->CreateStencilState(DeferredBaseStencilState(kBaseStencilReadMask));

    // 3-4.
    RenderTexture* normals = camera->steps.getBuiltinTemporary(*camera->camera, kBuiltinTemporaryNormalsSpec, 0, kRTFormatARGB32, kTempRequestNone);
    if (normals == nullptr)
        return nullptr;
    normals->SetName("Deferred NormalsSpec");
    // Nearest filtering keeps a sample from blending the normals of two different surfaces along
    // an edge.
    normals->SetFilterMode(kTexFilterNearest);
    if (!normals->IsCreated() && !normals->Create())
        return nullptr;
    // A camera that clears nothing builds on depth already in its target. That depth must then be
    // loaded and kept, so the don't-care flag for depth is dropped and the clear is limited to
    // colour.
    const bool keepDepth = camera->target.clearFlags == kCameraClearNothing;
    RenderSurfaceHandle color = normals->GetColorSurfaceHandle();
    RenderTexture* textures[1] = {normals};
    RenderTexture::SetActiveMultiple(1, &color, CameraDepthSurface(*camera, *device), 0, -1, 0,
                                     keepDepth ? kActivateDontCareColor : (kActivateDontCareColor | kActivateDontCareDepth), textures);
    device->Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // 5-6.
    device->SetViewMatrix(m_State.worldToCamera);
    RunEvent(*camera, kCameraEventBeforeGBuffer);

    // 7-8.
    const RenderNodeQueue& queue = *m_State.mainQueue;
    // Room for the worst case, in which each opaque item becomes a leftover, so the loop doesn't
    // reallocate.
    m_Leftovers.reserve(m_Leftovers.size() + m_Opaque.size());
    ForwardBuildInputs build;
    ForwardDrawJobInputs draw;
    FillForwardLightingInputs(m_State, build, draw);
    const ShadowCullData* shadows = m_State.cullResults != nullptr ? m_State.cullResults->shadowCullData : nullptr;
    const float shadowDistance = shadows != nullptr ? shadows->shadowDistance : 0.0f;
    PrepassDrawer drawer(queue, *context, *device);
    // Bits the device wants in each stencil reference. They are the same for the whole loop, so
    // they are OR-ed in when the state is set and left out of the batch key.
    const int32_t reserved = device->GetStencilRefBits();
    for (const int32_t index : m_Order)
    {
        const LoopDrawItem& item = m_Opaque[static_cast<size_t>(index)];
        if (static_cast<int32_t>(item.nodeIndex) >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        // The centre depth is a cheap first test; the box is looked at when that fails. With
        // shadow distance 50, an object centred at depth 60 and reaching 15 towards the camera
        // starts at 45 and still counts.
        const bool withinShadows = shadows != nullptr &&
                                   (item.cameraDepth <= shadowDistance ||
                                    NearestCameraDepth(item.cameraDepth, m_State.worldToCamera, node.renderData.worldAABB.GetExtent()) <= shadowDistance);
        const bool receives = withinShadows && node.renderData.GetReceiveShadows();
        const int32_t subShader = LegacyDeferredSubShader(item);
        if (subShader < 0)
        {
            // A leftover isn't drawn in this pass, yet it can receive shadows, so it widens the
            // box the lights' shadows are fitted to. The flag tells RenderLighting that such
            // receivers exist.
            if (receives)
            {
                receivers.Grow(node.renderData.worldAABB);
                leftoverReceivers = true;
            }
            // The item is copied and stays in m_Opaque as well. The final pass passes over it
            // through the same sub-shader test.
            m_Leftovers.push_back(item);
            continue;
        }
        SharedMaterialData* material = const_cast<SharedMaterialData*>(BasePassItemMaterial(node, item));
        if (material == nullptr)
            continue;
        const NodeLightingMode probeMode = NodeProbeMode(build.probes, node);
        int32_t nodeFlags = node.nodeFlags;
        // Nodes with a probe mode above ambient or a static lightmap lose this option. As the bit
        // is part of the batch key, they don't share a batch with nodes that keep it.
        if (probeMode > kNodeLightingAmbient || StaticLightmapped(node))
            nodeFlags &= ~kNodeInstancingOptionA;
        const int32_t reference = LegacyDeferredStencilReference(node.renderData.lightmapIndex[0], probeMode, node.layer, layers);
        const SubShader& sub = item.shader->GetRuntime()->GetSubShader(subShader);
        // A sub-shader may hold several matching passes, and each is drawn in turn. Passes of
        // another light mode, or of one the material switches off, are left out.
        for (int32_t passIndex = 0; passIndex < sub.GetPassCount(); ++passIndex)
        {
            ShaderPass* pass = sub.GetPass(passIndex);
            if (pass == nullptr || pass->GetLightMode() != kShaderPassTypePrepassBase || IsLightModeDisabledByMaterial(*material, kShaderPassTypePrepassBase))
                continue;
            // Set before the pass too: the node's draw may happen inside the next pass's
            // application, and the first draw of the pass has no earlier state to inherit.
            device->SetStencilState(baseStencil, reference | reserved);
            drawer.Draw(item, subShader, node, *material, pass, passIndex, nodeFlags, reference);
            device->SetStencilState(baseStencil, reference | reserved);
        }
        if (receives)
            receivers.Grow(node.renderData.worldAABB);
    }

    // 9.
    drawer.Finish();
    RunEvent(*camera, kCameraEventAfterGBuffer);
    return normals;
}

// Draws the items of the base pass a second time, now with their final passes and into the
// camera's target, where the shaders combine material colour with the light buffer. Expects the
// order and the sorted list to be unchanged since the base pass.
void LegacyDeferredPath::RenderFinalPass(RenderTexture* lightBuffer)
{
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    const BuiltinLoopCamera* camera = m_State.loopCamera;
    if (device == nullptr || context == nullptr || camera == nullptr)
        return;
    const bool hdr = camera->target.hdr;

    // 1.
    device->SetInvertCulling(false);
    // The base pass bound the camera's depth alongside the normals texture, not the camera's
    // colour, so the colour is first cleared here.
    ActivateCameraTarget(*camera);
    if (camera->camera != nullptr && camera->steps.clearColor != nullptr)
        camera->steps.clearColor(*camera->camera);

    // 2.
    const int32_t lightBufferName = ShaderPropertyNameToID("_LightBuffer");
    // The property is set either way, so the shaders can't pick up a light buffer from an earlier
    // camera. Without one, black is bound for HDR and white otherwise.
    if (lightBuffer != nullptr)
        context->properties.SetTextureByNameId(lightBufferName, lightBuffer);
    else
        context->properties.SetTextureByNameId(lightBufferName, GetBuiltinTexture(hdr ? kBuiltinTextureBlack : kBuiltinTextureWhite));

    // 3-4.
    RunEvent(*camera, kCameraEventBeforeFinalPass);
    SetForwardLightmapGlobals();
    ForwardBuildInputs build;
    ForwardDrawJobInputs draw;
    FillForwardLightingInputs(m_State, build, draw);
    const RenderNodeQueue& queue = *m_State.mainQueue;
    PrepassDrawer drawer(queue, *context, *device);
    LightmapSTCache lightmaps;
    // The lightmap and probe caches both work through the drawer's batcher, so the drawer is built
    // first and they are started before the first node.
    lightmaps.Start(drawer.Batcher(), device->GetBuiltinParamValues());
    // The nodes set the probe keyword on the global keywords; it goes back once they are drawn.
    const bool probeKeywordWasOn = context->keywords.IsEnabled(kShaderKeywordLightprobeSH);
    ProbeStateCache probes;
    probes.Start(drawer.Batcher(), context->keywords, draw.ambient);
    static const LightmapTable kNoLightmaps;
    const LightmapTable& table = draw.lightmaps != nullptr ? *draw.lightmaps : kNoLightmaps;
    // A local copy with its own address. The lookup further down takes it as the fallback, and
    // comparing addresses then tells whether the node has a volume of its own.
    ProbeVolumeData defaultVolume = draw.defaultProbeVolume;
    // Neither start value is expected from a node, so the first one drawn sets the volume
    // properties.
    int32_t lastVolume = std::numeric_limits<int32_t>::min();
    int32_t lastMode = -1;

    // 5.
    for (const int32_t index : m_Order)
    {
        const LoopDrawItem& item = m_Opaque[static_cast<size_t>(index)];
        if (static_cast<int32_t>(item.nodeIndex) >= queue.GetNodeCount())
            continue;
        const int32_t subShader = LegacyDeferredSubShader(item);
        if (subShader < 0)
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        SharedMaterialData* material = const_cast<SharedMaterialData*>(BasePassItemMaterial(node, item));
        if (material == nullptr)
            continue;
        // Lightmap, probe and volume values are applied before Draw adds the node, so that they
        // are in place for that node.
        lightmaps.Apply(node);
        const NodeLightingMode mode = NodeProbeMode(build.probes, node);
        SphericalHarmonicsL2 nodeSH;
        if (mode > kNodeLightingAmbient && build.probes != nullptr)
            AddNodeProbeSH(*build.probes, node, static_cast<ProbeSHFlags>(kProbeSHBaked | kProbeSHRealtime), nodeSH.sh);
        probes.Apply(mode, draw.ambient, nodeSH);
        // The volume properties depend on the volume and the mode. A run of nodes sharing both
        // sets them once, where setting them per node would repeat the work.
        if (node.lightProbeProxyVolume != lastVolume || mode != lastMode)
        {
            lastVolume = node.lightProbeProxyVolume;
            lastMode = mode;
            const ProbeVolumeData& volume = GetProbeVolumeData(draw.probeVolumes, draw.probeVolumeCount, node.lightProbeProxyVolume, defaultVolume);
            SetProbeVolumeProperties(drawer.Batcher(), volume, mode, &volume != &defaultVolume);
        }
        int32_t nodeFlags = node.nodeFlags;
        if (mode > kNodeLightingAmbient)
            nodeFlags &= ~kNodeInstancingOptionA;
        const SubShader& sub = item.shader->GetRuntime()->GetSubShader(subShader);
        for (int32_t passIndex = 0; passIndex < sub.GetPassCount(); ++passIndex)
        {
            ShaderPass* pass = sub.GetPass(passIndex);
            if (pass == nullptr || pass->GetLightMode() != kShaderPassTypePrepassFinal ||
                IsLightModeDisabledByMaterial(*material, kShaderPassTypePrepassFinal))
                continue;
            // Set before Draw because a new batch applies its pass with the keywords then in the
            // context. The node's lightmap indices are part of the batch key, so nodes with
            // different lightmaps start a new batch.
            SetLightmapKeywords(table, {node.renderData.lightmapIndex[0], node.renderData.lightmapIndex[1]}, *context);
            drawer.Draw(item, subShader, node, *material, pass, passIndex, nodeFlags, 0);
        }
    }

    // 6.
    drawer.Finish();
    SetProbeKeyword(context->keywords, probeKeywordWasOn);
    RunEvent(*camera, kCameraEventAfterFinalPass);
}
} // namespace morix
