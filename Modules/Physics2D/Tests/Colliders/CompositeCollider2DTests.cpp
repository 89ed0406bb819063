// The composite collider and its integer paths: conversion rows and unions against hand-computed
// polygons, members' entries, the merged outline of overlapping boxes as one closed chain and as
// convex pieces (NumPy coverage), the outline chains' vertex and closing-point rules, manual
// generation, repairs and stored forms against the independent writer, the one merge of a
// hierarchy's broadcast, and shapes coming to rest on a composite floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CapsuleCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/IntPaths.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/ShapeChecks.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Points are kept in the order given, so the caller decides the winding and the starting point.
IntPath MakeIntPath(std::initializer_list<IntPoint> points)
{
    IntPath path(kMemDefault);
    for (const IntPoint& point : points)
        path.push_back(point);
    return path;
}

// The floating-point counterpart of MakeIntPath; here too the order given fixes the winding, which
// the signed areas below depend on.
Polygon2DPath MakePath(std::initializer_list<Vector2f> points)
{
    Polygon2DPath path(kMemDefault);
    for (const Vector2f& point : points)
        path.push_back(point);
    return path;
}

// A loop's points from its lowest-leftmost one, so that loops compare whatever Clipper's start.
template<class Point>
std::vector<Point> FromLowest(const Point* points, size_t count)
{
    // The lowest y wins and the lower x breaks a tie. With equal points the first one stays the
    // start, and an empty loop gives an empty result.
    size_t start = 0;
    for (size_t i = 1; i < count; ++i)
        if (points[i].y < points[start].y || (points[i].y == points[start].y && points[i].x < points[start].x))
            start = i;
    std::vector<Point> result;
    // The loop is rotated and never reversed, so two loops of opposite winding still compare as
    // different.
    for (size_t i = 0; i < count; ++i)
        result.push_back(points[(start + i) % count]);
    return result;
}

// A comparable pair for expected values. The coordinates are 64-bit because a scaled point can
// reach 9999990390784, far past the 32-bit range.
struct IntXY
{
    int64_t x, y;
    bool operator==(const IntXY& other) const { return x == other.x && y == other.y; }
};

// Brings an integer path into the form the expected lists use: starting at its lowest-leftmost
// point, with the winding untouched.
std::vector<IntXY> LoopOf(const IntPath& path)
{
    std::vector<IntXY> points;
    for (const IntPoint& point : path)
        points.push_back({point.X, point.Y});
    return FromLowest(points.data(), points.size());
}

// Shoelace sum over all paths together. It is signed, so a hole wound against its outline
// subtracts and the total is the area really covered, however the union splits it into loops.
double IntArea(const IntPaths& paths)
{
    double area = 0.0;
    for (const IntPath& path : paths)
        for (size_t i = 0; i < path.size(); ++i)
        {
            const IntPoint& a = path[i];
            const IntPoint& b = path[(i + 1) % path.size()];
            area += 0.5 * (static_cast<double>(a.X) * static_cast<double>(b.Y) - static_cast<double>(b.X) * static_cast<double>(a.Y));
        }
    return area;
}

// The same signed sum for one path: positive for a counter-clockwise loop, negative for a
// clockwise one. The unit square from (0,0) over (1,0) adds 0, 0.5, 0.5 and 0, which makes 1.
double LoopArea(const Polygon2DPath& path)
{
    double area = 0.0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % path.size()];
        area += 0.5 * (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y);
    }
    return area;
}

// Adds up the areas of all convex pieces, so overlapping pieces count twice. Each shape is cast
// without a look at its type, so call this only while the collider builds polygons, not chains.
double PiecesArea(const Collider2D& collider)
{
    double area = 0.0;
    for (const b2Fixture* fixture : collider.GetFixtures())
    {
        const b2PolygonShape* piece = static_cast<const b2PolygonShape*>(fixture->GetShape());
        for (int i = 0; i < piece->m_count; ++i)
        {
            const b2Vec2& a = piece->m_vertices[i];
            const b2Vec2& b = piece->m_vertices[(i + 1) % piece->m_count];
            area += 0.5 * (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y);
        }
    }
    return area;
}

