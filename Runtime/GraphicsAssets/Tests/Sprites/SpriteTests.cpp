/*
 * Checks a sprite from its stored bytes to its live state: reading and writing, the type tree,
 * warnings on awake, bounds, padding and UVs, sprite IDs, users, texture reloads and the hooks for
 * rectangles. The tests of stored data run a Python writer, decode its hex output and read those
 * bytes into a bare sprite made with MakeSprite(false), so the C++ reader is held against a second
 * implementation of the format. The other tests build sprites in code through the fixture.
 * Messages that are said only once live in a set shared by the whole process, so tests that count
 * them clear it first.
 */
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/SpriteTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The time limit of 60 seconds turns a writer that hangs into a failed test rather than a stuck
// run. The script's path comes from the build through the macro.
const std::string kAssetWriter = std::string("timeout 60 /usr/bin/python3 ") + MORIX_SPRITE_ASSET_WRITER;

// Runs the writer for its undamaged sprite and copies the decoded bytes into the array type the
// transfer helpers take. If the script fails the result is expected to be short, so callers that
// depend on it check the size.
dynamic_array<uint8_t> WrittenSprite()
{
    const std::vector<uint8_t> bytes = test::BytesFromHex(test::CommandOutput(kAssetWriter + " sprite"));
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SpriteAsset : public test::SpriteTest
{
};

TEST_F(SpriteAsset, ReadsTheWritersBytesFieldByFieldAndWritesThemBackUnchanged)
{
    const dynamic_array<uint8_t> bytes = WrittenSprite();
    // Stops here when the script produced nothing, since every later check would otherwise fail
    // with a misleading message.
    ASSERT_GT(bytes.size(), 100u) << "the writer did not run";
    Sprite* sprite = MakeSprite(false);
    // The read must use up exactly the bytes given. A field read with the wrong size or left out
    // shows here even if the fields before it came out right.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *sprite), bytes.size());
    EXPECT_STREQ(sprite->GetName(), "hero");
    EXPECT_EQ(sprite->GetRect(), Rectf(10.0f, 20.0f, 200.0f, 100.0f));
    // The offset is the pivot's distance from the rectangle's centre in pixels: (0.2 - 0.5) * 200
    // = -60 and (0.75 - 0.5) * 100 = 25. Rectangle, pivot and offset are all stored, so the writer
    // has to keep them in agreement.
    EXPECT_EQ(sprite->GetOffset(), Vector2f(-60.0f, 25.0f));
    EXPECT_EQ(sprite->GetBorder(), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(sprite->GetPixelsToUnits(), 50.0f);
    EXPECT_EQ(sprite->GetPivot(), Vector2f(0.2f, 0.75f));
    EXPECT_EQ(sprite->GetExtrude(), 3u);
    EXPECT_TRUE(sprite->IsPolygon());
    EXPECT_EQ(sprite->GetRenderDataKey().first.data[2], 0x33333333u);
    EXPECT_EQ(sprite->GetRenderDataKey().second, -5);
    ASSERT_EQ(sprite->GetAtlasTags().size(), 2u);
    EXPECT_STREQ(sprite->GetAtlasTags()[0].c_str(), "alpha");
    EXPECT_STREQ(sprite->GetAtlasTags()[1].c_str(), "be");
    const SpriteRenderData& data = sprite->GetRenderData();
    EXPECT_EQ(data.texture.GetInstanceID(), 812);
    EXPECT_EQ(data.settingsRaw, 0x45u);
    EXPECT_EQ(data.GetPackingRotation(), 1u);
    // The numbers agree with the rectangle and pivot above: 50 pixels to a unit in x and z, and
    // the pivot's place in the texture in y and w, 10 + 0.2 * 200 = 50 and 20 + 0.75 * 100 = 95.
    EXPECT_EQ(data.uvTransform, Vector4f(50.0f, 50.0f, 50.0f, 95.0f));
    const MeshSharedData& mesh = *data.GetMeshData();
    EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
    // The index buffer is counted in bytes: 6 indices of 2 bytes each.
    EXPECT_EQ(mesh.indexBuffer.size(), 12u);
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].vertexCount, 4u);
    float vertex[5];
    // A vertex is five floats, 20 bytes, so an offset of 20 reaches the second of the four. The
    // copy avoids reading floats through a byte pointer.
    std::memcpy(vertex, mesh.vertexData.GetDataPtr() + 20, sizeof(vertex));
    EXPECT_EQ(std::vector<float>(vertex, vertex + 5), (std::vector<float>{3.2f, 1.5f, 0.0f, 1.0f, 1.0f}));
    ASSERT_EQ(sprite->GetPhysicsShape().size(), 2u);
    ASSERT_EQ(sprite->GetPhysicsShape()[1].size(), 4u);
    EXPECT_EQ(sprite->GetPhysicsShape()[1][3], Vector2f(7.5f, 8.5f));
    EXPECT_TRUE(data.IsUVDirty()) << "a read leaves the flags as they were";

    // Writing the sprite again must give the same bytes. This also covers stored fields that have
    // no check of their own above.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*sprite);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A loaded border that is not finite or below 0 is said, once however often the sprite awakes;
// borders of 0 or inside the rectangle, and a sprite made by code, say nothing.
TEST_F(SpriteAsset, ALoadedBorderThatIsNotFiniteOrBelow0IsSaidOnce)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        Vector4f border;
        AwakeFromLoadMode mode;
        const char* said; // null: nothing
    };
    // The quiet rows matter as much as the others: borders of 0 and small positive borders are
    // accepted, and the last row has the same -1 as the row before it but a mode that is not a
    // load from file.
    const Row rows[] = {
        {{0, 0, 0, 0}, kAwakeModeLoadedFromFile, nullptr},
        {{2, 2, 3, 1}, kAwakeModeLoadedFromFile, nullptr},
        {{0, inf, 0, 0}, kAwakeModeLoadedFromFile, "Sprite 'hero' has a border that is not finite or below 0 (0, inf, 0, 0)"},
        {{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
         kAwakeModeLoadedFromFile,
         "Sprite 'hero' has a border that is not finite or below 0 (nan, 0, 0, 0)"},
        {{0, 0, -1, 0}, kAwakeModeLoadedFromFile, "Sprite 'hero' has a border that is not finite or below 0 (0, 0, -1, 0)"},
        {{0, 0, -1, 0}, kAwakeModeDefault, nullptr},
    };
    const std::vector<uint8_t> hex = test::BytesFromHex(test::CommandOutput(kAssetWriter + std::string(" sprite")));
    ASSERT_GT(hex.size(), 100u);
    // The bytes are fetched once and read into a new sprite for each row, so the script runs a
    // single time.
    const dynamic_array<uint8_t> bytes(hex.data(), hex.data() + hex.size(), kMemTempAlloc);
    for (const Row& row : rows)
    {
        // Without this the last row could pass for the wrong reason, because its border matches
        // the row before and that message would already have been said.
        ClearLogMessageOnceSet();
        Sprite* sprite = MakeSprite(false);
        EXPECT_EQ(test::ReadObjectBytes(bytes, *sprite), bytes.size());
        // Replaces the stored border of (1, 2, 3, 4) after the read and before the capture opens,
        // so that only messages from the awakes are compared.
        sprite->SetBorder(row.border);
        test::LogCapture log;
        sprite->AwakeFromLoad(row.mode);
        // The second awake shows that the warning is not repeated. The comparison below is with
        // the whole list of messages, so a duplicate or an unrelated line fails too.
        sprite->AwakeFromLoad(row.mode);
        EXPECT_EQ(log.Messages(), row.said != nullptr ? std::vector<std::string>{row.said} : std::vector<std::string>{});
        for (const test::CapturedRecord& record : log.Records())
        {
            EXPECT_EQ(record.instanceID, sprite->GetInstanceID());
            EXPECT_NE(record.mode & kLogModeWarning, 0);
        }
    }
}

