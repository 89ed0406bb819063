// A tilemap's stored form: the binary bytes against Python's struct module in both directions
// and both byte orders (Fixtures/tilemap_stored_form.py), the type tree's names, types and meta
// flags against the layout's rows, the tolerant reads of older layouts (a missing colour index,
// a missing looping flag, a repeated cell), the frame-sprite bit cleared in every kind, the
// reference remap's order and flags, and the reference counts recomputed after a read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Modules/Tilemap/Tests/TilemapTestSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The arguments go in row by row, so a translation sits in the fourth column: the row {1, 0, 0,
// 0.5f} moves x by 0.5.
Matrix4x4f RowMatrix(const float rows[4][4])
{
    return Matrix4x4f(rows[0][0], rows[0][1], rows[0][2], rows[0][3], rows[1][0], rows[1][1], rows[1][2], rows[1][3], rows[2][0], rows[2][1],
                      rows[2][2], rows[2][3], rows[3][0], rows[3][1], rows[3][2], rows[3][3]);
}

// Takes the fields in the order the tile stores them. kTileNoIndex leaves a shared entry unnamed,
// and object 0 gives a null reference.
Tile MakeTile(uint32_t asset, uint32_t sprite, uint32_t matrix, uint32_t color, InstanceID object, int32_t bits, int32_t collider)
{
    Tile tile;
    tile.m_TileIndex = asset;
    tile.m_TileSpriteIndex = sprite;
    tile.m_TileMatrixIndex = matrix;
    tile.m_TileColorIndex = color;
    tile.m_ObjectToInstantiate = PPtr<GameObject>::FromInstanceID(object);
    tile.m_TileFlags = bits;
    tile.m_ColliderType = collider;
    return tile;
}

// The tilemap the Python writer describes, its tiles placed in another order than the stored one.
void FillTestTilemap(Tilemap& tilemap)
{
    // The tiles go straight into the map, so nothing counts their use of the shared arrays or
    // grows the bounds; both are set by hand further down and have to agree with these five tiles.
    // The arrays are appended to, so the indices hold only for a tilemap that starts empty.
    Tilemap::TileMap& tiles = tilemap.GetTilesForEdit();
    tiles[Vector3Int(3, 1, 0)] = MakeTile(0, kTileNoIndex, 1, kTileNoIndex, 0, 1, 0);
    // Flags 12 are 4 plus the frame-sprite bit 8. A transfer clears that bit, which is why the
    // tests expect 4 from this cell afterwards.
    tiles[Vector3Int(0, 0, 0)] = MakeTile(2, 0, kTileNoIndex, kTileNoIndex, 0, 12, 0);
    tiles[Vector3Int(-2, 1, 0)] = MakeTile(0, kTileNoIndex, kTileNoIndex, 0, 0, 0, 0);
    tiles[Vector3Int(0, 0, 1)] = MakeTile(2, kTileNoIndex, kTileNoIndex, kTileNoIndex, 3001, 0, 2);
    tiles[Vector3Int(5, -1, 2)] = MakeTile(2, kTileNoIndex, 1, kTileNoIndex, 0, 0, 0);
    // The animation of the higher row is added before that of cell (0, 0, 0), again not the stored
    // order. It sets looping to false, while the second animation leaves the flag at its default,
    // so both values reach the bytes.
    TileAnimationData& first = tilemap.GetAnimatedTilesForEdit()[Vector3Int(-2, 1, 0)];
    first.m_AnimatedSprites.push_back(PPtr<Sprite>::FromInstanceID(2003));
    first.m_AnimationSpeed = 0.5f;
    first.m_IsLooping = false;
    TileAnimationData& second = tilemap.GetAnimatedTilesForEdit()[Vector3Int(0, 0, 0)];
    second.m_AnimatedSprites.push_back(PPtr<Sprite>::FromInstanceID(2001));
    second.m_AnimatedSprites.push_back(PPtr<Sprite>::FromInstanceID(2002));
    second.m_AnimationSpeed = 1.5f;
    second.m_AnimationTimeOffset = 0.25f;
    // The counts are the number of tiles naming each entry: entry 0 by (3, 1, 0) and (-2, 1, 0),
    // entry 2 by the other three. Entry 1 is free with count 0, and must stay in place because
    // removing it would shift index 2.
    auto& assets = tilemap.GetTileAssetArrayForEdit();
    assets.push_back({2, PPtr<Object>::FromInstanceID(1001)});
    assets.push_back({0, PPtr<Object>()});
    assets.push_back({3, PPtr<Object>::FromInstanceID(1002)});
    // Only cell (0, 0, 0) names a sprite, so entry 0 counts 1 and entry 1 is free.
    auto& sprites = tilemap.GetTileSpriteArrayForEdit();
    sprites.push_back({1, PPtr<Sprite>::FromInstanceID(2001)});
    sprites.push_back({0, PPtr<Sprite>()});
    const float tileRows[4][4] = {{1, 0, 0, 0.5f}, {0, 2, 0, -1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Here the free entry comes first. Cells (3, 1, 0) and (5, -1, 2) share entry 1, hence its
    // count of 2.
    auto& matrices = tilemap.GetTileMatrixArrayForEdit();
    matrices.push_back({0, Matrix4x4f()});
    matrices.push_back({2, RowMatrix(tileRows)});
    auto& colors = tilemap.GetTileColorArrayForEdit();
    colors.push_back({1, ColorRGBA(0.5f, 0.25f, 1, 1)});
    colors.push_back({0, ColorRGBA(0, 0, 0, 0)});
    // The exact extent of the five cells: x runs from -2 to 5, y from -1 to 1 and z from 0 to 2,
    // so the size is 8, 3, 3.
    tilemap.SetBoundsInternal(Vector3Int(-2, -1, 0), Vector3Int(8, 3, 3));
    tilemap.SetTileOrientationInternal(6);
    // Swaps x and y and adds 2 to z, so a matrix transposed on its way through the bytes would
    // give a different point.
    const float customRows[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 2}, {0, 0, 0, 1}};
    tilemap.SetTileOrientationMatrixInternal(RowMatrix(customRows));
}

std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    std::string text;
    // Two hex digits and the terminating zero that snprintf writes.
    char pair[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(pair, sizeof(pair), "%02x", b);
        text += pair;
    }
    return text;
}

