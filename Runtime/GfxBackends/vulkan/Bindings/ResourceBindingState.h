#pragma once
// ResourceBindingState: what the current program's resources are, by packed binding word, and
// the flush that turns what changed into bound descriptor sets right before a draw or dispatch.
//
// Binding records a resource in its set's slot; an equal resource changes nothing, a different
// one makes the set dirty (look it up again), and a uniform buffer that only moved within the
// same buffer keeps the set and needs only new dynamic offsets. Flush walks the sets of the
// pipeline layout: sets unused or clean close the pending run; changed sets are found by their
// contents in their layout's set cache (created once for contents never seen) and bound in runs
// of consecutive set indices with one vkCmdBindDescriptorSets each, uniform buffers the layout
// declares dynamic taking their offsets as dynamic offsets; then the push-constant block is
// pushed from the bytes it holds at that moment. A set that could not be had (null) is not bound.
//
// There is one state per bind point per device. The type tables and counts set by SetSetLayout
// point into the current program's ProgramResourceLayout, which must outlive its use here.
//
// Threads: only the thread that records for the owning device; no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetKey.h"
#include "Runtime/GfxBackends/vulkan/Images/DeviceNeutralResources.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
class VKCommandBuffer;
class VKDescriptorSetProvider;
class VKImage;
class VulkanBuffer;
struct ProgramResourceLayout;

struct BindingSlot
{
    // VkDescriptorType as the slot holds it; uniform buffers are always 6 (also where the layout
    // declares them dynamic); 0 while never bound.
    uint32_t type;
    // VkPipelineStageFlags of the word's stages (also what image layout changes wait for).
    uint32_t stages;
    uint8_t info[kDescriptorInfoSize];
};

enum DescriptorSetDirtyLevel : uint32_t
{
    kDescriptorSetClean = 0,
    kDescriptorSetOffsetsChanged = 1,
    kDescriptorSetContentsChanged = 2,
};

struct DescriptorSetState
{
    BindingSlot slots[kMaxBindingsPerSet];
    VkDescriptorSetLayout layout;
    uint32_t highestBinding;
    const uint32_t* layoutCounts;
    // 32 VkDescriptorType values by binding, -1 where the layout has none.
    const int32_t* layoutTypes;
    // 32 texture dimensions of the combined image samplers by binding (null: all 2D).
    const uint8_t* samplerDimensions;
    // 32 texel kinds of those samplers (null: all float).
    const uint8_t* samplerKinds;
    VkDescriptorSet cachedSet;
    uint32_t boundMask;
    uint32_t dirty;
};

class ResourceBindingState
{
public:
    static constexpr size_t kReservedDynamicOffsets = 48;

    // Every slot empty, every set dirty, no sets, no push-constant block.
    void Init(VkPipelineBindPoint bindPoint);
    // Binds the recording device's neutral storage of the type (storage image, buffer or texel
    // buffer) to a random-write slot that has no target; nothing when the table (null: none)
    // has none of that type.
    void BindNeutralStorage(uint32_t word, VkDescriptorType type, const DeviceNeutralResources* neutral);
    void CopyFrom(const ResourceBindingState& other);
    // A new command buffer has no sets bound: every set dirty and unbound, no layout, no
    // push-constant block.
    void Invalidate();
    // Every set looked up and bound again at the next flush (no cached set, contents changed);
    // layouts and slots are kept.
    void MarkAllSetsDirty();

