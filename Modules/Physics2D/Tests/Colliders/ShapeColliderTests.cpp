// The circle, capsule, box, edge and polygon colliders: the solver shapes they make under transforms against
// an independent model of their rules (Fixtures/ShapeModel.py), their setters' tolerances and
// repairs, the polygon's decomposition against a NumPy coverage check, their stored forms
// against the independent writer with the old "m_Center" and "m_Poly", and the
// shapes falling onto a box floor and an edge chain and coming to rest on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CapsuleCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/ShapeChecks.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A transform without a body: the shapes are in world space.
struct Pose
{
    // The defaults make an identity pose. Tests fill this by position in braces, and Arguments
    // prints the same order, so the fields must stay as position, angle, scale. The angle is in
    // degrees, since Posed hands it to AboutZ.
    float px = 0.0f, py = 0.0f, angle = 0.0f, sx = 1.0f, sy = 1.0f;
};

// The model's numbers for the arguments; empty for "none".
std::vector<double> Model(const std::string& arguments)
{
    // Standard error is merged into the captured text, so a Python traceback ends up in the
    // failure message below instead of being lost.
    const std::string output = test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/ShapeModel.py " + arguments + " 2>&1");
    std::vector<double> values;
    std::istringstream in(output);
    double value;
    // Reading stops at the first word that is not a number, so the answer "none" leaves the list
    // empty.
    while (in >> value)
        values.push_back(value);
    // An empty list means "no shape" to the callers, which then expect an empty collider. Checking
    // for the literal word keeps a crashed script from passing as that answer: its output would
    // not begin with "none", and the whole text is printed.
    if (values.empty())
    {
        EXPECT_EQ(output.substr(0, 4), "none") << output;
    }
    return values;
}

// The pose as five numbers, with a leading space so that it can be appended straight after a
// shape's own arguments. Nine significant digits carry a float to the script without loss.
std::string Arguments(const Pose& pose)
{
    // A number in this format takes at most 15 characters, so five of them with their spaces need
    // 80 and the terminator.
    char text[160];
    std::snprintf(text, sizeof(text), " %.9g %.9g %.9g %.9g %.9g", pose.px, pose.py, pose.angle, pose.sx, pose.sy);
    return text;
}

