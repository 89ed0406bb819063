/*
 * Builds a shader's runtime form from its parsed form, working down from shader to sub-shader to
 * pass to stage programs. CreateShaderRuntime wraps BuildShaderRuntime and turns a form without
 * sub-shaders into null. One dependency list is handed through the whole build, so use-passes, the
 * fallback and named dependencies resolve against the same references. Failures stay local where
 * they can: an unsuitable pass or variant is left out, while a use-pass that finds nothing gives
 * up its whole sub-shader.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramVariants.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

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

// The fields are listed by hand, so a new bindable state value has to be added here too. The
// stencil reference is a separate argument because it lives beside the values in the pass state,
// not inside them.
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

// A bound value does not qualify, whatever its constant, because its real value comes from a
// property.
bool IsConstantOne(const ShaderFloatValue& value) { return !value.IsBound() && value.val == 1.0f; }

// The tag registry compares texts without regard to case, so the ids answer for any spelling.
bool HasLightMode(const SerializedTagMap& tags, const char* lightMode)
{
    const ShaderTagID value = tags.Find(kShaderTagLightMode);
    // A pass without a light mode yields the invalid id, which is ruled out first so that it
    // cannot equal the id of the name asked for.
    return value != kShaderTagInvalid && value == ShaderTagToID(lightMode);
}

// Equal lengths are required before memcmp, so it stays inside both texts. Letter case matters
// here, unlike in tag comparisons.
bool SameStoredName(const String& a, const String& b) { return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0; }

int32_t InternDefaultName(const String& name)
{
    FastPropertyName property;
    property.SetName(name.c_str());
    return property.GetId();
}

void FillPropertyDefaults(const SerializedShader& parsed, ShaderPropertyStore& defaults)
{
    for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
    {
        const int32_t name = InternDefaultName(property.m_Name);
        // The gamma flag makes a vector or float count as a colour. Properties of the colour type
        // get the colour flag below whether or not it is set.
        const ShaderPropertyFlags gammaFlags =
            (property.m_Flags & kSerializedPropertyGamma) != 0 ? kShaderPropertyFlagColor : kShaderPropertyFlagsNone;
        const Vector4f value(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2], property.m_DefValue[3]);
        switch (property.m_Type)
        {
            case kSerializedPropertyColor:
                defaults.SetVector(name, value, kShaderPropertyFlagColor);
                break;
            case kSerializedPropertyVector:
                defaults.SetVector(name, value, gammaFlags);
                break;
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange:
                // A range is stored like a float: only the first of the four default values is
                // used.
                defaults.SetFloat(name, gammaFlags, property.m_DefValue[0]);
                break;
            case kSerializedPropertyTexture:
            {
                int32_t words[6];
                InitTexturePropertyFromDefault(property.m_DefTexture, words);
                TextureBinding binding;
                // The copy below is a plain byte copy, so a change in the size of TextureBinding
                // has to stop the build here.
                static_assert(sizeof(binding) == sizeof(words));
                std::memcpy(&binding, words, sizeof(binding));
                defaults.SetTextureDefault(TexturePropertyIds(name), &binding);
                break;
            }
            // A property of an unknown type gets no default, and the rest are still filled in.
            default:
                break;
        }
    }
}

// A use-pass: every pass of the named shader's first sub-shader whose name is the one after the
// last '/'; false when it lends none.
bool AppendUsedPasses(const String& useName, SubShader& target, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    const char* text = useName.c_str();
    // Splitting at the last slash allows slashes in shader names: "Custom/Glow/OUTLINE" asks for
    // pass "OUTLINE" of shader "Custom/Glow". Without a slash, or with the only one in front,
    // there is no shader name and nothing is lent.
    const char* slash = std::strrchr(text, '/');
    if (slash == nullptr || slash == text)
        return false;
    // The shader part is looked up whole, whatever its length, so a long name can never match
    // a shorter shader's.
    const String shaderName(text, static_cast<size_t>(slash - text), kMemTempAlloc);
    Shader* source = FindShaderForDependency(shaderName, dependencies, baked);
    // A shader being built has no form yet, and one on the shared error runtime lends none of
    // the error shader's passes.
    if (source == nullptr || !source->HasUsableRuntime())
        return false;
    const ShaderRuntime* runtime = source->GetRuntime();
    if (runtime->GetSubShaderCount() == 0)
        return false;
    // The pass count before and after the call shows whether any pass matched the name.
    const int32_t before = target.GetPassCount();
    CollectPassesByName(runtime->GetSubShader(0).GetPasses(), slash + 1, target);
    return target.GetPassCount() != before;
}
} // namespace

// Passes are added in stored order. The result is null only when a use-pass lends nothing. A
// normal pass that cannot be built is just left out, so the sub-shader can end up with fewer
// passes than were stored.
SubShader* BuildRuntimeSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool baked,
                                 Shader* shader)
{
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    for (const SerializedPass& pass : serialized.m_Passes)
    {
        switch (pass.m_Type)
        {
            case kSerializedPassNormal:
                if (ShaderPass* built = BuildNormalPass(pass, shader))
                    subShader->AddPass(built);
                break;
            case kSerializedPassGrab:
                subShader->AddPass(BuildGrabPass(pass));
                break;
            case kSerializedPassUse:
                if (!AppendUsedPasses(pass.m_UseName, *subShader, dependencies, baked))
                {
                    // A sub-shader missing a borrowed pass would draw incompletely, so the
                    // half-built one is deleted instead of being returned.
                    MORIX_DELETE(subShader, kMemShader);
                    return nullptr;
                }
                break;
            default:
                break;
        }
    }
    for (const auto& [name, value] : serialized.m_Tags.tags)
        subShader->SetTag(name, value);
    subShader->SetLOD(serialized.m_LOD);
    return subShader;
}

ShaderRuntime* BuildShaderRuntime(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
{
    // For an unbaked shader the lookups below resolve names afresh, so references from an earlier
    // build must not remain. A baked shader keeps its list, because its references were stored
    // with the asset.
    if (!baked)
        dependencies.clear();
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->SetName(parsed.m_Name);
    runtime->SetCustomEditorName(parsed.m_CustomEditorName);
    // A shader that names itself as its fallback gets none, since it would only lead back to the
    // form being built.
    if (!SameStoredName(parsed.m_FallbackName, parsed.m_Name))
        runtime->SetFallbackName(parsed.m_FallbackName);
    for (const SerializedShaderDependency& dependency : parsed.m_Dependencies)
        runtime->AddDependency(dependency.from, dependency.to);

    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    FillPropertyDefaults(parsed, *defaults);
    runtime->SetDefaultProperties(defaults);
    // Create gave this function a reference, and the runtime form keeps the store through its own,
    // so the local one is given up here.
    defaults->Release();

    for (const SerializedSubShader& serialized : parsed.m_SubShaders)
        runtime->AddSubShader(BuildRuntimeSubShader(serialized, dependencies, baked, shader));
    // The fallback is applied after the shader's own sub-shaders have been added, so it meets a
    // form that already holds them.
    runtime->ApplyFallback(parsed, dependencies, baked);
    runtime->ResolveDependencies(parsed, dependencies, baked);
    return runtime;
}

ShaderRuntime* CreateShaderRuntime(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
{
    ShaderRuntime* runtime = BuildShaderRuntime(parsed, dependencies, baked, shader);
    // The count is taken after the fallback was applied, so a shader with no sub-shader of its own
    // still succeeds if the fallback supplied one.
    if (runtime == nullptr || runtime->GetSubShaderCount() > 0)
        return runtime;
    MORIX_DELETE(runtime, kMemShader);
    // The flag silences only the message. The result is null either way.
    if (!parsed.m_DisableNoSubshadersMessage)
    {
        LogPrintf("ERROR: Shader ");
        LogPrintf("%s", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    }
    return nullptr;
}

// The order matters: values are copied, normalised and cleared of unused constants before
// PrepareStatesForKey turns them into render states. An edit made after that call would not be in
// the prepared entry.
void BuildPassState(const SerializedShaderState& serialized, ShaderPassState& state, UsedPropertyNames& usedNames)
{
    state.CopyFromSerializedState(serialized);
    // Without separate blending the stored values of targets 1 and up have no effect, so they go
    // back to defaults and cannot make equal states look different.
    if (state.values.rtSeparateBlend == 0)
        for (int target = 1; target < kGfxMaxRenderTargets; ++target)
            state.values.rtBlend[target] = ShaderBlendTargetValues();
    ClearBoundConstants(state.values, state.stencilRef);

    // Only a constant offset of exactly 1, 1 in a shadow-caster pass becomes 0, 0. An offset of 1,
    // 2 stays, and so does one bound to a property.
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
    // The same global store, possibly null, is passed for both property sources, because no
    // material is involved while the shader is being built.
    state.PrepareStatesForKey(kBuildTimeStateKey, globals, globals);
}

// Returns a set on which the caller holds a reference and must release it. The set may be empty if
// no variant could be created.
SubProgramSet* BuildStageProgram(const SerializedProgram& program, int stage, int32_t programId, UsedPropertyNames* usedNames,
                                 Shader* shader)
{
    SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, program.m_SubPrograms.size(), stage);
    set->SetProgramId(programId);
    bool probed = false;
    for (const SerializedSubProgram& record : program.m_SubPrograms)
    {
        RuntimeSubProgram* subProgram = CreateRuntimeSubProgram(record, usedNames, shader);
        // A variant that could not be created is skipped before the probe, so the probe goes to
        // the first variant that exists.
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
    // This is decided before anything is allocated, so a deferred pass on a device without
    // deferred shading leaves nothing to free.
    if (!GraphicsCapabilitiesInstance().hasDeferredShading && HasLightMode(serialized.m_Tags, "DEFERRED"))
        return nullptr;

    ShaderPass* runtimePass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    ShaderPassState& state = runtimePass->GetState();
    // The used-property set filled here is the one the stage programs add to below, so the pass
    // ends with a single list covering both.
    BuildPassState(serialized, state, runtimePass->GetUsedProperties());

    ShaderPass::TagMap& tags = runtimePass->GetTags();
    for (const auto& [name, value] : serialized.m_Tags.tags)
        tags.emplace(name, value);
    // This has to follow the tag copy, so that a light mode stored with the pass wins over the
    // vertex default.
    if (serialized.lighting && tags.find(kShaderTagLightMode) == tags.end())
        tags.emplace(kShaderTagLightMode, kShaderTagVertex);
    runtimePass->SetHasInstancingVariant(pass.m_HasInstancingVariant);
    runtimePass->SetName(serialized.m_Name.c_str());

    for (int stage = kShaderStageVertex; stage <= kShaderStageDomain; ++stage)
    {
        // Only stages the pass has get a program set. The stage number also indexes m_Programs, so
        // the loop bounds must stay within that array.
        if (!pass.HasStage(stage))
            continue;
        SubProgramSet* set = BuildStageProgram(pass.m_Programs[stage], stage, serialized.gpuProgramID, &runtimePass->GetUsedProperties(), shader);
        state.SetStageProgramSet(stage, set, shader);
        // The state keeps the set through its own reference, so the one from BuildStageProgram is
        // no longer needed.
        set->Release();
    }
    // Every stage skips the keyword sets any stage could not run.
    state.DropRejectedVariants(shader);
    return runtimePass;
}

// A grab pass takes only a name, tags and perhaps a texture name, with no render state or stage
// programs. Nothing here refuses a pass, which is why BuildRuntimeSubShader adds the result
// directly.
ShaderPass* BuildGrabPass(const SerializedPass& pass)
{
    ShaderPass* runtimePass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
    runtimePass->SetName(pass.m_Name.c_str());
    ShaderPass::TagMap& tags = runtimePass->GetTags();
    for (const auto& [name, value] : pass.m_Tags.tags)
        tags.emplace(name, value);
    // Without a stored texture name the pass keeps the grab texture name it was constructed with.
    if (!pass.m_TextureName.empty())
    {
        FastPropertyName texture;
        texture.SetName(pass.m_TextureName.c_str());
        runtimePass->SetGrabTextureName(texture);
    }
    return runtimePass;
}
} // namespace morix
