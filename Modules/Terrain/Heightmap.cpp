/*
 * Keeps a terrain's 16-bit height samples and two things derived from them: a pyramid of patch
 * errors and height ranges, and an optional physics height field. Samples are stored x-major, so
 * ix * m_Height + iz finds one and neighbours along z are adjacent, while patches are numbered
 * with z as the outer axis. Level 0 is the finest patch level and level m_Levels is a single patch
 * over the whole grid. An edit writes the samples first, then updates the physics field if there
 * is one, then the pyramid, and tells the owner last. Patch errors and ranges are held as
 * fractions of kMaxHeight and multiplied by m_Scale.y on reading, so a change of size needs no
 * recomputation.
 */
#include "Modules/Terrain/Heightmap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Terrain/TerrainDataOwner.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace morix
{
namespace
{
constexpr float kConvexEdgeThreshold = 4.0f;
// Material 0 on both triangles, tessellation flag set: no holes, one material.
constexpr physx::PxU8 kFirstMaterialByte = 0x80;
// A perfectly flat patch has equal lowest and highest heights; GetPatchBounds uses this so its box
// still has some extent along y.
constexpr float kMinimumHalfHeight = 0.0001f;
constexpr float kPi = 3.1415927f;

// Maps 0..1 to 0..kMaxHeight, rounding to the nearest step. Negative input ends at 0, and input
// above 1, infinity included, ends at kMaxHeight, so the cast at the end stays in range.
int16_t QuantizeHeight(float value)
{
    const float scaled = std::floor(value * float(Heightmap::kMaxHeight) + 0.5f);
    // NaN fails both comparisons: it becomes 0 rather than an undefined conversion.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled > float(Heightmap::kMaxHeight))
        return Heightmap::kMaxHeight;
    return static_cast<int16_t>(scaled);
}

// Used by both the full physics build and the partial update in SetHeights, so edited samples
// carry the same material bits as those built from scratch.
physx::PxHeightFieldSample SampleOf(int16_t height)
{
    physx::PxHeightFieldSample sample;
    sample.height = height;
    sample.materialIndex0 = kFirstMaterialByte;
    sample.materialIndex1 = 0;
    return sample;
}

InstanceID OwnerID(const TerrainDataOwner* owner) { return owner != nullptr ? owner->GetOwnerInstanceID() : 0; }

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// Floor of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The stride is in bytes and may exceed sizeof(T), which lets positions, normals and uvs
// interleave in one vertex buffer. Copying with memcpy also puts no alignment demand on the
// stride.
template<class T>
void StoreStrided(T* base, size_t stride, size_t element, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(base) + element * stride, &value, sizeof(T));
}

Vector3f NormalFromGradient(float gx, float gz, const Vector3f& scale)
{
    // The 8 matches the kernel's gain: each side weighs 1 + 2 + 1 = 4 and the sides lie two cells
    // apart, so a gradient sum is 8 times the rise per cell. A ramp rising 1 per cell of size 1
    // gives gx = 4 - (-4) = 8 and the vector (-8, 8, 0), a 45 degree slope.
    const Vector3f n(-gx / scale.x, 8.0f, -gz / scale.z);
    const float length = Magnitude(n);
    // A zero cell size gives no direction: up is the neutral answer.
    if (!(length > 0.0f) || !std::isfinite(length))
        return Vector3f(0.0f, 1.0f, 0.0f);
    return n / length;
}

// The 3 x 3 gradient sums of the Sobel kernel over world heights h(dx, dz) around a sample.
template<class HeightAt>
Vector3f SobelNormal(const HeightAt& h, const Vector3f& scale)
{
    const float gx = (h(1, -1) + 2.0f * h(1, 0) + h(1, 1)) - (h(-1, -1) + 2.0f * h(-1, 0) + h(-1, 1));
    const float gz = (h(-1, 1) + 2.0f * h(0, 1) + h(1, 1)) - (h(-1, -1) + 2.0f * h(0, -1) + h(1, -1));
    return NormalFromGradient(gx, gz, scale);
}
} // namespace

Heightmap::Heightmap(TerrainDataOwner* owner)
    : m_Owner(owner)
    , m_Heights(kMemTerrain)
    , m_PrecomputedError(kMemTerrain)
    , m_MinMaxPatchHeights(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    // Links are detached while the list still exists, before the heightmap gives up its own
    // reference to the field.
    m_Colliders.UnlinkAll();
    ReleasePhysicsHeightField();
}

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so reordering them breaks existing data. Each
    // array is followed by an alignment step because its byte length, above all that of the 16-bit
    // heights, need not end on a boundary suited to what follows.
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Align();
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Align();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    // Data of version 1 kept no trustworthy patch data: all of it is recomputed from the samples.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        if (transfer.IsStoredVersionAtMost(1))
            RecomputeRegion(0, 0, m_Width, m_Height, false);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(Heightmap);

// ---------------------------------------------------------------------------------------------
// Grid and pyramid shape

bool Heightmap::HasConsistentPyramid() const
{
    // Tested first because the shift below and the patch count rely on a level count within range.
    // Code that indexes the patch arrays depends on this whole check: the side must be exactly
    // kPatchCells * 2^m_Levels + 1, with one error and two range values per patch.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return false;
    const int32_t side = kPatchCells * (1 << m_Levels) + 1;
    const size_t patches = size_t(GetTotalPatchCount());
    return m_Width == side && m_Height == side && m_Heights.size() == size_t(side) * size_t(side) && m_PrecomputedError.size() == patches &&
           m_MinMaxPatchHeights.size() == 2 * patches;
}