// Fixture with two ways to get a collider. Posed and Add give one on a game object with solver
// shapes, for the geometry tests. MakeLoose gives one without a game object, for the tests that
// only read and write stored bytes.
class ShapeColliderTest : public test::Physics2DSceneTest
{
protected:
    // Loose colliders have no game object to be destroyed with, so they are deleted here by hand,
    // before the base class takes the scene down.
    void TearDown() override
    {
        for (Object* object : m_Loose)
            Object::Delete(object);
        Physics2DSceneTest::TearDown();
    }
    // The transform is complete before the caller adds a collider, so the collider meets its final
    // position, rotation and scale from the start. The scale along z stays 1.
    GameObject* Posed(const Pose& pose)
    {
        GameObject* gameObject = MakeGameObject("Shape", Vector3f(pose.px, pose.py, 0.0f), AboutZ(pose.angle));
        gameObject->QueryTransform()->SetLocalScale(Vector3f(pose.sx, pose.sy, 1.0f));
        return gameObject;
    }
    // The cast is unchecked but holds because the component is requested by the type record of the
    // same class that it is cast to.
    template<class Shape>
    static Shape* Add(GameObject& gameObject)
    {
        return static_cast<Shape*>(AddComponent(gameObject, Shape::GetStaticTypeRecord()));
    }
    // A collider of no game object.
    template<class Shape>
    Shape* MakeLoose()
    {
        // The object is created directly from its type record instead of through AddComponent, and
        // recorded at once so that TearDown deletes it even when the test stops at a failed
        // assertion.
        Object* object = ProduceObject(nullptr, Shape::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Loose.push_back(object);
        Shape* shape = static_cast<Shape*>(object);
        // Reset fills in the default values. The stored form tests depend on it: they write such
        // an object untouched and compare it with the writer's defaults.
        shape->Reset();
        return shape;
    }
    // A rotation about z by an angle a is the quaternion (0, 0, sin(a/2), cos(a/2)). For 90
    // degrees the half angle is 0.7854 radians, which gives (0, 0, 0.7071, 0.7071).
    static Quaternionf AboutZ(float degrees)
    {
        const float half = 0.5f * degrees * 3.14159265358979f / 180.0f;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }
    // The solver shape of a collider that should have exactly one. The caller must name the shape
    // class this collider really makes, as the cast is unchecked, and must have a collider with a
    // fixture, as the expectation records a failure without stopping. The reference points into
    // the fixture, so fetch it again after a setter that rebuilds.
    template<class Shape>
    static const Shape& Only(const Collider2D& collider)
    {
        EXPECT_EQ(collider.GetShapeCount(), 1);
        return *static_cast<const Shape*>(collider.GetFixtures()[0]->GetShape());
    }

private:
    // Colliders made by MakeLoose, owned by the fixture until TearDown.
    std::vector<Object*> m_Loose;
};

// An absolute tolerance in world units, for single precision shapes against numbers the script
// prints. The coordinates here are a few units in size, where neighbouring floats lie less than
// 1e-6 apart, so a few rounding steps fit and a wrong rule does not.
constexpr double kTolerance = 2e-5;

TEST_F(ShapeColliderTest, CircleRadiusFollowsTheLargerScaleAxis)
{
    struct Row
    {
        const char* name;
        float radius;
        Vector2f offset;
        Pose pose;
    };
    // The scale (2, -3) tells two rules apart: the larger signed value would give 0.5 * 2 = 1, the
    // larger magnitude 0.5 * 3 = 1.5. The last row has an uneven scale together with an offset, so
    // the centre and the radius have to be scaled by different rules.
    const Row rows[] = {
        {"unscaled", 0.5f, {0.0f, 0.0f}, {}},
        {"scale (2, -3)", 0.5f, {0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 2.0f, -3.0f}},
        {"scale (0, 0)", 0.5f, {0.0f, 0.0f}, {1.0f, 2.0f, 0.0f, 0.0f, 0.0f}},
        {"offset, rotated and moved", 0.25f, {1.0f, 0.5f}, {3.0f, -2.0f, 40.0f, 1.5f, 0.5f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The values are set after the component exists, so the shape compared below is what the
        // setters left, not what adding the component made.
        CircleCollider2D* circle = Add<CircleCollider2D>(*Posed(row.pose));
        circle->SetRadius(row.radius);
        circle->SetOffset(row.offset);
        char text[64];
        std::snprintf(text, sizeof(text), "circle %.9g %.9g %.9g", row.radius, row.offset.x, row.offset.y);
        const std::vector<double> expected = Model(text + Arguments(row.pose));
        // Three numbers are required for all rows, including scale (0, 0): a circle keeps a shape
        // where a capsule or a box may lose theirs. It is an assertion because the indexing below
        // needs the values.
        ASSERT_EQ(expected.size(), 3u);
        const b2CircleShape& shape = Only<b2CircleShape>(*circle);
        EXPECT_NEAR(shape.m_radius, expected[0], kTolerance);
        EXPECT_NEAR(shape.m_p.x, expected[1], kTolerance);
        EXPECT_NEAR(shape.m_p.y, expected[2], kTolerance);
    }
}

TEST_F(ShapeColliderTest, CircleRadiusSetterToleranceAndClamp)
{
    CircleCollider2D* circle = Add<CircleCollider2D>(*Posed({}));
    // The fixture's address serves as a marker: a changed radius replaces the fixture, so the same
    // pointer afterwards means that nothing was rebuilt.
    const b2Fixture* fixture = circle->GetFixtures()[0];
    // This is about 9.5e-7 above 0.5, just inside the tolerance. The setter then drops the new
    // value altogether, which is why the getter returns exactly 0.5.
    circle->SetRadius(0.50000095f);
    EXPECT_EQ(circle->GetRadius(), 0.5f);
    EXPECT_EQ(circle->GetFixtures()[0], fixture) << "within 0.000001: no rebuild";
    // Out of range radii are clamped, not refused: 0 becomes 0.0001 and 5e6 becomes 1e6. The
    // solver shape is checked too, since the clamped value has to reach it and not just the
    // getter.
    circle->SetRadius(0.0f);
    EXPECT_EQ(circle->GetRadius(), 0.0001f);
    EXPECT_FLOAT_EQ(Only<b2CircleShape>(*circle).m_radius, 0.0001f);
    circle->SetRadius(5e6f);
    EXPECT_EQ(circle->GetRadius(), 1e6f);
}

TEST_F(ShapeColliderTest, CapsuleCentresAndRadiusUnderTransforms)
{
    struct Row
    {
        const char* name;
        Vector2f size;
        CapsuleDirection2D direction;
        Vector2f offset;
        Pose pose;
    };
    // The scale acts on the capsule's own axes before the rotation. In the (3, 1) row the vertical
    // capsule of 0.5 by 1 becomes 1.5 wide and 1 high, so its width exceeds its length. In the
    // 0.004 row a height of 1 shrinks to 0.004, as thin as the second row makes it by size alone.
    const Row rows[] = {
        {"vertical (1, 0.5) collapses to a core of 0.0001", {1.0f, 0.5f}, kCapsuleDirection2DVertical, {0.0f, 0.0f}, {}},
        {"vertical (0.004, 2) is too thin", {0.004f, 2.0f}, kCapsuleDirection2DVertical, {0.0f, 0.0f}, {}},
        {"vertical default", {0.5f, 1.0f}, kCapsuleDirection2DVertical, {0.0f, 0.0f}, {}},
        {"horizontal, rotated 90 and moved", {2.0f, 0.5f}, kCapsuleDirection2DHorizontal, {0.0f, 0.0f}, {3.0f, 4.0f, 90.0f, 1.0f, 1.0f}},
        {"vertical, offset, rotated 30, scaled (3, 1): wider than long",
         {0.5f, 1.0f},
         kCapsuleDirection2DVertical,
         {0.5f, -0.25f},
         {-1.0f, 2.0f, 30.0f, 3.0f, 1.0f}},
        {"vertical, rotated 30, scaled (1, 2)", {0.5f, 1.0f}, kCapsuleDirection2DVertical, {0.0f, 0.5f}, {-1.0f, 2.0f, 30.0f, 1.0f, 2.0f}},
        {"horizontal, scale makes it thin", {1.0f, 1.0f}, kCapsuleDirection2DHorizontal, {0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f, 0.004f}},
        {"horizontal shorter than high", {0.5f, 2.0f}, kCapsuleDirection2DHorizontal, {0.0f, 0.0f}, {1.0f, 1.0f, -60.0f, 1.0f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(*Posed(row.pose));
        // Direction, offset and size can each change the shape, so the comparison waits until all
        // three are set.
        capsule->SetDirection(row.direction);
        capsule->SetOffset(row.offset);
        capsule->SetSize(row.size);
        char text[96];
        // The direction travels as its integer value; the stored forms use 1 for horizontal as
        // well.
        std::snprintf(text, sizeof(text), "capsule %.9g %.9g %d %.9g %.9g", row.size.x, row.size.y, static_cast<int>(row.direction),
                      row.offset.x, row.offset.y);
        const std::vector<double> expected = Model(text + Arguments(row.pose));
        // A capsule that the model rejects must have no shape at all and must report it through
        // the error state, and not keep an earlier shape from before the last setter.
        if (expected.empty())
        {
            EXPECT_EQ(capsule->GetShapeCount(), 0);
            EXPECT_EQ(capsule->GetErrorState(), kColliderErrorNoShapes);
            continue;
        }
        // The model prints the radius and then the two end centres as x and y pairs.
        ASSERT_EQ(expected.size(), 5u);
        EXPECT_EQ(capsule->GetErrorState(), kColliderErrorNone);
        const b2CapsuleShape& shape = Only<b2CapsuleShape>(*capsule);
        EXPECT_NEAR(shape.m_radius, expected[0], kTolerance);
        // The ends are compared in order, so a capsule with its two centres swapped fails although
        // it covers the same area.
        EXPECT_NEAR(shape.m_vertex1.x, expected[1], kTolerance);
        EXPECT_NEAR(shape.m_vertex1.y, expected[2], kTolerance);
        EXPECT_NEAR(shape.m_vertex2.x, expected[3], kTolerance);
        EXPECT_NEAR(shape.m_vertex2.y, expected[4], kTolerance);
    }
}

TEST_F(ShapeColliderTest, BoxQuadsUnderRotationScaleAndEdgeRadius)
{
    struct Row
    {
        const char* name;
        Vector2f size;
        float edgeRadius;
        Vector2f offset;
        Pose pose;
    };
    // The mirrored row has a negative x scale, which reverses the winding of the corners; the
    // collider still has to hand the solver a valid quad. The last row turns a height of 1 into
    // 0.001. The third combines all the inputs: 3 by 0.5 scaled by (2, 0.5) is 6 by 0.25 before
    // the turn.
    const Row rows[] = {
        {"unit box", {1.0f, 1.0f}, 0.0f, {0.0f, 0.0f}, {}},
        {"rotated 30 with edge radius 0.1", {1.0f, 1.0f}, 0.1f, {0.0f, 0.0f}, {0.0f, 0.0f, 30.0f, 1.0f, 1.0f}},
        {"offset, moved, rotated -75, scaled (2, 0.5)", {3.0f, 0.5f}, 0.25f, {0.5f, 1.0f}, {2.0f, -1.0f, -75.0f, 2.0f, 0.5f}},
        {"mirrored", {1.0f, 2.0f}, 0.0f, {0.25f, 0.0f}, {0.0f, 0.0f, 10.0f, -1.0f, 1.0f}},
        {"flattened below the weld", {1.0f, 1.0f}, 0.0f, {0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f, 0.001f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BoxCollider2D* box = Add<BoxCollider2D>(*Posed(row.pose));
        box->SetEdgeRadius(row.edgeRadius);
        box->SetOffset(row.offset);
        box->SetSize(row.size);
        char text[96];
        std::snprintf(text, sizeof(text), "box %.9g %.9g %.9g %.9g %.9g", row.size.x, row.size.y, row.edgeRadius, row.offset.x,
                      row.offset.y);
        const std::vector<double> expected = Model(text + Arguments(row.pose));
        if (expected.empty())
        {
            EXPECT_EQ(box->GetShapeCount(), 0);
            EXPECT_EQ(box->GetErrorState(), kColliderErrorNoShapes);
            continue;
        }
        // One radius and four corners of two numbers each. Corner k sits at positions 1 + 2k and 2
        // + 2k, so corner 3 ends at 8, the last one.
        ASSERT_EQ(expected.size(), 9u);
        const b2PolygonShape& shape = Only<b2PolygonShape>(*box);
        EXPECT_NEAR(shape.m_radius, expected[0], kTolerance);
        ASSERT_EQ(shape.m_count, 4);
        // The solver orders the hull itself: every model corner is one of its vertices.
        for (int corner = 0; corner < 4; ++corner)
        {
            // The corners of the boxes that get here lie much further apart than twice the 1e-4
            // tolerance, so one vertex cannot match two corners. Four corners found among four
            // vertices therefore means that the quads are equal.
            bool found = false;
            for (int i = 0; i < shape.m_count && !found; ++i)
                found = std::fabs(shape.m_vertices[i].x - expected[1 + 2 * corner]) < 1e-4 &&
                        std::fabs(shape.m_vertices[i].y - expected[2 + 2 * corner]) < 1e-4;
            EXPECT_TRUE(found) << "corner " << corner << " (" << expected[1 + 2 * corner] << ", " << expected[2 + 2 * corner] << ")";
        }
    }
}

TEST_F(ShapeColliderTest, BoxRepairsAndSetters)
{
    BoxCollider2D* box = Add<BoxCollider2D>(*Posed({}));
    // A negative edge radius becomes 0. The solver's own skin is added on top of the edge radius,
    // so 0.5 gives a shape radius of 0.5 + b2_polygonRadius.
    box->SetEdgeRadius(-1.0f);
    EXPECT_EQ(box->GetEdgeRadius(), 0.0f);
    box->SetEdgeRadius(0.5f);
    EXPECT_FLOAT_EQ(Only<b2PolygonShape>(*box).m_radius, 0.5f + b2_polygonRadius);
    // Taken after the edge radius has changed, because that change rebuilds the shape and an
    // earlier pointer would no longer serve for comparison.
    const b2Fixture* fixture = box->GetFixtures()[0];
    // The change of 5e-6 is under the tolerance, so both the old size and the old fixture stay.
    box->SetSize(Vector2f(1.000005f, 1.0f));
    EXPECT_EQ(box->GetFixtures()[0], fixture) << "within 1e-5: no rebuild";
    EXPECT_EQ(box->GetSize(), Vector2f(1.0f, 1.0f));

    // A stored size of (0, 0) is repaired to the minimum, which the convexity test rejects.
    const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("box", "size_x=0 size_y=0 edge_radius=nan");
    BoxCollider2D* read = MakeLoose<BoxCollider2D>();
    // The whole stream has to be consumed; a reader that disagrees with the writer about a field
    // would stop at another length.
    ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
    // The repairs are looked for after this call: the size is raised from 0 to 0.0001 per axis,
    // and the edge radius that is not a number becomes 0.
    read->CheckConsistency();
    EXPECT_EQ(read->GetSize(), Vector2f(0.0001f, 0.0001f));
    EXPECT_EQ(read->GetEdgeRadius(), 0.0f);
    // The setter applies the same minimum to a live box. That box had a shape until now, so a
    // count of 0 also shows that the old fixture was removed when the new quad was rejected.
    box->SetSize(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(box->GetSize(), Vector2f(0.0001f, 0.0001f));
    EXPECT_EQ(box->GetShapeCount(), 0);
    EXPECT_EQ(box->GetErrorState(), kColliderErrorNoShapes);

    // Tiling on with no sprite module keeps the box's own quad.
    const SpriteTilingServices* installed = GetSpriteTilingInterface();
    // The tiling interface is shared by the whole process. It is cleared for this part and put
    // back at the end, and nothing in between may leave the test early, or later tests would run
    // without it.
    SetSpriteTilingInterface(nullptr);
    SpriteTilingProperty tiled;
    tiled.drawMode = 2;
    tiled.newSize = Vector2f(4.0f, 1.0f);
    // A usable size comes first, since the box has no shape after the step above and the count of
    // 1 below would otherwise prove nothing about tiling.
    box->SetSize(Vector2f(2.0f, 1.0f));
    box->OnTilingPropertyChanged(tiled);
    box->SetAutoTiling(true);
    // Tiling needs more than the flag and a draw mode: without the services it stays inactive, and
    // the box still makes its one shape.
    EXPECT_FALSE(box->IsTilingActive());
    EXPECT_EQ(box->GetShapeCount(), 1);
    SetSpriteTilingInterface(installed);
}

TEST_F(ShapeColliderTest, CapsuleRepairs)
{
    struct Row
    {
        const char* fields;
        Vector2f size;
        CapsuleDirection2D direction;
    };
    // A size with one component that is not a number is replaced as a whole: (nan, 2) becomes (1,
    // 1), and the good 2 is lost. Finite components are clamped one by one, so 0 and -3 both
    // become 0.0001. A direction other than the two known values falls back to vertical and leaves
    // the size alone.
    const Row rows[] = {
        {"size_x=nan size_y=2", {1.0f, 1.0f}, kCapsuleDirection2DVertical},
        {"size_x=0 size_y=-3 direction=1", {0.0001f, 0.0001f}, kCapsuleDirection2DHorizontal},
        {"direction=2", {0.5f, 1.0f}, kCapsuleDirection2DVertical},
        {"direction=-1", {0.5f, 1.0f}, kCapsuleDirection2DVertical},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fields);
        const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("capsule", row.fields);
        CapsuleCollider2D* read = MakeLoose<CapsuleCollider2D>();
        ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
        read->CheckConsistency();
        EXPECT_EQ(read->GetSize(), row.size);
        EXPECT_EQ(read->GetDirection(), row.direction);
    }
}

TEST_F(ShapeColliderTest, StoredFormsMatchTheWriter)
{
    const TypeRecord* circleType = GetTypeRegistry().FindTypeByName("CircleCollider2D", false);
    const TypeRecord* boxType = GetTypeRegistry().FindTypeByName("BoxCollider2D", false);
    const TypeRecord* capsuleType = GetTypeRegistry().FindTypeByName("CapsuleCollider2D", false);
    // Assertions, because the records are dereferenced next.
    ASSERT_NE(circleType, nullptr);
    ASSERT_NE(boxType, nullptr);
    ASSERT_NE(capsuleType, nullptr);
    // The ids are written as plain numbers so that renumbering a type fails here.
    EXPECT_EQ(circleType->classID, 58);
    EXPECT_EQ(boxType->classID, 61);
    EXPECT_EQ(capsuleType->classID, 70);

    // Untouched objects against the writer's defaults: this checks the default values and the
    // field layout at once, byte by byte.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*MakeLoose<CircleCollider2D>())),
              test::Physics2DBytes(test::Physics2DWrittenStream("circle")));
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*MakeLoose<CapsuleCollider2D>())),
              test::Physics2DBytes(test::Physics2DWrittenStream("capsule")));
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*MakeLoose<BoxCollider2D>())),
              test::Physics2DBytes(test::Physics2DWrittenStream("box")));

