#include "Runtime/Rendering/Camera/Blit.h"

#include <array>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/CameraProjection.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"

namespace morix
{
namespace
{
constexpr const char* kBlitShaderNames[kBlitMaterialKindCount] = {
    "Hidden/BlitCopy",
    "Hidden/VR/BlitTexArraySlice",
    "Hidden/BlitCopyDepth",
    "Hidden/ConvertTexture",
    "Hidden/BlitToDepth",
    "Hidden/BlitToDepth_MSAA",
    "Hidden/VR/BlitTexArraySliceToDepth",
    "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
};
// The texture usage whose image fills only part of its storage.
constexpr int32_t kUsageKeepsPaddedSize = 6;
// The dimensions whose depth slice the binding keeps: 3D, 2D array, cube array.
bool KeepsDepthSlice(TextureDimension dimension) { return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray; }

// The binding keeps the caller's viewport when the blit does.
RenderTextureActivationFlags ViewportActivation(BlitFlags flags)
{
    return HasAnyFlag(flags, kBlitKeepViewport) ? kActivateKeepViewport : kActivateNone;
}

// By instance ID, so that a material destroyed with the scene's objects is made again.
constinit std::array<InstanceID, kBlitMaterialKindCount> s_BlitMaterials{};

void ClearBlitMaterialsAtExit(void*) { ClearBlitMaterials(); }
const RegisterRuntimeInitializeAndCleanup s_BlitMaterialsRegistration(nullptr, &ClearBlitMaterialsAtExit);

const TexturePropertyIds& MainTexture()
{
    static const TexturePropertyIds ids(ShaderPropertyNameToID("_MainTex"), ShaderPropertyNameToID("_MainTex_ST"),
                                        ShaderPropertyNameToID("_MainTex_TexelSize"), ShaderPropertyNameToID("_MainTex_HDR"));
    return ids;
}

// The four depth-texture scale-offset globals take the eye's scale-offset during a blit.
void SetDepthScaleOffsets(ShaderPropertyStore& store, const Vector4f& eye)
{
    static const int32_t names[4] = {
        ShaderPropertyNameToID("_CameraDepthTexture_ST"), ShaderPropertyNameToID("_CameraDepthNormalsTexture_ST"),
        ShaderPropertyNameToID("_LastCameraDepthTexture_ST"), ShaderPropertyNameToID("_LastCameraDepthNormalsTexture_ST")};
    for (int32_t name : names)
        store.SetVector(name, eye, 0);
}
} // namespace

Material* GetBlitMaterial(BlitMaterialKind kind)
{
    if (kind < 0 || kind >= kBlitMaterialKindCount)
        return nullptr;
    if (Material* cached = PPtr<Material>::FromInstanceID(s_BlitMaterials[kind]).Get())
        return cached;
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(kBlitShaderNames[kind], kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    s_BlitMaterials[kind] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void ClearBlitMaterials() { s_BlitMaterials.fill(0); }

void SetBlitRenderTarget(RenderTexture* target, int32_t depthSlice, RenderTextureActivationFlags setActiveFlags, int32_t cubeFace)
{
    if (target != nullptr && !KeepsDepthSlice(target->GetDimension()))
        depthSlice = 0;
    if (target == nullptr)
        depthSlice = 0;
    RenderTexture::SetActive(target, 0, cubeFace, depthSlice, static_cast<RenderTextureActivationFlags>(setActiveFlags));
}

void BlitTexture(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale,
                 const Vector2f& offset, bool keepViewport)
{
    // No source: the active target's pixels under the current camera go into the destination.
    if (source == nullptr && destination != nullptr)
    {
        const Camera* camera = GetCameraManagerPtr() != nullptr ? GetCameraManager().GetCurrentCamera() : nullptr;
        const Rectf rect = camera != nullptr ? camera->GetTargetRect()
                                             : Rectf(0.0f, 0.0f, float(destination->GetDataWidth()), float(destination->GetDataHeight()));
        const RectInt pixels = RectRoundToInt(rect);
        destination->GrabPixels(pixels.x, pixels.y, pixels.width, pixels.height);
        return;
    }
    if (source == static_cast<Texture*>(destination))
        return;
    Material* material = GetBlitMaterial(source->IsDepthFormatTexture() ? kBlitMaterialCopyDepth : kBlitMaterialCopy);
    if (material == nullptr)
        return;
    BlitFlags flags = kBlitBindDestination;
    if (material->HasProperty(FastPropertyName::FromId(MainTexture().texture)))
        flags |= kBlitSetMainTexture;
    if (keepViewport)
        flags |= kBlitKeepViewport;
    BlitWithShader(context, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitWithMaterialPass(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                          int32_t pass, BlitFlags flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    if (material.HasProperty(FastPropertyName::FromId(MainTexture().texture)))
        flags |= kBlitSetMainTexture;
    BlitWithShader(context, source, destination, depthSlice, material, pass, flags, cubeFace, scale, offset);
}

void BlitWithShader(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                    int32_t pass, BlitFlags flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    GfxDevice* device = CurrentGfxDevice();
    Shader* shader = material.GetShader();
    ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (device == nullptr || runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    // 1. The passes of the active sub-shader.
    const int32_t subShader = shader->GetActiveSubShaderIndex();
    const int32_t passCount = runtime->GetActiveSubShader().GetPassCount();
    int32_t firstPass = 0;
    int32_t endPass = passCount;
    if (pass != -1)
    {
        if (pass < 0 || pass >= passCount)
        {
            MORIX_LOG_ERROR("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(),
                            passCount);
            return;
        }
        firstPass = pass;
        endPass = pass + 1;
    }
    // 2. and 4. Matrices and wireframe kept; the unit projection.
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);

    // 5. The destination, when the blit must bind it.
    const RenderTexture* active = RenderTexture::GetActive(0);
    if (active != nullptr && active->GetAntiAliasing() > 1)
        SetBlitRenderTarget(destination, depthSlice, kActivateResolveStaying | ViewportActivation(flags), cubeFace);
    else if ((flags & kBlitBindDestination) != 0)
        SetBlitRenderTarget(destination, depthSlice, ViewportActivation(flags), cubeFace);

    // 6. The part of the source's storage its image fills, and whether it is upside down.
    BlitTextureRect rect;
    bool flipped = false;
    if (source != nullptr)
    {
        if (source->GetUsageMode() == kUsageKeepsPaddedSize && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            rect.width = float(source->GetDataWidth()) / float(source->GetGLWidth());
            rect.height = float(source->GetDataHeight()) / float(source->GetGLHeight());
        }
        flipped = source->GetTexelSizeY() < 0.0f;
    }

    // 8. and 10. The local values: the source and its scale-offset, the depth scale-offsets.
    const Vector4f eye(1.0f, 1.0f, 0.0f, 0.0f);
    ShaderPropertyStore local(kMemTempAlloc);
    if ((flags & kBlitSetMainTexture) != 0)
    {
        const float scaleValues[2] = {scale.x, scale.y};
        const float offsetValues[2] = {offset.x, offset.y};
        local.SetTextureWithScaleOffset(MainTexture(), source, scaleValues, offsetValues);
    }
    SetDepthScaleOffsets(local, eye);

    // 9. One quad for every pass; a single pass fills and draws it at once.
    if (endPass - firstPass == 1)
    {
        const int32_t channels = material.SetPassOfSubShader(firstPass, context, subShader, true);
        if (channels != -1)
        {
            device->SetShaderPropertiesCopied(AsPropertyBlock(local));
            DrawBlitQuadInRect(*device, static_cast<uint32_t>(channels), flipped, rect);
        }
    }
    else
    {
        DynamicGeometryChunkHandle chunk;
        if (device->FillBlitQuad(flipped, rect, chunk))
        {
            for (int32_t index = firstPass; index < endPass; ++index)
            {
                // Grab and clear passes answer -1 and draw nothing.
                const int32_t channels = material.SetPassOfSubShader(index, context, subShader, true);
                if (channels == -1)
                    continue;
                device->SetShaderPropertiesCopied(AsPropertyBlock(local));
                device->DrawBlitQuad(static_cast<uint32_t>(channels), chunk);
            }
        }
    }
    // 11. Put back what the blit changed; the destination stays bound.
    local.Clear(false);
    device->SetWireframe(wireframe);
    matrices.Restore();
}
} // namespace morix
