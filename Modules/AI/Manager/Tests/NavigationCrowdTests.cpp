// The manager's crowd: made with the mesh (capacity 4, the five avoidance presets, the two
// settings and the queries), reached by the area costs, and filled by the obstacle pass.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Double/ComponentCallsDouble.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(NavigationCrowd, TheCrowdComesWithTheMeshWithItsPresetsAndSettings)
{
    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    doubles.manager = &manager;
    manager.RegisterObstacle(doubles.ObstaclePointer(0), doubles.obstacles[0].managerIndex);
    ASSERT_NE(manager.m_Crowd, nullptr);
    const CrowdSimulation& crowd = *manager.m_Crowd;
    EXPECT_EQ(crowd.GetAgentCapacity(), 4);
    EXPECT_EQ(crowd.GetObstacleCapacity(), 4);
    ASSERT_NE(crowd.GetQuery(), nullptr);
    EXPECT_EQ(crowd.GetQuery()->GetMesh(), manager.m_NavMesh);
    ASSERT_NE(crowd.GetPathSearch().searchQuery, nullptr);
    EXPECT_EQ(crowd.GetPathSearch().searchQuery->GetMesh(), manager.m_NavMesh);
    for (int i = 0; i < CrowdSimulation::kWorkerQueryCount; ++i)
        ASSERT_NE(crowd.GetWorkerQuery(i), nullptr);
    EXPECT_EQ(crowd.avoidancePredictionTime, manager.m_AvoidancePredictionTime);
    EXPECT_EQ(crowd.pathfindingIterationsPerFrame, manager.m_PathfindingIterationsPerFrame);
    const AvoidancePreset table[5] = {
        {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3}, {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 1}, {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 2},
        {0.7f, 0.2f, 0.1f, 2.0f, 7, 2, 3}, {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3},
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(crowd.GetAvoidancePreset(i), table[i]) << "preset " << i;

    manager.SetAreaCost(3, 2.5f);
    EXPECT_EQ(crowd.GetDefaultFilter()->areaCost[3], 2.5f);
    EXPECT_EQ(crowd.GetDefaultFilter()->areaCost[4], 1.0f);

    // Without a mesh the crowd stays, but nothing can be placed until the next mesh.
    CrowdSimulation* kept = manager.m_Crowd;
    manager.CleanupNavMesh();
    EXPECT_EQ(manager.m_Crowd, kept);
    EXPECT_EQ(kept->GetQuery(), nullptr);
    EXPECT_EQ(kept->AddAgent(Vector3f(1, 0, 1), 0xFFFFFFFFu, -1, CrowdAgentParams()), 0u);
    manager.CreateNavMesh();
    EXPECT_EQ(manager.m_Crowd, kept);
    ASSERT_NE(kept->GetQuery(), nullptr);
    EXPECT_EQ(kept->GetQuery()->GetMesh(), manager.m_NavMesh);
    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
}

// A carving obstacle standing still is no crowd obstacle; one that moves, or one that does not
// carve, is, with its shape and world extents.
TEST(NavigationCrowd, TheObstaclePassKeepsACrowdObstacleForAvoidedObstacles)
{
    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    doubles.manager = &manager;
    manager.RegisterObstacle(doubles.ObstaclePointer(0), doubles.obstacles[0].managerIndex);
    manager.RegisterObstacle(doubles.ObstaclePointer(1), doubles.obstacles[1].managerIndex);
    ASSERT_NE(manager.m_Crowd, nullptr);
    NavMeshObstacleReadout& first = doubles.obstacles[0].readout;
    first.worldCentre = Vector3f(1, 2, 3);
    first.velocity = Vector3f(0, 0, 1);
    first.worldExtents = Vector3f(0.5f, 1.0f, 0.5f);
    first.worldAxes[0] = Vector3f(0, -1, 0);
    first.worldAxes[1] = Vector3f(1, 0, 0);
    NavMeshObstacleReadout& second = doubles.obstacles[1].readout;
    second.shape = kObstacleShapeBox;
    second.carve = true;
    second.moving = 1;
    second.worldExtents = Vector3f(1, 2, 3);
    const float h = std::sqrt(0.5f);
    second.worldAxes[0] = Vector3f(h, 0, -h);
    second.worldAxes[2] = Vector3f(h, 0, h);

    manager.UpdateObstacles();
    const CrowdHandle capsule = manager.GetObstacles()[0].crowdHandle;
    const CrowdHandle box = manager.GetObstacles()[1].crowdHandle;
    const CrowdObstacle* a = manager.m_Crowd->GetObstacle(capsule);
    const CrowdObstacle* b = manager.m_Crowd->GetObstacle(box);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->shape, uint32_t(kCrowdObstacleCapsule));
    EXPECT_EQ(a->position, Vector3f(1, 2, 3));
    EXPECT_EQ(a->velocity, Vector3f(0, 0, 1));
    EXPECT_NEAR(a->worldExtents.x, 1.0f, 1e-6f) << "a capsule lying along x";
    EXPECT_NEAR(a->worldExtents.y, 0.5f, 1e-6f);
    EXPECT_EQ(b->shape, uint32_t(kCrowdObstacleBox));
    EXPECT_NEAR(b->worldExtents.x, 4.0f * h, 1e-5f);
    EXPECT_NEAR(b->worldExtents.z, 4.0f * h, 1e-5f);

    // The same handle next frame; the moving carver stops and is cut instead.
    second.moving = 0;
    manager.UpdateObstacles();
    EXPECT_EQ(manager.GetObstacles()[0].crowdHandle, capsule);
    EXPECT_EQ(manager.GetObstacles()[1].crowdHandle, 0u);
    EXPECT_EQ(manager.m_Crowd->GetObstacle(box), nullptr);
    // Unregistering gives the crowd obstacle back.
    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    EXPECT_EQ(manager.m_Crowd->GetObstacle(capsule), nullptr);
    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    manager.UnregisterObstacle(doubles.obstacles[1].managerIndex);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