// Stored geometry that does not hold together is never drawn, and the sprite loaded with it says
// so once, naming itself; the writer's own sprite says nothing. The damaged forms come from the
// Python writer: a vertex block of 0 bytes for 4 vertices (the vertex data's own line drops the
// vertices), vertex data of 0 vertices under the same sub-mesh and indices, an index past them.
TEST_F(SpriteAsset, ALoadedSpriteWhoseMeshDoesNotHoldTogetherSaysSoOnce)
{
    struct Row
    {
        const char* damage; // null: the undamaged sprite
        std::vector<std::string> lines;
    };
    // The empty block gives two lines from two places: the vertex data reports its own missing
    // bytes, and the sprite then reports the mesh it is left with. The other two forms reach only
    // the sprite's check.
    const Row rows[] = {
        {nullptr, {}},
        {"empty-block",
         {"Stored vertex data holds 0 bytes where its 4 vertices need 80: the vertices are dropped",
          "Sprite 'hero': its vertex data holds 0 bytes where its mesh uses 4 vertices: it is not drawn"}},
        {"no-vertices", {"Sprite 'hero': its vertex data holds 0 bytes where its mesh uses 4 vertices: it is not drawn"}},
        {"index-past-vertices",
         {"Sprite 'hero': its stored mesh (4 vertices, 6 indices, 1 sub-meshes) names vertices or indices it does not hold: it is not "
          "drawn"}},
    };
    for (const Row& row : rows)
    {
        const std::string command =
            kAssetWriter + (row.damage != nullptr ? std::string(" damaged-sprite ") + row.damage : std::string(" sprite"));
        const std::vector<uint8_t> hex = test::BytesFromHex(test::CommandOutput(command));
        ASSERT_GT(hex.size(), 100u) << command;
        const dynamic_array<uint8_t> bytes(hex.data(), hex.data() + hex.size(), kMemTempAlloc);
        ClearLogMessageOnceSet();
        // The capture opens before the read here, unlike in the border test, because the line
        // about dropped vertices does not come from the sprite and is expected first.
        test::LogCapture log;
        Sprite* sprite = MakeSprite(false);
        // Even damaged geometry has to be read to the end. Stopping early would leave the reader
        // out of step with what follows.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *sprite), bytes.size()) << command;
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        EXPECT_EQ(log.Messages(), row.lines) << command;
        EXPECT_EQ(sprite->GetRenderData().IsMeshConsistent(), row.damage == nullptr) << command;
        for (const test::CapturedRecord& record : log.Records())
        {
            // Only lines that begin with the sprite's own prefix are expected to carry its
            // instance ID. The vertex data's line names no sprite, so its ID is left unchecked.
            if (record.message.rfind("Sprite ", 0) == 0)
            {
                EXPECT_EQ(record.instanceID, sprite->GetInstanceID());
            }
        }
    }
}

