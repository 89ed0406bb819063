// The shape module's mesh sources: the element tables of hand-made meshes (sorting, lookup,
// strips, material index, unsupported topologies, damaged indices), placement against the NumPy
// model (Tests/Fixtures/shape_reference.py, "mesh") on random meshes in every mode, the weighted
// and uniform picks against their expected shares (chi-squared at 1 %), material colours, and
// the mesh's messages and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests compare the whole message with this text or search for it, so it has to match the
// module's wording to the letter.
constexpr const char* kZeroAreaWarning = "Particle System is trying to spawn on a mesh with zero surface area";

// The plain data of a test mesh. normals, bytes and floats may stay empty, but a filled one needs
// an entry for each position. subMeshes and topologies run in parallel, one topology for each
// index list.
struct MeshDescription
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> bytes;
    std::vector<ColorRGBA> floats;
    std::vector<std::vector<uint32_t>> subMeshes;
    std::vector<MeshTopology> topologies;
};

// Positions go in first, since the other channels are passed with their count n, and a shorter
// channel would be read past its end. If both colour arrays are filled, the floats are set last.
test::MeshPointer BuildMesh(const MeshDescription& description)
{
    test::MeshPointer mesh = test::MakeMesh();
    const uint32_t n = static_cast<uint32_t>(description.positions.size());
    mesh->SetVertices(description.positions.data(), n);
    if (!description.normals.empty())
        mesh->SetNormals(description.normals.data(), n);
    if (!description.bytes.empty())
        mesh->SetColors32(description.bytes.data(), n);
    if (!description.floats.empty())
        mesh->SetColors(description.floats.data(), n);
    // The sub-meshes have to exist before their indices are set. A failure is reported with EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    mesh->SetSubMeshCount(static_cast<uint32_t>(description.subMeshes.size()), false);
    for (size_t s = 0; s < description.subMeshes.size(); ++s)
        EXPECT_TRUE(mesh->SetIndices(description.subMeshes[s].data(), static_cast<uint32_t>(description.subMeshes[s].size()), static_cast<uint32_t>(s),
                                     description.topologies[s], false, 0));
    mesh->RecalculateBounds();
    return mesh;
}

// The module of the fixture's system set to emit from the mesh asset and resolved.
ShapeModule& UseMesh(test::ModuleTestSystem& fixture, Mesh* mesh, int32_t placement)
{
    // Attaching comes last because it resolves the mesh and builds the element tables from the
    // settings as they are then. Settings that affect the tables have to be made before this call,
    // or be followed by an emission or a new resolve.
    ShapeModule& shape = fixture.Modules().shape;
    shape.type = kShapeMeshAsset;
    shape.placementMode = placement;
    shape.m_Mesh = mesh;
    shape.AttachToSystem(fixture.System());
    return shape;
}

// n particles placed from the origin with white start colours (or the given words), inside one
// emission.
void EmitOn(test::ModuleTestSystem& fixture, size_t n, const std::vector<uint32_t>& colors = {})
{
    fixture.Resize(n);
    ParticleStore& store = fixture.Store();
    // The bound rounds n up to a full group of four (5 becomes 8, and 4 stays 4), so the lanes
    // behind the last particle hold defined values too.
    for (size_t i = 0; i < ((n + 3) & ~size_t(3)); ++i)
    {
        store.Floats(kParticlePositionX)[i] = store.Floats(kParticlePositionY)[i] = store.Floats(kParticlePositionZ)[i] = 0.0f;
        store.Floats(kParticleVelocityX)[i] = store.Floats(kParticleVelocityY)[i] = 0.0f;
        store.Floats(kParticleVelocityZ)[i] = 1.0f;
        // Past the end of the given words the last one is repeated, which covers the filled-up
        // lanes.
        store.Words(kParticleColor)[i] = colors.empty() ? 0xFFFFFFFFu : colors[std::min(i, colors.size() - 1)];
    }
    ShapeModule& shape = fixture.Modules().shape;
    // The three calls form one emission and belong in this order. Changed source settings and a
    // lost mesh are taken up in here, so tests look at the tables after EmitOn returns.
    shape.BeginMeshEmission(Matrix4x4f::Identity());
    shape.PlaceParticles(fixture.State(), store, 0.0f, 0.0f, Matrix3x3f::Identity(), 0, true, n);
    shape.EndMeshEmission();
}

Vector3f PositionAt(test::ModuleTestSystem& fixture, size_t i)
{
    const ParticleStore& store = fixture.Store();
    return Vector3f(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]);
}

// A right triangle with legs a and b in the plane z = height, its corners apart from others'.
void AddRightTriangle(MeshDescription& description, float a, float b, float height)
{
    // The area, which becomes the element's weight, is a x b / 2: legs 1 and 2 give 1, legs 2 and
    // 2 give 2. The triangles go to sub-mesh 0, which the first call creates, and share no
    // vertices, so vertex0 tells them apart.
    const uint32_t first = static_cast<uint32_t>(description.positions.size());
    description.positions.push_back(Vector3f(0.0f, 0.0f, height));
    description.positions.push_back(Vector3f(a, 0.0f, height));
    description.positions.push_back(Vector3f(0.0f, b, height));
    if (description.subMeshes.empty())
    {
        description.subMeshes.emplace_back();
        description.topologies.push_back(kMeshTopologyTriangles);
    }
    description.subMeshes[0].insert(description.subMeshes[0].end(), {first, first + 1, first + 2});
}

// Copies the corners into standard vectors, which can be compared and printed as a whole. Elements
// keep their table order.
std::vector<std::vector<uint32_t>> Corners(const ShapeModule& shape)
{
    std::vector<std::vector<uint32_t>> out;
    for (const MeshElement& element : shape.elements)
        out.push_back({element.vertex0, element.vertex1, element.vertex2});
    return out;
}

// Each entry holds the weight in front of an element and that element's index. A random weight
// starts its search there instead of at the first element.
std::vector<std::pair<float, int32_t>> Lookup(const ShapeModule& shape)
{
    std::vector<std::pair<float, int32_t>> out;
    for (const ElementLookupEntry& entry : shape.elementLookup)
        out.emplace_back(entry.cumulativeWeight, entry.firstElement);
    return out;
}