// The inverse of Hex. A lone digit at the end is dropped, and text that is not hex makes
// std::stoul throw, which fails the test.
dynamic_array<uint8_t> Bytes(const std::string& hex)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs the fixture script for one byte order and returns its output by line, without the newlines.
// Callers assert that there are three lines before they index them, so a script that printed too
// little stops the test there.
std::vector<std::string> WriterLines(const char* order)
{
    const std::string output =
        test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_TILEMAP_FIXTURES + "/tilemap_stored_form.py " + order);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class TilemapTransferTest : public testing::Test
{
protected:
    // Makes a tilemap that the fixture owns. The reference is good until TearDown, so a test must
    // not delete the object itself.
    Tilemap& Fresh()
    {
        Tilemap* tilemap = test::ProduceForTest<Tilemap>();
        m_Made.push_back(tilemap);
        return *tilemap;
    }
    // GoogleTest runs this even when a failed ASSERT has left the test body early, so the tilemaps
    // are deleted in that case too.
    void TearDown() override
    {
        for (Tilemap* tilemap : m_Made)
            Object::Delete(tilemap);
    }
    std::vector<Tilemap*> m_Made;
};

TEST_F(TilemapTransferTest, BinaryBytesAgainstPythonsStructInBothDirections)
{
    const std::vector<std::string> little = WriterLines("little");
    ASSERT_EQ(little.size(), 3u);
    Tilemap& tilemap = Fresh();
    FillTestTilemap(tilemap);
    EXPECT_EQ(Hex(test::WriteObjectBytes(tilemap)), little[0]);
    // The stream had the frame-sprite bit as it stood; the tile no longer has it.
    EXPECT_EQ(tilemap.GetTileFlags(Vector3Int(0, 0, 0)), 4);

    // The changed settings read from Python's bytes, and written back as read (the bit gone).
    Tilemap& read = Fresh();
    const dynamic_array<uint8_t> bytes = Bytes(little[1]);
    // The read returns how far it got; matching the full length shows that no field was skipped or
    // read short.
    EXPECT_EQ(test::ReadObjectBytes(bytes, read), bytes.size());
    EXPECT_EQ(read.GetAnimationFrameRate(), 12.0f);
    EXPECT_EQ(read.GetTilemapColor().g, 0.5f);
    EXPECT_EQ(read.GetTileAnchor(), Vector3f(0.25f, 0.75f, 0));
    EXPECT_EQ(read.GetOrigin(), Vector3Int(-2, -1, 0));
    EXPECT_EQ(read.GetSize(), Vector3Int(8, 3, 3));
    EXPECT_EQ(read.GetTileOrientation(), 6);
    // Swapping x and y turns (1, 2, 3) into (2, 1, 3), and the offset of 2 on z makes it (2, 1,
    // 5).
    EXPECT_EQ(read.GetOrientationMatrix().MultiplyPoint3(Vector3f(1, 2, 3)), Vector3f(2, 1, 5));
    EXPECT_EQ(read.GetTileFlags(Vector3Int(0, 0, 0)), 4);
    // The tile holds index 2, and entry 2 of the asset array refers to 1002.
    EXPECT_EQ(read.GetTileAsset(Vector3Int(0, 0, 1)), 1002);
    EXPECT_EQ(read.GetTile(Vector3Int(0, 0, 1))->m_ObjectToInstantiate.GetInstanceID(), 3001);
    // The tile's matrix entry 1 gives x = 1 + 0.5 = 1.5 and y = 2 * 1 - 1 = 1.
    EXPECT_EQ(read.GetTransformMatrix(Vector3Int(3, 1, 0)).MultiplyPoint3(Vector3f(1, 1, 0)), Vector3f(1.5f, 1, 0));
    EXPECT_EQ(read.GetColor(Vector3Int(-2, 1, 0)).g, 0.25f);
    ASSERT_EQ(read.GetAnimatedTiles().size(), 2u);
    const TileAnimationData& animated = read.GetAnimatedTiles().at(Vector3Int(0, 0, 0));
    ASSERT_EQ(animated.m_AnimatedSprites.size(), 2u);
    EXPECT_EQ(animated.m_AnimatedSprites[1].GetInstanceID(), 2002);
    EXPECT_TRUE(animated.m_IsLooping);
    EXPECT_FALSE(read.GetAnimatedTiles().at(Vector3Int(-2, 1, 0)).m_IsLooping);
    // Zero counts are kept, and the counts match the tiles.
    EXPECT_EQ(read.GetTileAssetArray()[1].m_RefCount, 0u);
    EXPECT_EQ(read.GetTileAssetArray()[2].m_RefCount, 3u);
    EXPECT_EQ(Hex(test::WriteObjectBytes(read)), little[2]);

    // Big-endian bytes through the swapping read.
    const std::vector<std::string> big = WriterLines("big");
    ASSERT_EQ(big.size(), 3u);
    Tilemap& swapped = Fresh();
    const dynamic_array<uint8_t> bigBytes = Bytes(big[1]);
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(bigBytes, swapped, kTransferOptionSwapEndianess), bigBytes.size());
    // The swapped tilemap is written without swapping, so the result is held against the
    // little-endian line, not the big-endian one.
    EXPECT_EQ(Hex(test::WriteObjectBytes(swapped)), little[2]);
}

