#pragma once
// Where the bulk data of an audio or video clip lies outside its serialized object: the
// file that holds the bytes, the offset of the first byte and the byte count. The clip hands
// the record to the sound or video layer, which reads the bytes itself. Equal records name
// the same data, which lets the sound layer find a sound that is loaded already.
//
// Serialized as "m_Source" (a string, aligned after its characters), "m_Offset" and "m_Size"
// (UInt64), through every transfer kind; the reference remap finds nothing in it.
//
// A plain value: any thread, one at a time per record.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
struct StreamedResource
{
    // Empty when the clip carries no external data.
    String m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    // Sources of the same length and bytes, and equal offsets and sizes.
    bool operator==(const StreamedResource& other) const;
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
} // namespace morix
