#include "Tools/TestSupport/GL/GLTestShaders.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix::test
{
ShaderPass* MakeGLSLPass(GpuProgramType type, const char* name, const std::vector<GLSLPassVariant>& variants, const GLSLPassStates& states)
{
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, variants.size(), 1);
    // The text goes with its terminating zero, as the device compiles it.
    for (const auto& [keywords, text] : variants)
        set->AddSubProgram(MORIX_NEW(RuntimeSubProgram, kMemShader, name, type, reinterpret_cast<const uint8_t*>(text.c_str()),
                                     text.size() + 1, nullptr, keywords));
    pass->GetState().SetStageProgramSet(1, set, nullptr);
    set->Release();
    ShaderPassStateValues& values = pass->GetState().values;
    values.zTest = ShaderFloatValue(float(states.zTest));
    values.zWrite = ShaderFloatValue(states.zWrite ? 1.0f : 0.0f);
    if (states.culling.has_value())
        values.culling = ShaderFloatValue(float(*states.culling));
    return pass;
}

ShaderPass* MakeGLSLPass(GpuProgramType type, const char* name, const std::string& text, const GLSLPassStates& states)
{
    return MakeGLSLPass(type, name, {GLSLPassVariant{ShaderKeywordSet(), text}}, states);
}

Shader* MakeShaderOfPasses(const char* name, const std::vector<ShaderPass*>& passes)
{
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    for (ShaderPass* pass : passes)
        subShader->AddPass(pass);
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->AddSubShader(subShader);
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName(name);
    shader->SetRuntime(runtime, true);
    return shader;
}
} // namespace morix::test