// The order of the fields is part of the stored format, so adding, removing or moving one in the
// transfer code has to be matched here and in the Python writer.
TEST_F(SpriteAsset, TheTypeTreeListsTheFieldsInTheStoredOrder)
{
    Sprite* sprite = MakeSprite(false);
    TypeTree tree;
    test::BuildObjectTypeTree(*sprite, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Depth-1 and depth-2 fields and their flags; the parts below them are the value types' own.
    std::vector<test::NodeRow> top;
    for (const test::NodeRow& row : rows)
    {
        if (row.depth == 1)
            top.push_back(row);
    }
    const uint32_t kAlign = 0x4000;
    const uint32_t kVector = 0x200000;
    // Finds a depth-1 row by name, giving null if there is none. The pointer is into top, which
    // must not grow while it is in use.
    auto field = [&](const char* name) -> const test::NodeRow* {
        for (const test::NodeRow& row : top)
        {
            if (row.name == name)
                return &row;
        }
        return nullptr;
    };
    const std::vector<std::string> order = {"m_Name",     "m_Rect",         "m_Offset",    "m_Border",     "m_PixelsToUnits",
                                            "m_Pivot",    "m_Extrude",      "m_IsPolygon", "m_RenderDataKey", "m_AtlasTags",
                                            "m_SpriteAtlas", "m_RD",        "m_PhysicsShape"};
    // Checked before the loop, which indexes both lists by the same number.
    ASSERT_EQ(top.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(top[i].name, order[i]);
    EXPECT_EQ(field("m_Rect")->type, "Rectf");
    EXPECT_EQ(field("m_Offset")->type, "Vector2f");
    EXPECT_EQ(field("m_Border")->type, "Vector4f");
    EXPECT_EQ(field("m_PixelsToUnits")->type, "float");
    EXPECT_EQ(field("m_Extrude")->type, "unsigned int");
    EXPECT_EQ(field("m_IsPolygon")->type, "bool");
    EXPECT_EQ(field("m_RenderDataKey")->type, "pair");
    EXPECT_EQ(field("m_AtlasTags")->type, "vector");
    EXPECT_EQ(field("m_SpriteAtlas")->type, "PPtr<SpriteAtlas>");
    EXPECT_EQ(field("m_RD")->type, "SpriteRenderData");
    EXPECT_EQ(field("m_PhysicsShape")->type, "vector");
    // Vector2f and Vector4f fields carry the vector flag. m_Rect also holds four floats but is a
    // Rectf and must not carry it.
    for (const char* name : {"m_Offset", "m_Border", "m_Pivot"})
        EXPECT_EQ(field(name)->metaFlags & kVector, kVector) << name;
    EXPECT_EQ(field("m_Rect")->metaFlags & kVector, 0u);
    for (const char* name : {"m_IsPolygon", "m_AtlasTags", "m_SpriteAtlas", "m_RD", "m_PhysicsShape"})
        EXPECT_EQ(field(name)->metaFlags & kAlign, kAlign) << name;
    EXPECT_EQ(field("m_Pivot")->metaFlags & kAlign, 0u);

    // The render data's own fields, with the mesh fields hidden and the vectors flagged.
    std::vector<test::NodeRow> renderData;
    // Relies on the rows being in depth-first order: a depth-1 row says whether the depth-2 rows
    // after it belong to m_RD, until the next depth-1 row.
    bool inside = false;
    for (const test::NodeRow& row : rows)
    {
        if (row.depth == 1)
            inside = row.name == "m_RD";
        else if (inside && row.depth == 2)
            renderData.push_back(row);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"texture", "PPtr<Texture2D>"}, {"alphaTexture", "PPtr<Texture2D>"}, {"m_SubMeshes", "vector"}, {"m_IndexBuffer", "vector"},
        {"m_VertexData", "VertexData"}, {"textureRect", "Rectf"},          {"textureRectOffset", "Vector2f"}, {"atlasRectOffset", "Vector2f"},
        {"settingsRaw", "unsigned int"}, {"uvTransform", "Vector4f"},       {"downscaleMultiplier", "float"}};
    ASSERT_EQ(renderData.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(renderData[i].name, expected[i].first);
        EXPECT_EQ(renderData[i].type, expected[i].second);
        // Entries 2 to 4 are m_SubMeshes, m_IndexBuffer and m_VertexData, the three that must have
        // the lowest flag bit set. Inserting a field before them in the expected list means moving
        // this range.
        const bool mesh = i >= 2 && i <= 4;
        EXPECT_EQ(renderData[i].metaFlags & 1u, mesh ? 1u : 0u) << renderData[i].name;
        const bool vector = expected[i].second == "Vector2f" || expected[i].second == "Vector4f";
        EXPECT_EQ(renderData[i].metaFlags & kVector, vector ? kVector : 0u) << renderData[i].name;
    }
}

// Of the three option sets, only kTransferOptionNoComponentLinks by itself marks the UVs and the
// upload dirty. Adding kTransferOptionCloneRead to it leaves both flags as they were, as does a
// read with no options.
TEST_F(SpriteAsset, OnlyACloneReadSetsBothFlags)
{
    const dynamic_array<uint8_t> bytes = WrittenSprite();
    struct Row
    {
        TransferOptionFlags flags;
        bool dirty;
    };
    const Row rows[] = {{kTransferOptionNoComponentLinks, true},
                        {kTransferOptionNone, false},
                        {TransferOptionFlags(kTransferOptionNoComponentLinks | kTransferOptionCloneRead), false}};
    for (const Row& row : rows)
    {
        // Each option set goes through both ways of reading, directly and by a stored type tree,
        // as the flags must come out the same on either.
        for (bool typeTree : {false, true})
        {
            Sprite* sprite = MakeSprite(false);
            // A new sprite starts out dirty, which would hide what the read does. These calls
            // bring both flags to false, and the asserts confirm that before the read begins.
            sprite->GetRenderData().UploadMesh();
            sprite->GetRenderData().CopyMeshFrom(sprite->GetRenderData());
            sprite->GetRenderData().UploadMesh();
            ASSERT_FALSE(sprite->GetRenderData().IsUVDirty());
            ASSERT_FALSE(sprite->GetRenderData().IsUploadDirty());
            if (typeTree)
            {
                // This second sprite only supplies the type tree. It is filled from the same bytes
                // first, and the sprite under test is then read through that tree.
                Sprite* source = MakeSprite(false);
                test::ReadObjectBytes(bytes, *source);
                TypeTree tree;
                test::BuildObjectTypeTree(*source, tree);
                test::ReadObjectWithStoredTree(tree, bytes, *sprite, row.flags);
            }
            else
                test::ReadObjectBytes(bytes, *sprite, row.flags);
            EXPECT_EQ(sprite->GetRenderData().IsUVDirty(), row.dirty) << row.flags << " type tree " << typeTree;
            EXPECT_EQ(sprite->GetRenderData().IsUploadDirty(), row.dirty) << row.flags << " type tree " << typeTree;
        }
    }
}

// One input to GetBounds and the box expected for it, in units; extent is half the size on each
// axis.
struct BoundsRow
{
    Rectf rect;
    Vector2f pivot;
    float pixelsToUnits;
    bool flipX, flipY;
    Vector3f center, extent;
};

TEST_F(SpriteAsset, BoundsComeFromTheRectangleAboutThePivot)
{
    // Taking the fifth row: 64 by 32 pixels at 32 to a unit is 2 by 1 units, so the extents are 1
    // and 0.5. The pivot (0.25, 1) puts the centre at (0.5 - 0.25) * 2 = 0.5 and (0.5 - 1) * 1 =
    // -0.5, and flipping y turns that into 0.5. The rectangle's position (5, 7) plays no part, and
    // the depth has a fixed extent of 0.1.
    const BoundsRow rows[] = {
        {Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100.0f, false, false, Vector3f(0, 0, 0), Vector3f(1.0f, 0.5f, 0.1f)},
        {Rectf(0, 0, 200, 100), Vector2f(0.0f, 0.0f), 100.0f, false, false, Vector3f(1.0f, 0.5f, 0), Vector3f(1.0f, 0.5f, 0.1f)},
        {Rectf(0, 0, 200, 100), Vector2f(0.0f, 0.5f), 100.0f, true, false, Vector3f(-1.0f, 0, 0), Vector3f(1.0f, 0.5f, 0.1f)},
        {Rectf(0, 0, 200, 100), Vector2f(0.0f, 0.0f), 100.0f, true, true, Vector3f(-1.0f, -0.5f, 0), Vector3f(1.0f, 0.5f, 0.1f)},
        {Rectf(5, 7, 64, 32), Vector2f(0.25f, 1.0f), 32.0f, false, true, Vector3f(0.5f, 0.5f, 0), Vector3f(1.0f, 0.5f, 0.1f)},
        // Not a usable scale: the empty box, never infinite or NaN.
        {Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 0.0f, false, false, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), -4.0f, false, false, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), std::numeric_limits<float>::quiet_NaN(), false, false, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), std::numeric_limits<float>::infinity(), false, false, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const BoundsRow& row : rows)
    {
        Sprite* sprite = MakeSprite();
        sprite->SetRectAndPivot(row.rect, row.pivot);
        sprite->SetPixelsToUnits(row.pixelsToUnits);
        const AABB bounds = sprite->GetBounds(Vector2f(0.0f, 0.0f), row.flipX, row.flipY);
        // A NaN in the result fails these comparisons as well, so the rows with an unusable scale
        // do test for a finite box.
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.GetCenter()[axis], row.center[axis], 1e-6f) << row.pixelsToUnits << " axis " << axis;
            EXPECT_NEAR(bounds.GetExtent()[axis], row.extent[axis], 1e-6f) << row.pixelsToUnits << " axis " << axis;
        }
    }
    // The first argument shifts the box: a centred pivot would give the origin, and the centre
    // becomes the position passed in.
    Sprite* moved = MakeSprite();
    moved->SetRectAndPivot(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(moved->GetBounds(Vector2f(3.0f, -2.0f), false, false).GetCenter(), Vector3f(3.0f, -2.0f, 0.0f));
}

