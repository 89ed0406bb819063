// Tile assets written in C# (Morix.TilemapTestScripts.dll) on the real scripting runtime: what
// their GetTileData, GetTileAnimationData, RefreshTile and StartUp answers do to a cell, the
// errors their exceptions log, the spawned game objects, scripts editing the tilemap from
// inside their calls, and the class cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/TileScripts.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapScriptingClasses.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;
using Heard = std::vector<std::string>;

// Test bed for tiles written in C#. The tests reach the script side through Call, and the C# tiles
// write what they are asked into one shared text log that TakeLog hands back, so a test reads it
// once to drop the set-up lines and again to compare. Tiles and sprites are kept as instance ids,
// and Managed fetches the wrapper again where a script call needs it.
class TileScriptsTest : public test::TilemapSceneTest
{
protected:
    // Drains the script log, so that lines left by an earlier test in the same process can't turn
    // up in this test's first comparison.
    void SetUp() override { TakeLog(); }
    // Arguments follow Mono's invoke convention: a managed object is passed as its own pointer, a
    // value type as the address of the value, and nullptr is a null reference. The addressed
    // locals must therefore live until the call returns, and their types must match the C#
    // parameters in width.
    MonoObject* Call(const char* method, std::vector<void*> arguments = {})
    {
        return test::CallScriptMethod(test::kTilemapTestScriptsSlot, "", "TileScripts", method, std::move(arguments));
    }
    // A tile asset of the C# class, destroyed with the test.
    InstanceID MakeTile(const char* className)
    {
        MonoObject* tile = Call("Make", {NewManagedString(className)});
        const InstanceID id = GetInstanceIDOfManagedObject(tile);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // can't be used in a function that returns an id.
        EXPECT_NE(id, 0) << className;
        m_Objects.push_back(id);
        return id;
    }
    MonoObject* Managed(InstanceID id) { return GetOrCreateManagedObject(FindInInstanceIDMap(id, false)); }
    InstanceID MakeSprite()
    {
        // Produces a bare sprite from its type record, registered so that its id can be looked up,
        // and then wakes it as if it came from a file. No texture or rectangle is set here: the
        // tests use these sprites by identity.
        Object* sprite = ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Objects.push_back(sprite->GetInstanceID());
        return sprite->GetInstanceID();
    }
    // Places a sprite and a look on a new tile. Red is the one colour channel passed in, so the
    // green of 0.5 read in the first test comes from the C# side. translateY ends up in row 1,
    // column 3 of the cell's matrix.
    InstanceID SpriteTile(float red, TileFlags tileFlags, int32_t colliderType, float translateY)
    {
        // The enum is copied into an int32_t because its address goes to the script, which reads a
        // four-byte int there.
        int32_t bits = tileFlags;
        const InstanceID tile = MakeTile("SpriteTile");
        const InstanceID sprite = MakeSprite();
        Call("SetSprite", {Managed(tile), Managed(sprite)});
        Call("SetLook", {Managed(tile), &red, &bits, &colliderType, &translateY});
        return tile;
    }
    std::string TakeLog() { return test::ResultText(Call("TakeLog")); }

    // A member, so it is built before SetUp runs its first script call and destroyed after
    // TearDown.
    test::ScopedScriptingManager scripting;
};

TEST_F(TileScriptsTest, ASpriteTilesDataFillsTheCell)
{
    Tilemap& tilemap = MakeTilemap();
    // The frame-sprite bit is put in on purpose, to see it dropped from the stored flags below,
    // while the lock and the 0x40 bit have to come through.
    const InstanceID tile = SpriteTile(0.75f, static_cast<TileFlags>(kTileFlagLockColor | kTileFlagFrameSpriteSet | 0x40), kTileColliderGrid, 3.0f);
    // Drops whatever the set-up logged, so the next read holds just the placement.
    TakeLog();
    tilemap.SetTileAsset(Vector3Int(1, 2, 0), tile);
    // The tilemap's own ITilemap, and the data pre-filled white without a sprite.
    EXPECT_EQ(TakeLog(), "data 1,2,0 tilemap 1 nosprite");
    EXPECT_NE(tilemap.GetSprite(Vector3Int(1, 2, 0)), 0);
    EXPECT_EQ(tilemap.GetColor(Vector3Int(1, 2, 0)).r, 0.75f);
    EXPECT_EQ(tilemap.GetColor(Vector3Int(1, 2, 0)).g, 0.5f);
    // Get takes the row and then the column, so (1, 3) is the y translation given as 3.0 above.
    EXPECT_EQ(tilemap.GetTransformMatrix(Vector3Int(1, 2, 0)).Get(1, 3), 3.0f);
    // The frame-sprite bit never comes from tile data.
    EXPECT_EQ(tilemap.GetTileFlags(Vector3Int(1, 2, 0)), kTileFlagLockColor | 0x40);
    EXPECT_EQ(tilemap.GetColliderType(Vector3Int(1, 2, 0)), kTileColliderGrid);
    // A new cell had no data: no pre-change of its data, then the post-change.
    EXPECT_EQ(gHeard, Heard({"changed 1", "post 1 2 0 0x10000"}));
}