TEST_F(TilemapTransferTest, AnEmptyTilemapWritesZeroCountsAndReadsBackEmpty)
{
    Tilemap& tilemap = Fresh();
    tilemap.Reset();
    tilemap.ResetDefaults();
    // The expected size below comes to 16 + 24 + 124 = 164 bytes.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(tilemap);
    // Behaviour's 16 bytes, six counts, then the 41 words of the settings.
    ASSERT_EQ(bytes.size(), 16u + 6 * 4 + 4 * (1 + 4 + 3 + 3 + 3 + 1 + 16));
    // Bytes 16 to 39 are the six 4-byte counts: two maps and four shared arrays.
    for (size_t offset = 16; offset < 40; ++offset)
        EXPECT_EQ(bytes[offset], 0) << offset;
    Tilemap& read = Fresh();
    // The target starts full, so the read has to replace the old tiles, animations and entries;
    // one that only added what it found would leave them standing.
    FillTestTilemap(read);
    EXPECT_EQ(test::ReadObjectBytes(bytes, read), bytes.size());
    EXPECT_TRUE(read.GetTiles().empty());
    EXPECT_TRUE(read.GetAnimatedTiles().empty());
    EXPECT_TRUE(read.GetTileColorArray().empty());
}

TEST_F(TilemapTransferTest, ATruncatedReadLeavesTheStorageAsItWas)
{
    Tilemap& source = Fresh();
    FillTestTilemap(source);
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(source);
    // The last field is the orientation matrix, 16 floats or 64 bytes, so losing 10 bytes cuts
    // into it. All maps and arrays are still complete in the stream, which shows that they are not
    // taken over until the whole read has succeeded.
    bytes.resize_uninitialized(bytes.size() - 10);
    Tilemap& read = Fresh();
    // No tile of the source lies in this cell, so merged contents would show in the tile count and
    // replaced contents in the lookup.
    test::PlaceTile(read, Vector3Int(9, 9, 9), 4242);
    test::ReadObjectBytes(bytes, read);
    EXPECT_EQ(read.GetTiles().size(), 1u);
    EXPECT_EQ(read.GetTileAsset(Vector3Int(9, 9, 9)), 4242);
}