// The second triangle (area 2) moves in front of the first (area 1), so element 0 starts at vertex
// 3. The total of 3 is shared by two lookup entries at 0 and 1.5. Both lie inside the first
// element's span of 0 to 2, so both point to element 0 with nothing in front of it.
TEST(MeshShape, TwoTrianglesAreSortedLargestFirstWithALookupInsideTheFirst)
{
    MeshDescription description;
    AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
    AddRightTriangle(description, 2.0f, 2.0f, 1.0f);
    test::MeshPointer mesh = BuildMesh(description);
    test::ModuleTestSystem fixture;
    const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
    // These are ASSERT checks because the lines below index into the table.
    ASSERT_EQ(shape.cachedMesh, mesh.get());
    ASSERT_EQ(shape.elements.size(), 2u);
    EXPECT_EQ(shape.elements[0].weight, 2.0f);
    EXPECT_EQ(shape.elements[0].vertex0, 3u);
    EXPECT_EQ(shape.elements[1].weight, 1.0f);
    EXPECT_EQ(shape.elementWeightTotal, 3.0f);
    EXPECT_EQ(shape.verticesPerElement, 3);
    EXPECT_EQ(Lookup(shape), (std::vector<std::pair<float, int32_t>>{{0.0f, 0}, {0.0f, 0}}));
}

// Three areas of 1 put the lookup thresholds at 0, 1 and 2, exactly on the running sums. The entry
// for 1 has to name element 1: an element ends before its upper bound and does not include it.
TEST(MeshShape, ARunningSumEqualToTheThresholdMovesOn)
{
    MeshDescription description;
    for (int t = 0; t < 3; ++t)
        AddRightTriangle(description, 1.0f, 2.0f, static_cast<float>(t));
    test::MeshPointer mesh = BuildMesh(description);
    test::ModuleTestSystem fixture;
    const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementEdge);
    EXPECT_EQ(Lookup(shape), (std::vector<std::pair<float, int32_t>>{{0.0f, 0}, {1.0f, 1}, {2.0f, 2}}));
}

// An index list with the elements it should become. An element has three corner slots, and a line
// repeats its second corner in the last one.
struct StripCase
{
    const char* name;
    MeshTopology topology;
    std::vector<uint32_t> indices;
    int32_t corners;
    std::vector<std::vector<uint32_t>> elements;
};

TEST(MeshShape, StripsConvertWithTheirAlternation)
{
    // In the line strip the pairs are (0, 1), (1, 2), (2, 2) and (2, 3). Odd pairs are swapped, so
    // the second becomes 2, 1 and the fourth 3, 2. The triangle strip swaps its second triangle
    // from 1, 2, 3 to 2, 1, 3, which keeps the winding. The line list drops its fifth index, which
    // has no partner.
    const StripCase cases[] = {
        // The pair (2, 2) is skipped but still counts for the alternation.
        {"line strip", kMeshTopologyLineStrip, {0, 1, 2, 2, 3}, 2, {{0, 1, 1}, {2, 1, 1}, {3, 2, 2}}},
        {"triangle strip", kMeshTopologyTriangleStrip, {0, 1, 2, 3}, 3, {{0, 1, 2}, {2, 1, 3}}},
        {"line list", kMeshTopologyLines, {0, 1, 2, 3, 3}, 2, {{0, 1, 1}, {2, 3, 3}}},
    };
    for (const StripCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        MeshDescription description;
        // Lengths and areas that differ, so the largest-first order is known: vertex i at
        // (i^2, i, 0).
        for (int i = 0; i < 4; ++i)
            description.positions.push_back(Vector3f(static_cast<float>(i * i), static_cast<float>(i), 0.0f));
        description.subMeshes.push_back(row.indices);
        description.topologies.push_back(row.topology);
        test::MeshPointer mesh = BuildMesh(description);
        test::ModuleTestSystem fixture;
        const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
        std::vector<std::vector<uint32_t>> got = Corners(shape);
        std::vector<std::vector<uint32_t>> want = row.elements;
        // Both sides are sorted so that the comparison is about the corners alone. The order by
        // weight is checked separately below.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(shape.verticesPerElement, row.corners);
        for (size_t e = 1; e < shape.elements.size(); ++e)
            EXPECT_GE(shape.elements[e - 1].weight, shape.elements[e].weight);
    }
}

TEST(MeshShape, TheMaterialIndexUsesOneSubMesh)
{
    MeshDescription description;
    // Sub-mesh s has legs 1 + s and 1, so the areas are 0.5, 1 and 1.5, and its corners start at
    // vertex 3 x s. Either number shows which sub-mesh was used.
    for (int s = 0; s < 3; ++s)
    {
        const uint32_t first = static_cast<uint32_t>(description.positions.size());
        description.positions.push_back(Vector3f(0.0f, 0.0f, static_cast<float>(s)));
        description.positions.push_back(Vector3f(1.0f + static_cast<float>(s), 0.0f, static_cast<float>(s)));
        description.positions.push_back(Vector3f(0.0f, 1.0f, static_cast<float>(s)));
        description.subMeshes.push_back({first, first + 1, first + 2});
        description.topologies.push_back(kMeshTopologyTriangles);
    }
    test::MeshPointer mesh = BuildMesh(description);
    test::ModuleTestSystem fixture;
    ShapeModule& shape = fixture.Modules().shape;
    // Set before UseMesh, because the tables are built there from these two settings.
    shape.m_UseMeshMaterialIndex = true;
    shape.m_MeshMaterialIndex = 1;
    UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
    ASSERT_EQ(shape.elements.size(), 1u);
    EXPECT_EQ(shape.elements[0].vertex0, 3u);
    // The colour table holds an entry for the chosen sub-mesh alone, so the element's colour index
    // is 0 and not the sub-mesh number 1.
    EXPECT_EQ(shape.elements[0].colorIndex, 0);
    EXPECT_EQ(shape.subMeshColors.size(), 1u);
    EXPECT_EQ(shape.elementWeightTotal, 1.0f);
    // Past the last sub-mesh the index clamps to it.
    shape.m_MeshMaterialIndex = 7;
    // Resolving writes the limited index back into the setting: 7 becomes 2, and the element then
    // starts at vertex 6.
    shape.ResolveMeshSource();
    EXPECT_EQ(shape.m_MeshMaterialIndex, 2);
    ASSERT_EQ(shape.elements.size(), 1u);
    EXPECT_EQ(shape.elements[0].vertex0, 6u);
}

