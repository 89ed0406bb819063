#pragma once
// The meta flags a transfer routine gives each field. The transfer kinds carry them: the
// type-tree build stores them in the field's node (ORed with its parent's), the reference
// remapping keeps them on a stack and hands them to its functor. They live here rather than
// in the serialization layer because foundation types (colours, vectors, gradients) have
// transfer routines of their own. The numbers are stored in type trees.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum TransferMetaFlags : uint32_t
{
    kMetaFlagNone = 0,
    // String "Array" nodes and the parts of object references.
    kMetaFlagHiddenPart = 0x1,
    kMetaFlagDimension = 0x10,
    // A reference followed when collecting referenced objects.
    kMetaFlagCollectedReference = 0x40,
    kMetaFlagEnabledToggle = 0x100,
    kMetaFlagNoRunningIndex = 0x1000,
    // The data is aligned to 4 bytes after this field.
    kMetaFlagAlignBytes = 0x4000,
    // Some child of this field aligns.
    kMetaFlagAnyChildAligns = 0x8000,
    kMetaFlagSkipInJson = 0x80000,
    // Vectors, quaternions and colours stored as their components (gradient keys included).
    kMetaFlagVectorField = 0x200000,
    // The "m_Bits" of a layer mask (BitField).
    kMetaFlagLayerMaskBits = 0x400000,
    // A field that animation does not bind to (the parts of object references among them).
    kMetaFlagNotAnimatable = 0x800000,
    // The JSON kinds write a 64-bit value as 16 hexadecimal digits, least significant byte first.
    kMetaFlagHexadecimalInJson = 0x1000000,
};
MORIX_ENUM_FLAGS(TransferMetaFlags);
} // namespace morix
