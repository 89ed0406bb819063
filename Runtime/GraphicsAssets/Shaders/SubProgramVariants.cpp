/*
 * Turns one stored sub-program record into a runtime variant for the current device, or into null
 * when the variant can't run there. CreateRuntimeSubProgram makes the refusals and, when the
 * record names a blob entry, parses that entry into a second record and calls itself on it.
 * BuildFromRecord then fills the new variant's parameter layout list by list, with
 * AddConstantBuffers and AddVectorAndMatrixParams sharing the buffer and structure indices that
 * tie values to their owners. The current device and its capabilities are read as shared state, so
 * both must be set up before a variant is built.
 */
#include "Runtime/GraphicsAssets/Shaders/SubProgramVariants.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramBlobReader.h"

namespace morix
{
namespace
{
constexpr char kInstancingBufferPrefix[] = "MorixInstancing";
// sizeof counts the terminating zero, so one is taken off: 16 bytes give a prefix of 15
// characters. Without that the comparison would match only a buffer named exactly like the prefix.
constexpr size_t kInstancingBufferPrefixLength = sizeof(kInstancingBufferPrefix) - 1;
// Channel targets 12 to 27 are texture coordinates 0 to 15.
constexpr int32_t kFirstTexCoordTarget = 12;
// Both ends are inclusive, so the range check and the subtraction of the first target yield 0 to
// 15.
constexpr int32_t kLastTexCoordTarget = 27;
// The graphics tiers a variant may be tied to; above them a variant fits every tier.
constexpr int32_t kHighestGraphicsTier = 2;

// The buffers the engine fills itself and the warning a wrong size gets.
struct BuiltinBufferCheck
{
    BuiltinConstantBuffer buffer;
    // The format takes the expected size, the found size and the shader name, in that order. A new
    // row must keep the same three placeholders because one call site formats them all.
    const char* sizeWarning;
};
// Searched from the top by name id; the first row whose name matches settles the buffer's kind,
// whether or not its size fits.
constexpr BuiltinBufferCheck kBuiltinBufferChecks[] = {
    {kBuiltinCBStereoGlobals,
     "Expected size of MorixStereoGlobals constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {kBuiltinCBStereoEyeIndex,
     "Expected size of MorixStereoEyeIndex constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {kBuiltinCBStereoEyeIndices,
     "Expected size of MorixStereoEyeIndices constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {kBuiltinCBDrawCallInfo,
     "Expected size of MorixDrawCallInfo constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
};

// The GLSL types of the desktop, ES 3 and Vulkan-style families carry the stereo buffers.
bool UsesBuiltinBuffers(int32_t programType) { return programType == 2 || programType == 13 || programType == 16; }

// Never returns null, so the result can go straight into a %s: a missing shader gives the
// placeholder text and a shader without a name gives an empty string.
const char* VariantShaderName(const Shader* shader)
{
    if (shader == nullptr)
        return "<unknown shader>";
    const char* name = shader->GetName();
    return name != nullptr ? name : "";
}

// 0 stands for no shader, so a log message can still be posted without an object to attach it to.
int32_t VariantShaderID(const Shader* shader) { return shader != nullptr ? shader->GetInstanceID() : 0; }

// False when there is no device at all, so a missing device is not treated like the null renderer
// and warnings still appear.
bool IsNullDeviceKind(const GfxDevice* device) { return device != nullptr && device->GetRenderer() == GfxDeviceRenderer::Null; }

int32_t InternLayoutName(const String& name)
{
    // The layout keeps the integer id instead of the text. ClassifyConstantBuffer relies on this
    // when it compares the id with the ids of the built-in buffer names.
    FastPropertyName property;
    property.SetName(name.c_str());
    return property.GetId();
}

// The format must take the shader name, the count and the limit, in that order. The counts are
// part of the text that is matched for repeats, so one shader with variants of 20 and 24 textures
// on a limit of 16 gets two warnings, while two variants of 20 get one.
void LogLimitOnce(const char* format, Shader* shader, int count, int limit)
{
    LogMessageOnce(FormatString(format, VariantShaderName(shader), count, limit), kLogModeWarning, VariantShaderID(shader));
}

ConstantBufferKind ClassifyConstantBuffer(const ConstantBuffer& buffer, int32_t nameId, int32_t programType, Shader* shader)
{
    // Only the start of the name counts, so whatever follows the prefix still makes an instancing
    // buffer. The length test comes first to keep memcmp inside the name. This check runs before
    // the program type is looked at and therefore holds for every type.
    if (buffer.m_Name.length() >= kInstancingBufferPrefixLength &&
        std::memcmp(buffer.m_Name.c_str(), kInstancingBufferPrefix, kInstancingBufferPrefixLength) == 0)
        return kConstantBufferInstancing;
    if (!UsesBuiltinBuffers(programType))
        return kConstantBufferOrdinary;
    for (const BuiltinBufferCheck& check : kBuiltinBufferChecks)
    {
        const BuiltinConstantBufferDesc& desc = GetBuiltinConstantBufferDesc(check.buffer);
        if (desc.name.GetId() != nameId)
            continue;
        // The size compared is the stored one, before AddConstantBuffers rounds it up to 16. A
        // buffer stored as 100 bytes does not match an expected 112, although its layout size
        // becomes 112.
        if (desc.expectedSize == buffer.m_Size)
            return kConstantBufferBuiltin;
        LogMessageOnce(FormatString(check.sizeWarning, desc.expectedSize, buffer.m_Size, VariantShaderName(shader)), kLogModeWarning,
                       VariantShaderID(shader));
        // A buffer with a built-in name but the wrong size is handled as an ordinary one, so the
        // variant is still built after the warning.
        return kConstantBufferOrdinary;
    }
    return kConstantBufferOrdinary;
}

int32_t FindConstantBufferBinding(const SerializedSubProgram& record, const String& name)
{
    // The first binding with the same length and bytes wins. A result of -1 means that the record
    // lists no bind point for this buffer.
    for (const BufferBinding& binding : record.m_ConstantBufferBindings)
        if (binding.m_Name.length() == name.length() && std::memcmp(binding.m_Name.c_str(), name.c_str(), name.length()) == 0)
            return binding.m_Index;
    return -1;
}

void AddConstantBuffers(const SerializedSubProgram& record, GpuProgramParameters& layout, UsedPropertyNames* usedNames, Shader* shader)
{
    // All buffers are sized before the loop, because AddVectorAndMatrixParams addresses them by
    // index and the reference to the current one is held across those calls.
    layout.constantBuffers.resize(record.m_ConstantBuffers.size(), true);
    GfxDevice* device = CurrentGfxDevice();
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& source = record.m_ConstantBuffers[i];
        ConstantBufferInfo& target = layout.constantBuffers[i];
        target.name = InternLayoutName(source.m_Name);
        // Rounded so that a size just past a multiple of 16 stays usable (int64 so a huge stored
        // size cannot wrap).
        const int64_t rounded = (static_cast<int64_t>(source.m_Size) + 15) & ~int64_t(15);
        // The cap is the largest multiple of 16 that fits in int32. A stored size of 100 becomes
        // 115 and then 112, and 96 stays 96; 0x7FFFFFFF would round to 0x80000000 and is cut to
        // 0x7FFFFFF0.
        target.size = rounded > 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<int32_t>(rounded);
        target.bindPoint = FindConstantBufferBinding(record, source.m_Name);
        target.kind = ClassifyConstantBuffer(source, target.name, record.m_GpuProgramType, shader);
        if (device != nullptr)
        {
            // The name id fills the low half and the rounded size the high half, so equal names
            // with different sizes get different keys. Name id 5 with size 64 gives 0x4000000005.
            // The inner casts to uint32_t keep a negative id from spreading its sign into the size
            // half.
            const uint64_t key = static_cast<uint32_t>(target.name) | static_cast<uint64_t>(static_cast<uint32_t>(target.size)) << 32;
            device->UpdateConstantBuffer(key, nullptr, 0);
        }
        const int32_t bufferIndex = static_cast<int32_t>(i);
        AddVectorAndMatrixParams(layout, source.m_MatrixParams, source.m_VectorParams, bufferIndex, -1, usedNames);
        // The structures must exist before their members are added, since members reach them
        // through the buffer index and the structure index.
        target.structs.resize(source.m_StructParams.size(), true);
        for (size_t j = 0; j < source.m_StructParams.size(); ++j)
        {
            const StructParameter& structSource = source.m_StructParams[j];
            StructParameterInfo& structTarget = target.structs[j];
            structTarget.name = InternLayoutName(structSource.m_Name);
            structTarget.index = structSource.m_Index;
            structTarget.structSize = structSource.m_StructSize;
            structTarget.arraySize = structSource.m_ArraySize;
            // Reserved here because AddVectorAndMatrixParams makes room only for loose values and
            // for values directly in a buffer, not for structure members.
            structTarget.members.reserve(structSource.m_VectorMembers.size() + structSource.m_MatrixMembers.size());
            AddVectorAndMatrixParams(layout, structSource.m_MatrixMembers, structSource.m_VectorMembers, bufferIndex,
                                     static_cast<int32_t>(j), usedNames);
        }
    }
}

// The variant from the record's own lists (no blob entry consulted).
RuntimeSubProgram* BuildFromRecord(const SerializedSubProgram& record, UsedPropertyNames* usedNames, Shader* shader)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    RuntimeSubProgram* subProgram =
        MORIX_NEW(RuntimeSubProgram, kMemShader, VariantShaderName(shader), static_cast<GpuProgramType>(record.m_GpuProgramType), record.m_Code.data(),
                  record.m_Code.size(), usedNames, record.m_KeywordSet);
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
    {
        // Sources outside the eight channels have no entry to fill and are left out.
        if (channel.source < 0 || channel.source >= kGpuProgramChannelCount)
            continue;
        // A target of 12 becomes texture coordinate 0 and 27 becomes 15. Channels with other
        // targets set no vertex input here.
        if (channel.target >= kFirstTexCoordTarget && channel.target <= kLastTexCoordTarget)
            subProgram->SetVertexInput(channel.source, channel.target - kFirstTexCoordTarget);
    }
    // A stored source map of 0 is replaced by 1, so the variant is never given an empty map.
    subProgram->SetSourceMap(record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1);