TEST(MeshShape, UnsupportedTopologiesDropTheSourceAndWarnAtEveryEmission)
{
    for (const MeshTopology topology : {kMeshTopologyQuads, kMeshTopologyPoints})
    {
        SCOPED_TRACE(static_cast<int>(topology));
        MeshDescription description;
        AddRightTriangle(description, 1.0f, 1.0f, 0.0f);
        description.positions.push_back(Vector3f(1.0f, 1.0f, 0.0f));
        // Sub-mesh 0 is still a valid triangle. One sub-mesh of an unsupported topology is enough
        // to drop the whole source, so the elements and colours end up empty.
        description.subMeshes.push_back({0, 1, 3, 2});
        description.topologies.push_back(topology);
        test::MeshPointer mesh = BuildMesh(description);
        test::ModuleTestSystem fixture;
        const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
        EXPECT_EQ(shape.cachedMesh, nullptr);
        EXPECT_TRUE(shape.elements.empty());
        EXPECT_TRUE(shape.subMeshColors.empty());
        // Capturing starts after the mesh was resolved, so the count covers the emissions alone.
        test::LogCapture log;
        EmitOn(fixture, 4);
        EmitOn(fixture, 4);
        int warnings = 0;
        // The system's instance ID is compared too, so the message has to point to the system that
        // could not emit.
        for (const test::CapturedRecord& record : log.Records())
            warnings += record.message == kZeroAreaWarning && record.instanceID == fixture.System().GetInstanceID() ? 1 : 0;
        EXPECT_EQ(warnings, 2);
        // Nothing was placed: the particles stay at the origin going along z.
        EXPECT_EQ(PositionAt(fixture, 0), Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(fixture.Store().Floats(kParticleVelocityZ)[0], 1.0f);
    }
}

TEST(MeshShape, VertexPlacementNeverWarns)
{
    MeshDescription description;
    // Three points on a line make a triangle of zero area, while its vertices are still good
    // places for particles. Vertex placement picks uniformly and does not need the weights.
    description.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    description.subMeshes.push_back({0, 1, 2});
    description.topologies.push_back(kMeshTopologyTriangles);
    test::MeshPointer mesh = BuildMesh(description);
    test::ModuleTestSystem fixture;
    UseMesh(fixture, mesh.get(), kMeshPlacementVertex);
    test::LogCapture log;
    EmitOn(fixture, 8);
    EXPECT_FALSE(log.Contains(kZeroAreaWarning));
    // A collinear triangle has zero area: edge placement warns.
    fixture.Modules().shape.placementMode = kMeshPlacementEdge;
    EmitOn(fixture, 8);
    EXPECT_TRUE(log.Contains(kZeroAreaWarning));
}

TEST(MeshShape, IndexSettingsRebuildAtTheNextEmissionButThePlacementModeDoesNot)
{
    MeshDescription description;
    AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
    description.subMeshes.push_back({0, 1, 2});
    description.topologies.push_back(kMeshTopologyTriangles);
    description.positions.push_back(Vector3f(4.0f, 0.0f, 0.0f));
    // The second sub-mesh is rewritten now that vertex 3 exists. Its corner 3 is what later tells
    // its element from that of the first sub-mesh.
    description.subMeshes[1] = {0, 3, 2};
    test::MeshPointer mesh = BuildMesh(description);
    test::ModuleTestSystem fixture;
    ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementVertex);
    EXPECT_EQ(shape.elements.size(), 2u);
    // The first emission takes the settings it was resolved with.
    EmitOn(fixture, 4);
    // Uniform vertex picks need no weights, so no lookup is built in this mode.
    EXPECT_TRUE(shape.elementLookup.empty());
    // Vertex to Triangle: the lookup stays as it was (empty), and placement still works from
    // element 0.
    shape.placementMode = kMeshPlacementTriangle;
    EmitOn(fixture, 4);
    EXPECT_TRUE(shape.elementLookup.empty());
    EXPECT_EQ(shape.elements.size(), 2u);
    // The material index is a source setting: the next emission rebuilds.
    shape.m_UseMeshMaterialIndex = true;
    shape.m_MeshMaterialIndex = 1;
    EmitOn(fixture, 4);
    ASSERT_EQ(shape.elements.size(), 1u);
    // The rebuilt table holds sub-mesh 1 alone, whose second corner is vertex 3. The lookup
    // appears now because the mode at the time of this rebuild is Triangle.
    EXPECT_EQ(shape.elements[0].vertex1, 3u);
    EXPECT_EQ(shape.elementLookup.size(), 1u);
}