// The rule under test: a part of the look is replaced when the cell had no data, or when the flags
// of the new data lock that part. With data and the colour lock alone, the colour becomes the new
// 0.5 while the matrix keeps its 9. The second row shows that the locks make no difference to a
// cell without data.
TEST_F(TileScriptsTest, NewDataReplacesColourAndMatrixOnlyWithoutDataOrWithTheLock)
{
    struct Row
    {
        bool hadData;
        int32_t flags;
        bool colourReplaced;
        bool matrixReplaced;
    };
    const Row rows[] = {
        {false, 0, true, true},
        {false, kTileFlagLockColor | kTileFlagLockTransform, true, true},
        {true, 0, false, false},
        {true, kTileFlagLockColor, true, false},
        {true, kTileFlagLockTransform, false, true},
    };
    for (const Row& row : rows)
    {
        // A new tilemap for each row, so the data and messages of one row can't reach the next.
        Tilemap& tilemap = MakeTilemap();
        const Vector3Int cell(0, 0, 0);
        const InstanceID first = SpriteTile(0.25f, kTileFlagNone, 1, 1.0f);
        tilemap.SetTileAsset(cell, first);
        // The cell's own colour and matrix, set by hand.
        tilemap.SetColor(cell, ColorRGBA(0, 0, 0, 1));
        // The hand-set x translation of 9 differs from the identity's 0 in the new data, as the
        // hand-set red of 0 differs from the new 0.5. Reading 0 at (0, 3), or 0.5 in red,
        // therefore shows which side won.
        Matrix4x4f matrix = Matrix4x4f::Identity();
        matrix.Get(0, 3) = 9.0f;
        tilemap.SetTransformMatrix(cell, matrix);
        // Clearing takes the cell's data away but leaves the cell in place, so the SetTileData
        // below still has something to write to.
        if (!row.hadData)
            tilemap.ClearTileData(cell);
        TileData data;
        data.sprite = MakeSprite();
        data.color = ColorRGBA(0.5f, 0.5f, 0.5f, 1);
        data.transform = Matrix4x4f::Identity();
        data.flags = row.flags;
        // The steps above sent messages of their own. Without this the front of the list would be
        // one of theirs and not the first message of SetTileData.
        gHeard.clear();
        tilemap.SetTileData(cell, data);
        // Compares two truth values, so the same line checks rows where the colour must change and
        // rows where it must stay.
        EXPECT_EQ(tilemap.GetColor(cell).r == 0.5f, row.colourReplaced) << row.hadData << " " << row.flags;
        EXPECT_EQ(tilemap.GetTransformMatrix(cell).Get(0, 3) == 0.0f, row.matrixReplaced) << row.hadData << " " << row.flags;
        // The empty test comes first because front() on an empty vector is undefined. A pre-change
        // is expected exactly when there was old data to announce.
        EXPECT_EQ(!gHeard.empty() && gHeard.front() == "pre 0 0 0 0x10000", row.hadData) << row.hadData << " " << row.flags;
    }
}