// Every row converts a polygon of one path, so the result holds either that one path or nothing.
// The way back to floats is checked once at the end.
TEST(IntPaths, ConversionScalesTruncatesAndDropsUnboundedPaths)
{
    struct Row
    {
        const char* name;
        Polygon2DPath path;
        Matrix4x4f matrix;
        Vector2f offset;
        std::vector<IntXY> expected; // empty: the path is dropped
    };
    // Scale and translation together make the order of steps visible. For x the offset comes
    // first: (0.25 + 0.25) * 2 + 1 = 2, thus 20000000; adding it after the matrix would give 1.75.
    // For y, 0.5 * 3 - 1 = 0.5.
    Matrix4x4f scaled;
    scaled.SetTRS(Vector3f(1.0f, -1.0f, 0.0f), Quaternionf::identity(), Vector3f(2.0f, 3.0f, 1.0f));
    const float nan = std::nanf("");
    // The first row tells truncation from its alternatives: 0.12345678 scales to about 1234567.8,
    // which rounding would turn into 1234568, and flooring would turn the negative one into
    // -1234568.
    const Row rows[] = {
        {"truncation toward zero", MakePath({{0.12345678f, -0.12345678f}, {-0.12345678f, 0.5f}}), Matrix4x4f::identity, {0.0f, 0.0f},
         {{1234567, -1234567}, {-1234567, 5000000}}},
        {"offset then matrix", MakePath({{0.25f, 0.5f}}), scaled, {0.25f, 0.0f}, {{20000000, 5000000}}},
        // float(999999) times float(1e7), rounded to float and truncated.
        {"the far bound is kept", MakePath({{999999.0f, 0.0f}}), Matrix4x4f::identity, {0.0f, 0.0f}, {{9999990390784, 0}}},
        {"beyond 1,000,000", MakePath({{0.0f, 0.0f}, {2000000.0f, 0.0f}}), Matrix4x4f::identity, {0.0f, 0.0f}, {}},
        {"not a number", MakePath({{0.0f, 0.0f}, {nan, 1.0f}}), Matrix4x4f::identity, {0.0f, 0.0f}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon;
        polygon.SetPath(0, row.path);
        IntPaths paths(kMemDefault);
        Polygon2DToIntPaths(polygon, row.matrix, row.offset, paths);
        // A path with one bad point is dropped as a whole. It leaves no empty path behind, and its
        // good points do not survive either.
        if (row.expected.empty())
        {
            EXPECT_TRUE(paths.empty());
            continue;
        }
        ASSERT_EQ(paths.size(), 1u);
        std::vector<IntXY> have;
        for (const IntPoint& point : paths[0])
            have.push_back({point.X, point.Y});
        EXPECT_EQ(have, row.expected);
    }

    // The inverse scale takes 1234567 back to 0.1234567. The -5 is there to show that a tiny
    // coordinate returns as -5e-07 and is not snapped to zero, and that a path of a single point
    // passes.
    IntPaths back(kMemDefault);
    back.push_back(MakeIntPath({{1234567, -5}}));
    Polygon2D polygon;
    IntPathsToPolygon2D(back, polygon, kIntPathInverseScale);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(0.1234567f, -5e-07f));
}

// UniteIntPaths takes an array of path pointers and a fill rule, while UnionIntPaths takes a path
// list and also cleans the result. Both append to or fill an output list that starts empty here.
TEST(IntPaths, UnionsByFillRuleAndCleaning)
{
    // Two overlapping squares: one octagon of area 175 under the non-zero rule; under the
    // even-odd rule their overlap drops out (area 150).
    const IntPath a = MakeIntPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const IntPath b = MakeIntPath({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    const IntPath* both[] = {&a, &b};
    IntPaths nonZero(kMemDefault);
    UniteIntPaths(both, 2, kIntPathFillNonZero, nonZero);
    ASSERT_EQ(nonZero.size(), 1u);
    // Listed from the lowest-leftmost corner because LoopOf rotates the result to start there. The
    // corners (10, 5) and (5, 10) are where the two outlines cross.
    const std::vector<IntXY> octagon = {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}};
    EXPECT_EQ(LoopOf(nonZero[0]), octagon);
    // Only the area is compared, since the remainder touches itself at the two crossings and may
    // be split into loops in more than one way: 100 + 100 - 2 * 25 = 150.
    IntPaths evenOdd(kMemDefault);
    UniteIntPaths(both, 2, kIntPathFillEvenOdd, evenOdd);
    EXPECT_DOUBLE_EQ(IntArea(evenOdd), 150.0);

    // A point 1 unit off a straight edge survives the plain union and goes with the cleaning.
    const IntPath bumped = MakeIntPath({{0, 0}, {50, 1}, {100, 0}, {100, 100}, {0, 100}});
    const IntPath* one[] = {&bumped};
    IntPaths plain(kMemDefault);
    UniteIntPaths(one, 1, kIntPathFillNonZero, plain);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].size(), 5u);
    // The same bumped path now goes through the cleaning union. The point (50, 1) disappears and
    // the four true corners stay where they were.
    IntPaths input(kMemDefault);
    input.push_back(bumped);
    IntPaths cleaned(kMemDefault);
    UnionIntPaths(input, cleaned);
    ASSERT_EQ(cleaned.size(), 1u);
    EXPECT_EQ(LoopOf(cleaned[0]), (std::vector<IntXY>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));

    // With a count of 0 the pointer array may be null, and the output stays empty.
    IntPaths none(kMemDefault);
    UniteIntPaths(nullptr, 0, kIntPathFillNonZero, none);
    EXPECT_TRUE(none.empty());
}