// Index of the first patch of a level, with the finest level stored first. With m_Levels = 2 the
// levels hold 16, 4 and 1 patches: level 1 starts at (64 - 16) / 3 = 16 and level 2 at (64 - 4) /
// 3 = 20.
int32_t Heightmap::LevelOffset(int32_t level) const
{
    // n_0^2 + ... + n_(level-1)^2 with n_i = 2^(L - i): (4^(L+1) - 4^(L-level+1)) / 3.
    const int64_t all = int64_t(1) << (2 * (m_Levels + 1));
    const int64_t rest = int64_t(1) << (2 * (m_Levels - level + 1));
    return int32_t((all - rest) / 3);
}

int32_t Heightmap::GetTotalPatchCount() const
{
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return 0;
    // The coarsest level has one patch, so the total is its offset plus 1: 21 for m_Levels = 2.
    return LevelOffset(m_Levels) + 1;
}

// Repeats the edge samples for positions outside the grid. The grid must not be empty, which
// callers establish through HasValidGrid or HasConsistentPyramid.
int32_t Heightmap::ClampedSample(int32_t ix, int32_t iz) const
{
    ix = Clamp(ix, 0, m_Width - 1);
    iz = Clamp(iz, 0, m_Height - 1);
    return m_Heights[size_t(ix) * size_t(m_Height) + size_t(iz)];
}

// x and z of m_Scale are sizes of one cell, while y is the full height that a sample of kMaxHeight
// stands for. That is why only x and z are multiplied by a cell count.
Vector3f Heightmap::GetSize() const { return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z); }

// Finds the smallest power of two that reaches resolution / kPatchSamples, with at least one
// level. With 17 samples per patch, 100 gives the quotient 5, so 3 levels (8 patches a side); zero
// and negative requests give 1 level.
int32_t Heightmap::LevelsForResolution(int32_t resolution)
{
    resolution = std::min(resolution, kMaxResolution);
    const int32_t quotient = resolution > 0 ? resolution / (kPatchSamples) : 0;
    int32_t levels = 0;
    while ((1 << levels) < quotient)
        ++levels;
    return std::max(1, levels);
}

// The side length SetResolution would really produce for a request. With 16 cells per patch, 100
// becomes 16 * 8 + 1 = 129.
int32_t Heightmap::GetAdjustedResolution(int32_t resolution) { return kPatchCells * (1 << LevelsForResolution(resolution)) + 1; }

// Leaves a flat grid at height 0, for which zero errors and zero ranges are already correct, so no
// recomputation follows. Each array is cleared before it is resized; otherwise old values would
// survive at the front, laid out for another row length.
void Heightmap::ResizeGrid(int32_t levels)
{
    m_Levels = levels;
    m_Width = m_Height = kPatchCells * (1 << levels) + 1;
    const size_t patches = size_t(GetTotalPatchCount());
    m_Heights.clear();
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), 0);
    m_PrecomputedError.clear();
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.clear();
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
}

// Discards all heights. The cell size in m_Scale stays as it is, so a different cell count changes
// GetSize; to keep the terrain's extent, call SetSize afterwards.
void Heightmap::SetResolution(int32_t resolution)
{
    ResizeGrid(LevelsForResolution(resolution));
    // The field is replaced before the colliders are told, so a shape recreated in its callback
    // can pick up the new one.
    RebuildPhysicsIfPresent();
    TellCollidersToRecreate();
    NotifyOwner(kTerrainChangedHeightmap);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // Before any resolution the grid has no cells: the size is taken as one cell.
    const float cellsX = float(std::max(m_Width - 1, 1)), cellsZ = float(std::max(m_Height - 1, 1));
    // Horizontal size is stored per cell and vertical size whole: 256 units over 129 samples (128
    // cells) give a cell of 2.
    m_Scale = Vector3f(size.x / cellsX, size.y, size.z / cellsZ);
    RebuildPhysicsIfPresent();
    TellCollidersToRecreate();
    NotifyOwner(kTerrainChangedHeightmap);
}

// Thickness enters the physics description but no height or patch value, so the pyramid is left
// alone and the owner is not notified.
void Heightmap::SetThickness(float thickness)
{
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RebuildPhysicsIfPresent();
    TellCollidersToRecreate();
}

// ---------------------------------------------------------------------------------------------
// Height queries

float Heightmap::GetHeight(int32_t ix, int32_t iz) const
{
    if (!HasValidGrid())
        return 0.0f;
    // A sample of kMaxHeight gives exactly the full height m_Scale.y, up to rounding. The result
    // is in world units, whereas GetHeights returns fractions.
    return float(ClampedSample(ix, iz)) * (m_Scale.y / float(kMaxHeight));
}

