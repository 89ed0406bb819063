/*
 * Turns a program blob into shader modules, descriptor-set layouts and a pipeline layout, and
 * turns a draw's value stream into constant-buffer contents and a mask of specialization
 * constants. CreateGpuProgramVK decodes, checks and patches the stages, then has
 * BuildResourceLayout derive everything else from the program's parameters. At draw time
 * ApplyParameters writes the buffers first and evaluates the expressions over them afterwards.
 * SetSpecializationData then spreads the resulting mask into the words that the stages'
 * specialization infos point at. A blob that cannot be used yields an object marked unsupported,
 * not null.
 */
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"

#include <xxhash.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Utilities/Base64.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferWriter.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Images/DeviceNeutralResources.h"
#include "Runtime/GfxBackends/vulkan/Programs/ExpressionBuiltins.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"

namespace morix
{
namespace
{
constexpr uint32_t kNameHashSeed = 0x8F37154Bu;
// The line the pipeline-layout failure is reported with, as the back end's error reports have it.
constexpr int kPipelineLayoutFailureLine = 601;
constexpr char kInputAttachmentMarker[] = "hlslcc_fbinput";
constexpr size_t kInputAttachmentMarkerLength = sizeof(kInputAttachmentMarker) - 1;

// Indexed by the blob's stage number, so the order has to agree with the stage constants below:
// hull is Vulkan's tessellation control stage and domain its tessellation evaluation stage.
constexpr VkShaderStageFlagBits kStageFlags[kGpuProgramVKStageCount] = {
    VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
    VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};
constexpr int kVertexStage = 0;
constexpr int kFragmentStage = 1;
constexpr int kHullStage = 2;
constexpr int kDomainStage = 3;
constexpr int kGeometryStage = 4;

// Maps a property to one position of the 64-bit name filter by keeping the low log2Bits bits of
// its hash: 5 gives positions 0 to 31. More than 6 would shift past the filter's width. Filling
// and asking both come through here, so they agree on seed and width.
uint32_t NameFilterBit(int32_t propertyId, uint32_t log2Bits)
{
    return XXH32(&propertyId, sizeof(propertyId), kNameHashSeed) & ((1u << log2Bits) - 1);
}

// Rounds up to a multiple of any alignment, not just a power of two: 100 at 64 becomes (100 + 63)
// / 64 * 64 = 128. An alignment of 0, as when no limit is known, or of 1 returns the value as it
// is and avoids a division by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value; }

// Unsigned members count as Int, and an unknown type becomes None. EvaluateVariantMask tells only
// Bool apart when it copies, so a None member is still copied as whole words.
ExpressionType MemberExpressionType(int32_t valueType)
{
    switch (valueType)
    {
    case kShaderParamFloat: return ExpressionType::Float;
    case kShaderParamInt:
    case kShaderParamUInt: return ExpressionType::Int;
    case kShaderParamBool: return ExpressionType::Bool;
    default: return ExpressionType::None;
    }
}

// The input-attachment record of a binding word: the flag field low, the binding number high.
uint32_t InputAttachmentRecord(uint32_t word)
{
    // Bit 31 goes to bit 0, bits 26 to 30 to bits 1 to 5, bit 25 to bit 6, bits 23 and 24 to bits
    // 7 and 8, and the set number starts at bit 9. With only bit 26 set among the top nine, set 1
    // and binding 3 give 0x00030202.
    const uint32_t flags = (word >> 31) | (((word >> 26) & 0x1Fu) << 1) | (((word >> 25) & 1u) << 6) | (((word >> 23) & 3u) << 7) |
                           (BindingWordSet(word) << 9);
    // The mask keeps a large set number from running into the binding half.
    return (flags & 0xFFFFu) | (BindingWordBinding(word) << 16);
}

bool HasInputAttachmentMarker(const char* name, size_t length)
{
    // The bare marker does not count, because something has to follow it to tell the attachments
    // apart. Such a name is treated as an ordinary texture.
    if (length <= kInputAttachmentMarkerLength)
        return false;
    for (size_t at = 0; at + kInputAttachmentMarkerLength <= length; ++at)
        if (std::memcmp(name + at, kInputAttachmentMarker, kInputAttachmentMarkerLength) == 0)
            return true;
    return false;
}

// The sets a program's bindings are collected in before their layouts are had.
struct SetCollection
{
    DescriptorSetLayoutDesc descriptions[kMaxDescriptorSets];
    bool used[kMaxDescriptorSets] = {};
    int32_t highestSet = -1;

    SetCollection()
    {
        for (DescriptorSetLayoutDesc& description : descriptions)
            description.Clear();
    }

