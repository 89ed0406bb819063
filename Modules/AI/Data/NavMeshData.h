#pragma once
// NavMeshData (class 238): baked navigation for one agent type. The tiles as "DNAV" blobs (an
// empty blob stands for a missing tile; a tile's place in the array is its index everywhere),
// the build settings they were made with, height meshes and terrain heightmaps for the exact
// ground height, the off-mesh links the bake generated and the default placement.
//
// The navigation manager reads the tile blobs in place while the data is added: the asset must
// outlive its instances, which is why its pre-destroy hook removes them first (through the
// NavMeshDataCalls record the manager installs).
//
// Threads: changed on the main thread only; carving jobs and builders read tiles on workers.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/AI/HeightQuery/HeightMeshRecords.h"
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"

namespace morix
{
struct NavMeshTileData
{
    static constexpr const char* kTypeName = "NavMeshTileData";
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    NavMeshTileData() : m_MeshData(kMemDynamicArray) {}

    dynamic_array<uint8_t> m_MeshData;
    Hash128 m_Hash;
};

// A link the bake generated; "m_Radius" travels with it and is not used at run time.
struct AutoOffMeshLinkData
{
    static constexpr const char* kTypeName = "AutoOffMeshLinkData";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;
};

class NavMeshData : public NamedObject
{
public:
    explicit NavMeshData(MemoryLabel label);
    ~NavMeshData() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Removes every instance of the data from the navigation manager before it goes.
    void CleanupBeforeDestroy() override;

    const dynamic_array<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    dynamic_array<NavMeshTileData>& GetNavMeshTiles() { return m_NavMeshTiles; }
    const NavMeshBuildSettings& GetNavMeshBuildSettings() const { return m_NavMeshBuildSettings; }
    void SetNavMeshBuildSettings(const NavMeshBuildSettings& settings) { m_NavMeshBuildSettings = settings; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    dynamic_array<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const dynamic_array<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    dynamic_array<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    const dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }

    const AABB& GetSourceBounds() const { return m_SourceBounds; }
    void SetSourceBounds(const AABB& bounds) { m_SourceBounds = bounds; }
    // Only stored: instances added already keep the placement they were added with.
    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    const Quaternionf& GetRotation() const { return m_Rotation; }
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t agentTypeID) { m_AgentTypeID = agentTypeID; }

    // After a run-time build: the tiles that survive (neither listed in removed nor empty) keep
    // their order at the front, the added ones follow in order and out[j] is the new index of
    // added[j]. Indices outside the array are ignored; added is emptied.
    void UpdateTiles(const dynamic_array<int32_t>& removed, dynamic_array<NavMeshTileData>& added, dynamic_array<int32_t>& out);

private:
    // A read that ran past its bytes leaves nothing half read behind.
    void ClearContents();
    // Stored height meshes whose indices or tree would send the height query out of range are
    // emptied (and named in an error); the rest of the data stays.
    void CheckHeightMeshes();

    NavMeshBuildSettings m_NavMeshBuildSettings;
    dynamic_array<NavMeshTileData> m_NavMeshTiles;
    dynamic_array<HeightmapData> m_Heightmaps;
    dynamic_array<HeightMeshData> m_HeightMeshes;
    dynamic_array<AutoOffMeshLinkData> m_OffMeshLinks;
    AABB m_SourceBounds;
    Quaternionf m_Rotation = Quaternionf::identity();
    Vector3f m_Position;
    int32_t m_AgentTypeID = 0;
};

// What the asset asks of the navigation manager above it; none installed: nothing is asked.
struct NavMeshDataCalls
{
    void (*RemoveDataInstancesOf)(const NavMeshData& data) = nullptr;
    // The tile array is about to change: jobs that read tiles in place must have finished.
    void (*FinishTileReaders)() = nullptr;
};
void SetNavMeshDataCalls(const NavMeshDataCalls* calls);
const NavMeshDataCalls* GetNavMeshDataCalls();

void RegisterClass_NavMeshData();
} // namespace morix
