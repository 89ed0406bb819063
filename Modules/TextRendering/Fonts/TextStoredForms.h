#pragma once
// What the text module's stored forms share: whether a read ran past the bytes it had (such a
// read keeps every value the object had before), and the colour's stored node.

#include "Foundation/Math/Color.h"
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

// The colour as stored: a "ColorRGBA" node of version 2 holding the packed word.
struct StoredTextColor
{
    static constexpr const char* kTypeName = "ColorRGBA";
    ColorRGBA32& color;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        color.Transfer(transfer);
    }
};
} // namespace morix
