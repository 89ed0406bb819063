// Editing a tilemap whose assets have no scripts (every tile script call gives false): the
// placements, block writes, swaps, fills, setters and bounds with the messages they send, and
// fills that stay bounded in memory on huge bounds.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;
using Heard = std::vector<std::string>;

class TilemapEditingTest : public test::TilemapSceneTest
{
protected:
    void SetUp() override
    {
        tilemap = &MakeTilemap();
        a = Asset("A");
        b = Asset("B");
        c = Asset("C");
    }
    // Takes what the recorder heard since the last take.
    Heard Take()
    {
        Heard heard = gHeard;
        gHeard.clear();
        return heard;
    }
    uint32_t CountOf(InstanceID asset) const
    {
        for (const auto& entry : tilemap->GetTileAssetArray())
            if (entry.m_Data.GetInstanceID() == asset)
                return entry.m_RefCount;
        return 0;
    }

    Tilemap* tilemap = nullptr;
    InstanceID a = 0;
    InstanceID b = 0;
    InstanceID c = 0;
};

TEST_F(TilemapEditingTest, PlacingGrowsTheBoundsOnceAndTheSameAssetAgainDoesNothing)
{
    tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    EXPECT_EQ(Take(), Heard({"changed 1"}));
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(1, 1, 1));
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(0, 0, 0)), a);
    const Tile* tile = tilemap->GetTile(Vector3Int(0, 0, 0));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->m_TileSpriteIndex, kTileNoIndex);
    EXPECT_EQ(tile->m_TileMatrixIndex, kTileNoIndex);
    EXPECT_EQ(tile->m_TileColorIndex, kTileNoIndex);

    tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    EXPECT_TRUE(Take().empty());
    // A null asset on an empty cell: nothing at all, not even the bounds.
    tilemap->SetTileAsset(Vector3Int(9, 9, 9), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(1, 1, 1));
}

TEST_F(TilemapEditingTest, GrowingBelowTheOriginAndAboveTheFarCorner)
{
    tilemap->SetTileAsset(Vector3Int(2, 3, 0), a);
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(3, 4, 1));
    Take();
    // Below the origin on x only: the far corner stays, one message.
    tilemap->SetTileAsset(Vector3Int(-2, 1, 0), b);
    EXPECT_EQ(Take(), Heard({"changed 1"}));
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(-2, 0, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(5, 4, 1));
    // Below on y and above on z at once: still one message.
    tilemap->SetTileAsset(Vector3Int(0, -1, 4), c);
    EXPECT_EQ(Take(), Heard({"changed 1"}));
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(-2, -1, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(5, 5, 5));
}

TEST_F(TilemapEditingTest, ANullAssetOnAnOccupiedCellClearsItKeepsTheBoundsAndRemovesTheAnimation)
{
    tilemap->SetTileAsset(Vector3Int(1, 1, 0), a);
    Take();
    tilemap->SetTileAsset(Vector3Int(1, 1, 0), 0);
    EXPECT_EQ(Take(), Heard({"pre 1 1 0 0x10000", "post 1 1 0 0x10000", "pre 1 1 0 0x40000"}));
    EXPECT_EQ(tilemap->GetTile(Vector3Int(1, 1, 0)), nullptr);
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(2, 2, 1));
    EXPECT_EQ(CountOf(a), 0u);
}

