/*
 * Supplies the texture playables' service table with functions that take plain objects, instance
 * IDs and property name IDs, check the types behind them and forward to the graphics classes. An
 * object that is null or of the wrong type becomes a null pointer, which a function either answers
 * with an empty result or passes on. Installing copies the table in use, replaces the entries
 * implemented here and makes the copy current; removing puts the earlier table back. The
 * compositing shader setting, the matrix backup with its flag and the two table variables keep
 * their state between calls.
 */
#include "Runtime/Rendering/Playables/TexturePlayableDrawing.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// The static_cast is valid only after the type record check. Derived types pass too, so a render
// texture is accepted here as well as by AsRenderTexture.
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

// Hands out an instance ID rather than a pointer; 0 means there was no pool or the pool gave no
// texture. ReleaseTemporaryTexture takes the same ID to return the texture.
InstanceID TakeTemporaryTexture(int32_t width, int32_t height)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    RenderTexture* texture = pool != nullptr ? pool->GetWithParameters(width, height, 0, 0, kTempRequestNone, 2, 1, kRTMemorylessNone) : nullptr;
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReleaseTemporaryTexture(InstanceID texture)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    // The ID is resolved again at release, so one that no longer leads to a render texture is
    // ignored.
    RenderTexture* renderTexture = AsRenderTexture(DereferenceInstanceID(texture));
    if (pool != nullptr && renderTexture != nullptr)
        pool->Release(renderTexture);
}

// Both outputs are written even on failure, as 0, so the pointers must be valid on each call.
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
    // Called for its effect of building the properties; the returned store is not used.
    material->GetBuiltProperties();
    return true;
}

// The index counts texture properties only, from 0. The result is a property name ID that
// SetMaterialTexture accepts, or -1 once the index runs past the last texture, which lets a caller
// loop until -1.
int32_t GetMaterialTextureName(Object* object, int32_t index)
{
    Material* material = AsMaterial(object);
    if (material == nullptr || index < 0)
        return -1;
    const ShaderPropertyStore& store = material->GetBuiltProperties();
    // Properties of one kind occupy a contiguous range of the store. With textures in 5 to 8 (end
    // excluded), index 2 reads entry 7, while index 3 gives 8 and so -1.
    const int32_t at = store.GetKindBegin(kShaderPropertyTexture) + index;
    return at < store.GetKindEnd(kShaderPropertyTexture) ? store.GetNameAt(at) : -1;
}

void SetMaterialTexture(Object* object, int32_t name, Object* texture)
{
    // A null or non-texture argument still reaches the material, as a null texture.
    if (Material* material = AsMaterial(object))
        material->SetTexture(FastPropertyName::FromId(name), AsTexture(texture));
}

Object* GetActiveRenderTarget() { return RenderTexture::GetActive(0); }

void SetActiveRenderTarget(Object* target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // A target that is not a render texture is passed on as null rather than rejected.
    RenderTexture::SetActive(AsRenderTexture(target), mipLevel, cubeFace, depthSlice);
}

// Reads four floats from color, in red, green, blue, alpha order. Without a device the call does
// nothing.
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
    // Only a missing material or pass context stops the blit; a source or destination of the wrong
    // type goes on as null. scale and offset must each hold two floats.
    if (nativeMaterial == nullptr || context == nullptr)
        return;
    // The destination is active already.
    BlitWithMaterialPass(*context, AsTexture(source), AsRenderTexture(destination), 0, *nativeMaterial, pass, BlitFlags{}, -1,
                         Vector2f(scale[0], scale[1]), Vector2f(offset[0], offset[1]));
}

// The compositing shader's built-in setting: the shader found by name, the material made of it.
BuiltinShaderSettings s_CompositingShader;

// Records the result in the shared setting as well as returning it, so a failed lookup replaces an
// ID found earlier with 0.
InstanceID LookUpShaderByName(const char* name)
{
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(name, kMemTempAlloc)) : nullptr;
    s_CompositingShader.m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    return s_CompositingShader.m_Shader;
}

// Returns 0 when the ID does not resolve to a shader or no material could be made. The flags keep
// the new material hidden and out of saved data; this function keeps no reference to it, so the
// returned ID is the caller's handle.
InstanceID CreateMaterialOfShader(InstanceID shaderID)
{
    Shader* shader = PPtr<Shader>::FromInstanceID(shaderID).Get();
    Material* material = shader != nullptr ? Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved) : nullptr;
    return material != nullptr ? material->GetInstanceID() : 0;
}

Object* GetMaterialShader(Object* object)
{
    const Material* material = AsMaterial(object);
    return material != nullptr ? material->GetShaderOrError() : nullptr;
}

// A shader object alone is not enough: it must have a runtime form with at least one sub-shader.
bool HasCompiledShader(Object* object)
{
    const Shader* shader = object != nullptr && object->IsDerivedFrom(Shader::GetStaticTypeRecord()) ? static_cast<Shader*>(object) : nullptr;
    return shader != nullptr && shader->GetRuntime() != nullptr && shader->GetRuntime()->GetSubShaderCount() > 0;
}

void SetMaterialFloat(Object* object, int32_t name, float value)
{
    if (Material* material = AsMaterial(object))
        material->SetFloat(FastPropertyName::FromId(name), value);
}

