/*
 * Serializes a compiled shader variant and the parameter records it is made of.
 * SerializedSubProgram is the root: it moves its own numbers and channels, then a run of lists
 * whose elements each have a Transfer in this file, with constant buffers nesting structures,
 * which in turn nest vectors and matrices. Reading and writing share each body, so call order is
 * the stored layout. Names, program code and the keyword set are not moved here, so a record just
 * read has only indices for its names and keywords until they are resolved.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"

#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    // One byte is stored for each int32_t, so only -128 to 127 survive a round trip: -1 is written
    // as 0xFF and comes back as -1, but 200 would come back as -56.
    TransferSInt8(transfer, source, "source");
    TransferSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TransferExactList(transfer, m_Channels, "m_Channels");
    // Stored as well as the list because it can't be rebuilt from it: source 3 bound to target -1
    // sets bit 3 (value 8) but leaves no channel that shows it.
    transfer.Transfer(m_SourceMap, "m_SourceMap");
}

template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferSInt8(transfer, m_Type, "m_Type");
    TransferSInt8(transfer, m_Dim, "m_Dim");
    // Three 4-byte numbers and two single bytes make 14, and 2 bytes of padding bring the element
    // to its 16.
    transfer.Align();
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferSInt8(transfer, m_Type, "m_Type");
    TransferSInt8(transfer, m_RowCount, "m_RowCount");
    transfer.Align();
}

template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
    // The flag and the dimension share one 4-byte slot, a byte each, and the padding comes only
    // after both. Aligning between them would make the element 20 bytes instead of 16.
    transfer.Transfer(m_MultiSampled, "m_MultiSampled");
    TransferSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
}

template<class TransferFunction>
void SamplerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void StructParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    transfer.Transfer(m_StructSize, "m_StructSize");
    // Vectors come before matrices here, the reverse of ConstantBuffer. The two empty lists add a
    // 4-byte count each to the four numbers, which gives the minimum of 24.
    TransferExactList(transfer, m_VectorMembers, "m_VectorMembers");
    TransferExactList(transfer, m_MatrixMembers, "m_MatrixMembers");
}

template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    // Matrices must stay ahead of vectors. Both element types take 16 bytes in the same
    // arrangement, so in a binary stream a swap would not show up as a size error; matrices would
    // simply be read as vectors.
    TransferExactList(transfer, m_MatrixParams, "m_MatrixParams");
    TransferExactList(transfer, m_VectorParams, "m_VectorParams");
    TransferExactList(transfer, m_StructParams, "m_StructParams");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_BlobIndex, "m_BlobIndex");
    transfer.Transfer(m_Channels, "m_Channels");
    TransferExactList(transfer, m_KeywordIndices, "m_KeywordIndices");
    TransferSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    // Tier and program type are one byte each, and the padding fills their slot to 4. The minimum
    // of 56 is then 4 for the blob index, 8 for the channels, 4 for the keyword count, 4 for this
    // slot, 8 * 4 for the lists below and 4 for the requirements.
    transfer.Align();
    TransferExactList(transfer, m_VectorParams, "m_VectorParams");
    TransferExactList(transfer, m_MatrixParams, "m_MatrixParams");
    TransferExactList(transfer, m_TextureParams, "m_TextureParams");
    TransferExactList(transfer, m_BufferParams, "m_BufferParams");
    TransferExactList(transfer, m_ConstantBuffers, "m_ConstantBuffers");
    TransferExactList(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
    TransferExactList(transfer, m_UAVParams, "m_UAVParams");
    TransferExactList(transfer, m_Samplers, "m_Samplers");
    transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
}

// The headers only declare Transfer, so code elsewhere depends on the instantiations named here; a
// new record type needs its own line.
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ShaderBindChannel);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ParserBindChannels);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(VectorParameter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(MatrixParameter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(TextureParameter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(BufferBinding);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(UAVParameter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SamplerParameter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(StructParameter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ConstantBuffer);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedSubProgram);
} // namespace morix