TEST_F(TilemapTransferTest, CountsInTheFileAreRecomputedFromTheTiles)
{
    Tilemap& source = Fresh();
    FillTestTilemap(source);
    // Counts a damaged file might hold: too low (Release would free an entry in use), too high
    // and on a free entry; and a tile whose indices run past every array.
    source.GetTileAssetArrayForEdit()[2].m_RefCount = 1;
    source.GetTileAssetArrayForEdit()[1].m_RefCount = 5;
    source.GetTileMatrixArrayForEdit()[1].m_RefCount = 9;
    // The arrays hold three assets and two sprites, matrices and colours, so 40 to 43 are far past
    // their ends. Counting must pass over such an index instead of writing to an entry that is not
    // there.
    source.GetTilesForEdit()[Vector3Int(7, 7, 7)] = MakeTile(40, 41, 42, 43, 0, 0, 0);
    Tilemap& read = Fresh();
    test::ReadObjectBytes(test::WriteObjectBytes(source), read);
    EXPECT_EQ(read.GetTileAssetArray()[0].m_RefCount, 2u);
    EXPECT_EQ(read.GetTileAssetArray()[1].m_RefCount, 0u);
    EXPECT_EQ(read.GetTileAssetArray()[2].m_RefCount, 3u);
    // Two tiles name matrix entry 1, so the stored 9 becomes 2.
    EXPECT_EQ(read.GetTileMatrixArray()[1].m_RefCount, 2u);
    // The damaged tile keeps its indices (for the round trip) and reads as empty.
    EXPECT_EQ(read.GetTile(Vector3Int(7, 7, 7))->m_TileIndex, 40u);
    EXPECT_EQ(read.GetTileAsset(Vector3Int(7, 7, 7)), 0);
    // A colour index without an entry reads as the default colour, whose alpha is 1.
    EXPECT_EQ(read.GetColor(Vector3Int(7, 7, 7)).a, 1.0f);
}

