#include "Runtime/Rendering/Camera/Blit.h"

#include <array>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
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
bool KeepsDepthSlice(TextureDimension dimension)
{
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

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
        store.SetVector(name, eye, kShaderPropertyFlagsNone);
}
// The part of the eye textures eye 0 takes, from the active XR device; the whole texture
// without one.
Vector4f EyeScaleOffset()
{
    Vector4f eye(1.0f, 1.0f, 0.0f, 0.0f);
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    if (device != nullptr && device->GetEyeTextureScaleOffset != nullptr)
        device->GetEyeTextureScaleOffset(eye);
    return eye;
}

// Every scale-offset companion of the material's textures takes the eye's scale-offset, but the
// one of a texture the blit set itself: that one is the caller's.
void SetMaterialScaleOffsets(ShaderPropertyStore& store, Material& material, const Vector4f& eye, int32_t skippedTexture)
{
    const ShaderPropertyStore& properties = material.GetBuiltProperties();
    const int32_t vectors = properties.GetKindBegin(kShaderPropertyVector);
    const int32_t vectorCount = properties.GetKindEnd(kShaderPropertyVector) - vectors;
    for (int32_t i = properties.GetKindBegin(kShaderPropertyTexture); i < properties.GetKindEnd(kShaderPropertyTexture); ++i)
    {
        if (properties.GetNameAt(i) == skippedTexture)
            continue;
        const int32_t companion = properties.GetTextureValueAtOffset(properties.GetValueOffsetAt(i)).companionIndices[kTextureCompanionScaleOffset];
        if (companion >= 0 && companion < vectorCount)
            store.SetVector(properties.GetNameAt(vectors + companion), eye, kShaderPropertyFlagsNone);
    }
}

// A two-eye destination switches the device to one of the single-pass stereo modes: two or
// more slices draw both eyes at once by instancing, one slice side by side. The keyword of the
// mode the device was in gives way to the new one's, and the device's stereo values are saved.
// Anything else leaves stereo off. Neither the mode, its keyword nor the stereo values are put
// back afterwards: the next draw that cares sets its own.
// Answers the mode switched to.
SinglePassStereoMode SetupBlitStereo(GfxDevice& device, ShaderKeywordSet& keywords, const RenderTexture* destination)
{
    if (destination != nullptr && destination->GetVRUsage() == 2)
    {
        const SinglePassStereoMode mode = destination->GetVolumeDepth() >= 2 ? kSinglePassStereoInstancing : kSinglePassStereoSideBySide;
        switch (device.GetSinglePassStereo())
        {
            case kSinglePassStereoSideBySide: keywords.Disable(kShaderKeywordSinglePassStereo); break;
            case kSinglePassStereoInstancing: keywords.Disable(kShaderKeywordStereoInstancingOn); break;
            case kSinglePassStereoMultiview: keywords.Disable(kShaderKeywordStereoMultiviewOn); break;
            default: break;
        }
        keywords.Enable(mode == kSinglePassStereoSideBySide ? kShaderKeywordSinglePassStereo : kShaderKeywordStereoInstancingOn);
        // Kept for whoever puts them back; the blit itself does not.
        device.SaveStereoMatrices();
        device.SetSinglePassStereo(mode);
        return mode;
    }
    if (device.GetSinglePassStereo() != kSinglePassStereoNone)
        device.SetSinglePassStereo(kSinglePassStereoNone);
    return kSinglePassStereoNone;
}

// Set-active flag 2 when the target active before the blit is multisampled.
RenderTextureActivationFlags ActiveTargetActivation()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1 ? kActivateResolveStaying : kActivateNone;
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
    // 2. to 4. Matrices and wireframe kept; stereo for a two-eye destination; the unit projection.
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    ShaderKeywordSet& keywords = context.keywords;
    const SinglePassStereoMode stereoMode = SetupBlitStereo(*device, keywords, destination);
    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);

    // 5. The destination, when the blit must bind it.
    SetBlitRenderTargetIfNeeded(destination, depthSlice, flags, cubeFace);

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

    // 7. The material's keywords join the set for the blit's passes.
    ShaderKeywordSet savedKeywords = keywords;
    const ShaderKeywordSet materialKeywords = material.GetShaderKeywordSet();
    for (int word = 0; word < 4; ++word)
        keywords.SetWord(word, keywords.GetWord(word) | materialKeywords.GetWord(word));

    // 8. and 10. The local values: the source and its scale-offset (within the eye's part of a
    // stereo source), the material's and the depth textures' scale-offsets the eye's.
    const Vector4f eye = EyeScaleOffset();
    ShaderPropertyStore local(kMemTempAlloc);
    const bool setsMainTexture = (flags & kBlitSetMainTexture) != 0;
    if (setsMainTexture)
    {
        const bool stereoSource = source != nullptr && source->GetVRUsage() != 0;
        const float scaleValues[2] = {stereoSource ? scale.x * eye.x : scale.x, stereoSource ? scale.y * eye.y : scale.y};
        const float offsetValues[2] = {stereoSource ? offset.x * eye.x + eye.z : offset.x, stereoSource ? offset.y * eye.y + eye.w : offset.y};
        local.SetTextureWithScaleOffset(MainTexture(), source, scaleValues, offsetValues);
    }
    SetMaterialScaleOffsets(local, material, eye, setsMainTexture ? MainTexture().texture : -1);
    SetDepthScaleOffsets(local, eye);

    // 9. One quad for every pass; a single pass fills and draws it at once. Side by side draws
    // every pass once per eye.
    const int32_t rounds = stereoMode == kSinglePassStereoSideBySide ? 2 : 1;
    for (int32_t round = 0; round < rounds; ++round)
    {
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
            if (FillBlitQuad(*device, flipped, rect, chunk))
            {
                for (int32_t index = firstPass; index < endPass; ++index)
                {
                    // Grab and clear passes answer -1 and draw nothing.
                    const int32_t channels = material.SetPassOfSubShader(index, context, subShader, true);
                    if (channels == -1)
                        continue;
                    device->SetShaderPropertiesCopied(AsPropertyBlock(local));
                    DrawBlitQuad(*device, static_cast<uint32_t>(channels), chunk);
                }
            }
        }
    }
    // 11. Put back what the blit changed; the destination stays bound.
    local.Clear(false);
    keywords = savedKeywords;
    device->SetWireframe(wireframe);
    matrices.Restore();
}
} // namespace morix

