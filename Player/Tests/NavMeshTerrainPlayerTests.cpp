// Navigation built from a real terrain: the terrain module's own game object (a Terrain and,
// with terrain physics, its TerrainCollider) collected as a build source, built into tiles on
// the run-time builder, and the surface's heights compared with the terrain's own height
// sampling. Collider builds take a terrain only when its TerrainCollider was collected.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/AI/Builder/BuildSourceCollection.h"
#include "Modules/AI/Building/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kResolution = 65;
const Vector3f kTerrainSize(64.0f, 8.0f, 64.0f);
const Vector3f kTerrainPosition(10.0f, 1.0f, -5.0f);

// Normalised height at sample (i, j): two gentle hills on a ramp (slopes well under the agent's
// 45 degrees, so the whole surface is walkable).
float HillHeight(int i, int j)
{
    const double x = double(i) / (kResolution - 1) * kTerrainSize.x;
    const double z = double(j) / (kResolution - 1) * kTerrainSize.z;
    const double ramp = 0.1 + 0.002 * x;
    const double first = 0.25 * std::exp(-((x - 22) * (x - 22) + (z - 26) * (z - 26)) / (2.0 * 9.0 * 9.0));
    const double second = 0.18 * std::exp(-((x - 44) * (x - 44) + (z - 40) * (z - 40)) / (2.0 * 7.0 * 7.0));
    return float(ramp + first + second);
}

class NavMeshTerrainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetPhysicsSDK() == nullptr)
            GTEST_SKIP() << "no physics engine";
        // The interfaces as the modules' initialise callbacks make them, where the program has
        // not started those modules.
        if (GetPhysicsInterface() == nullptr)
        {
            CreatePhysicsInterface();
            m_MadePhysics = true;
        }
        if (GetTerrainInterface() == nullptr)
        {
            CreateTerrainManager();
            m_MadeTerrains = true;
        }
        if (GetTerrainPhysicsInterface() == nullptr)
        {
            CreateTerrainPhysicsInterface();
            m_MadeTerrainPhysics = true;
        }
        m_SavedPhysicsManager = GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager);
        m_PhysicsManager = static_cast<PhysicsManager*>(
            ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_PhysicsManager);
        m_PhysicsManager->Reset();

        m_Data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        Heightmap& heightmap = m_Data->GetHeightmap();
        heightmap.SetResolution(kResolution);
        heightmap.SetSize(kTerrainSize);
        std::vector<float> heights(size_t(kResolution) * kResolution);
        for (int j = 0; j < kResolution; ++j)
            for (int i = 0; i < kResolution; ++i)
                heights[size_t(j) * kResolution + size_t(i)] = HillHeight(i, j);
        heightmap.SetHeights(0, 0, kResolution, kResolution, heights.data());
        ASSERT_NE(GetTerrainInterface()->CreateTerrainGameObject, nullptr);
        m_GameObject = GetTerrainInterface()->CreateTerrainGameObject(m_Data);
        ASSERT_NE(m_GameObject, nullptr);
        m_GameObject->QueryTransform()->SetPosition(kTerrainPosition);
        m_Terrain = m_GameObject->QueryComponent<Terrain>();
        ASSERT_NE(m_Terrain, nullptr);
    }
    void TearDown() override
    {
        if (m_NavData != nullptr)
            Object::Delete(m_NavData);
        if (m_GameObject != nullptr)
            DestroyObjectImmediate(m_GameObject);
        if (m_Data != nullptr)
            Object::Delete(m_Data);
        if (m_PhysicsManager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, m_SavedPhysicsManager);
            Object::Delete(m_PhysicsManager);
        }
        if (m_MadeTerrainPhysics)
            DestroyTerrainPhysicsInterface();
        if (m_MadeTerrains)
            DestroyTerrainManager();
        if (m_MadePhysics)
            DestroyPhysicsInterface();
    }

    // The terrain's box, with room above for the agent.
    AABB BuildBox() const
    {
        const Vector3f centre = kTerrainPosition + Vector3f(kTerrainSize.x / 2, kTerrainSize.y / 2, kTerrainSize.z / 2);
        return AABB(centre, Vector3f(kTerrainSize.x / 2, kTerrainSize.y / 2 + 1.0f, kTerrainSize.z / 2));
    }

    dynamic_array<NavMeshBuildSource> Collect(int32_t geometry)
    {
        dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
        CollectBuildSources(-1, BuildBox(), m_GameObject->QueryTransform(), false, geometry, 0, nullptr, 0, sources);
        return sources;
    }

    static int TerrainSources(const dynamic_array<NavMeshBuildSource>& sources)
    {
        int count = 0;
        for (const NavMeshBuildSource& source : sources)
            count += source.shape == kNavMeshBuildShapeTerrain ? 1 : 0;
        return count;
    }

    TerrainData* m_Data = nullptr;
    GameObject* m_GameObject = nullptr;
    Terrain* m_Terrain = nullptr;
    NavMeshData* m_NavData = nullptr;
    PhysicsManager* m_PhysicsManager = nullptr;
    Object* m_SavedPhysicsManager = nullptr;
    bool m_MadePhysics = false;
    bool m_MadeTerrains = false;
    bool m_MadeTerrainPhysics = false;
};

