#pragma once
// Shader construction: the runtime form of a loaded shader built from its parsed form and the
// unpacked program blob.
//
// CreateShaderRuntime builds the property defaults, the sub-shaders with their passes (normal
// passes with their render states and one program set per present stage, grab passes, and the
// passes other shaders lend through use-passes), then appends the fallback's sub-shaders and
// resolves the named dependencies. Only the first variant of each stage gets its device program
// during the build, as a probe of what the device runs; the others are made when first chosen.
// A form left without sub-shaders is destroyed (null), with "ERROR: Shader " and "Shader is not
// supported on this GPU (none of subshaders/fallbacks are suitable)" printed unless the shader
// asks for silence; the caller then takes the shared error runtime.
//
// Shaders found by name during a build (fallbacks, use-passes) are built first when they still
// need it, unless they are being built already: a shader met again while it is being built
// counts as found without a runtime form, so fallback and use-pass cycles end.
//
// Threads: main thread (the thread that awakens shaders).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class SerializedPass;
class SerializedShader;
class SerializedShaderState;
class Shader;
class ShaderPass;
class ShaderPassState;
class ShaderRuntime;
class SubProgramSet;
class SubShader;
struct SerializedProgram;
struct SerializedSubShader;
struct UsedPropertyNames;

// The runtime form with at least one sub-shader, or null (printed unless the parsed form asks
// for silence). dependencies is the shader's list, emptied first unless baked and refilled by
// the name look-ups; shader may be null.
ShaderRuntime* CreateShaderRuntime(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader);
// The same form, possibly without sub-shaders.
ShaderRuntime* BuildShaderRuntime(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader);
// A sub-shader (allocated under "Shader"), or null when one of its use-passes lends no pass.
SubShader* BuildRuntimeSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool baked,
                                 Shader* shader);

// The builder a shader's rebuild calls: CreateShaderRuntime unless another was installed (null
// puts it back). Main thread.
using ShaderRuntimeBuilder = ShaderRuntime* (*)(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked,
                                               Shader* shader);
void SetShaderRuntimeBuilder(ShaderRuntimeBuilder builder);
ShaderRuntimeBuilder GetShaderRuntimeBuilder();

// While a shader's runtime form is being built it counts as being built (main thread).
bool IsShaderBeingBuilt(const Shader* shader);
// A shader found by name from another shader's build: built first when its form is flagged for
// rebuilding and it is not being built already.
void BuildShaderFoundByName(Shader* shader);

// The pass's render state: each value as {constant, -1} or {0, property}; the seven other blend
// targets only with separate blending; constant offsets 1 and 1 become 0 and 0 in a shadow-caster
// pass; a bound stencil reference joins the used-property set. Then the device states for the
// global shader properties.
void BuildPassState(const SerializedShaderState& serialized, ShaderPassState& state, UsedPropertyNames& usedNames);

// One stage's program set (one reference, the caller's): every variant that can run here, the
// first with its device program made at once.
SubProgramSet* BuildStageProgram(const SerializedProgram& program, int stage, int32_t programId, UsedPropertyNames* usedNames,
                                 Shader* shader);

// A normal pass (one reference), or null when it is dropped (a deferred pass on a device without
// deferred shading).
ShaderPass* BuildNormalPass(const SerializedPass& pass, Shader* shader);
ShaderPass* BuildGrabPass(const SerializedPass& pass);
} // namespace morix
