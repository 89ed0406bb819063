#pragma once
// The stored record of a quantised mesh: bit-packed arrays (PackedBitVector) of positions,
// texture coordinates, normals, tangents, skin weights and bone indices, colours and 16-bit
// indices. Uncompressed meshes store it empty. Only its stored layout lives here: meshes read
// it and write it empty; decoding it into vertex data is not part of this player yet.
//
// Plain data: the thread that owns the mesh being transferred.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"

namespace morix
{
// Numbers quantised to m_BitSize bits between m_Start and m_Start + m_Range.
struct PackedBitVectorFloat
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr size_t kMinimumStoredBytes = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Unsigned integers stored in m_BitSize bits each.
struct PackedBitVectorInt
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr size_t kMinimumStoredBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct CompressedMesh
{
    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
} // namespace morix
