#pragma once
// PipelineProgram: a graphics program as pipelines and the state record read it: its shader
// stages, resource layout, constant buffers, vertex inputs, input attachments and its pipeline
// map. The GPU program owns one and keeps it where it is for its whole life, since pipeline
// keys name the program by this record's address. The owner's binding of parameter values and
// its specialisation data are reached through the two hooks (either may be null: then nothing
// is written and the variant mask is left as it is).
//
// Threads: filled when the program is made; read by recording threads afterwards.
// setSpecializationData runs under the pipeline map's lock only.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class ConstantBufferSet;
class PipelineMap;
struct ConstantBufferDesc;
struct ProgramResourceLayout;

// The program's modules in the order of its stage table.
enum PipelineProgramStage : int32_t
{
    kPipelineStageVertex = 0,
    kPipelineStageFragment = 1,
    kPipelineStageHull = 2,
    kPipelineStageDomain = 3,
    kPipelineStageGeometry = 4,
    kPipelineStageCount = 5,
};

// Random-write (storage) targets a program may name, by random-write slot.
constexpr int kPipelineRandomWriteTargets = 8;

enum PipelineProgramFlags : uint32_t
{
    // Either bit keeps the fragment stage in subpasses without colour attachments.
    kPipelineProgramNeedsFragmentStage = 0x3,
};

struct PipelineProgram
{
    // bindContext: what the device passed to SetProgram (where textures and buffers are bound).
    using ApplyParametersFunction = void (*)(void* owner, ConstantBufferSet& buffers, const uint8_t* values, size_t size,
                                             uint64_t* variantMask, void* bindContext);
    using SetSpecializationDataFunction = void (*)(void* owner, uint64_t variantMask);

    // A module of VK_NULL_HANDLE: the program has no such stage.
    VkPipelineShaderStageCreateInfo stages[kPipelineStageCount] = {};
    const ProgramResourceLayout* resourceLayout = nullptr;
    const ConstantBufferDesc* constantBuffers = nullptr;
    uint32_t constantBufferCount = 0;
    uint32_t totalUniformSize = 0;
    // Vertex channels the vertex stage reads, and the input location of each.
    uint32_t channelMask = 0;
    int32_t channelLocations[8] = {};
    uint32_t flags = 0;
    // Packed binding words of the input attachments, by input index of the subpass.
    const uint32_t* inputAttachmentWords = nullptr;
    uint32_t inputAttachmentCount = 0;
    // Packed binding words of the random-write targets, kPipelineRandomWriteTargets of them by
    // random-write slot (0: the program names no target in that slot); null for none at all.
    const uint32_t* randomWriteWords = nullptr;
    PipelineMap* pipelines = nullptr;

    void* owner = nullptr;
    ApplyParametersFunction applyParameters = nullptr;
    SetSpecializationDataFunction setSpecializationData = nullptr;

    bool HasStage(PipelineProgramStage stage) const { return stages[stage].module != VK_NULL_HANDLE; }
    bool IsTessellated() const { return HasStage(kPipelineStageHull) || HasStage(kPipelineStageDomain); }
};
} // namespace morix
