#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/SpriteTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kAtlasWriter = std::string("timeout 60 /usr/bin/python3 ") + MORIX_SPRITE_ATLAS_WRITER;

std::vector<uint8_t> Written(const std::string& arguments) { return test::BytesFromHex(test::CommandOutput(kAtlasWriter + " " + arguments)); }

dynamic_array<uint8_t> AsArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

SpriteRenderDataKey Key(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, int64_t second)
{
    SpriteRenderDataKey key;
    key.first.data[0] = w0;
    key.first.data[1] = w1;
    key.first.data[2] = w2;
    key.first.data[3] = w3;
    key.second = second;
    return key;
}

class SpriteAtlasTest : public test::SpriteTest
{
protected:
    SpriteAtlas* MakeAtlas(const char* tag, InstanceID id = 0)
    {
        SpriteAtlas* atlas = static_cast<SpriteAtlas*>(
            ProduceObject(&SpriteAtlas::s_TypeRecord, &SpriteAtlas::s_TypeRecord, id, kMemBaseObject, CreationMode::kRegister));
        EXPECT_NE(atlas, nullptr);
        if (atlas == nullptr)
            return nullptr;
        m_Atlases.push_back(atlas);
        atlas->SetTag(tag);
        return atlas;
    }
    Sprite* MakeTaggedSprite(const char* name, std::initializer_list<const char*> tags, const SpriteRenderDataKey& key)
    {
        Sprite* sprite = MakeSprite(false);
        sprite->SetName(name);
        dynamic_array<String> list;
        for (const char* tag : tags)
            list.push_back(String(tag));
        sprite->SetAtlasTags(list);
        sprite->SetRenderDataKey(key);
        return sprite;
    }
    void TearDown() override
    {
        for (SpriteAtlas* atlas : m_Atlases)
            Object::Delete(atlas);
        m_Atlases.clear();
        // Leave no pending request or registration behind for the next test.
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
        {
            SetSpriteAtlasScriptingServices(&s_Heard);
            manager->Update();
            SetSpriteAtlasScriptingServices(nullptr);
        }
        test::SpriteTest::TearDown();
    }

    static const SpriteAtlasScriptingServices s_Heard;
    std::vector<SpriteAtlas*> m_Atlases;
};
const SpriteAtlasScriptingServices SpriteAtlasTest::s_Heard{[](const String&) { return SpriteAtlasRequestResult::kHeard; }};

TEST(SpriteAtlasKeyHash, MatchesTheWritersSpookyHashFold)
{
    const SpriteRenderDataKey keys[] = {Key(0, 0, 0, 0, 0), Key(1, 2, 3, 4, 5), Key(0xFFFFFFFFu, 0x80000000u, 7, 0x12345678u, -1),
                                        Key(0xDEADBEEFu, 0, 0xCAFEF00Du, 1, INT64_MIN)};
    for (const SpriteRenderDataKey& key : keys)
    {
        const std::string expected =
            test::CommandOutput(kAtlasWriter + " hash " + std::to_string(key.first.data[0]) + " " + std::to_string(key.first.data[1]) + " " +
                                std::to_string(key.first.data[2]) + " " + std::to_string(key.first.data[3]) + " " + std::to_string(key.second));
        EXPECT_EQ(std::to_string(HashSpriteRenderDataKey(key)) + "\n", expected) << key.second;
    }
}

TEST_F(SpriteAtlasTest, WritesThePlacementsInTheTablesBucketOrderThroughEveryGrowth)
{
    for (int count : {1, 2, 42, 43, 44, 85, 86, 87, 200})
    {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> made = Written("table " + std::to_string(count) + " insertion");
        const std::vector<uint8_t> stored = Written("table " + std::to_string(count));
        ASSERT_GT(made.size(), 100u) << "the writer did not run";
        ASSERT_EQ(made.size(), stored.size());
        SpriteAtlas* atlas = MakeAtlas("");
        EXPECT_EQ(test::ReadObjectBytes(AsArray(made), *atlas), made.size());
        EXPECT_EQ(atlas->GetRenderDataMap().size(), static_cast<size_t>(count));
        EXPECT_EQ(AsVector(test::WriteObjectBytes(*atlas)), stored);
        // Read back in bucket order, the entries go in again in that order, which may place
        // colliding keys otherwise.
        SpriteAtlas* again = MakeAtlas("");
        test::ReadObjectBytes(AsArray(stored), *again);
        EXPECT_EQ(AsVector(test::WriteObjectBytes(*again)), Written("table " + std::to_string(count) + " reinserted"));
    }
    // The check tells index rules apart: a table probing from the unshifted hash orders otherwise.
    EXPECT_NE(Written("table 50 wrong-index"), Written("table 50"));
}

