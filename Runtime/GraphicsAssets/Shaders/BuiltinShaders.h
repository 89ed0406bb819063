#pragma once
// The two shaders of the built-in resources that engine code reaches by name: the error shader
// ("Internal-ErrorShader.shader"), drawn wherever a shader is missing or cannot run, and the
// clear shader ("Internal-Clear.shader"), drawn when the device cannot clear a target by itself.
// Both are looked up when first asked for and kept; a missing one is asked for again at the next
// call, so callers must handle null.
//
// The error shader's runtime form becomes the shared error runtime: the one form every failed
// shader points at. From then on this unit owns it (the error shader no longer does) and
// destroys it once, at shutdown (CleanupBuiltinShaders), after which no shader may use it. A
// shared runtime stays shared when its error shader goes away early; a later error shader's
// own form remains its own.
//
// The device layer's quad clear draws with the clear shader's passes through the hooks this
// unit installs (the graphics assets layer does at start-up).
//
// Threads: main thread.

namespace morix
{
class Shader;
class ShaderRuntime;

// The error shader, asked of the built-in resources when not yet cached; null when missing.
Shader* LoadErrorShader();
// The same at engine initialisation, without a result.
void PreloadErrorShader();
Shader* GetErrorShaderIfLoaded();
// Clears the cache when it holds this shader (a shader being destroyed); the shared error
// runtime stays.
void ForgetErrorShader(const Shader* shader);
// The runtime form failed shaders share; null before an error shader with a form loaded.
ShaderRuntime* GetSharedErrorRuntime();
// The clear shader, asked of the built-in resources until found.
Shader* GetClearShader();
// Clears the clear shader's cache when it holds this shader (a shader being destroyed), so the
// cache never points at a deleted shader.
void ForgetClearShader(const Shader* shader);
// The clear shader's pass count and pass application for the device layer's quad clear; removing
// leaves hooks installed by someone else in place.
void InstallClearShaderHooks();
void RemoveClearShaderHooks();
// Engine shutdown: destroys the shared error runtime, re-arms the global maximum LOD's
// initialisation and forgets both shaders, so the next LoadErrorShader asks anew.
void CleanupBuiltinShaders();
// The first step of the clean-up only (the shared runtime destroyed, the error shader no longer
// pointing at it); returns the error shader.
Shader* DestroySharedErrorRuntime();
} // namespace morix