TEST_F(SpriteAsset, PaddingAndTheOuterAndInnerUVFollowTheTextureRectangle)
{
    Texture2D* texture = MakeTexture(256, 128);
    Sprite* sprite = MakeQuadSprite(texture, Rectf(16, 8, 100, 60), Vector2f(0.5f, 0.5f), 100.0f);
    // The border is in the order left, bottom, right, top, as the inner UVs below show.
    sprite->SetBorder(Vector4f(4, 6, 8, 10));
    SpriteRenderData& data = sprite->GetRenderData();
    // Tight packing cut 3 pixels off the left, 2 off the bottom, 5 off the right and 7 off the top.
    data.textureRect = Rectf(19, 10, 92, 51);
    // The trimmed rectangle ends at (111, 61) and the full one at (116, 68). Left and bottom
    // padding come from this offset, right and top from what remains: 116 - 111 = 5 and 68 - 61 =
    // 7.
    data.textureRectOffset = Vector2f(3, 2);
    EXPECT_EQ(sprite->GetPadding(), Vector4f(3, 2, 5, 7));
    // The outer UVs are the corners of the trimmed rectangle, divided by the texture's width of
    // 256 and height of 128.
    const Vector4f outer = sprite->GetOuterUV();
    EXPECT_FLOAT_EQ(outer.x, 19.0f / 256.0f);
    EXPECT_FLOAT_EQ(outer.y, 10.0f / 128.0f);
    EXPECT_FLOAT_EQ(outer.z, 111.0f / 256.0f);
    EXPECT_FLOAT_EQ(outer.w, 61.0f / 128.0f);
    const Vector4f inner = sprite->GetInnerUV();
    // The full rectangle (16, 8) to (116, 68) inside the borders.
    EXPECT_FLOAT_EQ(inner.x, 20.0f / 256.0f);
    // The bottom edge is 8 + 6 = 14, the right edge 116 - 8 = 108 and the top edge 68 - 10 = 58.
    // The trimming does not move them.
    EXPECT_FLOAT_EQ(inner.y, 14.0f / 128.0f);
    EXPECT_FLOAT_EQ(inner.z, 108.0f / 256.0f);
    EXPECT_FLOAT_EQ(inner.w, 58.0f / 128.0f);
    data.downscaleMultiplier = 0.5f;
    // The multiplier scales the pixel position before the division: 111 * 0.5 / 256 equals 111 /
    // 512.
    EXPECT_FLOAT_EQ(sprite->GetOuterUV().z, 111.0f / 512.0f);
}

