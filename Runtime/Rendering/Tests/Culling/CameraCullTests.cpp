// A camera's whole cull, end to end: its frustum planes and layer distances go into the scene
// cull jobs over 2,000 mesh renderers at random places, and the visible list must hold exactly
// the boxes that a one-thread loop of IntersectAABBFrustum keeps against planes taken from the
// camera's own world-to-clip matrix. Run under ThreadSanitizer it also shows the cull jobs
// race on nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class CameraCullTest : public test::RendererTestWorld
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        RendererTestWorld::TearDown();
    }
    std::vector<GameObject*> m_Made;
};

TEST_F(CameraCullTest, TwoThousandRandomBoxesSurviveAsAOneThreadFrustumLoopSays)
{
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    m_Made.push_back(cameraObject);
    cameraObject->QueryTransform()->SetPosition(Vector3f(1.5f, -0.5f, -12.0f));
    cameraObject->QueryTransform()->SetRotation(Normalize(Quaternionf(0.05f, 0.12f, 0.0f, 1.0f)));
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    camera.SetFieldOfView(50.0f);
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(40.0f);

    std::mt19937 random(20261218u);
    std::uniform_real_distribution<float> place(-30.0f, 30.0f);
    std::uniform_real_distribution<float> size(0.05f, 2.0f);
    constexpr int kCount = 2000;
    std::vector<AABB> worldBoxes;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < kCount; ++i)
    {
        const Vector3f extent(size(random), size(random), size(random));
        const Vector3f position(place(random), place(random), place(random) + 10.0f);
        Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), extent));
        GameObject* gameObject = CreateGameObject("Box", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        renderers.push_back(gameObject->QueryComponent<MeshRenderer>());
        worldBoxes.emplace_back(position, extent);
    }

    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isCulled);
    results.WaitForAllJobs();

    // The visible renderers by the cull: the dynamic list's node indices mapped to renderers.
    std::set<const RendererCore*> culled;
    const VisibleIndexList& visible = results.sceneCullOutput.lists[static_cast<int>(NodeSourceKind::Dynamic)];
    const NodeSource& source = results.parameters.sources[static_cast<int>(NodeSourceKind::Dynamic)];
    for (int32_t i = 0; i < visible.size; ++i)
    {
        ASSERT_GE(visible.indices[i], 0);
        ASSERT_LT(visible.indices[i], source.count);
        culled.insert(source.nodes[visible.indices[i]].renderer);
    }

    // The reference: the camera's own matrix, its planes, one box after the other.
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), planes);
    int expectedVisible = 0;
    int undecided = 0;
    for (int i = 0; i < kCount; ++i)
    {
        const AABB& box = worldBoxes[size_t(i)];
        // Boxes that touch a plane within rounding could fall either way.
        float nearest = 1e9f;
        for (const Plane& plane : planes)
            nearest = std::min(nearest, std::fabs(Dot(plane.normal, box.m_Center) + Dot(Abs(plane.normal), box.m_Extent) + plane.distance));
        if (nearest < 1e-3f)
        {
            ++undecided;
            continue;
        }
        const bool expected = IntersectAABBFrustum(box, planes);
        expectedVisible += expected ? 1 : 0;
        EXPECT_EQ(culled.count(renderers[size_t(i)]) != 0, expected) << "box " << i;
    }
    EXPECT_GT(expectedVisible, 100) << "a good share of the boxes is in view";
    EXPECT_LT(expectedVisible, kCount - 100) << "and a good share is not";
    EXPECT_LT(undecided, 5);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
