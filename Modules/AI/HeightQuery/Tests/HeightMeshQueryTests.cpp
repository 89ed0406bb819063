// The exact ground height under a point: random height meshes with their box trees against a
// float32 NumPy model of the column clip (HeightQuery/Tests/Fixtures/height_mesh_model.py), the
// climb limit with the model's negative control, shared edges, terrain against mesh, the
// smallest cell size, and height meshes that fail their check.
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Tests/Support/ModelText.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kModel = MORIX_AI_HEIGHT_FIXTURES "/height_mesh_model.py";

struct Triangle
{
    Vector3f a, b, c;
};

Vector3f Min3(const Triangle& t)
{
    return Vector3f(std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.y, t.b.y, t.c.y}), std::min({t.a.z, t.b.z, t.c.z}));
}
Vector3f Max3(const Triangle& t)
{
    return Vector3f(std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.y, t.b.y, t.c.y}), std::max({t.a.z, t.b.z, t.c.z}));
}

// The tree the bake writes: median splits on the longer of x and z, leaves of up to four
// triangles in consecutive order, inner nodes holding minus the count of nodes below them.
void BuildTree(std::vector<Triangle>& tris, size_t first, size_t end, std::vector<HeightMeshBVNode>& nodes)
{
    // The range must not be empty, since its first triangle seeds the box. Sorting happens in
    // place, so leaf ranges refer to the order of tris after the whole tree is built.
    HeightMeshBVNode node;
    node.min = Min3(tris[first]);
    node.max = Max3(tris[first]);
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f lo = Min3(tris[i]), hi = Max3(tris[i]);
        node.min = Vector3f(std::min(node.min.x, lo.x), std::min(node.min.y, lo.y), std::min(node.min.z, lo.z));
        node.max = Vector3f(std::max(node.max.x, hi.x), std::max(node.max.y, hi.y), std::max(node.max.z, hi.z));
    }
    // The node is kept by position, not by reference, because the recursive calls push to the same
    // vector and may move its storage. Pushing before the recursion puts the parent ahead of its
    // children.
    const size_t place = nodes.size();
    nodes.push_back(node);
    if (end - first <= 4)
    {
        nodes[place].i = int32_t(first);
        nodes[place].n = int32_t(end - first);
        return;
    }
    // Equal extents choose x. The comparison below uses the sum of the three corners, which sorts
    // like the triangle's centre without a division.
    const int axis = node.max.x - node.min.x >= node.max.z - node.min.z ? 0 : 2;
    std::sort(tris.begin() + long(first), tris.begin() + long(end), [axis](const Triangle& l, const Triangle& r) {
        return l.a[axis] + l.b[axis] + l.c[axis] < r.a[axis] + r.b[axis] + r.c[axis];
    });
    // At least five triangles reach this line, so neither half is empty; five split into two and
    // three.
    const size_t middle = first + (end - first) / 2;
    BuildTree(tris, first, middle, nodes);
    BuildTree(tris, middle, end, nodes);
    // The count is known only once both halves are written. Twelve triangles split 6 + 6 and then
    // 3 + 3 each, making seven nodes: the root gets -(7 - 0 - 1) = -6 and its first child, at
    // place 1 with four nodes written, gets -(4 - 1 - 1) = -2.
    nodes[place].i = -int32_t(nodes.size() - place - 1);
}

