#pragma once
// GpuProgramVK: a graphics program on Vulkan. CreateGpuProgramVK turns a program blob (flags
// word, five {offset, size} pairs for the vertex, fragment, hull, domain and geometry stages,
// SMOL-V streams) into shader modules and stage infos, and BuildResourceLayout reads the
// program's parameters once: the expression slots that choose its variant, the specialization
// constants that carry the choice into each stage, the descriptor-set layouts (shared through
// the device's DescriptorSetLayoutCache), the push-constant block, the input attachments and
// the pipeline layout. A program the device cannot run is still made, flagged unsupported, so
// that callers never see null.
//
// At bind time ApplyParameters writes the value stream of the shaders layer into the current
// constant buffers, binds the buffers it names and evaluates the expressions over the buffers'
// contents into the 64-bit variant mask; the pipeline made for a mask calls
// SetSpecializationData to turn it into the specialization words.
//
//     GpuProgram* program = CreateGpuProgramVK(device, blob, blobSize, createInfo);
//     ...
//     uint64_t mask = key.variantMask;
//     vkProgram->ApplyParameters(parameters, buffers, frameValue, stream, streamSize, &target, mask);
//
// Threads: created and destroyed on the thread that drives the device. ApplyParameters only
// reads the program and may run on several recording threads at once; SetSpecializationData
// writes the shared specialization words and runs under the pipeline map's mutex.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxBackends/vulkan/Programs/ExpressionBuiltins.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionValue.h"

namespace morix
{
class DescriptorSetLayoutCache;
struct DeviceNeutralResources;
struct SampledImageBinding;
struct GraphicsCapabilities;

constexpr int kGpuProgramVKStageCount = 5;
// Expression slots beyond this many bits of the variant mask share bits (slot modulo 64).
constexpr int kVariantMaskBits = 64;
constexpr int kRandomWriteSlotCount = kPipelineRandomWriteTargets;

// Blob flags word; the program keeps the whole word, named bits or not.
enum GpuProgramVKBlobFlags : uint32_t
{
    kProgramBlobNoFlags = 0,
    // Either bit: every pipeline of the program includes its fragment stage.
    kProgramBlobFragmentAlways = 3u,
    kProgramBlobNeedsClipDistance = 1u << 2,
};

// What program creation reads of the device: the logical device, its set-layout cache and the
// capabilities and limits that decide what a program may use.
struct VulkanProgramDevice
{
    VkDevice device = VK_NULL_HANDLE;
    DescriptorSetLayoutCache* setLayoutCache = nullptr;
    // GraphicsCapabilities::shaderCaps (cube arrays, geometry, tessellation stages).
    uint32_t shaderCaps = 0;
    bool shaderClipDistance = false;
    // Without draw parameters the vertex stage's first instance reads as 0.
    bool shaderDrawParameters = false;
    int32_t armProgramWorkaround = 0;
    uint32_t maxPushConstantsSize = 0;
    uint32_t minUniformBufferOffsetAlignment = 1;
    // The device's fallbacks of unbound samplers: a program whose integer or multisampled
    // sampler has none is refused. Null: not checked.
    const DeviceNeutralResources* neutral = nullptr;
};

// The record from the capability record (and the physical-device limits it points to).
VulkanProgramDevice MakeVulkanProgramDevice(VkDevice device, DescriptorSetLayoutCache* setLayoutCache, const GraphicsCapabilities& caps);

// How an expression variable reaches a constant-buffer member.
struct ExpressionVariableBinding
{
    int32_t propertyId = -1;
    // -1: no member of that name.
    int32_t bufferIndex = -1;
    int32_t offset = -1;
    int32_t variable = 0;
    ExpressionType type = ExpressionType::None;
    uint32_t wordCount = 0;
};

// Where ApplyParameters hands what the value stream names besides constant values; the device
// implements it (its texture batch operation, its buffer table and binding state) and passes it
// as the bind context of the pipeline record's apply hook.
class ProgramBindingTarget
{
public:
    virtual ~ProgramBindingTarget() = default;
    // The frame value fresh constant-buffer memory is taken for.
    virtual uint64_t GetFrameValue() const = 0;
    // The stream's texture block ({u32 count, count 16-byte bindings}); the walker has checked
    // that the whole block lies in the stream.
    virtual void SetTextures(const uint8_t* block) = 0;
    // The buffer of the id bound to the buffer parameter's binding word; an id the device does
    // not know binds nothing.
    virtual void BindBuffer(uint32_t bindingWord, uint32_t bufferId) = 0;
};

class GpuProgramVK final : public GpuProgram
{
public:
    // The bare record InitUnsupported flags; creation uses the constructor below.
    GpuProgramVK();
    GpuProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[kGpuProgramVKStageCount],
                 const VkShaderModule (&modules)[kGpuProgramVKStageCount], GpuProgramVKBlobFlags blobFlags, uint32_t pushConstantWord);
    // An unsupported program: no device, no modules, nothing to bind.
    static GpuProgramVK* InitUnsupported();
    ~GpuProgramVK() override;

