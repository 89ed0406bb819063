// The program rows of the Vulkan devices (main and job devices alike): a pass's programs set in
// the state record with their parameter layout and value stream, further values of the current
// program (property blocks), the stages of the current program, and a destroyed program dropped
// from the record.

#include "Runtime/GfxDevice/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxDevice/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/Targets/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Threaded/ShaderPropertyBlockHooks.h"
#include "Runtime/GfxDevice/vulkan/Device/VulkanJobGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Device/VulkanProgramBindingTarget.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"

namespace morix
{
namespace
{
// A Vulkan program holds every stage's module in one object (the other stages' entries are
// dummies of the shaders layer): the first stage whose program is one.
int FindVulkanProgramStage(const GpuProgramBindings& bindings)
{
    for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
    {
        const GpuProgram* program = bindings.programs[stage];
        if (program != nullptr && program->GetStageKind() == kGpuProgramStageKindLinked)
            return stage;
    }
    return -1;
}
} // namespace

void VulkanJobGfxDevice::SetShadersThreadable(const GpuProgramBindings& bindings, const ShaderPropertyBlock*)
{
    // Textures the stream names are made ready in the command buffer of the pass (main device).
    EnsureInsideRenderPass();
    const int stage = FindVulkanProgramStage(bindings);
    GpuProgramVK* program = stage >= 0 ? static_cast<GpuProgramVK*>(bindings.programs[stage]) : nullptr;
    // An unsupported program has nothing to draw with: the record holds none and draws skip.
    if (program == nullptr || program->IsInvalid() || !program->IsSupported())
    {
        m_StateRecord.SetProgram(nullptr, nullptr, nullptr, 0, m_FrameFenceValue, nullptr);
        m_ProgramMatricesPending = false;
        return;
    }
    const GpuProgramParameters* parameters = bindings.layouts[stage] != nullptr ? bindings.layouts[stage] : &program->GetParameters();
    VulkanProgramBindingTarget target(*this);
    m_StateRecord.SetProgram(&program->GetPipelineProgram(), parameters, bindings.values[stage], bindings.valueSizes[stage],
                             m_FrameFenceValue, static_cast<ProgramBindingTarget*>(&target));
    m_ProgramMatricesPending = true;
}

void VulkanJobGfxDevice::ApplyShaderValues(const uint8_t* values, size_t size)
{
    if (m_StateRecord.GetProgram() == nullptr || values == nullptr)
        return;
    VulkanProgramBindingTarget target(*this);
    m_StateRecord.ApplyProgramValues(values, size, static_cast<ProgramBindingTarget*>(&target));
}

void VulkanJobGfxDevice::SetShaderPropertiesCopied(const ShaderPropertyBlock& properties)
{
    if (!ShaderPropertyBlockHasProperties(properties))
        return;
    EnsureInsideRenderPass();
    const GpuProgramParameters* parameters = m_StateRecord.GetParameters();
    if (m_StateRecord.GetProgram() == nullptr || parameters == nullptr)
        return;
    m_PropertyValues.clear();
    parameters->WriteValues(properties, m_PropertyValues);
    ApplyShaderValues(m_PropertyValues.data(), m_PropertyValues.size());
}

bool VulkanJobGfxDevice::IsShaderActive(ShaderStage stage) { return m_StateRecord.IsShaderActive(int32_t(stage)); }

void VulkanJobGfxDevice::ForgetProgram(GpuProgram* program)
{
    if (program == nullptr || program->GetStageKind() != kGpuProgramStageKindLinked)
        return;
    if (m_StateRecord.GetProgram() == &static_cast<GpuProgramVK*>(program)->GetPipelineProgram())
    {
        m_StateRecord.SetProgram(nullptr, nullptr, nullptr, 0, m_FrameFenceValue, nullptr);
        m_ProgramMatricesPending = false;
    }
}

void VulkanGfxDevice::CreateFallbackTexture()
{
    // What an unbound sampler reads on OpenGL: opaque black.
    static const uint8_t kTexel[4] = {0, 0, 0, 255};
    GfxTextureUpload upload;
    upload.data = kTexel;
    upload.dataSize = sizeof(kTexel);
    upload.width = 1;
    upload.height = 1;
    upload.format = kFormatRGBA8_UNorm;
    m_FallbackTexture = CreateTextureID();
    UploadTexture2D(m_FallbackTexture, upload);
    const VKTexture* texture = GetImages().FindTexture(m_FallbackTexture);
    const VKImage* image = texture != nullptr ? texture->GetImage() : nullptr;
    const VKSampler* sampler = GetImages().GetDefaultSampler();
    if (image != nullptr && sampler != nullptr)
        ResourceBindingState::SetFallbackSampledImage(image->GetSampledView(), sampler->GetSampler());
}

void VulkanGfxDevice::DestroyFallbackTexture()
{
    ResourceBindingState::SetFallbackSampledImage(VK_NULL_HANDLE, VK_NULL_HANDLE);
    if (m_FallbackTexture != 0)
        DeleteTexture(m_FallbackTexture);
    m_FallbackTexture = 0;
}
} // namespace morix