// Fills out with heights as fractions of kMaxHeight, not scaled by m_Scale.y. The output has rows
// along x, the transpose of the stored layout: with cx = 3, the sample at i = 1, j = 2 goes to
// out[7]. The caller provides room for cx * cz floats.
void Heightmap::GetHeights(int32_t ix0, int32_t iz0, int32_t cx, int32_t cz, float* out) const
{
    if (out == nullptr || cx <= 0 || cz <= 0)
        return;
    const float normalise = 1.0f / float(kMaxHeight);
    const int64_t last = int64_t(m_Heights.size()) - 1;
    for (int32_t i = 0; i < cx; ++i)
        for (int32_t j = 0; j < cz; ++j)
        {
            // Computed in 64 bits so that large offsets cannot overflow before the index is
            // brought into the array.
            int64_t index = (int64_t(ix0) + i) * int64_t(m_Height) + (int64_t(iz0) + j);
            index = index < 0 ? 0 : (index > last ? last : index);
            // An empty grid has last = -1 and yields zeros instead of reading the array.
            out[size_t(j) * size_t(cx) + size_t(i)] = last < 0 ? 0.0f : float(m_Heights[size_t(index)]) * normalise;
        }
}

// Writes a block of 0..1 heights laid out as GetHeights returns them, in rows of cx along x. With
// delay set, the samples, physics field and patch ranges are still updated at once; only the patch
// errors are put off until RecomputeInvalidPatches.
void Heightmap::SetHeights(int32_t ix0, int32_t iz0, int32_t cx, int32_t cz, const float* values, bool delay)
{
    if (values == nullptr || cx <= 0 || cz <= 0 || !HasValidGrid())
        return;
    // Values outside the grid are skipped; values keep their row length cx.
    const int32_t x0 = std::max(ix0, 0), z0 = std::max(iz0, 0);
    // The sum is formed in 64 bits, so a start near the integer limit plus a large count cannot
    // wrap around.
    const int32_t x1 = int32_t(std::min(int64_t(ix0) + cx, int64_t(m_Width)));
    const int32_t z1 = int32_t(std::min(int64_t(iz0) + cz, int64_t(m_Height)));
    if (x1 <= x0 || z1 <= z0)
        return;
    // Indices into values are taken from the unclipped start. With ix0 = -2 and cx = 5, grid
    // columns 0 to 2 are written from input columns 2 to 4.
    for (int32_t ix = x0; ix < x1; ++ix)
        for (int32_t iz = z0; iz < z1; ++iz)
            m_Heights[size_t(ix) * size_t(m_Height) + size_t(iz)] =
                QuantizeHeight(values[size_t(iz - iz0) * size_t(cx) + size_t(ix - ix0)]);
    if (m_HeightField != nullptr)
    {
        // The engine takes regions of at least 2 x 2 samples: a thin one is widened inside the
        // grid with the samples already there.
        const int32_t px0 = std::min(x0, m_Width - 2), pz0 = std::min(z0, m_Height - 2);
        const int32_t rows = std::max(x1, px0 + 2) - px0, columns = std::max(z1, pz0 + 2) - pz0;
        dynamic_array<physx::PxHeightFieldSample> samples(kMemTempAlloc);
        samples.resize_uninitialized(size_t(rows) * size_t(columns));
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < columns; ++j)
                samples[size_t(i) * size_t(columns) + size_t(j)] =
                    SampleOf(m_Heights[size_t(px0 + i) * size_t(m_Height) + size_t(pz0 + j)]);
        physx::PxHeightFieldDesc desc;
        desc.nbRows = static_cast<physx::PxU32>(rows);
        desc.nbColumns = static_cast<physx::PxU32>(columns);
        desc.format = physx::PxHeightFieldFormat::eS16_TM;
        desc.samples.stride = sizeof(physx::PxHeightFieldSample);
        desc.samples.data = samples.data();
        desc.thickness = -m_Thickness;
        desc.convexEdgeThreshold = kConvexEdgeThreshold;
        // Rows of the physics field run along x and columns along z, and this call takes the start
        // column before the start row, hence pz0 first.
        m_HeightField->modifySamples(pz0, px0, desc, false);
        // The field object is the same one, edited in place, so colliders need only refresh their
        // geometry and not recreate their shapes.
        TellCollidersToRefresh();
    }
    // Runs after every sample is written, since errors and ranges are computed from the stored
    // samples. The clipped region is passed, not the one the caller asked for.
    RecomputeRegion(x0, z0, x1 - x0, z1 - z0, delay);
    NotifyOwner(delay ? kTerrainChangedDelayedHeightmap : kTerrainChangedHeightmap);
}

// ---------------------------------------------------------------------------------------------
// Normals

Vector3f Heightmap::GetNormalAt(int32_t ix, int32_t iz) const
{
    if (!HasValidGrid())
        return Vector3f(0.0f, 1.0f, 0.0f);
    const float factor = m_Scale.y / float(kMaxHeight);
    return SobelNormal([&](int32_t dx, int32_t dz) { return float(ClampedSample(ix + dx, iz + dz)) * factor; }, m_Scale);
}

// Needs no grid check of its own: a grid without valid data reads as height 0 everywhere, which
// makes both gradients zero. Cell sizes come from this heightmap even for samples read from a
// neighbour.
Vector3f Heightmap::GetNormalRespectingNeighbors(int32_t ix, int32_t iz, const HeightmapNeighbors* record) const
{
    return SobelNormal([&](int32_t dx, int32_t dz) { return GetHeightRespectingNeighbors(ix + dx, iz + dz, record); }, m_Scale);
}

