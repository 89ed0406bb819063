// The tilemap's 2D collider: each tile's outline by collider type (placed by its cell, anchor and
// matrix), the change records and their merging, the fixtures kept cell by cell against a full
// rebuild, the composite contribution, the collider left empty when its tilemap goes, and bodies
// resting on and falling through a tilemap floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Modules/Tilemap/Physics/TileCollisionOutlines.h"
#include "Modules/Tilemap/Physics/TilemapCollider2D.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tests/TilemapTestSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A sprite's shapes as a test decides them, counting the traces asked for.
class TestShapeSource final : public SpriteShapeSource
{
public:
    const Polygon2DPathList& GetPhysicsShape() const override { return physicsShape; }
    // Stands in for tracing a sprite's alpha. It checks the settings the outline code is expected
    // to trace with, then replaces the caller's list with a copy of the prepared paths, so
    // whatever the list held before is dropped.
    void GenerateOutline(uint8_t alphaTolerance, bool detectHoles, Polygon2DPathList& outPaths, int extrude, float detail) const override
    {
        ++traces;
        EXPECT_EQ(alphaTolerance, 200);
        EXPECT_TRUE(detectHoles);
        EXPECT_EQ(extrude, -1);
        EXPECT_FLOAT_EQ(detail, 0.25f);
        outPaths.clear();
        // Each path is rebuilt with the output list's own memory label and does not carry over the
        // label of the prepared path.
        for (const Polygon2DPath& path : traced)
            outPaths.emplace_back(path, outPaths.GetLabel());
    }

    // Left empty, it makes a sprite tile fall back to the traced outline.
    Polygon2DPathList physicsShape{kMemDefault};
    Polygon2DPathList traced{kMemDefault};
    // Mutable because the trace is a const call that still has to be counted.
    mutable int traces = 0;
};

// One object shared by the tests in this file. SetUp assigns a fresh one over it, so paths and the
// trace count do not carry over from one test to the next.
TestShapeSource s_Shapes;
// The sprite is ignored, so at any moment every sprite has the same shapes. A test that wants two
// sprites to differ changes s_Shapes between the calls.
const SpriteShapeSource& TestShapesOf(const Sprite&) { return s_Shapes; }

Polygon2DPath Path(std::initializer_list<Vector2f> points)
{
    Polygon2DPath path(kMemDefault);
    for (const Vector2f& point : points)
        path.push_back(point);
    return path;
}

// Prints paths in the form the expected strings use, "[(x y)(x y)]" per path with nothing between
// paths. %g drops trailing zeros, so 2.0 reads "2" and 4.5 reads "4.5". Corner order and starting
// corner stay visible, so a comparison also checks the winding.
std::string Text(const Polygon2DPathList& paths)
{
    std::string text;
    char buffer[64];
    for (const Polygon2DPath& path : paths)
    {
        text += "[";
        for (const Vector2f& point : path)
        {
            std::snprintf(buffer, sizeof(buffer), "(%g %g)", double(point.x), double(point.y));
            text += buffer;
        }
        text += "]";
    }
    return text;
}

