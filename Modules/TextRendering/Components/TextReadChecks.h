#pragma once
// Whether a read of the text module's stored forms ran past the bytes it had: such a read
// keeps every value the object had before.

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
bool TextReaderFailed(TransferFunction& transfer)
{
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
        return transfer.GetCacheReader().IsOutOfBounds();
    else
        return false;
}
} // namespace morix
