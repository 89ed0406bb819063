/*
 * Makes the depth and depth-normals textures around a deferred opaque pass and adds later geometry
 * to them. The textures are the camera stack's built-in temporaries, requested by slot, so callers
 * get borrowed pointers and nothing here gives them back. A null texture, false, 0 or an empty bit
 * mask tells the caller that the step produced nothing. Most steps leave their own texture as the
 * active render target; the patch step for transparent items instead has the camera set its target
 * and matrices up again after each pass. The one state kept between calls is the lazily made
 * combine material.
 */
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"

#include "Foundation/Math/Color.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DepthPasses.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constexpr const char kCombineDepthNormalsShaderName[] = "Hidden/Internal-CombineDepthNormals";
// The texture's depth surface is the one the pool makes sampleable.
constexpr TempRenderTextureRequestFlags kDeferredDepthRequestFlags = kTempRequestDepthSurfaceOption;
constexpr int32_t kBasePassDepthFormat = 2;

// Made on the first successful request and kept until the release function deletes it. Callers
// borrow the pointer and must not hold it past that release.
constinit Material* s_CombineMaterial = nullptr;

// Gets the slot's texture through the camera's step function, then makes sure it can be rendered
// to. The stack may hand back a texture made earlier, so name and filter are simply set again each
// time. Null covers a missing camera or step, no stack, and a failed creation, so callers need
// just one test.
RenderTexture* BuiltinTemporary(const BuiltinLoopCamera& camera, BuiltinTemporarySlot slot, int32_t depthFormat, int32_t colorFormat,
                                TempRenderTextureRequestFlags flags, const char* name)
{
    if (camera.camera == nullptr || camera.steps.getBuiltinTemporary == nullptr)
        return nullptr;
    RenderTexture* texture = camera.steps.getBuiltinTemporary(*camera.camera, slot, depthFormat, colorFormat, flags);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kTexFilterNearest);
    // A texture reused from earlier in the stack is already created and skips the second half of
    // the test.
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    return texture;
}

// Follows an item's node and material indices to its material slot. Null when either index is past
// its count (with 2 materials, index 2 fails), when the node has no materials, or when the slot
// has no shared data; a non-null result can therefore be dereferenced down to sharedData.
const RenderNodeMaterial* ItemSlot(const RenderNodeQueue& queue, const LoopDrawItem& item)
{
    if (static_cast<int32_t>(item.nodeIndex) >= queue.GetNodeCount())
        return nullptr;
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(item.nodeIndex));
    if (node.materials == nullptr || item.materialIndex >= node.materialCount)
        return nullptr;
    const RenderNodeMaterial& slot = node.materials[item.materialIndex];
    return slot.sharedData != nullptr ? &slot : nullptr;
}
} // namespace

// On a renderer outside these three, ResolveDeferredDepth returns false before it requests a
// texture.
bool DeviceResolvesDeferredDepth(const GfxDevice& device)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    return renderer == GfxDeviceRenderer::OpenGLCore || renderer == GfxDeviceRenderer::OpenGLES3x || renderer == GfxDeviceRenderer::Vulkan;
}

// Resolves the device's depth into the slot's texture. The output is written only on success, so
// after false the caller still has whatever it put there before.
bool ResolveDeferredDepth(GfxDevice& device, const BuiltinLoopCamera& camera, int32_t depthFormat, DeferredDepthOutput& output)
{
    if (!DeviceResolvesDeferredDepth(device))
        return false;
    RenderTexture* texture =
        BuiltinTemporary(camera, kBuiltinTemporaryDeferredDepth, depthFormat, kRTFormatDepth, kDeferredDepthRequestFlags, "Deferred Depth");
    if (texture == nullptr)
        return false;
    // Only the destination is passed, so the depth to be copied must still be the device's current
    // one when this runs; binding another target first would change the source.
    device.ResolveDepthIntoTexture(texture->GetColorSurfaceHandle(), texture->GetDepthSurfaceHandle());
    output.texture = texture;
    output.textureID = texture->GetTextureID();
    output.separate = true;
    return true;
}

