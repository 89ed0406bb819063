// TextMesh over the static fixture font: setters that rebuild only on a change, the placement of
// the generator's quads by anchor, alignment and character size, the hand-over of the mesh and
// the font's material to the renderer, inactive game objects, destruction, the font-texture
// rebuild, and the stored form against hand-written bytes in both byte orders.
#include "Modules/TextRendering/Components/TextMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/TextRendering/Fonts/FontRecord.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TextMeshTest : public testing::Test
{
protected:
    void SetUp() override { TextMeshGenerator::ClearCache(); }
    void TearDown() override
    {
        builder.DeleteAll();
        TextMeshGenerator::ClearCache();
    }

    // A text mesh on a game object (active or not), set to the fixture font, not awakened.
    TextMesh& MakeTextMesh(bool active = true)
    {
        gameObject = builder.MakeNode("Text", nullptr, active);
        TextMesh* text = test::ProduceForTest<TextMesh>();
        text->Reset();
        gameObject->AppendComponentPair(text);
        text->SetFont(font.GetFont().GetInstanceID());
        return *text;
    }

    std::vector<Vector3f> Positions(const Mesh& mesh)
    {
        std::vector<Vector3f> out(mesh.GetVertexCount());
        if (!out.empty())
            mesh.GetVertices(out.data());
        return out;
    }

    test::ScopedRenderedFrames frames;
    test::FixtureFont font;
    test::GameObjectBuilder builder;
    GameObject* gameObject = nullptr;
};

TEST_F(TextMeshTest, SettersRebuildOnlyOnAChangeAndANaNAlwaysRebuilds)
{
    TextMesh& text = MakeTextMesh();
    struct Row
    {
        const char* name;
        void (*set)(TextMesh&);
    };
    const Row rows[] = {
        {"text", [](TextMesh& t) { t.SetText("abc", 3); }},
        {"font size", [](TextMesh& t) { t.SetFontSize(12); }},
        {"font style", [](TextMesh& t) { t.SetFontStyle(1); }},
        {"alignment", [](TextMesh& t) { t.SetAlignment(2); }},
        {"anchor", [](TextMesh& t) { t.SetAnchor(4); }},
        {"offset z", [](TextMesh& t) { t.SetOffsetZ(0.5f); }},
        {"character size", [](TextMesh& t) { t.SetCharacterSize(3.0f); }},
        {"line spacing", [](TextMesh& t) { t.SetLineSpacing(2.0f); }},
        {"tab size", [](TextMesh& t) { t.SetTabSize(8.0f); }},
        {"rich text", [](TextMesh& t) { t.SetRichText(false); }},
        {"colour", [](TextMesh& t) { t.SetColor(ColorRGBA32(1, 2, 3, 4)); }},
    };
    for (const Row& row : rows)
    {
        const uint32_t before = text.GetRebuildCount();
        row.set(text);
        row.set(text);
        EXPECT_EQ(text.GetRebuildCount(), before + 1) << row.name;
    }
    // The alignment compares the low 16 bits only: 0x10002 is the 2 already stored.
    const uint32_t before = text.GetRebuildCount();
    text.SetAlignment(0x10002);
    EXPECT_EQ(text.GetRebuildCount(), before);
    text.SetText("abd", 3);
    EXPECT_EQ(text.GetRebuildCount(), before + 1) << "same length, other bytes";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    text.SetOffsetZ(nan);
    text.SetOffsetZ(nan);
    text.SetOffsetZ(nan);
    EXPECT_EQ(text.GetRebuildCount(), before + 4);
}

