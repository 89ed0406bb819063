/*
 * Supplies the two default UI materials through one shared routine, which each getter calls with
 * its own constant record of names and its own cache. The routine stops at the first source that
 * yields a material, so the shader search runs only on a call that has to build one. The caches
 * are plain statics with no lock.
 */
#include "Modules/UI/Rendering/UIMaterials.h"

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"

namespace morix
{
namespace
{
struct UIMaterialKind
{
    DefaultMaterialKind pipelineKind;
    const char* shaderName;
    const char* resourceName;
    const char* materialName;
};

constexpr UIMaterialKind kDefaultUI{kDefaultMaterialUI, "UI/Default", "UI-Default.shader", "Default UI Material"};
constexpr UIMaterialKind kDefaultUIETC1{kDefaultMaterialUIETC1Supported, "UI/DefaultETC1", "UI-DefaultETC1.shader",
                                        "ETC1 Supported UI Material"};

PPtr<Material> s_DefaultMaterial;
PPtr<Material> s_DefaultETC1Material;

Shader* FindUIShader(const UIMaterialKind& kind)
{
    const String name(kind.shaderName, kMemTempAlloc);
    if (ScriptMapper* mapper = ScriptMapperInstance())
        if (Shader* shader = mapper->LookUpShaderByName(name))
            return shader;
    if (BuiltinResourceTable* table = GetBuiltinResourceTable())
        if (Object* found = table->GetResource(Shader::GetStaticTypeRecord(), String(kind.resourceName, kMemTempAlloc)))
            return static_cast<Shader*>(found);
    return LoadErrorShader();
}

// Asking the pipeline before the cache lets a pipeline that becomes active later win at once, and
// the cached material come back when that pipeline is gone.
Material* GetDefaultMaterial(const UIMaterialKind& kind, PPtr<Material>& cache)
{
    if (Material* pipeline = GetRenderPipelineDefaultMaterial(kind.pipelineKind))
        return pipeline;
    if (Material* cached = cache)
        return cached;
    Material* material = Material::CreateWithShader(FindUIShader(kind), kHideFlagsHiddenAndNotSaved);
    // A failed creation returns before the cache is written, so the next call tries again.
    if (material == nullptr)
        return nullptr;
    material->SetName(kind.materialName);
    cache = material;
    return material;
}
} // namespace

Material* GetUIDefaultMaterial() { return GetDefaultMaterial(kDefaultUI, s_DefaultMaterial); }

Material* GetUIDefaultETC1Material() { return GetDefaultMaterial(kDefaultUIETC1, s_DefaultETC1Material); }
} // namespace morix