// Adds to the scene fixture what these tests share: colliders attached to game objects, loose ones
// that the fixture owns, and the sprite tiling interface put back after each test.
class CompositeColliderTest : public test::Physics2DSceneTest
{
protected:
    // The installed interface is noted before any test body can replace it, so TearDown has the
    // right one to restore.
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        m_InstalledTiling = GetSpriteTilingInterface();
    }
    // The stand-in records give way to the sprite module's own again.
    void TearDown() override
    {
        // Loose objects sit on no game object, so they are deleted here, before the base class
        // takes the scene down.
        for (Object* object : m_Loose)
            Object::Delete(object);
        // Some tests install services that live on their own stack. Those are gone by now, so the
        // global pointer must be set back before anything uses it again.
        SetSpriteTilingInterface(m_InstalledTiling);
        Physics2DSceneTest::TearDown();
    }
    // Borrowed, not owned: it is only kept to be handed back in TearDown.
    const SpriteTilingServices* m_InstalledTiling = nullptr;
    template<class Shape>
    static Shape* Add(GameObject& gameObject)
    {
        return static_cast<Shape*>(AddComponent(gameObject, Shape::GetStaticTypeRecord()));
    }
    template<class Shape>
    Shape* MakeLoose()
    {
        // Makes the collider without a game object, for tests that only read, write or repair its
        // fields. The list takes ownership at once.
        Object* object = ProduceObject(nullptr, Shape::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Loose.push_back(object);
        Shape* shape = static_cast<Shape*>(object);
        // Brings the fields to their defaults, which the comparison with the default stored form
        // relies on.
        shape->Reset();
        return shape;
    }
    // The composite flag is set last, so size and offset are already final when a composite takes
    // the box over. Without a composite the box keeps its own fixtures despite the flag.
    static BoxCollider2D* AddMemberBox(GameObject& gameObject, const Vector2f& size, const Vector2f& offset)
    {
        BoxCollider2D* box = Add<BoxCollider2D>(gameObject);
        box->SetSize(size);
        box->SetOffset(offset);
        box->SetUsedByComposite(true);
        return box;
    }
    static Quaternionf AboutZ(float degrees)
    {
        // A rotation quaternion holds the sine and cosine of half the angle: 70 degrees about z
        // becomes roughly (0, 0, 0.574, 0.819).
        const float half = 0.5f * degrees * 3.14159265358979f / 180.0f;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }
    // The chain fixture's loop without its repeated closing vertex.
    static std::vector<b2Vec2> ChainLoop(const Collider2D& collider, size_t fixture = 0)
    {
        // The fixture index must exist, so callers assert the shape count first. A box outline has
        // 5 chain vertices and gives a loop of 4. The vertices are copied out, so the result stays
        // usable after the fixtures are rebuilt.
        const b2Shape* shape = collider.GetFixtures()[fixture]->GetShape();
        EXPECT_EQ(shape->GetType(), b2Shape::e_chain);
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        EXPECT_EQ(chain->m_vertices[0].x, chain->m_vertices[chain->m_count - 1].x);
        return std::vector<b2Vec2>(chain->m_vertices, chain->m_vertices + chain->m_count - 1);
    }

private:
    // Owned by the fixture; TearDown deletes every entry.
    std::vector<Object*> m_Loose;
};

// Makes the comparison independent of where a loop starts. It also loses the order of the points,
// so the winding has to be checked separately, as with LoopArea. The argument is a copy and the
// caller's points stay as they are.
std::vector<Vector2f> Sorted(std::vector<Vector2f> points)
{
    std::sort(points.begin(), points.end(), [](const Vector2f& a, const Vector2f& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return points;
}

// Follows one composite through its life: the members lose their fixtures when it arrives, it
// switches from a chain to convex pieces, loses a member, and is destroyed in the end.
TEST_F(CompositeColliderTest, TwoOverlappingBoxesBecomeOneOutlineOrItsPieces)
{
    GameObject* gameObject = MakeGameObject("Composite");
    AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    BoxCollider2D* first = AddMemberBox(*gameObject, {2.0f, 2.0f}, {0.0f, 0.0f});
    BoxCollider2D* second = AddMemberBox(*gameObject, {2.0f, 2.0f}, {1.0f, 1.0f});
    EXPECT_EQ(first->GetShapeCount(), 1) << "no composite yet: fixtures of its own";
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);

    // The union of [-1, 1]² and [0, 2]², by hand: area 4 + 4 - 1.
    const std::vector<Vector2f> octagon = {{-1, -1}, {1, -1}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}, {-1, 1}};
    // Adding the composite is enough to take the fixtures from members that were there before it.
    // Both are gathered in a single merge, not one merge each.
    EXPECT_EQ(first->GetShapeCount(), 0);
    EXPECT_EQ(second->GetShapeCount(), 0);
    EXPECT_EQ(composite->GetSubColliders().size(), 2u);
    EXPECT_EQ(composite->GetMergeCount(), 1u);
    ASSERT_EQ(composite->GetPathCount(), 1);
    // This refers to the composite's own storage, so it is read here, before the steps below
    // change the composite.
    const Polygon2DPath& outline = composite->GetCompositePaths().GetPath(0);
    EXPECT_EQ(Sorted(std::vector<Vector2f>(outline.begin(), outline.end())), Sorted(octagon));
    EXPECT_NEAR(LoopArea(outline), 7.0, 1e-6) << "counter-clockwise";

    ASSERT_EQ(composite->GetShapeCount(), 1);
    const std::vector<b2Vec2> loop = ChainLoop(*composite);
    EXPECT_EQ(loop.size(), 8u);
    EXPECT_FLOAT_EQ(composite->GetFixtures()[0]->GetShape()->m_radius, b2_polygonRadius);
    // The edge radius comes on top of the polygon skin: 0.1 + 0.01 = 0.11.
    composite->SetEdgeRadius(0.1f);
    ASSERT_EQ(composite->GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(composite->GetFixtures()[0]->GetShape()->m_radius, 0.11f);

    // The octagon turns inward at (1, 0) and (0, 1), so no single convex polygon can cover it and
    // at least two pieces must come out.
    composite->SetGeometryType(kCompositeGeometryPolygons);
    ASSERT_GE(composite->GetShapeCount(), 2);
    // The sum alone would miss an overlap that makes up for a gap of the same size. The coverage
    // check after it compares the pieces with the outline itself.
    EXPECT_NEAR(PiecesArea(*composite), 7.0, 1e-5);
    EXPECT_EQ(test::Coverage({MakePath({{-1, -1}, {1, -1}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}, {-1, 1}})}, *composite).substr(0, 3), "ok ");
    for (const b2Fixture* fixture : composite->GetFixtures())
        EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, b2_polygonRadius) << "the edge radius is for chains only";

    // A member that goes leaves its entry; the other box remains.
    DestroyObjectImmediate(second);
    EXPECT_EQ(composite->GetSubColliders().size(), 1u);
    // What remains is the first box, 2 by 2. The geometry type is still polygons, which PiecesArea
    // needs.
    EXPECT_NEAR(PiecesArea(*composite), 4.0, 1e-5);
    // The composite going hands the members their own fixtures back.
    DestroyObjectImmediate(composite);
    EXPECT_EQ(first->GetShapeCount(), 1);
}