TEST_F(TileScriptsTest, ATileWithOnlyRefreshTileLeavesTheCellWithoutData)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID tile = MakeTile("RefreshOnlyTile");
    tilemap.SetTileAsset(Vector3Int(0, 0, 0), tile);
    EXPECT_EQ(TakeLog(), "refresh 0,0,0");
    EXPECT_EQ(tilemap.GetTileAsset(Vector3Int(0, 0, 0)), tile);
    // The tile is in the cell, yet its sprite index is kTileNoIndex: that is how a cell holding an
    // asset but no data looks.
    EXPECT_EQ(tilemap.GetTile(Vector3Int(0, 0, 0))->m_TileSpriteIndex, kTileNoIndex);
    TileData data;
    // False means that no data was supplied, here because the class has no GetTileData. The
    // refresh call on the same tile gives true.
    EXPECT_FALSE(CallGetTileData(tile, tilemap, Vector3Int(0, 0, 0), data));
    EXPECT_TRUE(CallRefreshTile(tile, tilemap, Vector3Int(0, 0, 0)));
    // Asset 0, a missing object and an object without a script give false.
    EXPECT_FALSE(CallRefreshTile(0, tilemap, Vector3Int(0, 0, 0)));
    EXPECT_FALSE(CallRefreshTile(987654321, tilemap, Vector3Int(0, 0, 0)));
    EXPECT_FALSE(CallRefreshTile(Asset("plain"), tilemap, Vector3Int(0, 0, 0)));
}

// The mode picks the script call that throws and is also the index into both arrays, so their
// order must stay in step with the C# class. Mode 2, for example, must log the
// GetTileAnimationData prefix together with "animation went wrong".
TEST_F(TileScriptsTest, ExceptionsAreLoggedWithTheirPrefixAndTheAsset)
{
    const char* const prefixes[] = {"Error running RefreshTile for previous Tile", "Error running GetTileData for new Tile",
                                    "Error running GetTileAnimationData for new Tile", "Error running StartUp for Tile."};
    const char* const texts[] = {"refresh went wrong", "data went wrong", "animation went wrong", "start-up went wrong"};
    for (int32_t mode = 0; mode < 4; ++mode)
    {
        Tilemap& tilemap = MakeTilemap();
        const InstanceID tile = MakeTile("ThrowingTile");
        Call("SetMode", {Managed(tile), &mode});
        // Capturing starts after the tile is set up and covers the placement, the update and, in
        // mode 0, the replacement.
        test::LogCapture log;
        const Vector3Int cell(mode, 0, 0);
        tilemap.SetTileAsset(cell, tile);
        // Made from code, the tilemap starts its tiles up at its first update.
        tilemap.Update();
        if (mode == 0)
        {
            // The old asset's script runs first in the chain of a replaced tile.
            tilemap.SetTileAsset(cell, MakeTile("RefreshOnlyTile"));
        }
        // The message must be tied to the throwing tile itself. In mode 0 that is the replaced
        // asset and not the one put in its place.
        EXPECT_TRUE(log.ContainsFor(prefixes[mode], tile)) << mode;
        EXPECT_TRUE(log.Contains(texts[mode])) << mode;
        // When GetTileData throws, the cell is left without data, as if the tile had supplied
        // none.
        if (mode == 1)
        {
            EXPECT_EQ(tilemap.GetTile(cell)->m_TileSpriteIndex, kTileNoIndex);
        }
    }
}

TEST_F(TileScriptsTest, AnimatedTilesStoreTheirFramesAndRemoveThemWhenTheyStop)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID tile = MakeTile("AnimatedTile");
    const InstanceID first = MakeSprite();
    const InstanceID second = MakeSprite();
    float speed = 2.5f;
    float start = -0.5f;
    // Two sprites go in and three frames come out: the record below has an empty middle frame with
    // id 0. An empty frame must keep its slot, or the second sprite would move from index 2 to 1.
    Call("SetFrames", {Managed(tile), Managed(first), Managed(second), &speed, &start});
    TakeLog();
    tilemap.SetTileAsset(Vector3Int(0, 0, 0), tile);
    // Pre-filled with speed 1 and no array.
    EXPECT_NE(TakeLog().find("animation 1 null"), std::string::npos);
    // at() throws when the cell has no record, so a missing animation fails the test here instead
    // of adding an empty record.
    const TileAnimationData& record = tilemap.GetAnimatedTiles().at(Vector3Int(0, 0, 0));
    ASSERT_EQ(record.m_AnimatedSprites.size(), 3u);
    EXPECT_EQ(record.m_AnimatedSprites[0].GetInstanceID(), first);
    EXPECT_EQ(record.m_AnimatedSprites[1].GetInstanceID(), 0);
    EXPECT_EQ(record.m_AnimatedSprites[2].GetInstanceID(), second);
    EXPECT_EQ(record.m_AnimationSpeed, 2.5f);
    // A negative start time is stored as given, neither clamped to 0 nor wrapped into the length
    // of the animation.
    EXPECT_EQ(record.m_AnimationTimeOffset, -0.5f);
    EXPECT_TRUE(record.m_IsLooping);
}

