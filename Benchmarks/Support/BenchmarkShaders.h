#pragma once
// Shaders for benchmarks on the null device: one normal pass whose vertex and fragment stages
// hold a sub-program per keyword set (program type 2, a one-byte code no device reads), each
// stage's parameter layout declared by the caller, and the given default properties.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix::benchmarks
{
// declare(layout, stage), when given, fills each sub-program's layout (stage 1 vertex, 2
// fragment). The shader takes over the defaults' reference; the caller deletes the shader.
inline Shader* MakeOnePassShader(const char* name, const std::vector<ShaderKeywordSet>& variants, ShaderPropertyStore* defaults,
                                 void (*declare)(GpuProgramParameters& layout, int stage) = nullptr)
{
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, variants.size(), stage);
        for (const ShaderKeywordSet& keywords : variants)
        {
            RuntimeSubProgram* program = MORIX_NEW(RuntimeSubProgram, kMemShader, name, GpuProgramType(2),
                                                   reinterpret_cast<const uint8_t*>("x"), 1, nullptr, keywords);
            if (declare != nullptr)
                declare(program->GetParameters(), stage);
            set->AddSubProgram(program);
        }
        pass->GetState().SetStageProgramSet(stage, set, nullptr);
        set->Release();
    }
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    subShader->AddPass(pass);
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->AddSubShader(subShader);
    runtime->SetDefaultProperties(defaults);
    defaults->Release();
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName(name);
    shader->SetRuntime(runtime, true);
    return shader;
}

// A shader of one sub-shader with a normal pass per light mode, in order, and no programs: what
// the render loops' sorting and classification read of a material's shader.
inline Shader* MakeLightModeShader(std::initializer_list<const char*> lightModes)
{
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    for (const char* lightMode : lightModes)
    {
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        pass->GetTags()[kShaderTagLightMode] = ShaderTagToID(lightMode);
        pass->ComputeLightModeAndFlags();
        subShader->AddPass(pass);
    }
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->AddSubShader(subShader);
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetRuntime(runtime, true);
    shader->UpdateDerivedState();
    return shader;
}
} // namespace morix::benchmarks