TEST_F(CompositeColliderTest, APolygonMembersPathsAreUnitedEvenOdd)
{
    // The object stands away from the origin on purpose. Entries are in body space, so the loop
    // expected at the end still begins at (0, 0), not at (3, 1).
    GameObject* gameObject = MakeGameObject("Composite", Vector3f(3.0f, 1.0f, 0.0f));
    AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);
    EXPECT_EQ(composite->GetShapeCount(), 0) << "no members";
    EXPECT_EQ(composite->GetPathCount(), 0);

    // The polygon joins before its paths are set, so each later change has to reach the entry and
    // the composite through the setters alone.
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*gameObject);
    polygon->SetUsedByComposite(true);
    polygon->SetPathCount(2);
    polygon->SetPath(0, MakePath({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    polygon->SetPath(1, MakePath({{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}}));
    EXPECT_EQ(polygon->GetShapeCount(), 0);
    // In scaled units a unit square is 1e7 * 1e7 = 1e14. The squares share a quarter, which
    // even-odd removes from both: 1 + 1 - 2 * 0.25 = 1.5, hence 1.5e14.
    ASSERT_EQ(composite->GetSubColliders().size(), 1u);
    // Body space, scaled: the overlap of the two squares is a hole under the even-odd rule.
    EXPECT_NEAR(IntArea(composite->GetSubColliders()[0].m_ColliderPaths), 1.5e14, 1e6);
    // Summed over all paths, because the merged result may be several loops or an outline with a
    // hole. The signed areas give 1.5 in either case.
    double area = 0.0;
    for (size_t i = 0; i < composite->GetCompositePaths().GetPathCount(); ++i)
        area += LoopArea(composite->GetCompositePaths().GetPath(i));
    EXPECT_NEAR(area, 1.5, 1e-5);
    EXPECT_GE(composite->GetShapeCount(), 1);

    // One path is handed over as it is.
    polygon->SetPathCount(1);
    // With the second square gone the entry is just the first one times 1e7, with its four corners
    // and its winding unchanged.
    ASSERT_EQ(composite->GetSubColliders()[0].m_ColliderPaths.size(), 1u);
    EXPECT_EQ(LoopOf(composite->GetSubColliders()[0].m_ColliderPaths[0]),
              (std::vector<IntXY>{{0, 0}, {10000000, 0}, {10000000, 10000000}, {0, 10000000}}));
}

TEST_F(CompositeColliderTest, OutlineChainsDropNearAndClosingPoints)
{
    // Stored outlines, so that each loop starts where the row says (a union may start anywhere).
    struct Row
    {
        const char* name;
        const char* outline;
        const char* vertexDistance;
        std::vector<Vector2f> loop; // empty: no chain
    };
    // The outline most rows come back to once their extra points are dropped.
    const std::vector<Vector2f> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The limit is the larger of 0.005 and the vertex distance: (0.997, 1.003) is 0.0042 from (1,
    // 1) and goes even at 0.0005. With a distance of 1, (1, 0) is exactly 1 from (0, 0) and goes,
    // (1, 1) is 1.41 away and stays, and (0, 1) goes again, which leaves 2 points.
    const Row rows[] = {
        {"a point within 0.005 of the last kept goes", "0,0;1,0;1,1;0.997,1.003;0,1", "0.0005", square},
        {"closing points near the first go", "0,0;1,0;1,1;0,1;0.002,0.003;0.001,0.001", "0.0005", square},
        {"a point within the vertex distance goes", "0,0;1,0;1,1;0.9,1;0,1", "0.2", square},
        {"a point beyond it stays", "0,0;1,0;1,1;0.9,1;0,1", "0.05", {{0, 0}, {1, 0}, {1, 1}, {0.9f, 1}, {0, 1}}},
        {"2 points left give no chain", "0,0;1,0;1,1;0,1", "1", {}},
        {"fewer than 3 kept give no chain", "0,0;0.004,0;0,0.004", "0.0005", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* gameObject = MakeGameObject("Composite");
        AddRigidbody(*gameObject, kRigidbodyType2DStatic);
        CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);
        // The outline is written into a stored form and read back, which puts it into the
        // composite without a union that could reorder its points.
        const dynamic_array<uint8_t> stored = test::Physics2DWrittenStream(
            "composite", std::string("'outlines=") + row.outline + "' vertex_distance=" + row.vertexDistance);
        ASSERT_EQ(test::ReadObjectBytes(stored, *composite), stored.size());
        // The stream's game object link is the loader's to resolve.
        composite->SetGameObjectInternal(gameObject);
        // Taken after the read and before the awake, so that a merge made by the awake itself
        // would show.
        const uint64_t merges = composite->GetMergeCount();
        composite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        EXPECT_EQ(composite->GetMergeCount(), merges) << "a loaded composite builds from its stored outlines";
        // No chain means no fixture at all, and ChainLoop would have nothing to index, so the row
        // ends here.
        if (row.loop.empty())
        {
            EXPECT_EQ(composite->GetShapeCount(), 0);
            continue;
        }
        ASSERT_EQ(composite->GetShapeCount(), 1);
        // Compared in order and without sorting: which point starts the loop and which of two near
        // points survives is what the rows are about.
        std::vector<Vector2f> loop;
        for (const b2Vec2& point : ChainLoop(*composite))
            loop.push_back(Vector2f(point.x, point.y));
        EXPECT_EQ(loop, row.loop);
    }
}

// Separates the two stages of an update: the member's entry is refreshed at once, while the union
// and the fixtures wait for GenerateGeometry in manual mode.
TEST_F(CompositeColliderTest, ManualGenerationWaitsForGenerateGeometry)
{
    GameObject* gameObject = MakeGameObject("Composite");
    AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    BoxCollider2D* box = AddMemberBox(*gameObject, {1.0f, 1.0f}, {0.0f, 0.0f});
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);
    const uint64_t merges = composite->GetMergeCount();
    composite->SetGenerationType(kCompositeGenerationManual);
    EXPECT_EQ(composite->GetMergeCount(), merges) << "setting the generation type never rebuilds";
    ASSERT_EQ(composite->GetShapeCount(), 1);
    // The address is kept to prove below that this very fixture is still in place after the member
    // has moved.
    const b2Fixture* before = composite->GetFixtures()[0];

    box->SetOffset(Vector2f(5.0f, 0.0f));
    ASSERT_EQ(composite->GetSubColliders().size(), 1u);
    // Starts at the largest value so that any point replaces it. The box is 1 wide and now centred
    // on x = 5, so its left side is at 4.5, scaled to 45000000.
    int64_t lowestX = INT64_MAX;
    for (const IntPoint& point : composite->GetSubColliders()[0].m_ColliderPaths[0])
        lowestX = std::min(lowestX, point.X);
    EXPECT_EQ(lowestX, 45000000) << "the entry follows the member";
    ASSERT_EQ(composite->GetShapeCount(), 1);
    EXPECT_EQ(composite->GetFixtures()[0], before) << "the fixtures wait";
    EXPECT_EQ(composite->GetMergeCount(), merges);

    // The explicit call makes exactly one merge and moves the chain to the member's new place,
    // with its left side at 4.5.
    composite->GenerateGeometry();
    EXPECT_EQ(composite->GetMergeCount(), merges + 1);
    ASSERT_EQ(composite->GetShapeCount(), 1);
    float lowest = 1e9f;
    for (const b2Vec2& point : ChainLoop(*composite))
        lowest = std::fmin(lowest, point.x);
    EXPECT_FLOAT_EQ(lowest, 4.5f);

    // Back in synchronous generation: a vertex distance within 1e-6 changes nothing, a real
    // change rebuilds the chains without a new union.
    composite->SetGenerationType(kCompositeGenerationSynchronous);
    // The switch back to synchronous makes no union of its own: the merge count checked further
    // down is still the one from GenerateGeometry. The fixture is read after the switch, so only
    // the distance setters are tested against it.
    const b2Fixture* current = composite->GetFixtures()[0];
    composite->SetVertexDistance(composite->GetVertexDistance() + 0.0000005f);
    EXPECT_EQ(composite->GetFixtures()[0], current);
    composite->SetVertexDistance(0.01f);
    EXPECT_EQ(composite->GetMergeCount(), merges + 1);
    EXPECT_EQ(composite->GetShapeCount(), 1);
}

TEST_F(CompositeColliderTest, AHierarchyOfTwentyMembersCostsOneMerge)
{
    GameObject* root = MakeGameObject("Root");
    AddRigidbody(*root, kRigidbodyType2DStatic);
    std::vector<BoxCollider2D*> boxes;
    // Centres lie 1 apart and the boxes are 1.2 wide, so each overlaps the next by 0.2 and the
    // union has no gaps. The ends lie at 0 - 0.6 and 19 + 0.6.
    for (int i = 0; i < 20; ++i)
    {
        GameObject* child = MakeGameObject("Tile", Vector3f(static_cast<float>(i), 0.0f, 0.0f), Quaternionf::identity(), root->QueryTransform());
        boxes.push_back(AddMemberBox(*child, {1.2f, 1.2f}, {0.0f, 0.0f}));
    }
    // The composite comes last, when all twenty members are ready, so one broadcast through the
    // hierarchy must gather them before the single merge.
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*root);
    EXPECT_EQ(composite->GetMergeCount(), 1u);
    EXPECT_EQ(composite->GetSubColliders().size(), 20u);
    ASSERT_EQ(composite->GetPathCount(), 1);
    // One strip from -0.6 to 19.6, 1.2 high.
    EXPECT_NEAR(LoopArea(composite->GetCompositePaths().GetPath(0)), 20.2 * 1.2, 1e-4);
    // Only the corners of the strip are left; the points where neighbouring boxes meet along its
    // straight sides are gone.
    EXPECT_EQ(composite->GetCompositePaths().GetPath(0).size(), 4u);
    for (const BoxCollider2D* box : boxes)
        EXPECT_EQ(box->GetShapeCount(), 0);
}

TEST_F(CompositeColliderTest, OtherGeometryTypesAreKeptAndBuildOutlines)
{
    GameObject* gameObject = MakeGameObject("Composite");
    AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    AddMemberBox(*gameObject, {1.0f, 1.0f}, {0.0f, 0.0f});
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);
    // The setter stores a value outside the enumeration as it is, and building then takes the
    // outline branch. Only CheckConsistency replaces the value itself.
    composite->SetGeometryType(static_cast<CompositeGeometryType2D>(5));
    EXPECT_EQ(composite->GetGeometryType(), 5);
    ASSERT_EQ(composite->GetShapeCount(), 1);
    EXPECT_EQ(composite->GetFixtures()[0]->GetShape()->GetType(), b2Shape::e_chain);
    composite->CheckConsistency();
    EXPECT_EQ(composite->GetGeometryType(), kCompositeGeometryOutlines);
    EXPECT_TRUE(composite->GetEnabled());
}