    // Collects one binding into its set. A word that is out of range or that the description
    // refuses changes nothing, so highestSet and highestBinding speak only for accepted bindings.
    // The range check has to come first because the set number then indexes fixed arrays.
    void Add(uint32_t word, VkDescriptorType type, ProgramResourceLayout& layout, const char* what)
    {
        if (!IsBindingWordInRange(word, what))
            return;
        const uint32_t set = BindingWordSet(word);
        if (!descriptions[set].AddBinding(word, static_cast<uint32_t>(type)))
            return;
        used[set] = true;
        if (static_cast<int32_t>(set) > highestSet)
            highestSet = static_cast<int32_t>(set);
        const uint32_t binding = BindingWordBinding(word);
        if (binding > layout.highestBinding[set])
            layout.highestBinding[set] = binding;
    }
};

// Textures are combined image samplers (their dimensions noted for the draw-time checks), but
// for the input attachments, whose words are listed by attachment digit.
void AddTextureBindings(const GpuProgramParameters& parameters, SetCollection& sets, ProgramResourceLayout& layout,
                        dynamic_array<uint32_t>& inputAttachmentWords)
{
    inputAttachmentWords.clear();
    for (const TextureParameterInfo& texture : parameters.textures)
    {
        const uint32_t word = static_cast<uint32_t>(texture.index);
        const char* name = FastPropertyName::FromId(texture.name).GetName();
        const size_t length = std::strlen(name);
        if (!HasInputAttachmentMarker(name, length))
        {
            sets.Add(word, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, layout, "texture");
            // Add does not report whether it took the word, so the range is tested again before
            // the word indexes the dimension table.
            if (BindingWordSet(word) < kMaxDescriptorSets && BindingWordBinding(word) < kMaxBindingsPerSet)
                layout.samplerDimensions[BindingWordSet(word)][BindingWordBinding(word)] = uint8_t(texture.dimension);
            continue;
        }
        sets.Add(word, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, layout, "input attachment");
        // Inputs come in ascending digit order; a digit below the table's length is not recorded.
        if (length > 15 && name[15] >= '0' && name[15] <= '8')
        {
            // The marker is 14 characters long, so in "hlslcc_fbinput_2" the digit stands at index
            // 15. Inputs 0 and 2 grow the table to one and then three entries, and entry 1 gets no
            // input's word; a digit 1 arriving after that would be passed over.
            const size_t attachment = static_cast<size_t>(name[15] - '0');
            if (attachment >= inputAttachmentWords.size())
            {
                inputAttachmentWords.resize(attachment + 1, true);
                inputAttachmentWords[attachment] = word;
            }
        }
    }
}

// Every set up to the highest used gets its descriptor types and a layout from the cache (a set
// below the highest with nothing in it an empty one); false when a layout could not be had.
bool TakeSetLayouts(const SetCollection& sets, const VulkanProgramDevice& device, ProgramResourceLayout& layout,
                    VkDescriptorSetLayout (&setLayouts)[kMaxDescriptorSets])
{
    // With no binding accepted highestSet is still -1, which makes the count 0: the loop does
    // nothing and the function succeeds.
    const uint32_t setCount = static_cast<uint32_t>(sets.highestSet + 1);
    bool haveEveryLayout = true;
    for (uint32_t set = 0; set < setCount; ++set)
    {
        // Binding numbers may have gaps, so the whole row is marked empty before the bindings that
        // exist are filled in.
        for (int32_t& type : layout.types[set])
            type = kNoDescriptorType;
        const DescriptorSetLayoutDesc& description = sets.descriptions[set];
        layout.bindingCount[set] = description.bindingCount;
        for (uint32_t entry = 0; entry < description.bindingCount; ++entry)
        {
            const uint32_t value = description.entries[entry];
            // The table is indexed by binding number, not by the entry's position in the
            // description; the modulus keeps that index inside the row.
            layout.types[set][DescriptorSetLayoutDesc::EntryBinding(value) % kMaxBindingsPerSet] =
                static_cast<int32_t>(DescriptorSetLayoutDesc::EntryType(value));
        }
        // The layout keeps the provider until ReleaseDeviceObjects calls Release on it. That holds
        // for the providers of a failed attempt too, so they are stored even when another set gets
        // none.
        layout.providers[set] = device.setLayoutCache != nullptr ? device.setLayoutCache->GetProvider(description) : nullptr;
        setLayouts[set] = layout.providers[set] != nullptr ? layout.providers[set]->GetLayout() : VK_NULL_HANDLE;
        // A failure does not end the loop: the remaining sets still get their types, counts and
        // providers, and the caller learns of the failure from the result.
        haveEveryLayout = haveEveryLayout && setLayouts[set] != VK_NULL_HANDLE;
    }
    layout.setCount = setCount;
    return haveEveryLayout;
}
} // namespace

VulkanProgramDevice MakeVulkanProgramDevice(VkDevice device, DescriptorSetLayoutCache* setLayoutCache, const GraphicsCapabilities& caps)
{
    VulkanProgramDevice result;
    result.device = device;
    result.setLayoutCache = setLayoutCache;
    result.shaderCaps = caps.shaderCaps;
    result.shaderClipDistance = caps.vkShaderClipDistance;
    result.shaderDrawParameters = caps.vkShaderDrawParameters;
    result.armProgramWorkaround = caps.vkARMProgramWorkaround;
    // Without limits the push-constant size and the uniform alignment keep the defaults of
    // VulkanProgramDevice.
    if (const auto* limits = static_cast<const VkPhysicalDeviceLimits*>(caps.vkPhysicalDeviceLimits))
    {
        result.maxPushConstantsSize = limits->maxPushConstantsSize;
        result.minUniformBufferOffsetAlignment = static_cast<uint32_t>(limits->minUniformBufferOffsetAlignment);
    }
    return result;
}

// Recovers an expression's text from the parameter name that carries it: base64 in which "XA",
// "XB" and "XC" stand for "+", "/" and "=", and "X" before any other character stands for that
// character. The name "aGkXC" unescapes to "aGk=", which decodes to "hi".
String DecodeExpressionSource(const char* name, size_t length)
{
    String unescaped(kMemTempAlloc);
    // Unescaping never lengthens the text, so one reservation is enough.
    unescaped.Reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        char c = name[i];
        if (c == 'X' && i + 1 < length)
        {
            const char next = name[++i];
            c = next == 'A' ? '+' : next == 'B' ? '/' : next == 'C' ? '=' : next;
        }
        // A lone "X" at the end escapes nothing and is not a base64 character of the source.
        else if (c == 'X')
            break;
        unescaped.push_back(c);
    }
    String source(kMemUtility);
    // Four characters make three bytes, and the extra three leave room for an incomplete last
    // group: "aGk=" gets 6 bytes, of which 2 are written. Only the written count is appended, as
    // the buffer has no terminator.
    const size_t capacity = unescaped.length() / 4 * 3 + 3;
    dynamic_array<char> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(capacity);
    const size_t written = Base64Decode(unescaped.c_str(), unescaped.length(), bytes.data(), capacity, kBase64SkipOtherCharacters);
    source.Append(bytes.data(), written);
    return source;
}