// Every placement grows the bounds to hold its cell, so stored bounds that leave a tile outside
// are damage: one error naming the tilemap, and the tiles' extent (x -2 to 5, y -1 to 1, z 0 to 2
// for the test tilemap) in their place. Wider bounds, and the saturated size of tiles at both
// ends of the int32 range, are kept without a word.
TEST_F(TilemapTransferTest, StoredBoundsThatLeaveTilesOutsideAreSaidAndBecomeTheTilesExtent)
{
    struct Row
    {
        // A box holds the cells from origin up to, but not including, origin plus size on each
        // axis.
        Vector3Int origin, size;
        bool damaged;
    };
    // The first row fits exactly: -2 + 8 = 6 is one past the last x, 5. Of the damaged rows, size
    // 2 on z ends before the tile at z 2, and the box of size 1 at the origin holds one tile out
    // of five. In the row with origin -1082130432, x and y end at -16777216, below every tile.
    const Row rows[] = {
        {Vector3Int(-2, -1, 0), Vector3Int(8, 3, 3), false},
        {Vector3Int(-100, -5, -1), Vector3Int(1000, 1000, 9), false},
        {Vector3Int(INT32_MIN, INT32_MIN, INT32_MIN), Vector3Int(INT32_MAX, INT32_MAX, INT32_MAX), false},
        // The bit patterns of 1.0f and -1.0f, as a shifted read of the shared arrays leaves them.
        {Vector3Int(1065353216, 0, 0), Vector3Int(1065353216, 1065353216, 1065353216), true},
        {Vector3Int(-1082130432, -1082130432, 0), Vector3Int(1065353216, 1065353216, 3), true},
        {Vector3Int(-2, -1, 0), Vector3Int(-8, 3, 3), true},
        {Vector3Int(-2, -1, 0), Vector3Int(8, 3, 2), true},
        {Vector3Int(-2, -1, 0), Vector3Int(0, 0, 0), true},
        {Vector3Int(0, 0, 0), Vector3Int(1, 1, 1), true},
    };
    for (const Row& row : rows)
    {
        Tilemap& source = Fresh();
        FillTestTilemap(source);
        source.SetBoundsInternal(row.origin, row.size);
        Tilemap& read = Fresh();
        // Capturing starts before the write, so a row that is not damaged proves both the write
        // and the read silent.
        test::LogCapture log;
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(source);
        EXPECT_EQ(test::ReadObjectBytes(bytes, read), bytes.size());
        const std::string where = "origin " + std::to_string(row.origin.x) + " " + std::to_string(row.origin.y) + " size " +
                                  std::to_string(row.size.x) + " " + std::to_string(row.size.y) + " " + std::to_string(row.size.z);
        // Bad bounds cost no tiles; all five are kept in every row.
        EXPECT_EQ(read.GetTiles().size(), 5u) << where;
        if (!row.damaged)
        {
            EXPECT_TRUE(log.Records().empty()) << where;
            EXPECT_EQ(read.GetOrigin(), row.origin) << where;
            EXPECT_EQ(read.GetSize(), row.size) << where;
            continue;
        }
        // An ASSERT, because the checks below index the first record.
        ASSERT_EQ(log.Records().size(), 1u) << where;
        EXPECT_EQ(log.Records()[0].instanceID, read.GetInstanceID()) << where;
        // The text is matched only as far as the origin's y, which is enough to show that the
        // message reports the bounds as stored and not the corrected ones.
        EXPECT_NE(log.Records()[0].message.find("Tilemap bounds read from the data (origin (" + std::to_string(row.origin.x) + ", " +
                                                std::to_string(row.origin.y) + ", "),
                  std::string::npos)
            << log.Records()[0].message;
        EXPECT_NE(log.Records()[0].message.find("do not hold its 5 tiles"), std::string::npos) << log.Records()[0].message;
        // The smallest corner is (-2, -1, 0) and the largest (5, 1, 2); largest minus smallest
        // plus one gives 8, 3, 3.
        EXPECT_EQ(read.GetOrigin(), Vector3Int(-2, -1, 0)) << where;
        EXPECT_EQ(read.GetSize(), Vector3Int(8, 3, 3)) << where;
    }
}

