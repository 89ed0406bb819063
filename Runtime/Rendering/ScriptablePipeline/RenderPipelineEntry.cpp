/*
 * Connects the engine's rendering to a pipeline asset driven from script, through a hook table
 * installed at run time. The asset is resolved from the graphics settings anew on each use, so a
 * changed setting counts from the next call. A render call makes a context, ensures the blit
 * material, hands the cameras to the script loop and then clears the draws cached for cameras.
 * Default materials and the default shader come from methods called on the asset by name, and
 * these queries give null while the runtime isn't running. The hook table and the blit material's
 * ID are the shared state.
 */
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptablePipelineScriptingHooks*> s_Hooks;
// Kept as an ID, not a pointer, so a destroyed material resolves to null and can be made again.
constinit InstanceID s_BlitMaterial = 0;

// Indexed by DefaultMaterialKind, so the order must follow that enum; the assertion further down
// compares only the counts.
constexpr const char* kDefaultMaterialMethods[] = {
    "GetDefaultMaterial",         "GetDefaultParticleMaterial",   "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial",  "GetDefaultUIMaterial",         "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial",
};

bool RuntimeRunning()
{
    const ScriptablePipelineScriptingHooks* hooks = s_Hooks.Get();
    return hooks != nullptr && hooks->isRuntimeRunning != nullptr && hooks->isRuntimeRunning();
}

Object* ResolvePipelineAsset()
{
    GraphicsSettings* settings = GetLoadedGraphicsSettings();
    const InstanceID id = settings != nullptr ? settings->GetRenderPipeline() : 0;
    if (id == 0)
        return nullptr;
    // An asset made at run time (a negative ID) is only ever in memory; a stored one may load.
    Object* inMemory = DereferenceInstanceID(id);
    return inMemory != nullptr ? inMemory : LoadObjectByInstanceID(id);
}

Object* CallAssetMethod(const char* method)
{
    const ScriptablePipelineScriptingHooks* hooks = s_Hooks.Get();
    // RuntimeRunning is true only with a hook table set, which is why hooks can be dereferenced
    // after it without a null test.
    if (!RuntimeRunning() || hooks->callAssetMethod == nullptr)
        return nullptr;
    Object* asset = ResolvePipelineAsset();
    return asset != nullptr ? hooks->callAssetMethod(*asset, method) : nullptr;
}
} // namespace

void SetScriptablePipelineScriptingHooks(const ScriptablePipelineScriptingHooks* hooks)
{
    s_Hooks.Set(hooks);
    // The query is installed and removed along with the hooks, so it doesn't outlast them.
    SetRenderPipelineDefaultMaterialQuery(hooks != nullptr ? &GetRenderPipelineAssetDefaultMaterial : nullptr);
}

const ScriptablePipelineScriptingHooks* GetScriptablePipelineScriptingHooks() { return s_Hooks.Get(); }

bool IsScriptablePipelineActive() { return RuntimeRunning() && ResolvePipelineAsset() != nullptr; }

Material* GetScriptablePipelineBlitMaterial()
{
    Object* object = s_BlitMaterial != 0 ? DereferenceInstanceID(s_BlitMaterial) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

void EnsureScriptablePipelineBlitMaterial()
{
    if (GetScriptablePipelineBlitMaterial() != nullptr)
        return;
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String("Hidden/BlitCopyWithDepth", kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("%s", "Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    // A failed creation stores 0, so the next call tries again.
    s_BlitMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

void RenderCamerasWithPipeline(Camera* const* cameras, size_t count, const ScriptableCullCallback& callback)
{
    {
        ScriptableRenderContext context;
        EnsureScriptablePipelineBlitMaterial();
        const ScriptablePipelineScriptingHooks* hooks = s_Hooks.Get();
        // The cameras' cached draws are cleared below even when this loop is not run.
        if (RuntimeRunning() && hooks->doRenderLoop != nullptr)
        {
            Object* asset = ResolvePipelineAsset();
            context.SetCullCallback(callback);
            hooks->doRenderLoop(asset, cameras, count, context);
        }
        // Draws queued for cameras by immediate draw calls go to one pipeline run at most.
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
    }
}

Material* GetRenderPipelineAssetDefaultMaterial(DefaultMaterialKind kind)
{
    static_assert(sizeof(kDefaultMaterialMethods) / sizeof(kDefaultMaterialMethods[0]) == kDefaultMaterialKindCount);
    // Rejects values outside the table before they are used as an index.
    if (kind < 0 || kind >= kDefaultMaterialKindCount)
        return nullptr;
    Object* object = CallAssetMethod(kDefaultMaterialMethods[kind]);
    // The object comes from script, so its type is checked before the cast; an object of another
    // class gives null.
    return object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

Shader* GetRenderPipelineAssetDefaultShader()
{
    Object* object = CallAssetMethod("GetDefaultShader");
    return object != nullptr && object->IsDerivedFrom(Shader::GetStaticTypeRecord()) ? static_cast<Shader*>(object) : nullptr;
}
} // namespace morix
