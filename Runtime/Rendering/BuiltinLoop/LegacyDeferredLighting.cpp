/*
 * Draws the lights of the legacy deferred path into a light buffer, one light after another, after
 * collecting them with the shadows they need. CollectDeferredLights turns the visible lights into
 * entries that carry a cached shadow map or a prepared shadow job. RenderLighting then saves the
 * camera matrices and sends the entries through RenderLight, which sets the light's constants,
 * resolves its shadows, marks its volume in the stencil and draws its shape. The light buffer is
 * made by the first light that needs it, and a small cleared one takes its place when no light
 * did. Hidden materials and the default spot cookie are shared between cameras through instance
 * IDs at file scope. The list's Release gives back the shadow jobs, so it must follow the drawing
 * that uses them.
 */
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredLights.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/Culling/CameraFlags.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
constexpr const char kStencilWriteName[] = "Hidden/Internal-StencilWrite";
// RenderLight picks pass 0 for LDR and pass 1 for HDR, so a lighting material with fewer than two
// passes could not serve both.
constexpr int32_t kLightingMinimumPasses = 2;
constexpr int32_t kFakeLightBufferSize = 16;

// Held by instance ID: the hidden materials may be destroyed with the objects around them.
constinit InstanceID s_LightingMaterial = 0;
constinit InstanceID s_StencilMaterial = 0;
constinit InstanceID s_SpotCookie = 0;
// Kept apart from the ID so that "the settings have no spot cookie" (ID 0) is remembered too and
// not looked up again for each light without a cookie.
constinit bool s_SpotCookieFetched = false;

// Looks the object up from its ID on each call, so a material destroyed in the meantime shows up
// as null and the callers make a new one.
Material* MaterialOf(InstanceID id) { return id != 0 ? PPtr<Material>::FromInstanceID(id).Get() : nullptr; }

// Writes into the device's built-in parameter values, not a property sheet. A name that is not in
// the built-in table is passed over silently, so a misspelt name shows up only as a constant that
// does not change.
void SetLegacyBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int32_t index = -1;
    if (FindBuiltinVectorParam(name, &index) && index >= 0)
        device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int32_t index = -1;
    if (FindBuiltinMatrixParam(name, &index) && index >= 0)
        device.GetBuiltinParamValues().GetWritableMatrix(static_cast<BuiltinShaderMatrix>(index)) = value;
}

// Unlike SetLegacyBuiltinVector, this goes to the context's property sheet and accepts names that
// are not built-in parameters.
void SetVector(ShaderPassContext& context, const char* name, const Vector4f& value)
{
    context.properties.SetVector(ShaderPropertyNameToID(name), value, kShaderPropertyFlagsNone);
}

// The colour target with the camera target's depth surface: the camera's current target
// texture, or the back buffer without one.
void CameraSurfaces(const BuiltinLoopCamera* camera, GfxDevice& device, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    // A target that exists but is not created counts as none, so both surfaces then come from the
    // back buffer. Colour and depth are taken from the same source in either case.
    RenderTexture* target = camera != nullptr ? camera->target.currentTarget : nullptr;
    if (target != nullptr && target->IsCreated())
    {
        color = target->GetColorSurfaceHandle();
        depth = target->GetDepthSurfaceHandle();
        return;
    }
    color = device.GetBackBufferColorSurface();
    depth = device.GetBackBufferDepthSurface();
}

// Binds a colour texture together with the depth and stencil the scene was drawn into, which the
// light shapes test against. With a null texture the camera's own colour surface is bound instead.
void BindWithCameraDepth(const BuiltinLoopCamera* camera, GfxDevice& device, RenderTexture* colorTexture, RenderTextureActivationFlags flags)
{
    RenderSurfaceHandle cameraColor, cameraDepth;
    CameraSurfaces(camera, device, cameraColor, cameraDepth);
    RenderSurfaceHandle color = colorTexture != nullptr ? colorTexture->GetColorSurfaceHandle() : cameraColor;
    RenderTexture* textures[1] = {colorTexture};
    RenderTexture::SetActiveMultiple(1, &color, cameraDepth, 0, -1, 0, flags, textures);
}

// Gets the buffer from the camera's temporary slot for light buffers, and returns null when the
// camera has no such step or the texture cannot be created. The fake one is ARGB32 even in HDR,
// since it holds nothing but the clear colour.
RenderTexture* LightBufferTemporary(const BuiltinLoopCamera& camera, bool hdr, bool fake)
{
    if (camera.camera == nullptr || camera.steps.getBuiltinTemporary == nullptr)
        return nullptr;
    RenderTexture* texture = nullptr;
    if (fake)
        texture = camera.steps.getBuiltinTemporarySized(*camera.camera, kBuiltinTemporaryLightBuffer, kFakeLightBufferSize,
                                                         kFakeLightBufferSize, 0, kRTFormatARGB32);
    else
        texture = camera.steps.getBuiltinTemporary(*camera.camera, kBuiltinTemporaryLightBuffer, 0, hdr ? kRTFormatDefaultHDR : kRTFormatARGB32,
                                                   kTempRequestNone);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(fake ? "Fake Light Buffer" : "Light Buffer");
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    return texture;
}

