// A tilemap's storage in a scene: the queries with their neutral values, the block query, the
// orientations, the forwarding to its grid (and the values and warnings without one), the grid
// lookup past disabled grids, the messages it sends, and the (y, x, z) order of its map against
// Python's sort.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tests/TilemapTestSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;
using test::TilemapSceneTest;

// Builds small scenes and checks what a tilemap stores, converts and announces. Cells are mostly
// written straight into the map with PlaceTile and read back through the queries, while the grid
// tests enable, disable or destroy grids above the tilemap and look at the conversions that
// result. Messages are read from the shared gHeard list, which a recorder beside the tilemap
// fills, so a test clears the list just before the step it wants to check. The iteration order of
// the map is compared with a Python model run on the same cells.
TEST_F(TilemapSceneTest, QueriesGiveTheCellsDataOrTheNeutralValues)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID asset = Asset("asset");
    const InstanceID sprite = Asset("sprite");
    Matrix4x4f matrix = Matrix4x4f::Identity();
    matrix[12] = 3.0f;
    const ColorRGBA color(0.5f, 0.25f, 1, 1);
    Tile& tile = test::PlaceTile(tilemap, Vector3Int(1, 2, 0), asset, sprite, &matrix, &color);
    // The getter has to return the bits as stored, including one besides the colour lock: 0x40 | 1
    // is the 0x41 expected below.
    tile.m_TileFlags = 0x40 | kTileFlagLockColor;
    tile.m_ColliderType = kTileColliderGrid;
    EXPECT_EQ(tilemap.GetTileAsset(Vector3Int(1, 2, 0)), asset);
    EXPECT_EQ(tilemap.GetSprite(Vector3Int(1, 2, 0)), sprite);
    EXPECT_EQ(tilemap.GetTransformMatrix(Vector3Int(1, 2, 0))[12], 3.0f);
    EXPECT_EQ(tilemap.GetColor(Vector3Int(1, 2, 0)).g, 0.25f);
    EXPECT_EQ(tilemap.GetTileFlags(Vector3Int(1, 2, 0)), 0x41);
    EXPECT_EQ(tilemap.GetColliderType(Vector3Int(1, 2, 0)), 2);
    EXPECT_TRUE(tilemap.ContainsTileAsset(asset));
    // The sprite is live and used by the cell, but as a sprite; only the tile asset entries count
    // for this query.
    EXPECT_FALSE(tilemap.ContainsTileAsset(sprite));
    EXPECT_EQ(tilemap.GetUsedTilesCount(), 1);

    // An empty cell, and a cell whose indices run past their arrays (a damaged file).
    Tile& damaged = tilemap.GetTilesForEdit()[Vector3Int(5, 5, 5)];
    damaged.m_TileIndex = 7;
    damaged.m_TileSpriteIndex = 9;
    // The largest int: a range check that adds one to the index before comparing would overflow
    // here.
    damaged.m_TileMatrixIndex = 0x7FFFFFFF;
    damaged.m_TileColorIndex = 3;
    for (const Vector3Int& cell : {Vector3Int(0, 0, 0), Vector3Int(5, 5, 5)})
    {
        EXPECT_EQ(tilemap.GetTileAsset(cell), 0);
        EXPECT_EQ(tilemap.GetSprite(cell), 0);
        EXPECT_TRUE(tilemap.GetTransformMatrix(cell).IsIdentity(0.0f));
        const ColorRGBA white = tilemap.GetColor(cell);
        EXPECT_TRUE(white.r == 1 && white.g == 1 && white.b == 1 && white.a == 1);
        EXPECT_EQ(tilemap.GetInstantiatedObject(cell), 0);
    }
    EXPECT_EQ(tilemap.GetTileFlags(Vector3Int(0, 0, 0)), 0);
    EXPECT_EQ(tilemap.GetColliderType(Vector3Int(0, 0, 0)), 0);
    EXPECT_EQ(tilemap.GetTile(Vector3Int(0, 0, 0)), nullptr);

    // A destroyed asset is no longer live: neither contained nor counted.
    DestroyObjectImmediate(FindInInstanceIDMap(asset, true));
    EXPECT_FALSE(tilemap.ContainsTileAsset(asset));
    EXPECT_EQ(tilemap.GetUsedTilesCount(), 0);
}