// Takes the triangles by value because building the tree reorders them. The list must hold at
// least one triangle.
HeightMeshData MakeMesh(std::vector<Triangle> tris, bool tree)
{
    HeightMeshData mesh;
    std::vector<HeightMeshBVNode> nodes;
    // This has to run before the indices are written: a leaf names triangles by their place in the
    // sorted list, and the loop below stores them in that order. Without a tree, m_Nodes stays
    // empty and the query samples each triangle in turn.
    if (tree)
        BuildTree(tris, 0, tris.size(), nodes);
    Vector3f lo = Min3(tris[0]), hi = Max3(tris[0]);
    for (const Triangle& t : tris)
    {
        // Each corner gets a vertex of its own, even where triangles meet, so the indices simply
        // count up and triangle t uses 3t to 3t + 2.
        for (const Vector3f& v : {t.a, t.b, t.c})
        {
            mesh.m_Indices.push_back(int32_t(mesh.m_Vertices.size()));
            mesh.m_Vertices.push_back(v);
        }
        const Vector3f a = Min3(t), b = Max3(t);
        lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi = Vector3f(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    }
    mesh.m_Nodes.assign(nodes.data(), nodes.data() + nodes.size());
    // The box is stored as its centre and half its size, the two vectors that the soundness check
    // requires to be finite.
    mesh.m_Bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    return mesh;
}

std::string MeshText(const HeightMeshData& mesh, float cellSize, float climb, bool noClimb)
{
    // The model's input starts with one line holding the vertex count, triangle count, cell size
    // and climb, plus an optional word that turns the climb limit off. The vertices and index
    // triples follow, one per line.
    std::string text = "mesh " + std::to_string(mesh.m_Vertices.size()) + " " + std::to_string(mesh.m_Indices.size() / 3) +
                       test::Numbers({cellSize, climb}) + (noClimb ? " noclimb" : "") + "\n";
    for (const Vector3f& v : mesh.m_Vertices)
        text += test::V(v) + "\n";
    for (size_t i = 0; i < mesh.m_Indices.size(); i += 3)
        text += std::to_string(mesh.m_Indices[i]) + " " + std::to_string(mesh.m_Indices[i + 1]) + " " +
                std::to_string(mesh.m_Indices[i + 2]) + "\n";
    return text;
}

struct Answer
{
    bool found;
    float height;
};

std::vector<Answer> ModelHeights(const HeightMeshData& mesh, float cellSize, float climb, const std::vector<Vector3f>& points,
                                 bool noClimb = false)
{
    // The queries follow the mesh in the same text, so one model run answers them all, in order.
    std::string text = MeshText(mesh, cellSize, climb, noClimb) + "queries " + std::to_string(points.size()) + "\n";
    for (const Vector3f& p : points)
        text += test::V(p) + "\n";
    std::vector<Answer> answers;
    // An answer line starting with 1 carries the height from its third character on; another first
    // character means that no ground was found.
    for (const std::string& line : test::ModelLines(kModel, text))
        answers.push_back(line[0] == '1' ? Answer{true, std::strtof(line.c_str() + 2, nullptr)} : Answer{false, 0.0f});
    return answers;
}

// Owns the arrays that a query's entry points into, so the tests declare it before the query and
// it is destroyed after it.
struct Surface
{
    dynamic_array<HeightMeshData> meshes{kMemAI};
    dynamic_array<HeightmapData> heightmaps{kMemDynamicArray};
};

TEST(HeightMeshQuery, RandomMeshesWithTheirTreesAgreeWithTheModel)
{
    // The fixed seed repeats the same meshes and points on each run of a build. The model receives
    // the generated values themselves, so the comparison does not depend on how the standard
    // library's distributions turn random bits into floats.
    std::mt19937 random(457);
    std::uniform_real_distribution<float> place(0.0f, 100.0f), offset(-1.2f, 1.2f), height(0.0f, 6.0f), jitter(-0.3f, 0.3f);
    std::vector<Triangle> tris;
    for (int i = 0; i < 10000; ++i)
    {
        const Vector3f c(place(random), height(random), place(random));
        auto corner = [&] { return Vector3f(c.x + offset(random), c.y + jitter(random), c.z + offset(random)); };
        tris.push_back(Triangle{corner(), corner(), corner()});
    }
    Surface surface;
    surface.meshes.push_back(MakeMesh(tris, true));
    std::vector<Vector3f> points;
    for (int i = 0; i < 5000; ++i)
        points.push_back(Vector3f(place(random), height(random) + 0.5f, place(random)));
    const float cellSize = 0.25f, climb = 0.4f;
    const std::vector<Answer> expected = ModelHeights(surface.meshes[0], cellSize, climb, points);
    ASSERT_EQ(expected.size(), points.size());

    HeightMeshQuery query;
    query.AddSurface(3, surface.meshes, surface.heightmaps, cellSize, climb, "random");
    // The same mesh without its tree samples every triangle: the same answers.
    Surface flat;
    // The stored triangle order differs from that of the tree mesh, which was sorted. The answers
    // must still match, since the highest accepted sample does not depend on the order of
    // sampling.
    flat.meshes.push_back(MakeMesh(tris, false));
    HeightMeshQuery flatQuery;
    flatQuery.AddSurface(3, flat.meshes, flat.heightmaps, cellSize, climb, "flat");
    int found = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        Vector3f p = points[i], q = points[i];
        ASSERT_EQ(query.GetHeight(p), expected[i].found) << i;
        ASSERT_EQ(flatQuery.GetHeight(q), expected[i].found) << i;
        // Without ground the query must leave y alone, so the expected value is then the point's
        // own y. The heights are compared exactly, with no tolerance.
        const float y = expected[i].found ? expected[i].height : points[i].y;
        EXPECT_EQ(p.y, y) << i;
        EXPECT_EQ(q.y, y) << i;
        EXPECT_EQ(p.x, points[i].x);
        found += expected[i].found ? 1 : 0;
    }
    // Both kinds of answer occur.
    EXPECT_GT(found, 500);
    EXPECT_LT(found, 4500);
}