// An LDR buffer started at 0 would stay 0 whatever is multiplied into it, and an HDR buffer
// started at 1 would show light where there is none.
ColorRGBA LightBufferClear(bool hdr) { return hdr ? ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f) : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f); }

// Bound before shadow maps are drawn and again after the last light, so that the stencil test of
// one light does not cut pixels out of unrelated drawing.
const DeviceStencilState* StencilOff(GfxDevice& device)
{
    GfxStencilState off;
    off.enabled = 0;
    off.readMask = 255;
    off.writeMask = 255;
    return device.CreateStencilState(off);
}

// Depth writes stay off for light shapes: they are bound with the camera's own depth surface, and
// a shape that wrote to it would hide the scene from the lights and passes that follow.
void SetLightDepthAndCulling(GfxDevice& device, GfxCullMode cull, GfxCompareFunction depthTest)
{
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunction = static_cast<uint8_t>(depthTest);
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
}

// Gives null for a material without a shader, a shader without a runtime, or an index past the
// last pass of the active subshader. The index must be 0 or more, as just the upper end is tested.
ShaderPass* MaterialPass(Material& material, int32_t index)
{
    Shader* shader = material.GetShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    const SubShader& subShader = runtime->GetSubShader(shader->GetActiveSubShaderIndex());
    return index < subShader.GetPassCount() ? subShader.GetPass(index) : nullptr;
}

// The result is the channel mask that DrawLightShape takes. A missing pass gives -1, and callers
// must test for a negative value before the cast to unsigned, which would turn it into a mask with
// all bits set.
int32_t ApplyMaterialPass(Material& material, int32_t index, ShaderPassContext& context)
{
    ShaderPass* pass = MaterialPass(material, index);
    return pass != nullptr ? material.ApplyPass(pass, context, material.GetShader(), index, true) : -1;
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(texture);
}

// A cached map wins over a new job, so a light whose map is already there is not rendered again. A
// job is prepared only for a light with a shadow index, with shadows on in the quality level and
// with receivers to shade. The entry points into the visible light list, so the cull results must
// outlive it.
DeferredLightEntry MakeEntry(CullResults& results, const VisibleLight& light, const CameraShadowMapCache* cache,
                             const ShadowReceiverBounds& receivers, const ScriptableCullingParameters* camera, bool qualityShadows)
{
    DeferredLightEntry entry;
    entry.light = &light;
    const LightRenderData* data = light.lightData;
    if (cache != nullptr && data != nullptr)
        entry.cachedShadows = cache->Find(data->ownerID);
    if (entry.cachedShadows == nullptr && light.shadowedLightIndex >= 0 && qualityShadows && !receivers.IsEmpty())
    {
        // Reached only with non-empty receiver bounds. The box of an empty set has no meaningful
        // minimum and maximum to convert.
        const AABB bounds = MinMaxAABB(receivers.minimum, receivers.maximum).ToAABB();
        entry.shadowJob = PrepareShadowMapJob(results, light, bounds, camera);
    }
    return entry;
}
} // namespace

// Gives back the shadow jobs, which the list owns. Cached maps are borrowed from the cache and are
// just forgotten.
void DeferredLightList::Release()
{
    for (DeferredLightEntry& entry : entries)
        ReleaseShadowMapJob(entry.shadowJob);
    ReleaseShadowMapJob(mainLight.shadowJob);
    entries.clear();
    // Resetting the main light drops its job pointer, so a second Release, such as the one at the
    // start of CollectDeferredLights, does not release the same job twice.
    mainLight = DeferredLightEntry();
}