    GpuProgramParameters& layout = subProgram->GetParameters();
    // The two -1 arguments mark these values as loose: they belong to no constant buffer and no
    // structure.
    AddVectorAndMatrixParams(layout, record.m_MatrixParams, record.m_VectorParams, -1, -1, usedNames);
    AddConstantBuffers(record, layout, usedNames, shader);

    layout.textures.reserve(record.m_TextureParams.size());
    for (const TextureParameter& texture : record.m_TextureParams)
        layout.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_MultiSampled ? 1 : 0,
                               static_cast<TextureDimension>(texture.m_Dim), usedNames);
    // A negative limit is raised to 0 before the cast; -1 turned into size_t would be the largest
    // possible value and let every count through. A count equal to the limit is accepted.
    if (layout.textures.size() > static_cast<size_t>(caps.maxTexUnits < 0 ? 0 : caps.maxTexUnits))
    {
        LogLimitOnce("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.", shader,
                     static_cast<int>(layout.textures.size()), caps.maxTexUnits);
        // The half-filled variant is still owned here, so it has to be deleted before null goes
        // back to the caller.
        MORIX_DELETE(subProgram, kMemShader);
        return nullptr;
    }

    for (const UAVParameter& uav : record.m_UAVParams)
        layout.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, usedNames);
    // Same rule as for textures: the limit is clamped at 0, a count equal to it passes, and one
    // more refuses the whole variant.
    if (layout.uavs.size() > static_cast<size_t>(caps.maxRandomWriteTargets < 0 ? 0 : caps.maxRandomWriteTargets))
    {
        LogLimitOnce("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.", shader,
                     static_cast<int>(layout.uavs.size()), caps.maxRandomWriteTargets);
        MORIX_DELETE(subProgram, kMemShader);
        return nullptr;
    }

    layout.samplers.reserve(record.m_Samplers.size());
    for (const SamplerParameter& sampler : record.m_Samplers)
    {
        SamplerParameterInfo info;
        info.bindPoint = sampler.bindPoint;
        info.samplerState = sampler.sampler;
        layout.samplers.push_back(info);
    }
    for (const BufferBinding& buffer : record.m_BufferParams)
        layout.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, usedNames, -1, -1);
    // Comes after the last list is filled, so nothing may be added to the layout below this line.
    layout.Finalize();
    return subProgram;
}
} // namespace