namespace morix
{
void SetBlitRenderTargetIfNeeded(RenderTexture* destination, int32_t depthSlice, BlitFlags flags, int32_t cubeFace)
{
    const RenderTextureActivationFlags activation = ActiveTargetActivation();
    if (activation != kActivateNone)
    {
        SetBlitRenderTarget(destination, depthSlice, activation | ViewportActivation(flags), cubeFace);
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    const bool randomWrite = device != nullptr && device->HasRandomWriteTargets();
    if (HasAnyFlag(flags, kBlitBindDestination) || randomWrite)
        SetBlitRenderTarget(destination, depthSlice, ViewportActivation(flags), cubeFace);
}

void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                  int32_t tapCount, const Vector2f* taps, int32_t cubeFace)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // 1. Always bound.
    SetBlitRenderTarget(destination, depthSlice, ActiveTargetActivation(), cubeFace);

    // 2. The source as "_MainTex" when the material reads one; texel steps and orientation.
    const FastPropertyName mainTexture = FastPropertyName::FromId(MainTexture().texture);
    ShaderPropertyStore local(kMemTempAlloc);
    const bool setsMainTexture = source != nullptr && material.HasProperty(mainTexture);
    if (setsMainTexture)
        local.SetTexture(MainTexture(), source);
    const float stepX = source != nullptr && source->GetDataWidth() > 0 ? 1.0f / float(source->GetDataWidth()) : 0.0f;
    const float stepY = source != nullptr && source->GetDataHeight() > 0 ? 1.0f / float(source->GetDataHeight()) : 0.0f;
    const bool flipped = source != nullptr && source->GetTexelSizeY() < 0.0f;
    const float bottomV = flipped ? 1.0f : 0.0f;
    const float topV = flipped ? 0.0f : 1.0f;
    // Subtracted in v when the source is upside down.
    const float vSign = flipped ? -1.0f : 1.0f;

    // 3. Matrices; stereo; the unit projection. Any two-eye destination draws both eyes.
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    const SinglePassStereoMode stereoMode = SetupBlitStereo(*device, context.keywords, destination);
    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);
    const int32_t rounds = stereoMode != kSinglePassStereoNone ? 2 : 1;

    // 4. and 5. The material's store built; the eye's scale-offset for the sampled textures, the
    // source's only when it is a stereo one.
    material.GetBuiltProperties();
    const Vector4f eye = EyeScaleOffset();
    if (setsMainTexture)
    {
        const Vector4f main = source->GetVRUsage() != 0 ? eye : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        const float scale[2] = {main.x, main.y};
        const float offset[2] = {main.z, main.w};
        local.SetTextureWithScaleOffset(MainTexture(), source, scale, offset);
    }
    SetMaterialScaleOffsets(local, material, eye, setsMainTexture ? MainTexture().texture : -1);
    SetDepthScaleOffsets(local, eye);

    static const FastPropertyName blurOffsets("_BlurOffsets");
    const int32_t subShader = material.GetShader() != nullptr ? material.GetShader()->GetActiveSubShaderIndex() : 0;
    const int32_t passCount = material.GetPassCount();
    // The corners (0, 0), (0, 1), (1, 1), (1, 0); v from the bottom or top edge.
    const float cornersX[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float cornersY[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (int32_t round = 0; round < rounds; ++round)
    {
        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            // 6. The first tap and the bottom v stay on the material for the shader to read.
            const Vector2f first = tapCount > 0 && taps != nullptr ? taps[0] : Vector2f(0.0f, 0.0f);
            material.SetColor(blurOffsets, ColorRGBA(first.x, first.y, 0.0f, bottomV));
            const int32_t channels = material.SetPassOfSubShader(pass, context, subShader, true);
            if (channels == -1)
                continue;
            device->SetShaderPropertiesCopied(AsPropertyBlock(local));
            device->ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
            for (int corner = 0; corner < 4; ++corner)
            {
                for (int32_t tap = 0; taps != nullptr && tap < tapCount; ++tap)
                {
                    const float v = cornersY[corner] != 0.0f ? topV : bottomV;
                    device->ImmediateTexCoord(tap, cornersX[corner] + taps[tap].x * stepX, v + vSign * taps[tap].y * stepY, 0.0f);
                }
                device->ImmediateVertex(cornersX[corner], cornersY[corner], 0.1f);
            }
            device->ImmediateEnd();
        }
    }
    // 7. The material keeps no reference to the source.
    if (setsMainTexture)
        material.SetTexture(mainTexture, nullptr);
    matrices.Restore();
    local.Clear(false);
}
} // namespace morix