GpuProgramVK::GpuProgramVK()
{
    // One object holds every stage's module.
    SetStageKind(kGpuProgramStageKindLinked);
    m_Layout.Init(VK_NULL_HANDLE);
    m_Layout.pushConstantWord = kBindingWordNone;
}

// Takes over the shader modules: from here on the destructor destroys them, and the caller must
// not. The delegated constructor has set up an empty layout, which is now set up again for the
// real device.
GpuProgramVK::GpuProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[kGpuProgramVKStageCount],
                           const VkShaderModule (&modules)[kGpuProgramVKStageCount], GpuProgramVKBlobFlags blobFlags, uint32_t pushConstantWord)
    : GpuProgramVK()
{
    m_Device = device;
    m_PipelineProgram.flags = blobFlags;
    for (int stage = 0; stage < kGpuProgramVKStageCount; ++stage)
    {
        m_PipelineProgram.stages[stage] = stages[stage];
        m_Modules[stage] = modules[stage];
    }
    m_Layout.Init(device);
    m_Layout.pushConstantWord = pushConstantWord;
}

// Stands in for a program that could not be built, so that callers get an object they can ask and
// delete. m_Invalid keeps its destructor away from the device.
GpuProgramVK* GpuProgramVK::InitUnsupported()
{
    GpuProgramVK* program = MORIX_NEW(GpuProgramVK, kMemGfxDevice);
    program->SetNotSupported(true);
    program->m_Invalid = true;
    program->m_NameFilterLog2 = 5;
    return program;
}

GpuProgramVK::~GpuProgramVK()
{
    if (!m_Invalid && m_Device != VK_NULL_HANDLE)
        ReleaseDeviceObjects();
    // Expressions are plain memory and are freed whether or not the program ever had a device.
    for (ExpressionProgram*& expression : m_Expressions)
        if (expression != nullptr)
            MORIX_DELETE(expression, kMemGfxDevice);
    m_Expressions.clear();
}