    // A different layout handle dirties the set; the four values are stored either way.
    void SetSetLayout(uint32_t set, VkDescriptorSetLayout layout, const int32_t* layoutTypes, const uint32_t* layoutCounts,
                      uint32_t highestBinding);
    // A different pipeline layout dirties all four sets.
    void SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount);
    void SetPushConstantWord(uint32_t word) { m_PushConstantWord = word; }
    // The three above from a program's layout: its sets' layouts, its pipeline layout, its
    // push-constant word.
    void ApplyProgramLayout(const ProgramResourceLayout& layout);

    // Words naming a set above 3 or a binding above 31 are refused with a logged error.
    // The push-constant word only records data and size (read at flush time).
    void BindConstantBuffer(uint32_t word, const VkDescriptorBufferInfo& buffer, const void* cpuData);
    // The image is moved to the shader-read layout first when it is elsewhere.
    void BindTexture(uint32_t word, VKImage& image, VkSampler sampler, VKCommandBuffer& commandBuffer);
    // The attachment's view and its layout in the current render pass, as the render-pass
    // tracker gives them.
    void BindInputAttachment(uint32_t word, VkImageView view, VkImageLayout layout);
    // The image is moved to the general layout first when it is elsewhere.
    void BindStorageImage(uint32_t word, VKImage& image, VKCommandBuffer& commandBuffer);
    // A storage buffer, or its texel view of the word's kind; stamps the buffer's last use with
    // the command buffer's frame value.
    void BindBuffer(uint32_t word, VulkanBuffer& buffer, VKCommandBuffer& commandBuffer);

    // The word's slot no longer bound (a sampler there reads the fallback texture of its
    // dimension); its set is looked up again.
    void UnbindSlot(uint32_t word);
    // Slots holding the view (sampled, storage or input-attachment images) no longer bound: the
    // view is being destroyed, and a set built from them later would name a dead handle.
    void ForgetImageView(VkImageView view);
    // Bound bits of uniform-buffer slots, or of all others, cleared in all four sets.
    void UnbindUniformBuffers();
    void UnbindOtherResources();

    // After the pipeline is bound, before the draw or dispatch. providers: the program's four.
    // neutral: the recording device's neutral resources, written to combined image samplers and
    // random-write slots nothing was bound to (null: such bindings stay unwritten).
    // Inline for the common draw, which changed nothing and pushes nothing: a test per set.
    void Flush(VKCommandBuffer& commandBuffer, VKDescriptorSetProvider* const* providers, const DeviceNeutralResources* neutral)
    {
        if (m_PushConstantWord == kBindingWordNone)
        {
            bool changed = false;
            for (uint32_t set = 0; set < m_SetCount; ++set)
                changed |= (m_UsedSetMask & (1u << set)) != 0 &&
                           (m_Sets[set].cachedSet == VK_NULL_HANDLE || m_Sets[set].dirty != kDescriptorSetClean);
            if (!changed)
                return;
        }
        FlushAll(commandBuffer, providers, neutral);
    }

    const DescriptorSetState& GetSet(uint32_t set) const { return m_Sets[set]; }
    uint32_t GetUsedSetMask() const { return m_UsedSetMask; }
    uint32_t GetSetCount() const { return m_SetCount; }
    VkPipelineLayout GetPipelineLayout() const { return m_PipelineLayout; }
    uint32_t GetPushConstantWord() const { return m_PushConstantWord; }
    const void* GetPushConstantData() const { return m_PushConstantData; }
    uint32_t GetPushConstantSize() const { return m_PushConstantSize; }
    VkPipelineBindPoint GetBindPoint() const { return m_BindPoint; }

private:
    // Stores the slot, unless it is bound with the same type and info.
    void BindSlot(uint32_t word, uint32_t type, const uint8_t (&info)[kDescriptorInfoSize]);
    // Builds the set's key and asks the layout's cache; appends dynamic offsets.
    VkDescriptorSet RebuildSet(uint32_t set, VKDescriptorSetProvider* provider, const DeviceNeutralResources* neutral);
    // True with the offsets appended when every bound uniform buffer is dynamic in the layout.
    bool AppendDynamicOffsets(const DescriptorSetState& state);
    void FlushAll(VKCommandBuffer& commandBuffer, VKDescriptorSetProvider* const* providers, const DeviceNeutralResources* neutral);
    void FlushChangedSets(VkCommandBuffer commandBuffer, VKDescriptorSetProvider* const* providers, const DeviceNeutralResources* neutral);
    void CloseRun(VkCommandBuffer commandBuffer);

    DescriptorSetState m_Sets[kMaxDescriptorSets];
    uint32_t m_UsedSetMask = 0;
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    VkPipelineBindPoint m_BindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    uint32_t m_PushConstantWord = kBindingWordNone;
    const void* m_PushConstantData = nullptr;
    uint32_t m_PushConstantSize = 0;

    dynamic_array<uint32_t> m_DynamicOffsets{kMemGfxDevice};
    VkDescriptorSet m_RunSets[kMaxDescriptorSets] = {};
    uint32_t m_RunCount = 0;
    uint32_t m_RunFirstSet = 0;
};
} // namespace morix