// Fills the list in the order of the visible lights. It starts with a Release, so a list can be
// used again for the next camera without leaking its earlier jobs.
void CollectDeferredLights(DeferredLightList& out, CullResults& results, const CameraShadowMapCache* cache,
                           const ShadowReceiverBounds& receivers, const ScriptableCullingParameters* camera)
{
    out.Release();
    const VisibleLightList& lights = results.visibleLights;
    const QualitySetting* quality = GetCurrentQualityLevel();
    const bool qualityShadows = quality != nullptr && quality->shadows != 0;
    // Entries past the three visible groups are left out. With 1 directional, 3 spot and 2 point
    // lights in a list of 10, the count is 6 and indices 0 to 5 are looked at.
    const size_t count = std::min<size_t>(lights.entries.size(), lights.directionalCount + lights.visibleSpotCount + lights.visiblePointCount);
    // The main light sits at index 0. In the example of 6 lights the loop then runs from 1 to 5
    // and reserves 5 entries.
    const bool hasMain = lights.hasMainLight && count > 0;
    out.entries.reserve(hasMain ? count - 1 : count);
    for (size_t index = hasMain ? 1 : 0; index < count; ++index)
    {
        const VisibleLight& light = lights.entries[index];
        if (!light.visible)
            continue;
        out.entries.push_back(MakeEntry(results, light, cache, receivers, camera, qualityShadows));
    }
    // Kept outside the entries so that RenderLighting can draw it after the others.
    if (hasMain)
        out.mainLight = MakeEntry(results, lights.entries[0], cache, receivers, camera, qualityShadows);
}

Material* GetLegacyLightingMaterial()
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting);
    Material* material = MaterialOf(s_LightingMaterial);
    // The setting may leave another material in the pointer than the one passed in, so the ID is
    // stored again after each call. Null is stored as 0, which makes the next call start afresh.
    setting.CreateMaterialIfNeeded(material, kLightingMinimumPasses);
    s_LightingMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Made on first use from the shader of that name. A failed lookup is not remembered, so the next