// x and z are fractions of the terrain's extent. Normals at the four surrounding samples are
// blended bilinearly: with 33 samples, x = 0.51 gives fx = 16.32, so columns 16 and 17 are mixed
// with tx = 0.32. At x = 1 the column beyond the grid is clamped and has weight 0.
Vector3f Heightmap::GetInterpolatedNormal(float x, float z) const
{
    if (!HasValidGrid())
        return Vector3f(0.0f, 1.0f, 0.0f);
    const float fx = x * float(m_Width - 1), fz = z * float(m_Height - 1);
    const int32_t ix = TruncateToInt(fx), iz = TruncateToInt(fz);
    float tx = fx - float(ix), tz = fz - float(iz);
    // Non-finite weights would spread NaN through the blend; with both at zero the result is the
    // first normal alone.
    if (!std::isfinite(tx) || !std::isfinite(tz))
        tx = tz = 0.0f;
    const Vector3f n00 = GetNormalAt(ix, iz), n10 = GetNormalAt(ix + 1, iz);
    const Vector3f n01 = GetNormalAt(ix, iz + 1), n11 = GetNormalAt(ix + 1, iz + 1);
    const Vector3f n = (n00 * (1.0f - tx) + n10 * tx) * (1.0f - tz) + (n01 * (1.0f - tx) + n11 * tx) * tz;
    // A blend of differing unit vectors is shorter than 1, so it has to be normalised again.
    const float length = Magnitude(n);
    if (!(length > 0.0f) || !std::isfinite(length))
        return Vector3f(0.0f, 1.0f, 0.0f);
    return n / length;
}

float Heightmap::GetSteepness(float x, float z) const
{
    // Rounding can leave the unit normal's y a hair above 1: acos would answer NaN.
    const float y = std::clamp(GetInterpolatedNormal(x, z).y, -1.0f, 1.0f);
    // Angle between the normal and straight up in degrees: 0 for flat ground, and 45 for a normal
    // whose y is about 0.7071.
    return std::acos(y) * 0.5f / kPi * 360.0f;
}

// ---------------------------------------------------------------------------------------------
// Neighbours

float Heightmap::GetHeightRespectingNeighbors(int32_t ix, int32_t iz, const HeightmapNeighbors* record) const
{
    const Heightmap* map = this;
    // A slot counts only when its terrain's data is there.
    const auto step = [&](int slot) -> bool {
        const HeightmapNeighbors* next = record != nullptr ? record->GetNeighbor(slot) : nullptr;
        const Heightmap* nextMap = next != nullptr ? next->GetNeighborHeightmap() : nullptr;
        if (nextMap == nullptr)
            return false;
        map = nextMap;
        record = next;
        return true;
    };
    if (ix < 0)
    {
        // Adjoining terrains share their border samples, so the shift is the width minus 1: ix =
        // -1 becomes 31 in a neighbour 33 wide, because its sample 32 is this map's sample 0. The
        // step has already switched map, so the neighbour's width is the one used.
        if (step(HeightmapNeighbors::kBeforeX))
            ix += map->m_Width - 1;
    }
    else if (ix >= map->m_Width)
    {
        // Read before the step, which replaces map: going forward, the width to subtract is that
        // of the terrain being left. With 33 samples, ix = 33 becomes 1.
        const int32_t width = map->m_Width;
        if (step(HeightmapNeighbors::kAfterX))
            ix -= width - 1;
    }
    if (iz < 0)
    {
        if (step(HeightmapNeighbors::kBeforeZ))
            iz += map->m_Height - 1;
    }
    else if (iz >= map->m_Height)
    {
        const int32_t height = map->m_Height;
        if (step(HeightmapNeighbors::kAfterZ))
            iz -= height - 1;
    }
    if (!map->HasValidGrid())
        return 0.0f;
    // Uses the vertical scale of the map the sample came from, so terrains of different heights
    // still give comparable world heights.
    return float(map->ClampedSample(ix, iz)) * (map->m_Scale.y / float(kMaxHeight));
}

// ---------------------------------------------------------------------------------------------
// Patches

int32_t Heightmap::GetPatchIndex(int32_t px, int32_t pz, int32_t level) const
{
    if (level < 0 || level > m_Levels || m_Levels > kMaxLevels)
        return 0;
    return LevelOffset(level) + pz * PatchesPerSide(level) + px;
}

// Inverse of GetPatchIndex: strips off whole levels until the index falls inside one. With
// m_Levels = 2, index 18 loses the 16 patches of level 0, and the remaining 2 in a level 2 wide is
// px = 0, pz = 1. On failure the outputs are left untouched.
bool Heightmap::GetPatchCoordinates(int32_t index, int32_t& px, int32_t& pz, int32_t& patchesPerSide) const
{
    if (index < 0 || m_Levels < 0 || m_Levels > kMaxLevels)
        return false;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t n = PatchesPerSide(level);
        if (index >= n * n)
        {
            index -= n * n;
            continue;
        }
        px = index % n;
        pz = index / n;
        patchesPerSide = n;
        return true;
    }
    return false;
}

// Converts a rectangle in fractions of the terrain into patch units, truncating each of the four
// values by itself. With 4 patches a side, 0.5 becomes 2 and 0.3 becomes 1. An invalid level gives
// all zeros.
void Heightmap::GetPatchRectAtLevel(const float rect[4], int32_t level, int32_t out[4]) const
{
    const float n = (level >= 0 && level <= m_Levels && m_Levels <= kMaxLevels) ? float(PatchesPerSide(level)) : 0.0f;
    for (int k = 0; k < 4; ++k)
        out[k] = TruncateToInt(rect[k] * n);
}