TEST_F(TilemapEditingTest, BlockWritesCheckTheCountAndStepTowardsTheSizesSign)
{
    struct Row
    {
        Vector3Int position;
        Vector3Int size;
        std::vector<InstanceID> assets;
        std::vector<std::pair<Vector3Int, InstanceID>> expected;
        bool error;
    };
    const std::vector<Row> rows = {
        {{0, 0, 0}, {2, 1, 1}, {a}, {}, true},
        {{0, 0, 0}, {2, 1, 1}, {a, b, c}, {{{0, 0, 0}, a}, {{1, 0, 0}, b}}, false},
        {{5, 0, 0}, {-2, 1, 1}, {a, b}, {{{5, 0, 0}, a}, {{4, 0, 0}, b}}, false},
        // y outer, x, z inner.
        {{0, 0, 0}, {2, 2, 1}, {a, b, c, a}, {{{0, 0, 0}, a}, {{1, 0, 0}, b}, {{0, 1, 0}, c}, {{1, 1, 0}, a}}, false},
        {{0, 0, 0}, {1, 1, 2}, {a, b}, {{{0, 0, 0}, a}, {{0, 0, 1}, b}}, false},
        // A zero size is an empty block; a block whose count overflows int32 needs that many.
        {{0, 0, 0}, {0, 1, 1}, {}, {}, false},
        {{0, 0, 0}, {65536, 65536, 2}, {a}, {}, true},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        tilemap->ClearAllTiles();
        Take();
        test::LogCapture log;
        tilemap->SetTileAssetsBlock(row.position, row.size, row.assets.data(), row.assets.size());
        EXPECT_EQ(log.Contains("Number of tiles passed in does not match block dimensions."), row.error) << i;
        if (row.error)
        {
            EXPECT_TRUE(Take().empty()) << i;
            EXPECT_EQ(log.Records()[0].instanceID, 0) << i;
        }
        EXPECT_EQ(tilemap->GetTiles().size(), row.expected.size()) << i;
        for (const auto& [cell, asset] : row.expected)
            EXPECT_EQ(tilemap->GetTileAsset(cell), asset) << i << " " << cell.x << "," << cell.y << "," << cell.z;
    }
}

TEST_F(TilemapEditingTest, BlockWritesGrowTheBoundsToBothCornersFirst)
{
    const InstanceID assets[] = {a, b, a, b};
    tilemap->SetTileAssetsBlock(Vector3Int(3, 3, 0), Vector3Int(-2, -2, 1), assets, 4);
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(4, 4, 1));
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(3, 3, 0)), a);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(2, 3, 0)), b);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(3, 2, 0)), a);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(2, 2, 0)), b);
    EXPECT_EQ(CountOf(a), 2u);
}

TEST_F(TilemapEditingTest, SwapsMoveTheTilesToTheNewAssetsEntry)
{
    tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    tilemap->SetTileAsset(Vector3Int(1, 0, 0), a);
    tilemap->SetTileAsset(Vector3Int(2, 0, 0), b);
    tilemap->SwapTileAsset(a, b);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(x, 0, 0)), b) << x;
    EXPECT_EQ(CountOf(b), 3u);
    EXPECT_FALSE(tilemap->ContainsTileAsset(a));

    // Without an entry of its own the new asset takes over the old entry, count and all.
    tilemap->SwapTileAsset(b, c);
    EXPECT_EQ(CountOf(c), 3u);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(1, 0, 0)), c);

    test::LogCapture log;
    tilemap->SwapTileAsset(0, c);
    tilemap->SwapTileAsset(c, c);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>({"Target for SwapTileAsset is null.", "Target for SwapTileAsset is the same as swapped asset."}));
    EXPECT_EQ(CountOf(c), 3u);

    // A null new asset leaves tiles without an asset, their data cleared.
    Take();
    tilemap->SwapTileAsset(c, 0);
    EXPECT_EQ(tilemap->GetTiles().size(), 3u);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(0, 0, 0)), 0);
    EXPECT_EQ(Take()[0], "pre 0 0 0 0x10000");
}

TEST_F(TilemapEditingTest, FillsStayInsideTheirBoxAndTheBounds)
{
    // A ring of A around an empty inside, in bounds 5 x 5.
    tilemap->SetOrigin(Vector3Int(0, 0, 0));
    tilemap->SetSize(Vector3Int(5, 5, 1));
    for (int i = 1; i <= 3; ++i)
        for (const Vector3Int& cell : {Vector3Int(i, 1, 0), Vector3Int(i, 3, 0), Vector3Int(1, i, 0), Vector3Int(3, i, 0)})
            tilemap->SetTileAsset(cell, a);
    tilemap->FloodFillTileAsset(Vector3Int(2, 2, 0), b);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(2, 2, 0)), b);
    EXPECT_EQ(CountOf(b), 1u);
    // From outside the ring: every empty cell outside it, nothing inside it.
    tilemap->FloodFillTileAsset(Vector3Int(0, 0, 0), c);
    EXPECT_EQ(CountOf(c), 25u - 8u - 1u);
    EXPECT_EQ(CountOf(a), 8u);
    // Replacing the ring's asset reaches every ring cell.
    tilemap->FloodFillTileAsset(Vector3Int(1, 1, 0), b);
    EXPECT_EQ(CountOf(b), 9u);

    // A box fill on an empty tilemap is clamped to the bounds, which hold just the start.
    tilemap->ClearAllTiles();
    tilemap->BoxFillTileAsset(Vector3Int(0, 0, 0), a, 0, 0, 5, 5);
    EXPECT_EQ(tilemap->GetTiles().size(), 1u);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(0, 0, 0)), a);
    // An end before the start does nothing at all.
    Take();
    tilemap->BoxFillTileAsset(Vector3Int(9, 9, 0), a, 3, 3, 2, 5);
    EXPECT_TRUE(Take().empty());

    // A checkerboard: only the start's colour is reached through edges, so only the start.
    tilemap->ClearAllTiles();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tilemap->SetTileAsset(Vector3Int(x, y, 0), (x + y) % 2 == 0 ? a : b);
    tilemap->FloodFillTileAsset(Vector3Int(0, 0, 0), c);
    EXPECT_EQ(CountOf(c), 1u);
    EXPECT_EQ(CountOf(a), 7u);
}

