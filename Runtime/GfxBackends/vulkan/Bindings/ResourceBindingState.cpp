/*
 * Records what is bound to each descriptor set and, at a flush, turns it into bound descriptor
 * sets, dynamic offsets and push constants. The Bind methods store descriptor bytes in slots and
 * mark a set dirty when they differ; ApplyProgramLayout points the state at the current program's
 * tables. FlushAll then reuses a cached set, gathers fresh offsets for it, or has RebuildSet make
 * a key for the set provider, and neighbouring sets go out in one bind call. Slots outlive a
 * program change, so their types are checked against the layout again when a set is rebuilt.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace morix
{
namespace
{
using Info = uint8_t[kDescriptorInfoSize];

// Buffer infos and buffer views, which have no padding.
template<class Value>
void WriteInfo(Info& info, const Value& value)
{
    static_assert(sizeof(Value) <= kDescriptorInfoSize);
    // The tail behind a short value is zeroed because BindSlot compares and copies the full info
    // size for some types; leftover stack bytes would make equal bindings look different.
    std::memset(info, 0, kDescriptorInfoSize);
    std::memcpy(info, &value, sizeof(Value));
}

// Copies the bytes out instead of casting, since a byte array guarantees neither the alignment nor
// the type of the struct.
VkDescriptorBufferInfo ReadBufferInfo(const Info& info)
{
    VkDescriptorBufferInfo buffer;
    std::memcpy(&buffer, info, sizeof(buffer));
    return buffer;
}

// The slots keep their type and bytes. The bound mask alone decides whether a slot counts, so
// clearing it is enough to unbind the whole set.
void ResetSet(DescriptorSetState& state)
{
    state.boundMask = 0;
    state.cachedSet = VK_NULL_HANDLE;
    state.dirty = kDescriptorSetContentsChanged;
}
} // namespace

void ResourceBindingState::Init(VkPipelineBindPoint bindPoint)
{
    for (DescriptorSetState& state : m_Sets)
    {
        std::memset(state.slots, 0, sizeof(state.slots));
        state.layout = VK_NULL_HANDLE;
        state.highestBinding = 0;
        state.layoutCounts = nullptr;
        state.layoutTypes = nullptr;
        state.samplerDimensions = nullptr;
        state.samplerKinds = nullptr;
        ResetSet(state);
    }
    m_UsedSetMask = 0;
    m_SetCount = 0;
    m_PipelineLayout = VK_NULL_HANDLE;
    m_BindPoint = bindPoint;
    m_PushConstantWord = kBindingWordNone;
    m_PushConstantData = nullptr;
    m_PushConstantSize = 0;
    m_DynamicOffsets.clear();
    // Reserved up front so that gathering offsets during a flush does not normally have to
    // allocate.
    m_DynamicOffsets.reserve(kReservedDynamicOffsets);
    m_RunCount = 0;
    m_RunFirstSet = 0;
}

// The copy is shallow: the type, count and sampler tables and the push-constant data remain the
// memory the other state points to, which must outlive both. Cached sets and dirty levels come
// along too, so a clean set counts as clean in the copy as well.
void ResourceBindingState::CopyFrom(const ResourceBindingState& other)
{
    if (this == &other)
        return;
    std::memcpy(m_Sets, other.m_Sets, sizeof(m_Sets));
    m_UsedSetMask = other.m_UsedSetMask;
    m_SetCount = other.m_SetCount;
    m_PipelineLayout = other.m_PipelineLayout;
    m_BindPoint = other.m_BindPoint;
    m_PushConstantWord = other.m_PushConstantWord;
    m_PushConstantData = other.m_PushConstantData;
    m_PushConstantSize = other.m_PushConstantSize;
    m_DynamicOffsets = other.m_DynamicOffsets;
    m_DynamicOffsets.reserve(kReservedDynamicOffsets);
    std::copy(std::begin(other.m_RunSets), std::end(other.m_RunSets), m_RunSets);
    m_RunCount = other.m_RunCount;
    m_RunFirstSet = other.m_RunFirstSet;
}

// Forgets the bindings, the used sets and the pipeline layout, but keeps each set's layout handle
// and table pointers. FlushAll does nothing until a pipeline layout is set again, and a set is
// flushed again only after a Bind call or ApplyProgramLayout marks it used.
void ResourceBindingState::Invalidate()
{
    m_UsedSetMask = 0;
    m_SetCount = 0;
    m_PipelineLayout = VK_NULL_HANDLE;
    m_PushConstantWord = kBindingWordNone;
    for (DescriptorSetState& state : m_Sets)
        ResetSet(state);
}

// Unlike Invalidate, this keeps the bound masks and the pipeline layout, so the next flush
// rebuilds the used sets from the same bindings.
void ResourceBindingState::MarkAllSetsDirty()
{
    for (DescriptorSetState& state : m_Sets)
    {
        state.cachedSet = VK_NULL_HANDLE;
        state.dirty = kDescriptorSetContentsChanged;
    }
}

void ResourceBindingState::SetSetLayout(uint32_t set, VkDescriptorSetLayout layout, const int32_t* layoutTypes,
                                        const uint32_t* layoutCounts, uint32_t highestBinding)
{
    if (set >= kMaxDescriptorSets)
        return;
    DescriptorSetState& state = m_Sets[set];
    // A descriptor set is allocated for one set layout, so the cached one is dropped when the
    // handle changes. Programs that share the layout object do not lose it here.
    if (state.layout != layout)
    {
        state.cachedSet = VK_NULL_HANDLE;
        state.dirty = kDescriptorSetContentsChanged;
    }
    // The pointers are replaced even when the handle is equal, because the type table lies in the
    // program's own record and the earlier program may go away.
    state.layout = layout;
    state.layoutTypes = layoutTypes;
    state.layoutCounts = layoutCounts;
    // The value is used as an inclusive index into 32 slots, so a highest binding of 40 would be
    // stored as 31.
    state.highestBinding = std::min(highestBinding, kMaxBindingsPerSet - 1);
}

void ResourceBindingState::SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount)
{
    // With an unchanged layout the set count is not looked at, which relies on a pipeline layout
    // having one fixed number of sets.
    if (layout == m_PipelineLayout)
        return;
    m_PipelineLayout = layout;
    m_SetCount = std::min(setCount, kMaxDescriptorSets);
    // Sets bound under one pipeline layout may not remain valid under an incompatible one, so all
    // four are marked for binding again, including those whose own set layout stayed the same.
    for (DescriptorSetState& state : m_Sets)
    {
        state.cachedSet = VK_NULL_HANDLE;
        state.dirty = kDescriptorSetContentsChanged;
    }
}

// Switches the state to another program without touching its slots. The set layouts go in first,
// then the sampler tables and used bits, then the pipeline layout and the push-constant word. The
// state keeps pointers into the given record, so the record must not move while it is current.
void ResourceBindingState::ApplyProgramLayout(const ProgramResourceLayout& layout)
{
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
    {
        const VKDescriptorSetProvider* provider = layout.providers[set];
        SetSetLayout(set, provider != nullptr ? provider->GetLayout() : VK_NULL_HANDLE, layout.SetTypes(set), layout.SetLayoutCounts(set),
                     layout.highestBinding[set]);
    }
    // The used mask only gains bits here. Sets named under an earlier program stay marked, and the
    // set count limits which of them a flush visits.
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
    {
        m_Sets[set].samplerDimensions = layout.SetSamplerDimensions(set);
        m_Sets[set].samplerKinds = layout.SetSamplerKinds(set);
        // A set of samplers nothing is bound to still reads the fallback images: it is bound
        // like any other, though no resource was ever named in it.
        if (layout.providers[set] != nullptr)
        {
            const int32_t* types = layout.SetTypes(set);
            // This reads the program's own highest binding, not the clamped copy in the set state,
            // hence the second bound.
            for (uint32_t binding = 0; binding <= layout.highestBinding[set] && binding < kMaxBindingsPerSet; ++binding)
                if (types[binding] == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)
                {
                    m_UsedSetMask |= 1u << set;
                    break;
                }
        }
    }
    SetPipelineLayout(layout.pipelineLayout, layout.setCount);
    SetPushConstantWord(layout.pushConstantWord);
}

// Stores one descriptor and decides how much of the set must be redone: nothing, its dynamic
// offsets, or the whole set. The word must already be in range, because its set and binding serve
// directly as array indices and as a shift count; the Bind methods check it first.
void ResourceBindingState::BindSlot(uint32_t word, uint32_t type, const Info& info)
{
    DescriptorSetState& state = m_Sets[BindingWordSet(word)];
    const uint32_t binding = BindingWordBinding(word);
    const uint32_t bit = 1u << binding;
    BindingSlot& slot = state.slots[binding];
    // The bit is tested as well as the type, since an unbound slot may still hold the same bytes
    // from before and has to be marked bound again.
    if ((state.boundMask & bit) != 0 && slot.type == type)
    {
        if (type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER)
        {
            // A texel slot holds just a view handle, so only those leading bytes are compared.
            if (std::memcmp(slot.info, info, sizeof(VkBufferView)) == 0)
                return;
        }
        else if (type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
        {
            const VkDescriptorBufferInfo stored = ReadBufferInfo(slot.info);
            const VkDescriptorBufferInfo wanted = ReadBufferInfo(info);
            // The same buffer at another offset keeps the set; another range (a program whose
            // block is longer) needs a set of its own, or reads past the old range find zeros.
            if (stored.buffer == wanted.buffer && stored.range == wanted.range)
            {
                // With an equal range, a repeated offset of 256 returns here, while a move from
                // 256 to 512 goes on to store the new offset and keeps the cached set.
                if (stored.offset == wanted.offset)
                    return;
                // Only moved within the buffer: the set stays, its dynamic offset changes.
                std::memcpy(slot.info + offsetof(VkDescriptorBufferInfo, offset), &wanted.offset, sizeof(wanted.offset));
                // The maximum keeps a contents change that is already pending from being lowered
                // to an offset change, which relies on the dirty constants being ordered by how
                // much work they ask for.
                state.dirty = std::max<uint32_t>(state.dirty, kDescriptorSetOffsetsChanged);
                return;
            }
        }
        else if (std::memcmp(slot.info, info, kDescriptorInfoSize) == 0)
        {
            return;
        }
    }
    // Reached for a newly bound slot, a different type or different contents. The cached set no
    // longer describes the slot, so it is dropped and the next flush of this set builds a new key.
    slot.type = type;
    slot.stages = ShaderStageBitsToPipelineStages(BindingWordStageByte(word));
    std::memcpy(slot.info, info, kDescriptorInfoSize);
    state.boundMask |= bit;
    state.cachedSet = VK_NULL_HANDLE;
    state.dirty = kDescriptorSetContentsChanged;
}

namespace
{
// The slot's bit leaves the set's bound mask; the set is looked up again at the next flush.
void DropBinding(DescriptorSetState& state, uint32_t bit)
{
    state.boundMask &= ~bit;
    state.cachedSet = VK_NULL_HANDLE;
    state.dirty = kDescriptorSetContentsChanged;
}
} // namespace

// The word must already be in range. Unbinding an empty slot changes nothing, so repeated calls do
// not force a rebuild.
void ResourceBindingState::UnbindSlot(uint32_t word)
{
    DescriptorSetState& state = m_Sets[BindingWordSet(word)];
    const uint32_t bit = 1u << BindingWordBinding(word);
    if ((state.boundMask & bit) != 0)
        DropBinding(state, bit);
}

void ResourceBindingState::BindConstantBuffer(uint32_t word, const VkDescriptorBufferInfo& buffer, const void* cpuData)
{
    if (!IsBindingWordInRange(word, "constant-buffer binding"))
        return;
    m_UsedSetMask |= 1u << BindingWordSet(word);
    // The whole word is compared, stage bits and flags included, so the block is recognised only
    // by the exact word the program layout gave.
    if (word == m_PushConstantWord)
    {
        // Only the pointer is kept. FlushAll reads the data later, so it must stay valid and hold
        // the wanted values until then. A null pointer or a zero range means nothing is pushed.
        m_PushConstantData = cpuData;
        m_PushConstantSize = static_cast<uint32_t>(buffer.range);
        return;
    }
    Info info;
    WriteInfo(info, buffer);
    BindSlot(word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, info);
}

void ResourceBindingState::BindTexture(uint32_t word, VKImage& image, VkSampler sampler, VKCommandBuffer& commandBuffer)
{
    if (!IsBindingWordInRange(word, "texture binding"))
        return;
    m_UsedSetMask |= 1u << BindingWordSet(word);
    // Source stages come from the layout the image is in now, destination stages from the word. A
    // word without stage bits makes the compute shader the destination.
    if (image.GetLayout() != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
        TransitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, GetLayoutStages(image.GetLayout()),
                        ShaderStageBitsToPipelineStages(BindingWordStageByte(word)));
    Info info;
    // The layout is asked for again after the transition, so the stored info carries what the
    // image reports at this point and not the layout it came in with.
    WriteDescriptorImageInfo(info, VkDescriptorImageInfo{sampler, image.GetSampledView(), image.GetLayout()});
    BindSlot(word, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, info);
}

void ResourceBindingState::BindInputAttachment(uint32_t word, VkImageView view, VkImageLayout layout)
{
    if (!IsBindingWordInRange(word, "input-attachment binding"))
        return;
    m_UsedSetMask |= 1u << BindingWordSet(word);
    Info info;
    // Input attachments have no sampler. The caller supplies the layout the image will have when
    // it is read, as no transition is recorded here.
    WriteDescriptorImageInfo(info, VkDescriptorImageInfo{VK_NULL_HANDLE, view, layout});
    BindSlot(word, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, info);
}

void ResourceBindingState::BindStorageImage(uint32_t word, VKImage& image, VKCommandBuffer& commandBuffer)
{
    if (!IsBindingWordInRange(word, "storage-image binding"))
        return;
    m_UsedSetMask |= 1u << BindingWordSet(word);
    // Storage images are accessed in the GENERAL layout, and the barrier covers reads and writes
    // because the shader may do both. An image already in GENERAL gets no barrier from this call.
    if (image.GetLayout() != VK_IMAGE_LAYOUT_GENERAL)
        TransitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_GENERAL, GetLayoutStages(image.GetLayout()),
                        ShaderStageBitsToPipelineStages(BindingWordStageByte(word)),
                        VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    Info info;
    WriteDescriptorImageInfo(info, VkDescriptorImageInfo{VK_NULL_HANDLE, image.GetStorageView(), image.GetLayout()});
    BindSlot(word, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, info);
}

void ResourceBindingState::BindBuffer(uint32_t word, VulkanBuffer& buffer, VKCommandBuffer& commandBuffer)
{
    if (!IsBindingWordInRange(word, "buffer binding"))
        return;
    m_UsedSetMask |= 1u << BindingWordSet(word);
    // Done before BindSlot, which returns early for an unchanged binding, so rebinding the same
    // buffer in a later frame still updates its last use.
    SetLastUse(*buffer.GetLastUse(), commandBuffer.GetFrameValue());
    Info info;
    const BindingTexelKind texelKind = BindingWordTexelKind(word);
    // The word picks the descriptor type. 0x02810002 is set 1, binding 2 with texel kind 1 and the
    // storage flag, so it becomes a storage texel buffer on the float view. With kind 0 the whole
    // buffer is bound as a storage buffer, whatever the storage flag says.
    if (texelKind != kBindingTexelNone)
    {
        WriteInfo(info, buffer.GetView(texelKind));
        BindSlot(word, BindingWordIsStorage(word) ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
                 info);
        return;
    }
    WriteInfo(info, VkDescriptorBufferInfo{buffer.GetBuffer(), 0, buffer.GetSize()});
    BindSlot(word, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, info);
}

// Unbinds the slots that hold the view and drops the cached sets they belong to, so that a later
// rebuild does not write the handle into a new key.
void ResourceBindingState::ForgetImageView(VkImageView view)
{
    // A null handle would otherwise match image slots stored without a view and unbind them.
    if (view == VK_NULL_HANDLE)
        return;
    // The inner loop stops once no bound bit is left at or above the binding: a mask of 0b101
    // visits bindings 0 to 2. The mask is read afresh on each pass, so DropBinding may clear bits
    // meanwhile.
    for (DescriptorSetState& state : m_Sets)
        for (uint32_t binding = 0; binding < kMaxBindingsPerSet && (state.boundMask >> binding) != 0; ++binding)
        {
            const uint32_t bit = 1u << binding;
            // The type is tested before the bytes are read as an image info, because a buffer
            // slot's bytes could match the handle by chance.
            const BindingSlot& slot = state.slots[binding];
            if ((state.boundMask & bit) == 0 ||
                (slot.type != VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER && slot.type != VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE &&
                 slot.type != VK_DESCRIPTOR_TYPE_STORAGE_IMAGE && slot.type != VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT))
                continue;
            VkDescriptorImageInfo image;
            std::memcpy(&image, slot.info, sizeof(image));
            if (image.imageView == view)
                DropBinding(state, bit);
        }
}

// Clears the bits without touching the cached set or its dirty level, so the call alone causes no
// rebuild. The next bind of such a slot marks the set, since BindSlot skips work only for slots
// that are still bound.
void ResourceBindingState::UnbindUniformBuffers()
{
    for (DescriptorSetState& state : m_Sets)
        for (uint32_t binding = 0; binding < kMaxBindingsPerSet; ++binding)
        {
            const uint32_t type = state.slots[binding].type;
            if (type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                state.boundMask &= ~(1u << binding);
        }
}

// The counterpart of UnbindUniformBuffers; the two together empty the bound masks. Slots not used
// since Init have type 0 and pass through here with their bit already clear.
void ResourceBindingState::UnbindOtherResources()
{
    for (DescriptorSetState& state : m_Sets)
        for (uint32_t binding = 0; binding < kMaxBindingsPerSet; ++binding)
        {
            const uint32_t type = state.slots[binding].type;
            if (type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                state.boundMask &= ~(1u << binding);
        }
}

// Collects the offsets of a set whose cached descriptor set can stay. They are appended in
// ascending binding order, the order Vulkan assigns them within a set: buffers at bindings 0 and 2
// with offsets 256 and 1024 give 256, 1024. On false, offsets already appended remain, and the
// caller cuts them off.
bool ResourceBindingState::AppendDynamicOffsets(const DescriptorSetState& state)
{
    for (uint32_t binding = 0; binding <= state.highestBinding && (state.boundMask >> binding) != 0; ++binding)
    {
        const BindingSlot& slot = state.slots[binding];
        if ((state.boundMask & (1u << binding)) == 0 || slot.type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
            continue;
        // Without a dynamic declaration the offset is part of what was written into the set, so a
        // moved buffer needs a rebuilt set.
        if (state.layoutTypes == nullptr || state.layoutTypes[binding] != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
            return false;
        m_DynamicOffsets.push_back(static_cast<uint32_t>(ReadBufferInfo(slot.info).offset));
    }
    return true;
}

namespace
{
// The neutral descriptor of an unbound storage slot; false when there is none for the type.
bool WriteNeutralStorage(int32_t type, const DeviceNeutralResources* neutral, uint8_t (&info)[kDescriptorInfoSize])
{
    if (neutral == nullptr)
        return false;
    switch (type)
    {
        case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            if (neutral->storageImage == VK_NULL_HANDLE)
                return false;
            WriteDescriptorImageInfo(info, VkDescriptorImageInfo{VK_NULL_HANDLE, neutral->storageImage, VK_IMAGE_LAYOUT_GENERAL});
            return true;
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
        {
            if (neutral->storageBuffer == VK_NULL_HANDLE)
                return false;
            const VkDescriptorBufferInfo buffer = {neutral->storageBuffer, 0, neutral->storageBufferSize};
            std::memcpy(info, &buffer, sizeof(buffer));
            return true;
        }
        case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
            if (neutral->storageTexelView == VK_NULL_HANDLE)
                return false;
            // Only the handle's bytes are written, so the info must be zeroed beforehand, as
            // BindNeutralStorage does with its own.
            std::memcpy(info, &neutral->storageTexelView, sizeof(VkBufferView));
            return true;
        default: return false;
    }
}
} // namespace

void ResourceBindingState::BindNeutralStorage(uint32_t word, VkDescriptorType type, const DeviceNeutralResources* neutral)
{
    if (!IsBindingWordInRange(word, "random-write binding"))
        return;
    Info info = {};
    // Without a neutral resource for the type nothing changes: the slot keeps its earlier binding
    // and the set is not marked used.
    if (!WriteNeutralStorage(type, neutral, info))
        return;
    m_UsedSetMask |= 1u << BindingWordSet(word);
    BindSlot(word, uint32_t(type), info);
}

namespace
{
// Whether what a slot holds can be written to a binding the set's layout declares with `layoutType`.
// A slot outlives the program it was bound for: the next program's layout may declare that binding
// with another type (its resources numbered differently), and the slot's info read as that type
// would name handles of the wrong kind. Plain constant buffers are bound as dynamic ones.
bool SlotFitsLayoutType(uint32_t slotType, int32_t layoutType)
{
    return slotType == uint32_t(layoutType) ||
           (slotType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && layoutType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
}
} // namespace

// Describes the set's contents in a key, taking the declared types from the layout and the data
// from the slots or fallbacks, and asks the provider for a set that matches. It also appends the
// set's dynamic offsets, so a caller that gets a null set has to remove them again.
VkDescriptorSet ResourceBindingState::RebuildSet(uint32_t set, VKDescriptorSetProvider* provider, const DeviceNeutralResources* neutral)
{
    const DescriptorSetState& state = m_Sets[set];
    DescriptorSetKey key;
    // Skipped bindings and short texel infos leave parts of the key unwritten; clearing first
    // gives those parts the same bytes in each key.
    key.Clear();
    key.layout = reinterpret_cast<uint64_t>(state.layout);
    // The highest binding is inclusive, so a value of 3 compares four infos.
    key.compareLength = static_cast<uint16_t>(kDescriptorInfoSize * (state.highestBinding + 1));
    for (uint32_t binding = 0; binding <= state.highestBinding && binding < kMaxBindingsPerSet; ++binding)
    {
        if (state.layoutTypes == nullptr)
            break;
        const int32_t type = state.layoutTypes[binding];
        // A negative type means the layout has no such binding, so whatever the slot holds is left
        // out of the key.
        if (type < 0)
            continue;
        // A slot kept from a program that declared another type here counts as unbound; it stays
        // bound for a program that declares its type again.
        if ((state.boundMask & (1u << binding)) == 0 || !SlotFitsLayoutType(state.slots[binding].type, type))
        {
            const uint8_t kind = state.samplerKinds != nullptr ? state.samplerKinds[binding] : 0;
            // A combined sampler gets a fallback image of the dimension and texel kind the shader
            // expects. Without a dimension table 2D is used, and without neutral resources there
            // is no fallback.
            const VkImageView fallbackView =
                type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER && neutral != nullptr
                    ? neutral->ViewOf(state.samplerDimensions != nullptr ? TextureDimension(state.samplerDimensions[binding]) : kTexDim2D, kind)
                    : VK_NULL_HANDLE;
            if (fallbackView != VK_NULL_HANDLE)
            {
                key.mask |= 1u << binding;
                key.types[binding] = static_cast<uint8_t>(type);
                WriteDescriptorImageInfo(key.infos[binding], VkDescriptorImageInfo{neutral->SamplerOf(kind), fallbackView,
                                                                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
                continue;
            }
            // A random-write slot without a target: a descriptor the program names must be
            // written before the draw, so it gets the device's zeroed storage.
            if (type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE || type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER ||
                type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER)
            {
                if (WriteNeutralStorage(type, neutral, key.infos[binding]))
                {
                    key.mask |= 1u << binding;
                    key.types[binding] = static_cast<uint8_t>(type);
                }
            }
            // A binding with neither a fitting slot nor a fallback keeps its mask bit clear.
            continue;
        }
        const BindingSlot& slot = state.slots[binding];
        key.mask |= 1u << binding;
        // The layout's type goes into the key, not the slot's: a slot stored as a plain uniform
        // buffer is written as a dynamic one when the layout declares it so.
        key.types[binding] = static_cast<uint8_t>(type);
        switch (type)
        {
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: std::memcpy(key.infos[binding], slot.info, sizeof(VkBufferView)); break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
            {
                // The offset is passed at bind time and zeroed in the key. Two draws that read the
                // same buffer and range at offsets 256 and 512 therefore give the same info, and
                // the offset alone makes no difference to the key.
                VkDescriptorBufferInfo buffer = ReadBufferInfo(slot.info);
                m_DynamicOffsets.push_back(static_cast<uint32_t>(buffer.offset));
                buffer.offset = 0;
                key.SetInfo(binding, buffer);
                break;
            }
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: std::memcpy(key.infos[binding], slot.info, kDescriptorInfoSize); break;
            default:
                // Separate samplers, sampled images and dynamic storage buffers: left zero.
                break;
        }
    }
    return provider != nullptr ? provider->AcquireDescriptorSet(key) : VK_NULL_HANDLE;
}

// Binds the gathered run of consecutive sets with one call, then empties the run and its offsets.
// The offsets must lie in set order and, within a set, in binding order, which the flush loop
// ensures by going upwards. Moving the start of the next run is left to the caller.
void ResourceBindingState::CloseRun(VkCommandBuffer commandBuffer)
{
    if (m_RunCount != 0)
    {
        const uint32_t offsetCount = static_cast<uint32_t>(m_DynamicOffsets.size());
        g_Vulkan.vkCmdBindDescriptorSets(commandBuffer, m_BindPoint, m_PipelineLayout, m_RunFirstSet, m_RunCount, m_RunSets, offsetCount,
                                         offsetCount != 0 ? m_DynamicOffsets.data() : nullptr);
        m_RunCount = 0;
    }
    m_DynamicOffsets.clear();
}

void ResourceBindingState::FlushAll(VKCommandBuffer& commandBuffer, VKDescriptorSetProvider* const* providers,
                                    const DeviceNeutralResources* neutral)
{
    const VkCommandBuffer handle = commandBuffer.GetCommandBuffer();
    if (!m_DynamicOffsets.empty())
        m_DynamicOffsets.clear();
    m_RunCount = 0;
    m_RunFirstSet = 0;
    // Sets and push constants are both bound against a pipeline layout, so without one nothing is
    // recorded and the dirty levels stay for a later flush.
    if (m_PipelineLayout == VK_NULL_HANDLE)
        return;
    // A quick scan over the used sets; when they are all clean, the flush goes straight to the
    // push constants.
    bool changed = false;
    for (uint32_t set = 0; set < m_SetCount; ++set)
    {
        const DescriptorSetState& state = m_Sets[set];
        changed |= (m_UsedSetMask & (1u << set)) != 0 && (state.cachedSet == VK_NULL_HANDLE || state.dirty != kDescriptorSetClean);
    }
    if (changed)
        FlushChangedSets(handle, providers, neutral);
    // Pushed at each flush, with no dirty check, since the data behind the kept pointer may have
    // changed without a new bind.
    if (m_PushConstantWord != kBindingWordNone && m_PushConstantData != nullptr && m_PushConstantSize != 0)
        g_Vulkan.vkCmdPushConstants(handle, m_PipelineLayout, ShaderStageBitsToVk(BindingWordStageByte(m_PushConstantWord)), 0,
                                    m_PushConstantSize, m_PushConstantData);
}

// Walks the sets upwards and gathers neighbours that need binding into runs. With four used sets
// of which only set 2 is clean, sets 0 and 1 form a run, set 2 closes it (first set 0, count 2)
// and moves the start to 3, and the final CloseRun binds set 3 alone.
void ResourceBindingState::FlushChangedSets(VkCommandBuffer handle, VKDescriptorSetProvider* const* providers,
                                            const DeviceNeutralResources* neutral)
{
    for (uint32_t set = 0; set < m_SetCount; ++set)
    {
        DescriptorSetState& state = m_Sets[set];
        // One bind call covers consecutive set numbers, so a set that is unused or still bound
        // from before ends the run, and the next can start after it.
        if ((m_UsedSetMask & (1u << set)) == 0 || (state.cachedSet != VK_NULL_HANDLE && state.dirty == kDescriptorSetClean))
        {
            CloseRun(handle);
            m_RunFirstSet = set + 1;
            continue;
        }
        // Remembered so that a failed attempt removes this set's offsets but keeps those of
        // earlier sets in the run.
        const size_t offsetsBefore = m_DynamicOffsets.size();
        if (state.cachedSet != VK_NULL_HANDLE && state.dirty == kDescriptorSetOffsetsChanged)
        {
            if (AppendDynamicOffsets(state))
            {
                state.dirty = kDescriptorSetClean;
                m_RunSets[m_RunCount++] = state.cachedSet;
                continue;
            }
            // RebuildSet appends the offsets of the whole set again, so the partial ones must go
            // first or the count would no longer match the bound sets.
            m_DynamicOffsets.resize_uninitialized(offsetsBefore);
        }
        const VkDescriptorSet built = RebuildSet(set, providers != nullptr ? providers[set] : nullptr, neutral);
        state.cachedSet = built;
        if (built == VK_NULL_HANDLE)
        {
            // Nothing valid to bind: the set stays dirty and closes the run.
            m_DynamicOffsets.resize_uninitialized(offsetsBefore);
            // Staying dirty makes the next flush try the set again, for instance once a provider
            // is there.
            state.dirty = kDescriptorSetContentsChanged;
            CloseRun(handle);
            m_RunFirstSet = set + 1;
            continue;
        }
        state.dirty = kDescriptorSetClean;
        m_RunSets[m_RunCount++] = built;
    }
    // Binds the run that reaches the last set, which no later set has closed.
    CloseRun(handle);
}
} // namespace morix