    // Most fields get values unlike the defaults and unlike their neighbours, so swapped or
    // skipped fields show up. Fields left out keep the writer's default, which is why only the x
    // of the new size is given and (3, 0) is expected back.
    const dynamic_array<uint8_t> box = test::Physics2DWrittenStream(
        "box",
        "border_x=1 border_w=4 pivot_x=0.5 old_size_y=2 new_size_x=3 threshold=0.5 draw_mode=2 adaptive_tiling=1 auto_tiling=1 size_x=2 "
        "size_y=3 edge_radius=0.125 offset_x=1");
    BoxCollider2D* read = MakeLoose<BoxCollider2D>();
    ASSERT_EQ(test::ReadObjectBytes(box, *read), box.size());
    EXPECT_EQ(read->GetSize(), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(read->GetEdgeRadius(), 0.125f);
    EXPECT_TRUE(read->GetAutoTiling());
    EXPECT_EQ(read->GetTilingProperty().border.w, 4.0f);
    EXPECT_EQ(read->GetTilingProperty().newSize, Vector2f(3.0f, 0.0f));
    EXPECT_EQ(read->GetTilingProperty().drawMode, 2);
    EXPECT_TRUE(read->GetTilingProperty().adaptiveTiling);
    EXPECT_EQ(read->GetTilingProperty().adaptiveTilingThreshold, 0.5f);
    // Written again, the object must give the same bytes. All the values are valid, so no repair
    // is involved and the whole state has to survive, including fields without a check of their
    // own above.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*read)), test::Physics2DBytes(box));

    const dynamic_array<uint8_t> capsule = test::Physics2DWrittenStream("capsule", "size_x=2 size_y=0.75 direction=1");
    CapsuleCollider2D* capsuleRead = MakeLoose<CapsuleCollider2D>();
    ASSERT_EQ(test::ReadObjectBytes(capsule, *capsuleRead), capsule.size());
    EXPECT_EQ(capsuleRead->GetSize(), Vector2f(2.0f, 0.75f));
    EXPECT_EQ(capsuleRead->GetDirection(), kCapsuleDirection2DHorizontal);

    // The box's own rows after the collider's: the tiling property before the auto-tiling flag.
    TypeTree tree;
    test::BuildObjectTypeTree(*MakeLoose<BoxCollider2D>(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // The iterator below skips 15 rows, so the list has to hold at least that many.
    ASSERT_GE(rows.size(), 15u);
    // The first 15 rows are the object's root and what it stores before the box's own fields; they
    // are left out so that this test pins just the part the box adds.
    const std::vector<test::NodeRow> ours(rows.begin() + 15, rows.end());
    // Each row holds depth, name, type, byte size and flags. The tiling property's 49 bytes are
    // the sum of its members: 16 for the border, 3 * 8 for the pivot and the two sizes, 4 for the
    // threshold, 4 for the draw mode and 1 for the flag. A member added or moved changes this list
    // and the stored data with it.
    const std::vector<test::NodeRow> expectedRows = {
        {1, "m_SpriteTilingProperty", "SpriteTilingProperty", 49, 0x800011 | 0x8000},
        {2, "border", "Vector4f", 16, 0xa00011},
        {3, "x", "float", 4, 0xa00011},
        {3, "y", "float", 4, 0xa00011},
        {3, "z", "float", 4, 0xa00011},
        {3, "w", "float", 4, 0xa00011},
        {2, "pivot", "Vector2f", 8, 0xa00011},
        {3, "x", "float", 4, 0xa00011},
        {3, "y", "float", 4, 0xa00011},
        {2, "oldSize", "Vector2f", 8, 0xa00011},
        {3, "x", "float", 4, 0xa00011},
        {3, "y", "float", 4, 0xa00011},
        {2, "newSize", "Vector2f", 8, 0xa00011},
        {3, "x", "float", 4, 0xa00011},
        {3, "y", "float", 4, 0xa00011},
        {2, "adaptiveTilingThreshold", "float", 4, 0x800011},
        {2, "drawMode", "int", 4, 0x800011},
        {2, "adaptiveTiling", "bool", 1, 0x800011 | 0x4000},
        {1, "m_AutoTiling", "bool", 1, 0x800000 | 0x4000},
        {1, "m_Size", "Vector2f", 8, 0x200000},
        {2, "x", "float", 4, 0x200000},
        {2, "y", "float", 4, 0x200000},
        {1, "m_EdgeRadius", "float", 4, 0},
    };
    EXPECT_EQ(ours, expectedRows);
}

// Version 1 data of a circle or box: the offset under its old name.
struct OldShapeLayout
{
    // A member and not a constant, so that the same layout can be written with a version that
    // should not read the old name.
    int version = 1;
    Vector2f centre;
    float radius = 0.75f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes out with the data, and the reader decides by it whether the old name
        // counts.
        transfer.SetVersion(version);
        transfer.Transfer(centre, "m_Center", kMetaFlagVectorField);
        transfer.Transfer(radius, "m_Radius");
    }
};

TEST_F(ShapeColliderTest, OldVersionsReadTheCentreIntoTheOffset)
{
    struct Row
    {
        const char* name;
        const char* typeName;
        int version;
        Vector2f centre;
        Vector2f offset;
    };
    const float nan = std::nanf("");
    // The old name is honoured in version 1 alone: with version 2 the same data leaves the offset
    // at (0, 0). A centre with one component that is not finite is dropped as a whole, so the
    // valid 3 does not survive either.
    const Row rows[] = {
        {"circle version 1", "CircleCollider2D", 1, {2.0f, 3.0f}, {2.0f, 3.0f}},
        {"box version 1", "BoxCollider2D", 1, {2.0f, 3.0f}, {2.0f, 3.0f}},
        {"box version 1, non-finite", "BoxCollider2D", 1, {nan, 3.0f}, {0.0f, 0.0f}},
        {"circle version 2 ignores it", "CircleCollider2D", 2, {2.0f, 3.0f}, {0.0f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OldShapeLayout layout;
        layout.version = row.version;
        layout.centre = row.centre;
        test::StoredLayoutImage<OldShapeLayout> image(layout, row.typeName);
        // The two branches have different pointer types with no common one, so both are cast to
        // the shared base class.
        Collider2D* read = std::string(row.typeName) == "BoxCollider2D" ? static_cast<Collider2D*>(MakeLoose<BoxCollider2D>())
                                                                        : static_cast<Collider2D*>(MakeLoose<CircleCollider2D>());
        // The stored tree differs from the current layout, so fields may go unused. The check is
        // therefore an upper bound: the reader must not run past the image.
        EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
        EXPECT_EQ(read->GetOffset(), row.offset);
    }
}

TEST_F(ShapeColliderTest, CircleCapsuleAndBoxComeToRestOnAFloor)
{
    // The floor is 1 high and centred at y = -0.5, so its top face lies at y = 0. It gets no rigid
    // body.
    GameObject* floorObject = MakeGameObject("Floor", Vector3f(0.0f, -0.5f, 0.0f));
    BoxCollider2D* floor = Add<BoxCollider2D>(*floorObject);
    floor->SetSize(Vector2f(40.0f, 1.0f));
    // The solver keeps a skin around polygons, so bodies rest on a surface this far above the face
    // at y = 0.
    const float floorTop = b2_polygonRadius;

    std::vector<Rigidbody2D*> bodies;
    std::vector<Collider2D*> colliders;
    // The three bodies start 4 units apart, so they land without touching one another. The capsule
    // and the box start tilted and have to turn before they can settle.
    GameObject* circleObject = MakeGameObject("Circle", Vector3f(-4.0f, 1.5f, 0.0f));
    bodies.push_back(AddRigidbody(*circleObject));
    colliders.push_back(Add<CircleCollider2D>(*circleObject));
    GameObject* capsuleObject = MakeGameObject("Capsule", Vector3f(0.0f, 2.0f, 0.0f), AboutZ(20.0f));
    bodies.push_back(AddRigidbody(*capsuleObject));
    colliders.push_back(Add<CapsuleCollider2D>(*capsuleObject));
    GameObject* boxObject = MakeGameObject("Box", Vector3f(4.0f, 1.0f, 0.0f), AboutZ(10.0f));
    bodies.push_back(AddRigidbody(*boxObject));
    BoxCollider2D* box = Add<BoxCollider2D>(*boxObject);
    // The edge radius widens the skin of the box, so its resting height depends on it; a radius
    // that did not reach the solver shape would show up in the lowest point.
    box->SetEdgeRadius(0.05f);
    colliders.push_back(box);

    for (int frame = 0; frame < 400; ++frame)
        RunFrame();

    for (size_t i = 0; i < bodies.size(); ++i)
    {
        SCOPED_TRACE(bodies[i]->GetGameObject().GetName());
        EXPECT_TRUE(bodies[i]->IsSleeping());
        ASSERT_EQ(colliders[i]->GetShapeCount(), 1);
        // Measured at the skin, not at the vertices, because the skins are what the solver brings
        // into contact.
        const float lowest = test::LowestSkinPoint(*colliders[i]->GetFixtures()[0]);
        // The solver tolerates an overlap of about b2_linearSlop to keep contacts stable. Two
        // slops of depth and one slop of gap leave room for that, but not for a body that sinks in
        // or hovers.
        EXPECT_GE(lowest - floorTop, -2.0f * b2_linearSlop) << "penetration";
        EXPECT_LE(lowest - floorTop, b2_linearSlop) << "resting on the floor";
    }
}

TEST_F(ShapeColliderTest, EdgePointsAreWeldedIntoOneOpenChain)
{
    struct Row
    {
        const char* name;
        std::vector<Vector2f> points;
        float edgeRadius;
        Vector2f offset;
        Pose pose;
    };
    // The weld distance lies between the first two rows: a gap of 0.005 is merged, one of 0.0071
    // is kept. It applies after the scale, as the last row shows: points 1 unit apart shrink to
    // 0.001 apart. In the offset row the scale of 2 stretches the gap of 0.003 to 0.006.
    const Row rows[] = {
        {"the middle point is welded away", {{0.0f, 0.0f}, {0.005f, 0.0f}, {1.0f, 0.0f}}, 0.0f, {0.0f, 0.0f}, {}},
        {"just beyond the weld distance", {{0.0f, 0.0f}, {0.0071f, 0.0f}, {1.0f, 0.0f}}, 0.0f, {0.0f, 0.0f}, {}},
        {"two identical points", {{1.0f, 1.0f}, {1.0f, 1.0f}}, 0.0f, {0.0f, 0.0f}, {}},
        {"offset, rotated, scaled, edge radius",
         {{-1.0f, 0.0f}, {0.0f, 0.5f}, {0.003f, 0.5f}, {2.0f, -1.0f}},
         0.2f,
         {0.5f, 0.25f},
         {1.0f, -2.0f, 35.0f, 2.0f, 0.5f}},
        {"scaled until every point welds",
         {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}},
         0.0f,
         {0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f, 0.001f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EdgeCollider2D* edge = Add<EdgeCollider2D>(*Posed(row.pose));
        edge->SetEdgeRadius(row.edgeRadius);
        edge->SetOffset(row.offset);
        // The setter accepts all of these lists, including the two identical points. It does not
        // judge whether a chain can be built; that shows afterwards in the shape count and the
        // error state.
        ASSERT_TRUE(edge->SetPoints(row.points.data(), row.points.size()));
        char text[96];
        std::snprintf(text, sizeof(text), "edge %.9g %.9g %.9g", row.edgeRadius, row.offset.x, row.offset.y);
        std::string arguments = text + Arguments(row.pose);
        for (const Vector2f& point : row.points)
        {
            // The buffer can be reused for the points because its earlier text has already been
            // copied into the arguments string.
            std::snprintf(text, sizeof(text), " %.9g %.9g", point.x, point.y);
            arguments += text;
        }
        const std::vector<double> expected = Model(arguments);
        if (expected.empty())
        {
            EXPECT_EQ(edge->GetShapeCount(), 0);
            EXPECT_EQ(edge->GetErrorState(), kColliderErrorNoShapes);
            continue;
        }
        const b2ChainShape& chain = Only<b2ChainShape>(*edge);
        EXPECT_NEAR(chain.m_radius, expected[0], kTolerance);
        // The model prints one radius and then an x and a y per point, so 5 numbers mean (5 - 1) /
        // 2 = 2 points.
        ASSERT_EQ(static_cast<size_t>(chain.m_count), (expected.size() - 1) / 2);
        EXPECT_FALSE(chain.m_hasPrevVertex) << "open";
        // The points are compared by index, so the chain has to keep the order in which they were
        // given.
        for (int i = 0; i < chain.m_count; ++i)
        {
            EXPECT_NEAR(chain.m_vertices[i].x, expected[1 + 2 * i], kTolerance) << i;
            EXPECT_NEAR(chain.m_vertices[i].y, expected[2 + 2 * i], kTolerance) << i;
        }
    }
}

TEST_F(ShapeColliderTest, EdgeSettersAndStoredForm)
{
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*Posed({}));
    ASSERT_EQ(edge->GetPointCount(), 2);
    EXPECT_EQ(edge->GetEdgeCount(), 1);
    const Vector2f one(3.0f, 3.0f);
    // One point cannot form an edge. The setter returns false and leaves the previous two points
    // in place.
    EXPECT_FALSE(edge->SetPoints(&one, 1));
    EXPECT_EQ(edge->GetPointCount(), 2) << "refused";
    const Vector2f points[] = {{0.0f, 0.0f}, {std::nanf(""), 1.0f}, {2.0f, 2.0f}};
    // A point with a bad component is repaired to (0, 0) instead of making the call fail. All
    // three points stay stored, but the repaired one coincides with the first, so the chain has
    // only two vertices.
    EXPECT_TRUE(edge->SetPoints(points, 3));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(0.0f, 0.0f));
    EXPECT_EQ(Only<b2ChainShape>(*edge).m_count, 2) << "the repaired point welds onto the first";
    edge->SetEdgeRadius(-2.0f);
    EXPECT_EQ(edge->GetEdgeRadius(), 0.0f);

    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*MakeLoose<EdgeCollider2D>())),
              test::Physics2DBytes(test::Physics2DWrittenStream("edge")));
    const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("edge", "edge_radius=0.5 'points=1,2;3,inf;5,6'");
    EdgeCollider2D* read = MakeLoose<EdgeCollider2D>();
    ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
    // After the read, the point (3, inf) becomes (0, 0) as a whole, and its neighbours keep their
    // values and their places.
    read->CheckConsistency();
    EXPECT_EQ(read->GetEdgeRadius(), 0.5f);
    ASSERT_EQ(read->GetPointCount(), 3);
    EXPECT_EQ(read->GetPoints()[0], Vector2f(1.0f, 2.0f));
    EXPECT_EQ(read->GetPoints()[1], Vector2f(0.0f, 0.0f));
    EXPECT_EQ(read->GetPoints()[2], Vector2f(5.0f, 6.0f));
    // The repair changes the stored data: writing the object again gives the stream in which the
    // second point is 0,0.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*read)),
              test::Physics2DBytes(test::Physics2DWrittenStream("edge", "edge_radius=0.5 'points=1,2;0,0;5,6'")));
    EXPECT_EQ(GetTypeRegistry().FindTypeByName("EdgeCollider2D", false)->classID, 68);
}

