#pragma once
// The hand-over of cameras to a script-written render pipeline. When the graphics settings name
// a pipeline asset and the scripting runtime runs, the frame's entry gives the cameras to
// RenderCamerasWithPipeline instead of the built-in loop: it builds a ScriptableRenderContext,
// calls the managed pipeline with the asset, the cameras and the context, and tidies up.
//
// The managed calls go through the record the scripting layer installs (this layer cannot
// call it directly); without one the runtime counts as absent.
//
// Threads: main thread.

#include <cstddef>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"

namespace morix
{
class Camera;
class Material;
class Object;
class ScriptableRenderContext;
class Shader;

struct ScriptablePipelineScriptingHooks
{
    // True while the scripting runtime runs.
    bool (*isRuntimeRunning)() = nullptr;
    // Calls the managed entry with the asset (null for none), the cameras and the context;
    // managed exceptions are logged there.
    void (*doRenderLoop)(Object* asset, Camera* const* cameras, size_t count, ScriptableRenderContext& context) = nullptr;
    // The native object behind what the asset's parameterless method of that name returns;
    // null when the method is missing, throws or gives no native object.
    Object* (*callAssetMethod)(Object& asset, const char* method) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetScriptablePipelineScriptingHooks(const ScriptablePipelineScriptingHooks* hooks);
const ScriptablePipelineScriptingHooks* GetScriptablePipelineScriptingHooks();

bool IsScriptablePipelineActive();
void RenderCamerasWithPipeline(Camera* const* cameras, size_t count, const ScriptableCullCallback& callback);

// Kinds 0 to 7 of the asset's default materials; null outside them, without an asset, or when
// the asset gives none.
Material* GetRenderPipelineAssetDefaultMaterial(DefaultMaterialKind kind);
Shader* GetRenderPipelineAssetDefaultShader();

// The material that copies a colour and a depth texture to the back buffer in one draw; made
// at each context construction until its shader exists.
Material* GetScriptablePipelineBlitMaterial();
void EnsureScriptablePipelineBlitMaterial();
} // namespace morix
