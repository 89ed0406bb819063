/*
 * Builds shader objects in memory from GLSL text, from the sub-programs up: a set of variants goes
 * into a pass, passes into a sub-shader, that into a runtime form, and this into a registered
 * Shader. MakeShaderOfPasses wraps passes the caller made, while MakeBuiltinClearShader makes its
 * own eight through MakeGLSLPass and registers the result under an ID looked up beforehand.
 */
#include "Tools/TestSupport/GL/GLTestShaders.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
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
    // Drops this function's own reference, which it may do only after the pass's state has been
    // given the set.
    set->Release();
    ShaderPassStateValues& values = pass->GetState().values;
    values.zTest = ShaderFloatValue(float(states.zTest));
    values.zWrite = ShaderFloatValue(states.zWrite ? 1.0f : 0.0f);
    // Without a value the pass keeps the culling it was constructed with.
    if (states.culling.has_value())
        values.culling = ShaderFloatValue(float(*states.culling));
    return pass;
}

ShaderPass* MakeGLSLPass(GpuProgramType type, const char* name, const std::string& text, const GLSLPassStates& states)
{
    // The empty keyword set makes this the variant that asks for no keyword.
    return MakeGLSLPass(type, name, {GLSLPassVariant{ShaderKeywordSet(), text}}, states);
}

Shader* MakeShaderOfPasses(const char* name, const std::vector<ShaderPass*>& passes)
{
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    // The order of the list becomes the order of the passes in the sub-shader, by which a drawing
    // test picks them.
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

Shader* MakeBuiltinClearShader(GpuProgramType type, const std::string& program)
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    const InstanceID id = table != nullptr ? table->FindInstanceID(Shader::GetStaticTypeRecord(), String("Internal-Clear.shader")) : 0;
    // A lacking table and an unknown name both end up as 0. Returning before the first allocation
    // leaves nothing to release.
    if (id == 0)
        return nullptr;
    constexpr float kStencilReplace = 2.0f;
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    // The loop order is the contract: a pass's index equals its clear flags. Flags 5 (binary 101)
    // give a pass that writes colour and stencil and leaves depth alone.
    for (int flags = 0; flags < 8; ++flags)
    {
        // The depth test always passes, so what is stored in the depth buffer cannot hold back any
        // part of the clear.
        ShaderPass* pass = MakeGLSLPass(type, "Hidden/InternalClear", program, {kGfxCompareAlways, (flags & 2) != 0, kGfxCullOff});
        ShaderPassStateValues& values = pass->GetState().values;
        // 15 sets all four channel bits. With 0 the pass still draws, but changes only depth or
        // stencil.
        values.rtBlend[0].colMask = ShaderFloatValue((flags & 1) != 0 ? 15.0f : 0.0f);
        if ((flags & 4) != 0)
        {
            pass->GetState().stencilRef = ShaderFloatValue(0.0f);
            // The general, front and back operations are set alike, so the result does not depend
            // on which way the drawn geometry faces.
            for (ShaderStencilOpValues* op : {&values.stencilOp, &values.stencilOpFront, &values.stencilOpBack})
            {
                op->comp = ShaderFloatValue(float(kGfxCompareAlways));
                // Pass, fail and depth fail all replace, so the reference value 0 is written
                // whatever the tests' outcome.
                op->pass = op->fail = op->zFail = ShaderFloatValue(kStencilReplace);
            }
        }
        subShader->AddPass(pass);
    }
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->AddSubShader(subShader);
    // The looked-up ID goes in here, where MakeShaderOfPasses gives 0; a lookup of the built-in
    // name can then arrive at this shader.
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), id, kMemBaseObject, CreationMode::kRegister));
    shader->SetName("Hidden/InternalClear");
    shader->SetRuntime(runtime, true);
    return shader;
}
} // namespace morix::test
