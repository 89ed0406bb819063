/*
 * Moves the parsed form of a shader between memory and a stream, with one template body per record
 * for both reading and writing. SerializedShader passes its sub-shaders and dependencies to the
 * list helper, and each element has a Transfer of its own, so the order of calls here is the
 * stored field order.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"

#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
static_assert(SerializedPass::kMinimumStoredBytes == 764);

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(from, "from");
    transfer.Transfer(to, "to");
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TransferExactList(transfer, m_Passes, "m_Passes");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    TransferExactList(transfer, m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    TransferExactList(transfer, m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    // The flag is one byte; the padding after it makes up the last 4 of the 28 bytes counted in
    // kMinimumStoredBytes.
    transfer.Align();
}

MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedShaderDependency);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedSubShader);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedShader);
} // namespace morix
