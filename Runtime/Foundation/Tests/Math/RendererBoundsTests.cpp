/*
 * Checks the bounds queries against a fake scene that answers in place of the object model. The
 * fixture installs two hooks that copy a box or a transform record out of the current scene; each
 * test fills the scene, calls a query and compares the box or corners that come back. Output boxes
 * start with a junk value, so a query that fails to write its result is noticed. The last two
 * tests run without the fixture and cover absent hooks and a null object.
 */
#include "Runtime/Foundation/Math/RendererBounds.h"

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stands in for the object model: the game object pointer is only passed through, so any
// object's address serves as one.
struct FakeScene
{
    // When false, both hooks answer false and leave their output untouched, so the zero box seen
    // by the caller must come from the query itself.
    bool hasRenderer = true;
    AABB world;
    RendererTransformRecord record;
    GameObject* lastQueried = nullptr;
    int calls = 0;
};

// The hooks receive no user data, so they find the scene here. It is set only while a fixture test
// runs; calling a hook outside that time would dereference null.
FakeScene* s_Scene = nullptr;

bool FakeWorldAABB(GameObject& gameObject, AABB& out)
{
    s_Scene->lastQueried = &gameObject;
    ++s_Scene->calls;
    if (!s_Scene->hasRenderer)
        return false;
    out = s_Scene->world;
    return true;
}

bool FakeTransformRecord(GameObject& gameObject, RendererTransformRecord& out)
{
    s_Scene->lastQueried = &gameObject;
    ++s_Scene->calls;
    if (!s_Scene->hasRenderer)
        return false;
    out = s_Scene->record;
    return true;
}

// The installed record is kept, not copied, so it lives in static storage as an installer's does.
const RendererBoundsHooks kFakeHooks = {&FakeWorldAABB, &FakeTransformRecord};

class RendererBoundsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Scene = &m_Scene;
        SetRendererBoundsHooks(&kFakeHooks);
    }
    void TearDown() override
    {
        // The hooks are removed first, so none stays installed once the scene pointer is null.
        SetRendererBoundsHooks(nullptr);
        s_Scene = nullptr;
    }

    // The address of an int posing as a game object: it may be compared and passed on, but never
    // read through.
    GameObject* Object() { return reinterpret_cast<GameObject*>(&m_ObjectStorage); }

    FakeScene m_Scene;
    int m_ObjectStorage = 0;
};

const AABB kZeroBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
// Differs from the zero box in both centre and extent, so an output left alone cannot pass for an
// empty answer.
const AABB kJunk(Vector3f(7, 7, 7), Vector3f(7, 7, 7));

TEST_F(RendererBoundsTest, WorldBoundsComeFromTheHookForTheGivenObject)
{
    // An extent on one axis alone is enough for the box to count.
    m_Scene.world = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 0, 0));
    AABB out = kJunk;
    EXPECT_TRUE(HasRendererWorldBounds(Object(), out));
    EXPECT_EQ(out, m_Scene.world);
    EXPECT_EQ(m_Scene.lastQueried, Object());

    out = kJunk;
    GetRendererWorldBounds(Object(), out);
    EXPECT_EQ(out, m_Scene.world);
    // One hook call for each of the two queries.
    EXPECT_EQ(m_Scene.calls, 2);
}

TEST_F(RendererBoundsTest, NoRendererOrZeroExtentGivesTheZeroBox)
{
    // The box has a position but no size; the answer is the zero box at the origin, not a point at
    // 1, 2, 3.
    m_Scene.world = AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0));
    AABB out = kJunk;
    EXPECT_FALSE(HasRendererWorldBounds(Object(), out));
    EXPECT_EQ(out, kZeroBox);

    m_Scene.hasRenderer = false;
    out = kJunk;
    GetRendererWorldBounds(Object(), out);
    EXPECT_EQ(out, kZeroBox);
    out = kJunk;
    EXPECT_FALSE(GetRendererLocalBounds(Object(), out));
    EXPECT_EQ(out, kZeroBox);
    Vector3f corners[8];
    EXPECT_FALSE(GetRendererWorldCorners(Object(), corners));
}

TEST_F(RendererBoundsTest, LocalBoundsAreInTheSpaceOfTheRenderingTransform)
{
    // The renderer sits 10 along x and is scaled by 2; it is drawn with a transform placed
    // 4 along x, so in that transform's space the box is centred at 6 + 2*centre.
    m_Scene.record.localAABB = AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    // The matrices are written row by row, with the translation in the last column. Along x the
    // centre 1 goes to 2 * 1 + 10 = 12 in the world and to 12 - 4 = 8 in the rendering space; the
    // extent 1 doubles to 2.
    m_Scene.record.localToWorld = Matrix4x4f(2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    m_Scene.record.renderingLocalToWorld = Matrix4x4f(1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    m_Scene.record.renderingWorldToLocal = Matrix4x4f(1, 0, 0, -4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    AABB out = kJunk;
    EXPECT_TRUE(GetRendererLocalBounds(Object(), out));
    EXPECT_EQ(out, AABB(Vector3f(8, 0, 0), Vector3f(2, 2, 2)));

    m_Scene.record.localAABB = AABB(Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    out = kJunk;
    EXPECT_FALSE(GetRendererLocalBounds(Object(), out));
    EXPECT_EQ(out, kZeroBox);
}

TEST_F(RendererBoundsTest, WorldCornersPlaceTheLocalBoxByTheRenderingTransform)
{
    m_Scene.record.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    // Moves the box by 5, 6, 7. The first corner subtracts the extents 1, 2, 3 and gives 4, 4, 4;
    // corner 1 differs from it in x only, and corner 7 adds all three for 6, 8, 10.
    m_Scene.record.renderingLocalToWorld = Matrix4x4f(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    Vector3f corners[8];
    EXPECT_TRUE(GetRendererWorldCorners(Object(), corners));
    EXPECT_EQ(corners[0], Vector3f(4, 4, 4));
    EXPECT_EQ(corners[1], Vector3f(6, 4, 4));
    EXPECT_EQ(corners[7], Vector3f(6, 8, 10));

    // A flat box still writes its corners but answers false.
    m_Scene.record.localAABB = AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    EXPECT_FALSE(GetRendererWorldCorners(Object(), corners));
    // With no extent the corners coincide at the moved centre: 1 + 5, 1 + 6, 1 + 7.
    EXPECT_EQ(corners[3], Vector3f(6, 7, 8));
}

TEST(RendererBounds, WithoutHooksEveryQueryIsEmpty)
{
    // Cleared here as well, so the test does not depend on what ran before it.
    SetRendererBoundsHooks(nullptr);
    int storage = 0;
    GameObject* object = reinterpret_cast<GameObject*>(&storage);
    AABB out = kJunk;
    EXPECT_FALSE(HasRendererWorldBounds(object, out));
    EXPECT_EQ(out, kZeroBox);
    out = kJunk;
    EXPECT_FALSE(GetRendererLocalBounds(object, out));
    EXPECT_EQ(out, kZeroBox);
}

TEST(RendererBounds, NullGameObjectIsLoggedAndAnsweredEmpty)
{
    test::LogCapture capture;
    AABB out = kJunk;
    EXPECT_FALSE(HasRendererWorldBounds(nullptr, out));
    EXPECT_EQ(out, kZeroBox);
    EXPECT_FALSE(GetRendererLocalBounds(nullptr, out));
    Vector3f corners[8];
    EXPECT_FALSE(GetRendererWorldCorners(nullptr, corners));
    // One log record for each of the three queries.
    EXPECT_EQ(capture.Records().size(), 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