// Nulls each module, provider and layout once it is given up, so none of them can be released
// twice. The providers belong to the set-layout cache and are handed back, not destroyed.
void GpuProgramVK::ReleaseDeviceObjects()
{
    for (VkShaderModule& module : m_Modules)
    {
        if (module != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyShaderModule(m_Device, module, nullptr);
        module = VK_NULL_HANDLE;
    }
    for (VKDescriptorSetProvider*& provider : m_Layout.providers)
    {
        if (provider != nullptr)
            provider->Release();
        provider = nullptr;
    }
    if (m_Layout.pipelineLayout != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyPipelineLayout(m_Device, m_Layout.pipelineLayout, nullptr);
    m_Layout.pipelineLayout = VK_NULL_HANDLE;
    m_Pipelines.Destroy(m_Device);
}

// A clear bit proves that the property is no variable of this program. A set bit may come from
// another name with the same hash position, so callers still have to compare ids.
bool GpuProgramVK::NameFilterMayHold(int32_t propertyId) const
{
    return (m_NameFilter >> NameFilterBit(propertyId, m_NameFilterLog2)) & 1u;
}

// Makes one expression and one specialization word per value parameter. The binding number in a
// parameter's word is its slot, which also serves as the specialization constant's id and as its
// bit in the variant mask.
void GpuProgramVK::BuildExpressionSlots(const GpuProgramParameters& parameters)
{
    const size_t slotCount = parameters.values.size();
    for (size_t stage = 0; stage < kGpuProgramVKStageCount; ++stage)
        m_StageMasks[stage] = 0;
    m_Expressions.resize(slotCount, true);
    m_SpecializationData.resize(slotCount, true);
    for (const ValueParameterInfo& value : parameters.values)
    {
        const uint32_t word = static_cast<uint32_t>(value.index);
        const uint32_t slot = BindingWordBinding(word);
        // Slots come from the data and are not certain to be dense, so one past the arrays is
        // logged and left out while the others still work.
        if (slot >= slotCount)
        {
            MORIX_LOG_ERROR("Vulkan: a program's expression slot %u lies past its %zu slots", slot, slotCount);
            continue;
        }
        const char* text = FastPropertyName::FromId(value.name).GetName();
        const String source = DecodeExpressionSource(text, std::strlen(text));
        // When two parameters name the same slot the later expression replaces the earlier one,
        // which has to be freed here.
        if (m_Expressions[slot] != nullptr)
            MORIX_DELETE(m_Expressions[slot], kMemGfxDevice);
        m_Expressions[slot] = MORIX_NEW(ExpressionProgram, kMemGfxDevice, source, kMemUtility);
        // A program that does not parse evaluates to zero data: its bit stays clear.
        m_Expressions[slot]->Parse(m_VariableNames, nullptr);
        // Bits 26 to 30 of the word say which stages use the constant. A word with bits 26 and 27
        // set and slot 3 adds bit 3, value 8, to the masks of the vertex and fragment stages.
        for (int stage = 0; stage < kGpuProgramVKStageCount; ++stage)
            if ((word >> (26 + stage)) & 1u)
                m_StageMasks[stage] |= uint64_t(1) << (slot % kVariantMaskBits);
    }
    // All expressions share one name table, which is complete only after the last Parse; that is
    // why the bindings are made in a loop of their own. Names of called functions are in the table
    // too, and their bindings simply match no buffer member.
    for (size_t name = 0; name < m_VariableNames.size(); ++name)
    {
        ExpressionVariableBinding binding;
        binding.propertyId = FastPropertyName(m_VariableNames[name].c_str()).GetId();
        binding.variable = static_cast<int32_t>(name);
        m_VariableBindings.push_back(binding);
        m_NameFilter |= uint64_t(1) << NameFilterBit(binding.propertyId, m_NameFilterLog2);
    }
    // Function entries line up with name indices, so this also has to wait until every expression
    // has added its names.
    m_Functions.RegisterBuiltins(m_VariableNames);
}

// Describes to Vulkan where each stage finds its constants. The infos keep raw pointers to the
// entry arrays and to m_SpecializationData, so neither may be resized afterwards; only the values
// in the data may change.
void GpuProgramVK::BuildSpecialization()
{
    const uint32_t dataSize = static_cast<uint32_t>(m_SpecializationData.size() * 4);
    for (int stage = 0; stage < kGpuProgramVKStageCount; ++stage)
    {
        // A stage without constants keeps the null specialization info that CreateStage gave it.
        const uint64_t mask = m_StageMasks[stage];
        if (mask == 0)
            continue;
        dynamic_array<VkSpecializationMapEntry>& entries = m_SpecializationEntries[stage];
        // Constant n is the 4-byte word at offset 4 * n of the shared data. A mask of binary 101
        // gives the entries {0, 0, 4} and {2, 8, 4}.
        for (uint32_t bit = 0; bit < kVariantMaskBits; ++bit)
            if ((mask >> bit) & 1u)
                entries.push_back(VkSpecializationMapEntry{bit, 4 * bit, 4});
        VkSpecializationInfo& info = m_SpecializationInfos[stage];
        info.mapEntryCount = static_cast<uint32_t>(entries.size());
        info.pMapEntries = entries.data();
        info.dataSize = dataSize;
        info.pData = m_SpecializationData.data();
        m_PipelineProgram.stages[stage].pSpecializationInfo = &info;
    }
}

// Finds the constant-buffer member behind each expression variable, so that draws can read it by
// buffer and offset without comparing names. Variables that match no member are skipped at
// evaluation.
void GpuProgramVK::BindVariablesToMembers(const GpuProgramParameters& parameters)
{
    for (size_t buffer = 0; buffer < parameters.constantBuffers.size(); ++buffer)
    {
        for (const ValueParameterInfo& member : parameters.constantBuffers[buffer].values)
        {
            // Most members are no variable of any expression, and the filter spares them the
            // search through the bindings.
            if (!NameFilterMayHold(member.name))
                continue;
            for (ExpressionVariableBinding& binding : m_VariableBindings)
            {
                if (binding.propertyId != member.name)
                    continue;
                binding.bufferIndex = static_cast<int32_t>(buffer);
                binding.offset = member.index;
                // The count is in 4-byte words: a member with 3 columns at offset 16 is later read
                // from bytes 16 to 27.
                binding.wordCount = member.columns;
                binding.type = MemberExpressionType(member.valueType);
                // Ends the search through the bindings, not through the members, so a name found
                // in two buffers stays bound to the later one.
                break;
            }
        }
    }
}

// Collects every binding by set, takes the set layouts from the cache and makes the pipeline
// layout. It also fills the constant-buffer, input-attachment and random-write tables that
// FillPipelineProgram publishes, so it has to run before that.
void GpuProgramVK::BuildSetLayouts(const GpuProgramParameters& parameters, const VulkanProgramDevice& device)
{
    SetCollection sets;
    VkPushConstantRange pushRange{};
    bool hasPushBlock = false;
    const uint32_t pushWord = m_Layout.pushConstantWord;

    for (size_t index = 0; index < parameters.constantBuffers.size(); ++index)
    {
        const ConstantBufferInfo& buffer = parameters.constantBuffers[index];
        // Buffers without a bind point are listed as well. The list's indices thus stay those of
        // the parameters, which the variable bindings and pushConstantBufferIndex rely on.
        m_ConstantBuffers.push_back(ConstantBufferDesc{buffer.name, static_cast<uint32_t>(buffer.size),
                                                       buffer.bindPoint == -1 ? kBindingWordNone : static_cast<uint32_t>(buffer.bindPoint)});
        // Each buffer counts with its padding: sizes 100 and 16 at an alignment of 64 add 128 + 64
        // = 192 bytes.
        m_PipelineProgram.totalUniformSize += AlignUp(static_cast<uint32_t>(buffer.size), device.minUniformBufferOffsetAlignment);
        if (buffer.bindPoint == -1)
            continue;
        const uint32_t word = static_cast<uint32_t>(buffer.bindPoint);
        // Only set and binding are compared, since the word noted by the patch need not agree with
        // the buffer's word in its other bits. The first match becomes the push block, and its own
        // word replaces the noted one.
        if (pushWord != kBindingWordNone && !hasPushBlock && BindingWordBinding(word) == BindingWordBinding(pushWord) &&
            BindingWordSet(word) == BindingWordSet(pushWord))
        {
            hasPushBlock = true;
            m_Layout.pushConstantWord = word;
            m_Layout.pushConstantBufferIndex = static_cast<int32_t>(index);
            pushRange.stageFlags = ShaderStageBitsToVk(BindingWordStageByte(word));
            pushRange.offset = 0;
            pushRange.size = static_cast<uint32_t>(buffer.size);
            // The push block lives in the pipeline layout's push range and must not take a
            // descriptor as well.
            continue;
        }
        sets.Add(word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, m_Layout, "constant buffer");
    }
    // A push-constant word no buffer matched names nothing this program binds.
    if (!hasPushBlock)
        m_Layout.pushConstantWord = kBindingWordNone;

    for (const BufferParameterInfo& buffer : parameters.buffers)
    {
        const uint32_t word = static_cast<uint32_t>(buffer.index);
        sets.Add(word, BindingWordTexelKind(word) != kBindingTexelNone ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                 m_Layout, "buffer");
    }

    AddTextureBindings(parameters, sets, m_Layout, m_InputAttachmentWords);

    for (const UAVParameterInfo& uav : parameters.uavs)
    {
        const uint32_t word = static_cast<uint32_t>(uav.index);
        // The texel kind is asked first, so a word that names a texel format becomes a texel
        // buffer whatever its storage bit says. What is neither is a storage image.
        const VkDescriptorType type = BindingWordTexelKind(word) != kBindingTexelNone ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                                      : BindingWordIsStorage(word)                    ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                                                                      : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        sets.Add(word, type, m_Layout, "random-write target");
        // The word is also filed under the target's original slot, where slot-wise users find it.
        // An index outside the table is not filed, but its descriptor binding stays.
        if (uav.originalIndex >= 0 && uav.originalIndex < kRandomWriteSlotCount)
            m_RandomWriteWords[uav.originalIndex] = word;
    }

    const uint32_t setCount = static_cast<uint32_t>(sets.highestSet + 1);
    VkDescriptorSetLayout setLayouts[kMaxDescriptorSets] = {};
    // The pipeline layout stays null here. Providers already taken remain in m_Layout, and the
    // destructor gives them back.
    if (!TakeSetLayouts(sets, device, m_Layout, setLayouts))
    {
        MORIX_LOG_ERROR("Vulkan: a program's descriptor-set layouts could not be had; it has no pipeline layout");
        return;
    }

    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // Vulkan reads the array by set number, so it has to run without gaps from set 0 to the
    // highest used one.
    layoutInfo.setLayoutCount = setCount;
    layoutInfo.pSetLayouts = setCount != 0 ? setLayouts : nullptr;
    layoutInfo.pushConstantRangeCount = hasPushBlock ? 1 : 0;
    layoutInfo.pPushConstantRanges = hasPushBlock ? &pushRange : nullptr;
    const VkResult result = g_Vulkan.vkCreatePipelineLayout(m_Device, &layoutInfo, nullptr, &m_Layout.pipelineLayout);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "GpuProgramsVK", kPipelineLayoutFailureLine);
        // The handle is not to be relied on after a failed call, and the destructor destroys
        // whatever is not null.
        m_Layout.pipelineLayout = VK_NULL_HANDLE;
    }
}