// Gives each test a new physics world with gravity, its own physics settings and the test's shape
// source. All three are reached through global state, so SetUp and TearDown have to stay paired,
// also where a test calls them itself.
class TilemapColliderTest : public test::TilemapSceneTest
{
protected:
    void SetUp() override
    {
        world = GetPhysics2DWorld();
        ASSERT_NE(world, nullptr);
        // The world is shared, so it is destroyed and made anew: no body or contact from earlier
        // remains, and the gravity is the one the falling box counts on.
        world->DestroyWorld();
        world->CreateWorld(Vector2f(0.0f, -9.81f));
        // Settings of the test's own, stepping only when told.
        m_SavedSettings = GetGameManagerByIndexUnchecked(kManagerSlotPhysics2DSettings);
        settings = static_cast<Physics2DSettings*>(
            ProduceObject(nullptr, Physics2DSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        settings->Reset();
        settings->SetAutoSimulation(false);
        // The settings go into the slot already reset and with automatic stepping off, and are
        // awakened only once they are in place.
        SetGameManagerByIndex(kManagerSlotPhysics2DSettings, settings);
        settings->AwakeFromLoad(kAwakeModeLoadedFromFile);
        s_Shapes = TestShapeSource();
        // The resolver is a global hook through which outlines find a sprite's shapes. TearDown
        // sets it back to null.
        SetTileSpriteShapeSourceResolver(&TestShapesOf);
    }
    // The scene goes down first, while the test's settings and shape source are still installed.
    // The saved settings return to their slot before the test's own are deleted, so the slot never
    // points at a deleted object. The world is left new and without gravity.
    void TearDown() override
    {
        test::TilemapSceneTest::TearDown();
        SetTileSpriteShapeSourceResolver(nullptr);
        SetGameManagerByIndex(kManagerSlotPhysics2DSettings, m_SavedSettings);
        Object::Delete(settings);
        world->DestroyWorld();
        world->CreateWorld(Vector2f(0.0f, 0.0f));
    }

    // A tilemap under a grid with a collider beside it.
    TilemapCollider2D& MakeCollider(GameObject** gridOut = nullptr)
    {
        GameObject& grid = Node("grid", nullptr, "Grid");
        // Only tests that go on to change the cell size, gap or swizzle ask for the grid's node.
        if (gridOut != nullptr)
            *gridOut = &grid;
        Tilemap& tilemap = MakeTilemap(&grid);
        // The collider sits on the tilemap's own node, which is how it comes to have a tilemap:
        // the tests reach the tilemap through collider.GetTilemap().
        AddComponent(tilemap.GetGameObject(), TilemapCollider2D::GetStaticTypeRecord());
        return *tilemap.GetGameObject().QueryComponent<TilemapCollider2D>();
    }
    // Sets the asset first and then the tile's data, so one call makes two edits to the same cell.
    // The collider only turns them into fixtures at its next LateUpdate or rebuild.
    void Place(Tilemap& tilemap, const Vector3Int& cell, int32_t colliderType, InstanceID sprite = 0)
    {
        tilemap.SetTileAsset(cell, Asset("tile"));
        TileData data;
        data.sprite = sprite;
        data.colliderType = colliderType;
        tilemap.SetTileData(cell, data);
    }
    // Each fixture's polygon as its sorted corners, the list sorted: a picture of the shapes.
    static std::vector<std::string> Shapes(const Collider2D& collider)
    {
        std::vector<std::string> shapes;
        for (b2Fixture* fixture : collider.GetFixtures())
        {
            // The cast is unchecked and holds only while every fixture of the collider is a
            // polygon.
            const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
            std::vector<std::pair<long, long>> corners;
            // Corners are rounded to thousandths of a unit, so float noise from different build
            // orders does not show, while a tile half as wide still does.
            for (int i = 0; i < polygon->m_count; ++i)
                corners.emplace_back(std::lround(polygon->m_vertices[i].x * 1000), std::lround(polygon->m_vertices[i].y * 1000));
            // Sorting drops the starting corner and the winding. A unit square at the origin
            // becomes "0,0 0,1000 1000,0 1000,1000 ".
            std::sort(corners.begin(), corners.end());
            std::string text;
            for (const auto& [x, y] : corners)
                text += std::to_string(x) + "," + std::to_string(y) + " ";
            shapes.push_back(text);
        }
        // Fixtures updated cell by cell end up in another order than rebuilt ones, so the list is
        // sorted as well and only the set of shapes is compared.
        std::sort(shapes.begin(), shapes.end());
        return shapes;
    }

    Physics2DWorld* world = nullptr;
    Physics2DSettings* settings = nullptr;
    // The settings found in the slot, held only to be put back; the test does not delete them.
    Object* m_SavedSettings = nullptr;
};

TEST_F(TilemapColliderTest, TileOutlinesFollowTheColliderTypeAndArePlacedByCellAnchorAndMatrix)
{
    GameObject* gridObject = nullptr;
    TilemapCollider2D& collider = MakeCollider(&gridObject);
    Tilemap& tilemap = *collider.GetTilemap();
    TileSpriteOutlineCache cache;
    const Matrix4x4f identity = Matrix4x4f::Identity();
    // One outline case. An empty paths text means that the tile must yield nothing and the call
    // must return false.
    struct Row
    {
        const char* name;
        Vector3f gap;
        Vector3Int cell;
        int32_t colliderType;
        const char* paths;
    };
    // The gap row shows the cell step apart from the tile size: with a gap of 0.5 a cell steps 1.5
    // units, so cell (2, 3) starts at (3, 4.5), yet the square is still one unit wide and ends at
    // (4, 5.5).
    const Row rows[] = {
        {"grid tile", Vector3f(0, 0, 0), Vector3Int(2, 3, 0), kTileColliderGrid, "[(2 3)(2 4)(3 4)(3 3)]"},
        {"a gap moves the cell but shrinks nothing", Vector3f(0.5f, 0.5f, 0), Vector3Int(2, 3, 0), kTileColliderGrid,
         "[(3 4.5)(3 5.5)(4 5.5)(4 4.5)]"},
        {"type 3", Vector3f(0, 0, 0), Vector3Int(2, 3, 0), 3, ""},
        {"type 0", Vector3f(0, 0, 0), Vector3Int(2, 3, 0), kTileColliderNone, ""},
    };
    for (const Row& row : rows)
    {
        // Set for every row, so the gap of the second row does not reach the third.
        gridObject->QueryComponent<Grid>()->SetCellGap(row.gap);
        // AppendTilePaths adds to the list it is given, so each row starts with an empty one.
        Polygon2DPathList paths(kMemDefault);
        const bool yielded = AppendTilePaths(tilemap, cache, paths, row.cell, 0, identity, row.colliderType);
        EXPECT_EQ(yielded, row.paths[0] != 0) << row.name;
        EXPECT_EQ(Text(paths), row.paths) << row.name;
    }
    gridObject->QueryComponent<Grid>()->SetCellGap(Vector3f(0, 0, 0));

    // The tile matrix: a quarter turn and a lift, before the cell and the anchor.
    Matrix4x4f turn = Matrix4x4f::Identity();
    // Together these entries map (x, y) to (-y, x + 10).
    turn(0, 0) = 0.0f;
    turn(0, 1) = -1.0f;
    turn(1, 0) = 1.0f;
    turn(1, 1) = 0.0f;
    turn(1, 3) = 10.0f;
    Polygon2DPathList turned(kMemDefault);
    ASSERT_TRUE(AppendTilePaths(tilemap, cache, turned, Vector3Int(0, 0, 0), 0, turn, kTileColliderGrid));
    // The square is turned about its centre before it is placed. Its corner (-0.5, -0.5) becomes
    // (0.5, 9.5), and the anchor (0.5, 0.5) moves that to (1, 10), the first corner listed. The
    // quarter turn changes which corner comes first but keeps the order around the square.
    EXPECT_EQ(Text(turned), "[(1 10)(0 10)(0 11)(1 11)]");

    // Sprite tiles: the physics shapes in order; a missing sprite or none gives nothing.
    const InstanceID sprite = Asset("sprite-standing-in");
    EXPECT_FALSE(AppendTilePaths(tilemap, cache, turned, Vector3Int(0, 0, 0), 0, identity, kTileColliderSprite));
    // Shapes are present from here on, so the false below comes from the object not being a sprite
    // and not from a lack of shapes.
    s_Shapes.physicsShape.push_back(Path({{0, 0}, {1, 0}, {0, 1}}));
    s_Shapes.physicsShape.push_back(Path({{0, 0}, {-1, 0}, {0, -1}}));
    Polygon2DPathList shaped(kMemDefault);
    // The object standing in is no sprite: nothing.
    EXPECT_FALSE(AppendTilePaths(tilemap, cache, shaped, Vector3Int(0, 0, 0), sprite, identity, kTileColliderSprite));
}

// Sprites for the sprite-type rows: real sprite objects, their shapes from the test source.
class TilemapColliderSpriteTest : public TilemapColliderTest
{
protected:
    // The scene is taken down before the sprites are deleted, so they outlive the components that
    // may refer to them.
    void TearDown() override
    {
        TilemapColliderTest::TearDown();
        for (Object* object : m_Sprites)
            Object::Delete(object);
    }
    // Makes a registered sprite object, since outlines are asked for by instance ID and must find
    // a real sprite behind it. The fixture keeps the pointer and deletes the object in TearDown.
    InstanceID MakeSprite()
    {
        auto* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Sprites.push_back(sprite);
        return sprite->GetInstanceID();
    }
    std::vector<Object*> m_Sprites;
};

TEST_F(TilemapColliderSpriteTest, SpriteTilesTakeThePhysicsShapesOrOneTracePerSprite)
{
    TilemapCollider2D& collider = MakeCollider();
    Tilemap& tilemap = *collider.GetTilemap();
    TileSpriteOutlineCache cache;
    const Matrix4x4f identity = Matrix4x4f::Identity();
    const InstanceID sprite = MakeSprite();
    s_Shapes.physicsShape.push_back(Path({{0, 0}, {1, 0}, {0, 1}}));
    s_Shapes.physicsShape.push_back(Path({{0, 0}, {-1, 0}, {0, -1}}));
    Polygon2DPathList paths(kMemDefault);
    ASSERT_TRUE(AppendTilePaths(tilemap, cache, paths, Vector3Int(1, 0, 0), sprite, identity, kTileColliderSprite));
    // Cell (1, 0) with the default anchor (0.5, 0.5): both shapes moved by (1.5, 0.5), in order.
    EXPECT_EQ(Text(paths), "[(1.5 0.5)(2.5 0.5)(1.5 1.5)][(1.5 0.5)(0.5 0.5)(1.5 -0.5)]");
    // Physics shapes are used as they are, so nothing was traced.
    EXPECT_EQ(s_Shapes.traces, 0);

    // Without shapes: traced once for all tiles of the sprite; an empty trace is kept and not retried.
    s_Shapes.physicsShape.clear();
    s_Shapes.traced.push_back(Path({{0, 0}, {2, 0}, {2, 2}}));
    // Three cells share one sprite and one cache. The first call traces and the next two read the
    // cached paths, so the count stops at 1. The sprite's earlier use with physics shapes did not
    // keep it from being traced now.
    for (int i = 0; i < 3; ++i)
    {
        Polygon2DPathList traced(kMemDefault);
        ASSERT_TRUE(AppendTilePaths(tilemap, cache, traced, Vector3Int(i, 0, 0), sprite, identity, kTileColliderSprite));
        EXPECT_EQ(traced.size(), 1u);
    }
    EXPECT_EQ(s_Shapes.traces, 1);
    // A second sprite is needed: the first already has a trace in the cache, so emptying the
    // source would not change its result.
    const InstanceID blank = MakeSprite();
    s_Shapes.traced.clear();
    for (int i = 0; i < 2; ++i)
    {
        Polygon2DPathList traced(kMemDefault);
        EXPECT_FALSE(AppendTilePaths(tilemap, cache, traced, Vector3Int(0, 0, 0), blank, identity, kTileColliderSprite));
    }
    // One trace for each sprite. The second call for the blank one adds none, because its empty
    // result is an entry in the cache too.
    EXPECT_EQ(s_Shapes.traces, 2);
    EXPECT_EQ(cache.size(), 2u);

    // A tile showing an animation frame, or without a matrix, yields nothing.
    Place(tilemap, Vector3Int(0, 0, 0), kTileColliderGrid);
    // A copy of the stored tile, so the flag and index edits below do not touch the tilemap or
    // cause change records.
    Tile tile = *tilemap.GetTile(Vector3Int(0, 0, 0));
    Polygon2DPathList entry(kMemDefault);
    // The unaltered tile yields its outline first, which ties the two refusals below to the one
    // field changed before each.
    EXPECT_TRUE(AppendTileEntryPaths(tilemap, cache, entry, Vector3Int(0, 0, 0), tile));
    tile.m_TileFlags |= kTileFlagFrameSpriteSet;
    EXPECT_FALSE(AppendTileEntryPaths(tilemap, cache, entry, Vector3Int(0, 0, 0), tile));
    // The flag is cleared again so that the missing matrix is the only reason left for a refusal.
    tile.m_TileFlags = 0;
    tile.m_TileMatrixIndex = kTileNoIndex;
    EXPECT_FALSE(AppendTileEntryPaths(tilemap, cache, entry, Vector3Int(0, 0, 0), tile));
}

// Random grid and sprite tiles on grids of random cell size, gap, swizzle (two of them out of
// range) and tile anchor, under random tile matrices, against the NumPy model of the outline and
// its placement.
TEST_F(TilemapColliderSpriteTest, RandomTilesArePlacedWhereTheNumPyModelPlacesThem)
{
    GameObject* gridObject = nullptr;
    TilemapCollider2D& collider = MakeCollider(&gridObject);
    Tilemap& tilemap = *collider.GetTilemap();
    Grid& grid = *gridObject->QueryComponent<Grid>();
    TileSpriteOutlineCache cache;
    const InstanceID sprite = MakeSprite();
    // A fixed seed, so a failure can be repeated. The model is given the drawn values themselves
    // as text and does not draw its own, so both sides work from the same numbers.
    std::mt19937 random(388u);
    auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    auto whole = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    using test::FloatText;
    // The model's input: a grid line and an anchor line for each round, then each tile's line,
    // followed by one shape line for each of its sprite shapes.
    std::string input;
    // By tile, then by path, with each path flattened to x, y, x, y.
    std::vector<std::vector<std::vector<float>>> ours;
    for (int round = 0; round < 8; ++round)
    {
        const Vector3f size(uniform(0.2f, 3.0f), uniform(0.2f, 3.0f), uniform(0.2f, 3.0f));
        // A gap may be slightly negative. With sizes from 0.2 up, the step from cell to cell still
        // stays at 0.1 or more.
        const Vector3f gap(uniform(-0.1f, 0.6f), uniform(-0.1f, 0.6f), uniform(-0.1f, 0.6f));
        const int32_t swizzle = round;
        const Vector3f anchor(uniform(0.0f, 1.0f), uniform(0.0f, 1.0f), uniform(0.0f, 1.0f));
        grid.SetCellSize(size);
        grid.SetCellGap(gap);
        grid.SetCellSwizzle(swizzle);
        tilemap.SetTileAnchor(anchor);
        input += "grid " + FloatText(size.x) + " " + FloatText(size.y) + " " + FloatText(size.z) + " " + FloatText(gap.x) + " " + FloatText(gap.y) +
                 " " + FloatText(gap.z) + " " + std::to_string(swizzle) + "\n";
        input += "anchor " + FloatText(anchor.x) + " " + FloatText(anchor.y) + " " + FloatText(anchor.z) + "\n";
        for (int t = 0; t < 24; ++t)
        {
            const Vector3Int cell(whole(-40, 40), whole(-40, 40), whole(-3, 3));
            // Types 0 and 3 are drawn as well; they yield no outline, and the model has to agree
            // on that too.
            const int32_t type = whole(0, 3);
            // Every element random: the outline may use the 2 x 2 part and the translation only.
            Matrix4x4f matrix;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    matrix(r, c) = uniform(-2.0f, 2.0f);
            // The x and y translation are drawn again from a wider range, so that a tile can be
            // lifted well out of its cell.
            matrix(0, 3) = uniform(-5.0f, 5.0f);
            matrix(1, 3) = uniform(-5.0f, 5.0f);
            input += "tile " + std::to_string(cell.x) + " " + std::to_string(cell.y) + " " + std::to_string(cell.z) + " " + std::to_string(type);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    input += " " + FloatText(matrix(r, c));
            input += "\n";
            // The source holds only the current tile's shapes, matching the shape lines that
            // follow its tile line in the input.
            s_Shapes.physicsShape.clear();
            if (type == kTileColliderSprite)
                for (int shape = whole(1, 3); shape > 0; --shape)
                {
                    // Three to five random points, which may well cross themselves. Only their
                    // placement is compared here and no fixture is built from them.
                    Polygon2DPath path(kMemDefault);
                    input += "shape";
                    for (int point = whole(3, 5); point > 0; --point)
                    {
                        const Vector2f at(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f));
                        path.push_back(at);
                        input += " " + FloatText(at.x) + " " + FloatText(at.y);
                    }
                    input += "\n";
                    s_Shapes.physicsShape.push_back(path);
                }
            Polygon2DPathList paths(kMemDefault);
            const bool yielded = AppendTilePaths(tilemap, cache, paths, cell, type == kTileColliderSprite ? sprite : 0, matrix, type);
            EXPECT_EQ(yielded, !paths.empty());
            // A tile gets an entry even when it yields nothing, which keeps the index in step with
            // the model's one line per tile.
            std::vector<std::vector<float>>& tile = ours.emplace_back();
            for (const Polygon2DPath& path : paths)
            {
                std::vector<float>& numbers = tile.emplace_back();
                for (const Vector2f& point : path)
                {
                    numbers.push_back(point.x);
                    numbers.push_back(point.y);
                }
            }
        }
    }
    // Every sprite tile had at least one physics shape, so the trace must never have been called.
    EXPECT_EQ(s_Shapes.traces, 0);

    std::istringstream model(test::RunTilemapModel("outline", input));
    std::string line;
    size_t index = 0;
    int placed = 0;
    // Stops at the shorter of the two lists; the check after the loop reports an answer that ended
    // too early.
    for (; std::getline(model, line) && index < ours.size(); ++index)
    {
        SCOPED_TRACE("tile " + std::to_string(index) + ": " + line);
        std::vector<std::vector<double>> theirs;
        // "none" leaves the list empty, which must match a tile without paths. Otherwise the first
        // path is opened before any word is read, and each "|" opens the next.
        if (line != "none")
        {
            std::istringstream words(line);
            std::string word;
            theirs.emplace_back();
            while (words >> word)
            {
                if (word == "|")
                    theirs.emplace_back();
                else
                    theirs.back().push_back(std::strtod(word.c_str(), nullptr));
            }
        }
        // The counts are asserted at both levels because the loops below index our numbers by the
        // model's sizes.
        ASSERT_EQ(ours[index].size(), theirs.size());
        for (size_t p = 0; p < theirs.size(); ++p)
        {
            ASSERT_EQ(ours[index][p].size(), theirs[p].size());
            // The tolerance grows with the value, since cells up to 40 steps out lose float
            // precision: 0.0002 near zero, about 0.02 at 100.
            for (size_t k = 0; k < theirs[p].size(); ++k)
                EXPECT_NEAR(ours[index][p][k], theirs[p][k], 2e-4 * (1.0 + std::fabs(theirs[p][k])));
        }
        placed += theirs.empty() ? 0 : 1;
    }
    EXPECT_EQ(index, ours.size()) << "the model answered fewer tiles";
    // Keeps the comparison from passing on empty answers alone. Eight rounds of 24 make 192 tiles,
    // and those of type 0 or 3 add nothing to this count.
    EXPECT_GT(placed, 60) << "most tiles should yield an outline";
}

TEST_F(TilemapColliderTest, ChangesAreRecordedMergedAndCancelled)
{
    TilemapCollider2D& collider = MakeCollider();
    Tilemap& tilemap = *collider.GetTilemap();
    const Vector3Int cell(1, 1, 0);
    // One edit made to a settled grid tile, with the records it must leave pending, in order.
    struct Row
    {
        const char* name;
        void (*edit)(Tilemap& tilemap, const Vector3Int& cell, InstanceID asset);
        const char* kinds;
    };
    // Colour and flags leave the outline alone and record nothing. A moved tile loses its old
    // shapes before it gets the new ones, so its remove comes ahead of its add. The last two edits
    // leave nothing to add.
    const Row rows[] = {
        {"colour only", [](Tilemap& t, const Vector3Int& c, InstanceID) { t.SetColor(c, ColorRGBA(1, 0, 0, 1)); }, ""},
        {"flags only", [](Tilemap& t, const Vector3Int& c, InstanceID) { t.SetTileFlags(c, kTileFlagLockColor); }, ""},
        {"a matrix change", [](Tilemap& t, const Vector3Int& c, InstanceID) {
             Matrix4x4f lift = Matrix4x4f::Identity();
             lift(1, 3) = 0.5f;
             t.SetTransformMatrix(c, lift);
         },
         "remove add"},
        {"the collider type to none", [](Tilemap& t, const Vector3Int& c, InstanceID) { t.SetColliderType(c, kTileColliderNone); }, "remove"},
        {"the tile removed", [](Tilemap& t, const Vector3Int& c, InstanceID) { t.SetTileAsset(c, 0); }, "remove"},
    };
    for (const Row& row : rows)
    {
        Place(tilemap, cell, kTileColliderGrid);
        // Consumes the records made by placing the tile, so that what is pending afterwards comes
        // from the row's edit alone.
        collider.LateUpdate();
        ASSERT_TRUE(collider.GetPendingChanges().empty());
        row.edit(tilemap, cell, Asset("tile"));
        std::string kinds;
        for (const TileChangeRecord& record : collider.GetPendingChanges())
            kinds += std::string(kinds.empty() ? "" : " ") + (record.kind == TileChangeRecord::kAdd ? "add" : "remove");
        EXPECT_EQ(kinds, row.kinds) << row.name;
        // Applies the row's records, then empties the cell and applies that too. The next row's
        // tile is thus placed into an empty cell with nothing pending.
        collider.LateUpdate();
        tilemap.SetTileAsset(cell, 0);
        collider.LateUpdate();
    }
    // A tile set and removed again before the late update leaves nothing pending.
    Place(tilemap, Vector3Int(5, 5, 0), kTileColliderGrid);
    // Shows that the tile was recorded at all, so the empty list below is a real cancelling and
    // not a missed change.
    EXPECT_FALSE(collider.GetPendingChanges().empty());
    tilemap.SetTileAsset(Vector3Int(5, 5, 0), 0);
    EXPECT_TRUE(collider.GetPendingChanges().empty());
    // Code 2 is ignored; code 7 drops the records and asks for a rebuild.
    Place(tilemap, Vector3Int(6, 5, 0), kTileColliderGrid);
    tilemap.SendTilemapChanged(kTilemapChangedColorOrAwake);
    EXPECT_FALSE(collider.GetPendingChanges().empty());
    EXPECT_FALSE(collider.IsRebuildAllPending());
    tilemap.SendTilemapChanged(kTilemapChangedAllCleared);
    EXPECT_TRUE(collider.GetPendingChanges().empty());
    EXPECT_TRUE(collider.IsRebuildAllPending());
    // The message only announced a clearing; the tile at (6, 5) is still in the tilemap. The
    // rebuild reads the tilemap and not the dropped records, and finds this one tile, as the cells
    // used before it are empty again.
    collider.LateUpdate();
    EXPECT_FALSE(collider.IsRebuildAllPending());
    EXPECT_EQ(collider.GetShapeCount(), 1);
}

TEST_F(TilemapColliderTest, RemovingAMiddleCellMovesTheLaterRangesDown)
{
    TilemapCollider2D& collider = MakeCollider();
    Tilemap& tilemap = *collider.GetTilemap();
    // Cells 0, 2, 4 and 6, each with a single fixture, so a range is one index long.
    for (int x = 0; x < 4; ++x)
        Place(tilemap, Vector3Int(x * 2, 0, 0), kTileColliderGrid);
    collider.LateUpdate();
    ASSERT_EQ(collider.GetShapeCount(), 4);
    tilemap.SetTileAsset(Vector3Int(2, 0, 0), 0);
    collider.LateUpdate();
    EXPECT_EQ(collider.GetShapeCount(), 3);
    // Ranges index the collider's fixture list and include both ends, so a cell with one fixture
    // has first equal to last. With cell 2 gone the indices must close up: cell 4 at 1 and cell 6
    // at 2.
    const TilemapCollider2D::CellRanges& ranges = collider.GetCellShapeRanges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges.at(Vector3Int(0, 0, 0)).first, 0);
    EXPECT_EQ(ranges.at(Vector3Int(4, 0, 0)).first, 1);
    EXPECT_EQ(ranges.at(Vector3Int(6, 0, 0)).last, 2);
    // Each range still names its own cell's fixture: the fixture's centre lies in the cell.
    for (const auto& [cell, range] : ranges)
    {
        // Checks the link itself and not just the numbers. A range shifted wrongly could still
        // look plausible while naming a neighbour's fixture, and later edits to the cell would
        // then remove the wrong one.
        const auto* polygon = static_cast<const b2PolygonShape*>(collider.GetFixtures()[size_t(range.first)]->GetShape());
        EXPECT_NEAR(polygon->m_centroid.x, float(cell.x) + 0.5f, 1e-4f) << cell.x;
    }
}

