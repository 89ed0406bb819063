#pragma once
// The full-screen copy service: a texture copied into a render target (or the active target)
// through a shader, one screen-filling quad per pass with the source bound as "_MainTex" and
// its scale and offset as "_MainTex_ST", under a unit orthographic projection; the matrices and
// the wireframe setting are put back afterwards, the destination stays bound.
//
//     BlitTexture(context, source, destination);                    // "Hidden/BlitCopy"
//     BlitWithMaterialPass(context, source, destination, material, -1);   // every pass
//
// The built-in blit materials are made on first use from their shaders, hidden and never
// saved, and cached until clean-up. A two-eye destination switches the device to single-pass
// stereo (side by side draws every pass twice) and leaves it so. No XR device drives the eye
// scale-offset yet: it is (1, 1, 0, 0).
//
// Threads: main thread (or the thread that owns the current device).

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

namespace morix
{
class Material;
class ShaderPassContext;
class Texture;

enum BlitMaterialKind : int32_t
{
    kBlitMaterialCopy = 0,
    kBlitMaterialTexArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialToDepth = 4,
    kBlitMaterialToDepthMSAA = 5,
    kBlitMaterialTexArraySliceToDepth = 6,
    kBlitMaterialTexArraySliceToDepthMSAA = 7,
    kBlitMaterialKindCount = 8,
};

enum BlitFlags : uint32_t
{
    // Bind the destination even when nothing else asks for it.
    kBlitBindDestination = 1,
    // "_MainTex" is the source and "_MainTex_ST" the caller's scale and offset.
    kBlitSetMainTexture = 2,
    // The binding keeps the caller's viewport.
    kBlitKeepViewport = 4,
};
MORIX_ENUM_FLAGS(BlitFlags);

// The cached material of the kind, made from its shader when first asked; null (and the error
// "Unable to blit. Shader is not yet initialized!") while the shader cannot be found.
Material* GetBlitMaterial(BlitMaterialKind kind);
// The cache forgotten (the materials are not destroyed here).
void ClearBlitMaterials();

// The blit without a material: a null source or a source equal to the destination draws
// nothing; depth sources use the depth copy.
void BlitTexture(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice = 0,
                 const Vector2f& scale = Vector2f(1.0f, 1.0f), const Vector2f& offset = Vector2f(0.0f, 0.0f), bool keepViewport = false);
// The blit through one pass of the material (-1: every pass).
void BlitWithMaterialPass(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                          int32_t pass, BlitFlags flags, int32_t cubeFace = -1, const Vector2f& scale = Vector2f(1.0f, 1.0f),
                          const Vector2f& offset = Vector2f(0.0f, 0.0f));
// The common routine: "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)"
// for a pass outside the active sub-shader, and nothing drawn.
void BlitWithShader(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                    int32_t pass, BlitFlags flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset);
// The copy through every pass of the material with one texture coordinate per tap (unit = tap
// index; taps are pixel offsets into the source). The destination is always bound. The material
// keeps "_BlurOffsets" = (first tap, 0, bottom v) and loses its "_MainTex" afterwards.
void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                  int32_t tapCount, const Vector2f* taps, int32_t cubeFace = -1);
// The binding rule of a blit: always when the target active before it is multisampled,
// otherwise when the flags ask for it or random-write targets are bound.
void SetBlitRenderTargetIfNeeded(RenderTexture* destination, int32_t depthSlice, BlitFlags flags, int32_t cubeFace);
// Binds the target (null: the back buffer) as the only colour target with its depth surface.
void SetBlitRenderTarget(RenderTexture* target, int32_t depthSlice, RenderTextureActivationFlags setActiveFlags, int32_t cubeFace);
} // namespace morix