// Runs the build steps in the order of their needs: the expression slots size the arrays that the
// specialization infos point into and name the variables that are bound to members, and the set
// layouts fill the tables published last. The channel map must already be set.
void GpuProgramVK::BuildResourceLayout(const GpuProgramParameters& parameters, const VulkanProgramDevice& device)
{
    m_Parameters = parameters;
    BuildExpressionSlots(parameters);
    BuildSpecialization();
    BindVariablesToMembers(parameters);
    BuildSetLayouts(parameters, device);
    // Channels with a location of 0 or more are read by the program: locations for channels 0 and
    // 3 alone give the mask 1 + 8 = 9.
    m_PipelineProgram.channelMask = 0;
    for (int channel = 0; channel < kGpuProgramChannelCount; ++channel)
    {
        m_PipelineProgram.channelLocations[channel] = GetChannelMap()[channel];
        if (GetChannelMap()[channel] >= 0)
            m_PipelineProgram.channelMask |= 1u << channel;
    }
    FillPipelineProgram();
}

// Needs the descriptor types that BuildSetLayouts recorded, so it runs after BuildResourceLayout.
// Images found in the shader code that the parameters do not list as combined samplers are left
// out.
void GpuProgramVK::RecordSampledImageKinds(const dynamic_array<SampledImageBinding>& kinds)
{
    for (const SampledImageBinding& binding : kinds)
        if (binding.set < kMaxDescriptorSets && binding.binding < kMaxBindingsPerSet &&
            m_Layout.types[binding.set][binding.binding] == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)
            m_Layout.samplerKinds[binding.set][binding.binding] = binding.kind;
}

