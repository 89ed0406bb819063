#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"

#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
static_assert(SerializedProperty::kMinimumStoredBytes == 44);

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    TransferExactList(transfer, m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TransferExactList(transfer, m_Props, "m_Props");
}

MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedTextureProperty);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedProperty);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedProperties);
} // namespace morix