// light that needs the material tries again.
Material* GetDeferredStencilWriteMaterial()
{
    if (Material* material = MaterialOf(s_StencilMaterial))
        return material;
    ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(kStencilWriteName, kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    // The flags keep the material hidden and out of saved data. ClearLegacyLightingMaterial is
    // what deletes it.
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    s_StencilMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Deletes the two hidden materials and zeroes their IDs, so the next light makes them again. The
// spot cookie belongs to the render settings, so it is not deleted: its ID is dropped and fetched
// anew later.
void ClearLegacyLightingMaterial()
{
    for (InstanceID* id : {&s_LightingMaterial, &s_StencilMaterial})
    {
        if (Material* material = MaterialOf(*id))
            Object::Delete(material);
        *id = 0;
    }
    s_SpotCookie = 0;
    s_SpotCookieFetched = false;
}

// Uses the light's own cookie or, when it has none or it is gone, the spot cookie of the render
// settings, without looking at the light's type. The texture property ID comes from the light
// volume mesh data, which RenderLighting loads before its first light. Null is set on the material
// too, which removes the cookie of the light before.
Texture* SetLightCookieOnMaterial(const LightRenderData& light, Material& material)
{
    Texture* cookie = light.cookie != 0 ? PPtr<Texture>::FromInstanceID(light.cookie).Get() : nullptr;
    if (cookie == nullptr)
    {
        if (!s_SpotCookieFetched)
        {
            const RenderSettings* settings = GetRenderSettings();
            const Texture* spot = settings != nullptr ? settings->GetSpotCookie() : nullptr;
            s_SpotCookie = spot != nullptr ? spot->GetInstanceID() : 0;
            // Marked as fetched only once render settings exist. A call that comes before them
            // leaves the flag false and the lookup is repeated.
            s_SpotCookieFetched = settings != nullptr;
        }
        cookie = s_SpotCookie != 0 ? PPtr<Texture>::FromInstanceID(s_SpotCookie).Get() : nullptr;
    }
    material.SetTexture(FastPropertyName::FromId(GetLightVolumeMeshes().lightTexture0PropertyID), cookie);
    return cookie;
}

// The light buffer goes in and out: null on entry, it is made by the first light drawn or, failing
// that, replaced by the fake one. The early returns leave it as it was, so the caller must still
// expect null. The view, projection and world matrices and the wireframe state are put back at the
// end.
void LegacyDeferredPath::RenderLighting(const DeferredLightList& lights, TextureID depthTexture, RenderTexture* normals,
                                        RenderTexture*& lightBuffer, const Vector4f& fade, const LightLayerStencilMap& layers,
                                        bool leftoverReceivers)
{
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    const BuiltinLoopCamera* camera = m_State.loopCamera;
    if (device == nullptr || context == nullptr || camera == nullptr)
        return;
    const QualitySetting* quality = GetCurrentQualityLevel();
    const int32_t qualityShadows = quality != nullptr ? quality->shadows : 0;
    const int32_t shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
    Material* material = GetLegacyLightingMaterial();
    if (material == nullptr)
        return;
    LoadLightVolumeMeshes();

    // Kept for SetLightShadowMapConstants, which binds it again before a shadow mask is drawn.
    // There 0 means that nothing is to be bound.
    m_DepthTextureID = GraphicsCapabilitiesInstance().hasNativeDepthTexture ? depthTexture : 0;
    if (normals != nullptr)
    {
        if (GraphicsCapabilitiesInstance().hasNativeDepthTexture && depthTexture != 0)
        {
            for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
                context->properties.SetTextureId(ShaderPropertyNameToID(name), static_cast<int32_t>(depthTexture), kTexDim2D, 0);
        }
        for (const char* name : {"_CameraNormalsTexture", "_LastCameraNormalsTexture"})
            context->properties.SetTextureByNameId(ShaderPropertyNameToID(name), normals);
    }

    // In wireframe the light shapes would be drawn as lines, and the pixels between them would get
    // no light.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetInvertCulling(false);
    // RenderLight loads these two into the device for each light, so they must be read here,
    // before a shadow map or a quad changes the device's matrices.
    m_SavedView = device->GetViewMatrix();
    m_SavedProjection = device->GetProjectionMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f::Identity());

    // When the caller passed in no light buffer, none exists yet at this event.
    if (camera->camera != nullptr && camera->steps.runCommandBuffers != nullptr)
        camera->steps.runCommandBuffers(*camera->camera, kCameraEventBeforeLighting);
    for (const DeferredLightEntry& entry : lights.entries)
        RenderLight(entry, qualityShadows, shadowProjection, lightBuffer, fade, layers, leftoverReceivers, *material, *context);
    // The main light has its own slot and is not among the entries. Adding it there as well would
    // light its pixels twice.
    if (lights.mainLight.light != nullptr)
        RenderLight(lights.mainLight, qualityShadows, shadowProjection, lightBuffer, fade, layers, leftoverReceivers, *material, *context);

    // The last light's shadow keywords, fade and stencil test would otherwise leak into what is
    // drawn next.
    ClearShadowKeywords(*context);
    SetLegacyBuiltinVector(*device, "morix_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    device->SetStencilState(StencilOff(*device), 0);

    // No light made a buffer, yet the caller's later passes may read one. A cleared buffer reads
    // as "no light" at each pixel.
    if (lightBuffer == nullptr)
    {
        lightBuffer = LightBufferTemporary(*camera, camera->target.hdr, true);
        if (lightBuffer != nullptr)
        {
            // Bound by itself, without the camera's depth surface that goes with the full-size
            // buffer.
            RenderTexture::SetActive(lightBuffer);
            device->Clear(kGfxClearColor, LightBufferClear(camera->target.hdr), 1.0f, 0);
        }
    }
    if (camera->camera != nullptr && camera->steps.runCommandBuffers != nullptr)
        camera->steps.runCommandBuffers(*camera->camera, kCameraEventAfterLighting);
    device->SetViewMatrix(m_SavedView);
    device->SetProjectionMatrix(m_SavedProjection);
    device->SetWorldMatrix(savedWorld);
    device->SetWireframe(wireframe);
}

// For callers that use RenderLight without RenderLighting. It must run while the device still
// holds the camera's matrices, since RenderLight sets what is stored here before each light.
void LegacyDeferredPath::SaveCameraMatrices()
{
    if (GfxDevice* device = CurrentGfxDevice())
    {
        m_SavedView = device->GetViewMatrix();
        m_SavedProjection = device->GetProjectionMatrix();
    }
}

namespace
{
// The steps of LegacyDeferredPath::RenderLight that need nothing of the path.

// The light buffer on first use, cleared to what adds (HDR) or multiplies (LDR) nothing; false
// when none can be had.
bool EnsureLightBuffer(const BuiltinLoopCamera& camera, GfxDevice& device, RenderTexture*& lightBuffer)
{
    // An existing buffer is neither bound nor cleared here: a second clear would wipe out the
    // lights drawn so far. It must therefore already be the bound target when a light without
    // shadows is drawn.
    if (lightBuffer != nullptr)
        return true;
    lightBuffer = LightBufferTemporary(camera, camera.target.hdr, false);
    if (lightBuffer == nullptr)
        return false;
    // The old colour need not be loaded because the clear replaces it. Only colour is cleared: the
    // depth and stencil bound with it are the scene's, and the lights test against both.
    BindWithCameraDepth(&camera, device, lightBuffer, kActivateDontCareColor);
    device.Clear(kGfxClearColor, LightBufferClear(camera.target.hdr), 1.0f, 0);
    return true;
}

// The light's own constants: keywords, matrices, cookie, shape, position, direction, colour and
// attenuation.
void SetDeferredLightConstants(GfxDevice& device, const LightRenderData& light, bool asQuad, Material& material, ShaderPassContext& context)
{
    light.SetLightKeywords(context.keywords);
    const float range = light.GetEffectiveRange();
    SetBuiltinMatrix(device, "morix_WorldToLight",
                     DeferredWorldToLightMatrix(light.type, light.worldToLocal, light.cookieSize, light.spotCotangent, range));
    // The cookie and attenuation textures go on the material, so this must run before RenderLight
    // applies the material's pass.
    SetLightCookieOnMaterial(light, material);
    context.properties.SetFloat(ShaderPropertyNameToID("_LightAsQuad"), kShaderPropertyFlagsNone, asQuad ? 1.0f : 0.0f);
    const Vector3f position = light.GetPosition();
    const Vector3f direction = light.GetForward();
    // The w component is one over the squared range, so a squared distance times w reaches 1 at
    // the edge of the light. A range of 10 gives 0.01, and a point 5 units away then gives 25 *
    // 0.01 = 0.25. A range of 0 gives 0 instead of a division by zero.
    SetVector(context, "_LightPos", Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    SetVector(context, "_LightDir", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    // The colour in the active colour space, as the forward passes light with it.
    const ColorRGBA& color = light.vertexLightRecord.color;
    SetVector(context, "_LightColor", Vector4f(color.r, color.g, color.b, color.a));
    material.SetTexture(FastPropertyName("_LightTextureB0"), GetBuiltinTexture(kBuiltinTextureAttenuation));
}

// The shadow texture's sampling offsets and the texture itself on the lighting material.
void BindLightShadowTexture(GfxDevice& device, RenderTexture& shadowTexture, Material& material)
{
    Vector4f offsets[4];
    // The offsets depend on the size of the texture, so they are computed again for each light's
    // map or mask.
    ComputeShadowOffsets(shadowTexture.GetWidth(), shadowTexture.GetHeight(), offsets);
    for (int k = 0; k < 4; ++k)
    {
        char name[] = "_ShadowOffsets0";
        // The array holds 15 characters and the terminator, so sizeof - 2 is index 14, the digit.
        // With k = 2 the name becomes "_ShadowOffsets2". This works for single digits only.
        name[sizeof(name) - 2] = static_cast<char>('0' + k);
        SetLegacyBuiltinVector(device, name, offsets[k]);
    }
    material.SetTexture(FastPropertyName("_ShadowMapTexture"), &shadowTexture);
}

// The volume marks stencil bit 4 where its far side is not hidden by the scene.
void MarkLightVolumeStencil(GfxDevice& device, const BuiltinLoopCamera& camera, const VisibleLight& culled, const Vector3f& position,
                            int32_t excluded, ShaderPassContext& context)
{
    Material* stencilWrite = GetDeferredStencilWriteMaterial();
    if (stencilWrite == nullptr)
        return;
    // The pass is applied first and the blend, depth and stencil states are set after it, so that
    // these are the ones in force for the draw.
    const int32_t channels = ApplyMaterialPass(*stencilWrite, 0, context);
    if (channels < 0)
        return;
    // The light buffer is the bound target here. With colour writes on, the marking shape would
    // paint over the lights gathered in it.
    GfxBlendState noColor;
    for (GfxRenderTargetBlendState& target : noColor.renderTargets)
        target.writeMask = 0;
    device.SetBlendState(device.CreateBlendState(noColor));
    // Culling is off so that both the near and the far faces of the volume reach the depth and
    // stencil tests.
    SetLightDepthAndCulling(device, kGfxCullOff, kGfxCompareLessEqual);
    const DeferredLightStencil stencil = LightVolumeStencil(excluded);
    device.SetStencilState(device.CreateStencilState(stencil.state), stencil.reference);
    DrawLightShape(device, camera.view, culled, position, culled.lightData->localToWorld, false, static_cast<uint32_t>(channels));
}

// The fade constants of a light that is baked (any bake kind but 0) or not.
void SetLightFadeConstants(GfxDevice& device, bool baked, float strength, const Vector4f& fade)
{
    // Both branches give the shader 1 - strength in x, so a strength of 0.8 leaves 0.2 of the
    // light in full shadow. A baked light takes the whole fade vector as lightmap fade and zeroes
    // z and w of the shadow data. Other lights do the reverse. This replaces the _LightShadowData
    // that SetLightShadowMapConstants wrote, so it has to come after the shadow step.
    if (baked)
    {
        SetLegacyBuiltinVector(device, "morix_LightmapFade", fade);
        SetLegacyBuiltinVector(device, "_LightShadowData", Vector4f(1.0f - strength, fade.y, 0.0f, 0.0f));
    }
    else
    {
        SetLegacyBuiltinVector(device, "morix_LightmapFade", Vector4f(fade.x, fade.y, 0.0f, 0.0f));
        SetLegacyBuiltinVector(device, "_LightShadowData", Vector4f(1.0f - strength, fade.y, fade.z, fade.w));
    }
}

// The light itself with the lighting material's pass: its stencil, depth and culling, and its
// shape (a full-viewport quad in viewport units when asQuad).
void DrawDeferredLight(GfxDevice& device, const BuiltinLoopCamera& camera, const VisibleLight& culled, const Vector3f& position,
                       bool asQuad, const DeferredLightStencil& stencil, int32_t channels)
{
    const LightRenderData& light = *culled.lightData;
    device.SetStencilState(device.CreateStencilState(stencil.state), stencil.reference);
    // The faces to cull and the depth test depend on which clip planes the volume crosses, because
    // a face cut off by the near or far plane cannot mark the lit pixels.
    const DeferredLightCulling culling = LightCulling(light.type, culled.crossesNearPlane, culled.crossesFarPlane);
    SetLightDepthAndCulling(device, culling.cull, culling.depthTest);
    if (asQuad)
    {
        Matrix4x4f ortho;
        // Maps 0 to 1 in x and y to the whole viewport, with the camera's far clip as the depth
        // range. The device keeps these matrices after the draw, and RenderLight puts the camera's
        // back.
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, camera.view.farClip);
        device.SetViewMatrix(Matrix4x4f::Identity());
        device.SetProjectionMatrix(ortho);
        // Shaders that read the view-projection product see the quad's matrices too.
        device.UpdateViewProjectionMatrix();
    }
    DrawLightShape(device, camera.view, culled, position, light.localToWorld, asQuad, static_cast<uint32_t>(channels));
}
} // namespace

// The shadow map a light draws with and what this path owns of it.
struct LegacyDeferredPath::LightShadow
{
    // From the cache this is borrowed and owned stays null; a freshly rendered map is also in
    // owned. After a mask has been collected for a mono camera this pointer must not be used any
    // more, as the map has gone back to the pool.
    RenderTexture* map = nullptr;
    ShadowMapData data;
    // The map is the screen-space mask already.
    bool isMask = false;
    // The map (or mask) to give back to the pool unless the cache keeps it.
    RenderTexture* owned = nullptr;
    // The light's shadow type after the quality level has capped it, used for the keywords and the
    // mask.
    int32_t shadowType = 0;
};

// Draws one light into the light buffer. The stored camera matrices must be set before the call. A
// negative materialPass chooses the pass by the camera's HDR state. The steps share device state,
// so their order matters: constants, shadows, camera matrices, stencil volume, fade, pass, draw.
void LegacyDeferredPath::RenderLight(const DeferredLightEntry& entry, int32_t qualityShadows, int32_t shadowProjection,
                                     RenderTexture*& lightBuffer, const Vector4f& fade, const LightLayerStencilMap& layers,
                                     bool leftoverReceivers, Material& material, ShaderPassContext& context, int32_t materialPass)
{
    GfxDevice* device = CurrentGfxDevice();
    const BuiltinLoopCamera* camera = m_State.loopCamera;
    const VisibleLight* culled = entry.light;
    if (device == nullptr || camera == nullptr || culled == nullptr || culled->lightData == nullptr)
        return;
    const LightRenderData& light = *culled->lightData;
    if (!EnsureLightBuffer(*camera, *device, lightBuffer))
        return;
    // A directional light has no volume, and a volume that crosses both the near and the far plane
    // has neither its front nor its back faces whole. Both cases cover the full viewport instead.
    const bool asQuad = light.type == LightType::Directional || (culled->crossesNearPlane && culled->crossesFarPlane);
    SetDeferredLightConstants(*device, light, asQuad, material, context);

    LightShadow shadow;
    bool shadowed = false;
    if ((entry.shadowJob != nullptr || entry.cachedShadows != nullptr) && qualityShadows != 0)
    {
        shadowed = PrepareLightShadows(entry, qualityShadows, shadowProjection, leftoverReceivers, material, context, shadow);
        // Shadow drawing changes the render target, so the light buffer is bound again even when
        // no shadow came of it. The flags ask for nothing to be discarded, because the buffer
        // already holds the earlier lights.
        BindWithCameraDepth(camera, *device, lightBuffer, kActivateNone);
    }
    // Covers lights without shadows as well, which would otherwise be drawn with the keywords of
    // the shadowed light before them.
    if (!shadowed)
        ClearShadowKeywords(context);

    // The camera's matrices again (shadow drawing changes them).
    device->SetViewMatrix(m_SavedView);
    device->SetProjectionMatrix(m_SavedProjection);
    device->UpdateViewProjectionMatrix();
    device->SetInvertCulling(false);
    // Read back for the end of the method, because DrawDeferredLight replaces both matrices when
    // it draws a quad.
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();

    // The stencil bits of light layers outside the light's culling mask. The marking and the
    // lighting draw both get them, so that the two agree on which pixels to leave out.
    const int32_t excluded = LightExcludedStencilBits(culled->cullingMask, layers);
    const int32_t bakeKind = culled->bakeModeForRendering;
    const bool volumeTest = LightUsesStencilVolume(light.type, bakeKind, culled->crossesNearPlane, culled->crossesFarPlane);
    const Vector3f position = light.GetPosition();
    if (volumeTest)
        MarkLightVolumeStencil(*device, *camera, *culled, position, excluded, context);
    SetLightFadeConstants(*device, bakeKind != 0, light.shadows.m_Strength, fade);
    // Applied after the stencil volume, which applies another material's pass, and after the fade
    // constants. When the pass is missing only the draw is skipped: the code below must still
    // release the map and restore the matrices.
    const int32_t channels = ApplyMaterialPass(material, materialPass >= 0 ? materialPass : (camera->target.hdr ? 1 : 0), context);
    if (channels >= 0)
        DrawDeferredLight(*device, *camera, *culled, position, asQuad, LightDrawStencil(bakeKind, excluded, volumeTest), channels);

    // A map nobody keeps goes back to the pool; the camera's matrices again.
    ReleaseToPool(shadow.owned);
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
}

// Returns true when the material has a shadow texture to read. On false the shadow keywords are
// off, and a fresh map may still be in shadow.owned, which RenderLight then releases. The caller
// must bind the light buffer again in both cases.
bool LegacyDeferredPath::PrepareLightShadows(const DeferredLightEntry& entry, int32_t qualityShadows, int32_t shadowProjection,
                                             bool leftoverReceivers, Material& material, ShaderPassContext& context, LightShadow& shadow)
{
    GfxDevice& device = *CurrentGfxDevice();
    const LightRenderData& light = *entry.light->lightData;
    // Quality level 1 lowers shadow type 2 to 1. At level 2 the light keeps its own type.
    shadow.shadowType = qualityShadows == 1 && light.shadows.m_Type == 2 ? 1 : light.shadows.m_Type;
    SetShadowKeywords(context, light.type, shadow.shadowType, shadowProjection, false, qualityShadows == 2);
    device.SetViewMatrix(m_State.worldToCamera);
    device.SetStencilState(StencilOff(device), 0);
    ResolveLightShadowMap(device, entry, context, shadow);
    RenderTexture* shadowTexture = shadow.map != nullptr ? SetLightShadowMapConstants(device, light, qualityShadows, shadowProjection,
                                                                                      entry.cachedShadows != nullptr, context, shadow)
                                                         : nullptr;
    if (shadowTexture == nullptr || (light.type == LightType::Directional && !shadow.isMask))
    {
        ClearShadowKeywords(context);
        return false;
    }
    BindLightShadowTexture(device, *shadowTexture, material);
    KeepLightShadowMap(light, leftoverReceivers, shadow);
    return true;
}

// Fills the shadow record from the cache or by rendering the entry's job now. The entry must have
// one of the two, as the job is used without a test when there is no cached map.
void LegacyDeferredPath::ResolveLightShadowMap(GfxDevice& device, const DeferredLightEntry& entry, ShaderPassContext& context,
                                               LightShadow& shadow)
{
    const LightRenderData& light = *entry.light->lightData;
    if (entry.cachedShadows != nullptr)
    {
        shadow.map = entry.cachedShadows->shadowMap;
        shadow.data = entry.cachedShadows->data;
        shadow.isMask = entry.cachedShadows->screenSpaceMask;
        // Nothing is rendered on this path, so the point light's constants are set here by hand.
        // The w component is one over the range: 20 gives 0.05, and a range of 0 gives 0.
        if (light.type == LightType::Point)
        {
            const Vector3f position = light.GetPosition();
            const float range = light.GetEffectiveRange();
            SetLegacyBuiltinVector(device, "_LightPositionRange",
                                   Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / range : 0.0f));
            SetLegacyBuiltinVector(device, "_LightProjectionParams",
                                   PointShadowProjectionParams(range, light.shadows.m_Bias, light.shadows.m_NearPlane));
        }
        return;
    }
    ShadowMapJob& job = *entry.shadowJob;
    shadow.map = RenderShadowMap(job, context, kActivateNone);
    for (int k = 0; k < kMaxShadowCascades; ++k)
    {
        shadow.data.worldToShadow[k] = job.worldToShadow[k];
        shadow.data.splitSpheres[k] = job.splitSpheres[k];
    }
    const float* splits = job.splitDistances;
    // Five distances bound four cascades, so the far end of one is the near end of the next.
    // Distances of 0.3, 10, 25, 50 and 100 give near (0.3, 10, 25, 50) and far (10, 25, 50, 100).
    shadow.data.splitNear = Vector4f(splits[0], splits[1], splits[2], splits[3]);
    shadow.data.splitFar = Vector4f(splits[1], splits[2], splits[3], splits[4]);
    shadow.data.cascadeCount = job.cascadeCount;
    // From here on this light must either hand the map to the cache or give it back to the pool.
    shadow.owned = shadow.map;
}

// Returns the texture the light samples: the map itself for spot and point lights, a screen-space
// mask for directional ones. Null means no shadow, either because a cached directional map has no
// mask or because the mask could not be made.
RenderTexture* LegacyDeferredPath::SetLightShadowMapConstants(GfxDevice& device, const LightRenderData& light, int32_t qualityShadows,
                                                              int32_t shadowProjection, bool cached, ShaderPassContext& context,
                                                              LightShadow& shadow)
{
    const BuiltinLoopCamera* camera = m_State.loopCamera;
    const ShadowMapData& data = shadow.data;
    SetLegacyBuiltinVector(device, "_LightShadowData", Vector4f(1.0f - light.shadows.m_Strength, 0.0f, 0.0f, 0.0f));
    if (light.type == LightType::Spot)
        SetBuiltinMatrix(device, "morix_WorldToShadow0", data.worldToShadow[0]);
    if (light.type != LightType::Directional)
        return shadow.map;
    SetBuiltinMatrix(device, "morix_WorldToShadow0", data.worldToShadow[0]);
    // Joins the two vectors back into five distances: the four near ends and the last far end. The
    // example of ResolveLightShadowMap gives 0.3, 10, 25, 50 and 100 again.
    const float splits[kMaxShadowCascades + 1] = {data.splitNear.x, data.splitNear.y, data.splitNear.z, data.splitNear.w, data.splitFar.w};
    SetCascadedShadowConstants(data.worldToShadow, data.cascadeCount, splits, data.splitSpheres, context);
    if (shadow.isMask)
    {
        SetShadowKeywords(context, light.type, shadow.shadowType, shadowProjection, true, qualityShadows == 2);
        return shadow.map;
    }
    // A cached directional map without its mask belongs to the cache: collecting it would hand
    // it back to the pool while the cache still holds it.
    if (cached)
        return nullptr;
    // The mask is drawn from the camera: its matrices and built-ins again after the shadow map's.
    if (camera->camera != nullptr && camera->steps.setupRender != nullptr)
        camera->steps.setupRender(*camera->camera, kRenderFlagNone);
    // The camera's set-up puts its own depth texture back; the mask reads the depth this path
    // resolved.
    if (m_DepthTextureID != 0)
        context.properties.SetTextureId(ShaderPropertyNameToID("_CameraDepthTexture"), static_cast<int32_t>(m_DepthTextureID), kTexDim2D,
                                        0);
    // The collection gives the map back to the pool (mono cameras): the mask is what this light
    // owns from here on.
    RenderTexture* mask =
        CollectScreenSpaceShadows(&camera->view, light, shadow.map, shadow.shadowType, shadowProjection, context, kActivateNone);
    // For a mono camera the old map is already back in the pool, so ownership moves to the mask,
    // or to null when there is none. Keeping the old pointer would release the map twice. A stereo
    // camera still owns the map.
    shadow.owned = camera->view.stereo ? shadow.owned : mask;
    shadow.isMask = mask != nullptr;
    return mask;
}

void LegacyDeferredPath::KeepLightShadowMap(const LightRenderData& light, bool leftoverReceivers, LightShadow& shadow)
{
    // A fresh map stays for the forward passes that draw shadow receivers after this.
    const bool tierCascades = GetGraphicsSettings().GetTierSettings().useCascadedShadowMaps;
    // Stereo cameras keep the texture regardless. A mono camera keeps it when receivers are left
    // over, except for a directional light on a tier without cascades: a spot light with leftover
    // receivers is kept, that directional one is not.
    const bool keep = m_State.loopCamera->view.stereo || (leftoverReceivers && !(light.type == LightType::Directional && !tierCascades));
    // A null owned texture is also what a cached shadow has, so a map that came from the cache is
    // not stored a second time.
    if (shadow.owned == nullptr || !keep || m_State.shadowMapCache == nullptr)
        return;
    CameraShadowMapEntry stored;
    stored.shadowMap = shadow.owned;
    FillLightTextureInfo(stored.texture, shadow.owned);
    stored.data = shadow.data;
    stored.screenSpaceMask = shadow.isMask;
    // A successful Store passes ownership to the cache, and clearing the pointer keeps RenderLight
    // from returning a cached map to the pool. When Store fails, the pointer stays and the map is
    // released as usual.
    if (m_State.shadowMapCache->Store(light.ownerID, stored))
        shadow.owned = nullptr;
}
} // namespace morix