float Heightmap::GetPrecomputedError(int32_t px, int32_t pz, int32_t level) const
{
    if (!HasConsistentPyramid() || level < 0 || level > m_Levels)
        return 0.0f;
    const int32_t n = PatchesPerSide(level);
    if (px < 0 || pz < 0 || px >= n || pz >= n)
        return 0.0f;
    // Scaled to world units here. The value is infinite for a patch whose error was put off by a
    // delayed edit.
    return m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))] * m_Scale.y;
}

// Box in the terrain's local space, given as centre and half extents. Patches that do not exist
// get a zero box at the origin.
AABB Heightmap::GetPatchBounds(int32_t px, int32_t pz, int32_t level) const
{
    if (!HasConsistentPyramid() || level < 0 || level > m_Levels)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const int32_t n = PatchesPerSide(level);
    if (px < 0 || pz < 0 || px >= n || pz >= n)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const int32_t span = kPatchCells << level;
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    const Vector3f low(float(px * span) * m_Scale.x, m_MinMaxPatchHeights[2 * index] * m_Scale.y, float(pz * span) * m_Scale.z);
    const Vector3f high(float((px + 1) * span) * m_Scale.x, m_MinMaxPatchHeights[2 * index + 1] * m_Scale.y,
                        float((pz + 1) * span) * m_Scale.z);
    Vector3f half((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f);
    // The minimum is applied before the owner's multiplier, so the multiplier scales it too. Since
    // only the half extents are multiplied, the box grows around its centre.
    half.y = std::max(half.y, kMinimumHalfHeight);
    const Vector3f multiplier = m_Owner != nullptr ? m_Owner->GetPatchBoundsMultiplier() : Vector3f(1.0f, 1.0f, 1.0f);
    half = Vector3f(half.x * multiplier.x, half.y * multiplier.y, half.z * multiplier.z);
    return AABB(Vector3f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f), half);
}

void Heightmap::GetPatchPositions(int32_t px, int32_t pz, int32_t level, Vector3f* positions, size_t stride) const
{
    GetPatchVerticesWithNeighbors(positions, stride, nullptr, 0, nullptr, 0, px, pz, level, nullptr);
}

// Fills whichever of the three arrays are given, kPatchSamples squared elements each, with z
// varying fastest. Strides are in bytes. An invalid patch or level returns without writing, so the
// caller's buffers keep what they held.
void Heightmap::GetPatchVerticesWithNeighbors(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                                              Vector2f* uvs, size_t uvStride, int32_t px, int32_t pz, int32_t level,
                                              const HeightmapNeighbors* record) const
{
    if (!HasConsistentPyramid() || level < 0 || level > m_Levels)
        return;
    const int32_t n = PatchesPerSide(level);
    if (px < 0 || pz < 0 || px >= n || pz >= n)
        return;
    const int32_t step = 1 << level;
    const float factor = m_Scale.y / float(kMaxHeight);
    const float lastX = float(m_Width - 1), lastZ = float(m_Height - 1);
    for (int32_t i = 0; i < kPatchSamples; ++i)
        for (int32_t j = 0; j < kPatchSamples; ++j)
        {
            // A coarser level takes every 2^level-th sample: with 16 cells per patch, px = 1 and i
            // = 3 at level 1 give (16 + 3) * 2 = 38.
            const int32_t ix = (px * kPatchCells + i) * step, iz = (pz * kPatchCells + j) * step;
            const size_t element = size_t(i) * kPatchSamples + size_t(j);
            if (positions != nullptr)
                StoreStrided(positions, positionStride, element,
                             Vector3f(float(ix) * m_Scale.x, float(ClampedSample(ix, iz)) * factor, float(iz) * m_Scale.z));
            if (uvs != nullptr)
                StoreStrided(uvs, uvStride, element, Vector2f(float(ix) / lastX, float(iz) / lastZ));
            // Normals use the immediate neighbours of the sample at every level, so a vertex
            // shared by coarse and fine patches gets the same normal.
            if (normals != nullptr)
                StoreStrided(normals, normalStride, element, GetNormalRespectingNeighbors(ix, iz, record));
        }
}

