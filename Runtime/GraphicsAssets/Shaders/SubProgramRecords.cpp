// The record-building operations of SerializedSubProgram and its channel table.
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GraphicsAssets/Shaders/ShaderErrors.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
// Accepted pairs fall into three groups. Target -1 or 12 to 27 takes a source of any value, three
// low pairs are fixed (0 to 0, 1 to 2, 2 to 1), and sources 3 to 7 may go to targets 3 to 11. So 4
// to 9 passes and 1 to 1 fails. With errors null the answer is the same but nothing is reported.
bool CheckChannelBinding(int32_t source, int32_t target, ShaderErrors* errors)
{
    if (target == -1 || (target >= 12 && target <= 27))
        return true;
    if ((source == 0 && target == 0) || (source == 1 && target == 2) || (source == 2 && target == 1))
        return true;
    if (source >= 3 && source <= 7 && target >= 3 && target <= 11)
        return true;
    if (errors != nullptr)
    {
        // The longest text, with two 11-character numbers, is 52 characters, so it fits with its
        // terminator.
        char message[64];
        std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", source, target);
        errors->AddError(message, 0, false);
    }
    return false;
}

// Each target keeps one pair: binding it again replaces the source in place. The source map only
// gains bits here. After 0 to 0, 3 to 5 and 4 to 5 the pairs are {0,0} and {4,5}, while the map is
// 0x19, with bit 3 still set. A pair refused by validation changes neither.
void ParserBindChannels::Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors)
{
    if (validate && !CheckChannelBinding(source, target, errors))
        return;
    // Target -1 stores no pair, but the source is still marked in the map below.
    if (target != -1)
    {
        bool replaced = false;
        for (ShaderBindChannel& pair : m_Channels)
        {
            if (pair.target == target)
            {
                pair.source = source;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    // Callers keep sources to 0..7; anything else would shift past the mask.
    if (source >= 0 && source < 32)
        m_SourceMap |= int32_t(uint32_t(1) << source);
}

// Merges pairs through Bind, so a target already present takes the new source. Nothing is
// validated, and pairs with source -1 are skipped before they reach the source map.
void ParserBindChannels::AddChannels(const dynamic_array<ShaderBindChannel>& pairs)
{
    for (const ShaderBindChannel& pair : pairs)
        if (pair.source != -1)
            Bind(pair.source, pair.target, false, nullptr);
}

// Splits "light.color" at its first dot and looks for "light" among the structures of the last
// constant buffer only. On a match name is moved on to "color"; otherwise it keeps the full text,
// which the caller then stores. The structure must therefore be added before its members.
StructParameter* FindStructParameterForMember(const char*& name, dynamic_array<ConstantBuffer>& constantBuffers)
{
    if (constantBuffers.empty() || name == nullptr)
        return nullptr;
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr)
        return nullptr;
    const size_t structLength = static_cast<size_t>(dot - name);
    for (StructParameter& structure : constantBuffers.back().m_StructParams)
    {
        // Comparing the length first stops a structure "lights" from matching the prefix "light".
        if (structure.m_Name.length() == structLength && std::memcmp(structure.m_Name.c_str(), name, structLength) == 0)
        {
            name = dot + 1;
            return &structure;
        }
    }
    return nullptr;
}

// Where the record goes depends on call order: the program's own list until the first
// AddConstantBuffer, afterwards the last buffer or one of its structures. Global parameters must
// be added before any buffer, because nothing here closes one.
void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    dynamic_array<VectorParameter>* list = &m_VectorParams;
    if (!m_ConstantBuffers.empty())
    {
        if (StructParameter* structure = FindStructParameterForMember(name, m_ConstantBuffers))
            list = &structure->m_VectorMembers;
        else
            list = &m_ConstantBuffers.back().m_VectorParams;
    }
    VectorParameter& record = list->emplace_back();
    // Read after the lookup, which may have cut the structure prefix from name.
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
    record.m_ArraySize = arraySize;
    record.m_Type = type;
    record.m_Dim = static_cast<int8_t>(dim);
}

// Follows the same routing as AddVectorParam. The row count is narrowed to 8 bits.
void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
{
    dynamic_array<MatrixParameter>* list = &m_MatrixParams;
    if (!m_ConstantBuffers.empty())
    {
        if (StructParameter* structure = FindStructParameterForMember(name, m_ConstantBuffers))
            list = &structure->m_MatrixMembers;
        else
            list = &m_ConstantBuffers.back().m_MatrixParams;
    }
    MatrixParameter& record = list->emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
    record.m_ArraySize = arraySize;
    record.m_Type = type;
    record.m_RowCount = static_cast<int8_t>(rowCount);
}

// Textures go to the program's own list even while a constant buffer is open.
void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dim)
{
    TextureParameter& record = m_TextureParams.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
    record.m_SamplerIndex = samplerIndex;
    record.m_MultiSampled = multisampled;
    record.m_Dim = dim;
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter& record = m_UAVParams.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
    record.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    BufferBinding& record = m_BufferParams.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
}

// Records only a name and a bind index; the layout and size come from AddConstantBuffer, in a
// separate list.
void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    BufferBinding& record = m_ConstantBufferBindings.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
}

// A structure belongs to the last buffer added, so without a buffer the call does nothing.
void SerializedSubProgram::AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize)
{
    if (m_ConstantBuffers.empty())
        return;
    StructParameter& record = m_ConstantBuffers.back().m_StructParams.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
    record.m_ArraySize = arraySize;
    record.m_StructSize = structSize;
}

// The new buffer becomes the target of the vector, matrix and structure calls that follow, up to
// the next AddConstantBuffer.
void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer& record = m_ConstantBuffers.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Size = size;
}

void SerializedSubProgram::AddSampler(uint32_t sampler, int32_t bindPoint) { m_Samplers.push_back(SamplerParameter{sampler, bindPoint}); }

// Replaces the keywords instead of adding to them: both the index list and the set are emptied
// first, so an empty names list leaves no keyword enabled.
void SerializedSubProgram::SetKeywordsByName(const dynamic_array<String>& names)
{
    m_KeywordIndices = dynamic_array<uint16_t>(kMemShader);
    m_KeywordSet.Reset();
    for (const String& name : names)
        m_KeywordSet.Enable(GetOrCreateShaderKeyword(name));
}
} // namespace morix
