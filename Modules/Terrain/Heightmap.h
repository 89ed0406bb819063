#pragma once
// Heightmap: the height part of a TerrainData, a square grid of 16 x 2^L + 1 samples per side
// (L = m_Levels) of 16-bit heights 0 .. 32766. Sample (ix, iz) is m_Heights[ix x m_Height + iz]
// and stands for the world height s x m_Scale.y / 32766 at (ix x m_Scale.x, iz x m_Scale.z).
//
// The grid is cut into a pyramid of patches of 16 x 16 cells: level i has 2^(L - i) patches per
// side, each taking every 2^i-th sample, level L is the root. Every patch keeps its geometric
// error (how far its coarse surface strays from the samples, 0 .. 1 of the height range) and its
// normalised min and max; patch (px, pz) of level i has index O_i + pz x n_i + px, O_i the count
// of the finer levels' patches. A deferred edit stores +infinity as the error of the patches it
// touched until RecomputeInvalidPatches runs.
//
// It owns the engine height field of its samples (built through the physics module on first
// request), keeps it current on edits and tells the colliders linked into its list to refresh
// their geometry, or to recreate their shapes when the field was rebuilt. A grid below 2 x 2
// samples, or fewer stored samples than the grid needs, gives no height field.
//
// Stored data is checked, not trusted: until RecomputeAllAfterLoad has made the arrays match the
// level count, queries over a short grid answer 0 and patch queries over a short pyramid answer
// empty patches.
//
// Main thread.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace physx
{
class PxHeightField;
struct PxHeightFieldDesc;
} // namespace physx

namespace morix
{
class Object;
class TerrainDataOwner;
class Heightmap;
enum TerrainChangedFlags : int32_t;

// A collider that uses the heightmap's height field: told after each edit of the samples to
// refresh its geometry, and after the field was rebuilt (resize, new size or thickness, load) to
// recreate its shape.
struct HeightmapColliderLink : IntrusiveListLinks<HeightmapColliderLink>
{
    Object* collider = nullptr;
    void (*refreshGeometry)(HeightmapColliderLink& link) = nullptr;
    void (*recreateShape)(HeightmapColliderLink& link) = nullptr;
};

// The terrains around a terrain, as the renderer keeps them: slot 0 lies beyond the last z
// sample, 1 beyond the last x sample, 2 before the first z sample, 3 before the first x sample.
// A neighbour whose heightmap is null (its data does not load) counts as none.
class HeightmapNeighbors
{
public:
    enum Slot : int
    {
        kAfterZ = 0,
        kAfterX = 1,
        kBeforeZ = 2,
        kBeforeX = 3,
        kSlotCount = 4
    };
    virtual const HeightmapNeighbors* GetNeighbor(int slot) const = 0;
    virtual const Heightmap* GetNeighborHeightmap() const = 0;

protected:
    ~HeightmapNeighbors() = default;
};

// A block of samples cut out of the grid with the border samples around it (ExtractRegion).
struct HeightmapRegion
{
    Vector2f cellSize = Vector2f(1.0f, 1.0f);
    int32_t ix0 = 0, iz0 = 0, cx = 0, cz = 0;
    bool borderBeforeX = false, borderBeforeZ = false, borderAfterX = false, borderAfterZ = false;
    // Rows along x of the widened block, each (widened cz) samples long.
    int32_t rows = 0, columns = 0;
    dynamic_array<int16_t> samples{kMemTerrain};
};

class Heightmap
{
public:
    static constexpr int32_t kMaxHeight = 32766;
    static constexpr int kVersion = 2;
    static constexpr int32_t kPatchCells = 16;
    static constexpr int32_t kPatchSamples = 17;
    static constexpr int32_t kPatchVertexCount = kPatchSamples * kPatchSamples;
    // 16 x 2^8 + 1 = 4097 samples per side: larger stored levels are refused.
    static constexpr int32_t kMaxLevels = 8;
    static constexpr int32_t kMaxResolution = kPatchCells * (1 << kMaxLevels) + 1;

