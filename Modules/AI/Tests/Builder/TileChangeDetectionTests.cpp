/*
 * Runs the navigation mesh tile builder on small scenes and checks which tiles it builds, keeps or
 * removes, and the hashes behind that choice. Bounds and hashes are compared with a second
 * calculation, done either on transformed corners or by a Python model that gets a text request.
 * The tile choice cases go through FakeData, whose Build prepares the inputs, starts the tile
 * jobs, waits for them and applies the result to its own tile list. The hashes kept in that list
 * are what the next Build compares against, so a case can build twice and look at the difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Modules/AI/Builder/BuildInputs.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Tests/Support/ModelText.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

std::string Fixture(const char* name) { return std::string(MORIX_AI_BUILDER_FIXTURES) + "/" + name; }

// Writes the high half of a byte first, so 0x1f becomes "1f". Empty data becomes "-", which keeps
// a visible field between the spaces of a request line.
std::string Hex(const void* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
    {
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text.empty() ? "-" : text;
}

// Two words of 16 digits and a space make 33 characters plus the terminator, which fits the 40
// bytes. The zero padding matters because the text is compared as a whole with the model's line.
std::string HashText(const Hash128& hash)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%016llx %016llx", (unsigned long long)hash.hash1, (unsigned long long)hash.hash2);
    return text;
}

Matrix4x4f Placed(const Vector3f& position, float degreesAboutY = 0.0f, const Vector3f& scale = Vector3f(1, 1, 1))
{
    Matrix4x4f m;
    m.SetTRS(position, AxisAngleToQuaternion(Vector3f(0, 1, 0), degreesAboutY * 3.14159265f / 180.0f), scale);
    return m;
}

// The box around the eight corners of the primitive's box, each transformed as a point.
MinMaxAABB CornerBounds(const Matrix4x4f& m, const Vector3f& size)
{
    Vector3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int c = 0; c < 8; ++c)
    {
        // The three low bits of c choose the side on x, y and z: c = 5 is +x, -y, +z, and 0 to 7
        // gives each corner once.
        const Vector3f p((c & 1 ? 0.5f : -0.5f) * size.x, (c & 2 ? 0.5f : -0.5f) * size.y, (c & 4 ? 0.5f : -0.5f) * size.z);
        const Vector3f q = m.MultiplyPoint3(p);
        lo = Min(lo, q);
        hi = Max(hi, q);
    }
    return MinMaxAABB(lo, hi);
}

// A grid of n x n vertices, 16-bit triangle indices: more than 192 index bytes, the hash's long path.
MeshSharedData* GridMesh(int n, float spacing)
{
    // The caller gets the mesh with one reference and must pass it on or release it. The hash test
    // hands it to an input, the job worker test releases it itself.
    MeshSharedData* data = CreateMeshSharedData(kMemAI);
    const uint32_t count = uint32_t(n * n);
    EXPECT_TRUE(data->vertexData.Resize(count, 1u << kShaderChannelVertex, 0, DefaultStreamLayout, DefaultChannelFormats));
    uint8_t* channel = data->vertexData.GetChannelDataPtr(kShaderChannelVertex);
    const uint32_t stride = data->vertexData.GetChannelStride(kShaderChannelVertex);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // The height rises by 0.05 per step in x and in z. With n = 12 the far corner is at
            // 0.05 * 22 = 1.1.
            const float p[3] = {float(x) * spacing, 0.05f * float(x + z), float(z) * spacing};
            std::memcpy(channel + size_t(z * n + x) * stride, p, 12);
        }
    std::vector<uint16_t> indices;
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x)
        {
            // For n = 12 the first quad has a = 0, b = 1, c = 12, d = 13 and gives the triangles 0
            // 12 13 and 0 13 1, both wound the same way. The narrowing to 16 bits holds up to n =
            // 256, whose last vertex is 65535.
            const uint16_t a = uint16_t(z * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
    data->indexFormat = kMeshIndexFormat16;
    // The buffer is sized in bytes, two per index: n = 12 gives 11 * 11 * 6 = 726 indices or 1452
    // bytes, n = 6 gives 150 indices or 300 bytes.
    data->indexBuffer.resize_uninitialized(indices.size() * 2);
    std::memcpy(data->indexBuffer.data(), indices.data(), indices.size() * 2);
    SubMesh entry;
    entry.indexCount = uint32_t(indices.size());
    entry.topology = kMeshTopologyTriangles;
    // Centre and half size are the same vector because the grid starts at the origin. For n = 6
    // and spacing 1 both are (2.5, 0.25, 2.5), a box from 0 to (5, 0.5, 5).
    entry.localAABB = AABB(Vector3f(float(n - 1) * spacing / 2, 0.05f * float(n - 1), float(n - 1) * spacing / 2),
                           Vector3f(float(n - 1) * spacing / 2, 0.05f * float(n - 1), float(n - 1) * spacing / 2));
    data->subMeshes.push_back(entry);
    return data;
}

// 32 cells of 0.25 m make tiles of 8 m. The tile coordinates expected in the tests rest on this
// size.
NavMeshBuildSettings FastSettings()
{
    NavMeshBuildSettings settings;
    settings.cellSize = 0.25f;
    settings.tileSize = 32;
    return settings;
}

NavMeshBuildSource Primitive(NavMeshBuildShape shape, const Matrix4x4f& transform, const Vector3f& size, int32_t area = 0)
{
    NavMeshBuildSource source;
    source.transform = transform;
    source.size = size;
    source.shape = shape;
    source.area = area;
    return source;
}

TEST(NavMeshBuildSource, KeepsTheRecordLayoutScriptsPass)
{
    // 16 matrix floats, 3 size floats and 4 integers of 4 bytes each: 64 + 12 + 16 = 92, which
    // leaves no room for padding. The integers therefore start at byte 76, after 19 floats.
    EXPECT_EQ(sizeof(NavMeshBuildSource), 92u);
    NavMeshBuildSource source;
    source.transform.m_Data[15] = 7.0f;
    source.size = Vector3f(1, 2, 3);
    source.shape = 4;
    source.area = 5;
    source.sourceObjectID = -12;
    source.componentID = 99;
    float floats[19];
    int32_t ints[4];
    std::memcpy(floats, &source, sizeof(floats));
    std::memcpy(ints, reinterpret_cast<const uint8_t*>(&source) + 76, sizeof(ints));
    EXPECT_EQ(floats[15], 7.0f);
    EXPECT_EQ(floats[16], 1.0f);
    EXPECT_EQ(floats[18], 3.0f);
    EXPECT_EQ(ints[0], 4);
    EXPECT_EQ(ints[1], 5);
    EXPECT_EQ(ints[2], -12);
    EXPECT_EQ(ints[3], 99);
}

// The box of every primitive shape against the box of its eight transformed corners.
TEST(ComputePrimitiveBounds, MatchesTheCornersOfTheTransformedBox)
{
    // The turned and mirrored placements matter most: transforming only the two opposite corners
    // of the box would give wrong limits there, while the plain translation would still pass.
    const Matrix4x4f transforms[] = {Placed(Vector3f(1, 2, 3)), Placed(Vector3f(-4, 0, 9), 30.0f),
                                     Placed(Vector3f(0, 1, 0), 135.0f, Vector3f(2, 0.5f, -1)), Placed(Vector3f(5, 5, 5), -80.0f)};
    const Vector3f sizes[] = {Vector3f(1, 1, 1), Vector3f(2, 4, 6), Vector3f(0.5f, 3, 0.1f)};
    for (const Matrix4x4f& m : transforms)
        for (const Vector3f& size : sizes)
        {
            const MinMaxAABB got = ComputePrimitiveBounds(m, size);
            const MinMaxAABB want = CornerBounds(m, size);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(got.m_Min[k], want.m_Min[k], 1e-5f) << k;
                EXPECT_NEAR(got.m_Max[k], want.m_Max[k], 1e-5f) << k;
            }
        }
}

// Tile hashes of a box, a turned sphere and a long-path mesh over a grid with an untouched
// tile, against the independent chain of SpookyHash pieces.
TEST(ComputeTileHash, MatchesTheIndependentModelByteForByte)
{
    NavMeshBuildState state;
    state.settings = FastSettings();
    state.settings.agentRadius = 0.3f;
    MeshSharedData* mesh = GridMesh(12, 0.5f);
    struct Shape
    {
        NavMeshBuildShape shape;
        Matrix4x4f transform;
        Vector3f size;
        uint8_t area;
    };
    const Shape shapes[] = {{kNavMeshBuildShapeBox, Placed(Vector3f(3, 0, 3)), Vector3f(4, 1, 4), 0},
                            {kNavMeshBuildShapeSphere, Placed(Vector3f(12, 1, 5), 40.0f), Vector3f(2, 2, 2), 3},
                            {kNavMeshBuildShapeModifierBox, Placed(Vector3f(9, 0, 2)), Vector3f(1, 1, 1), 7}};
    // PrepareBuildInputs is not run here, so the bounds that decide which tiles an input touches
    // are filled in by hand from the transformed corners.
    for (const Shape& s : shapes)
    {
        BuildInput& input = state.inputs.emplace_back();
        input.shape = s.shape;
        input.transform = s.transform;
        input.size = s.size;
        input.area = s.area;
        const MinMaxAABB box = CornerBounds(s.transform, s.size);
        input.boundsMin = box.m_Min;
        input.boundsMax = box.m_Max;
    }
    BuildInput& meshInput = state.inputs.emplace_back();
    meshInput.shape = kNavMeshBuildShapeMesh;
    meshInput.area = 2;
    meshInput.transform = Placed(Vector3f(1, 0, 9));
    // The reference from GridMesh moves to the input without a retain, and ReleaseBuildInputs at
    // the end of the test gives it up.
    meshInput.meshData = mesh;
    meshInput.boundsMin = Vector3f(1, 0, 9);
    meshInput.boundsMax = Vector3f(6.5f, 1.1f, 14.5f);
    // Four tiles of 8 m in x, two in z with cells; the inputs touch three of them.
    ComputeBuildConfiguration(state.settings, Vector3f(0, -1, 0), Vector3f(30, 3, 16), state.configuration);
    ASSERT_TRUE(ComputeTileGrid(state.configuration, state.tileCoordinates));
    // The third row of the grid has no cells (the box ends on its edge): its tiles hash to zero.
    ASSERT_EQ(state.tileCoordinates.size(), 12u);
    state.tileRecords.resize(state.tileCoordinates.size());

    std::string request;
    std::vector<size_t> cellTiles;
    for (size_t i = 0; i < state.tileCoordinates.size(); ++i)
    {
        // Starting from a hash that is already set shows that ComputeTileHash writes the zero
        // itself for tiles without cells or without inputs.
        state.tileRecords[i].hash = Hash128{1, 1};
        ComputeTileHash(state, uint32_t(i));
        NavMeshBuildConfiguration tile;
        if (!ComputeTileConfiguration(state.tileCoordinates[i].x, state.tileCoordinates[i].y, state.configuration, tile))
        {
            EXPECT_EQ(state.tileCoordinates[i].y, 2);
            EXPECT_FALSE(state.tileRecords[i].hash.IsValid());
            continue;
        }
        // The request holds only tiles with cells, so this list leads from answer line k back to
        // tile index i.
        cellTiles.push_back(i);
        float corners[6] = {tile.boundsMin[0], tile.boundsMin[1], tile.boundsMin[2],
                            tile.boundsMax[0], tile.boundsMax[1], tile.boundsMax[2]};
        // The settings go in as their first 56 raw bytes, so reordering or resizing the fields
        // there changes the request and has to be matched in the model.
        request += "tile " + Hex(&state.settings, 56) + " " + std::to_string(state.tileCoordinates[i].x) + " " +
                   std::to_string(state.tileCoordinates[i].y) + " " + Hex(corners, sizeof(corners)) + "\n";
        // The inputs are listed for each tile whether they touch it or not. The zero hashes can
        // match only if the model leaves out the inputs that do not touch the tile.
        for (const BuildInput& input : state.inputs)
        {
            const float bounds[6] = {input.boundsMin.x, input.boundsMin.y, input.boundsMin.z,
                                     input.boundsMax.x, input.boundsMax.y, input.boundsMax.z};
            const std::string common = Hex(bounds, sizeof(bounds)) + " " + Hex(input.transform.m_Data, 64) + " " +
                                       std::to_string(input.area) + " " + std::to_string(input.shape);
            if (input.shape == kNavMeshBuildShapeMesh)
            {
                // The positions come from GridMesh's formula rather than from the vertex buffer,
                // packed at 12 bytes each whatever the stride there. The two formulas must change
                // together.
                std::vector<float> positions;
                for (int z = 0; z < 12; ++z)
                    for (int x = 0; x < 12; ++x)
                        positions.insert(positions.end(), {float(x) * 0.5f, 0.05f * float(x + z), float(z) * 0.5f});
                request += "mesh " + common + " 144 " + Hex(positions.data(), positions.size() * 4) + " " +
                           Hex(mesh->indexBuffer.data(), mesh->indexBuffer.size()) + "\n";
            }
            else
                request += "box " + common + " " + Hex(&input.size, 12) + "\n";
        }
        request += "end\n";
    }
    const std::vector<std::string> lines = ModelLines(Fixture("tile_hash_model.py"), request);
    ASSERT_EQ(cellTiles.size(), 8u);
    ASSERT_EQ(lines.size(), cellTiles.size());
    int zero = 0;
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const size_t i = cellTiles[k];
        EXPECT_EQ(HashText(state.tileRecords[i].hash), lines[k])
            << "tile " << state.tileCoordinates[i].x << " " << state.tileCoordinates[i].y;
        zero += state.tileRecords[i].hash.IsValid() ? 0 : 1;
    }
    EXPECT_EQ(zero, 5) << "only tiles (0, 0), (1, 0) and (0, 1) are touched";
    // Tile 0 got a valid hash in the loop above, so the cancelled call has to clear it and not
    // merely return early.
    state.cancel = true;
    ComputeTileHash(state, 0);
    EXPECT_FALSE(state.tileRecords[0].hash.IsValid()) << "a cancelled build hashes nothing";
    ReleaseBuildInputs(state);
    EXPECT_TRUE(state.inputs.empty());
    // The second release runs on an empty list and must not touch the mesh reference again.
    ReleaseBuildInputs(state);
}

// A navigation data's tiles with the coordinates they were built at, changed as a completed
// build changes them: removed tiles go, built ones are appended.
struct FakeData
{
    // The two lists run in parallel: coordinates[i] says where tiles[i] was built. An erase or
    // append on one must be done on the other at the same index.
    dynamic_array<NavMeshTileData> tiles{kMemAI};
    std::vector<std::pair<int, int>> coordinates;
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf::identity();

    struct Result
    {
        std::set<std::pair<int, int>> built;
        std::set<std::pair<int, int>> removed;
    };

    // Runs one whole build and applies it. The input and tile steps share the state, the wait
    // comes before its results are read, and the state is destroyed only after the hashes and
    // coordinates have been copied out.
    Result Build(const std::vector<NavMeshBuildSource>& sources, const NavMeshBuildSettings& settings, const AABB& bounds)
    {
        NavMeshBuildState* state = CreateBuildState();
        PrepareBuildInputs(*state, sources.data(), sources.size(), position, rotation, bounds);
        PrepareTileBuild(tiles, position, rotation, *state, settings, bounds);
        SyncJobGroup(state->tileJob);
        EXPECT_TRUE(state->inputs.empty()) << "the inputs are released when the tile jobs end";
        Result result;
        std::vector<int32_t> removed(state->removedTiles.begin(), state->removedTiles.end());
        // The removed indices refer to the list as it was before the build, so they are turned
        // into coordinates before anything is erased.
        for (int32_t j : removed)
            result.removed.insert(coordinates[size_t(j)]);
        // Sorting through reverse iterators puts the highest index first. With 2 and 5 removed, 5
        // goes first and 2 is still right; the other way round, tile 5 would have moved to 4.
        std::sort(removed.rbegin(), removed.rend());
        for (int32_t j : removed)
        {
            tiles.erase(tiles.begin() + j);
            coordinates.erase(coordinates.begin() + j);
        }
        // By now tileCoordinates holds only the tiles chosen for building, with their records at
        // the same index. A build that changes nothing leaves it empty.
        for (size_t i = 0; i < state->tileCoordinates.size(); ++i)
        {
            EXPECT_FALSE(state->tileRecords[i].meshData.empty());
            NavMeshTileData& tile = tiles.emplace_back();
            // This hash is what the next Build on the same data is compared with. Without it an
            // unchanged tile would not be recognised.
            tile.m_Hash = state->tileRecords[i].hash;
            coordinates.emplace_back(state->tileCoordinates[i].x, state->tileCoordinates[i].y);
            result.built.insert(coordinates.back());
        }
        DestroyBuildState(state);
        return result;
    }
};

// The build box is 4 x 4 tiles of 8 m; a floor wider than it and a pillar taller keep the
// build's box (sources' union within the build box) the same whatever the small box does.
const AABB kBounds = MinMaxAABB(Vector3f(0, -1, 0), Vector3f(32, 3, 32)).ToAABB();

// The third box is the one that moves. It spans 1 m to each side of x and 1.5 m of z, the same
// half sizes the Python script for moved boxes uses.
std::vector<NavMeshBuildSource> SceneWithBoxAt(float x, float z)
{
    return {Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(16, -1, 16)), Vector3f(36, 2, 36)),
            Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(1, 1, 1)), Vector3f(1, 6, 1)),
            Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(x, 0.5f, z)), Vector3f(2, 1, 3))};
}

std::set<std::pair<int, int>> AllTiles()
{
    std::set<std::pair<int, int>> all;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            all.insert({x, y});
    return all;
}

TEST(PrepareTileBuild, SameInputsTwiceBuildNothingAndRemoveNothing)
{
    FakeData data;
    const FakeData::Result first = data.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
    EXPECT_EQ(first.built, AllTiles());
    EXPECT_TRUE(first.removed.empty());
    const FakeData::Result second = data.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
    EXPECT_TRUE(second.built.empty());
    EXPECT_TRUE(second.removed.empty());
    EXPECT_EQ(data.tiles.size(), 16u);
}

// A moved box rebuilds exactly the tiles whose bordered boxes overlap its old or new box (the
// overlap counted by NumPy) and removes the tiles that stood there.
TEST(PrepareTileBuild, AMovedBoxRebuildsTheTilesItsOldOrNewBoxOverlaps)
{
    // The first move stays inside the bordered box of tile (1, 1), 6.75 to 17.25 m, so one tile is
    // rebuilt. The second leaves (0, 0) for (3, 2), which gives two. The third lies across a tile
    // corner and touches (0, 1), (1, 1), (0, 2) and (1, 2) before and after.
    const std::pair<float, float> moves[][2] = {{{12, 12}, {13, 12}}, {{3, 3}, {28, 20}}, {{7.5f, 15.9f}, {8.9f, 16.2f}}};
    for (const auto& move : moves)
    {
        FakeData data;
        data.Build(SceneWithBoxAt(move[0].first, move[0].second), FastSettings(), kBounds);
        const FakeData::Result result = data.Build(SceneWithBoxAt(move[1].first, move[1].second), FastSettings(), kBounds);
        // Tile (x, y) covers cells [32x - 5, 32x + 37) of 0.25 m: 5 border cells for radius 0.5.
        const std::string script = "import numpy as np, sys\n"
                                   "v = [float(t) for t in open(sys.argv[-1]).read().split()]\n"
                                   "t = np.arange(4)\n"
                                   "lo, hi = (32 * t - 5) * 0.25, (32 * t + 37) * 0.25\n"
                                   "out = set()\n"
                                   "for cx, cz in ((v[0], v[1]), (v[2], v[3])):\n"
                                   "    ox = (lo <= cx + 1.0) & (cx - 1.0 <= hi)\n"
                                   "    oz = (lo <= cz + 1.5) & (cz - 1.5 <= hi)\n"
                                   "    for y in np.nonzero(oz)[0]:\n"
                                   "        for x in np.nonzero(ox)[0]:\n"
                                   "            out.add('%d %d' % (x, y))\n"
                                   "print('\\n'.join(sorted(out)))\n";
        const std::string answer = RunPythonReference(script, Numbers({move[0].first, move[0].second, move[1].first, move[1].second}));
        std::set<std::pair<int, int>> expected;
        std::istringstream in(answer);
        int x, y;
        while (in >> x >> y)
            expected.insert({x, y});
        // An empty answer, as from a script that failed, stops the test here and is not taken for
        // a set of tiles.
        ASSERT_FALSE(expected.empty());
        // A rebuilt tile replaces the old one at the same coordinates, so both sets are equal and
        // the data stays at 16 tiles.
        EXPECT_EQ(result.built, expected) << move[1].first;
        EXPECT_EQ(result.removed, expected) << move[1].first;
        EXPECT_EQ(data.tiles.size(), 16u);
    }
}

// The only source lies at 100 m, far outside the 32 m box. The second build has nothing to build,
// and the tiles of the first are removed rather than left standing.
TEST(PrepareTileBuild, SourcesOutsideTheBoundsRemoveEveryTile)
{
    FakeData data;
    data.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
    const FakeData::Result result =
        data.Build({Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(100, 0, 100)), Vector3f(2, 2, 2))}, FastSettings(), kBounds);
    EXPECT_TRUE(result.built.empty());
    EXPECT_EQ(result.removed, AllTiles());
    EXPECT_TRUE(data.tiles.empty());
}

// An untouched tile keeps hash zero and is not built; a data tile with a hash no tile has goes,
// one whose own hash is zero stays while some tile of the build hashes to zero.
TEST(PrepareTileBuild, UntouchedTilesKeepHashZero)
{
    FakeData data;
    // The coordinates 90 and 91 lie outside the 4 x 4 grid and serve only as labels, so these two
    // tiles can be told from built ones in the result.
    data.tiles.emplace_back().m_Hash = Hash128{5, 6};
    data.coordinates.emplace_back(90, 90);
    data.tiles.emplace_back();
    data.coordinates.emplace_back(91, 91);
    // Two sources in tiles (0, 0) and (3, 3) leave the rest of the grid untouched.
    const std::vector<NavMeshBuildSource> sources = {Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(2, 0, 2)), Vector3f(2, 1, 2)),
                                                     Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(30, 0, 30)), Vector3f(2, 1, 2))};
    // The sources span 1 to 3 m and 29 to 31 m, clear of the neighbouring tiles' borders at 6.75
    // and 25.25 m. The tile labelled (91, 91) must be missing from the removed set.
    const FakeData::Result result = data.Build(sources, FastSettings(), kBounds);
    const std::set<std::pair<int, int>> built = {{0, 0}, {3, 3}};
    EXPECT_EQ(result.built, built);
    const std::set<std::pair<int, int>> removed = {{90, 90}};
    EXPECT_EQ(result.removed, removed);
}

// The scene is the same in both builds, so only the settings can change the hashes. Each of the
// three fields, the debug flags included, has to take part in them.
TEST(PrepareTileBuild, AnyChangedSettingRebuildsEveryTile)
{
    for (int change = 0; change < 3; ++change)
    {
        FakeData data;
        data.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
        NavMeshBuildSettings settings = FastSettings();
        if (change == 0)
            settings.debug.flags = 1;
        else if (change == 1)
            settings.accuratePlacement = 1;
        else
            settings.minRegionArea = 2.5f;
        const FakeData::Result result = data.Build(SceneWithBoxAt(12, 12), settings, kBounds);
        EXPECT_EQ(result.built, AllTiles()) << change;
        EXPECT_EQ(result.removed, AllTiles()) << change;
    }
}

// The inputs enter the data's local space: a data turned and moved sees the same world scene
// in its own frame, so data placed at the origin with the scene moved by the inverse builds the
// same tile hashes.
TEST(PrepareTileBuild, InputsMoveIntoTheDataLocalSpace)
{
    FakeData moved;
    moved.position = Vector3f(100, 5, -40);
    moved.rotation = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f * 3.14159265f);
    std::vector<NavMeshBuildSource> world = SceneWithBoxAt(12, 12);
    Matrix4x4f placement;
    placement.SetTR(moved.position, moved.rotation);
    // The placement is multiplied from the left: a source is first placed in the data's frame and
    // then carried into the world. PrepareBuildInputs has to undo exactly this step.
    for (NavMeshBuildSource& source : world)
        source.transform = placement * source.transform;
    // Both builds get the same kBounds although one data is moved, so the bounds are given in the
    // data's local space and not in world space.
    moved.Build(world, FastSettings(), kBounds);
    FakeData still;
    still.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
    ASSERT_EQ(moved.tiles.size(), 16u);
    ASSERT_EQ(still.tiles.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(moved.coordinates[i], still.coordinates[i]);
}

// Bad records: an unknown shape is logged and kept with a zero box, areas above 31 and
// non-finite transforms are refused with their index, and the rest builds.
TEST(PrepareBuildInputs, RefusesBadRecordsByIndexAndKeepsTheRest)
{
    LogCapture log;
    NavMeshBuildSource nan = Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(3, 0, 3)), Vector3f(1, 1, 1));
    nan.transform.m_Data[13] = std::nanf("");
    std::vector<NavMeshBuildSource> sources = SceneWithBoxAt(12, 12);
    // The scene fills indices 0 to 2, so the area 32 record is 3, the NaN record 4 and the unknown
    // shape 5. The log must name these positions in the source array, not positions among the kept
    // inputs.
    sources.push_back(Primitive(kNavMeshBuildShapeBox, Placed(Vector3f(5, 0, 5)), Vector3f(1, 1, 1), 32));
    sources.push_back(nan);
    sources.push_back(Primitive(NavMeshBuildShape(9), Placed(Vector3f(5, 0, 5)), Vector3f(1, 1, 1)));
    NavMeshBuildState* state = CreateBuildState();
    PrepareBuildInputs(*state, sources.data(), sources.size(), Vector3f(0, 0, 0), Quaternionf::identity(), kBounds);
    // Three scene boxes and the unknown shape remain; the two refused records leave no input
    // behind.
    EXPECT_EQ(state->inputs.size(), 4u);
    EXPECT_TRUE(log.Contains("source at index 3 is skipped: its area 32"));
    EXPECT_TRUE(log.Contains("source at index 4 is skipped: its transform or size is not finite"));
    FakeData data;
    PrepareTileBuild(data.tiles, data.position, data.rotation, *state, FastSettings(), kBounds);
    EXPECT_TRUE(log.Contains("RuntimeNavMeshBuilder. Unknown source type: 9"));
    EXPECT_EQ(state->tileCoordinates.size(), 16u);
    DestroyBuildState(state);
}

// On eight job workers the hashes and tiles come out as on the calling thread, and the tile
// group's completion releases the inputs' geometry references.
TEST(PrepareTileBuild, JobWorkersChooseAndBuildTheSameTiles)
{
    FakeData serial;
    serial.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
    // Only a queue made here is destroyed at the end. One that was already running stays for
    // whoever made it.
    const bool made = !JobQueueExists();
    if (made)
        CreateJobQueue("Job", "Worker Thread", 8);
    ASSERT_GT(GetJobWorkerCount(), 0);
    FakeData jobs;
    jobs.Build(SceneWithBoxAt(12, 12), FastSettings(), kBounds);
    MeshSharedData* mesh = GridMesh(6, 1.0f);
    NavMeshBuildState* state = CreateBuildState();
    BuildInput& input = state->inputs.emplace_back();
    input.shape = kNavMeshBuildShapeMesh;
    input.meshData = mesh;
    // The input needs a reference of its own, since the tile group releases the inputs when it
    // ends. The count goes from 1 to 2 here and is back at 1 after the wait.
    RetainMeshSharedData(mesh);
    input.meshBounds = mesh->subMeshes[0].localAABB;
    // This build is not applied through FakeData, so its removals stay in the state. The
    // comparison with the serial tiles below relies on jobs.tiles still being the result of the
    // earlier build.
    PrepareTileBuild(jobs.tiles, jobs.position, jobs.rotation, *state, FastSettings(), kBounds);
    SyncJobGroup(state->tileJob);
    EXPECT_EQ(mesh->GetReferenceCount(), 1) << "released by the tile group's completion";
    EXPECT_TRUE(state->inputs.empty());
    DestroyBuildState(state);
    if (made)
        DestroyJobQueue();
    ASSERT_EQ(jobs.tiles.size(), serial.tiles.size());
    for (size_t i = 0; i < serial.tiles.size(); ++i)
    {
        EXPECT_EQ(jobs.coordinates[i], serial.coordinates[i]);
        EXPECT_EQ(jobs.tiles[i].m_Hash, serial.tiles[i].m_Hash);
    }
    ReleaseMeshSharedData(mesh);
}
} // namespace MORIX_TEST_LOCAL