// Publishes the program through raw pointers into its own members. The program must therefore stay
// at its address, and the arrays must not grow while the record is in use.
void GpuProgramVK::FillPipelineProgram()
{
    PipelineProgram& record = m_PipelineProgram;
    record.resourceLayout = &m_Layout;
    record.pipelines = &m_Pipelines;
    record.constantBuffers = m_ConstantBuffers.data();
    record.constantBufferCount = static_cast<uint32_t>(m_ConstantBuffers.size());
    record.inputAttachmentWords = m_InputAttachmentWords.data();
    record.inputAttachmentCount = static_cast<uint32_t>(m_InputAttachmentWords.size());
    record.randomWriteWords = m_RandomWriteWords;
    record.owner = this;
    // The callbacks capture nothing and get the program back through owner, so the record's users
    // need not know the class. A caller that does not want the mask may pass null for it.
    record.applyParameters = [](void* owner, ConstantBufferSet& buffers, const uint8_t* values, size_t size, uint64_t* variantMask,
                                void* bindContext) {
        uint64_t unused = 0;
        static_cast<const GpuProgramVK*>(owner)->ApplyParameters(buffers, values, size, static_cast<ProgramBindingTarget*>(bindContext),
                                                                 variantMask != nullptr ? *variantMask : unused);
    };
    record.setSpecializationData = [](void* owner, uint64_t variantMask) { static_cast<GpuProgramVK*>(owner)->SetSpecializationData(variantMask); };
}

uint32_t GpuProgramVK::GetInputAttachmentRecord(size_t index) const
{
    return index < m_InputAttachmentWords.size() ? InputAttachmentRecord(m_InputAttachmentWords[index]) : 0;
}

void GpuProgramVK::ApplyParameters(ConstantBufferSet& buffers, const uint8_t* stream, size_t streamSize, ProgramBindingTarget* target,
                                   uint64_t& mask) const
{
    ApplyParameters(m_Parameters, buffers, target != nullptr ? target->GetFrameValue() : 0, stream, streamSize, target, mask);
}

// Reads the variables from the CPU copies of the constant buffers and packs one result per
// expression slot into a mask. It sees whatever the buffers hold now, so a draw's values have to
// be written beforehand.
uint64_t GpuProgramVK::EvaluateVariantMask(const ConstantBufferSet& buffers) const
{
    // Both arrays live for this call only: the thread's temporary allocator serves them.
    ExpressionEnvironment environment(kMemTempAlloc, kMemTempAlloc);
    environment.Resize(m_VariableNames.size());
    for (size_t name = 0; name < m_Functions.size() && name < environment.functions.size(); ++name)
        environment.functions[name] = m_Functions.data()[name];
    for (const ExpressionVariableBinding& binding : m_VariableBindings)
    {
        // An unbound variable, or one whose buffer has no slot here, keeps the value that Resize
        // left in the environment.
        if (binding.bufferIndex < 0 || static_cast<size_t>(binding.bufferIndex) >= buffers.GetSlotCount() || binding.offset < 0)
            continue;
        const ConstantBufferSlot& slot = buffers.GetSlot(static_cast<size_t>(binding.bufferIndex));
        // An offset at or past the end is refused here, which keeps the subtraction below from
        // wrapping.
        if (slot.cpu == nullptr || static_cast<uint64_t>(binding.offset) >= slot.size)
            continue;
        ExpressionValue& value = environment.values[static_cast<size_t>(binding.variable)];
        value.type = binding.type;
        value.count = binding.wordCount;
        // Only as many 4-byte words as the value holds and the buffer has past the offset.
        const uint64_t available = (slot.size - static_cast<uint64_t>(binding.offset)) / 4;
        // A member of 4 words at offset 24 of a 32-byte buffer has (32 - 24) / 4 = 2 words
        // available, so 2 are copied while the count still says 4.
        uint64_t words = binding.wordCount < kExpressionMaxComponents ? binding.wordCount : kExpressionMaxComponents;
        words = words < available ? words : available;
        const uint8_t* source = slot.cpu + binding.offset;
        if (binding.type == ExpressionType::Bool)
        {
            // A bool member holds one 4-byte word per component; the value one byte each.
            for (uint64_t i = 0; i < words; ++i)
                value.data[i] = source[4 * i];
        }
        else
            std::memcpy(value.data, source, static_cast<size_t>(words * 4));
    }
    uint64_t mask = 0;
    for (size_t slot = 0; slot < m_Expressions.size(); ++slot)
    {
        if (m_Expressions[slot] == nullptr)
            continue;
        const ExpressionValue result = m_Expressions[slot]->Evaluate(environment);
        // Only the first byte of the result counts: a 1 from slot 5 adds 32 to the mask. Slots
        // without an expression were skipped and stay 0.
        mask |= uint64_t(result.data[0]) << (slot % kVariantMaskBits);
    }
    return mask;
}

