#pragma once
// The two shaders of the built-in resources that engine code reaches by name: the error shader
// ("Internal-ErrorShader.shader"), drawn wherever a shader is missing or cannot run, whose
// runtime form is the one every failed shader shares; and the clear shader
// ("Internal-Clear.shader"), drawn when the device cannot clear a target by itself. Both are
// looked up when first asked for and kept; a missing one is asked for again at the next call.
//
// Threads: main thread.

namespace morix
{
class Shader;
class ShaderRuntime;

// The error shader, loaded from the built-in resources when not yet cached; null when missing.
Shader* LoadErrorShader();
// The same at engine initialisation, without a result.
void PreloadErrorShader();
Shader* GetErrorShaderIfLoaded();
// Clears the cache when it holds this shader (a shader being destroyed).
void ForgetErrorShader(const Shader* shader);
// The runtime form failed shaders share: the error shader's, null before it loaded.
ShaderRuntime* GetSharedErrorRuntime();
// The clear shader, looked up once found.
Shader* GetClearShader();
// Engine shutdown: the shared error runtime is let go (the error shader keeps no pointer to
// it) and the clear shader forgotten.
void CleanupBuiltinShaders();
// The first steps of the clean-up only; returns the error shader.
Shader* DestroySharedErrorRuntime();
} // namespace morix
