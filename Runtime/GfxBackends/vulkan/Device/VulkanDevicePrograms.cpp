// The program rows of the Vulkan devices (main and job devices alike): a pass's programs set in
// the state record with their parameter layout and value stream, further values of the current
// program (property blocks), whole constant buffers of the current program written and resized
// (the instancing buffers), the stages of the current program, and a destroyed program dropped
// from the record.

#include <iterator>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanProgramBindingTarget.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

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

// A whole buffer's new contents (the instancing data packed for the next draws): written over
// the buffer of that key in the current program's set, whatever bytes it held.
void VulkanJobGfxDevice::UpdateConstantBuffer(uint64_t bufferId, const void* data, size_t size)
{
    ConstantBufferSet& buffers = m_StateRecord.GetConstantBuffers();
    const int32_t index = buffers.FindIndex(bufferId);
    // Write keeps to the slot's size.
    if (index >= 0 && data != nullptr)
        buffers.Write(m_FrameFenceValue, size_t(index), data, size, 0, true);
}

// The instancing buffers resized for a draw's instance count and back: each buffer bound under
// previousIds[i] is bound under bufferIds[i] from now on, in fresh storage of that key's size.
// The instance count itself needs nothing here: the program's arrays were sized when it was made.
void VulkanJobGfxDevice::SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t* previousIds, uint32_t)
{
    if (count == 0 || bufferIds == nullptr || previousIds == nullptr)
        return;
    m_StateRecord.GetConstantBuffers().Replace(m_FrameFenceValue, previousIds, bufferIds, count);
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
    // What an unbound sampler reads on OpenGL: opaque black, one texel (a cube's six faces).
    static const uint8_t kTexels[6 * 4] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    static_assert(std::size(kFallbackDimensions) == std::size(decltype(m_FallbackTextures){}));
    DeviceNeutralResources& fallbacks = GetImages().GetNeutralResources();
    fallbacks.ClearSampled();
    const VKSampler* sampler = GetImages().GetDefaultSampler();
    if (sampler == nullptr)
        return;
    fallbacks.sampler = sampler->GetSampler();
    for (size_t i = 0; i < std::size(kFallbackDimensions); ++i)
    {
        const TextureDimension dimension = kFallbackDimensions[i];
        // Programs that declare cube arrays are refused without the feature: none is needed.
        if (dimension == kTexDimCubeArray && GetContext().enabledFeatures.imageCubeArray == VK_FALSE)
            continue;
        GfxTextureUpload upload;
        upload.dimension = dimension;
        upload.data = kTexels;
        upload.dataSize = dimension == kTexDimCube || dimension == kTexDimCubeArray ? sizeof(kTexels) : 4;
        upload.imageSize = 4;
        upload.width = 1;
        upload.height = 1;
        upload.depth = 1;
        upload.format = kFormatRGBA8_UNorm;
        const TextureID id = CreateTextureID();
        m_FallbackTextures[i] = id;
        switch (dimension)
        {
        case kTexDim3D: UploadTexture3D(id, upload); break;
        case kTexDimCube: UploadTextureCube(id, upload); break;
        case kTexDim2DArray: UploadTexture2DArray(id, upload); break;
        case kTexDimCubeArray: UploadTextureCubeArray(id, upload); break;
        default: UploadTexture2D(id, upload); break;
        }
        const VKTexture* texture = GetImages().FindTexture(id);
        const VKImage* image = texture != nullptr ? texture->GetImage() : nullptr;
        if (image != nullptr)
            fallbacks.views[dimension] = image->GetSampledView();
    }
    CreateTypedFallbacks();
}

void VulkanGfxDevice::DestroyFallbackTexture()
{
    // No set built after this names the views; sets already recorded keep them alive through
    // the deferred release of the images.
    GetImages().GetNeutralResources().ClearSampled();
    DestroyTypedFallbacks();
    for (TextureID& id : m_FallbackTextures)
    {
        if (id != 0)
            DeleteTexture(id);
        id = 0;
    }
}
} // namespace morix