// Plays a value stream into the buffers and the target, then recomputes the mask. The sections
// follow each other without tags: loose values, one section per constant buffer, textures, buffer
// pairs. They must be read in just that order, and once one is cut short nothing after it can be
// found, so intact stops the rest.
void GpuProgramVK::ApplyParameters(const GpuProgramParameters& parameters, ConstantBufferSet& buffers, uint64_t frameValue, const uint8_t* stream,
                                   size_t streamSize, ProgramBindingTarget* target, uint64_t& mask) const
{
    // Without a stream the buffers keep their contents, and the mask is still evaluated from them.
    if (stream != nullptr && streamSize != 0)
    {
        const uint8_t* at = stream;
        const uint8_t* end = stream + streamSize;
        ConstantBufferWriter writer(buffers, frameValue);
        bool intact = writer.WriteSection(at, end, parameters.values);
        for (size_t buffer = 0; intact && buffer < parameters.constantBuffers.size(); ++buffer)
        {
            // The writer has to be told the buffer before its section, as the section itself does
            // not name one.
            writer.SetCurrentBuffer(static_cast<int32_t>(buffer));
            intact = writer.WriteSection(at, end, parameters.constantBuffers[buffer].values);
        }
        // Texture block {u32 count, count 16-byte bindings}.
        uint32_t textureCount = 0;
        if (intact && end - at >= 4)
        {
            // Copied byte-wise because the stream promises no alignment.
            std::memcpy(&textureCount, at, 4);
            // The sum is made in 64 bits so that a huge count cannot wrap: 0x10000000 bindings
            // need 4 + 2^32 bytes, which 32 bits would cut down to 4.
            const uint64_t blockSize = 4 + uint64_t(textureCount) * sizeof(GfxTextureBinding);
            if (blockSize > static_cast<uint64_t>(end - at))
                intact = false;
            else
            {
                // The target gets the block from its count word on. Without a target the block is
                // still stepped over, so that the buffer pairs are found.
                if (target != nullptr && textureCount != 0)
                    target->SetTextures(at);
                at += blockSize;
            }
        }
        // Buffer pairs {s32 parameter index, u32 buffer id}, -1 ending them.
        while (intact && end - at >= 4)
        {
            int32_t index;
            std::memcpy(&index, at, 4);
            at += 4;
            if (index == -1)
                break;
            // An index without its id means the stream is cut short, whereas a stream that ends
            // before the next index just ends the loop.
            if (end - at < 4)
            {
                intact = false;
                break;
            }
            uint32_t bufferId;
            std::memcpy(&bufferId, at, 4);
            at += 4;
            // A pair with an unknown index has been consumed already, so ignoring it leaves the
            // following pairs in step.
            if (index >= 0 && static_cast<size_t>(index) < parameters.buffers.size() && target != nullptr)
                target->BindBuffer(static_cast<uint32_t>(parameters.buffers[static_cast<size_t>(index)].index), bufferId);
        }
        // The final (sampler) block has nothing to do on Vulkan: samplers come with the textures.
        if (!intact)
            MORIX_LOG_ERROR("Vulkan: a program's value stream is cut short; the rest of it is ignored");
    }
    // Without variables the caller's mask is left as it was, not set to zero.
    if (m_VariableNames.empty())
        return;
    // Evaluated after the writes, so the mask reflects this draw's values. After a damaged stream
    // it reflects the part that was written.
    mask = EvaluateVariantMask(buffers);
}

// Rewrites the constants in place, which keeps the pointers in the specialization infos valid.
// Four slots and a mask of binary 101 give the words 1, 0, 1, 0. All stages share this one array,
// so the mask has to be set before a pipeline is made for it.
void GpuProgramVK::SetSpecializationData(uint64_t mask)
{
    for (size_t i = 0; i < m_SpecializationData.size(); ++i)
        m_SpecializationData[i] = (i < kVariantMaskBits && ((mask >> i) & 1u) != 0) ? 1u : 0u;
}

namespace
{
// False (logged) when an image the stage samples from the first new entry on is of a kind
// (integer, multisampled) the device has no fallback view for at the dimension the engine binds
// there (2D when the layout does not name it).
bool HasFallbackForEveryKind(const VulkanProgramDevice& device, const GpuProgramParameters& source,
                             const dynamic_array<SampledImageBinding>& sampledKinds, size_t first, int stage)
{
    // Starting at first leaves out the images of earlier stages, which were checked in their own
    // turn.
    for (size_t i = first; i < sampledKinds.size(); ++i)
    {
        const SampledImageBinding& binding = sampledKinds[i];
        TextureDimension dimension = kTexDim2D;
        for (const TextureParameterInfo& texture : source.textures)
            if (BindingWordSet(uint32_t(texture.index)) == binding.set && BindingWordBinding(uint32_t(texture.index)) == binding.binding)
                dimension = texture.dimension;
        // Without a table of neutral resources there is nothing to ask, and every kind is
        // accepted.
        if (device.neutral != nullptr && device.neutral->ViewOf(dimension, binding.kind) == VK_NULL_HANDLE)
        {
            MORIX_LOG_ERROR("Vulkan: stage %d of a program samples an integer or multisampled texture (set %u, binding %u) the "
                            "device has no fallback for; the program is unsupported",
                            stage, binding.set, binding.binding);
            return false;
        }
    }
    return true;
}

// The code's adjustments for the device: the fragment block that becomes the push-constant block
// (noting its word), and the instancing array's length set to the instances the layout holds.
void AdjustStageCode(const VulkanProgramDevice& device, const GpuProgramCreateInfo& createInfo, int stage, dynamic_array<uint32_t>& words,
                     uint32_t& pushConstantWord)
{
    // Only the fragment stage is patched, and only on devices that ask for the workaround. A
    // result of -1 means that no block was converted, and the word noted so far stays.
    if (stage == kFragmentStage && device.armProgramWorkaround != 0)
    {
        const int32_t word = PatchPushConstantBlock(words, device.maxPushConstantsSize);
        if (word != -1)
            pushConstantWord = static_cast<uint32_t>(word);
    }
    if ((createInfo.flags & kGpuProgramCreateInstancingPatch) == 0)
        return;
    const int32_t lengthWord = PatchInstancingArrayLength(words);
    // The patch returns the position of the length word inside the code, not the length; a
    // negative position means there is no such array.
    if (lengthWord >= 0 && static_cast<size_t>(lengthWord) < words.size())
    {
        const int32_t instances = AnalyzeInstancingLayout(createInfo.embeddedLayout);
        // A layout that yields no instance count leaves the length already in the code.
        if (instances > 0)
            words[static_cast<size_t>(lengthWord)] = static_cast<uint32_t>(instances);
    }
}

// The stage's info and shader module; false when the device has no such stage or refuses the
// module (the module then stays null).
bool CreateStage(const VulkanProgramDevice& device, int stage, const dynamic_array<uint32_t>& words, VkPipelineShaderStageCreateInfo& info,
                 VkShaderModule& module)
{
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.flags = 0;
    info.stage = kStageFlags[stage];
    info.pName = "main";
    info.pSpecializationInfo = nullptr;
    // Tested before any Vulkan call, because creating a module for a stage whose feature is off is
    // not valid use.
    if (((stage == kHullStage || stage == kDomainStage) && (device.shaderCaps & kShaderRequireTessellationStages) == 0) ||
        (stage == kGeometryStage && (device.shaderCaps & kShaderRequireGeometry) == 0))
        return false;
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes, four for each SPIR-V word. The words are needed only during
    // the call, so the caller's temporary array may go afterwards.
    moduleInfo.codeSize = words.size() * 4;
    moduleInfo.pCode = words.data();
    if (g_Vulkan.vkCreateShaderModule(device.device, &moduleInfo, nullptr, &module) != VK_SUCCESS || module == VK_NULL_HANDLE)
    {
        // The caller's cleanup destroys every module that is not null, so a refused one must not
        // leave a handle behind.
        module = VK_NULL_HANDLE;
        return false;
    }
    info.module = module;
    return true;
}
} // namespace