TEST_F(ShapeColliderTest, ShapesComeToRestOnAnEdgeChain)
{
    // A shallow V of four points on the ground, its lowest stretch flat around x = 0.
    GameObject* groundObject = MakeGameObject("Ground");
    EdgeCollider2D* ground = Add<EdgeCollider2D>(*groundObject);
    // The slopes at both ends turn back a body that rolls outwards, and the flat part from -6 to 6
    // gives one known height to measure against.
    const Vector2f outline[] = {{-12.0f, 3.0f}, {-6.0f, 0.0f}, {6.0f, 0.0f}, {12.0f, 3.0f}};
    ASSERT_TRUE(ground->SetPoints(outline, 4));
    const float groundTop = b2_polygonRadius;

    std::vector<Rigidbody2D*> bodies;
    std::vector<Collider2D*> colliders;
    GameObject* circleObject = MakeGameObject("Circle", Vector3f(-3.0f, 2.0f, 0.0f));
    bodies.push_back(AddRigidbody(*circleObject));
    colliders.push_back(Add<CircleCollider2D>(*circleObject));
    // Turned by 90 degrees, the upright default capsule falls lying on its side.
    GameObject* capsuleObject = MakeGameObject("Capsule", Vector3f(0.0f, 2.5f, 0.0f), AboutZ(90.0f));
    bodies.push_back(AddRigidbody(*capsuleObject));
    colliders.push_back(Add<CapsuleCollider2D>(*capsuleObject));
    GameObject* boxObject = MakeGameObject("Box", Vector3f(3.0f, 1.5f, 0.0f), AboutZ(-15.0f));
    bodies.push_back(AddRigidbody(*boxObject));
    colliders.push_back(Add<BoxCollider2D>(*boxObject));

    for (int frame = 0; frame < 500; ++frame)
        RunFrame();
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        SCOPED_TRACE(bodies[i]->GetGameObject().GetName());
        EXPECT_TRUE(bodies[i]->IsSleeping());
        const float lowest = test::LowestSkinPoint(*colliders[i]->GetFixtures()[0]);
        const float x = bodies[i]->GetBody()->GetPosition().x;
        // The height comparison below holds on the flat part only, so the position is checked to
        // be well inside it; a body resting on a slope would have a higher lowest point.
        EXPECT_GT(x, -5.0f) << "on the flat stretch";
        EXPECT_LT(x, 5.0f) << "on the flat stretch";
        EXPECT_GE(lowest - groundTop, -2.0f * b2_linearSlop) << "penetration";
        EXPECT_LE(lowest - groundTop, b2_linearSlop) << "resting on the chain";
    }
}