TEST_F(TilemapTransferTest, TypeTreeRowsOfTheLayout)
{
    Tilemap& tilemap = Fresh();
    TypeTree tree;
    test::BuildObjectTypeTree(tilemap, tree);
    std::vector<test::NodeRow> rows;
    // Flattening gives the nodes in tree order with their depth. The root has depth 0, so the
    // object's own fields are the rows of depth 1.
    test::Flatten(tree.Root(), 0, rows);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].name, "Base");
    EXPECT_EQ(rows[0].type, "Tilemap");
    // The top-level fields after Behaviour's, in order, with their flags (the array-holding
    // fields carry 0x8000 for the aligned "Array" below them).
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<uint32_t> flags;
    for (const test::NodeRow& row : rows)
    {
        if (row.depth == 1)
        {
            names.emplace_back(row.name, row.type);
            flags.push_back(row.metaFlags);
        }
    }
    const std::vector<std::pair<std::string, std::string>> expectedNames = {
        {"m_GameObject", "PPtr<GameObject>"},         {"m_Enabled", "UInt8"},
        {"m_Tiles", "map"},                           {"m_AnimatedTiles", "map"},
        {"m_TileAssetArray", "vector"},               {"m_TileSpriteArray", "vector"},
        {"m_TileMatrixArray", "vector"},              {"m_TileColorArray", "vector"},
        {"m_AnimationFrameRate", "float"},            {"m_Color", "ColorRGBA"},
        {"m_Origin", "int3_storage"},                 {"m_Size", "int3_storage"},
        {"m_TileAnchor", "Vector3f"},                 {"m_TileOrientation", "int"},
        {"m_TileOrientationMatrix", "Matrix4x4f"}};
    EXPECT_EQ(names, expectedNames);
    // Guards the use of flags[0] and flags[1] in the next list.
    ASSERT_EQ(flags.size(), expectedNames.size());
    // The first two entries are compared with themselves, so the flags are pinned only for the
    // tilemap's own fields and not for those of Behaviour.
    const std::vector<uint32_t> expectedFlags = {flags[0],   flags[1],   0x808001, 0x808001, 0x808001, 0x808001, 0x808001, 0x808001,
                                                 0x800000,   0x200000,   0xA00000, 0xA00000, 0xA00000, 0x804000, 0x800000};
    EXPECT_EQ(flags, expectedFlags);

    // The records: the tile's seven fields, the animation's four, the shared entry's two.
    const auto childrenOf = [&rows](const std::string& type) {
        std::vector<std::string> children;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].type != type)
                continue;
            for (size_t j = i + 1; j < rows.size() && rows[j].depth > rows[i].depth; ++j)
                if (rows[j].depth == rows[i].depth + 1)
                    children.push_back(rows[j].name + ":" + rows[j].type);
            break;
        }
        return children;
    };
    EXPECT_EQ(childrenOf("Tile"), (std::vector<std::string>{"m_TileIndex:unsigned int", "m_TileSpriteIndex:unsigned int",
                                                            "m_TileMatrixIndex:unsigned int", "m_TileColorIndex:unsigned int",
                                                            "m_ObjectToInstantiate:PPtr<GameObject>", "m_TileFlags:int", "m_ColliderType:int"}));
    EXPECT_EQ(childrenOf("TileAnimationData"), (std::vector<std::string>{"m_AnimatedSprites:vector", "m_AnimationSpeed:float",
                                                                         "m_AnimationTimeOffset:float", "m_IsLooping:bool"}));
    EXPECT_EQ(childrenOf("pair"), (std::vector<std::string>{"first:int3_storage", "second:Tile"}));
    // The same type string serves all four shared arrays. The first one found belongs to the
    // assets, hence PPtr<Object>; the entry types of the others are checked through the m_Data
    // rows below.
    EXPECT_EQ(childrenOf("TilemapRefCountedData"), (std::vector<std::string>{"m_RefCount:unsigned int", "m_Data:PPtr<Object>"}));
    std::vector<std::string> entryTypes;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == "m_Data")
            entryTypes.push_back(rows[i].type);
    EXPECT_EQ(entryTypes, (std::vector<std::string>{"PPtr<Object>", "PPtr<Sprite>", "Matrix4x4f", "ColorRGBA"}));
    for (const test::NodeRow& row : rows)
    {
        if (row.name == "m_RefCount")
        {
            // Only the one bit is tested here, so other flags on the row may change freely.
            EXPECT_EQ(row.metaFlags & 0x10u, 0x10u);
        }
        if (row.name == "m_IsLooping")
        {
            EXPECT_EQ(row.metaFlags & 0x4000u, 0x4000u);
        }
    }
}

