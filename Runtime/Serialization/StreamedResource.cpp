/*
 * Compares two records and names the record's stored fields to a transfer.
 */
#include "Runtime/Serialization/StreamedResource.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
bool StreamedResource::operator==(const StreamedResource& other) const
{
    // The lengths come first: they keep memcmp inside both strings, and bytes behind an embedded
    // NUL still count.
    return m_Offset == other.m_Offset && m_Size == other.m_Size && m_Source.size() == other.m_Source.size() &&
           std::memcmp(m_Source.c_str(), other.m_Source.c_str(), m_Source.size()) == 0;
}

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    // The remap has nothing to visit: the record holds no references.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The order of these calls is the order of the stored fields.
        transfer.Transfer(m_Source, "m_Source", kMetaFlagHiddenPart);
        transfer.Transfer(m_Offset, "m_Offset", kMetaFlagHiddenPart);
        transfer.Transfer(m_Size, "m_Size", kMetaFlagHiddenPart);
    }
}

// The template's body is visible only here, so its instantiations are made here.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(StreamedResource);
} // namespace morix