TEST_F(CompositeColliderTest, StoredFormsRepairsAndTheStoredOutline)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("CompositeCollider2D", false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 66);
    // A freshly reset composite must write the same bytes as the independent writer does with no
    // options given, which pins the defaults as well as the layout.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*MakeLoose<CompositeCollider2D>())),
              test::Physics2DBytes(test::Physics2DWrittenStream("composite")));

    // In the entries, # separates members, | paths and ; points. The first member has two paths
    // and the second has none, so an empty entry is covered too.
    const dynamic_array<uint8_t> stored = test::Physics2DWrittenStream(
        "composite", "enabled=0 geometry_type=1 generation_type=1 edge_radius=0.25 'entries=0,0@0,0;10,0;10,10|1,2;3,4;5,-6#0,0@' "
                     "'outlines=0,0;1,0;1,1|2,2;3,2;3,3;2,3' vertex_distance=0.125");
    CompositeCollider2D* read = MakeLoose<CompositeCollider2D>();
    // The read must consume the stream to its last byte; a field of the wrong size would leave
    // some over or run short.
    ASSERT_EQ(test::ReadObjectBytes(stored, *read), stored.size());
    // The stream was written with enabled=0, yet the composite reports itself enabled.
    EXPECT_TRUE(read->GetEnabled()) << "no enabled switch of its own";
    EXPECT_EQ(read->GetGeometryType(), kCompositeGeometryPolygons);
    EXPECT_EQ(read->GetGenerationType(), kCompositeGenerationManual);
    EXPECT_EQ(read->GetEdgeRadius(), 0.25f);
    EXPECT_EQ(read->GetVertexDistance(), 0.125f);
    ASSERT_EQ(read->GetSubColliders().size(), 2u);
    ASSERT_EQ(read->GetSubColliders()[0].m_ColliderPaths.size(), 2u);
    EXPECT_EQ(read->GetSubColliders()[0].m_ColliderPaths[1][2], (IntPoint{5, -6}));
    EXPECT_TRUE(read->GetSubColliders()[1].m_ColliderPaths.empty());
    EXPECT_EQ(read->GetPathCount(), 2);
    // Points are counted over both stored paths, 3 + 4. Asking for a path index past the end gives
    // 0 points.
    EXPECT_EQ(read->GetPointCount(), 7);
    EXPECT_EQ(read->GetPathPointCount(1), 4);
    EXPECT_EQ(read->GetPathPointCount(2), 0);
    // The buffer is smaller than the path of 4 points: GetPath fills what fits and returns the
    // number written, not the length of the path.
    Vector2f points[2];
    EXPECT_EQ(read->GetPath(1, points, 2), 2);
    EXPECT_EQ(points[1], Vector2f(3.0f, 2.0f));
    // Writing the object again must reproduce the stream it was read from, including the values
    // that differ from the defaults.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*read)), test::Physics2DBytes(stored));

    // Every setting here is out of its range, and one outline point is not a number. Reading
    // accepts them as stored; the repair is a separate step.
    const dynamic_array<uint8_t> damaged =
        test::Physics2DWrittenStream("composite", "geometry_type=7 generation_type=-1 edge_radius=-3 'outlines=0,0;nan,1;1,1' vertex_distance=0");
    CompositeCollider2D* repaired = MakeLoose<CompositeCollider2D>();
    ASSERT_EQ(test::ReadObjectBytes(damaged, *repaired), damaged.size());
    // Unknown types fall back to outlines and synchronous generation, a negative radius to 0 and a
    // zero vertex distance to 0.0005. The point (nan, 1) becomes (0, 0): its valid y is given up
    // along with x.
    repaired->CheckConsistency();
    EXPECT_EQ(repaired->GetGeometryType(), kCompositeGeometryOutlines);
    EXPECT_EQ(repaired->GetGenerationType(), kCompositeGenerationSynchronous);
    EXPECT_EQ(repaired->GetEdgeRadius(), 0.0f);
    EXPECT_EQ(repaired->GetVertexDistance(), 0.0005f);
    EXPECT_EQ(repaired->GetCompositePaths().GetPath(0)[1], Vector2f(0.0f, 0.0f));

    // Every field of the composite's own carries the not-animatable flag.
    TypeTree tree;
    test::BuildObjectTypeTree(*MakeLoose<CompositeCollider2D>(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> names;
    // Depth 1 holds the object's direct fields, so flags on nested nodes do not add names.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1 && (row.metaFlags & 0x800000) != 0)
            names.push_back(row.name);
    // The whole list is compared in tree order, so a missing flag, an extra one or a moved field
    // all fail.
    const std::vector<std::string> expected = {"m_UsedByComposite", "m_GeometryType", "m_GenerationType", "m_EdgeRadius",
                                               "m_ColliderPaths",   "m_CompositePaths", "m_VertexDistance"};
    EXPECT_EQ(names, expected);
}

TEST_F(CompositeColliderTest, ShapesComeToRestOnACompositeFloor)
{
    // Both geometry types get the same floor and the same four bodies, so a difference in how
    // chains and pieces support a shape shows up under its own trace.
    for (CompositeGeometryType2D geometry : {kCompositeGeometryOutlines, kCompositeGeometryPolygons})
    {
        SCOPED_TRACE(geometry == kCompositeGeometryOutlines ? "outlines" : "polygons");
        // Three overlapping boxes whose tops are at y = 0, one floor of chains or pieces.
        GameObject* floorObject = MakeGameObject("Floor");
        AddRigidbody(*floorObject, kRigidbodyType2DStatic);
        // The composite is there before its members, so the floor grows with each box added. They
        // span x from -8 to 0, -1 to 6 and 5 to 12, overlapping by 1 each time.
        CompositeCollider2D* floor = Add<CompositeCollider2D>(*floorObject);
        floor->SetGeometryType(geometry);
        AddMemberBox(*floorObject, {8.0f, 1.0f}, {-4.0f, -0.5f});
        AddMemberBox(*floorObject, {7.0f, 1.0f}, {2.5f, -0.5f});
        AddMemberBox(*floorObject, {7.0f, 1.0f}, {8.5f, -0.5f});
        ASSERT_GE(floor->GetShapeCount(), 1);
        // The floor's fixtures carry a skin of this thickness, so shapes come to rest on it and
        // not on y = 0 itself.
        const float floorTop = b2_polygonRadius;

        std::vector<Rigidbody2D*> bodies;
        std::vector<Collider2D*> colliders;
        GameObject* circleObject = MakeGameObject("Circle", Vector3f(-4.0f, 1.5f, 0.0f));
        bodies.push_back(AddRigidbody(*circleObject));
        colliders.push_back(Add<CircleCollider2D>(*circleObject));
        GameObject* capsuleObject = MakeGameObject("Capsule", Vector3f(-0.5f, 2.0f, 0.0f), AboutZ(70.0f));
        bodies.push_back(AddRigidbody(*capsuleObject));
        colliders.push_back(Add<CapsuleCollider2D>(*capsuleObject));
        GameObject* boxObject = MakeGameObject("Box", Vector3f(3.0f, 1.0f, 0.0f), AboutZ(10.0f));
        bodies.push_back(AddRigidbody(*boxObject));
        colliders.push_back(Add<BoxCollider2D>(*boxObject));
        GameObject* concaveObject = MakeGameObject("Concave", Vector3f(7.0f, 2.0f, 0.0f), AboutZ(25.0f));
        bodies.push_back(AddRigidbody(*concaveObject));
        PolygonCollider2D* concave = Add<PolygonCollider2D>(*concaveObject);
        // A U shape with a notch 0.6 wide. It turns inward at both lower corners of the notch, so
        // it must be split into at least two convex pieces.
        concave->SetPath(0, MakePath({{-1, -1}, {1, -1}, {1, 1}, {0.3f, 1}, {0.3f, -0.2f}, {-0.3f, -0.2f}, {-0.3f, 1}, {-1, 1}}));
        ASSERT_GE(concave->GetShapeCount(), 2);
        colliders.push_back(concave);

        // Long enough for all four to fall, settle and go to sleep, which is checked for each body
        // below.
        for (int frame = 0; frame < 500; ++frame)
            RunFrame();
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            SCOPED_TRACE(bodies[i]->GetGameObject().GetName());
            EXPECT_TRUE(bodies[i]->IsSleeping());
            // The minimum is taken over all fixtures, because the concave body has several and any
            // of them may be the one touching the floor.
            float lowest = 1e9f;
            for (const b2Fixture* fixture : colliders[i]->GetFixtures())
                lowest = std::fmin(lowest, test::LowestSkinPoint(*fixture));
            // The skins may sink into each other by up to two slops, and the gap may be no wider
            // than one slop.
            EXPECT_GE(lowest - floorTop, -2.0f * b2_linearSlop) << "penetration";
            EXPECT_LE(lowest - floorTop, b2_linearSlop) << "resting on the floor";
        }
        // The pass clears up after itself, bodies first and the floor last, so the second geometry
        // starts with neither left over from the first.
        for (Rigidbody2D* body : bodies)
            DestroyObjectImmediate(&body->GetGameObject());
        DestroyObjectImmediate(floorObject);
    }
}

