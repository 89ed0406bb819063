/*
 * Clipping is done by sampling a small alpha texture instead of cutting geometry, and this code
 * makes that texture and the matrix leading into it. EnsureGUIClipTexture builds the texture once
 * and binds it globally, while SetGUIClipTextureRect turns each new clip rect into a matrix on the
 * current device. The texture stays the same for every rect; only the matrix changes.
 */
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
namespace
{
Rectf s_ClipTextureRect(0.0f, 0.0f, 1.0f, 1.0f);
// An instance ID and not a pointer: if the texture is destroyed elsewhere, the lookup gives null
// and the next request builds a new one.
InstanceID s_ClipTexture = 0;

constexpr int32_t kClipTextureSize = 16;
constexpr HideFlags kClipTextureHideFlags = static_cast<HideFlags>(125);
} // namespace

Texture2D* EnsureGUIClipTexture()
{
    if (Texture2D* existing = PPtr<Texture2D>::FromInstanceID(s_ClipTexture).Get())
        return existing;
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kAwakeModeClone);
    texture->SetHideFlags(kClipTextureHideFlags);
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0))
    {
        // The half-made object is deleted and its ID never recorded, so the next call tries again.
        Object::Delete(texture);
        return nullptr;
    }
    texture->SetColorSpaceMode(kTexColorSpaceLinear);
    texture->SetName("MorixGUIClip");
    for (int32_t y = 0; y < kClipTextureSize; ++y)
        for (int32_t x = 0; x < kClipTextureSize; ++x)
        {
            const bool border = x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
            texture->SetPixel(0, x, y, ColorRGBA(1.0f, 1.0f, 1.0f, border ? 0.0f : 1.0f));
        }
    texture->UpdateImageDataKeepMips();
    s_ClipTexture = texture->GetInstanceID();
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    if (ShaderPassContext* context = GetGlobalShaderPassContext())
        context->properties.SetTexture(TexturePropertyIds(ShaderPropertyNameToID("_GUIClipTexture")), texture);
    return texture;
}

void ForgetGUIClipTexture() { s_ClipTexture = 0; }

Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect)
{
    // An empty rect takes a huge finite scale rather than an infinite one: the shaders compute
    // scale * p + translation per vertex, and infinities there give inf - inf, which GPUs
    // interpolate into stray inside samples; a finite scale still maps every point off the
    // rect far outside the texture.
    constexpr float kEmptyScale = 1.0e30f;
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : kEmptyScale;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : kEmptyScale;
    Matrix4x4f matrix = Matrix4x4f::Identity();
    matrix.Get(0, 0) = sx;
    matrix.Get(1, 1) = sy;
    // With this 0 and the 1 in the last column, the third output is 1 whatever the input depth.
    matrix.Get(2, 2) = 0.0f;
    // 0.875 is 14/16 and 0.0625 is 1/16, one border texel. For x = 100 and width = 200, sx is
    // 0.004375 and this term is -0.375, so 100 maps to 0.0625 and 300 to 0.9375, the two edges of
    // the inner texels.
    matrix.Get(0, 3) = 0.0625f - rect.x * sx;
    matrix.Get(1, 3) = 0.0625f - rect.y * sy;
    matrix.Get(2, 3) = 1.0f;
    return matrix;
}

void SetGUIClipTextureRect(const Rectf& rect)
{
    // Recorded even when there is no device to take the matrix.
    s_ClipTextureRect = rect;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->GetBuiltinParamValues().GetWritableMatrix(kShaderMatGUIClipTexture) = MakeGUIClipTextureMatrix(rect);
}

const Rectf& GetGUIClipTextureRect() { return s_ClipTextureRect; }
} // namespace morix