// Generator vertex v lands at (s v.x + x s, -s v.y + y s, s v.z + z) for the anchor offset
// (x, y) of the block's top-left corner plus the alignment shift; the fixture's letters are 5
// wide with quads 1 in from each side and 7 above the baseline, 9 high, ascent 8.
TEST_F(TextMeshTest, QuadsArePlacedByAnchorAlignmentCharacterSizeAndOffset)
{
    struct Row
    {
        int anchor;
        int alignment;
        float characterSize;
        float offsetZ;
        // Expected local left, top edge of the first quad, and its width.
        float left;
        float top;
        float width;
    };
    // "AB" is a block 10 wide, 12 high (one line). Pixel scale 0.1.
    const Row rows[] = {
        // Anchor 0: the block's top-left corner at the origin; the first quad 1 in, 1 below.
        {0, 0, 1.0f, 0.0f, 0.1f, -0.1f, 0.3f},
        // Anchor 4 centres the block (one line, ascent to descent 10 high): left edge at -5, top
        // at +5 in layout units.
        {4, 0, 1.0f, 0.0f, -0.4f, 0.4f, 0.3f},
        // Character size 2 doubles every distance: s = 0.2.
        {0, 0, 2.0f, 0.25f, 0.2f, -0.2f, 0.6f},
        // Alignment 2 with anchor 0: the generator lays right-aligned lines left of x = 0; the
        // shift by W puts the block's left edge back at the origin.
        {0, 2, 1.0f, 0.0f, 0.1f, -0.1f, 0.3f},
    };
    for (const Row& row : rows)
    {
        TextMesh& text = MakeTextMesh();
        text.SetAnchor(row.anchor);
        text.SetAlignment(row.alignment);
        text.SetCharacterSize(row.characterSize);
        text.SetOffsetZ(row.offsetZ);
        text.SetText("AB", 2);
        const std::vector<Vector3f> positions = Positions(*text.GetMesh());
        // Two characters and the line end, four vertices each.
        ASSERT_EQ(positions.size(), 12u) << "anchor " << row.anchor;
        float minX = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (size_t i = 0; i < 4; ++i)
        {
            minX = std::min(minX, positions[i].x);
            maxX = std::max(maxX, positions[i].x);
            maxY = std::max(maxY, positions[i].y);
            EXPECT_FLOAT_EQ(positions[i].z, row.offsetZ);
        }
        SCOPED_TRACE(testing::Message() << "anchor " << row.anchor << " alignment " << row.alignment);
        EXPECT_NEAR(minX, row.left, 1e-5f);
        EXPECT_NEAR(maxY, row.top, 1e-5f);
        EXPECT_NEAR(maxX - minX, row.width, 1e-5f);
        // The bounds are the text block's (10 by 10 layout units, its quads 1 in from its left
        // and top edges), carried by the same transform.
        const float s = 0.1f * row.characterSize;
        const AABB& bounds = text.GetMesh()->GetBounds();
        EXPECT_NEAR(bounds.GetMin().x, row.left - s, 1e-5f);
        EXPECT_NEAR(bounds.GetMax().x, row.left - s + 10.0f * s, 1e-5f);
        EXPECT_NEAR(bounds.GetMax().y, row.top + s, 1e-5f);
        EXPECT_NEAR(bounds.GetMin().y, row.top + s - 10.0f * s, 1e-5f);
        EXPECT_NEAR(bounds.GetCenter().z, row.offsetZ, 1e-5f);
        builder.DeleteAll();
    }
}

TEST_F(TextMeshTest, ARendererAddedLaterGetsTheMeshAndAnEmptySlotTheFontsMaterial)
{
    Material* fontMaterial = test::ProduceForTest<Material>();
    font.GetFont().m_DefaultMaterial = fontMaterial->GetInstanceID();
    TextMesh& text = MakeTextMesh();
    text.AwakeFromLoad(kAwakeModeClone);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetStaticTypeRecord()));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMeshID(), text.GetMesh()->GetInstanceID());
    ASSERT_GE(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), fontMaterial->GetInstanceID());

    // A live material in slot 0 stays.
    Material* own = test::ProduceForTest<Material>();
    renderer->SetMaterialID(0, own->GetInstanceID());
    text.SetupMeshRenderer();
    EXPECT_EQ(renderer->GetMaterialID(0), own->GetInstanceID());
    // A slot naming a deleted object is refilled.
    Object::Delete(own);
    text.SetupMeshRenderer();
    EXPECT_EQ(renderer->GetMaterialID(0), fontMaterial->GetInstanceID());
    builder.DeleteAll();
    font.GetFont().m_DefaultMaterial = 0;
    Object::Delete(fontMaterial);
}

TEST_F(TextMeshTest, AnInactiveGameObjectBuildsAtTheFirstSetterWithoutTheMaterialFill)
{
    Material* fontMaterial = test::ProduceForTest<Material>();
    font.GetFont().m_DefaultMaterial = fontMaterial->GetInstanceID();
    TextMesh& text = MakeTextMesh(false);
    MeshRenderer* renderer = test::ProduceForTest<MeshRenderer>();
    renderer->Reset();
    gameObject->AppendComponentPair(renderer);
    const uint32_t before = text.GetRebuildCount();
    text.AwakeFromLoad(kAwakeModeClone);
    EXPECT_EQ(text.GetRebuildCount(), before);
    EXPECT_EQ(renderer->GetMeshID(), 0);

    text.SetText("Hg", 2);
    ASSERT_NE(text.GetMeshIfMade(), nullptr);
    EXPECT_EQ(renderer->GetMeshID(), text.GetMeshIfMade()->GetInstanceID());
    EXPECT_GT(text.GetMeshIfMade()->GetVertexCount(), 0u);
    if (renderer->GetMaterialCount() > 0)
    {
        EXPECT_EQ(renderer->GetMaterialID(0), 0) << "the fill is the set-up's alone";
    }
    builder.DeleteAll();
    font.GetFont().m_DefaultMaterial = 0;
    Object::Delete(fontMaterial);
}

