/*
 * Supplies the splash screen with background textures and draws its quads in immediate mode, all
 * reached through one constant table of function pointers. Textures leave here as untyped pointers
 * to the Texture base and come back the same way in the quad function. That function fetches the
 * shared material, binds the texture, sets the shader pass and emits four corners. The only state
 * kept is the material's instance ID, which the release function resets.
 */
#include "Player/SplashScreenResources.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Player/SplashScreen.h"

namespace morix
{
namespace
{
constexpr const char kSplashShaderName[] = "Hidden/Internal-GUITexture";

// The splash material, made once from its shader; kept by instance ID so that a material
// destroyed with the scene's objects is made again, not used after it is gone.
constinit InstanceID s_PlayerSplashMaterial = 0;

Material* SplashMaterial()
{
    // The stored ID is resolved again on each call. ID 0 or a destroyed material gives null here,
    // and the code below then makes a new one.
    if (Material* existing = PPtr<Material>::FromInstanceID(s_PlayerSplashMaterial).Get())
        return existing;
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(kSplashShaderName, kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    // A failed creation stores 0, so the next quad tries again.
    s_PlayerSplashMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Logos are sprites, which this build does not have.
bool NoEngineLogo(SplashImage&) { return false; }
bool IsNotEngineLogo(const ObjectIDReference&) { return false; }
bool NoSprite(const ObjectIDReference&, SplashImage&) { return false; }

bool BackgroundTexture(const ObjectIDReference& reference, SplashImage& image)
{
    // Instance ID 0 means no texture is set, which is answered as false like one that cannot be
    // resolved.
    Texture2D* texture = reference.instanceID != 0 ? PPtr<Texture2D>::FromInstanceID(reference.instanceID).Get() : nullptr;
    if (texture == nullptr)
        return false;
    // The cast to Texture comes before the type is erased, because DrawSplashQuad casts the
    // pointer back to Texture, not to Texture2D.
    image.texture = static_cast<const Texture*>(texture);
    image.uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // Both sizes become float before the division: 1920 by 1080 gives about 1.78, where integers
    // would give 1. A height of 0 gives 1 instead of dividing by zero.
    image.aspect = texture->GetDataHeight() > 0 ? float(texture->GetDataWidth()) / float(texture->GetDataHeight()) : 1.0f;
    return true;
}

const void* WhiteTexture() { return static_cast<const Texture*>(BuiltinWhiteTexture()); }

void DrawSplashQuad(const void* texture, const Rectf& rectangle, const ColorRGBA& color, const Rectf& uv)
{
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    Material* material = SplashMaterial();
    if (device == nullptr || context == nullptr || material == nullptr)
        return;
    material->SetTexture(FastPropertyName("_MainTex"), const_cast<Texture*>(static_cast<const Texture*>(texture)));
    Shader* shader = material->GetShader();
    // The pass must be set before the quad begins, since its channel mask tells ImmediateBegin
    // which vertex inputs to feed. An answer of -1 means no pass was set, and nothing is drawn.
    const int32_t channels = material->SetPassOfSubShader(0, *context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, true);
    if (channels == -1)
        return;
    device->ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
    // Callers pass the full colour and the halving happens only here, alpha included: an alpha of
    // 1 is sent as 0.5.
    device->ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    const float left = rectangle.x, right = rectangle.x + rectangle.width;
    const float bottom = rectangle.y, top = rectangle.y + rectangle.height;
    const float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    // The texture coordinate is set before its vertex, which takes the current one. The corners
    // run bottom left, top left, top right, bottom right; another order would cross or flip the
    // quad.
    device->ImmediateTexCoordAll(u0, v0, 0.0f);
    device->ImmediateVertex(left, bottom, 0.0f);
    device->ImmediateTexCoordAll(u0, v1, 0.0f);
    device->ImmediateVertex(left, top, 0.0f);
    device->ImmediateTexCoordAll(u1, v1, 0.0f);
    device->ImmediateVertex(right, top, 0.0f);
    device->ImmediateTexCoordAll(u1, v0, 0.0f);
    device->ImmediateVertex(right, bottom, 0.0f);
    device->ImmediateEnd();
}

const SplashScreenResources s_PlayerSplashResources{&NoEngineLogo,      &IsNotEngineLogo, &NoSprite,
                                                    &BackgroundTexture, &WhiteTexture,    &DrawSplashQuad};
} // namespace

const SplashScreenResources& GetPlayerSplashScreenResources() { return s_PlayerSplashResources; }

// Only the ID is forgotten and the material itself is not destroyed. A quad drawn afterwards would
// create a new one.
void ReleaseSplashScreenResources() { s_PlayerSplashMaterial = 0; }
} // namespace morix