// The built surface lies on the terrain: at 100 random points inside the agent's margin the
// nearest surface point is on or just above the terrain's own interpolated height there (a
// source placed anywhere but at the terrain's position, or heights of another scale, miss it by
// metres).
TEST_F(NavMeshTerrainTest, BuiltHeightsFollowTheTerrainsOwnSampling)
{
    const dynamic_array<NavMeshBuildSource> sources = Collect(kNavMeshCollectRenderMeshes);
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_EQ(sources[0].shape, kNavMeshBuildShapeTerrain);
    EXPECT_EQ(sources[0].sourceObjectID, m_Data->GetInstanceID());
    EXPECT_EQ(sources[0].componentID, m_Terrain->GetInstanceID());

    NavMeshBuildSettings settings;
    settings.manualCellSize = 1;
    settings.cellSize = 0.25f;
    settings.manualTileSize = 1;
    settings.tileSize = 64;
    // The voxel tops round up to the next cell height and the detail surface may stray one more
    // from the voxels, so the surface lies up to two cell heights above the terrain, plus what the
    // steepest slope (0.16) rises across half a cell's diagonal; never below it.
    const float cellHeight = settings.cellSize / 2;
    const float bound = 2 * cellHeight + 0.16f * 0.5f * std::sqrt(2.0f) * settings.cellSize;
    m_NavData =
        static_cast<NavMeshData*>(ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    NavigationManager manager;
    ASSERT_TRUE(UpdateNavMeshData(m_NavData, settings, sources.data(), sources.size(), BuildBox(), &manager));
    // 16 m tiles on the world grid: x from 10 to 74 and z from -5 to 59 touch five columns each.
    EXPECT_EQ(m_NavData->GetNavMeshTiles().size(), 25u);
    const int32_t surface = manager.AddNavMeshData(m_NavData);
    ASSERT_NE(surface, 0);

    std::mt19937 random(473u);
    std::uniform_real_distribution<float> across(3.0f, kTerrainSize.x - 3.0f);
    PathFilter filter;
    int answered = 0;
    for (int n = 0; n < 100; ++n)
    {
        const Vector3f at = kTerrainPosition + Vector3f(across(random), 0.0f, across(random));
        const Vector3f onTerrain(at.x, m_Terrain->SampleHeight(at) + kTerrainPosition.y, at.z);
        NavMeshQueryHit hit{};
        if (!manager.SamplePosition(hit, onTerrain, filter, 1.0f))
            continue;
        ++answered;
        const float expected = m_Terrain->SampleHeight(hit.position) + kTerrainPosition.y;
        const float above = hit.position.y - expected;
        EXPECT_GE(above, -0.02f) << "at " << hit.position.x << ", " << hit.position.z;
        EXPECT_LE(above, bound) << "at " << hit.position.x << ", " << hit.position.z;
    }
    EXPECT_EQ(answered, 100);
    manager.RemoveNavMeshData(surface);
}

// A collider build collects the terrain with its TerrainCollider and leaves it out without one.
TEST_F(NavMeshTerrainTest, ColliderBuildsTakeATerrainOnlyWithItsCollider)
{
    Component* collider = m_GameObject->QueryComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr) << "the terrain module's game object has its collider";
    EXPECT_EQ(TerrainSources(Collect(kNavMeshCollectPhysicsColliders)), 1);
    EXPECT_EQ(TerrainSources(Collect(kNavMeshCollectRenderMeshes)), 1);
    DestroyObjectImmediate(collider);
    EXPECT_EQ(TerrainSources(Collect(kNavMeshCollectPhysicsColliders)), 0);
    EXPECT_EQ(TerrainSources(Collect(kNavMeshCollectRenderMeshes)), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