// There is a single backup, so begin and end calls must alternate; a nested begin would overwrite
// the matrices saved by the outer one.
GfxDeviceMatrixBackup s_MatrixBackup;
bool s_MatricesSaved = false;

void BeginUnitOrthoProjection(float nearPlane, float farPlane)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Saved before the load below replaces the device's matrices; the flag tells
    // EndUnitOrthoProjection that there is something to restore.
    s_MatrixBackup.Save(*device);
    s_MatricesSaved = true;
    LoadUnitOrthoProjection(*device, nearPlane, farPlane);
}

void EndUnitOrthoProjection()
{
    // Without a preceding save, as when begin found no device, the end restores nothing. Clearing
    // the flag makes a repeated end harmless to the current matrices.
    if (s_MatricesSaved)
        s_MatrixBackup.Restore();
    s_MatricesSaved = false;
}

// Unlike BlitThroughMaterialPass, this needs a valid source and destination and skips the blit if
// either is missing.
void BlitTextureAcross(Object* source, Object* destination)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    Texture* from = AsTexture(source);
    RenderTexture* to = AsRenderTexture(destination);
    if (context != nullptr && from != nullptr && to != nullptr)
        BlitTexture(*context, from, to);
}

bool CopyTextureOfSameSize(Object* source, Object* destination)
{
    Texture* from = AsTexture(source);
    Texture* to = AsTexture(destination);
    if (from == nullptr || to == nullptr)
        return false;
    // The device copies bytes: render textures of two colour formats are not copied.
    const RenderTexture* renderFrom = AsRenderTexture(source);
    const RenderTexture* renderTo = AsRenderTexture(destination);
    // Formats are compared only when both sides are render textures; other pairs go straight to
    // CopyTexture. The check comes before the creation below, so a rejected pair does not cause a
    // surface to be created.
    if (renderFrom != nullptr && renderTo != nullptr && renderFrom->GetColorFormat() != renderTo->GetColorFormat())
    {
        MORIX_LOG_ERROR_OBJECT(from->GetInstanceID(), "Graphics.CopyTexture called with mismatching texture formats (src %i dst %i)",
                               renderFrom->GetColorFormat(), renderTo->GetColorFormat());
        return false;
    }
    // Both surfaces must exist for the device to copy between them.
    if (renderFrom != nullptr && !renderFrom->IsCreated())
        const_cast<RenderTexture*>(renderFrom)->Create();
    if (renderTo != nullptr && !renderTo->IsCreated())
        const_cast<RenderTexture*>(renderTo)->Create();
    return CopyTexture(from, to);
}

void ClearTarget(Object* target) { ClearRenderTexture(AsRenderTexture(target)); }

Object* GetCameraTargetTexture(Object* object)
{
    const Camera* camera = object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
    return camera != nullptr ? camera->GetTargetTexture() : nullptr;
}

// The address of this table also marks whether this file's services are the current ones, so it
// has to be static.
TexturePlayableServices s_Services;
const TexturePlayableServices* s_PreviousServices = nullptr;
} // namespace

void InstallTexturePlayableDrawing()
{
    const TexturePlayableServices* current = GetTexturePlayableServices();
    // A second install would otherwise record this table as its own predecessor, and removal could
    // not bring back the earlier one.
    if (current == &s_Services)
        return;
    s_PreviousServices = current;
    // Starting from a copy keeps any entry not assigned below working as it did in the earlier
    // table.
    s_Services = current != nullptr ? *current : TexturePlayableServices{};
    s_Services.lookUpShaderByName = &LookUpShaderByName;
    s_Services.createMaterialOfShader = &CreateMaterialOfShader;
    s_Services.getMaterialShader = &GetMaterialShader;
    s_Services.hasCompiledShader = &HasCompiledShader;
    s_Services.takeTemporaryTexture = &TakeTemporaryTexture;
    s_Services.releaseTemporaryTexture = &ReleaseTemporaryTexture;
    s_Services.getTextureSize = &GetTextureSize;
    s_Services.buildMaterialProperties = &BuildMaterialProperties;
    s_Services.getMaterialTextureName = &GetMaterialTextureName;
    s_Services.setMaterialTexture = &SetMaterialTexture;
    s_Services.setMaterialFloat = &SetMaterialFloat;
    s_Services.getActiveRenderTarget = &GetActiveRenderTarget;
    s_Services.setActiveRenderTarget = &SetActiveRenderTarget;
    s_Services.clearActiveRenderTarget = &ClearActiveRenderTarget;
    s_Services.beginUnitOrthoProjection = &BeginUnitOrthoProjection;
    s_Services.endUnitOrthoProjection = &EndUnitOrthoProjection;
    s_Services.blitWithMaterialPass = &BlitThroughMaterialPass;
    s_Services.blitTexture = &BlitTextureAcross;
    s_Services.copyTexture = &CopyTextureOfSameSize;
    s_Services.clearRenderTexture = &ClearTarget;
    s_Services.getCameraTargetTexture = &GetCameraTargetTexture;
    SetTexturePlayableServices(&s_Services);
}

void RemoveTexturePlayableDrawing()
{
    // A table that someone else has installed since then is left in place.
    if (GetTexturePlayableServices() == &s_Services)
        SetTexturePlayableServices(s_PreviousServices);
    s_PreviousServices = nullptr;
}
} // namespace morix