TEST_F(TilemapSceneTest, BlockQueryIndexesRowsAndSkipsOtherLayers)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID asset = Asset("asset");
    const InstanceID other = Asset("other");
    test::PlaceTile(tilemap, Vector3Int(0, 0, 0), asset);
    test::PlaceTile(tilemap, Vector3Int(1, 1, 0), asset);
    test::PlaceTile(tilemap, Vector3Int(0, 0, 5), other);
    test::PlaceTile(tilemap, Vector3Int(2, 1, 0), other);
    dynamic_array<InstanceID> block(kMemTempAlloc);
    tilemap.GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(2, 2, 1), block);
    // Row y = 0 comes first, then y = 1, with 0 for an empty cell. The other asset lies outside on
    // both counts: z = 5 is past the one layer asked for, and x = 2 is past the width of 2.
    EXPECT_EQ(std::vector<InstanceID>(block.begin(), block.end()), (std::vector<InstanceID>{asset, 0, 0, asset}));
    // z inner, then x, then y: (1, 1, 0) of a block from (0, 0, -1) of size (3, 2, 7).
    tilemap.GetTileAssetsBlock(Vector3Int(0, 0, -1), Vector3Int(3, 2, 7), block);
    ASSERT_EQ(block.size(), 42u);
    // The index is dz + 7 * (dx + 3 * dy), with offsets taken from the block's start. As z starts
    // at -1, layer 0 is offset 1 and layer 5 is offset 6; cell (1, 1, 0) lands at 1 + 7 * 4 = 29.
    EXPECT_EQ(block[1 + 7 * (0 + 3 * 0)], asset);
    EXPECT_EQ(block[6 + 7 * (0 + 3 * 0)], other);
    EXPECT_EQ(block[1 + 7 * (1 + 3 * 1)], asset);
    EXPECT_EQ(block[1 + 7 * (2 + 3 * 1)], other);
    // The block still holds the 42 entries of the last call, so the first size also shows that an
    // empty request clears the output. One size below 1 on any axis is enough.
    for (const Vector3Int& size : {Vector3Int(0, 2, 1), Vector3Int(-2, 2, 1), Vector3Int(2, -1, 1), Vector3Int(2, 2, 0)})
    {
        tilemap.GetTileAssetsBlock(Vector3Int(0, 0, 0), size, block);
        EXPECT_TRUE(block.empty()) << size.x << " " << size.y << " " << size.z;
    }
    test::LogCapture log;
    // 65536 * 65536 is 2^32, which a 32-bit product would wrap to 0 and pass off as an empty
    // block. The request has to end in an error logged against this tilemap.
    tilemap.GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(65536, 65536, 1), block);
    EXPECT_TRUE(block.empty());
    EXPECT_TRUE(log.ContainsFor("too large", tilemap.GetInstanceID()));
}