TEST_F(CompositeColliderTest, TheOffsetMovesTheMergedOutline)
{
    GameObject* gameObject = MakeGameObject("Composite");
    AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    AddMemberBox(*gameObject, {1.0f, 1.0f}, {0.0f, 0.0f});
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);
    const uint64_t merges = composite->GetMergeCount();
    // A change this small is ignored by the setter, so it costs no merge.
    composite->SetOffset(Vector2f(0.000001f, 0.0f));
    EXPECT_EQ(composite->GetMergeCount(), merges) << "within 1e-5: nothing";
    // Unlike a new vertex distance, a new offset needs a new merge, because the merged outline
    // itself moves: x from -0.5 and 0.5 to 1.5 and 2.5, y to 0.5 and 1.5.
    composite->SetOffset(Vector2f(2.0f, 1.0f));
    EXPECT_EQ(composite->GetMergeCount(), merges + 1);
    ASSERT_EQ(composite->GetPathCount(), 1);
    const Polygon2DPath& outline = composite->GetCompositePaths().GetPath(0);
    EXPECT_EQ(Sorted(std::vector<Vector2f>(outline.begin(), outline.end())),
              Sorted({{1.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 1.5f}, {1.5f, 1.5f}}));
}

// The member starts under the composite's body and ends up under an object without one, so it must
// drop out of the composite and build its own fixture again.
TEST_F(CompositeColliderTest, AMemberReParentedAwayLeavesTheComposite)
{
    GameObject* root = MakeGameObject("Root");
    AddRigidbody(*root, kRigidbodyType2DStatic);
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*root);
    GameObject* child = MakeGameObject("Child", Vector3f(5.0f, 0.0f, 0.0f), Quaternionf::identity(), root->QueryTransform());
    BoxCollider2D* box = AddMemberBox(*child, {1.0f, 1.0f}, {0.0f, 0.0f});
    ASSERT_EQ(composite->GetSubColliders().size(), 1u);
    EXPECT_EQ(box->GetShapeCount(), 0);
    GameObject* elsewhere = MakeGameObject("Elsewhere");
    // The world pose is kept, so it is the change of parent that takes the box out of the
    // composite, not a move.
    child->QueryTransform()->SetParent(elsewhere->QueryTransform(), kSetParentKeepWorldPose);
    // The result is looked at after a whole frame; the test does not expect it directly after
    // SetParent.
    RunFrame();
    EXPECT_TRUE(composite->GetSubColliders().empty());
    EXPECT_EQ(composite->GetShapeCount(), 0);
    EXPECT_EQ(box->GetShapeCount(), 1) << "its own fixture on the ground body";
    EXPECT_EQ(box->GetComposite(), nullptr);
}