TEST(MeshShape, ModifyingTheMeshRebuildsAndDestroyingItForgetsIt)
{
    MeshDescription description;
    AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
    test::MeshPointer mesh = BuildMesh(description);
    test::ModuleTestSystem fixture;
    ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
    // The shape's link is a node in the mesh's list of users, and through it the mesh reaches the
    // shape when it changes or is destroyed.
    ASSERT_EQ(shape.meshUserLink.mesh, mesh.get());
    EXPECT_EQ(mesh->GetFirstUser(), &shape.meshUserLink);
    const std::vector<Vector3f> bigger = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0)};
    // The tables follow at once, without an emission in between: the area goes from 1 to 4 x 4 / 2
    // = 8.
    mesh->SetVertices(bigger.data(), 3);
    ASSERT_EQ(shape.elements.size(), 1u);
    EXPECT_EQ(shape.elementWeightTotal, 8.0f);

    // The notice has to clear the cached pointer and unhook the link, or both would lead into
    // freed memory.
    mesh.reset();
    EXPECT_EQ(shape.cachedMesh, nullptr);
    EXPECT_EQ(shape.meshUserLink.mesh, nullptr);
    EXPECT_EQ(shape.meshUserLink.next, nullptr);
    EXPECT_EQ(shape.meshUserLink.previous, nullptr);
    // The next emission resolves again and finds nothing.
    EmitOn(fixture, 4);
    EXPECT_EQ(shape.cachedMesh, nullptr);
    EXPECT_TRUE(shape.elements.empty());
    EXPECT_EQ(PositionAt(fixture, 0), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(MeshShape, DamagedMeshesPlaceOnlyWhatTheyHold)
{
    // An index past the vertex count makes no element; the others stay.
    {
        MeshDescription description;
        AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
        test::MeshPointer mesh = BuildMesh(description);
        // The mesh has 3 vertices, so index 9 is out of range. The flag turns off the range check
        // that would otherwise refuse these indices, and the table build has to check them itself.
        const uint32_t damaged[] = {0, 1, 2, 0, 1, 9};
        ASSERT_TRUE(mesh->SetSubMeshIndices(damaged, 6, 0, kMeshTopologyTriangles, kMeshIndicesNoRangeCheck, 0));
        test::ModuleTestSystem fixture;
        const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
        ASSERT_EQ(shape.elements.size(), 1u);
        EXPECT_EQ(shape.elementWeightTotal, 1.0f);
        EmitOn(fixture, 64);
        for (size_t i = 0; i < 64; ++i)
        {
            // With legs 1 and 2 the inside of the triangle is x + y / 2 <= 1. The extra 0.0001
            // allows for rounding on the long side.
            const Vector3f p = PositionAt(fixture, i);
            EXPECT_TRUE(p.x >= 0.0f && p.y >= 0.0f && p.x + p.y * 0.5f <= 1.0001f) << i;
        }
    }
    // A sub-mesh whose range runs past the index bytes drops the source.
    {
        MeshDescription description;
        AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
        test::MeshPointer mesh = BuildMesh(description);
        // Changes the count in the shared data directly while the index data still holds three
        // indices, so no setter can refuse the value.
        mesh->GetSharedDataForWrite().subMeshes[0].indexCount = 300;
        test::ModuleTestSystem fixture;
        const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementTriangle);
        EXPECT_EQ(shape.cachedMesh, nullptr);
        EXPECT_TRUE(shape.elements.empty());
    }
    // Without positions there is nothing to build from.
    {
        MeshDescription description;
        AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
        // The normals leave the mesh one vertex channel when the positions are removed.
        description.normals.assign(3, Vector3f(0, 0, 1));
        test::MeshPointer mesh = BuildMesh(description);
        mesh->RemoveChannel(kShaderChannelVertex);
        test::ModuleTestSystem fixture;
        const ShapeModule& shape = UseMesh(fixture, mesh.get(), kMeshPlacementVertex);
        EXPECT_EQ(shape.cachedMesh, nullptr);
        EmitOn(fixture, 4);
        EXPECT_EQ(PositionAt(fixture, 0), Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// Pearson's statistic of observed counts against expected shares.
double ChiSquared(const std::vector<int>& observed, const std::vector<double>& shares, int total)
{
    // The shares have to match the observed counts in number and be above zero, since each term is
    // divided by its expected count. For 100000 particles and a share of 1/7 that count is about
    // 14285.7.
    double chi = 0.0;
    for (size_t b = 0; b < observed.size(); ++b)
    {
        const double expected = shares[b] * total;
        chi += (observed[b] - expected) * (observed[b] - expected) / expected;
    }
    return chi;
}

TEST(MeshShape, TrianglesAreChosenByAreaAndVerticesUniformly)
{
    // Areas 1, 2 and 4, each triangle in its own plane z = t.
    MeshDescription description;
    AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
    AddRightTriangle(description, 2.0f, 2.0f, 1.0f);
    AddRightTriangle(description, 2.0f, 4.0f, 2.0f);
    test::MeshPointer mesh = BuildMesh(description);
    constexpr int kCount = 100000;
    // The 1 % critical value of chi-squared with 2 degrees of freedom.
    constexpr double kChi2At1Percent = 9.21;
    struct ModeCase
    {
        int32_t mode;
        std::vector<double> shares;
    };
    // In Vertex mode the areas do not matter: each plane holds three of the nine vertices, hence a
    // third for each.
    const ModeCase cases[] = {{kMeshPlacementTriangle, {1.0 / 7.0, 2.0 / 7.0, 4.0 / 7.0}}, {kMeshPlacementVertex, {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}}};
    for (const ModeCase& row : cases)
    {
        SCOPED_TRACE(row.mode);
        test::ModuleTestSystem fixture;
        ShapeModule& shape = UseMesh(fixture, mesh.get(), row.mode);
        // Even a correct pick would exceed the 1 % value about once in a hundred seeds. Fixed
        // seeds make the result repeat from run to run.
        shape.ResetRandom(341u + static_cast<uint32_t>(row.mode));
        EmitOn(fixture, kCount);
        std::vector<int> counts(3, 0);
        for (size_t i = 0; i < static_cast<size_t>(kCount); ++i)
        {
            const float z = PositionAt(fixture, i).z;
            // Each triangle lies in its own plane, so the rounded z names the triangle a particle
            // was placed on. The range check stands before the use as an index.
            const int plane = static_cast<int>(std::lround(z));
            ASSERT_TRUE(plane >= 0 && plane < 3 && std::fabs(z - static_cast<float>(plane)) < 1e-6f) << z;
            ++counts[static_cast<size_t>(plane)];
        }
        // Three counts with a fixed sum leave two degrees of freedom, which is what the critical
        // value is for.
        EXPECT_LT(ChiSquared(counts, row.shares, kCount), kChi2At1Percent) << counts[0] << " " << counts[1] << " " << counts[2];
    }
}

TEST(MeshShape, MaterialColoursComeFromTheRenderersMaterials)
{
    MeshDescription description;
    AddRightTriangle(description, 1.0f, 2.0f, 0.0f);
    // The three sub-meshes use the same three vertices, so they differ in their material alone.
    description.subMeshes.push_back({0, 2, 1});
    description.topologies.push_back(kMeshTopologyTriangles);
    description.subMeshes.push_back({0, 1, 2});
    description.topologies.push_back(kMeshTopologyTriangles);
    test::MeshPointer mesh = BuildMesh(description);
    GameObject* object = CreateGameObject("MeshSource", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    ASSERT_NE(object, nullptr);
    object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
    Material* color = Material::CreateWithShader(nullptr, kHideFlagNone);
    Material* tint = Material::CreateWithShader(nullptr, kHideFlagNone);
    // Channels are limited to 0 to 1 before they become bytes: 1.5 gives 255 and -1 gives 0.
    // Rounding is to the nearest, so 0.5 x 255 = 127.5 gives 128. The second material shows that
    // _TintColor is accepted as well.
    color->SetColor(FastPropertyName("_Color"), ColorRGBA(1.5f, 0.5f, -1.0f, 1.0f));
    tint->SetColor(FastPropertyName("_TintColor"), ColorRGBA(0.0f, 0.2f, 1.0f, 0.5f));
    // Two materials for three sub-meshes: the third is white.
    renderer.SetMaterialCount(2);
    renderer.SetMaterialID(0, color->GetInstanceID());
    renderer.SetMaterialID(1, tint->GetInstanceID());
    {
        // The fixture lives in its own block, so the system lets go of the renderer before the
        // object and the materials are destroyed below.
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.type = kShapeMeshRendererSource;
        shape.placementMode = kMeshPlacementTriangle;
        shape.m_MeshRenderer = &renderer;
        shape.AttachToSystem(fixture.System());
        ASSERT_EQ(shape.cachedMesh, mesh.get());
        // There is one entry for each sub-mesh, not for each material.
        ASSERT_EQ(shape.subMeshColors.size(), 3u);
        EXPECT_EQ(shape.subMeshColors[0], ColorRGBA32(255, 128, 0, 255));
        EXPECT_EQ(shape.subMeshColors[1], ColorRGBA32(0, 51, 255, 128));
        EXPECT_EQ(shape.subMeshColors[2], ColorRGBA32(255, 255, 255, 255));
        // Particles of a mesh without vertex colours take their sub-mesh's colour times
        // their own: white start colours become the sub-mesh colours.
        EmitOn(fixture, 32);
        for (size_t i = 0; i < 32; ++i)
        {
            const uint32_t word = fixture.Store().Words(kParticleColor)[i];
            // Which sub-mesh a particle lands on depends on the draws, so any of the three colours
            // is accepted. White is that of the third sub-mesh.
            EXPECT_TRUE(word == shape.subMeshColors[0].GetPackedLittleEndian() || word == shape.subMeshColors[1].GetPackedLittleEndian() ||
                        word == 0xFFFFFFFFu)
                << std::hex << word;
        }
        // Mesh colours off: every entry white.
        shape.m_UseMeshColors = false;
        // Called directly because no emission follows that would take up the changed setting.
        shape.BuildMeshElements();
        EXPECT_EQ(shape.subMeshColors[0], ColorRGBA32(255, 255, 255, 255));
    }
    DestroyGameObjectHierarchy(*object);
    Object::Delete(color);
    Object::Delete(tint);
}

// The vectors' components, each after a space.
std::string Numbers(const std::vector<Vector3f>& vectors)
{
    std::string text;
    for (const Vector3f& v : vectors)
        text += " " + test::FloatText(v.x) + " " + test::FloatText(v.y) + " " + test::FloatText(v.z);
    return text;
}

// The vertices of a skinned source in its current pose: two bones, the second turned 90 degrees
// about z at (2, 0, 0), and one blend-shape channel of two frames at a weight. Vertex placement
// must land every particle on one of them, with its skinned normal as direction, and reach all.
TEST(MeshShape, SkinnedSourcesPlaceOnTheCurrentPose)
{
    const Vector3f positions[4] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.5f, 0.0f), Vector3f(2.0f, -0.5f, 0.0f), Vector3f(3.0f, 0.25f, 0.0f)};
    const Vector3f normals[4] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.6f, 0.0f, 0.8f)};
    const Vector3f frame0[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0.5f)};
    const Vector3f frame1[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(0.5f, 0, 0), Vector3f(0, 0, -1)};
    // Vertices 0 and 1 follow the first bone, vertex 2 is split evenly between the two, and vertex
    // 3 follows the second, so unskinned, blended and fully turned vertices all occur.
    const float weights[4][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}};
    const int32_t bones[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    // The frames stand at weights 1 and 2, so 0.3 lies before the first frame and 1.5 between the
    // two.
    for (const float blend : {0.3f, 1.5f})
    {
        SCOPED_TRACE(blend);
        test::MeshPointer mesh = test::MakeMesh();
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetSubMeshCount(1, false);
        const uint32_t indices[6] = {0, 1, 2, 1, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
        Matrix4x4f bindPoses[2];
        bindPoses[0].SetIdentity();
        // Undoes the second bone's place in the rest pose. Leaving the blend shape out, vertex 3
        // goes from (3, 0.25, 0) to (1, 0.25, 0), is turned to (-0.25, 1, 0) and moved by 2 to
        // (1.75, 1, 0). Its normal (0.6, 0, 0.8) becomes (0, 0.6, 0.8).
        bindPoses[1].SetTranslate(Vector3f(-2.0f, 0.0f, 0.0f));
        mesh->SetBindposes(bindPoses, 2);
        BoneWeights4 skin[4];
        for (int v = 0; v < 4; ++v)
        {
            skin[v].weight[0] = weights[v][0];
            skin[v].weight[1] = weights[v][1];
            skin[v].boneIndex[0] = bones[v][0];
            skin[v].boneIndex[1] = bones[v][1];
        }
        ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
        ASSERT_EQ(mesh->AddBlendShapeFrame("shape", 1.0f, frame0, 4, nullptr, 0, nullptr, 0), kBlendShapeEditDone);
        ASSERT_EQ(mesh->AddBlendShapeFrame("shape", 2.0f, frame1, 4, nullptr, 0, nullptr, 0), kBlendShapeEditDone);

        GameObject* root = CreateGameObject("SkinnedSource", "Transform", "SkinnedMeshRenderer", nullptr);
        GameObject* bone0 = CreateGameObject("Bone0", "Transform", nullptr);
        GameObject* bone1 = CreateGameObject("Bone1", "Transform", nullptr);
        ASSERT_TRUE(root != nullptr && bone0 != nullptr && bone1 != nullptr);
        bone1->QueryTransform()->SetLocalPositionRotationScale(Vector3f(2.0f, 0.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.57079637f),
                                                               Vector3f(1, 1, 1));
        SkinnedMeshRenderer& renderer = *root->QueryComponent<SkinnedMeshRenderer>();
        renderer.SetQuality(4);
        dynamic_array<PPtr<Transform>> list(kMemTempAlloc);
        list.push_back(PPtr<Transform>(bone0->QueryTransform()));
        list.push_back(PPtr<Transform>(bone1->QueryTransform()));
        renderer.SetMeshAndBones(mesh.get(), list);
        renderer.SetBlendShapeWeight(0, blend);

        // The model knows the pose only from this text, so the bone lines have to change together
        // with the bind poses and the transform of Bone1 above.
        std::string input = "bone 0 0 0 0 0 0 0\nbone 2 0 0 90 2 0 0\n";
        for (int v = 0; v < 4; ++v)
            input += "vertex " + test::FloatText(positions[v].x) + " " + test::FloatText(positions[v].y) + " " + test::FloatText(positions[v].z) +
                     " " + test::FloatText(normals[v].x) + " " + test::FloatText(normals[v].y) + " " + test::FloatText(normals[v].z) + " " +
                     test::FloatText(weights[v][0]) + " " + std::to_string(bones[v][0]) + " " + test::FloatText(weights[v][1]) + " " +
                     std::to_string(bones[v][1]) + "\n";
        // A frame line holds the frame's weight followed by its four position deltas, 12 numbers.
        for (const auto& [full, deltas] : {std::pair<float, const Vector3f*>{1.0f, frame0}, std::pair<float, const Vector3f*>{2.0f, frame1}})
            input += "frame " + test::FloatText(full) + Numbers(std::vector<Vector3f>(deltas, deltas + 4)) + "\n";
        input += "weight " + test::FloatText(blend) + "\n";
        const std::vector<std::vector<double>> expected = test::RunModuleModel("shape_reference.py", "skin", input);
        ASSERT_EQ(expected.size(), 4u);

        {
            // The block ends the fixture before the renderer and the bones it reads from are
            // destroyed.
            test::ModuleTestSystem fixture;
            ShapeModule& shape = fixture.Modules().shape;
            shape.type = kShapeSkinnedMeshRendererSource;
            shape.placementMode = kMeshPlacementVertex;
            shape.m_SkinnedMeshRenderer = &renderer;
            shape.AttachToSystem(fixture.System());
            ASSERT_EQ(shape.cachedMesh, mesh.get());
            constexpr size_t kCount = 200;
            EmitOn(fixture, kCount);
            // With 200 uniform picks the chance of missing a given vertex is 0.75 to the power of
            // 200, about 1e-25, so an unreached vertex points to the pick and not to bad luck.
            bool reached[4] = {false, false, false, false};
            const ParticleStore& store = fixture.Store();
            for (size_t i = 0; i < kCount; ++i)
            {
                const Vector3f p = PositionAt(fixture, i);
                const Vector3f d(store.Floats(kParticleVelocityX)[i], store.Floats(kParticleVelocityY)[i], store.Floats(kParticleVelocityZ)[i]);
                // Particles do not tell which vertex they took, so it is found by position. This
                // needs the four posed vertices to lie further apart than the tolerance, or the
                // normal of the wrong one would be compared.
                int found = -1;
                for (int v = 0; v < 4; ++v)
                {
                    const std::vector<double>& want = expected[static_cast<size_t>(v)];
                    if (std::fabs(p.x - want[0]) < 1e-5 && std::fabs(p.y - want[1]) < 1e-5 && std::fabs(p.z - want[2]) < 1e-5)
                        found = v;
                }
                ASSERT_GE(found, 0) << "particle " << i << " at " << p.x << " " << p.y << " " << p.z;
                const std::vector<double>& want = expected[static_cast<size_t>(found)];
                EXPECT_NEAR(d.x, want[3], 1e-5);
                EXPECT_NEAR(d.y, want[4], 1e-5);
                EXPECT_NEAR(d.z, want[5], 1e-5);
                reached[found] = true;
            }
            EXPECT_TRUE(reached[0] && reached[1] && reached[2] && reached[3]);
        }
        // The bones were created without a parent, so destroying the renderer's object does not
        // take them along.
        DestroyGameObjectHierarchy(*root);
        DestroyGameObjectHierarchy(*bone0);
        DestroyGameObjectHierarchy(*bone1);
    }
}

// Sixteen systems emitting from one mesh in jobs on eight workers while the main thread
// rewrites the mesh every frame with the jobs running: each mesh notice waits for the
// system's job before the tables change, so new particles always start on a whole table.
TEST(MeshShapeFrame, SixteenSystemsEmitFromAMeshEditedEveryFrame)
{
    test::ParticleTestScene scene(8);
    MeshDescription description;
    // Forty triangles of areas 0.5, 1 and 1.5, all in the plane z = 0, so the z of a new particle
    // depends on the frame alone and not on the triangle.
    for (int t = 0; t < 40; ++t)
        AddRightTriangle(description, 1.0f + static_cast<float>(t % 3), 1.0f, 0.0f);
    // Declared after the scene, so at the end of the test the mesh is destroyed first, while the
    // systems still exist and can be told.
    test::MeshPointer mesh = BuildMesh(description);
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 16; ++s)
    {
        ParticleSystem& system = scene.AddSystem("OnMesh", 341u + static_cast<uint32_t>(s));
        ShapeModule& shape = system.GetModules().shape;
        shape.type = kShapeMeshAsset;
        shape.placementMode = s % 2 == 0 ? kMeshPlacementTriangle : kMeshPlacementEdge;
        shape.m_Mesh = mesh.get();
        shape.AttachToSystem(system);
        // Without a start speed the particles stay where they were placed, so their z still shows
        // the plane of their birth at the end.
        system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        // 400 a second over a frame of 0.05 s is about 20 new particles for each system and frame.
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 400.0f);
        system.Play(false);
        systems.push_back(&system);
    }
    std::vector<Vector3f> positions = description.positions;
    for (int frame = 0; frame < 12; ++frame)
    {
        scene.time.Advance(0.05);
        // The jobs are started here and finished only after the vertices were rewritten. With the
        // rewrite outside the two calls, the test would no longer cover edits under running jobs.
        GetParticleSystemManager().ScheduleFrameUpdate();
        // The triangles grow by a frame's step in z, under the running jobs.
        for (Vector3f& p : positions)
            p.z = static_cast<float>(frame + 1);
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        GetParticleSystemManager().FinishFrameUpdate();
    }
    for (ParticleSystem* system : systems)
    {
        const ParticleStore& store = system->GetParticles();
        EXPECT_GT(store.GetCount(), 0u);
        // The edits rebuild the tables but must not drop the mesh as a source.
        EXPECT_EQ(system->GetModules().shape.cachedMesh, mesh.get());
        // Every particle started on one of the meshes' planes z = 0 .. 12.
        for (size_t i = 0; i < store.GetCount(); ++i)
        {
            const float z = store.Floats(kParticlePositionZ)[i];
            EXPECT_NEAR(z, std::round(z), 1e-5f) << i;
        }
        system->Stop(kParticleStopEmittingAndClear);
    }
    scene.Frame(0.05);
}