// Builds a program from its blob, or returns an unsupported one; the result is not null in either
// case. On success it also reports the vertex channels through createInfo.resultValue, which a
// refusal leaves untouched.
GpuProgram* CreateGpuProgramVK(const VulkanProgramDevice& device, const uint8_t* blob, size_t blobSize, GpuProgramCreateInfo& createInfo)
{
    if (blob == nullptr || blobSize < kProgramBlobHeaderBytes || device.device == VK_NULL_HANDLE)
        return GpuProgramVK::InitUnsupported();
    const GpuProgramParameters& source = createInfo.embeddedLayout;
    // Device limits that the parameters or the blob's flags reveal are tested before any module
    // exists, so these returns have nothing to clean up.
    if ((device.shaderCaps & kShaderRequireCubeArray) == 0)
        for (const TextureParameterInfo& texture : source.textures)
            if (texture.dimension == kTexDimCubeArray)
                return GpuProgramVK::InitUnsupported();
    uint32_t flagsWord;
    std::memcpy(&flagsWord, blob, 4);
    const GpuProgramVKBlobFlags blobFlags = static_cast<GpuProgramVKBlobFlags>(flagsWord);
    if ((blobFlags & kProgramBlobNeedsClipDistance) != 0 && !device.shaderClipDistance)
        return GpuProgramVK::InitUnsupported();

    // Zeroed so that an absent stage stays recognisable by its null module, both in the cleanup
    // below and in the program.
    VkPipelineShaderStageCreateInfo stages[kGpuProgramVKStageCount] = {};
    VkShaderModule modules[kGpuProgramVKStageCount] = {};
    uint32_t pushConstantWord = kBindingWordNone;
    dynamic_array<SampledImageBinding> sampledKinds(kMemTempAlloc);
    bool failed = false;
    for (int stage = 0; stage < kGpuProgramVKStageCount && !failed; ++stage)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        const ProgramStageCode code = DecodeProgramStage(blob, blobSize, stage, words);
        if (code == ProgramStageCode::Absent)
            continue;
        if (code == ProgramStageCode::Damaged)
        {
            MORIX_LOG_ERROR("Vulkan: stage %d of a program does not decode; the program is unsupported", stage);
            failed = true;
            break;
        }
        if (stage == kVertexStage && !device.shaderDrawParameters)
            PatchBaseInstanceToZero(words);
        if (DeclaresOneDimensionalSampledImage(words))
        {
            MORIX_LOG_ERROR("Vulkan: stage %d of a program samples a one-dimensional texture, which the engine cannot bind; the program "
                            "is unsupported",
                            stage);
            failed = true;
            break;
        }
        // Remembers where this stage's images begin, as the list gathers those of all stages for
        // RecordSampledImageKinds.
        const size_t kindsBefore = sampledKinds.size();
        CollectSampledImageKinds(words, sampledKinds);
        if (!HasFallbackForEveryKind(device, source, sampledKinds, kindsBefore, stage))
        {
            failed = true;
            break;
        }
        // The patches alter the words themselves and therefore have to precede the module's
        // creation.
        AdjustStageCode(device, createInfo, stage, words, pushConstantWord);
        if (!CreateStage(device, stage, words, stages[stage], modules[stage]))
        {
            failed = true;
            break;
        }
    }
    if (failed)
    {
        // No program owns the modules yet, so those of the stages that did succeed are destroyed
        // here.
        for (VkShaderModule module : modules)
            if (module != VK_NULL_HANDLE)
                g_Vulkan.vkDestroyShaderModule(device.device, module, nullptr);
        return GpuProgramVK::InitUnsupported();
    }

    GpuProgramVK* program = MORIX_NEW(GpuProgramVK, kMemGfxDevice, device.device, stages, modules, blobFlags, pushConstantWord);
    GpuProgramParameters* parameters = CreateGpuProgramParameters(createInfo);
    *parameters = source;
    // The channel map has to be in place before BuildResourceLayout, which copies the locations
    // from it and derives the channel mask.
    program->SetChannelMap(createInfo.channelMap);
    program->BuildResourceLayout(*parameters, device);
    program->RecordSampledImageKinds(sampledKinds);
    // The shaders layer builds a mesh's vertex declaration from the channels the program
    // reports reading (as the OpenGL programs report theirs).
    createInfo.resultValue = int32_t(program->GetVertexChannelMask());
    return program;
}
} // namespace morix