TEST_F(SpriteAtlasTest, ReadsEveryFieldAndKeepsTheFirstValueOfARepeatedKey)
{
    SpriteAtlas* atlas = MakeAtlas("old");
    const std::vector<uint8_t> listed = Written("duplicate");
    ASSERT_GT(listed.size(), 100u) << "the writer did not run";
    EXPECT_EQ(test::ReadObjectBytes(AsArray(listed), *atlas), listed.size());
    EXPECT_STREQ(atlas->GetName(), "atlas");
    EXPECT_STREQ(atlas->GetTag().c_str(), "level1");
    EXPECT_TRUE(atlas->IsVariant());
    ASSERT_EQ(atlas->GetPackedSprites().size(), 3u);
    EXPECT_EQ(atlas->GetPackedSprites()[1].GetInstanceID(), 42);
    EXPECT_STREQ(atlas->GetPackedSpriteNames()[2].c_str(), "hero");
    EXPECT_EQ(atlas->GetRenderDataMap().size(), 5u);

    // make_key(1) and make_value(1) of the writer, not make_value(77).
    Sprite* sprite = MakeSprite(false);
    uint32_t state = (1u * 2654435761u + 12345u);
    SpriteRenderDataKey key;
    for (int i = 0; i < 4; ++i)
    {
        state = state * 1103515245u + 12345u;
        key.first.data[i] = state;
    }
    key.second = 7919 - 500;
    sprite->SetRenderDataKey(key);
    const SpriteAtlasData* data = atlas->FindSpriteRenderData(*sprite);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->texture.GetInstanceID(), 1001);
    EXPECT_EQ(data->alphaTexture.GetInstanceID(), 0);
    EXPECT_EQ(data->textureRect, Rectf(1.0f, 2.0f, 16.0f, 9.0f));
    EXPECT_EQ(data->textureRectOffset, Vector2f(0.5f, -1.0f));
    EXPECT_EQ(data->atlasRectOffset, Vector2f(4.0f, 5.0f));
    EXPECT_EQ(data->uvTransform, Vector4f(100.0f, 3.0f, 100.0f, 7.0f));
    EXPECT_EQ(data->downscaleMultiplier, 1.0f);
    EXPECT_EQ(data->settingsRaw, 0x44u);
    EXPECT_EQ(AsVector(test::WriteObjectBytes(*atlas)), Written("duplicate expected"));
    sprite->SetRenderDataKey(Key(1, 2, 3, 4, 5));
    EXPECT_EQ(atlas->FindSpriteRenderData(*sprite), nullptr);
}

TEST_F(SpriteAtlasTest, TheTypeTreeListsTheStoredFieldsWithTheirFlags)
{
    SpriteAtlas* atlas = MakeAtlas("t");
    TypeTree tree;
    test::BuildObjectTypeTree(*atlas, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    const uint32_t kAlign = 0x4000;
    std::vector<std::pair<std::string, uint32_t>> top;
    for (const test::NodeRow& row : rows)
    {
        if (row.depth == 1)
            top.push_back({row.name + ":" + row.type, row.metaFlags & kAlign});
    }
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"m_Name:string", 0},
                                                                    {"m_PackedSprites:vector", kAlign},
                                                                    {"m_PackedSpriteNamesToIndex:vector", kAlign},
                                                                    {"m_RenderDataMap:map", 0},
                                                                    {"m_Tag:string", kAlign},
                                                                    {"m_IsVariant:bool", kAlign}};
    EXPECT_EQ(top, expected);
    bool inData = false;
    std::vector<std::string> dataFields;
    for (const test::NodeRow& row : rows)
    {
        if (row.name == "m_FileID" || row.name == "m_PathID")
            EXPECT_EQ(row.metaFlags & 0x800001u, 0x800001u) << row.name;
        if (row.type == "SpriteAtlasData")
        {
            inData = true;
            continue;
        }
        if (inData && row.depth <= 4)
            inData = false;
        if (inData && row.depth == 5)
        {
            dataFields.push_back(row.name + ":" + row.type);
            const bool vector = row.name == "textureRectOffset" || row.name == "atlasRectOffset" || row.name == "uvTransform";
            EXPECT_EQ(row.metaFlags & 0x200000u, vector ? 0x200000u : 0u) << row.name;
        }
    }
    EXPECT_EQ(dataFields, (std::vector<std::string>{"texture:PPtr<Texture2D>", "alphaTexture:PPtr<Texture2D>", "textureRect:Rectf",
                                                    "textureRectOffset:Vector2f", "atlasRectOffset:Vector2f", "uvTransform:Vector4f",
                                                    "downscaleMultiplier:float", "settingsRaw:unsigned int"}));
    int rectVersion = 0;
    auto findRect = [&](auto& self, const TypeTreeCursor& node) -> void {
        if (std::string(node.FieldName()) == "textureRect")
            rectVersion = node.Node().version;
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            self(self, child);
    };
    findRect(findRect, tree.Root());
    EXPECT_EQ(rectVersion, 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
