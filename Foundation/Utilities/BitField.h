#pragma once
// A 32-bit mask of layers (bit n for layer n), serialized as "BitField" of version 2 with the
// single field "m_Bits". The first version held 16 layers; readers of that version widen a
// mask whose bit 5 is set to the upper 16 bits (the tolerant read here, the JSON read in
// JsonReadTransfer).
// Plain value copied by value, safe on any thread.

#include <cstdint>

#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
struct BitField
{
    static constexpr const char* kTypeName = "BitField";
    static constexpr int kTypeVersion = 2;
    static constexpr TransferMetaFlags kBitsMetaFlags = kMetaFlagHiddenPart | kMetaFlagLayerMaskBits;

    uint32_t m_Bits = 0;

    constexpr BitField() = default;
    constexpr explicit BitField(uint32_t bits) : m_Bits(bits) {}

    constexpr bool operator==(const BitField& other) const { return m_Bits == other.m_Bits; }
    constexpr bool operator!=(const BitField& other) const { return m_Bits != other.m_Bits; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kTypeVersion);
        transfer.Transfer(m_Bits, "m_Bits", kBitsMetaFlags);
        // A mask stored by the first version held 16 layers.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            if (transfer.IsStoredVersionAtMost(1) && (m_Bits & 0x20u) != 0)
                m_Bits |= 0xFFFF0000u;
        }
    }
};
} // namespace morix