// Largest vertical distance between the real samples and the bilinear surface through the samples
// this level keeps, as a fraction of kMaxHeight. Level 0 keeps every sample, so its error is 0.
// The caller must have checked the pyramid, as nothing is bounds-checked here.
float Heightmap::ComputePatchError(int32_t px, int32_t pz, int32_t level) const
{
    if (level == 0)
        return 0.0f;
    const int32_t d = 1 << level;
    const int32_t span = kPatchCells * d;
    const int32_t x0 = px * span, z0 = pz * span;
    const size_t stride = size_t(m_Height);
    const float step = float(d), area = float(d) * float(d);
    // The coefficients of the coarse cells along z, made on each cell's first row and kept for
    // its other rows; the last row (gx = d) and column (gz = d) use the cells before them.
    float base[kPatchCells], slopeX[kPatchCells], slopeZ[kPatchCells], cross[kPatchCells];
    float largest = 0.0f;
    for (int32_t ix = x0; ix <= x0 + span; ++ix)
    {
        // d is a power of two, so the mask is a remainder: with d = 4, the row 6 past x0 has gx =
        // 2 and uses the coefficients made at row 4. The last row takes gx = d instead of 0, which
        // avoids starting a new cell that would read beyond the patch.
        const int32_t gx = ix == x0 + span ? d : (ix - x0) & (d - 1);
        const int16_t* row = m_Heights.data() + size_t(ix) * stride + size_t(z0);
        if (gx == 0)
        {
            const int16_t* next = row + size_t(d) * stride;
            for (int32_t cell = 0; cell < kPatchCells; ++cell)
            {
                const float h00 = row[cell * d], h01 = row[cell * d + d], h10 = next[cell * d], h11 = next[cell * d + d];
                base[cell] = h00;
                slopeX[cell] = (h10 - h00) / step;
                slopeZ[cell] = (h01 - h00) / step;
                // The bilinear term for the twist of a cell. With d = 2 and corner heights 0, 0, 0
                // and 4 it is 4 / 4 = 1, so the cell's centre at gx = gz = 1 gets height 1, the
                // mean of the corners.
                cross[cell] = (h11 - h01 - (h10 - h00)) / area;
            }
        }
        // base + gx x slope x + gz x slope z + gx x gz x cross, in that order; at a coarse
        // corner it is the corner's own height.
        const float fx = float(gx);
        for (int32_t cell = 0; cell < kPatchCells; ++cell)
        {
            const float alongX = base[cell] + fx * slopeX[cell];
            const int16_t* samples = row + cell * d;
            for (int32_t gz = 0; gz < d; ++gz)
            {
                const float fz = float(gz);
                const float interpolated = alongX + fz * slopeZ[cell] + fx * fz * cross[cell];
                largest = std::max(largest, std::fabs(interpolated - float(samples[gz])));
            }
        }
        // The inner loop stops at gz = d - 1 in each cell, so the patch's final column is compared
        // separately, at the far edge of the last cell.
        const int32_t last = kPatchCells - 1;
        const float interpolated = base[last] + fx * slopeX[last] + step * slopeZ[last] + fx * step * cross[last];
        largest = std::max(largest, std::fabs(interpolated - float(row[span])));
    }
    return largest / float(kMaxHeight);
}

// Level 0 scans its samples, including the edges shared with adjoining patches; higher levels
// merge the stored ranges of their four children. The children must therefore be current, which is
// why callers go through the levels from finest to coarsest.
void Heightmap::ComputePatchMinMax(int32_t px, int32_t pz, int32_t level)
{
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    float low, high;
    if (level == 0)
    {
        int32_t lowest = kMaxHeight, highest = 0;
        bool any = false;
        for (int32_t ix = px * kPatchCells; ix <= (px + 1) * kPatchCells; ++ix)
        {
            const int16_t* row = m_Heights.data() + size_t(ix) * size_t(m_Height);
            for (int32_t iz = pz * kPatchCells; iz <= (pz + 1) * kPatchCells; ++iz)
            {
                const int32_t s = row[iz];
                // The first sample replaces the starting values. Loaded samples can be negative,
                // and a patch with nothing else would otherwise report a highest value of 0.
                lowest = any ? std::min(lowest, s) : s;
                highest = any ? std::max(highest, s) : s;
                any = true;
            }
        }
        low = float(lowest) / float(kMaxHeight);
        high = float(highest) / float(kMaxHeight);
    }
    else
    {
        low = std::numeric_limits<float>::infinity();
        high = -std::numeric_limits<float>::infinity();
        for (int32_t b = 0; b < 2; ++b)
            for (int32_t a = 0; a < 2; ++a)
            {
                const size_t child = size_t(GetPatchIndex(2 * px + a, 2 * pz + b, level - 1));
                low = std::min(low, m_MinMaxPatchHeights[2 * child]);
                high = std::max(high, m_MinMaxPatchHeights[2 * child + 1]);
            }
    }
    m_MinMaxPatchHeights[2 * index] = low;
    m_MinMaxPatchHeights[2 * index + 1] = high;
}

// Updates every patch, at every level, that touches the given block of samples. Does nothing if
// the array sizes do not fit the level count.
void Heightmap::RecomputeRegion(int32_t ix0, int32_t iz0, int32_t cx, int32_t cz, bool delay)
{
    if (!HasConsistentPyramid())
        return;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int64_t d = int64_t(1) << level, span = kPatchCells * d;
        const int64_t n = PatchesPerSide(level);
        // px x span + 17d >= ix0 and ix0 + cx >= px x span, likewise along z.
        const int64_t pxFirst = std::max<int64_t>(0, -FloorDiv(-(int64_t(ix0) - kPatchSamples * d), span));
        // With 16 cells per patch, a change of sample 32 alone gives first = ceil(15 / 16) = 1 and
        // last = 33 / 16 = 2 at level 0: both patches that share that sample. The first bound gets
        // its rounding up by negating before and after FloorDiv.
        const int64_t pxLast = std::min<int64_t>(n - 1, FloorDiv(int64_t(ix0) + cx, span));
        const int64_t pzFirst = std::max<int64_t>(0, -FloorDiv(-(int64_t(iz0) - kPatchSamples * d), span));
        const int64_t pzLast = std::min<int64_t>(n - 1, FloorDiv(int64_t(iz0) + cz, span));
        for (int64_t pz = pzFirst; pz <= pzLast; ++pz)
            for (int64_t px = pxFirst; px <= pxLast; ++px)
            {
                const size_t index = size_t(GetPatchIndex(int32_t(px), int32_t(pz), level));
                // Infinity marks the error as outstanding for RecomputeInvalidPatches. The range
                // is computed even when delayed, so patch bounds stay correct during a series of
                // edits.
                m_PrecomputedError[index] =
                    delay ? std::numeric_limits<float>::infinity() : ComputePatchError(int32_t(px), int32_t(pz), level);
                ComputePatchMinMax(int32_t(px), int32_t(pz), level);
            }
    }
}