TEST_F(TilemapSceneTest, OrientationMatricesMapPointsAsTabled)
{
    Tilemap& tilemap = MakeTilemap();
    struct Row
    {
        int32_t orientation;
        Vector3f mapped; // of (1, 2, 3)
    };
    // The three parts of the point differ in size, so a swapped axis or a lost sign shows up in
    // the result. Row 2, for example, swaps x and y and negates z: (1, 2, 3) becomes (2, 1, -3).
    const Row rows[] = {{0, {1, 2, 3}}, {1, {1, -3, 2}}, {2, {2, 1, -3}}, {3, {3, 1, 2}}, {4, {2, 3, 1}}, {5, {-3, 2, 1}}};
    for (const Row& row : rows)
    {
        tilemap.SetTileOrientationInternal(row.orientation);
        EXPECT_EQ(tilemap.GetOrientationMatrix().MultiplyPoint3(Vector3f(1, 2, 3)), row.mapped) << row.orientation;
    }
    tilemap.SetTileOrientationInternal(2);
    EXPECT_EQ(tilemap.GetOrientationMatrix().MultiplyPoint3(Vector3f(1, 2, 0)), Vector3f(2, 1, 0));
    Matrix4x4f custom = Matrix4x4f::Identity();
    custom[12] = 4.0f;
    tilemap.SetTileOrientationMatrixInternal(custom);
    // Values outside 0 to 5 leave the matrix set just before in place, so element 12 still reads
    // 4. The negative ones must not reach a table lookup as an index.
    for (int32_t orientation : {6, 9, -1, INT32_MIN})
    {
        tilemap.SetTileOrientationInternal(orientation);
        EXPECT_EQ(tilemap.GetOrientationMatrix()[12], 4.0f) << orientation;
    }
}

TEST_F(TilemapSceneTest, WithoutAGridTheNeutralValuesAndTheWarnings)
{
    Tilemap& tilemap = MakeTilemap();
    EXPECT_EQ(tilemap.GetLayoutGrid(), 0);
    EXPECT_EQ(tilemap.GetCellSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(tilemap.GetCellGap(), Vector3f(0, 0, 0));
    EXPECT_EQ(tilemap.CellToLocal(Vector3Int(3, 4, 5)), Vector3f(0, 0, 0));
    EXPECT_EQ(tilemap.LocalToCell(Vector3f(3, 4, 5)), Vector3Int(0, 0, 0));
    EXPECT_EQ(tilemap.GetLayoutCellVertexCount(), 0);
    EXPECT_EQ(tilemap.GetLayoutCellVertices(), nullptr);
    EXPECT_EQ(tilemap.GetBoundsLocal(Vector3Int(1, 1, 1)).GetExtent(), Vector3f(0, 0, 0));
    EXPECT_EQ(tilemap.GetTileAnchorInCell(), Vector3f(0.5f, 0.5f, 0));
    tilemap.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(7, 0, 0));
    EXPECT_EQ(tilemap.CellToWorld(Vector3Int(9, 9, 9)), Vector3f(7, 0, 0)) << "the transform of the zero vector";
    test::LogCapture log;
    tilemap.SetCellSize(Vector3f(2, 2, 2));
    tilemap.SetCellGap(Vector3f(1, 1, 1));
    tilemap.SetCellLayout(0);
    tilemap.SetCellSwizzle(1);
    // Each setter warns under its own name, and the warning carries the tilemap's instance ID.
    for (const char* name : {"SetCellSize", "SetCellGap", "SetCellLayout", "SetCellSwizzle"})
        EXPECT_TRUE(log.ContainsFor(std::string(name) + " failed on Tilemap as it is not attached to a Grid.", tilemap.GetInstanceID())) << name;
}