// Makes one half of a level rectangle cut along the diagonal from (x0, z0) to (x1, z1). The upper
// half lies on the side of z1 and the other on the side of x1, so a full rectangle takes both
// calls.
Triangle Flat(float x0, float z0, float x1, float z1, float y, bool upper)
{
    return upper ? Triangle{Vector3f(x0, y, z0), Vector3f(x1, y, z1), Vector3f(x0, y, z1)}
                 : Triangle{Vector3f(x0, y, z0), Vector3f(x1, y, z0), Vector3f(x1, y, z1)};
}

TEST(HeightMeshQuery, TheClimbKeepsTheFloorUnderABalcony)
{
    Surface surface;
    // Four triangles fit into a single leaf whose box spans heights 0 to 3. The box test therefore
    // cannot separate floor from balcony, and the limit on each sample has to do it.
    surface.meshes.push_back(MakeMesh(
        {Flat(0, 0, 4, 4, 0.0f, false), Flat(0, 0, 4, 4, 0.0f, true), Flat(0, 0, 4, 4, 3.0f, false), Flat(0, 0, 4, 4, 3.0f, true)}, true));
    HeightMeshQuery query;
    query.AddSurface(1, surface.meshes, surface.heightmaps, 0.2f, 0.4f, "balcony");
    // The limit is 0.2 + 0.4 = 0.6, so the floor at 0 is accepted and the balcony at 3 is not.
    Vector3f p(2.0f, 0.2f, 1.0f);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(p.y, 0.0f);
    const std::vector<Answer> model = ModelHeights(surface.meshes[0], 0.2f, 0.4f, {Vector3f(2.0f, 0.2f, 1.0f)});
    ASSERT_TRUE(model[0].found);
    EXPECT_EQ(model[0].height, 0.0f);
    // Negative control: without the climb limit the model takes the balcony.
    const std::vector<Answer> control = ModelHeights(surface.meshes[0], 0.2f, 0.4f, {Vector3f(2.0f, 0.2f, 1.0f)}, true);
    ASSERT_TRUE(control[0].found);
    EXPECT_EQ(control[0].height, 3.0f);
    // Standing on the balcony the balcony is the ground.
    Vector3f up(2.0f, 3.1f, 1.0f);
    // The limit is now 3.1 + 0.4 = 3.5: floor and balcony both lie below it, and the higher one
    // wins.
    ASSERT_TRUE(query.GetHeight(up));
    EXPECT_EQ(up.y, 3.0f);
}

TEST(HeightMeshQuery, APointOverASharedEdgeTakesTheHigherTriangleAndTheCellSizeIsAtLeastAThousandth)
{
    Surface surface;
    // Two triangles sharing the edge x = 1, at heights 1 and 2.
    surface.meshes.push_back(MakeMesh({Triangle{Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 1, 2)},
                                       Triangle{Vector3f(1, 2, 0), Vector3f(2, 2, 2), Vector3f(1, 2, 2)}},
                                      false));
    HeightMeshQuery query;
    query.AddSurface(1, surface.meshes, surface.heightmaps, 0.0f, 5.0f, "edge");
    struct Row
    {
        float x;
        bool found;
        float y;
    };
    // Cell size 0 samples with a column of half width 0.001.
    const Row rows[] = {{1.0f, true, 2.0f}, {0.9995f, true, 2.0f}, {0.998f, true, 1.0f}, {1.9505f, true, 2.0f}, {1.953f, false, 0.5f}};
    // At 0.9995 the column reaches 1.0005 and touches the higher triangle; at 0.998 it ends at
    // 0.999 and meets only the lower one. The slanted edge of the higher triangle lies at x = 1 +
    // z / 2, which is 1.9505 at the column's far side z = 1.901. The column at 1.9505 therefore
    // still hits, while the one at 1.953 starts at 1.952 and misses, leaving y at 0.5.
    for (const Row& row : rows)
    {
        Vector3f p(row.x, 0.5f, 1.9f);
        EXPECT_EQ(query.GetHeight(p), row.found) << row.x;
        EXPECT_EQ(p.y, row.y) << row.x;
    }
}