// Freed IDs behave as a stack. After a and then b are destroyed, the next sprite gets b's ID and
// the one after it gets a's; c stays alive, so its ID is not handed out again.
TEST_F(SpriteAsset, IDsAreReusedLastFreedFirstAndKeptAcrossAwakes)
{
    Sprite* a = MakeSprite();
    Sprite* b = MakeSprite();
    Sprite* c = MakeSprite();
    const uint32_t idA = a->GetSpriteID();
    const uint32_t idB = b->GetSpriteID();
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idA, idB);
    EXPECT_NE(idB, c->GetSpriteID());
    b->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(b->GetSpriteID(), idB) << "awake gives an ID only to a sprite without one";
    Destroy(a);
    Destroy(b);
    EXPECT_EQ(MakeSprite()->GetSpriteID(), idB);
    EXPECT_EQ(MakeSprite()->GetSpriteID(), idA);
    // An ID of 0 means none has been given, which is how a sprite made with false starts.
    EXPECT_EQ(MakeSprite(false)->GetSpriteID(), 0u);
}

TEST_F(SpriteAsset, UsersHearOfTheDestructionInJoinOrderBeforeTheyAreUnlinked)
{
    std::vector<std::string> log;
    test::RecordingSpriteUser first(log, "first");
    test::RecordingSpriteUser second(log, "second");
    test::RecordingSpriteUser third(log, "third");
    Sprite* sprite = MakeSprite();
    // Kept now because the sprite no longer exists when the expected lines are put together.
    const uint32_t id = sprite->GetSpriteID();
    sprite->AddUser(second.node);
    sprite->AddUser(first.node);
    sprite->AddUser(third.node);
    // Joining again moves a user to the end.
    sprite->AddUser(second.node);
    EXPECT_EQ(sprite->GetUserCount(), 3u);
    // Any call that tells the users about a replacement would do here; it makes the order visible:
    // second joined first but moved behind third when it joined again.
    sprite->SetAtlas(0);
    EXPECT_EQ(log, (std::vector<std::string>{"first replaced", "third replaced", "second replaced"}));
    log.clear();
    Destroy(sprite);
    // Each user must still find itself linked while it hears of the destruction. The checks at the
    // end show that the nodes are unlinked once Destroy returns, so a user may outlive its sprite.
    const std::string suffix = " destroyed " + std::to_string(id) + " linked";
    EXPECT_EQ(log, (std::vector<std::string>{"first" + suffix, "third" + suffix, "second" + suffix}));
    EXPECT_FALSE(first.node.IsInList());
    EXPECT_FALSE(second.node.IsInList());
    EXPECT_FALSE(third.node.IsInList());
}