TEST_F(TilemapSceneTest, ForwardingUsesTheGridsSpacingAndTheTilemapsTransform)
{
    GameObject& top = Node("top", nullptr, "Grid");
    GameObject& middle = Node("middle", &top, "Grid");
    GameObject& holder = Node("holder", &middle);
    Grid& outer = *top.QueryComponent<Grid>();
    Grid& inner = *middle.QueryComponent<Grid>();
    // Disabled before the tilemap exists, so no lookup in this test can pick it up until it is
    // enabled again further down.
    inner.SetEnabled(false);
    outer.SetCellSize(Vector3f(2, 3, 1));
    outer.SetCellGap(Vector3f(1, 0, 0));
    top.QueryTransform()->SetLocalPosition(Vector3f(100, 0, 0));
    Tilemap& tilemap = MakeTilemap(&holder);
    // Parented after its awake: the lookup runs again.
    tilemap.UpdateGridReference();
    gHeard.clear();
    // Two levels below a disabled grid, one enabled grid higher up.
    EXPECT_EQ(tilemap.GetLayoutGrid(), outer.GetInstanceID());
    tilemap.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0, 10, 0));
    EXPECT_EQ(tilemap.GetCellSize(), Vector3f(2, 3, 1));
    // One step is cell size plus gap: 2 + 1 = 3 across and 3 + 0 = 3 up.
    EXPECT_EQ(tilemap.CellToLocal(Vector3Int(1, 1, 0)), Vector3f(3, 3, 0));
    // The same (3, 3, 0) goes through the tilemap's own transform, not the grid's: 100 from the
    // top node and 10 from the tilemap give (103, 13, 0).
    EXPECT_EQ(tilemap.CellToWorld(Vector3Int(1, 1, 0)), Vector3f(103, 13, 0));
    // Back the other way, (103.5, 13.5) is (3.5, 3.5) in local space, and 3.5 / 3 rounds down to 1
    // on both axes.
    EXPECT_EQ(tilemap.WorldToCell(Vector3f(103.5f, 13.5f, 0)), Vector3Int(1, 1, 0));
    EXPECT_EQ(tilemap.GetLayoutCellVertexCount(), 4);
    // The anchor in cell units, the gap taken out: 0.5 * 2 / 3 across, 0.5 * 3 / 3 up.
    const Vector3f anchor = tilemap.GetTileAnchorInCell();
    EXPECT_FLOAT_EQ(anchor.x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(anchor.y, 0.5f);
    tilemap.SetBoundsInternal(Vector3Int(0, 0, 0), Vector3Int(2, 1, 1));
    // Two cells by one span 2 * 3 = 6 by 3 by 1, and the centre is half of that.
    EXPECT_EQ(tilemap.GetLocalBounds().GetCenter(), Vector3f(3, 1.5f, 0.5f));
    // The gap after the last cell is counted, so the width is 6 and not 5.
    EXPECT_EQ(tilemap.GetCellSpanLocalSize(Vector3f(2, 1, 1)), Vector3f(6, 3, 1));
    // The setters reach the grid.
    tilemap.SetCellSize(Vector3f(4, 4, 4));
    EXPECT_EQ(outer.GetCellSize(), Vector3f(4, 4, 4));

    // The inner grid enabled: the next lookup finds it and says so with code 4.
    inner.SetEnabled(true);
    // Cleared after the enabling, so that whatever this step sends stays out of the exact
    // comparison below.
    gHeard.clear();
    tilemap.UpdateGridReference();
    EXPECT_EQ(tilemap.GetLayoutGrid(), inner.GetInstanceID());
    EXPECT_EQ(gHeard, std::vector<std::string>{"changed 4"});
    gHeard.clear();
    tilemap.UpdateGridReference();
    EXPECT_EQ(gHeard, std::vector<std::string>{"changed 4"}) << "sent without a change too";
    // The inner grid going tells the tilemap, which falls back to the outer one.
    gHeard.clear();
    // Only the Grid component goes; its game object stays, and with it the chain of parents up to
    // the outer grid.
    DestroyObjectImmediate(&inner);
    EXPECT_EQ(tilemap.GetLayoutGrid(), outer.GetInstanceID());
    // This is the size set through the tilemap earlier, which went to the outer grid.
    EXPECT_EQ(tilemap.GetCellSize(), Vector3f(4, 4, 4));
    EXPECT_FALSE(gHeard.empty());
}

TEST_F(TilemapSceneTest, AGridsNoticeMakesItsTilemapsFindTheirGridAgain)
{
    GameObject& top = Node("top", nullptr, "Grid");
    Grid& grid = *top.QueryComponent<Grid>();
    Tilemap& tilemap = MakeTilemap();
    EXPECT_EQ(tilemap.GetLayoutGrid(), 0);
    tilemap.GetGameObject().QueryTransform()->SetParent(top.QueryTransform(), kSetParentKeepLocalPose);
    gHeard.clear();
    // No call to UpdateGridReference here: the change of the gap alone has to make the tilemap
    // look again and find its new parent's grid.
    grid.SetCellGap(Vector3f(0.5f, 0, 0));
    EXPECT_EQ(tilemap.GetLayoutGrid(), grid.GetInstanceID());
    EXPECT_EQ(gHeard, std::vector<std::string>{"changed 4"});
    // The default cell size of 1 plus the gap of 0.5.
    EXPECT_EQ(tilemap.CellToLocal(Vector3Int(1, 0, 0)), Vector3f(1.5f, 0, 0));
    // Disabled, the grid says so as it leaves its update list: the tilemap has none.
    grid.SetEnabled(false);
    EXPECT_EQ(tilemap.GetLayoutGrid(), 0);
    EXPECT_EQ(tilemap.CellToLocal(Vector3Int(1, 0, 0)), Vector3f(0, 0, 0));
}

