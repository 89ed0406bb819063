/*
 * Passes are shared by reference count and applied according to their kind: a normal pass hands
 * over to ShaderPassState::ApplyPass, a grab pass fills a texture property, and an unresolved
 * use-pass just reports no programs. The tag map feeds the light mode, the flags and the
 * shadow-caster test, so tags must be in place before those are asked for. The parameter hash and
 * the support check both read the stage program sets held by the pass state.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"

#include <xxhash.h>

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix
{
ShaderPass::ShaderPass(ShaderPassKind kind) : m_Kind(kind) {}

ShaderPass::~ShaderPass() = default;

void ShaderPass::Release()
{
    // fetch_sub returns the count before the decrement, so exactly one caller sees 1 and destroys
    // the pass. Acquire-release makes the writes of the other former holders visible before the
    // destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShaderPass* self = this;
        MORIX_DELETE(self, kMemShader);
    }
}

int32_t ShaderPass::Apply(int32_t stateKey, const ShaderPropertyStore* sheet, GlobalShaderState& state, Shader* shader, int32_t,
                          RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** programsOut, const RenderStateBlock* overrides)
{
    // Counted before the kind is looked at, so grab passes and unresolved use-passes add to the
    // set-pass count too.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->IncrementSetPassCount();
    if (m_Kind == kShaderPassNormal)
        return m_State.ApplyPass(stateKey, sheet, state, shader, this, programsOut, overrides);
    if (m_Kind == kShaderPassGrab)
    {
        // With prepared grab textures the texture comes from that set; without them the grab is
        // made on the current camera.
        if (grabTextures != nullptr)
            ApplyPreparedGrabPass(m_GrabTextureName.GetId(), state, *grabTextures);
        else
            GrabPassOnCurrentCamera(m_GrabTextureName.GetId(), state);
    }
    // Clears the caller's entries so that programs left from an earlier pass are not taken for
    // this one's.
    if (programsOut != nullptr)
        for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
            programsOut[stage] = nullptr;
    return -1;
}

uint32_t ShaderPass::ComputeProgramParamsHash(const ShaderKeywordSet& keywords, const ShaderPropertyStore* sheet, Shader*)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.reserve(40);
    const ShaderPass* self = this;
    // The pass's address goes in first, so two passes with equal values hash differently, and a
    // hash means nothing in another run of the process.
    buffer.append(reinterpret_cast<const uint8_t*>(&self), sizeof(self));
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
    {
        const uint64_t bits = keywords.GetWord(word);
        buffer.append(reinterpret_cast<const uint8_t*>(&bits), sizeof(bits));
    }
    for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
    {
        SubProgramSet* set = m_State.GetStageProgramSet(stage);
        if (set == nullptr)
            continue;
        int32_t status = kSubProgramChoiceOk;
        // The status is not looked at: a stage without a chosen variant, or a call without a
        // sheet, simply adds no value bytes to the hash.
        RuntimeSubProgram* chosen = set->ChooseSubProgram(keywords, nullptr, status);
        if (chosen != nullptr && sheet != nullptr)
            WriteProgramValues(chosen->GetParameters(), *sheet, buffer);
    }
    return XXH32(buffer.data(), buffer.size(), 0x8f37154bu);
}

namespace
{

// Answers 0 for a missing tag, which callers treat as no value.
ShaderTagID FindPassTag(const ShaderPass::TagMap& tags, ShaderTagID tag)
{
    const auto found = tags.find(tag);
    return found != tags.end() ? found->second : 0;
}

bool TagValueContains(ShaderTagID value, const char* needle)
{
    if (value == 0)
        return false;
    // A substring search, so the needle may stand anywhere in a longer list. It must be given in
    // upper case, because just the value is converted.
    const String upper = ToUpperASCII(ShaderTagIDToName(value));
    return std::strstr(upper.c_str(), needle) != nullptr;
}
} // namespace

void ShaderPass::ComputeLightModeAndFlags()
{
    const auto found = m_Tags.find(kShaderTagLightMode);
    m_State.lightMode = found != m_Tags.end() ? LightModeFromTagValue(found->second) : kShaderPassTypeAlways;
    uint8_t flags = 0;
    if (TagValueContains(FindPassTag(m_Tags, kShaderTagRequireOptions), "SOFTVEGETATION"))
        flags |= kShaderPassFlagSoftVegetation;
    if (TagValueContains(FindPassTag(m_Tags, kShaderTagPassFlags), "ONLYDIRECTIONAL"))
        flags |= kShaderPassFlagOnlyDirectional;
    // Replaces the whole flag byte, so flags stored earlier through SetFlags are lost.
    m_Flags = flags;
}

bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kShaderPassGrab)
        return GraphicsCapabilitiesInstance().npotRenderTextureSupport > 0;
    if (m_Kind == kShaderPassUnresolvedUse)
        return false;
    const char* shader = shaderName != nullptr ? shaderName : "";
    if (m_State.GetStageProgramSet(kShaderStageVertex) == nullptr)
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shader, m_Name.c_str());
        return false;
    }
    if (m_State.GetStageProgramSet(kShaderStageFragment) == nullptr)
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shader, m_Name.c_str());
        return false;
    }
    // Also false when the state was marked unsupported, for instance after a stage was given a set
    // without variants.
    return m_State.IsBlendSupported();
}

bool ShaderPass::IsShadowCaster() const
{
    const ShaderTagID value = FindPassTag(m_Tags, kShaderTagLightMode);
    // Compares tag ids instead of the stored light mode, so it works before
    // ComputeLightModeAndFlags has run. The zero test keeps a missing tag from matching.
    return value != 0 && value == GetShaderPassTypeTagID(kShaderPassTypeShadowCaster);
}
} // namespace morix