TEST_F(TilemapEditingTest, AFillOverHugeBoundsStaysWithinMemory)
{
    tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    tilemap->SetTileAsset(Vector3Int(999999, 999999, 0), a);
    tilemap->SetTileAsset(Vector3Int(500000, 3, 0), b);
    const uint64_t before = GetMemorySystem().GetTotalAllocatedMemory();
    // The start's neighbours are all empty and differ from its asset: the fill stops there.
    tilemap->FloodFillTileAsset(Vector3Int(500000, 3, 0), c);
    const uint64_t after = GetMemorySystem().GetTotalAllocatedMemory();
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(500000, 3, 0)), c);
    EXPECT_EQ(tilemap->GetTiles().size(), 3u);
    EXPECT_LT(after > before ? after - before : 0, uint64_t(1) << 20);
}

// Bounds over the whole cell range: the box's cells number 2^64, the fill's arithmetic must not
// overflow, and a start whose neighbours differ from it changes only the start.
TEST_F(TilemapEditingTest, AFillOverTheWholeCellRangeChangesOnlyWhatItReaches)
{
    const int32_t low = std::numeric_limits<int32_t>::min();
    const int32_t high = std::numeric_limits<int32_t>::max();
    tilemap->SetTileAsset(Vector3Int(low, low, 0), a);
    tilemap->SetTileAsset(Vector3Int(high, high, 0), a);
    tilemap->SetTileAsset(Vector3Int(high, low, 0), b);
    for (const Vector3Int& start : {Vector3Int(high, high, 0), Vector3Int(low, low, 0), Vector3Int(high, low, 0)})
    {
        tilemap->FloodFillTileAsset(start, c);
        EXPECT_EQ(tilemap->GetTileAsset(start), c) << start.x << ", " << start.y;
    }
    tilemap->BoxFillTileAsset(Vector3Int(high, high, 0), a, low, low, high, high);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(high, high, 0)), a);
    EXPECT_EQ(tilemap->GetTiles().size(), 3u);
    EXPECT_EQ(CountOf(c), 2u);
}