    explicit Heightmap(TerrainDataOwner* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const dynamic_array<int16_t>& GetHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    // Patches of all levels for the stored level count: O_L + 1.
    int32_t GetTotalPatchCount() const;

    // ((m_Width - 1) x m_Scale.x, m_Scale.y, (m_Height - 1) x m_Scale.z).
    Vector3f GetSize() const;
    // Cell sizes from the world size; the field rebuilt, colliders recreated, users told 1.
    void SetSize(const Vector3f& size);
    // Nothing when equal; else the field rebuilt and colliders recreated (users are not told).
    void SetThickness(float thickness);
    // The grid for the resolution (GetAdjustedResolution), every sample, error and bound 0; the
    // field rebuilt when present, colliders recreated, users told 1. Above 4097 counts as 4097.
    void SetResolution(int32_t resolution);
    static int32_t GetAdjustedResolution(int32_t resolution);
    static int32_t LevelsForResolution(int32_t resolution);

    // World height of the sample, indices clamped to the grid.
    float GetHeight(int32_t ix, int32_t iz) const;
    // World height at normalised (x, z) on the cell's triangle, picked by the fractions. Always
    // inlined: trees, details and tools ask it per point in their loops.
    __attribute__((always_inline)) float GetInterpolatedHeight(float x, float z) const;
    // Normalised heights: out[j x cx + i] is sample (ix0 + i, iz0 + j); the linear index is
    // clamped to the last sample.
    void GetHeights(int32_t ix0, int32_t iz0, int32_t cx, int32_t cz, float* out) const;
    // Stores values[j x cx + i] (0 .. 1) at sample (ix0 + i, iz0 + j) as clamp(floor(v x 32766 +
    // 0.5), 0, 32766), NaN as 0; the block is clipped to the grid. The height field follows in
    // place, the touched patches are recomputed (or marked, when deferred) and users told 1 (4
    // when deferred).
    void SetHeights(int32_t ix0, int32_t iz0, int32_t cx, int32_t cz, const float* values, bool delay = false);

    Vector3f GetNormalAt(int32_t ix, int32_t iz) const;
    Vector3f GetInterpolatedNormal(float x, float z) const;
    // Degrees between the interpolated normal and up.
    float GetSteepness(float x, float z) const;

    float GetHeightRespectingNeighbors(int32_t ix, int32_t iz, const HeightmapNeighbors* record) const;
    Vector3f GetNormalRespectingNeighbors(int32_t ix, int32_t iz, const HeightmapNeighbors* record) const;

    int32_t GetPatchIndex(int32_t px, int32_t pz, int32_t level) const;
    // The patch of a global index: false beyond the root.
    bool GetPatchCoordinates(int32_t index, int32_t& px, int32_t& pz, int32_t& patchesPerSide) const;
    // A normalised rectangle (x, z, width, depth) in patches of the level, truncated.
    void GetPatchRectAtLevel(const float rect[4], int32_t level, int32_t out[4]) const;
    // The patch's error in world units.
    float GetPrecomputedError(int32_t px, int32_t pz, int32_t level) const;
    // The patch's box in the terrain's space, y half-size at least 0.0001, half-sizes times the
    // owner's patch-bounds multiplier.
    AABB GetPatchBounds(int32_t px, int32_t pz, int32_t level) const;
    // The 17 x 17 vertices of a patch, element i x 17 + j for sample (px x 16 + i, pz x 16 + j)
    // x 2^level, each output with its own byte stride (a null output is skipped).
    void GetPatchPositions(int32_t px, int32_t pz, int32_t level, Vector3f* positions, size_t stride) const;
    void GetPatchVerticesWithNeighbors(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride, Vector2f* uvs,
                                       size_t uvStride, int32_t px, int32_t pz, int32_t level, const HeightmapNeighbors* record) const;

    // Errors (or +infinity when delayed) and bounds of every patch touching the block or lying
    // one coarse step beyond it.
    void RecomputeRegion(int32_t ix0, int32_t iz0, int32_t cx, int32_t cz, bool delay);
    // Recomputes the patches marked by deferred edits, lists each once; returns m_Levels.
    int32_t RecomputeInvalidPatches(dynamic_array<int32_t>& recomputed);
    // After a load: the grid from the level count (a level count out of range gives the
    // smallest flat grid, logged), stored errors and bounds kept when their counts fit.
    void RecomputeAllAfterLoad();

    // The engine height field, built on first request; null without the physics module, for a
    // grid that cannot make one (logged) or when memory runs out (logged).
    physx::PxHeightField* GetPhysicsHeightField();
    // Rebuilds the field when the physics module is present; colliders always recreated.
    void RebuildPhysics();
    // Releases and rebuilds the field without telling the colliders.
    void CreatePhysicsHeightField();
    void RebuildPhysicsIfPresent();
    void ReleasePhysicsHeightField();
    // Fills the description with a new sample buffer of the temporary label (the caller frees
    // samples.data); false, logged, when the buffer cannot be had.
    bool BuildPhysicsDescription(physx::PxHeightFieldDesc& desc) const;

    // rect: normalised (x, z, width, depth).
    void ExtractRegion(const float rect[4], HeightmapRegion& region) const;
    // (ix0 x cell x, iz0 x cell z, (cx - 1) x cell x, (cz - 1) x cell z).
    static void GetRegionRect(const HeightmapRegion& region, float rect[4]);

    IntrusiveList<HeightmapColliderLink>& GetColliders() { return m_Colliders; }

    // Truncation toward zero that stays defined for NaN and values past the int range.
    static int32_t TruncateToInt(float value)
    {
        if (!(value > -1073741824.0f))
            return value < 0.0f ? -1073741824 : 0;
        if (value > 1073741824.0f)
            return 1073741824;
        return static_cast<int32_t>(value);
    }

private:
    static constexpr float kFarOff = 1048576.0f;
    static int32_t ClampIndex(int32_t value, int32_t last) { return value < 0 ? 0 : (value > last ? last : value); }
    bool HasValidGrid() const
    {
        return m_Width >= 2 && m_Height >= 2 && uint64_t(m_Heights.size()) >= uint64_t(m_Width) * uint64_t(m_Height);
    }
    bool HasConsistentPyramid() const;
    int32_t LevelOffset(int32_t level) const;
    int32_t PatchesPerSide(int32_t level) const { return 1 << (m_Levels - level); }
    int32_t ClampedSample(int32_t ix, int32_t iz) const;
    float ComputePatchError(int32_t px, int32_t pz, int32_t level) const;
    void ComputePatchMinMax(int32_t px, int32_t pz, int32_t level);
    void ResizeGrid(int32_t levels);
    void TellCollidersToRefresh();
    void TellCollidersToRecreate();
    void NotifyOwner(TerrainChangedFlags flags);

    TerrainDataOwner* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    IntrusiveList<HeightmapColliderLink> m_Colliders;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    physx::PxHeightField* m_HeightField = nullptr;
};

inline float Heightmap::GetInterpolatedHeight(float x, float z) const
{
    if (!HasValidGrid())
        return 0.0f;
    float fx = x * float(m_Width - 1), fz = z * float(m_Height - 1);
    // A point nowhere (NaN, infinite, far off) is taken to the grid's reach, where truncation
    // stays defined; such a point gives the clamped corner's height.
    if (!(std::fabs(fx) < kFarOff))
        fx = fx > 0.0f ? kFarOff : (fx < 0.0f ? -kFarOff : 0.0f);
    if (!(std::fabs(fz) < kFarOff))
        fz = fz > 0.0f ? kFarOff : (fz < 0.0f ? -kFarOff : 0.0f);
    const int32_t ix = int32_t(fx), iz = int32_t(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const int32_t x0 = ClampIndex(ix, m_Width - 1), x1 = ClampIndex(ix + 1, m_Width - 1);
    const int32_t z0 = ClampIndex(iz, m_Height - 1), z1 = ClampIndex(iz + 1, m_Height - 1);
    const int16_t* row0 = m_Heights.data() + size_t(x0) * size_t(m_Height);
    const int16_t* row1 = m_Heights.data() + size_t(x1) * size_t(m_Height);
    const float h00 = float(row0[z0]), h01 = float(row0[z1]), h10 = float(row1[z0]), h11 = float(row1[z1]);
    // tx > tz: h00 + (h10 - h00) tx + (h11 - h10) tz; else h00 + (h01 - h00) tz + (h11 - h01) tx.
    // One formula with the operands chosen, so that random points cost no mispredicted branch;
    // in sample units, turned into world units once.
    const bool upper = tx > tz;
    const float corner = upper ? h10 : h01, first = upper ? tx : tz, second = upper ? tz : tx;
    return (h00 + (corner - h00) * first + (h11 - corner) * second) * (m_Scale.y / float(kMaxHeight));
}
} // namespace morix
