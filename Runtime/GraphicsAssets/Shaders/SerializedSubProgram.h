#pragma once
// One compiled variant of one program stage of a stored pass (SerializedSubProgram,
// serialized version 2) and its parameter records: vertex channel bindings, loose vector and
// matrix parameters, textures, buffers, constant buffers with their members and bindings,
// random-write parameters and samplers. A sub-program either carries its lists itself or names
// an entry of the shader's unpacked blob (m_BlobIndex), which then supplies code, keywords,
// bindings and parameters.
//
// Names: every named record refers to its name by m_NameIndex, an index into the pass's name
// table (-1 for none); the name itself is held beside it but not stored. The pass fills the
// names after it is read and renumbers the indices before it is written (SerializedPass.h);
// likewise the keyword set is rebuilt from m_KeywordIndices. The program code is held in
// memory only (from a blob entry), never in the stream.
//
// "SInt8" fields are sign-extended on read and stored as their low byte. Binary element sizes:
// vector, matrix and texture parameters 16, buffer bindings 8, random-write parameters 12,
// samplers 8.
//
// Threads: as the shader's parsed form that holds them.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

namespace morix
{
class ShaderErrors;

constexpr uint32_t kNoShaderBlobIndex = 0xFFFFFFFFu;
// Every graphics tier.
constexpr int32_t kShaderHardwareTierAll = 3;

struct ShaderBindChannel
{
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    static constexpr size_t kMinimumStoredBytes = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // -1: unbound.
    int32_t source = -1;
    int32_t target = -1;
};

struct ParserBindChannels
{
    static const char* GetTypeString() { return "ParserBindChannels"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Binds source channel (0 to 7) to target, replacing the source of a bound target; the
    // source's bit is set even for target -1 (used, not bound). With validate, a pair that
    // CheckChannelBinding refuses changes nothing (the error goes to errors).
    void Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors);
    // Bind without validation for each pair; pairs with source -1 are skipped.
    void AddChannels(const dynamic_array<ShaderBindChannel>& pairs);

    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    // Bit s for every source s that has been bound.
    int32_t m_SourceMap = 0;
};

// Valid: target -1; targets 12 to 27 (any source); position to position (0, 0); normal (1) to
// 2; colour (2) to 1; texture coordinates and tangent (3 to 7) to 3 to 11. Otherwise logs
// "Invalid channel binding (%d to %d)" into errors (an error at line 0) and answers false.
bool CheckChannelBinding(int32_t source, int32_t target, ShaderErrors* errors);

struct VectorParameter
{
    static const char* GetTypeString() { return "VectorParameter"; }
    static constexpr size_t kMinimumStoredBytes = 16;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    // Columns.
    int8_t m_Dim = 0;
};

struct MatrixParameter
{
    static const char* GetTypeString() { return "MatrixParameter"; }
    static constexpr size_t kMinimumStoredBytes = 16;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;
};

struct TextureParameter
{
    static const char* GetTypeString() { return "TextureParameter"; }
    static constexpr size_t kMinimumStoredBytes = 16;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;
};

// A buffer parameter (m_BufferParams) or the binding of the constant buffer of the same name
// (m_ConstantBufferBindings).
struct BufferBinding
{
    static const char* GetTypeString() { return "BufferBinding"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
};

struct UAVParameter
{
    static const char* GetTypeString() { return "UAVParameter"; }
    static constexpr size_t kMinimumStoredBytes = 12;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
};

struct SamplerParameter
{
    static const char* GetTypeString() { return "SamplerParameter"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

// A structure-typed member of a constant buffer; a new one is all 0 (its name index too).
struct StructParameter
{
    static const char* GetTypeString() { return "StructParameter"; }
    static constexpr size_t kMinimumStoredBytes = 24;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = 0;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    dynamic_array<VectorParameter> m_VectorMembers{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixMembers{kMemShader};
};

// Stores its matrices before its vectors (the sub-program and the structure the other way).
struct ConstantBuffer
{
    static const char* GetTypeString() { return "ConstantBuffer"; }
    static constexpr size_t kMinimumStoredBytes = 20;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<StructParameter> m_StructParams{kMemShader};
    int32_t m_Size = 0;
};

class SerializedSubProgram
{
public:
    static constexpr int kVersion = 2;
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    static constexpr size_t kMinimumStoredBytes = 56;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Record building while a blob entry is read (SubProgramRecords.cpp). Vector, matrix and
    // structure records go to the current constant buffer (the last one added) when there is
    // one; a dotted vector or matrix name whose part before the first '.' names a structure of
    // that buffer becomes a member named by the rest. A structure without a buffer is dropped.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dim);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddBufferParam(const char* name, int32_t index);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize);
    void AddConstantBuffer(const char* name, int32_t size);
    void AddSampler(uint32_t sampler, int32_t bindPoint);
    // Empties (and frees) the keyword indices and sets the keyword set from the names.
    void SetKeywordsByName(const dynamic_array<String>& names);

    uint32_t m_BlobIndex = kNoShaderBlobIndex;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
    // 0 to 2 name one graphics tier; above 2 every tier.
    int32_t m_ShaderHardwareTier = kShaderHardwareTierAll;
    int32_t m_GpuProgramType = 0;
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<BufferBinding> m_BufferParams{kMemShader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemShader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{kMemShader};
    dynamic_array<UAVParameter> m_UAVParams{kMemShader};
    dynamic_array<SamplerParameter> m_Samplers{kMemShader};
    // Device features the variant needs, one bit each.
    int32_t m_ShaderRequirements = 0;

    // Held in memory only.
    dynamic_array<uint8_t> m_Code{kMemShader};
    ShaderKeywordSet m_KeywordSet;
};

// The structure of constantBuffers' current (last) buffer that a dotted name addresses; on
// success name is advanced past the first '.', else it is unchanged and the result is null.
StructParameter* FindStructParameterForMember(const char*& name, dynamic_array<ConstantBuffer>& constantBuffers);
} // namespace morix