TEST_F(TileScriptsTest, BatchedRefreshesOfOneCellRunOnceAtTheFlush)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID tile = MakeTile("NeighbourTile");
    Call("SetSprite", {Managed(tile), Managed(MakeSprite())});
    TakeLog();
    const Vector3Int cells[] = {Vector3Int(0, 0, 0), Vector3Int(1, 0, 0)};
    const InstanceID assets[] = {tile, tile};
    // Both cells go in through one call, so the refreshes their scripts ask for are gathered and
    // run together at its end.
    tilemap.SetTileAssets(cells, 2, assets, 2);
    // Each cell asked itself twice and its neighbour once: one refresh each, in (y, x, z)
    // order; the empty neighbours are refreshed too (and cleared, having no tile).
    const std::string log = TakeLog();
    // Comparing the whole text checks the number of calls as well as their order. The empty
    // neighbours add nothing to it, since they have no tile whose script could log.
    EXPECT_EQ(log, "data 0,0,0 tilemap 1 nosprite;data 1,0,0 tilemap 1 nosprite") << log;
    EXPECT_TRUE(tilemap.GetPendingRefresh().empty());
}

TEST_F(TileScriptsTest, SpawnedObjectsAreClonedUnderTheTilemapAtTheCell)
{
    GameObject& gridNode = Node("grid", nullptr, "Grid");
    Grid& grid = *gridNode.QueryComponent<Grid>();
    // Size and gap differ between x and y, so the position checked below shows whether the swizzle
    // pairs each cell coordinate with the size and gap of its own axis.
    grid.SetCellSize(Vector3f(2, 1, 1));
    grid.SetCellGap(Vector3f(0.5f, 0.25f, 0));
    grid.SetCellSwizzle(kCellSwizzleYXZ);
    Tilemap& tilemap = MakeTilemap(&gridNode);
    // Ties the tilemap to the parent grid, whose layout CellToLocal has to use below.
    tilemap.UpdateGridReference();
    GameObject& prefab = Node("Rock");
    const InstanceID tile = MakeTile("SpawningTile");
    Call("SetPrefab", {Managed(tile), GetOrCreateManagedObject(&prefab)});
    TakeLog();
    tilemap.SetTileAsset(Vector3Int(2, 3, 0), tile);
    // Made from code, the tilemap spawns at its first update, once.
    EXPECT_TRUE(tilemap.IsStartUpPending());
    EXPECT_EQ(tilemap.GetInstantiatedObject(Vector3Int(2, 3, 0)), 0);
    tilemap.Update();
    EXPECT_FALSE(tilemap.IsStartUpPending());
    const InstanceID spawned = tilemap.GetInstantiatedObject(Vector3Int(2, 3, 0));
    ASSERT_NE(spawned, 0);
    // Registered as soon as the id is known to be valid, because a failing ASSERT further down
    // leaves the test at once and the clone would stay behind.
    m_Objects.push_back(spawned);
    GameObject* clone = static_cast<GameObject*>(FindInInstanceIDMap(spawned, false));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Rock(Clone)");
    // The clone's parent is the tilemap's own transform, which is why its local position can be
    // compared directly with CellToLocal.
    EXPECT_EQ(clone->QueryTransform()->GetParent(), tilemap.GetGameObject().QueryTransform());
    const Vector3f expected = tilemap.CellToLocal(Vector3Int(2, 3, 0));
    EXPECT_EQ(clone->QueryTransform()->GetLocalPosition(), expected);
    // Swizzled YXZ with the gap: x from the cell's y, 3 x (1 + 0.25).
    EXPECT_EQ(expected.x, 3.75f);
    // The data call came at the placement and StartUp at the update, where it was handed the clone
    // and not the prefab.
    EXPECT_EQ(TakeLog(), "data 2,3,0 tilemap 1 nosprite;startup 2,3,0 Rock(Clone)");

    // New data destroys the previous clone; clearing destroys the current one.
    tilemap.RefreshTile(Vector3Int(2, 3, 0));
    EXPECT_EQ(FindInInstanceIDMap(spawned, false), nullptr);
    const InstanceID second = tilemap.GetInstantiatedObject(Vector3Int(2, 3, 0));
    EXPECT_NE(second, 0);
    tilemap.ClearTileData(Vector3Int(2, 3, 0));
    EXPECT_EQ(FindInInstanceIDMap(second, false), nullptr);
    EXPECT_EQ(tilemap.GetInstantiatedObject(Vector3Int(2, 3, 0)), 0);
}