// A terrain under every point at a fixed height while its data object is loaded.
struct FakeTerrain
{
    // Remembers the interface that was installed so that the destructor can put it back, which
    // keeps the fake from reaching other tests.
    FakeTerrain() : previous(GetTerrainInterface())
    {
        // The lambda captures nothing and reads its height from the static s_Height, which a test
        // can change between queries. It ignores the query point and adds the terrain's own y.
        record.SampleHeight = [](Object* terrainData, const Vector3f& position, const Vector3f&, float& h) {
            if (terrainData == nullptr)
                return false;
            h = s_Height + position.y;
            return true;
        };
        SetTerrainInterface(&record);
    }
    ~FakeTerrain() { SetTerrainInterface(previous); }
    const TerrainModuleInterface* previous;
    TerrainModuleInterface record;
    static inline float s_Height = 0.0f;
};

TEST(HeightMeshQuery, TheCloserOfMeshAndTerrainWinsAndTiesGoToTheTerrain)
{
    FakeTerrain terrain;
    // The fake only checks the object for null, so any registered object that can be found by its
    // ID serves as terrain data.
    Object* terrainData = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    Surface surface;
    surface.meshes.push_back(MakeMesh({Flat(0, 0, 4, 4, 0.9f, false), Flat(0, 0, 4, 4, 0.9f, true)}, true));
    surface.heightmaps.push_back(HeightmapData{Vector3f(0, 0, 0), terrainData->GetInstanceID()});
    HeightMeshQuery query;
    query.AddSurface(1, surface.meshes, surface.heightmaps, 0.1f, 0.4f, "both");
    struct Row
    {
        float terrain;
        float expected;
    };
    // The query stands at y = 1: the mesh is 0.1 below.
    const Row rows[] = {{0.95f, 0.95f}, {0.8f, 0.9f}, {0.9f, 0.9f}, {1.2f, 0.9f}};
    // Terrain at 0.95 is 0.05 away and beats the mesh; at 0.8 it is 0.2 away and loses. At 0.9 the
    // two are equal, and 1.2 is refused because it is not below y = 1, which leaves the mesh.
    for (const Row& row : rows)
    {
        FakeTerrain::s_Height = row.terrain;
        Vector3f p(2.0f, 1.0f, 1.0f);
        ASSERT_TRUE(query.GetHeight(p));
        EXPECT_EQ(p.y, row.expected) << row.terrain;
    }
    // A tie: mesh and terrain both 0.1 away, one below and one above is impossible (terrain
    // must be below y), so both below at the same height: the terrain's answer is taken.
    FakeTerrain::s_Height = 0.9f;
    Vector3f tie(2.0f, 1.0f, 1.0f);
    ASSERT_TRUE(query.GetHeight(tie));
    EXPECT_EQ(tie.y, 0.9f);
    // Terrain data that is not loaded contributes nothing.
    const InstanceID gone = terrainData->GetInstanceID();
    // The ID was read while the object still existed. The query looks it up again on each call, so
    // the deletion takes effect without another AddSurface.
    Object::Delete(terrainData);
    surface.heightmaps[0].terrainData = gone;
    // At 0.95 the terrain would win if it still counted, so an answer of 0.9 shows that it no
    // longer does.
    FakeTerrain::s_Height = 0.95f;
    Vector3f p(2.0f, 1.0f, 1.0f);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(p.y, 0.9f);
    // Terrain alone.
    Surface terrainOnly;
    Object* loaded = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    terrainOnly.heightmaps.push_back(HeightmapData{Vector3f(0, 0.5f, 0), loaded->GetInstanceID()});
    HeightMeshQuery terrainQuery;
    terrainQuery.AddSurface(2, terrainOnly.meshes, terrainOnly.heightmaps, 0.1f, 0.4f, "terrain");
    // The fake adds the heightmap's y of 0.5 to this, giving 0.75, which is below the query's y of
    // 1.
    FakeTerrain::s_Height = 0.25f;
    Vector3f q(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(terrainQuery.GetHeight(q));
    EXPECT_EQ(q.y, 0.75f);
    Object::Delete(loaded);
}

TEST(HeightMeshQuery, NoEntriesNoAnswerAndEmptyDataMakesNoEntry)
{
    HeightMeshQuery query;
    Vector3f p(1, 2, 3);
    EXPECT_FALSE(query.GetHeight(p));
    EXPECT_EQ(p, Vector3f(1, 2, 3));
    Surface empty;
    query.AddSurface(4, empty.meshes, empty.heightmaps, 0.1f, 0.4f, "empty");
    EXPECT_FALSE(query.HasSurfaces());
    Surface one;
    one.meshes.push_back(MakeMesh({Flat(0, 0, 4, 4, 1.0f, false)}, false));
    query.AddSurface(4, one.meshes, one.heightmaps, 0.1f, 0.4f, "one");
    query.AddSurface(4, one.meshes, one.heightmaps, 0.1f, 0.4f, "one"); // overwritten, not doubled
    EXPECT_EQ(query.GetSurfaceCount(), 1);
    query.RemoveSurface(4);
    EXPECT_FALSE(query.HasSurfaces());
}

TEST(HeightMeshQuery, AMalformedHeightMeshIsLeftOutAndTheOthersAreUsed)
{
    struct Row
    {
        const char* fault;
        void (*spoil)(HeightMeshData&);
    };
    // The rows rely on the first mesh built below: 12 triangles, 36 vertices and seven nodes.
    // Index 36 is the first past the vertices, the last leaf grows from 9 + 3 to 9 + 4 triangles,
    // and a root skip of 8 passes the end at 7, where a skip of 7 would still be accepted.
    const Row rows[] = {
        {"index past the vertices", [](HeightMeshData& m) { m.m_Indices[1] = int32_t(m.m_Vertices.size()); }},
        {"negative index", [](HeightMeshData& m) { m.m_Indices[0] = -1; }},
        {"partial triangle", [](HeightMeshData& m) { m.m_Indices.pop_back(); }},
        {"leaf past the triangles", [](HeightMeshData& m) { m.m_Nodes.back().n += 1; }},
        {"inner skip past the nodes", [](HeightMeshData& m) { m.m_Nodes[0].i = -int32_t(m.m_Nodes.size()) - 1; }},
        {"smallest skip", [](HeightMeshData& m) { m.m_Nodes[0].i = std::numeric_limits<int32_t>::min(); }},
        {"non-finite bounds", [](HeightMeshData& m) { m.m_Bounds.m_Extent.x = std::numeric_limits<float>::infinity(); }},
        {"non-finite node", [](HeightMeshData& m) { m.m_Nodes[1].max.y = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Row& row : rows)
    {
        Surface surface;
        std::vector<Triangle> tris;
        for (int i = 0; i < 12; ++i)
            tris.push_back(Flat(float(i), 0, float(i + 1), 4, 5.0f, i % 2 == 0));
        surface.meshes.push_back(MakeMesh(tris, true));
        surface.meshes.push_back(MakeMesh({Flat(0, 0, 20, 4, 1.0f, false), Flat(0, 0, 20, 4, 1.0f, true)}, true));
        row.spoil(surface.meshes[0]);
        EXPECT_FALSE(IsHeightMeshSound(surface.meshes[0])) << row.fault;
        EXPECT_TRUE(IsHeightMeshSound(surface.meshes[1])) << row.fault;
        // The capture has to exist before AddSurface, which reports the rejected mesh. Exactly one
        // message is expected, since the second mesh passes the check.
        test::LogCapture capture;
        HeightMeshQuery query;
        query.AddSurface(1, surface.meshes, surface.heightmaps, 0.1f, 10.0f, "Level NavMesh");
        ASSERT_EQ(capture.Messages().size(), 1u) << row.fault;
        EXPECT_NE(capture.Messages()[0].find("'Level NavMesh'"), std::string::npos) << capture.Messages()[0];
        // With a climb of 10 the limit is 12, so the second mesh at height 1 is within reach and
        // gives the answer.
        Vector3f p(2.5f, 2.0f, 1.0f);
        ASSERT_TRUE(query.GetHeight(p)) << row.fault;
        EXPECT_EQ(p.y, 1.0f) << row.fault;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