// Older layouts written by their own routines: a tile without its colour index, an animation
// without its looping flag, and the same cell twice.
struct OldTile
{
    // The current record's type name, so that the stored tree differs from today's only in the
    // missing field.
    static const char* GetTypeString() { return "Tile"; }
    uint32_t m_TileIndex = 0;
    uint32_t m_TileSpriteIndex = kTileNoIndex;
    uint32_t m_TileMatrixIndex = kTileNoIndex;
    PPtr<GameObject> m_ObjectToInstantiate;
    int32_t m_TileFlags = 0;
    int32_t m_ColliderType = 0;
    // The calls set both the byte order and the order of the tree's nodes. The colour index would
    // stand between the matrix index and the object.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TileIndex, "m_TileIndex");
        transfer.Transfer(m_TileSpriteIndex, "m_TileSpriteIndex");
        transfer.Transfer(m_TileMatrixIndex, "m_TileMatrixIndex");
        transfer.Transfer(m_ObjectToInstantiate, "m_ObjectToInstantiate");
        transfer.Transfer(m_TileFlags, "m_TileFlags");
        transfer.Transfer(m_ColliderType, "m_ColliderType");
    }
};

struct OldAnimation
{
    static const char* GetTypeString() { return "TileAnimationData"; }
    dynamic_array<PPtr<Sprite>> m_AnimatedSprites{kMemTempAlloc};
    // Written to the stream and checked after the read, to show that the fields around the missing
    // flag still arrive.
    float m_AnimationSpeed = 2.0f;
    float m_AnimationTimeOffset = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AnimatedSprites, "m_AnimatedSprites");
        transfer.Align();
        transfer.Transfer(m_AnimationSpeed, "m_AnimationSpeed");
        transfer.Transfer(m_AnimationTimeOffset, "m_AnimationTimeOffset");
    }
};

struct OldLayout
{
    PPtr<GameObject> m_GameObject;
    uint8_t m_Enabled = 1;
    // An array of pairs instead of a map, since a map could not hold the same cell twice. It is
    // written under the type string "map" to match the real field.
    dynamic_array<TransferPair<Vector3Int, OldTile>> m_Tiles{kMemTempAlloc};
    dynamic_array<TransferPair<Vector3Int, OldAnimation>> m_AnimatedTiles{kMemTempAlloc};
    // The layout ends here: the sprite, matrix and colour arrays and all settings are absent from
    // the stored tree as well.
    Tilemap::AssetEntries m_TileAssetArray{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Enabled, "m_Enabled");
        // Brings the stream back to a 4-byte boundary after the single byte.
        transfer.Align();
        transfer.TransferWithTypeString(m_Tiles, "m_Tiles", "map");
        transfer.TransferWithTypeString(m_AnimatedTiles, "m_AnimatedTiles", "map");
        transfer.Transfer(m_TileAssetArray, "m_TileAssetArray");
    }
};

