#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"

#include <xxhash.h>

#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"

namespace morix
{
ShaderPass::ShaderPass(ShaderPassKind kind) : m_Kind(kind) {}

ShaderPass::~ShaderPass() = default;

void ShaderPass::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShaderPass* self = this;
        MORIX_DELETE(self, kMemShader);
    }
}

int32_t ShaderPass::Apply(int32_t stateKey, const ShaderPropertyStore* sheet, GlobalShaderState& state, Shader* shader, int32_t,
                          RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** programsOut, const RenderStateBlock* overrides)
{
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->IncrementSetPassCount();
    if (m_Kind == kShaderPassNormal)
        return m_State.ApplyPass(stateKey, sheet, state, shader, this, programsOut, overrides);
    if (m_Kind == kShaderPassGrab)
    {
        if (grabTextures != nullptr)
            ApplyPreparedGrabPass(m_GrabTextureName.GetId(), state, *grabTextures);
        else
            GrabPassOnCurrentCamera(m_GrabTextureName.GetId(), state);
    }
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
        RuntimeSubProgram* chosen = set->ChooseSubProgram(keywords, nullptr, status);
        if (chosen != nullptr && sheet != nullptr)
            chosen->GetParameters().WriteValues(*sheet, buffer);
    }
    return XXH32(buffer.data(), buffer.size(), 0x8f37154bu);
}
} // namespace morix