// One random mesh: positions in a box, unit-ish normals, colours of the kind.
struct ModelMesh
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    // At most one of the two colour arrays is filled, depending on the colour kind. normals may be
    // empty too.
    std::vector<ColorRGBA32> bytes;
    std::vector<ColorRGBA> floats;
    std::vector<uint32_t> indices;
};

// Which colour channel a model mesh has: none, bytes or floats (the model's colour kinds 0 to 2).
enum ModelColors : int
{
    kModelNoColors = 0,
    kModelByteColors = 1,
    kModelFloatColors = 2,
};

// Three draws, one a statement, so every compiler makes the same vector.
template<class Distribution>
Vector3f DrawVector(std::mt19937& random, Distribution& distribution)
{
    const float x = distribution(random);
    const float y = distribution(random);
    const float z = distribution(random);
    return Vector3f(x, y, z);
}

// The draws are taken vertex by vertex and then element by element. A channel that is left out
// takes no draws, so switching one on or off changes all numbers after it, in later meshes as
// well.
ModelMesh RandomMesh(std::mt19937& random, int elements, MeshTopology topology, ModelColors colors, bool withNormals)
{
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    // Reaches below 0 and above 1 on purpose, so that float colours also meet the limits of the
    // byte range.
    std::uniform_real_distribution<float> channel(-0.2f, 1.2f);
    ModelMesh mesh;
    // A strip of n triangles needs n + 2 vertices. The lower limit of 3 leaves enough vertices for
    // three different corners.
    const int vertices = std::max(3, elements + 2);
    for (int v = 0; v < vertices; ++v)
    {
        mesh.positions.push_back(DrawVector(random, coordinate));
        if (withNormals)
            mesh.normals.push_back(DrawVector(random, coordinate));
        if (colors == kModelByteColors)
        {
            const uint8_t r = static_cast<uint8_t>(byte(random));
            const uint8_t g = static_cast<uint8_t>(byte(random));
            const uint8_t b = static_cast<uint8_t>(byte(random));
            const uint8_t a = static_cast<uint8_t>(byte(random));
            mesh.bytes.push_back(ColorRGBA32(r, g, b, a));
        }
        if (colors == kModelFloatColors)
        {
            const Vector3f rgb = DrawVector(random, channel);
            const float a = channel(random);
            mesh.floats.push_back(ColorRGBA(rgb.x, rgb.y, rgb.z, a));
        }
    }
    // Distinct corners per element: no zero weights, whose order among themselves is free.
    std::uniform_int_distribution<uint32_t> vertex(0, static_cast<uint32_t>(vertices - 1));
    if (topology == kMeshTopologyTriangleStrip)
    {
        // The strip takes the vertices in their order, each one once, so no triangle repeats a
        // corner.
        for (int i = 0; i < elements + 2; ++i)
            mesh.indices.push_back(static_cast<uint32_t>(i));
        return mesh;
    }
    const int perElement = topology == kMeshTopologyTriangles ? 3 : 2;
    for (int e = 0; e < elements; ++e)
    {
        uint32_t corners[3];
        for (int k = 0; k < perElement; ++k)
        {
            bool repeated = true;
            // Draws again until the corner differs from the earlier ones. The loop comes to an end
            // because there are at least three vertices and at most two corners to avoid.
            while (repeated)
            {
                corners[k] = vertex(random);
                repeated = false;
                for (int j = 0; j < k; ++j)
                    repeated = repeated || corners[j] == corners[k];
            }
            mesh.indices.push_back(corners[k]);
        }
    }
    return mesh;
}

