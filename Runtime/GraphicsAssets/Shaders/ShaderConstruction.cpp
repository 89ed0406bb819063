#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramVariants.h"

namespace morix
{
namespace
{
// The render states made while building are the default entry (key 0) of the pass.
constexpr int32_t kBuildTimeStateKey = 0;

// A value bound to a property carries no constant of its own.
void ClearBoundConstant(ShaderFloatValue& value)
{
    if (value.IsBound())
        value.val = 0.0f;
}

void ClearBoundConstants(ShaderPassStateValues& values, ShaderFloatValue& stencilRef)
{
    for (ShaderBlendTargetValues& target : values.rtBlend)
        for (ShaderFloatValue* value : {&target.srcBlend, &target.destBlend, &target.srcBlendAlpha, &target.destBlendAlpha, &target.blendOp,
                                        &target.blendOpAlpha, &target.colMask})
            ClearBoundConstant(*value);
    for (ShaderFloatValue* value : {&values.alphaToMask, &values.zWrite, &values.zTest, &values.culling, &values.offsetUnits,
                                    &values.offsetFactor, &values.zClip, &values.stencilReadMask, &values.stencilWriteMask, &stencilRef})
        ClearBoundConstant(*value);
    for (ShaderStencilOpValues* block : {&values.stencilOp, &values.stencilOpFront, &values.stencilOpBack})
        for (ShaderFloatValue* value : {&block->comp, &block->pass, &block->fail, &block->zFail})
            ClearBoundConstant(*value);
}

bool IsConstantOne(const ShaderFloatValue& value) { return !value.IsBound() && value.val == 1.0f; }

// The tag registry compares texts without regard to case, so the ids answer for any spelling.
bool HasLightMode(const SerializedTagMap& tags, const char* lightMode)
{
    const ShaderTagID value = tags.Find(kShaderTagLightMode);
    return value != kShaderTagInvalid && value == ShaderTagToID(lightMode);
}
} // namespace

void BuildPassState(const SerializedShaderState& serialized, ShaderPassState& state, UsedPropertyNames& usedNames)
{
    state.CopyFromSerializedState(serialized);
    if (state.values.rtSeparateBlend == 0)
        for (int target = 1; target < kGfxMaxRenderTargets; ++target)
            state.values.rtBlend[target] = ShaderBlendTargetValues();
    ClearBoundConstants(state.values, state.stencilRef);

    if (IsConstantOne(state.values.offsetFactor) && IsConstantOne(state.values.offsetUnits) &&
        HasLightMode(serialized.m_Tags, "SHADOWCASTER"))
    {
        state.values.offsetFactor.val = 0.0f;
        state.values.offsetUnits.val = 0.0f;
    }
    // Only the stencil reference among the state's values is recorded as read.
    if (state.stencilRef.IsBound())
        usedNames.Add(state.stencilRef.name.GetId());

    // Bound values read the global shader properties (none before graphics start-up).
    ShaderPassContext* global = GetGlobalShaderPassContext();
    const ShaderPropertyStore* globals = global != nullptr ? &global->properties : nullptr;
    state.PrepareStatesForKey(kBuildTimeStateKey, globals, globals);
}

SubProgramSet* BuildStageProgram(const SerializedProgram& program, int stage, int32_t programId, UsedPropertyNames* usedNames,
                                 Shader* shader)
{
    SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, program.m_SubPrograms.size(), stage);
    set->SetProgramId(programId);
    bool probed = false;
    for (const SerializedSubProgram& record : program.m_SubPrograms)
    {
        RuntimeSubProgram* subProgram = CreateRuntimeSubProgram(record, usedNames, shader);
        if (subProgram == nullptr)
            continue;
        // The first variant's program tells whether the device runs this stage at all.
        if (!probed)
        {
            subProgram->EnsureGpuProgram();
            probed = true;
        }
        set->AddSubProgram(subProgram);
    }
    return set;
}

ShaderPass* BuildNormalPass(const SerializedPass& pass, Shader* shader)
{
    const SerializedShaderState& serialized = pass.m_State;
    if (!GraphicsCapabilitiesInstance().hasDeferredShading && HasLightMode(serialized.m_Tags, "DEFERRED"))
        return nullptr;

    ShaderPass* runtimePass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    ShaderPassState& state = runtimePass->GetState();
    BuildPassState(serialized, state, runtimePass->GetUsedProperties());

    ShaderPass::TagMap& tags = runtimePass->GetTags();
    for (const auto& [name, value] : serialized.m_Tags.tags)
        tags.emplace(name, value);
    if (serialized.lighting && tags.find(kShaderTagLightMode) == tags.end())
        tags.emplace(kShaderTagLightMode, kShaderTagVertex);
    runtimePass->SetHasInstancingVariant(pass.m_HasInstancingVariant);
    runtimePass->SetName(serialized.m_Name.c_str());

    for (int stage = kShaderStageVertex; stage <= kShaderStageDomain; ++stage)
    {
        if (!pass.HasStage(stage))
            continue;
        SubProgramSet* set = BuildStageProgram(pass.m_Programs[stage], stage, serialized.gpuProgramID, &runtimePass->GetUsedProperties(), shader);
        state.SetStageProgramSet(stage, set, shader);
        set->Release();
    }
    // Every stage skips the keyword sets any stage could not run.
    state.DropRejectedVariants(shader);
    return runtimePass;
}

ShaderPass* BuildGrabPass(const SerializedPass& pass)
{
    ShaderPass* runtimePass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    runtimePass->SetName(pass.m_Name.c_str());
    ShaderPass::TagMap& tags = runtimePass->GetTags();
    for (const auto& [name, value] : pass.m_Tags.tags)
        tags.emplace(name, value);
    if (!pass.m_TextureName.empty())
    {
        FastPropertyName texture;
        texture.SetName(pass.m_TextureName.c_str());
        runtimePass->SetGrabTextureName(texture);
    }
    return runtimePass;
}
} // namespace morix