    // Called once, right after construction, with the program's parameter record; the program
    // keeps a copy for binding.
    void BuildResourceLayout(const GpuProgramParameters& parameters, const VulkanProgramDevice& device);
    // After BuildResourceLayout: the texel kinds of the combined image samplers the code reads
    // as integer or multisampled images (their set and binding from the modules).
    void RecordSampledImageKinds(const dynamic_array<SampledImageBinding>& kinds);

    // Writes the stream (streamSize bytes) into the buffers' current storage, hands textures
    // and buffers to the target (may be null: they are skipped) and, for programs with
    // expression identifiers, replaces mask with the expressions' results; other programs
    // leave mask as it was. A stream cut short or naming members the program lacks ends the
    // walk there (logged).
    void ApplyParameters(const GpuProgramParameters& parameters, ConstantBufferSet& buffers, uint64_t frameValue, const uint8_t* stream,
                         size_t streamSize, ProgramBindingTarget* target, uint64_t& mask) const;
    // The same with the program's own copy of its parameters and the target's frame value: the
    // pipeline record's apply hook.
    void ApplyParameters(ConstantBufferSet& buffers, const uint8_t* stream, size_t streamSize, ProgramBindingTarget* target, uint64_t& mask) const;
    // Specialization word i becomes 1 when mask bit i is set (i below the slot count), else 0.
    void SetSpecializationData(uint64_t mask);

    // The program as pipelines and the state record read it; at a fixed place for the
    // program's life (pipeline keys name it by address).
    const PipelineProgram& GetPipelineProgram() const { return m_PipelineProgram; }
    PipelineProgram& GetPipelineProgram() { return m_PipelineProgram; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }

    bool IsInvalid() const { return m_Invalid; }
    VkDevice GetDevice() const { return m_Device; }
    GpuProgramVKBlobFlags GetBlobFlags() const { return static_cast<GpuProgramVKBlobFlags>(m_PipelineProgram.flags); }
    const VkPipelineShaderStageCreateInfo& GetStage(int stage) const { return m_PipelineProgram.stages[stage]; }
    VkShaderModule GetModule(int stage) const { return m_Modules[stage]; }
    const PipelineMap& GetPipelines() const { return m_Pipelines; }
    const ProgramResourceLayout& GetResourceLayout() const { return m_Layout; }
    uint64_t GetStageMask(int stage) const { return m_StageMasks[stage]; }
    const dynamic_array<uint32_t>& GetSpecializationData() const { return m_SpecializationData; }
    uint32_t GetVertexChannelMask() const { return m_PipelineProgram.channelMask; }
    uint32_t GetTotalUniformSize() const { return m_PipelineProgram.totalUniformSize; }
    const dynamic_array<ConstantBufferDesc>& GetConstantBuffers() const { return m_ConstantBuffers; }
    uint32_t GetRandomWriteWord(int slot) const { return slot >= 0 && slot < kRandomWriteSlotCount ? m_RandomWriteWords[slot] : 0; }
    // The packed binding word of each input-attachment index (0 where none was named).
    const dynamic_array<uint32_t>& GetInputAttachmentWords() const { return m_InputAttachmentWords; }
    // Its binding record: the flag field in the low 16 bits (bit 0 the word's bit 31, bits 1-5
    // its stage bits, bit 6 its storage bit, bits 7-8 its texel kind, bits 9-15 its set), the
    // binding number in the high 16.
    uint32_t GetInputAttachmentRecord(size_t index) const;
    const dynamic_array<ExpressionVariableBinding>& GetVariableBindings() const { return m_VariableBindings; }
    const ExpressionNameTable& GetVariableNames() const { return m_VariableNames; }
    size_t GetExpressionSlotCount() const { return m_Expressions.size(); }
    const ExpressionProgram* GetExpression(size_t slot) const { return slot < m_Expressions.size() ? m_Expressions[slot] : nullptr; }
    // The bit set over property ids that constant-buffer members are tested against before
    // the variable names are searched.
    bool NameFilterMayHold(int32_t propertyId) const;

private:
    void BuildExpressionSlots(const GpuProgramParameters& parameters);
    void BuildSpecialization();
    void BindVariablesToMembers(const GpuProgramParameters& parameters);
    void BuildSetLayouts(const GpuProgramParameters& parameters, const VulkanProgramDevice& device);
    uint64_t EvaluateVariantMask(const ConstantBufferSet& buffers) const;
    void FillPipelineProgram();
    void ReleaseDeviceObjects();

    // Stages, blob flags, total uniform size, vertex channels and the pipeline map live here;
    // its pointers name the members below.
    PipelineProgram m_PipelineProgram;
    // The pipelines made for the program, one per key; destroyed with its modules.
    PipelineMap m_Pipelines;
    VkShaderModule m_Modules[kGpuProgramVKStageCount] = {};
    bool m_Invalid = false;
    VkDevice m_Device = VK_NULL_HANDLE;
    ProgramResourceLayout m_Layout;
    GpuProgramParameters m_Parameters;
    dynamic_array<ConstantBufferDesc> m_ConstantBuffers{kMemGfxDevice};
    uint32_t m_RandomWriteWords[kRandomWriteSlotCount] = {};
    uint64_t m_StageMasks[kGpuProgramVKStageCount] = {};
    dynamic_array<uint32_t> m_SpecializationData{kMemGfxDevice};
    VkSpecializationInfo m_SpecializationInfos[kGpuProgramVKStageCount] = {};
    dynamic_array<VkSpecializationMapEntry> m_SpecializationEntries[kGpuProgramVKStageCount];
    dynamic_array<uint32_t> m_InputAttachmentWords{kMemGfxDevice};
    dynamic_array<ExpressionVariableBinding> m_VariableBindings{kMemGfxDevice};
    ExpressionNameTable m_VariableNames{kMemGfxDevice};
    dynamic_array<ExpressionProgram*> m_Expressions{kMemGfxDevice};
    // The built-ins the variable names call; stateless, so shared by every bind.
    ExpressionFunctionTable m_Functions;
    uint64_t m_NameFilter = 0;
    // 6 (64 bits) for usable programs, 5 for unsupported ones.
    uint32_t m_NameFilterLog2 = 6;
};

// The program of the blob: a usable GpuProgramVK, or an unsupported one when the device lacks
// what the program needs or a stage cannot be made. Never null. On success the program's
// parameter record is made on the create info (a copy of its embedded layout).
GpuProgram* CreateGpuProgramVK(const VulkanProgramDevice& device, const uint8_t* blob, size_t blobSize, GpuProgramCreateInfo& createInfo);

// The expression source a value parameter's name carries: "X" escapes ("XA" "+", "XB" "/",
// "XC" "=", "X" and any other character that character), then standard base64.
String DecodeExpressionSource(const char* name, size_t length);
} // namespace morix