// Settles the errors that delayed edits left at infinity and lists the indices of the patches it
// handled, replacing what the list held. The return value is the level count, also when the
// pyramid is inconsistent and the list stays empty.
int32_t Heightmap::RecomputeInvalidPatches(dynamic_array<int32_t>& recomputed)
{
    recomputed.clear();
    if (!HasConsistentPyramid())
        return m_Levels;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t n = PatchesPerSide(level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
            {
                const int32_t index = GetPatchIndex(px, pz, level);
                // Only infinity exceeds FLT_MAX, so patches with a finite error are skipped.
                if (!(m_PrecomputedError[size_t(index)] > FLT_MAX))
                    continue;
                m_PrecomputedError[size_t(index)] = ComputePatchError(px, pz, level);
                ComputePatchMinMax(px, pz, level);
                recomputed.push_back(index);
            }
    }
    return m_Levels;
}

// Brings loaded data into a shape the other methods can index. m_Levels is the value the rest is
// derived from: width, height and array sizes are made to follow it, whatever was stored for them.
void Heightmap::RecomputeAllAfterLoad()
{
    // A scale or thickness that is not a number would turn every height, normal and the physics
    // field into NaN.
    if (!std::isfinite(m_Scale.x) || !std::isfinite(m_Scale.y) || !std::isfinite(m_Scale.z) || !std::isfinite(m_Thickness))
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(m_Owner),
                               "The terrain's heightmap stores a scale or thickness that is not finite: (1, 1, 1) and 1 are used");
        m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
        m_Thickness = 1.0f;
    }
    if (m_Levels < 0 || m_Levels > kMaxLevels)
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(m_Owner),
                               "The terrain's heightmap stores %d levels (0 to %d allowed): it is reset to a flat %d x %d grid", m_Levels,
                               kMaxLevels, kPatchCells * 2 + 1, kPatchCells * 2 + 1);
        // The reset grid already has a matching flat pyramid, so nothing further is needed.
        ResizeGrid(1);
        return;
    }
    m_Width = m_Height = kPatchCells * (1 << m_Levels) + 1;
    const size_t samples = size_t(m_Width) * size_t(m_Height);
    if (m_Heights.size() != samples)
    {
        // Emptied first so that no height from a differently sized grid remains; releasing the old
        // block also avoids holding both at once.
        m_Heights.clear();
        m_Heights.shrink_to_fit();
        m_Heights.resize_initialized(samples, 0);
    }
    const size_t patches = size_t(GetTotalPatchCount());
    // Patch arrays of the right size are kept as loaded. Otherwise the whole pyramid is computed,
    // finest level first, because each coarser range reads the one below it.
    if (m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches)
        return;
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t n = PatchesPerSide(level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
            {
                m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))] = ComputePatchError(px, pz, level);
                ComputePatchMinMax(px, pz, level);
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Physics

bool Heightmap::BuildPhysicsDescription(physx::PxHeightFieldDesc& desc) const
{
    const uint64_t count = uint64_t(m_Width) * uint64_t(m_Height);
    const uint64_t bytes = count * sizeof(physx::PxHeightFieldSample);
    auto* samples = static_cast<physx::PxHeightFieldSample*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, size_t(bytes), 16));
    if (samples == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(m_Owner), "Insufficient memory for allocating terrain physics data of %lld bytes",
                               static_cast<long long>(bytes));
        return false;
    }
    // Physics rows are x and columns are z, the same order as m_Heights, so the samples are copied
    // straight through.
    for (uint64_t k = 0; k < count; ++k)
        samples[k] = SampleOf(m_Heights[size_t(k)]);
    desc.nbRows = static_cast<physx::PxU32>(m_Width);
    desc.nbColumns = static_cast<physx::PxU32>(m_Height);
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    desc.samples.data = samples;
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = kConvexEdgeThreshold;
    return true;
}

void Heightmap::ReleasePhysicsHeightField()
{
    // Shapes that use the field hold references of their own.
    if (m_HeightField != nullptr)
        m_HeightField->release();
    m_HeightField = nullptr;
}

// Drops the old field before anything can fail, so after an early return m_HeightField is null and
// not out of date. Colliders are not told; callers that replace a field in use do that afterwards.
void Heightmap::CreatePhysicsHeightField()
{
    ReleasePhysicsHeightField();
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics == nullptr || physics->CreateHeightField == nullptr)
        return;
    if (!HasValidGrid())
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(m_Owner), "The terrain's heightmap of %d x %d samples holds %zu heights: no physics height field",
                               m_Width, m_Height, m_Heights.size());
        return;
    }
    physx::PxHeightFieldDesc desc;
    desc.format = physx::PxHeightFieldFormat::eS16_TM;
    if (!BuildPhysicsDescription(desc))
        return;
    m_HeightField = static_cast<physx::PxHeightField*>(physics->CreateHeightField(&desc));
    // Freed whether or not a field was created.
    MORIX_FREE(kMemTempAlloc, const_cast<void*>(desc.samples.data));
}