Polygon2DPath PathOf(std::initializer_list<Vector2f> points)
{
    Polygon2DPath path(kMemDefault);
    for (const Vector2f& point : points)
        path.push_back(point);
    return path;
}

// A closed outline of 2 * tips points, counter-clockwise from the positive x axis, with outer and
// inner radius in turn. Five tips give 10 points, 36 degrees apart. With equal radii the outline
// is convex: Star(3, 1, 1) is a regular hexagon.
Polygon2DPath Star(int tips, float outer, float inner, const Vector2f& centre)
{
    Polygon2DPath path(kMemDefault);
    for (int i = 0; i < 2 * tips; ++i)
    {
        const float angle = 3.14159265f * static_cast<float>(i) / static_cast<float>(tips);
        const float radius = i % 2 == 0 ? outer : inner;
        path.push_back(Vector2f(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)));
    }
    return path;
}

TEST_F(ShapeColliderTest, PolygonPiecesCoverThePathsUnderTheOddRule)
{
    struct Row
    {
        const char* name;
        std::vector<Polygon2DPath> paths;
        int minimumPieces;
        int maximumPieces;
    };
    // The piece counts are ranges, so the decomposition may split a shape differently as long as
    // it stays within them; convex outlines must stay whole. In the overlap row two squares of
    // area 4 share a unit square, which counts twice and so becomes a hole, leaving 4 + 4 - 2 = 6.
    // The last row runs clockwise, so the winding must not matter.
    const Row rows[] = {
        {"square", {PathOf({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}})}, 1, 1},
        {"convex hexagon", {Star(3, 1.0f, 1.0f, {2.0f, -1.0f})}, 1, 1},
        {"L-shape", {PathOf({{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 2.0f}, {0.0f, 2.0f}})}, 2, 4},
        {"10-point star", {Star(5, 1.0f, 0.4f, {0.0f, 0.0f})}, 2, 10},
        {"two overlapping squares: the overlap is a hole",
         {PathOf({{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}}),
          PathOf({{1.0f, 1.0f}, {3.0f, 1.0f}, {3.0f, 3.0f}, {1.0f, 3.0f}})},
         2,
         8},
        {"clockwise concave path of 12 points",
         {PathOf({{0.0f, 0.0f},
                  {0.0f, 3.0f},
                  {1.0f, 3.0f},
                  {1.0f, 1.0f},
                  {2.0f, 1.0f},
                  {2.0f, 3.0f},
                  {3.0f, 3.0f},
                  {3.0f, 0.0f},
                  {2.5f, -1.0f},
                  {1.5f, -0.5f},
                  {0.5f, -1.0f},
                  {0.2f, -0.3f}})},
         2,
         12},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(*Posed({}));
        // The path count is set first so that each index passed to SetPath exists.
        polygon->SetPathCount(row.paths.size());
        for (size_t i = 0; i < row.paths.size(); ++i)
            polygon->SetPath(static_cast<int>(i), row.paths[i]);
        EXPECT_EQ(polygon->GetErrorState(), kColliderErrorNone);
        EXPECT_GE(polygon->GetShapeCount(), row.minimumPieces);
        EXPECT_LE(polygon->GetShapeCount(), row.maximumPieces);
        for (const b2Fixture* fixture : polygon->GetFixtures())
            EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, b2_polygonRadius);
        // The count alone would accept pieces in the wrong place, so the pieces are also compared
        // with the paths as areas. The streamed call runs when the check fails and then prints the
        // full report.
        EXPECT_EQ(test::Coverage(row.paths, *polygon).substr(0, 3), "ok ") << test::Coverage(row.paths, *polygon);
    }
}

