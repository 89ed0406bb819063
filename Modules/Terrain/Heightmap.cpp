#include "Modules/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Terrain/TerrainData.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace morix
{
namespace
{
constexpr float kConvexEdgeThreshold = 4.0f;
// Material 0 on both triangles, tessellation flag set: no holes, one material.
constexpr physx::PxU8 kFirstMaterialByte = 0x80;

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

physx::PxHeightFieldSample SampleOf(int16_t height)
{
    physx::PxHeightFieldSample sample;
    sample.height = height;
    sample.materialIndex0 = kFirstMaterialByte;
    sample.materialIndex1 = 0;
    return sample;
}

InstanceID OwnerID(const TerrainData* owner) { return owner != nullptr ? owner->GetInstanceID() : 0; }
} // namespace

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner)
    , m_Heights(kMemTerrain)
    , m_PrecomputedError(kMemTerrain)
    , m_MinMaxPatchHeights(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    m_Colliders.UnlinkAll();
    ReleaseHeightField();
}

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(Heightmap);

Vector3f Heightmap::GetTerrainSize() const { return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z); }

bool Heightmap::HasValidGrid() const
{
    return m_Width >= 2 && m_Height >= 2 && uint64_t(m_Heights.size()) >= uint64_t(m_Width) * uint64_t(m_Height);
}

void Heightmap::Reset(int32_t width, int32_t height, const Vector3f& scale, float thickness)
{
    ReleaseHeightField();
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Scale = scale;
    m_Thickness = thickness;
    m_Heights.clear();
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), 0);
}

void Heightmap::ReleaseHeightField()
{
    // Shapes that use the field hold references of their own.
    if (m_HeightField != nullptr)
        m_HeightField->release();
    m_HeightField = nullptr;
}

physx::PxHeightField* Heightmap::GetHeightField()
{
    if (m_HeightField != nullptr)
        return m_HeightField;
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics == nullptr || physics->CreateHeightField == nullptr)
        return nullptr;
    if (!HasValidGrid())
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(m_Owner), "The terrain's heightmap of %d x %d samples holds %zu heights: no physics height field",
                               m_Width, m_Height, m_Heights.size());
        return nullptr;
    }
    const uint64_t count = uint64_t(m_Width) * uint64_t(m_Height);
    const uint64_t bytes = count * sizeof(physx::PxHeightFieldSample);
    auto* samples = static_cast<physx::PxHeightFieldSample*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, size_t(bytes), 16));
    if (samples == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(m_Owner), "Insufficient memory for allocating terrain physics data of %lld bytes",
                               static_cast<long long>(bytes));
        return nullptr;
    }
    for (uint64_t k = 0; k < count; ++k)
        samples[k] = SampleOf(m_Heights[size_t(k)]);
    physx::PxHeightFieldDesc desc;
    desc.nbRows = static_cast<physx::PxU32>(m_Width);
    desc.nbColumns = static_cast<physx::PxU32>(m_Height);
    desc.format = physx::PxHeightFieldFormat::eS16_TM;
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    desc.samples.data = samples;
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = kConvexEdgeThreshold;
    m_HeightField = static_cast<physx::PxHeightField*>(physics->CreateHeightField(&desc));
    MORIX_FREE(kMemTempAlloc, samples);
    return m_HeightField;
}

void Heightmap::SetHeights(int32_t startX, int32_t startZ, int32_t countX, int32_t countZ, const float* values)
{
    if (values == nullptr || countX <= 0 || countZ <= 0 || !HasValidGrid())
        return;
    // Clip the region to the grid; values keep their row length countX.
    const int32_t x0 = std::max(startX, 0), z0 = std::max(startZ, 0);
    const int32_t x1 = int32_t(std::min(int64_t(startX) + countX, int64_t(m_Width)));
    const int32_t z1 = int32_t(std::min(int64_t(startZ) + countZ, int64_t(m_Height)));
    if (x1 <= x0 || z1 <= z0)
        return;
    for (int32_t ix = x0; ix < x1; ++ix)
        for (int32_t iz = z0; iz < z1; ++iz)
            m_Heights[size_t(ix) * size_t(m_Height) + size_t(iz)] =
                QuantizeHeight(values[size_t(iz - startZ) * size_t(countX) + size_t(ix - startX)]);
    if (m_HeightField != nullptr)
    {
        // The engine takes regions of at least 2 x 2 samples: widen a thin one inside the grid.
        const int32_t px0 = std::min(x0, m_Width - 2), pz0 = std::min(z0, m_Height - 2);
        const int32_t cx = std::max(x1, px0 + 2) - px0, cz = std::max(z1, pz0 + 2) - pz0;
        dynamic_array<physx::PxHeightFieldSample> samples(kMemTempAlloc);
        samples.resize_uninitialized(size_t(cx) * size_t(cz));
        for (int32_t i = 0; i < cx; ++i)
            for (int32_t j = 0; j < cz; ++j)
                samples[size_t(i) * size_t(cz) + size_t(j)] = SampleOf(m_Heights[size_t(px0 + i) * size_t(m_Height) + size_t(pz0 + j)]);
        physx::PxHeightFieldDesc desc;
        desc.nbRows = static_cast<physx::PxU32>(cx);
        desc.nbColumns = static_cast<physx::PxU32>(cz);
        desc.format = physx::PxHeightFieldFormat::eS16_TM;
        desc.samples.stride = sizeof(physx::PxHeightFieldSample);
        desc.samples.data = samples.data();
        desc.thickness = -m_Thickness;
        desc.convexEdgeThreshold = kConvexEdgeThreshold;
        m_HeightField->modifySamples(pz0, px0, desc, true);
    }
    for (HeightmapColliderLink* link = m_Colliders.First(); link != m_Colliders.End();)
    {
        HeightmapColliderLink* next = link->next;
        if (link->refreshGeometry != nullptr)
            link->refreshGeometry(*link);
        link = next;
    }
}
} // namespace morix
