#pragma once
// The stored record of a quantised mesh: bit-packed arrays (PackedBitVector) of positions,
// texture coordinates, normals, tangents, skin weights and bone indices, colours and 16-bit
// indices. A mesh of compression level 1 to 3 is stored as this record (CompressMesh with the
// level's bit sizes) and rebuilt from it on reading (DecompressMesh); uncompressed meshes
// store it empty.
//
// The decoder takes records from files: a record whose counts disagree, whose streams are
// shorter than their items, whose skin or texture coordinates need more than the record holds
// or whose vertices would not fit a vertex block is refused with "Corrupt compressed mesh" and
// the mesh keeps what it had.
//
// Threads: the thread that owns the mesh being transferred.

#include <cstddef>
#include <cstdint>

#include "Runtime/GraphicsAssets/Mesh/PackedBitVector.h"

namespace morix
{
class Mesh;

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

    // The counts agree: positions in threes, normals and tangents two per vertex with their
    // signs, colours four per vertex.
    bool IsConsistent() const;
};

// Requested bits per kind of value; -1 at level 0, which is never encoded.
struct MeshCompressionBitSizes
{
    int positions;
    int normals;
    int texCoords;
    int colors;
};

MeshCompressionBitSizes GetMeshCompressionBitSizes(int level);

// Fills an empty record from the mesh's geometry (16-bit indices, Float normals and tangents).
void CompressMesh(CompressedMesh& record, const Mesh& mesh, const MeshCompressionBitSizes& bitSizes);
// Replaces the mesh's indices, vertex data and skin by the record's; false (logged) when the
// record is refused.
bool DecompressMesh(const CompressedMesh& record, Mesh& mesh);
} // namespace morix