TEST_F(TilemapColliderTest, CellByCellFixturesEqualAFullRebuildThroughRandomEdits)
{
    TilemapCollider2D& collider = MakeCollider();
    Tilemap& tilemap = *collider.GetTilemap();
    // A hundred frames of 20 edits fall on 40 by 40 cells, so cells are hit repeatedly, at times
    // within one frame, and records have to merge. Of ten actions five place a tile, two remove
    // one, and one each changes the collider type, the matrix and the colour.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> coordinate(0, 39);
    std::uniform_int_distribution<int> action(0, 9);
    const InstanceID asset = Asset("tile");
    for (int frame = 0; frame < 100; ++frame)
    {
        for (int edit = 0; edit < 20; ++edit)
        {
            const Vector3Int cell(coordinate(random), coordinate(random), 0);
            const int a = action(random);
            if (a < 5)
            {
                tilemap.SetTileAsset(cell, asset);
                TileData data;
                data.colliderType = kTileColliderGrid;
                tilemap.SetTileData(cell, data);
            }
            else if (a < 7)
                tilemap.SetTileAsset(cell, 0);
            else if (a < 8)
                tilemap.SetColliderType(cell, kTileColliderNone);
            else if (a < 9)
            {
                // Halves the width about the tile's centre: the outline then runs from 0.25 to
                // 0.75 of the cell, which the rounded corners tell apart from a full tile.
                Matrix4x4f scale = Matrix4x4f::Identity();
                scale(0, 0) = 0.5f;
                tilemap.SetTransformMatrix(cell, scale);
            }
            else
                tilemap.SetColor(cell, ColorRGBA(0, 1, 0, 1));
        }
        // All 20 edits of the frame are applied together.
        collider.LateUpdate();
        // Compared only on every tenth frame, because the rebuild replaces the fixtures and with
        // them any error built up so far. Ten frames of cell by cell updates run between two
        // rebuilds.
        if (frame % 10 != 9)
            continue;
        const std::vector<std::string> incremental = Shapes(collider);
        // The updates of the following frames continue from this rebuilt state, so they also test
        // the ranges that a rebuild leaves behind.
        collider.RecreateFixtures(nullptr);
        ASSERT_EQ(incremental, Shapes(collider)) << "frame " << frame;
    }
    // Makes sure the pictures compared were not nearly empty.
    EXPECT_GT(collider.GetShapeCount(), 100);
}