TEST_F(ShapeColliderTest, PolygonFailuresAndDroppedPaths)
{
    struct Row
    {
        const char* name;
        std::vector<Polygon2DPath> paths;
        int shapes;
        ColliderErrorState2D error;
    };
    // The shape count and the error state are separate results. An invalid first path stops
    // everything, even with a good triangle after it. Points that all weld together give no shape
    // but no error either. A path with a coordinate of 2e6 goes without an error, while pieces
    // lost after the decomposition are reported as removed.
    const Row rows[] = {
        {"no path", {}, 0, kColliderErrorNoShapes},
        {"a first path of 2 points",
         {PathOf({{0.0f, 0.0f}, {1.0f, 0.0f}}), PathOf({{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}})},
         0,
         kColliderErrorNoShapes},
        {"all points within the weld", {PathOf({{0.0f, 0.0f}, {0.001f, 0.0f}, {0.002f, 0.001f}, {0.0f, 0.002f}})}, 0, kColliderErrorNone},
        {"a far path is dropped whole",
         {PathOf({{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}), PathOf({{5.0f, 5.0f}, {2e6f, 5.0f}, {5.0f, 6.0f}})},
         1,
         kColliderErrorNone},
        // The odd rule leaves two slivers 0.001 wide along the first square's sides; they weld
        // below 3 vertices and go, the two large pieces stay.
        {"sliver pieces are dropped",
         {PathOf({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}),
          PathOf({{0.001f, 0.001f}, {2.0f, 0.001f}, {2.0f, 2.0f}, {0.001f, 2.0f}})},
         2,
         kColliderErrorRemovedShapes},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(*Posed({}));
        // With no paths this sets the count to 0, which matters because a new polygon collider
        // already comes with one path.
        polygon->SetPathCount(row.paths.size());
        for (size_t i = 0; i < row.paths.size(); ++i)
            polygon->SetPath(static_cast<int>(i), row.paths[i]);
        EXPECT_EQ(polygon->GetShapeCount(), row.shapes);
        EXPECT_EQ(polygon->GetErrorState(), row.error);
    }
}

TEST_F(ShapeColliderTest, PolygonUnderATransformAndItsStoredForm)
{
    // Rotated 90 degrees, moved and scaled 2: a unit square with offset (1, 0) lands on
    // (3..5, 1..3) after the offset, the scale and the turn.
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*Posed({4.0f, 0.0f, 90.0f, 2.0f, 2.0f}));
    polygon->SetOffset(Vector2f(1.0f, 0.0f));
    polygon->SetPath(0, PathOf({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}));
    ASSERT_EQ(polygon->GetShapeCount(), 1);
    const b2PolygonShape& square = Only<b2PolygonShape>(*polygon);
    ASSERT_EQ(square.m_count, 4);
    for (int i = 0; i < 4; ++i)
    {
        // The square is centred on (4, 2) with half sides of 1, so each vertex is exactly 1 away
        // from the centre on both axes. This form does not depend on which vertex the solver puts
        // first.
        EXPECT_NEAR(std::fabs(square.m_vertices[i].x - 4.0f), 1.0f, 1e-5) << i;
        EXPECT_NEAR(std::fabs(square.m_vertices[i].y - 2.0f), 1.0f, 1e-5) << i;
    }

    EXPECT_EQ(GetTypeRegistry().FindTypeByName("PolygonCollider2D", false)->classID, 60);
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*MakeLoose<PolygonCollider2D>())),
              test::Physics2DBytes(test::Physics2DWrittenStream("polygon")));
    // A bar separates the paths, so this is one path of 3 points and one of 4, 7 in total.
    const dynamic_array<uint8_t> stream =
        test::Physics2DWrittenStream("polygon", "draw_mode=1 auto_tiling=1 'paths=0,0;1,0;1,1|2,2;nan,3;4,4;5,5'");
    PolygonCollider2D* read = MakeLoose<PolygonCollider2D>();
    ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
    read->CheckConsistency();
    ASSERT_EQ(read->GetPathCount(), 2u);
    EXPECT_EQ(read->GetTotalPointCount(), 7u);
    // A point that is not finite is replaced by (0, 0) and not removed, so the path keeps its
    // length and the following points keep their indices.
    EXPECT_EQ(read->GetPoints().GetPath(1)[1], Vector2f(0.0f, 0.0f));
    EXPECT_TRUE(read->GetAutoTiling());
    EXPECT_EQ(read->GetTilingProperty().drawMode, 1);
    EXPECT_EQ(
        test::Physics2DBytes(test::WriteObjectBytes(*read)),
        test::Physics2DBytes(test::Physics2DWrittenStream("polygon", "draw_mode=1 auto_tiling=1 'paths=0,0;1,0;1,1|2,2;0,0;4,4;5,5'")));
}

