// The materials the engine makes for itself, and the Material class's registration (whose
// class callbacks make and forget them).
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"

namespace morix
{
namespace
{
// Kept by instance ID, so a material destroyed behind our back reads as absent.
PPtr<Material> s_DefaultInternalMaterial;
PPtr<Material> s_StandardDefaultMaterial;
PPtr<Material> s_StencilWriteMaterial;

// Returns the cached material while its object lives and otherwise makes and caches a new one, so
// a destroyed material is replaced on the next call. Gives null, and caches nothing, when neither
// the named shader nor the error shader can be had.
Material* MakeShaderMaterial(PPtr<Material>& cache, const char* shaderName)
{
    if (Material* material = cache.Get())
        return material;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = ScriptMapperInstance())
        shader = mapper->LookUpShaderByName(String(shaderName));
    // Covers both an absent ScriptMapper and a name it does not find.
    if (shader == nullptr)
        shader = LoadErrorShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    cache = material;
    return material;
}

// Runs as the engineInitializedGraphics callback; a repeat call while the material lives does
// nothing.
void CreateDefaultInternalMaterial()
{
    if (s_DefaultInternalMaterial.Get() != nullptr)
        return;
    // No shader is set on this one, so the build inside NewMaterialObject falls back to the error
    // shader.
    Material* material = Material::NewMaterialObject(kAwakeModeClone, kMemBaseObject);
    if (material == nullptr)
        return;
    material->SetHideFlags(kHideFlagsHiddenAndNotSaved);
    s_DefaultInternalMaterial = material;
}

} // namespace

void Material::InitializeClass()
{
    // The list refuses a registration when full, and says so itself.
    GetEngineCallbacks().engineInitializedGraphics.Register(&CreateDefaultInternalMaterial);
}

void Material::CleanupClass()
{
    GetEngineCallbacks().engineInitializedGraphics.Unregister(&CreateDefaultInternalMaterial);
    // Only the references are dropped here; the material objects are not destroyed.
    s_DefaultInternalMaterial = PPtr<Material>();
    s_StandardDefaultMaterial = PPtr<Material>();
    s_StencilWriteMaterial = PPtr<Material>();
}

Material* GetStandardDefaultMaterial() { return MakeShaderMaterial(s_StandardDefaultMaterial, "Standard"); }

Material* GetStencilWriteMaterial() { return MakeShaderMaterial(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite"); }

namespace
{
// Installed by the rendering layer, which reaches the pipeline asset.
constinit RenderPipelineDefaultMaterialQuery s_PipelineDefaultQuery = nullptr;
} // namespace

void SetRenderPipelineDefaultMaterialQuery(RenderPipelineDefaultMaterialQuery query) { s_PipelineDefaultQuery = query; }

// Null until a query is installed, which sends GetDefaultMaterial on to the Standard material.
Material* GetRenderPipelineDefaultMaterial(DefaultMaterialKind kind) { return s_PipelineDefaultQuery != nullptr ? s_PipelineDefaultQuery(kind) : nullptr; }

// The pipeline's own default wins; the Standard material is made only when the pipeline gives
// none.
Material* Material::GetDefaultMaterial()
{
    if (Material* material = GetRenderPipelineDefaultMaterial(kDefaultMaterialStandard))
        return material;
    return GetStandardDefaultMaterial();
}

// Never creates: null before the graphics callback has run, after CleanupClass, and once the
// material is destroyed.
Material* DefaultInternalMaterial() { return s_DefaultInternalMaterial.Get(); }

void RegisterClass_Material()
{
    RegisterClass<Material>({.className = "Material",
                             .classID = Material::kClassID,
                             .base = &NamedObject::s_TypeRecord,
                             .initializeClass = &Material::InitializeClass,
                             .cleanupClass = &Material::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(Material);
} // namespace morix
