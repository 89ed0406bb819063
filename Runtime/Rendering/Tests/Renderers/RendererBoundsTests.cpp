/*
 * Checks the functions that answer a game object's renderer bounds as a world box, a local box or
 * eight world corners. The fixture builds a mesh renderer with a chosen box, position and uniform
 * scale, and the tests compare the results with boxes worked out by hand. Output boxes are filled
 * with a junk value before the calls, so a function that leaves its output untouched fails. The
 * other cases cover a flat box, an object without a renderer and a null object.
 */
#include "Runtime/Rendering/Renderers/RendererBounds.h"

#include <gtest/gtest.h>

#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class RendererBoundsTest : public test::RendererTestWorld
{
protected:
    // A renderer at the position, scaled uniformly, drawing a mesh with the bounds.
    GameObject& MakeBoxRenderer(const AABB& meshBounds, const Vector3f& position, float scale = 1.0f)
    {
        MeshRenderer& renderer = MakeRenderer("bounded", position);
        renderer.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(scale, scale, scale));
        renderer.SetMeshID(MakeMesh(meshBounds).GetInstanceID());
        return renderer.GetGameObject();
    }
};

const AABB kZeroBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
// Differs from every box the tests expect, the zero box included.
const AABB kJunk(Vector3f(7, 7, 7), Vector3f(7, 7, 7));

TEST_F(RendererBoundsTest, WorldBoundsAreTheRenderersPlacedBox)
{
    // A unit box about (1, 0, 0), scaled by 2 and moved 10 along x: centre 12, half extent 2.
    GameObject& object = MakeBoxRenderer(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), Vector3f(10, 0, 0), 2.0f);
    AABB out = kJunk;
    EXPECT_TRUE(HasRendererWorldBounds(&object, out));
    EXPECT_EQ(out, AABB(Vector3f(12, 0, 0), Vector3f(2, 2, 2)));

    out = kJunk;
    GetRendererWorldBounds(&object, out);
    EXPECT_EQ(out, AABB(Vector3f(12, 0, 0), Vector3f(2, 2, 2)));
}

TEST_F(RendererBoundsTest, NoRendererOrZeroExtentGivesTheZeroBox)
{
    // The centre (1, 2, 3) is not zero, so the result shows that a box without extent is replaced
    // by the zero box and not passed on with its centre.
    GameObject& flat = MakeBoxRenderer(AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)), Vector3f(0, 0, 0));
    AABB out = kJunk;
    EXPECT_FALSE(HasRendererWorldBounds(&flat, out));
    EXPECT_EQ(out, kZeroBox);
    out = kJunk;
    EXPECT_FALSE(GetRendererLocalBounds(&flat, out));
    EXPECT_EQ(out, kZeroBox);

    GameObject* bare = CreateGameObject("bare", "Transform", nullptr);
    out = kJunk;
    GetRendererWorldBounds(bare, out);
    EXPECT_EQ(out, kZeroBox);
    out = kJunk;
    EXPECT_FALSE(GetRendererLocalBounds(bare, out));
    EXPECT_EQ(out, kZeroBox);
    Vector3f corners[8];
    EXPECT_FALSE(GetRendererWorldCorners(bare, corners));
    DestroyObjectImmediate(bare);
}

TEST_F(RendererBoundsTest, LocalBoundsAreInTheSpaceOfTheRenderingTransform)
{
    // The renderer draws with its own transform: its box in that space is the mesh's,
    // whatever the placement.
    GameObject& object = MakeBoxRenderer(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), Vector3f(10, 0, 0), 2.0f);
    AABB out = kJunk;
    EXPECT_TRUE(GetRendererLocalBounds(&object, out));
    EXPECT_EQ(out, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
}

TEST_F(RendererBoundsTest, WorldCornersPlaceTheLocalBoxByTheRenderingTransform)
{
    GameObject& object = MakeBoxRenderer(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), Vector3f(5, 6, 7));
    Vector3f corners[8];
    EXPECT_TRUE(GetRendererWorldCorners(&object, corners));
    // The box spans (5, 6, 7) plus and minus (1, 2, 3). Corner 0 takes the minimum on all axes,
    // corner 1 the maximum along x alone, and corner 7 the maximum on all three.
    EXPECT_EQ(corners[0], Vector3f(4, 4, 4));
    EXPECT_EQ(corners[1], Vector3f(6, 4, 4));
    EXPECT_EQ(corners[7], Vector3f(6, 8, 10));

    // A flat box still writes its corners but answers false.
    GameObject& flat = MakeBoxRenderer(AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), Vector3f(5, 6, 7));
    EXPECT_FALSE(GetRendererWorldCorners(&flat, corners));
    // Without extent the corners coincide at the moved centre: (1, 1, 1) + (5, 6, 7) = (6, 7, 8).
    EXPECT_EQ(corners[3], Vector3f(6, 7, 8));
}

TEST_F(RendererBoundsTest, NullGameObjectIsLoggedAndAnsweredEmpty)
{
    test::LogCapture capture;
    AABB out = kJunk;
    EXPECT_FALSE(HasRendererWorldBounds(nullptr, out));
    EXPECT_EQ(out, kZeroBox);
    EXPECT_FALSE(GetRendererLocalBounds(nullptr, out));
    Vector3f corners[8];
    EXPECT_FALSE(GetRendererWorldCorners(nullptr, corners));
    // One log record for each of the three calls with a null object.
    EXPECT_EQ(capture.Records().size(), 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