TEST_F(TilemapSceneTest, MessagesCarryTheCodeOrTheCellAndMask)
{
    Tilemap& tilemap = MakeTilemap();
    tilemap.SendTilePreChange(Vector3Int(1, -2, 3), kTileChangeData);
    tilemap.SendTileChanged(Vector3Int(1, -2, 3), kTileChangeData);
    tilemap.SendTilemapChanged(kTilemapChangedColorOrAwake);
    // Neither placing a tile this way nor setting the bounds sends anything: the expected list
    // goes straight from "changed 2" to "changed 7".
    test::PlaceTile(tilemap, Vector3Int(0, 0, 0), Asset("asset"));
    tilemap.SetBoundsInternal(Vector3Int(-1, -1, 0), Vector3Int(3, 3, 1));
    tilemap.ClearAllTiles();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"pre 1 -2 3 0x10000", "post 1 -2 3 0x10000", "changed 2", "changed 7"}));
    EXPECT_TRUE(tilemap.GetTiles().empty());
    EXPECT_TRUE(tilemap.GetTileAssetArray().empty());
    EXPECT_EQ(tilemap.GetOrigin(), Vector3Int(0, 0, 0));
    // Cleared, the size keeps a depth of 1 while width and height go to 0.
    EXPECT_EQ(tilemap.GetSize(), Vector3Int(0, 0, 1));
}

TEST_F(TilemapSceneTest, TheMapIteratesInPythonsSortByYThenXThenZ)
{
    Tilemap& tilemap = MakeTilemap();
    // A fixed seed, so each run draws the same sequence.
    std::mt19937 random(4);
    std::uniform_int_distribution<int> coordinate(-5, 5);
    std::ostringstream input;
    for (int i = 0; i < 400; ++i)
    {
        const Vector3Int cell(coordinate(random), coordinate(random), coordinate(random));
        // Indexing inserts the cell if it is not there. A cell drawn twice stays one entry in the
        // map but gives two input lines, so the model has to drop repeats for the texts to match.
        tilemap.GetTilesForEdit()[cell];
        input << cell.x << " " << cell.y << " " << cell.z << "\n";
    }
    std::ostringstream order;
    // With y compared first, (3, -1, 0) comes before (-5, 0, 0).
    for (const auto& [cell, tile] : tilemap.GetTiles())
        order << cell.x << " " << cell.y << " " << cell.z << "\n";
    EXPECT_EQ(order.str(), test::RunTilemapModel("order", input.str()));
}

TEST_F(TilemapSceneTest, ResetDefaultsPutsTheDefaultsBackAndClears)
{
    Tilemap& tilemap = MakeTilemap();
    test::PlaceTile(tilemap, Vector3Int(0, 0, 0), Asset("asset"));
    tilemap.SetTileOrientationInternal(3);
    // The checks look at the state after both calls and do not tell which of the two restored a
    // value.
    tilemap.Reset();
    tilemap.ResetDefaults();
    EXPECT_TRUE(tilemap.GetTiles().empty());
    EXPECT_EQ(tilemap.GetTileOrientation(), 0);
    EXPECT_EQ(tilemap.GetAnimationFrameRate(), 1.0f);
    EXPECT_EQ(tilemap.GetTileAnchor(), Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(tilemap.GetTilemapColor().a, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