bool CanCreateGpuProgramType(int32_t programType, Shader*)
{
    // Only the create answer counts as yes; every other answer of the usability check becomes a
    // plain refusal. The shader argument plays no part in the result.
    return IsGpuProgramTypeUsable(static_cast<GpuProgramType>(programType)) == kGpuProgramCreate;
}

void AddVectorAndMatrixParams(GpuProgramParameters& layout, const dynamic_array<MatrixParameter>& matrices,
                              const dynamic_array<VectorParameter>& vectors, int32_t constantBuffer, int32_t structIndex,
                              UsedPropertyNames* usedNames)
{
    // Room for the whole list at once: a variant's lists are short, so growing them one by one
    // costs more reallocations than values.
    dynamic_array<ValueParameterInfo>* list = nullptr;
    // Picks the list that will grow: the loose values when both indices are negative, else the
    // values of the named buffer. It stays null for structure members and for a buffer index past
    // the end, and then only the reservation is skipped.
    if (structIndex < 0 && constantBuffer < 0)
        list = &layout.values;
    else if (structIndex < 0 && static_cast<size_t>(constantBuffer) < layout.constantBuffers.size())
        list = &layout.constantBuffers[static_cast<size_t>(constantBuffer)].values;
    if (list != nullptr)
        list->reserve(list->size() + vectors.size() + matrices.size());
    for (const VectorParameter& vector : vectors)
        layout.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, static_cast<uint8_t>(vector.m_Dim),
                              constantBuffer, structIndex, usedNames);
    for (const MatrixParameter& matrix : matrices)
        layout.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type, static_cast<uint8_t>(matrix.m_RowCount),
                              4, constantBuffer, structIndex, usedNames);
}