TEST_F(TilemapEditingTest, PerCellSettersRefuseLockedAndUnchangedValues)
{
    const Vector3Int cell(0, 0, 0);
    tilemap->SetTileAsset(cell, a);
    Take();
    tilemap->SetColor(cell, ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(Take(), Heard({"pre 0 0 0 0x100000", "post 0 0 0 0x100000"}));
    tilemap->SetTileFlags(cell, kTileFlagLockColor | kTileFlagLockTransform);
    EXPECT_EQ(Take(), Heard({"pre 0 0 0 0x200000", "post 0 0 0 0x200000"}));
    tilemap->SetColor(cell, ColorRGBA(0, 1, 0, 1));
    Matrix4x4f matrix = Matrix4x4f::Identity();
    matrix[13] = 2.0f;
    tilemap->SetTransformMatrix(cell, matrix);
    tilemap->SetTileFlags(cell, kTileFlagLockColor | kTileFlagLockTransform);
    tilemap->AddTileFlags(cell, kTileFlagLockColor);
    tilemap->RemoveTileFlags(cell, static_cast<TileFlags>(0x40));
    tilemap->SetColliderType(cell, 0);
    tilemap->SetColor(Vector3Int(7, 7, 7), ColorRGBA(0, 1, 0, 1));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(tilemap->GetColor(cell).r, 1.0f);
    EXPECT_TRUE(tilemap->GetTransformMatrix(cell).IsIdentity(0.0f));

    tilemap->RemoveTileFlags(cell, kTileFlagLockTransform);
    tilemap->SetTransformMatrix(cell, matrix);
    tilemap->SetColliderType(cell, 2);
    EXPECT_EQ(Take(), Heard({"pre 0 0 0 0x200000", "post 0 0 0 0x200000", "pre 0 0 0 0x80000", "post 0 0 0 0x80000", "pre 0 0 0 0x800000",
                             "post 0 0 0 0x800000"}));
    EXPECT_EQ(tilemap->GetTransformMatrix(cell)[13], 2.0f);
    EXPECT_EQ(tilemap->GetColliderType(cell), 2);
    // The frame-sprite bit is never set or cleared by the flag setters.
    tilemap->AddTileFlags(cell, static_cast<TileFlags>(kTileFlagFrameSpriteSet | 0x40));
    EXPECT_EQ(tilemap->GetTileFlags(cell), kTileFlagLockColor | 0x40);
    tilemap->SetTileFrameSprite(cell, b);
    tilemap->SetTileFlags(cell, kTileFlagNone);
    EXPECT_EQ(tilemap->GetTileFlags(cell), kTileFlagFrameSpriteSet);
    tilemap->RemoveTileFlags(cell, kTileFlagFrameSpriteSet);
    EXPECT_EQ(tilemap->GetTileFlags(cell), kTileFlagFrameSpriteSet);
}

TEST_F(TilemapEditingTest, WholeMapSettersSendTheirCodeOnlyForAChange)
{
    Matrix4x4f matrix = Matrix4x4f::Identity();
    matrix[0] = 2.0f;
    Matrix4x4f near = matrix;
    near[5] += 0.000005f;
    tilemap->SetOrigin(Vector3Int(0, 0, 0));
    tilemap->SetSize(Vector3Int(0, 0, 1));
    tilemap->SetTilemapColor(ColorRGBA(1, 1, 1, 1));
    tilemap->SetTileAnchor(Vector3f(0.5f, 0.5f + 1e-7f, 0));
    tilemap->SetOrientation(0);
    EXPECT_TRUE(Take().empty());
    tilemap->SetOrigin(Vector3Int(1, 0, 0));
    tilemap->SetSize(Vector3Int(2, 2, 1));
    tilemap->SetTilemapColor(ColorRGBA(1, 1, 1, 0.5f));
    tilemap->SetTileAnchor(Vector3f(0, 0, 0));
    // The custom matrix is stored silently unless the orientation uses it.
    tilemap->SetOrientationMatrix(matrix);
    EXPECT_EQ(Take(), Heard({"changed 1", "changed 1", "changed 2", "changed 6"}));
    tilemap->SetOrientation(Tilemap::kCustomOrientation);
    tilemap->SetOrientationMatrix(near);
    EXPECT_EQ(Take(), Heard({"changed 6"}));
    matrix[0] = 3.0f;
    tilemap->SetOrientationMatrix(matrix);
    EXPECT_EQ(Take(), Heard({"changed 6"}));
    tilemap->SetAnimationFrameRate(4.0f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(tilemap->GetAnimationFrameRate(), 4.0f);
}

TEST_F(TilemapEditingTest, CompressResizeAndClearAll)
{
    tilemap->SetTileAsset(Vector3Int(-3, 2, 0), a);
    tilemap->SetTileAsset(Vector3Int(4, 5, 0), b);
    tilemap->SetTileAsset(Vector3Int(0, 0, 0), c);
    tilemap->SetTileAsset(Vector3Int(0, 0, 0), 0);
    tilemap->SetColor(Vector3Int(4, 5, 0), ColorRGBA(0, 0, 1, 1));
    tilemap->CompressBounds();
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(-3, 2, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(8, 4, 1));
    for (const auto& entry : tilemap->GetTileAssetArray())
        EXPECT_NE(entry.m_RefCount, 0u);
    EXPECT_EQ(tilemap->GetTileAssetArray().size(), 2u);
    EXPECT_EQ(tilemap->GetTileAsset(Vector3Int(4, 5, 0)), b);
    EXPECT_EQ(tilemap->GetColor(Vector3Int(4, 5, 0)).b, 1.0f);

    tilemap->SetOrigin(Vector3Int(-3, 2, 0));
    tilemap->SetSize(Vector3Int(1, 1, 1));
    Take();
    tilemap->ResizeBounds();
    EXPECT_EQ(Take(), Heard({"changed 6"}));
    EXPECT_EQ(tilemap->GetTiles().size(), 1u);
    EXPECT_EQ(CountOf(b), 0u);
    tilemap->ResizeBounds();
    EXPECT_TRUE(Take().empty());

    tilemap->ClearAllTiles();
    EXPECT_EQ(Take(), Heard({"changed 7"}));
    EXPECT_EQ(tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(0, 0, 1));
    EXPECT_TRUE(tilemap->GetTileAssetArray().empty());
    // Without tiles the bounds compress to the empty default.
    tilemap->SetSize(Vector3Int(4, 4, 4));
    tilemap->CompressBounds();
    EXPECT_EQ(tilemap->GetSize(), Vector3Int(0, 0, 1));
}
TEST_F(TilemapEditingTest, IndicesPastTheEndNeverShareAnEntryTakenLater)
{
    // As a damaged file leaves them: three tiles naming colour entry 0 of an empty array.
    for (int x = 0; x < 3; ++x)
        tilemap->GetTilesForEdit()[Vector3Int(x, 0, 0)].m_TileColorIndex = 0;
    tilemap->RecountSharedEntries();
    tilemap->SetColor(Vector3Int(0, 0, 0), ColorRGBA(1, 0, 0, 1));
    ASSERT_EQ(tilemap->GetTileColorArray().size(), 1u);
    EXPECT_EQ(tilemap->GetTileColorArray()[0].m_RefCount, 1u);
    EXPECT_EQ(tilemap->GetColor(Vector3Int(0, 0, 0)).g, 0.0f);
    // The others read as none, not as the new red entry.
    EXPECT_EQ(tilemap->GetColor(Vector3Int(1, 0, 0)).g, 1.0f);
    EXPECT_EQ(tilemap->GetTile(Vector3Int(2, 0, 0))->m_TileColorIndex, kTileNoIndex);
}

// Tiles naming entries past the end of their lists are counted and said once however often
// the check runs; tiles naming entries that exist, or none, say nothing.
TEST_F(TilemapEditingTest, IndicesPastTheEndAreSaidOncePerTilemap)
{
    struct Row
    {
        uint32_t spriteIndex, colorIndex;
        size_t pastTiles;
    };
    // Two tiles a row: the first takes the row's indices, the second names none.
    const Row rows[] = {{kTileNoIndex, kTileNoIndex, 0}, {0x80000000u, kTileNoIndex, 1}, {kTileNoIndex, 0, 1}, {5, 7, 1}};
    ClearLogMessageOnceSet();
    for (const Row& row : rows)
    {
        tilemap->ClearAllTiles();
        tilemap->GetTilesForEdit()[Vector3Int(0, 0, 0)].m_TileSpriteIndex = row.spriteIndex;
        tilemap->GetTilesForEdit()[Vector3Int(0, 0, 0)].m_TileColorIndex = row.colorIndex;
        tilemap->GetTilesForEdit()[Vector3Int(1, 0, 0)];
        tilemap->RecountSharedEntries();
        test::LogCapture log;
        tilemap->WarnOfIndicesPastEnd();
        tilemap->WarnOfIndicesPastEnd();
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), row.pastTiles > 0 ? 1u : 0u) << row.spriteIndex << " " << row.colorIndex;
        if (!records.empty())
        {
            EXPECT_EQ(records[0].message,
                      std::string("Tilemap '") + tilemap->GetName() + "': " + std::to_string(row.pastTiles) +
                          " of its tiles name a tile, sprite, matrix or colour entry past the end of its list: those read "
                          "as none");
            EXPECT_EQ(records[0].instanceID, tilemap->GetInstanceID());
            EXPECT_NE(records[0].mode & kLogModeWarning, 0);
        }
        ClearLogMessageOnceSet();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