// Creates the field on first use. After a failed attempt the pointer is still null, so the next
// call tries again; callers must be ready for null.
physx::PxHeightField* Heightmap::GetPhysicsHeightField()
{
    if (m_HeightField == nullptr && GetPhysicsInterface() != nullptr)
        CreatePhysicsHeightField();
    return m_HeightField;
}

// Creates a field even if there was none, unlike RebuildPhysicsIfPresent, which leaves a heightmap
// nobody has asked physics of without one.
void Heightmap::RebuildPhysics()
{
    if (GetPhysicsInterface() != nullptr)
        CreatePhysicsHeightField();
    else
        ReleasePhysicsHeightField();
    TellCollidersToRecreate();
}

void Heightmap::RebuildPhysicsIfPresent()
{
    if (m_HeightField != nullptr)
        CreatePhysicsHeightField();
}

void Heightmap::TellCollidersToRefresh()
{
    for (HeightmapColliderLink* link = m_Colliders.First(); link != m_Colliders.End();)
    {
        // Read before the callback, so the walk goes on correctly if this link leaves the list
        // during it.
        HeightmapColliderLink* next = link->next;
        if (link->refreshGeometry != nullptr)
            link->refreshGeometry(*link);
        link = next;
    }
}

void Heightmap::TellCollidersToRecreate()
{
    // A collider recreating its shape leaves the list and joins it again at the front: walk a
    // copy.
    dynamic_array<HeightmapColliderLink*> links(kMemTempAlloc);
    // The copy holds plain pointers, so a callback must not destroy the link of another collider
    // that is still waiting its turn.
    for (HeightmapColliderLink* link = m_Colliders.First(); link != m_Colliders.End(); link = link->next)
        links.push_back(link);
    for (HeightmapColliderLink* link : links)
        if (link->recreateShape != nullptr)
            link->recreateShape(*link);
}

void Heightmap::NotifyOwner(TerrainChangedFlags flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

// ---------------------------------------------------------------------------------------------
// Regions

void Heightmap::ExtractRegion(const float rect[4], HeightmapRegion& region) const
{
    // Everything is reset first so that a reused region keeps nothing from before; without a valid
    // grid it stays empty, with only the cell size set.
    region.ix0 = region.iz0 = region.cx = region.cz = region.rows = region.columns = 0;
    region.borderBeforeX = region.borderBeforeZ = region.borderAfterX = region.borderAfterZ = false;
    region.samples.clear();
    region.cellSize = Vector2f(m_Scale.x, m_Scale.z);
    if (!HasValidGrid())
        return;
    // A rectangle reaching past the grid is cut to it rather than copied past the samples.
    region.ix0 = Clamp(TruncateToInt(std::floor(rect[0] * float(m_Width - 1) + 0.5f)), 0, m_Width - 1);
    region.iz0 = Clamp(TruncateToInt(std::floor(rect[1] * float(m_Height - 1) + 0.5f)), 0, m_Height - 1);
    // A width in cells needs one more sample than cells, hence the + 1. The upper limit depends on
    // ix0, so the start has to be clamped first.
    region.cx = Clamp(TruncateToInt(std::floor(rect[2] * float(m_Width - 1) + 0.5f)) + 1, 1, m_Width - region.ix0);
    region.cz = Clamp(TruncateToInt(std::floor(rect[3] * float(m_Height - 1) + 0.5f)) + 1, 1, m_Height - region.iz0);
    region.borderBeforeX = region.ix0 > 0;
    region.borderBeforeZ = region.iz0 > 0;
    region.borderAfterX = region.ix0 + region.cx <= m_Width - 1;
    region.borderAfterZ = region.iz0 + region.cz <= m_Height - 1;
    const int32_t firstX = region.ix0 - (region.borderBeforeX ? 1 : 0), firstZ = region.iz0 - (region.borderBeforeZ ? 1 : 0);
    region.rows = region.cx + (region.borderBeforeX ? 1 : 0) + (region.borderAfterX ? 1 : 0);
    region.columns = region.cz + (region.borderBeforeZ ? 1 : 0) + (region.borderAfterZ ? 1 : 0);
    region.samples.resize_uninitialized(size_t(region.rows) * size_t(region.columns));
    // Values along z are contiguous in both arrays, so each x row is a single copy that takes its
    // border samples with it.
    for (int32_t r = 0; r < region.rows; ++r)
        std::memcpy(region.samples.data() + size_t(r) * size_t(region.columns),
                    m_Heights.data() + size_t(firstX + r) * size_t(m_Height) + size_t(firstZ), size_t(region.columns) * sizeof(int16_t));
}

// Position and extent in the terrain's local units, without the border samples. 17 samples span 16
// cells, so with a cell of 2 the width is 32; cellSize.y holds the cell size along z.
void Heightmap::GetRegionRect(const HeightmapRegion& region, float rect[4])
{
    rect[0] = float(region.ix0) * region.cellSize.x;
    rect[1] = float(region.iz0) * region.cellSize.y;
    rect[2] = float(region.cx - 1) * region.cellSize.x;
    rect[3] = float(region.cz - 1) * region.cellSize.y;
}
} // namespace morix