// A sprite module of the test: a tiled box is two overlapping quads.
void TwoQuads(const SpriteTilingProperty&, const Vector2f&, const Vector2f&, Polygon2D& output, float)
{
    // The quads cover x from 0 to 2 and from 1 to 3, so they share a strip 1 wide. United they are
    // one rectangle, 3 by 1.
    output.SetPathCount(2);
    output.SetPath(0, MakePath({{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
    output.SetPath(1, MakePath({{1, 0}, {3, 0}, {3, 1}, {1, 1}}));
}

TEST_F(CompositeColliderTest, ATiledBoxHandsItsQuadsOverUnited)
{
    // Lives on the stack, so it must not stay installed after the test; TearDown puts the former
    // interface back.
    SpriteTilingServices services;
    services.GenerateTiledBox = &TwoQuads;
    SetSpriteTilingInterface(&services);
    GameObject* gameObject = MakeGameObject("Composite");
    AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    BoxCollider2D* box = Add<BoxCollider2D>(*gameObject);
    SpriteTilingProperty property;
    // With this draw mode and auto tiling switched on, the box takes its shape from the installed
    // generator in place of its own size.
    property.drawMode = 2;
    box->SetTilingProperty(property);
    box->SetAutoTiling(true);
    box->SetUsedByComposite(true);
    // The flag is set but no composite exists yet, so the box still builds for itself, one fixture
    // for each of the generator's paths.
    EXPECT_EQ(box->GetShapeCount(), 2) << "one quad per tile";
    CompositeCollider2D* composite = Add<CompositeCollider2D>(*gameObject);
    ASSERT_EQ(composite->GetSubColliders().size(), 1u);
    const IntPaths& entry = composite->GetSubColliders()[0].m_ColliderPaths;
    // The two quads arrive as one path: their shared strip is merged before the composite sees
    // them. Scaled by 1e7, the corners of the 3 by 1 rectangle remain.
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(LoopOf(entry[0]), (std::vector<IntXY>{{0, 0}, {30000000, 0}, {30000000, 10000000}, {0, 10000000}}));
}

// A sprite module of the test: the tiled outline of a polygon is two overlapping squares.
void TwoTiles(const SpriteTilingProperty&, SpriteTiledOutlineKind, const Polygon2D&, Polygon2D& output, float)
{
    // The squares overlap in the unit square from (1, 1) to (2, 2), which tells a union from an
    // even-odd result.
    output.SetPathCount(2);
    output.SetPath(0, MakePath({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    output.SetPath(1, MakePath({{1, 1}, {3, 1}, {3, 3}, {1, 3}}));
}

// No composite takes part here: the polygon collider has to unite the tiles by itself before it
// cuts them into convex pieces.
TEST_F(CompositeColliderTest, ATiledPolygonUnitesItsTilesBeforeTheDecomposition)
{
    SpriteTilingServices services;
    services.GenerateTiledPolygon = &TwoTiles;
    SetSpriteTilingInterface(&services);
    GameObject* gameObject = MakeGameObject("Tiled");
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*gameObject);
    SpriteTilingProperty property;
    property.drawMode = 2;
    polygon->SetTilingProperty(property);
    polygon->SetAutoTiling(true);
    // Without active tiling the generator would not be used and the area below would say nothing
    // about the tiles.
    ASSERT_TRUE(polygon->IsTilingActive());
    // Runs the path step again with the tiling in place. Even-odd would leave 4 + 4 - 2 = 6, so
    // the area of 7 also shows which rule was applied.
    polygon->RefreshPaths();
    // Under the odd rule the overlap would be a hole; united it is filled: 4 + 4 - 1.
    EXPECT_NEAR(PiecesArea(*polygon), 7.0, 1e-5);
    // The overlap in the generated paths must not count as a fault of the collider's shape.
    EXPECT_EQ(polygon->GetErrorState(), kColliderErrorNone);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
