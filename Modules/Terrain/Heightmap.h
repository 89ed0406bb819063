#pragma once
// Heightmap: the height part of a TerrainData, a grid of "m_Width" samples along X by
// "m_Height" along Z of 16-bit heights 0 .. 32766; sample (ix, iz) is m_Heights[ix x m_Height +
// iz] and stands for the world height s x m_Scale.y / 32766 at (ix x m_Scale.x, iz x m_Scale.z).
// It builds the engine height field of its samples on first request (through the physics
// module), keeps it current on edits and tells the colliders linked into its list to re-set
// their geometry. A grid below 2 x 2 samples, or fewer stored samples than the grid needs,
// gives no height field.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Vector3.h"

namespace physx
{
class PxHeightField;
}

namespace morix
{
class Object;
class TerrainData;

// A collider that uses the heightmap's height field: told after each edit of the samples.
struct HeightmapColliderLink : IntrusiveListLinks<HeightmapColliderLink>
{
    Object* collider = nullptr;
    void (*refreshGeometry)(HeightmapColliderLink& link) = nullptr;
};

class Heightmap
{
public:
    static constexpr int32_t kMaxHeight = 32766;

    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const dynamic_array<int16_t>& GetHeights() const { return m_Heights; }
    // ((m_Width - 1) x m_Scale.x, m_Scale.y, (m_Height - 1) x m_Scale.z).
    Vector3f GetTerrainSize() const;

    // Replaces the grid (all samples 0) and the cell sizes; the height field is rebuilt on the
    // next request.
    void Reset(int32_t width, int32_t height, const Vector3f& scale, float thickness);
    // Stores the region's heights (0 .. 1, values[j x countX + i] for sample (startX + i,
    // startZ + j)) as clamp(floor(h x 32766 + 0.5), 0, 32766), updates the height field in
    // place and tells the linked colliders. The region is clipped to the grid.
    void SetHeights(int32_t startX, int32_t startZ, int32_t countX, int32_t countZ, const float* values);

    // The engine height field, built on first request; null without the physics module, for a
    // grid that cannot make one (logged) or when memory runs out (logged).
    physx::PxHeightField* GetHeightField();
    void ReleaseHeightField();

    IntrusiveList<HeightmapColliderLink>& GetColliders() { return m_Colliders; }

private:
    bool HasValidGrid() const;

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    // Kept as stored for the renderer's levels of detail, which this module does not build yet.
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    float m_Thickness = 1.0f;
    int32_t m_Levels = 0;
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    physx::PxHeightField* m_HeightField = nullptr;
    IntrusiveList<HeightmapColliderLink> m_Colliders;
};
} // namespace morix