TEST_F(TilemapColliderTest, RemovingTheTilemapResetsTheColliderAndLeavesNoFixtures)
{
    TilemapCollider2D& collider = MakeCollider();
    Tilemap& tilemap = *collider.GetTilemap();
    Place(tilemap, Vector3Int(0, 0, 0), kTileColliderGrid);
    collider.LateUpdate();
    // Offset and trigger are moved off their defaults so that the reset below can be seen.
    collider.SetOffset(Vector2f(0.25f, 0.0f));
    collider.SetIsTrigger(true);
    ASSERT_EQ(collider.GetShapeCount(), 1);
    MessageData data;
    // The removal message is sent by hand, with the tilemap as the component that went. The
    // tilemap itself stays alive, so the collider has to let go on the strength of the message
    // alone.
    data.parameterType = Component::GetStaticTypeRecord();
    data.value = reinterpret_cast<intptr_t>(&tilemap);
    collider.GetGameObject().SendMessage(kOnDidRemoveComponentMessage, data);
    EXPECT_EQ(collider.GetTilemap(), nullptr);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_EQ(collider.GetOffset(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(collider.GetShapeCount(), 0) << "the removed tiles stop colliding";
}

TEST_F(TilemapColliderTest, ACompositeMemberContributesTheUnionAndSubtractsRemovedTiles)
{
    GameObject* gridObject = nullptr;
    TilemapCollider2D& collider = MakeCollider(&gridObject);
    GameObject& node = collider.GetGameObject();
    Tilemap& tilemap = *collider.GetTilemap();
    for (int x = 0; x < 3; ++x)
        Place(tilemap, Vector3Int(x, 0, 0), kTileColliderGrid);
    // The body and the composite are in place on the node before the collider is switched over to
    // the composite, and the late update then hands over its paths.
    auto* body = static_cast<Rigidbody2D*>(AddComponent(node, Rigidbody2D::GetStaticTypeRecord()));
    body->SetBodyType(kRigidbodyType2DStatic);
    auto* composite = static_cast<CompositeCollider2D*>(AddComponent(node, CompositeCollider2D::GetStaticTypeRecord()));
    collider.SetUsedByComposite(true);
    collider.LateUpdate();
    // Describes what the composite holds for this collider as the x range of each path.
    // Coordinates are stored as integers with 10,000,000 to the unit, so dividing by 1,000,000
    // gives tenths: x 3 reads 30. The division truncates, so a corner stored one step short of 3
    // would read 29.
    auto Contribution = [&]() {
        const int entry = composite->FindSubCollider(&collider);
        std::string text;
        // No entry gives an empty text, which matches none of the expected ones.
        if (entry < 0)
            return text;
        for (const IntPath& path : composite->GetSubColliders()[size_t(entry)].m_ColliderPaths)
        {
            int64_t minX = INT64_MAX, maxX = INT64_MIN;
            for (const IntPoint& point : path)
            {
                minX = std::min(minX, point.X);
                maxX = std::max(maxX, point.X);
            }
            text += "[" + std::to_string(minX / 1000000) + ".." + std::to_string(maxX / 1000000) + "]";
        }
        return text;
    };
    // Three unit squares united into one path from x 0 to 3 (in tenths of a unit).
    EXPECT_EQ(Contribution(), "[0..30]");
    // The square from x 2 to 3 is cut out of the united path, which leaves 0 to 2.
    tilemap.SetTileAsset(Vector3Int(2, 0, 0), 0);
    collider.LateUpdate();
    EXPECT_EQ(Contribution(), "[0..20]");
    // One update both subtracts and adds. Of the squares at 0 and 1 only the second stays, and the
    // new one at 4 does not touch it, so two paths remain.
    tilemap.SetTileAsset(Vector3Int(0, 0, 0), 0);
    Place(tilemap, Vector3Int(4, 0, 0), kTileColliderGrid);
    collider.LateUpdate();
    const std::string split = Contribution();
    // The order of separate paths is not part of what is tested, so both are accepted.
    EXPECT_TRUE(split == "[10..20][40..50]" || split == "[40..50][10..20]") << split;
}

// A box resting on a floor of grid tiles, alone or through a composite, falls through where the
// tile under it went away.
TEST_F(TilemapColliderTest, ABoxRestsOnATilemapFloorAndFallsThroughWhereTheTileWentAway)
{
    // The first round collides through the tilemap collider's own fixtures, the second through the
    // composite's.
    for (const bool throughComposite : {false, true})
    {
        TilemapCollider2D& collider = MakeCollider();
        Tilemap& tilemap = *collider.GetTilemap();
        // Seven tiles make a floor from x -3 to 4 with its top at y 1.
        for (int x = -3; x <= 3; ++x)
            Place(tilemap, Vector3Int(x, 0, 0), kTileColliderGrid);
        CompositeCollider2D* composite = nullptr;
        if (throughComposite)
        {
            GameObject& node = collider.GetGameObject();
            static_cast<Rigidbody2D*>(AddComponent(node, Rigidbody2D::GetStaticTypeRecord()))->SetBodyType(kRigidbodyType2DStatic);
            composite = static_cast<CompositeCollider2D*>(AddComponent(node, CompositeCollider2D::GetStaticTypeRecord()));
            collider.SetUsedByComposite(true);
        }
        collider.LateUpdate();
        // Alone, the collider has one fixture per tile. The composite builds its shapes from the
        // united outline, so their number does not follow the tiles and is only required not to be
        // zero.
        if (throughComposite)
        {
            ASSERT_GT(composite->GetShapeCount(), 0);
        }
        else
        {
            ASSERT_EQ(collider.GetShapeCount(), 7);
        }

        // A half-unit box centred over cell 0 (x 0 to 1), clear of the cells beside it.
        GameObject& box = Node("box");
        box.QueryTransform()->SetPosition(Vector3f(0.5f, 3.0f, 0.0f));
        auto* body = static_cast<Rigidbody2D*>(AddComponent(box, Rigidbody2D::GetStaticTypeRecord()));
        auto* boxCollider = static_cast<BoxCollider2D*>(AddComponent(box, BoxCollider2D::GetStaticTypeRecord()));
        // Half a unit wide around x 0.5, the box spans 0.25 to 0.75 and keeps a quarter unit free
        // on either side of the gap it will fall through.
        boxCollider->SetSize(Vector2f(0.5f, 0.5f));

        // Six seconds of simulated time, stepped by hand. The drop from y 3 to about 1.25 takes
        // some 0.6 seconds, and the rest is for settling and going to sleep.
        for (int step = 0; step < 300; ++step)
            world->Simulate(0.02f);
        // The box's centre a quarter unit (and the two skins) above the floor's top at y 1.
        const float restingY = body->GetBody()->GetPosition().y;
        EXPECT_NEAR(restingY, 1.25f + 2.0f * b2_polygonRadius, 2.0f * b2_linearSlop) << "on the floor " << throughComposite;
        EXPECT_FALSE(body->GetBody()->IsAwake()) << "asleep " << throughComposite;

        tilemap.SetTileAsset(Vector3Int(0, 0, 0), 0);
        collider.LateUpdate();
        if (!throughComposite)
        {
            EXPECT_EQ(collider.GetShapeCount(), 6);
        }
        // A sleeping body is not moved by the solver, so the test wakes it and does not depend on
        // the fixture change to do so.
        body->GetBody()->SetAwake(true);
        // Two seconds of free fall cover about 19 units, far past the -5 asked for, while a box
        // caught on an edge would stay near y 1.
        for (int step = 0; step < 100; ++step)
            world->Simulate(0.02f);
        EXPECT_LT(body->GetBody()->GetPosition().y, -5.0f) << "through the gap " << throughComposite;
        // Each round ends by taking the whole fixture down and setting it up again, so the second
        // starts with a new world and scene. It happens after the last round too, which leaves one
        // set-up for the framework's own TearDown to match. The object list is emptied in between
        // so that it names nothing from the finished round.
        TearDown();
        m_Objects.clear();
        SetUp();
    }
}
TEST_F(TilemapColliderTest, TheStoredFormIsTheBaseColliders)
{
    const TypeRecord* record = GetTypeRegistry().FindTypeByClassID(TilemapCollider2D::kClassID);
    ASSERT_EQ(record, TilemapCollider2D::GetStaticTypeRecord());
    EXPECT_STREQ(record->module, "Tilemap");
    EXPECT_EQ(record->base, &Collider2D::s_TypeRecord);
    // Neither object sits on a node, so the test deletes both itself at the end. The second one
    // can only get its offset from the bytes read.
    auto* written = static_cast<TilemapCollider2D*>(
        ProduceObject(&TilemapCollider2D::s_TypeRecord, &TilemapCollider2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    auto* read = static_cast<TilemapCollider2D*>(
        ProduceObject(&TilemapCollider2D::s_TypeRecord, &TilemapCollider2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    TypeTree tree;
    test::BuildObjectTypeTree(*written, tree);
    EXPECT_STREQ(tree.Root().TypeName(), "TilemapCollider2D");
    // Takes the top-level fields from m_Density on. The list must end with m_Offset, so a field
    // added to the tilemap collider's stored form fails here.
    const std::vector<test::NodeRow> own = test::TopFieldsFrom(tree, "m_Density");
    const std::vector<std::string> names = {"m_Density", "m_Material", "m_IsTrigger", "m_UsedByEffector", "m_UsedByComposite", "m_Offset"};
    // Asserted, since the loop below indexes both lists by the expected count.
    ASSERT_EQ(own.size(), names.size()) << "no fields after the collider's own";
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(own[i].name, names[i]);
    }
    // Both numbers have an exact float form, so the values read back can be compared for equality.
    written->SetOffset(Vector2f(0.5f, -2.0f));
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
    test::ReadObjectBytes<BinaryReadTransfer>(bytes, *read);
    EXPECT_EQ(read->GetOffset(), Vector2f(0.5f, -2.0f));
    Object::Delete(read);
    Object::Delete(written);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