TEST_F(ShapeColliderTest, APolygonMadeWithoutARendererIsAPentagonOfRadiusOne)
{
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*Posed({}));
    ASSERT_EQ(polygon->GetPathCount(), 1u);
    const Polygon2DPath& path = polygon->GetPoints().GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    for (size_t i = 0; i < path.size(); ++i)
    {
        // Counter-clockwise from the top.
        const double angle = 3.14159265358979 / 2.0 + 2.0 * 3.14159265358979 * static_cast<double>(i) / 5.0;
        // Point 0 is the top (0, 1), and the others follow in steps of 72 degrees.
        EXPECT_NEAR(path[i].x, std::cos(angle), 1e-5) << i;
        EXPECT_NEAR(path[i].y, std::sin(angle), 1e-5) << i;
    }
    EXPECT_EQ(Only<b2PolygonShape>(*polygon).m_count, 5);
    // The other shapes keep their defaults without a renderer.
    GameObject* other = Posed({});
    EXPECT_EQ(Add<CircleCollider2D>(*other)->GetRadius(), 0.5f);
    EXPECT_EQ(Add<EdgeCollider2D>(*other)->GetPoints()[1], Vector2f(0.5f, 0.0f));
    EXPECT_EQ(Add<BoxCollider2D>(*other)->GetSize(), Vector2f(1.0f, 1.0f));
}

