#pragma once
// A light probe set. LightProbeData is the part the light probe asset stores of it: the probes'
// positions, their tetrahedralisation (inner tetrahedra, and open outer cells that extend the
// hull's triangles along per-probe hull rays) and the realtime GI's probe-set table.
// LightProbeSetView is what light probe sampling reads of a set: the same arrays beside the
// asset's baked and realtime coefficients and per-light occlusion, as plain pointers. The
// asset class (LightProbes) keeps the view of its set; without a set, sampling falls back to
// the ambient probe.
//
// FindTetrahedronWeights walks the cells from a hint (the cell found for the same renderer
// before) to the one holding a position and gives its weights. Every index it follows is
// checked against the arrays it was given: a set whose indices point outside ends the walk
// with no cell.
//
// Threads: a set's arrays are read on any thread while it does not change (the main thread
// changes sets only between frames).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/TransferPair.h"

namespace morix
{
struct Vector4f;

// Four probe indices; a negative fourth index is an outer cell, blended from the first three
// (-1: its ray parameter solves a cubic, other negatives a quadratic). Neighbour i is the cell
// across the face opposite vertex i; an outer cell's fourth is the inner tetrahedron sharing
// its hull triangle. The 3 x 4 matrix is held column by column (row r, column c at 3c + r): an
// inner tetrahedron's left 3 x 3 block maps the offset from probe indices[3] to the first three
// weights; an outer cell's maps (x, y, z, 1) to the coefficients (a, b, c) of the polynomial in
// the ray parameter. Stored as its eight integers and then the matrix row by row.
struct Tetrahedron
{
    static constexpr const char* kTypeName = "Tetrahedron";
    static constexpr size_t kMinimumStoredBytes = 80;

    int32_t indices[4] = {0, 0, 0, -1};
    int32_t neighbors[4] = {0, 0, 0, 0};
    float matrix[12] = {};

    float Element(int row, int column) const { return matrix[3 * column + row]; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Up to four baked lights that a probe sees: the light's probe-occlusion slot (-1 none), its
// occlusion (1 unoccluded) and the shadow-mask channel it writes (-1 none).
struct LightProbeOcclusion
{
    static constexpr const char* kTypeName = "LightProbeOcclusion";
    static constexpr int kSlotCount = 4;
    // Three lists, each at least its 4-byte count.
    static constexpr size_t kMinimumStoredBytes = 12;

    int32_t m_ProbeOcclusionLightIndex[kSlotCount] = {-1, -1, -1, -1};
    float m_Occlusion[kSlotCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[kSlotCount] = {-1, -1, -1, -1};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
// The per-probe record as light probe sampling names it.
using ProbeOcclusionRecord = LightProbeOcclusion;

struct ProbeSetTetrahedralization
{
    static constexpr const char* kTypeName = "ProbeSetTetrahedralization";

    dynamic_array<Tetrahedron> m_Tetrahedra{kMemDynamicArray};
    // By probe index; covers every probe on the hull.
    dynamic_array<Vector3f> m_HullRays{kMemDynamicArray};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One realtime-GI probe set: its probes are m_Size consecutive positions from m_Offset.
struct ProbeSetIndex
{
    static constexpr const char* kTypeName = "ProbeSetIndex";
    static constexpr size_t kMinimumStoredBytes = 24;

    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetLookupEntry
{
    Hash128 key;
    ProbeSetIndex value;
};
using ProbeSetLookup = dynamic_array<ProbeSetLookupEntry>;

struct LightProbeData
{
    static constexpr const char* kTypeName = "LightProbeData";

    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    dynamic_array<Vector3f> m_Positions{kMemGI};
    // Stored and written back in stored order; nothing reads it.
    dynamic_array<TransferPair<Hash128, int32_t>> m_NonTetrahedralizedProbeSetIndexMap{kMemGI};

    // Zero: there are no probes, and samplers treat the set as absent.
    int32_t GetProbeCount() const { return static_cast<int32_t>(m_Positions.size()); }
    int32_t GetTetrahedronCount() const { return static_cast<int32_t>(m_Tetrahedralization.m_Tetrahedra.size()); }
    // False when the index, taken as unsigned, is not below the probe count.
    bool GetPosition(int32_t index, const Vector3f*& position) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The lookup of the realtime GI: one {hash, set} entry per probe set, sorted by hash (first
// word first, both unsigned).
void BuildProbeSetLookup(const LightProbeData& data, ProbeSetLookup& lookup);
// The offset of the set with the hash, or -1.
int32_t FindProbeSetOffset(const ProbeSetLookup& lookup, const Hash128& hash);

// Where a position lies among the probes: barycentric weights, the value the search keeps
// beside them, and the tetrahedron (-1 none). Kept between frames: the previous tetrahedron
// is where the next search starts.
struct ProbeInterpolation
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float searchValue = 0.0f;
    int32_t tetrahedron = -1;

    void Reset(int32_t index)
    {
        tetrahedron = index;
        for (float& weight : weights)
            weight = 0.0f;
    }
};

struct LightProbeSetView
{
    const Vector3f* positions = nullptr;
    int32_t positionCount = 0;
    // By probe index; covers every probe on the hull.
    const Vector3f* hullRays = nullptr;
    int32_t hullRayCount = 0;
    const Tetrahedron* tetrahedra = nullptr;
    int32_t tetrahedronCount = 0;
    const SphericalHarmonicsL2* bakedCoefficients = nullptr;
    int32_t bakedCount = 0;
    const ProbeOcclusionRecord* occlusion = nullptr;
    int32_t occlusionCount = 0;
    const SphericalHarmonicsL2* realtimeCoefficients = nullptr;
    int32_t realtimeCount = 0;
    int32_t probeCount = 0;
};

// The positions, hull rays and cells of the stored data; no coefficients.
LightProbeSetView MakeLightProbeSetView(const LightProbeData& data);

// The walk: tetrahedron is the hint on input (out of range starts at cell 0) and the cell whose
// weights were written on output; rayParameter gets an outer cell's value. Without cells
// nothing is written but the hint's reset to 0. False (tetrahedron -1) when the set's indices
// lead outside its arrays.
bool FindTetrahedronWeights(const LightProbeSetView& data, const Vector3f& position, int32_t& tetrahedron, float weights[4],
                            float& rayParameter);
// The same walk over the stored data.
bool FindTetrahedronWeights(const LightProbeData& data, const Vector3f& position, int32_t& tetrahedron, Vector4f& weights,
                            float& rayParameter);
} // namespace morix