TEST_F(SpriteAsset, TexturesReloadedMarkEverySpritesRenderDataDirty)
{
    Texture2D* texture = MakeTexture(32, 32);
    Sprite* a = MakeQuadSprite(texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f);
    Sprite* b = MakeQuadSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 32.0f);
    // Both sprites have to be ready first, or flags left over from their creation would pass for
    // the effect of the reload.
    ASSERT_TRUE(a->PrepareRenderData(true));
    ASSERT_TRUE(b->PrepareRenderData(true));
    ASSERT_TRUE(a->IsRenderDataReady());
    Texture::ReloadAllTextures(false, false, false);
    EXPECT_FALSE(a->IsRenderDataReady());
    // One flag is checked on each sprite, and both sprites share the texture, so marking only the
    // first sprite found would fail.
    EXPECT_TRUE(a->GetRenderData().IsUVDirty());
    EXPECT_TRUE(b->GetRenderData().IsUploadDirty());
}

// Goes through the table of function pointers that rectangles use, not through Sprite directly, so
// it fails if the sprite class has not installed its functions.
TEST_F(SpriteAsset, RectanglesFindTheSpritesRectAndBox)
{
    const RectTransformSpriteServices* services = GetRectTransformSpriteServices();
    ASSERT_NE(services, nullptr) << "the sprite class installs its half of the record";
    ASSERT_NE(services->GetSpriteRect, nullptr);
    Sprite* sprite = MakeSprite();
    sprite->SetRectAndPivot(Rectf(0, 0, 200, 100), Vector2f(0.0f, 0.0f));
    Rectf rect;
    float pixelsToUnits = 0.0f;
    EXPECT_TRUE(services->GetSpriteRect(*sprite, rect, pixelsToUnits));
    EXPECT_EQ(rect, Rectf(0, 0, 200, 100));
    EXPECT_EQ(pixelsToUnits, 100.0f);
    // 200 by 100 pixels at 100 to a unit is 2 by 1 units. With the pivot in the lower left corner
    // the centre is half of that.
    EXPECT_EQ(services->CalculateBoundsBox(*sprite, Vector2f(0, 0), false, false).GetCenter(), Vector3f(1.0f, 0.5f, 0.0f));
    // The service accepts an object that is not a sprite and answers false, so a caller must look
    // at the result before using the rectangle.
    Texture2D* notASprite = MakeTexture(4, 4);
    EXPECT_FALSE(services->GetSpriteRect(*notASprite, rect, pixelsToUnits));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
