#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"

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
                          RenderLoopGrabTextures*, RuntimeSubProgram** programsOut, const RenderStateBlock* overrides)
{
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->IncrementSetPassCount();
    if (m_Kind == kShaderPassNormal)
        return m_State.ApplyPass(stateKey, sheet, state, shader, this, programsOut, overrides);
    // The render loops' prepared grabs (RenderLoopGrabTextures) come with the render loops;
    // until then every grab pass grabs through the current camera.
    if (m_Kind == kShaderPassGrab)
        GrabPassOnCurrentCamera(m_GrabTextureName.GetId(), state);
    if (programsOut != nullptr)
        for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
            programsOut[stage] = nullptr;
    return -1;
}
} // namespace morix