// Draws the prepass base passes of the listed opaque items into a cleared depth texture, which is
// still the active target on return. Null means no device, camera or texture; without a main queue
// the result is the cleared texture.
RenderTexture* RenderBasePassDepth(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& opaque, const dynamic_array<int32_t>& order,
                                   ShaderPassContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || state.loopCamera == nullptr)
        return nullptr;
    RenderTexture* texture = BuiltinTemporary(*state.loopCamera, kBuiltinTemporaryBasePassDepth, kBasePassDepthFormat, kRTFormatDepth,
                                              kTempRequestNone, "Deferred BasePassDepth");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    // Cleared before the queue test, because the temporary may hold an earlier use's contents and
    // is returned even when nothing is drawn.
    device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device->SetViewMatrix(state.worldToCamera);
    if (state.mainQueue == nullptr)
        return texture;
    const RenderNodeQueue& queue = *state.mainQueue;
    RenderNodeBatcher batcher;
    batcher.Init(queue, false, false);
    LODFadeTracker fade;
    fade.Begin(batcher, device->GetBuiltinParamValues());
    // The order holds indices into the opaque list: {2, 0} draws opaque[2], then opaque[0]. With
    // three items, an entry of -1 or 3 is skipped.
    for (const int32_t index : order)
    {
        if (index < 0 || static_cast<size_t>(index) >= opaque.size())
            continue;
        const LoopDrawItem& item = opaque[static_cast<size_t>(index)];
        const RenderNodeMaterial* slot = ItemSlot(queue, item);
        Shader* shader = item.shader;
        const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
        // Without a runtime the index becomes -1, and the test below then stops at its sign check
        // before it would dereference the null runtime.
        const int32_t subShaderIndex = runtime != nullptr ? runtime->GetRenderPathSlot(kShaderRenderPathLegacyDeferred) : -1;
        if (slot == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(item.nodeIndex));
        fade.Update(node.lodFade);
        // Only the sign of the fade picks the keywords: -0.25 gives -1, 0.4 gives 1 and exactly 0
        // gives 0.
        LODFadeTracker::SetKeywords(context.keywords, node.lodFade < 0.0f ? -1 : node.lodFade > 0.0f ? 1 : 0);
        // A mirrored transform reverses triangle winding, so the device has to know the sign
        // before the draw or it would cull the wrong faces.
        SetWorldTransformSign(*device, (node.renderData.transformType & kTransformMirroredBit) != 0);
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        // Passes of other light modes are passed over, and a sub-shader with several prepass base
        // passes has each of them drawn.
        for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
        {
            ShaderPass* pass = subShader.GetPass(passIndex);
            if (pass == nullptr || pass->GetLightMode() != kShaderPassTypePrepassBase)
                continue;
            batcher.DrawSingle(context, *slot->sharedData, shader, pass, passIndex, item.nodeIndex, item.subMeshIndex, false);
        }
    }
    // Ends the batcher while this texture is still the target, so that draws it may be holding
    // back do not end up in a later one.
    batcher.FlushEnd();
    return texture;
}

// Keeps, in their order, the items that both receive shadows and have a shadow caster pass. The
// output is emptied first, so it must not be the same array as the leftovers; without a main queue
// it stays empty.
void FilterShadowReceivingCasters(const BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& leftovers,
                                  dynamic_array<LoopDrawItem>& out)
{
    out.clear();
    if (state.mainQueue == nullptr)
        return;
    for (const LoopDrawItem& item : leftovers)
    {
        if (static_cast<int32_t>(item.nodeIndex) >= state.mainQueue->GetNodeCount() || item.shader == nullptr)
            continue;
        const RenderNode& node = state.mainQueue->GetNode(static_cast<int32_t>(item.nodeIndex));
        // A negative index means the item names no sub-shader, and the shader's active one is
        // asked for its caster pass.
        const int32_t subShader = item.subShaderIndex >= 0 ? item.subShaderIndex : item.shader->GetActiveSubShaderIndex();
        if (node.renderData.GetReceiveShadows() && item.shader->GetShadowCasterPass(subShader, nullptr) != nullptr)
            out.push_back(item);
    }
}

// Draws the leftovers through the depth pass into the given surfaces, either all of them or just
// the shadow-receiving casters, and returns that pass's result. With nothing to draw it returns 0.
int32_t RenderLeftoversIntoDepthTexture(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& leftovers, RenderSurfaceHandle color,
                                        RenderSurfaceHandle depth, bool allItems, ShaderPassContext& context)
{
    if (leftovers.empty())
        return 0;
    dynamic_array<LoopDrawItem> receivers(kMemTempAlloc);
    if (!allItems)
    {
        FilterShadowReceivingCasters(state, leftovers, receivers);
        if (receivers.empty())
            return 0;
    }
    // Bound only after both emptiness tests, so a call that returns 0 early leaves the caller's
    // render target alone.
    RenderTexture::SetActiveMultiple(1, &color, depth, 0, -1, 0, kActivateNone, nullptr);
    return RenderDepthPass(allItems ? leftovers : receivers, state, LoopReplacement{}, false, context);
}