TEST_F(TileScriptsTest, ScriptsMayEditTheTilemapFromInsideTheirCalls)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID placed = MakeTile("RefreshOnlyTile");
    const InstanceID editing = MakeTile("EditingTile");
    // The three objects after the editing tile are the asset it places and the pair it swaps, from
    // and to. A null switches that kind of edit off.
    Call("SetEditing", {Managed(editing), Managed(placed), nullptr, nullptr});
    // During the flush each cell's GetTileData places two more tiles through a batched call.
    std::vector<Vector3Int> cells;
    std::vector<InstanceID> assets;
    for (int x = 0; x < 6; ++x)
    {
        cells.emplace_back(x, 0, 0);
        assets.push_back(editing);
    }
    // Six editing cells plus two placed by each give 6 + 12 = 18 tiles. The tiles and the pending
    // refreshes grow while the flush is walking them, so the flush can't rely on iterators or
    // references held across a script call.
    tilemap.SetTileAssets(cells.data(), cells.size(), assets.data(), assets.size());
    EXPECT_EQ(tilemap.GetTiles().size(), 18u);
    EXPECT_EQ(tilemap.GetTileAsset(Vector3Int(25, 0, 0)), placed);

    // A refresh that swaps assets while the swap's own chain walks the cells.
    Tilemap& other = MakeTilemap();
    const InstanceID swapper = MakeTile("EditingTile");
    const InstanceID target = MakeTile("RefreshOnlyTile");
    Call("SetEditing", {Managed(swapper), nullptr, Managed(placed), Managed(target)});
    other.SetTileAsset(Vector3Int(0, 0, 0), placed);
    other.SetTileAsset(Vector3Int(1, 0, 0), placed);
    other.SetTileAsset(Vector3Int(2, 0, 0), swapper);
    // The outer swap turns the last cell from swapper into placed, and swapper's own script swaps
    // placed for target. All three cells must therefore end on target, with none lost or added.
    other.SwapTileAsset(swapper, placed);
    EXPECT_EQ(other.GetTiles().size(), 3u);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(other.GetTileAsset(Vector3Int(x, 0, 0)), target) << x;
}

TEST_F(TileScriptsTest, TheClassCacheIsMadeOnceAndAgainAfterARelease)
{
    TilemapScriptingClasses* first = GetTilemapScriptingClasses();
    ASSERT_NE(first, nullptr);
    // The same pointer shows that the second call reused the cache instead of building another.
    EXPECT_EQ(GetTilemapScriptingClasses(), first);
    EXPECT_NE(first->iTilemap, nullptr);
    EXPECT_NE(first->tile, nullptr);
    EXPECT_NE(first->tileAnimationData, nullptr);
    EXPECT_NE(first->tileBase, nullptr);
    EXPECT_NE(first->tileData, nullptr);
    ReleaseTilemapScriptingClasses();
    // Peek reads the cache without making it. Asking through GetTilemapScriptingClasses would
    // build it again and hide the release.
    EXPECT_EQ(PeekTilemapScriptingClasses(), nullptr);
    TilemapScriptingClasses* second = GetTilemapScriptingClasses();
    // The new pointer isn't compared with first, because a new cache may well land at the same
    // address.
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->tileBase, nullptr);
    // The forgotten ITilemap is made again on the next call.
    ForgetTilemapScriptInstance();
    Tilemap& tilemap = MakeTilemap();
    tilemap.SetTileAsset(Vector3Int(0, 0, 0), SpriteTile(1, kTileFlagNone, 0, 0));
    // "tilemap 1" shows that the ITilemap made again stands for the tilemap being edited.
    EXPECT_EQ(TakeLog(), "data 0,0,0 tilemap 1 nosprite");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