TEST_F(TextMeshTest, DestroyingTheComponentDeletesItsMeshAndTheMeshIsHiddenAndUnsaved)
{
    TextMesh& text = MakeTextMesh();
    text.SetText("x", 1);
    Mesh* mesh = text.GetMesh();
    const InstanceID meshID = mesh->GetInstanceID();
    EXPECT_EQ(static_cast<uint32_t>(mesh->GetHideFlags()), 61u);
    gameObject->GetComponentContainerInternal().pop_back();
    text.SetGameObjectInternal(nullptr);
    Object::Delete(&text);
    EXPECT_EQ(DereferenceInstanceID(meshID), nullptr);
}

TEST_F(TextMeshTest, AFontTextureRebuildRebuildsEveryTextMesh)
{
    TextMesh& text = MakeTextMesh();
    text.SetText("x", 1);
    const uint32_t before = text.GetRebuildCount();
    RefreshAllTextMeshes();
    EXPECT_EQ(text.GetRebuildCount(), before + 1);
}

TEST_F(TextMeshTest, NoFontAtAllLeavesAnEmptyMeshWithTheRenderer)
{
    TextMesh& text = MakeTextMesh();
    text.SetText("abc", 3);
    EXPECT_GT(text.GetMesh()->GetVertexCount(), 0u);
    // An unresolvable font falls back on the default font; with none the mesh is emptied.
    text.SetFont(0x7FFFFF00);
    if (GetDefaultFont() == nullptr)
    {
        EXPECT_EQ(text.GetMesh()->GetVertexCount(), 0u);
    }
}

// The stored form after the game object reference, little and big endian.
test::HandWrittenBytes StoredTextMesh(bool bigEndian, InstanceID gameObject)
{
    test::HandWrittenBytes bytes(bigEndian);
    bytes.Int32(gameObject).Int64(0);
    bytes.Text("Hi!");
    bytes.Float(0.5f).Float(2.0f).Float(1.5f).Int16(4).Int16(2).Float(8.0f).Int32(14).Int32(1);
    bytes.UInt8(0).Align();
    bytes.Int32(0x1234).Int64(0);
    bytes.Bytes({0x10, 0x20, 0x30, 0x40});
    return bytes;
}

// Loaded values that name nothing are said, each once however often the text mesh awakes: a
// negative font size, a style past bold-and-italic, an anchor past the lower right, an
// alignment past right. Valid values (a font size of 0 or a large one, each list's last entry)
// and a text mesh made by code say nothing.
TEST_F(TextMeshTest, LoadedValuesThatNameNothingAreSaidOnce)
{
    struct Row
    {
        int32_t fontSize, fontStyle, anchor, alignment;
        AwakeFromLoadMode mode;
        std::vector<std::string> said;
    };
    const Row rows[] = {
        {0, 0, 0, 0, kAwakeModeLoadedFromFile, {}},
        {200, 3, 8, 2, kAwakeModeLoadedFromFile, {}},
        {-1, 0, 0, 0, kAwakeModeLoadedFromFile, {"a font size of -1"}},
        {INT32_MIN, 0, 0, 0, kAwakeModeLoadedFromFile, {"a font size of -2147483648"}},
        {0, 4, 0, 0, kAwakeModeLoadedFromFile, {"a font style of 4"}},
        {0, -1, 0, 0, kAwakeModeLoadedFromFile, {"a font style of -1"}},
        {0, INT32_MAX, 9, -1, kAwakeModeLoadedFromFile, {"a font style of 2147483647", "an anchor of 9", "an alignment of -1"}},
        {-5, 7, 0, 0, kAwakeModeDefault, {}},
    };
    ClearLogMessageOnceSet();
    for (const Row& row : rows)
    {
        TextMesh& text = MakeTextMesh();
        gameObject->SetName("Title");
        text.SetText("Hi", 2);
        text.SetFontSize(row.fontSize);
        text.SetFontStyle(row.fontStyle);
        text.SetAnchor(row.anchor);
        text.SetAlignment(row.alignment);
        test::LogCapture log;
        text.AwakeFromLoad(row.mode);
        text.AwakeFromLoad(row.mode);
        std::vector<std::string> messages;
        for (const test::CapturedRecord& record : log.Records())
            if (record.instanceID == text.GetInstanceID())
            {
                messages.push_back(record.message);
                EXPECT_NE(record.mode & kLogModeWarning, 0) << record.message;
            }
        std::vector<std::string> expected;
        for (const std::string& said : row.said)
            expected.push_back("TextMesh 'Title' has " + said + ", which names none");
        EXPECT_EQ(messages, expected) << "size " << row.fontSize << " style " << row.fontStyle;
    }
}