// Returns the cached material or tries to make it. A failed shader lookup is not remembered, so a
// later call tries again.
Material* GetCombineDepthNormalsMaterial()
{
    if (s_CombineMaterial != nullptr)
        return s_CombineMaterial;
    ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(kCombineDepthNormalsShaderName, kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    s_CombineMaterial = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    return s_CombineMaterial;
}

void ReleaseCombineDepthNormalsMaterial()
{
    if (s_CombineMaterial != nullptr)
        Object::Delete(s_CombineMaterial);
    // Reset so that the next request makes a new material instead of returning the deleted one.
    s_CombineMaterial = nullptr;
}

// Fills the depth-normals temporary with the combine material and publishes it to shaders. The
// material and the blit step are checked before the texture is requested, so a null return never
// leaves the two shader properties changed.
RenderTexture* CombineDepthNormals(GfxDevice& device, const BuiltinLoopCamera& camera, ShaderPassContext& context)
{
    Material* material = GetCombineDepthNormalsMaterial();
    if (material == nullptr || camera.camera == nullptr || camera.steps.blitWithMaterial == nullptr)
        return nullptr;
    RenderTexture* texture =
        BuiltinTemporary(camera, kBuiltinTemporaryDepthNormals, 0, kRTFormatARGB32, kTempRequestNone, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    // Only colour is cleared, as the texture is requested with depth format 0.
    device.Clear(kGfxClearColor, ColorRGBA(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    camera.steps.blitWithMaterial(*camera.camera, *material, texture, -1);
    // Both names get the same texture, set after the blit so that it is already filled when later
    // draws read it.
    context.properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraDepthNormalsTexture"), texture);
    context.properties.SetTextureByNameId(ShaderPropertyNameToID("_LastCameraDepthNormalsTexture"), texture);
    return texture;
}
// Falls back to the back buffer's depth when the camera has no target texture or that texture is
// not created yet.
RenderSurfaceHandle CameraDepthSurface(const BuiltinLoopCamera& camera, GfxDevice& device)
{
    RenderTexture* target = camera.target.currentTarget;
    return target != nullptr && target->IsCreated() ? target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
}

// Draws the transparent items into the deferred path's depth textures and returns a bit for each
// patch that ran. Bit 1 of the camera's mode asks for depth and bit 2 for depth-normals, so mode 3
// can run both. A null depth target ends the call before either.
uint32_t PatchDeferredDepthTextures(BuiltinLoopState& state, const DeferredDepthPatchTargets& targets, ShaderPassContext& context)
{
    const BuiltinLoopCamera* camera = state.loopCamera;
    GfxDevice* device = CurrentGfxDevice();
    if (targets.depth == nullptr || state.transparent.empty() || camera == nullptr || device == nullptr)
        return kDeferredDepthPatchNone;
    // Each patch binds its own target, so the camera is set up again after it; otherwise the
    // following camera draws would land in the patched texture.
    const auto setupAgain = [camera] {
        if (camera->camera != nullptr && camera->steps.setupRender != nullptr)
            camera->steps.setupRender(*camera->camera, kRenderFlagSetRenderTarget | kRenderFlagAfterDepthPatch);
    };
    const int32_t mode = camera->target.depthTextureMode;
    uint32_t ran = kDeferredDepthPatchNone;
    if (GraphicsCapabilitiesInstance().hasNativeDepthTexture && (mode & 1) != 0)
    {
        // A separate texture is bound with its own depth surface. Otherwise only its colour
        // surface is bound, next to the camera's depth surface, so the items are tested against
        // the camera's own depth.
        if (targets.separate)
            RenderTexture::SetActive(targets.depth, 0, -1, 0, kActivateNone);
        else
        {
            RenderSurfaceHandle color = targets.depth->GetColorSurfaceHandle();
            RenderTexture* textures[1] = {targets.depth};
            RenderTexture::SetActiveMultiple(1, &color, CameraDepthSurface(*camera, *device), 0, -1, 0, kActivateNone, textures);
        }
        RenderDepthPass(state.transparent, state, LoopReplacement{}, false, context);
        setupAgain();
        ran |= kDeferredDepthPatchDepth;
    }
    if (targets.depthNormals != nullptr && (mode & 2) != 0)
    {
        const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
        // A disabled setting, or one without a shader, skips the patch before any target is bound,
        // so there is nothing to set up again and no bit is added.
        const Shader* shader = setting.m_Mode != kBuiltinShaderModeDisabled ? setting.GetShader() : nullptr;
        if (shader != nullptr)
        {
            RenderSurfaceHandle color = targets.depthNormals->GetColorSurfaceHandle();
            RenderTexture* textures[1] = {targets.depthNormals};
            RenderTexture::SetActiveMultiple(1, &color, CameraDepthSurface(*camera, *device), 0, -1, 0, kActivateNone, textures);
            RenderReplacementPass(state.transparent, state, shader, "RenderType", context);
            setupAgain();
            ran |= kDeferredDepthPatchDepthNormals;
        }
    }
    return ran;
}
} // namespace morix
