#include "Runtime/Rendering/Playables/TexturePlayableDrawing.h"

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/Rendering/Camera/Blit.h"

namespace morix
{
namespace
{
Texture* AsTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(Texture::GetStaticTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}
RenderTexture* AsRenderTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()) ? static_cast<RenderTexture*>(object)
                                                                                            : nullptr;
}
Material* AsMaterial(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

InstanceID TakeTemporaryTexture(int32_t width, int32_t height)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    RenderTexture* texture = pool != nullptr ? pool->GetWithParameters(width, height, 0, 0, kTempRequestNone, 2, 1, kRTMemorylessNone) : nullptr;
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReleaseTemporaryTexture(InstanceID texture)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    RenderTexture* renderTexture = AsRenderTexture(DereferenceInstanceID(texture));
    if (pool != nullptr && renderTexture != nullptr)
        pool->Release(renderTexture);
}

bool GetTextureSize(Object* object, int32_t* width, int32_t* height)
{
    const Texture* texture = AsTexture(object);
    *width = texture != nullptr ? texture->GetDataWidth() : 0;
    *height = texture != nullptr ? texture->GetDataHeight() : 0;
    return texture != nullptr;
}

bool BuildMaterialProperties(Object* object)
{
    Material* material = AsMaterial(object);
    if (material == nullptr)
        return false;
    material->GetBuiltProperties();
    return true;
}

int32_t GetMaterialTextureName(Object* object, int32_t index)
{
    Material* material = AsMaterial(object);
    if (material == nullptr || index < 0)
        return -1;
    const ShaderPropertyStore& store = material->GetBuiltProperties();
    const int32_t at = store.GetKindBegin(kShaderPropertyTexture) + index;
    return at < store.GetKindEnd(kShaderPropertyTexture) ? store.GetNameAt(at) : -1;
}

void SetMaterialTexture(Object* object, int32_t name, Object* texture)
{
    if (Material* material = AsMaterial(object))
        material->SetTexture(FastPropertyName::FromId(name), AsTexture(texture));
}

Object* GetActiveRenderTarget() { return RenderTexture::GetActive(0); }

void SetActiveRenderTarget(Object* target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    RenderTexture::SetActive(AsRenderTexture(target), mipLevel, cubeFace, depthSlice);
}

void ClearActiveRenderTarget(const float color[4], float depth, uint32_t stencil)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->Clear(kGfxClearAll, ColorRGBA(color[0], color[1], color[2], color[3]), depth, stencil);
}

void BlitThroughMaterialPass(Object* source, Object* destination, Object* material, int32_t pass, const float scale[2],
                             const float offset[2])
{
    Material* nativeMaterial = AsMaterial(material);
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (nativeMaterial == nullptr || context == nullptr)
        return;
    // The destination is active already.
    BlitWithMaterialPass(*context, AsTexture(source), AsRenderTexture(destination), 0, *nativeMaterial, pass, BlitFlags{}, -1,
                         Vector2f(scale[0], scale[1]), Vector2f(offset[0], offset[1]));
}

TexturePlayableServices s_Services;
const TexturePlayableServices* s_PreviousServices = nullptr;
} // namespace

void InstallTexturePlayableDrawing()
{
    const TexturePlayableServices* current = GetTexturePlayableServices();
    if (current == &s_Services)
        return;
    s_PreviousServices = current;
    s_Services = current != nullptr ? *current : TexturePlayableServices{};
    s_Services.takeTemporaryTexture = &TakeTemporaryTexture;
    s_Services.releaseTemporaryTexture = &ReleaseTemporaryTexture;
    s_Services.getTextureSize = &GetTextureSize;
    s_Services.buildMaterialProperties = &BuildMaterialProperties;
    s_Services.getMaterialTextureName = &GetMaterialTextureName;
    s_Services.setMaterialTexture = &SetMaterialTexture;
    s_Services.getActiveRenderTarget = &GetActiveRenderTarget;
    s_Services.setActiveRenderTarget = &SetActiveRenderTarget;
    s_Services.clearActiveRenderTarget = &ClearActiveRenderTarget;
    s_Services.blitWithMaterialPass = &BlitThroughMaterialPass;
    SetTexturePlayableServices(&s_Services);
}

void RemoveTexturePlayableDrawing()
{
    if (GetTexturePlayableServices() == &s_Services)
        SetTexturePlayableServices(s_PreviousServices);
    s_PreviousServices = nullptr;
}
} // namespace morix