TEST_F(TextMeshTest, StoredFormReadsAndWritesBackByteEqualInBothByteOrders)
{
    for (const bool bigEndian : {false, true})
    {
        TextMesh& text = MakeTextMesh();
        const dynamic_array<uint8_t> stored = StoredTextMesh(bigEndian, gameObject->GetInstanceID()).ToArray();
        const uint64_t consumed = bigEndian ? test::ReadObjectBytes<BasicBinaryReadTransfer<true>>(stored, text)
                                            : test::ReadObjectBytes(stored, text);
        EXPECT_EQ(consumed, stored.size());
        EXPECT_STREQ(text.GetText().c_str(), "Hi!");
        EXPECT_EQ(text.GetOffsetZ(), 0.5f);
        EXPECT_EQ(text.GetCharacterSize(), 2.0f);
        EXPECT_EQ(text.GetLineSpacing(), 1.5f);
        EXPECT_EQ(text.GetAnchor(), 4);
        EXPECT_EQ(text.GetAlignment(), 2);
        EXPECT_EQ(text.GetTabSize(), 8.0f);
        EXPECT_EQ(text.GetFontSize(), 14);
        EXPECT_EQ(text.GetFontStyle(), 1);
        EXPECT_FALSE(text.GetRichText());
        EXPECT_EQ(text.GetFontID(), 0x1234);
        EXPECT_EQ(text.GetColor(), ColorRGBA32(0x10, 0x20, 0x30, 0x40)) << "the colour's bytes keep their order";
        // The writer writes the player's own order: what either order read writes back as the
        // little-endian bytes.
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(text);
        const dynamic_array<uint8_t> little = StoredTextMesh(false, gameObject->GetInstanceID()).ToArray();
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(little.begin(), little.end()));
        builder.DeleteAll();
    }
}

TEST_F(TextMeshTest, ACutStreamKeepsEveryValue)
{
    TextMesh& text = MakeTextMesh();
    text.SetText("keep", 4);
    text.SetCharacterSize(3.0f);
    dynamic_array<uint8_t> stored = StoredTextMesh(false, gameObject->GetInstanceID()).ToArray();
    stored.resize_uninitialized(stored.size() - 6);
    test::ReadObjectBytes(stored, text);
    EXPECT_STREQ(text.GetText().c_str(), "keep");
    EXPECT_EQ(text.GetCharacterSize(), 3.0f);
    // A byte count past the end is refused, not read.
    test::HandWrittenBytes hostile;
    hostile.Int32(gameObject->GetInstanceID()).Int64(0).Int32(0x7FFFFFF0);
    test::ReadObjectBytes(hostile.ToArray(), text);
    EXPECT_STREQ(text.GetText().c_str(), "keep");
}

// An older stored form with the text alone.
struct WithoutRichText
{
    String text = String("Older");
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(text, "m_Text");
    }
};

TEST_F(TextMeshTest, TypeTreeHasTheFieldsInStoredOrderAndATreeWithoutRichTextKeepsIt)
{
    TextMesh& text = MakeTextMesh();
    TypeTree tree;
    test::BuildObjectTypeTree(text, tree);
    EXPECT_EQ(tree.Root().Node().version, 3);
    struct Row
    {
        const char* name;
        const char* type;
    };
    const Row rows[] = {{"m_GameObject", "PPtr<GameObject>"}, {"m_Text", "string"},        {"m_OffsetZ", "float"}, {"m_CharacterSize", "float"},
                        {"m_LineSpacing", "float"},           {"m_Anchor", "SInt16"},      {"m_Alignment", "SInt16"}, {"m_TabSize", "float"},
                        {"m_FontSize", "int"},                {"m_FontStyle", "int"},      {"m_RichText", "bool"}, {"m_Font", "PPtr<Font>"},
                        {"m_Color", "ColorRGBA"}};
    TypeTreeCursor child = tree.Root().FirstChild();
    for (const Row& row : rows)
    {
        ASSERT_TRUE(child.IsValid()) << row.name;
        EXPECT_STREQ(child.FieldName(), row.name);
        EXPECT_STREQ(child.TypeName(), row.type) << row.name;
        child = child.NextSibling();
    }
    EXPECT_FALSE(child.IsValid()) << "nothing follows the colour";
    EXPECT_EQ(tree.Root().FindByPath("m_FontStyle").Node().metaFlags & 0x800000u, 0x800000u);
    EXPECT_EQ(tree.Root().FindByPath("m_Color").Node().version, 2);
    EXPECT_STREQ(tree.Root().FindByPath("m_Color").FirstChild().FieldName(), "rgba");

    WithoutRichText old;
    test::StoredLayoutImage<WithoutRichText> image(old, "TextMesh");
    text.SetRichText(false);
    test::ReadObjectWithStoredTree(image.tree, image.bytes, text);
    EXPECT_STREQ(text.GetText().c_str(), "Older");
    EXPECT_FALSE(text.GetRichText());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
