#pragma once
// VulkanProgramBindingTarget: where a graphics program's ApplyParameters hands what the value
// stream names besides constant values, for one Vulkan device (the main device or a job
// device). Fresh constant-buffer memory is taken for the device's frame fence value (the frame
// being recorded), so the ring keeps it until the GPU is past that frame; the stream's texture
// block goes to the device's texture batch operation. The device passes the target as the
// bind context of the program's apply hook (as a ProgramBindingTarget pointer: the hook casts
// the context back to that type).
//
//     VulkanProgramBindingTarget target(device);
//     stateRecord.SetProgram(&program->GetPipelineProgram(), parameters, values, size,
//                            device.GetFrameFenceValue(), static_cast<ProgramBindingTarget*>(&target));
//
// Buffer parameters bind nothing yet: the device keeps no table of engine buffers by id.
//
// Threads: the thread recording for the device.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"

namespace morix
{
class VulkanJobGfxDevice;

class VulkanProgramBindingTarget final : public ProgramBindingTarget
{
public:
    explicit VulkanProgramBindingTarget(VulkanJobGfxDevice& device) : m_Device(device) {}

    uint64_t GetFrameValue() const override;
    void SetTextures(const uint8_t* block) override;
    void BindBuffer(uint32_t bindingWord, uint32_t bufferId) override;

private:
    VulkanJobGfxDevice& m_Device;
};
} // namespace morix