TEST_F(ShapeColliderTest, ShapesMadeAtRunTimeFitTheRenderersBounds)
{
    // A mesh renderer whose local box has centre (1, 0.5) and extents (2, 0.75).
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // The bounds are given as centre and half extents, so the full size is 4 by 1.5. The centre is
    // off the origin and the extents differ, so that each collider's offset and choice of axis can
    // be told apart.
    mesh->SetBounds(AABB(Vector3f(1.0f, 0.5f, 0.0f), Vector3f(2.0f, 0.75f, 0.1f)));
    std::vector<GameObject*> made;
    // The mesh is assigned before the caller adds the collider, because the fit is made when the
    // component is added. Each collider gets a new object so that it cannot be affected by the
    // previous one.
    auto rendered = [&]() -> GameObject& {
        GameObject* gameObject = CreateGameObject("Rendered", "Transform", "MeshRenderer", nullptr);
        made.push_back(gameObject);
        gameObject->QueryComponent<MeshRenderer>()->SetMeshID(mesh->GetInstanceID());
        return *gameObject;
    };
    CircleCollider2D* circle = Add<CircleCollider2D>(rendered());
    // A circle takes the larger half extent, 2, and not 0.75, so it encloses the box along its
    // longer axis.
    EXPECT_EQ(circle->GetRadius(), 2.0f);
    EXPECT_EQ(circle->GetOffset(), Vector2f(1.0f, 0.5f));
    CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(rendered());
    EXPECT_EQ(capsule->GetSize(), Vector2f(4.0f, 1.5f));
    EXPECT_EQ(capsule->GetOffset(), Vector2f(1.0f, 0.5f));
    BoxCollider2D* box = Add<BoxCollider2D>(rendered());
    EXPECT_EQ(box->GetSize(), Vector2f(4.0f, 1.5f));
    EXPECT_EQ(box->GetOffset(), Vector2f(1.0f, 0.5f));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(rendered());
    ASSERT_EQ(edge->GetPointCount(), 2);
    // The edge runs through the middle of the bounds from side to side: 1 - 2 = -1 to 1 + 2 = 3,
    // at the height of the centre.
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(-1.0f, 0.5f));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(3.0f, 0.5f));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(rendered());
    ASSERT_EQ(polygon->GetTotalPointCount(), 5u);
    // The top corner of the pentagon lies straight above the centre, at 0.5 + 2 = 2.5.
    EXPECT_NEAR(polygon->GetPoints().GetPath(0)[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(polygon->GetPoints().GetPath(0)[0].y, 2.5f, 1e-5f) << "the larger extent from the centre";
    EXPECT_EQ(box->GetShapeCount(), 1);
    EXPECT_EQ(polygon->GetShapeCount(), 1);
    // The objects go before the mesh, as their renderers still refer to it.
    for (GameObject* gameObject : made)
        DestroyObjectImmediate(gameObject);
    Object::Delete(mesh);
}

TEST_F(ShapeColliderTest, LongPathsPastTheStackBuffer)
{
    // 400 points (3,200 bytes) take the temporary buffer instead of the stack.
    std::vector<Vector2f> line;
    // The spacing of 0.01 is above the weld distance, so all 400 points have to arrive in the
    // chain. The last one lies at 399 * 0.01 = 3.99, which would expose a cut or overwritten
    // buffer.
    for (int i = 0; i < 400; ++i)
        line.push_back(Vector2f(0.01f * static_cast<float>(i), 0.0f));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*Posed({}));
    ASSERT_TRUE(edge->SetPoints(line.data(), line.size()));
    const b2ChainShape& chain = Only<b2ChainShape>(*edge);
    ASSERT_EQ(chain.m_count, 400);
    EXPECT_FLOAT_EQ(chain.m_vertices[399].x, 3.99f);

    // 260 points (2,080 bytes) likewise.
    const std::vector<Polygon2DPath> star = {Star(130, 3.0f, 2.5f, {0.0f, 0.0f})};
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*Posed({}));
    // A new polygon collider already has a path 0, so no path count needs to be set before it is
    // replaced.
    polygon->SetPath(0, star[0]);
    EXPECT_EQ(polygon->GetErrorState(), kColliderErrorNone);
    EXPECT_EQ(test::Coverage(star, *polygon).substr(0, 3), "ok ");
}

TEST_F(ShapeColliderTest, ShapesTakeAPolygonSetOnThem)
{
    Polygon2D outline(kMemDefault);
    outline.SetPathCount(2);
    outline.SetPath(0, PathOf({{-1.0f, -2.0f}, {3.0f, -2.0f}, {3.0f, 0.0f}}));
    outline.SetPath(1, PathOf({{0.0f, 0.0f}, {0.0f, -1.0f}}));
    BoxCollider2D* box = Add<BoxCollider2D>(*Posed({}));
    box->OnSetPolygon2D(outline);
    // The box takes the bounds of the outline: x from -1 to 3 and y from -2 to 0, so the centre is
    // (1, -1) and the size (4, 2).
    EXPECT_EQ(box->GetOffset(), Vector2f(1.0f, -1.0f));
    EXPECT_EQ(box->GetSize(), Vector2f(4.0f, 2.0f));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*Posed({}));
    edge->OnSetPolygon2D(outline);
    // An edge holds a single line, so it takes path 0 with its 3 points; the 2 points of path 1
    // are not appended.
    EXPECT_EQ(edge->GetPointCount(), 3);
    EXPECT_EQ(edge->GetPoints()[2], Vector2f(3.0f, 0.0f));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*Posed({}));
    polygon->SetPathCount(2);
    // The second path is a separate triangle away from the outline, so that it can be recognised
    // afterwards and adds a shape of its own.
    polygon->SetPath(1, PathOf({{5.0f, 5.0f}, {6.0f, 5.0f}, {5.0f, 6.0f}}));
    // Only path 0 is taken over. The outline's path 1 has just two points, and had it been copied,
    // the triangle set above would be gone.
    polygon->OnSetPolygon2D(outline);
    ASSERT_EQ(polygon->GetPathCount(), 2u);
    EXPECT_EQ(polygon->GetPoints().GetPath(0).size(), 3u) << "path 0 replaced";
    EXPECT_EQ(polygon->GetPoints().GetPath(1)[0], Vector2f(5.0f, 5.0f)) << "the others stay";
    EXPECT_EQ(polygon->GetShapeCount(), 2);
}

// Polygon data under the field's old name.
struct OldPolygonLayout
{
    Polygon2D poly{kMemDefault};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Just this one field is stored, so the rest of the collider has to do without data when
        // it is read.
        transfer.Transfer(poly, "m_Poly");
    }
};

TEST_F(ShapeColliderTest, PolygonReadsTheOldFieldName)
{
    OldPolygonLayout layout;
    layout.poly.SetPath(0, PathOf({{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}));
    test::StoredLayoutImage<OldPolygonLayout> image(layout, "PolygonCollider2D");
    PolygonCollider2D* read = MakeLoose<PolygonCollider2D>();
    // As with the old centre, the reader may leave data unused but must not read beyond the image.
    EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
    ASSERT_EQ(read->GetPathCount(), 1u);
    EXPECT_EQ(read->GetPoints().GetPath(0)[1], Vector2f(2.0f, 0.0f));
}

TEST_F(ShapeColliderTest, AConcavePolygonComesToRestOnAnEdgeChain)
{
    GameObject* groundObject = MakeGameObject("Ground");
    EdgeCollider2D* ground = Add<EdgeCollider2D>(*groundObject);
    // A flat chain of one edge, so the surface has the same height wherever the star ends up.
    const Vector2f outline[] = {{-10.0f, 0.0f}, {10.0f, 0.0f}};
    ASSERT_TRUE(ground->SetPoints(outline, 2));

    GameObject* shapeObject = MakeGameObject("Concave", Vector3f(0.0f, 2.0f, 0.0f), AboutZ(25.0f));
    Rigidbody2D* body = AddRigidbody(*shapeObject);
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*shapeObject);
    polygon->SetPath(0, Star(5, 1.0f, 0.45f, {0.0f, 0.0f}));
    // The star must really be split, otherwise the test would say nothing about a body made of
    // several fixtures.
    ASSERT_GE(polygon->GetShapeCount(), 2);
    for (int frame = 0; frame < 500; ++frame)
        RunFrame();
    EXPECT_TRUE(body->IsSleeping());
    // Any of the pieces may be the one touching the ground, so the minimum is taken over all
    // fixtures, starting from a value far above the scene.
    float lowest = 1e9f;
    for (const b2Fixture* fixture : polygon->GetFixtures())
        lowest = std::fmin(lowest, test::LowestSkinPoint(*fixture));
    EXPECT_GE(lowest - b2_polygonRadius, -2.0f * b2_linearSlop) << "penetration";
    EXPECT_LE(lowest - b2_polygonRadius, b2_linearSlop) << "resting on the chain";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