TEST_F(TilemapTransferTest, TolerantReadsOfOlderLayouts)
{
    OldLayout layout;
    for (int i = 0; i < 3; ++i)
    {
        TransferPair<Vector3Int, OldTile>& entry = layout.m_Tiles.emplace_back();
        // The second and third entries name the same cell: the first of them stays.
        entry.first = Vector3Int(i == 0 ? 4 : 1, 0, 0);
        // The entries come out as cell 4 with index 0, cell 1 with index 0 and flags, and cell 1
        // with index 1 and no flags. Index and flags therefore both tell which of the repeated
        // entries was kept.
        entry.second.m_TileIndex = i == 2 ? 1 : 0;
        entry.second.m_TileFlags = i == 1 ? (kTileFlagFrameSpriteSet | 0x20) : 0;
    }
    TransferPair<Vector3Int, OldAnimation>& animation = layout.m_AnimatedTiles.emplace_back();
    animation.first = Vector3Int(1, 0, 0);
    animation.second.m_AnimatedSprites.push_back(PPtr<Sprite>::FromInstanceID(77));
    // The stored 3 fits neither the three entries in the file nor the two tiles kept, so the final
    // count of 2 can only come from recounting after the repeated cell was dropped.
    layout.m_TileAssetArray.push_back({3, PPtr<Object>::FromInstanceID(500)});
    layout.m_TileAssetArray.push_back({0, PPtr<Object>::FromInstanceID(600)});
    const test::StoredLayoutImage<OldLayout> image(layout, "Tilemap");
    Tilemap& read = Fresh();
    EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, read), ~uint64_t(0));
    ASSERT_EQ(read.GetTiles().size(), 2u);
    const Tile& kept = *read.GetTile(Vector3Int(1, 0, 0));
    EXPECT_EQ(kept.m_TileIndex, 0u) << "a repeated cell keeps the first entry";
    EXPECT_EQ(kept.m_TileFlags, 0x20) << "the frame-sprite bit cleared, the others kept";
    // An absent colour index must read as no index; 0 would point the tile at the first colour
    // entry.
    EXPECT_EQ(kept.m_TileColorIndex, kTileNoIndex);
    EXPECT_EQ(read.GetTile(Vector3Int(4, 0, 0))->m_TileColorIndex, kTileNoIndex);
    EXPECT_EQ(read.GetColor(Vector3Int(4, 0, 0)).r, 1.0f);
    ASSERT_EQ(read.GetAnimatedTiles().size(), 1u);
    // A missing flag leaves the looping default of true.
    EXPECT_TRUE(read.GetAnimatedTiles().begin()->second.m_IsLooping);
    EXPECT_EQ(read.GetAnimatedTiles().begin()->second.m_AnimationSpeed, 2.0f);
    // The two kept tiles both name entry 0; entry 1 is free.
    ASSERT_EQ(read.GetTileAssetArray().size(), 2u);
    EXPECT_EQ(read.GetTileAssetArray()[0].m_RefCount, 2u);
    EXPECT_EQ(read.GetTileAssetArray()[1].m_RefCount, 0u);
}

TEST_F(TilemapTransferTest, TheRemapVisitsTheReferencesInOrderWithTheirFlags)
{
    Tilemap& tilemap = Fresh();
    FillTestTilemap(tilemap);
    // Live targets of the right classes, which the remap checks before writing them back.
    test::GameObjectBuilder builder;
    // The asset entries are PPtr<Object>, so a game object will do as a target; the animation
    // frames need a real Sprite.
    const InstanceID assetTarget = builder.MakeGameObject("asset")->GetInstanceID();
    Sprite* spriteTarget = test::ProduceForTest<Sprite>();
    test::RecordingRemap functor;
    functor.mapping = {{1002, assetTarget}, {2002, spriteTarget->GetInstanceID()}};
    {
        // The last argument decides whether mapped ids are written back. The first pass only
        // records the visits, the second one below stores the new ids.
        PPtrRemapTransfer remap(kTransferOptionNone, functor, false);
        tilemap.VirtualTransfer(remap);
    }
    std::vector<InstanceID> visited;
    for (const auto& [id, flags] : functor.visits)
    {
        visited.push_back(id);
        // Leaves out the first visit, Behaviour's null game object, whose flags are not the
        // tilemap's concern. The id is pushed before this test, so a size of 1 marks that visit.
        if (id != 0 || visited.size() > 1)
        {
            EXPECT_EQ(flags & 0x800001u, 0x800001u) << id;
        }
    }
    // Behaviour's game object, then the tiles' objects in map order, the animation frames, the
    // asset entries and the sprite entries.
    const std::vector<InstanceID> expected = {0, 0, 0, 3001, 0, 0, 2001, 2002, 2003, 1001, 0, 1002, 2001, 0};
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(tilemap.GetTileAsset(Vector3Int(0, 0, 1)), 1002) << "nothing written back unless asked";
    EXPECT_EQ(tilemap.GetTileFlags(Vector3Int(0, 0, 0)), 4) << "the remap clears the frame-sprite bit too";
    {
        PPtrRemapTransfer remap(kTransferOptionNone, functor, true);
        tilemap.VirtualTransfer(remap);
    }
    EXPECT_EQ(tilemap.GetTileAsset(Vector3Int(0, 0, 1)), assetTarget);
    EXPECT_EQ(tilemap.GetAnimatedTiles().at(Vector3Int(0, 0, 0)).m_AnimatedSprites[1].GetInstanceID(), spriteTarget->GetInstanceID());
    // The sprite was not made through Fresh, so TearDown does not know it.
    Object::Delete(spriteTarget);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