RuntimeSubProgram* CreateRuntimeSubProgram(const SerializedSubProgram& record, UsedPropertyNames* usedNames, Shader* shader)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // Tiers up to 2 must equal the device's active tier, so a tier 1 variant is refused on a tier
    // 2 device. A stored tier of 3 or more skips the comparison.
    if (record.m_ShaderHardwareTier <= kHighestGraphicsTier && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    if (!caps.SupportsShaderRequirements(static_cast<uint32_t>(record.m_ShaderRequirements)))
        return nullptr;

    if (record.m_BlobIndex != kNoShaderBlobIndex)
    {
        // Type 0 is let through at this point, since the blob entry can supply the real type. The
        // check before BuildFromRecord makes no such exception.
        if (record.m_GpuProgramType != 0 && !CanCreateGpuProgramType(record.m_GpuProgramType, shader))
            return nullptr;
        const uint8_t* entry = nullptr;
        uint32_t entryLength = 0;
        if (shader == nullptr || !shader->GetBlobEntry(record.m_BlobIndex, &entry, &entryLength))
        {
            // The null renderer goes without the message. In either case control runs on to the
            // record's own lists instead of returning.
            if (!IsNullDeviceKind(CurrentGfxDevice()))
                PostLogMessageFormat(kLogModeWarning, VariantShaderID(shader), MORIX_SOURCE_FILE, __LINE__,
                                     "Failed to find expected binary shader data in '%s'.", VariantShaderName(shader));
        }
        else
        {
            const uint8_t* entryEnd = entry + entryLength;
            // The type is peeked first so that an entry the device can't use is refused before the
            // whole entry is parsed.
            const int32_t entryType = static_cast<int32_t>(PeekBlobGpuProgramType(entry, entryEnd));
            if (entryType != 0 && !CanCreateGpuProgramType(entryType, shader))
                return nullptr;
            size_t codeOffset = 0;
            // The entry's record carries no blob index of its own, so this goes one level deep.
            if (SerializedSubProgram* parsed = ReadSubProgramFromBlob(entry, entryEnd, codeOffset))
            {
                // The parsed record goes through the tier, requirement and type checks again with
                // its own values. If it is refused, that null is the final answer: the outer
                // record's lists are used only when the entry could not be found or read.
                RuntimeSubProgram* result = CreateRuntimeSubProgram(*parsed, usedNames, shader);
                MORIX_DELETE(parsed, kMemShader);
                return result;
            }
            PostLogMessageFormat(kLogModeWarning, VariantShaderID(shader), MORIX_SOURCE_FILE, __LINE__,
                                 "Failed to load GpuProgram from binary shader data in '%s'.", VariantShaderName(shader));
        }
    }

    if (!CanCreateGpuProgramType(record.m_GpuProgramType, shader))
        return nullptr;
    return BuildFromRecord(record, usedNames, shader);
}
} // namespace morix