// One comparison case, written to the model as text and then applied to a shape module. start
// holds one packed colour word per particle, the colour it has before the mesh colour is applied.
struct ModelCase
{
    uint32_t seed;
    int count;
    int32_t mode;
    float offset;
    bool useColors;
    int colorKind;
    MeshTopology topology;
    float randomDirection;
    float spherical;
    float randomPosition;
    ModelMesh mesh;
    std::vector<uint32_t> start;
};

TEST(MeshShape, PlacementFollowsTheNumPyModel)
{
    std::mt19937 random(341);
    std::vector<ModelCase> cases;
    const MeshTopology topologies[] = {kMeshTopologyTriangles, kMeshTopologyLines, kMeshTopologyTriangleStrip};
    uint32_t seed = 900;
    // 3 placement modes, 3 topologies and 3 colour kinds give 27 cases. The remaining settings
    // come from remainders of the seed, so they vary across the combinations without multiplying
    // them.
    for (int32_t mode = 0; mode < 3; ++mode)
        for (const MeshTopology topology : topologies)
            for (int colorKind = 0; colorKind < 3; ++colorKind)
            {
                ModelCase row;
                // The counter has moved on when the lines below use it. The first case has seed
                // 900, but its settings come from 901: mesh colours on, an amount of 0.5 and
                // normals present.
                row.seed = seed++;
                row.count = 1 + static_cast<int>(random() % 61);
                row.mode = mode;
                // The colour kinds 0, 1 and 2 get the offsets 0, -0.25 and 1, so particles stay on
                // the surface or are moved to either side of it.
                row.offset = colorKind == 1 ? -0.25f : 0.5f * static_cast<float>(colorKind);
                row.useColors = (seed % 4) != 0;
                row.colorKind = colorKind;
                row.topology = topology;
                // The amount is 0, 0.5 or 1. At 0 all three random settings are off and the case
                // tests the bare placement.
                const float amount = static_cast<float>(seed % 3) * 0.5f;
                row.randomDirection = amount;
                row.spherical = amount * 0.5f;
                row.randomPosition = amount * 0.25f;
                const int elements = 1 + static_cast<int>(random() % 500);
                // Every fifth case goes without normals, where the module and the model have to
                // agree on a direction of their own.
                row.mesh = RandomMesh(random, elements, topology, static_cast<ModelColors>(colorKind), (seed % 5) != 0);
                for (int p = 0; p < row.count; ++p)
                    row.start.push_back(static_cast<uint32_t>(random()));
                cases.push_back(row);
            }
    std::string input;
    for (const ModelCase& row : cases)
    {
        // A case is one line of settings and five labelled lines. A missing channel still writes
        // its label with nothing behind it, so the number of lines stays the same for each case.
        input += std::to_string(row.seed) + " " + std::to_string(row.count) + " " + std::to_string(row.mode) + " " + test::FloatText(row.offset) +
                 " " + std::to_string(row.useColors ? 1 : 0) + " " + std::to_string(row.colorKind) + " " + std::to_string(row.topology) + " " +
                 test::FloatText(row.randomDirection) + " " + test::FloatText(row.spherical) + " " + test::FloatText(row.randomPosition) + "\n";
        input += "positions" + Numbers(row.mesh.positions) + "\n";
        input += "normals" + Numbers(row.mesh.normals) + "\n";
        input += "colors";
        for (const ColorRGBA32& c : row.mesh.bytes)
            input += " " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
        for (const ColorRGBA& c : row.mesh.floats)
            input += " " + test::FloatText(c.r) + " " + test::FloatText(c.g) + " " + test::FloatText(c.b) + " " + test::FloatText(c.a);
        input += "\nindices";
        for (uint32_t index : row.mesh.indices)
            input += " " + std::to_string(index);
        input += "\nstart";
        for (uint32_t word : row.start)
            input += " " + std::to_string(word);
        input += "\n";
    }
    // One run for all cases. The answer has one line per particle, in case order, and line runs
    // through it without being reset.
    const std::vector<std::vector<double>> expected = test::RunModuleModel("shape_reference.py", "mesh", input);
    size_t line = 0;
    for (size_t c = 0; c < cases.size(); ++c)
    {
        const ModelCase& row = cases[c];
        SCOPED_TRACE("case " + std::to_string(c) + " mode " + std::to_string(row.mode) + " topology " + std::to_string(row.topology) + " colours " +
                     std::to_string(row.colorKind));
        MeshDescription description;
        description.positions = row.mesh.positions;
        description.normals = row.mesh.normals;
        description.bytes = row.mesh.bytes;
        description.floats = row.mesh.floats;
        description.subMeshes.push_back(row.mesh.indices);
        description.topologies.push_back(row.topology);
        test::MeshPointer mesh = BuildMesh(description);
        test::ModuleTestSystem fixture;
        ShapeModule& shape = fixture.Modules().shape;
        shape.m_UseMeshColors = row.useColors;
        shape.m_MeshNormalOffset = row.offset;
        shape.randomDirectionAmount = row.randomDirection;
        shape.sphericalDirectionAmount = row.spherical;
        shape.randomPositionAmount = row.randomPosition;
        // Called after the other settings are in place, because it resolves the source.
        UseMesh(fixture, mesh.get(), row.mode);
        // Seeded right before the emission, so the first draw belongs to the first particle, as it
        // does in the model.
        shape.ResetRandom(row.seed);
        EmitOn(fixture, static_cast<size_t>(row.count), row.start);
        for (int p = 0; p < row.count; ++p, ++line)
        {
            ASSERT_LT(line, expected.size());
            const std::vector<double>& want = expected[line];
            // Three position values, three direction values and the colour word.
            ASSERT_EQ(want.size(), 7u);
            const ParticleStore& store = fixture.Store();
            const size_t i = static_cast<size_t>(p);
            const float got[6] = {store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i],
                                  store.Floats(kParticleVelocityX)[i], store.Floats(kParticleVelocityY)[i], store.Floats(kParticleVelocityZ)[i]};
            // Checked with ASSERT: the first wrong value ends the test instead of reporting each
            // particle after it. The tolerance is 4e-6, growing with model values above 1.
            for (int v = 0; v < 6; ++v)
                ASSERT_NEAR(got[v], want[static_cast<size_t>(v)], 4e-6 * std::max(1.0, std::fabs(want[static_cast<size_t>(v)])))
                    << "particle " << p << " value " << v;
            // Colours are compared to the last bit, so both sides have to round the product of
            // mesh colour and start colour in the same way.
            ASSERT_EQ(store.Words(kParticleColor)[i], static_cast<uint32_t>(want[6])) << "particle " << p;
        }
    }
    // Model lines left over would mean that the two sides disagree about the number of particles.
    EXPECT_EQ(line, expected.size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
