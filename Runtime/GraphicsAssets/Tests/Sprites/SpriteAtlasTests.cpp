/*
 * Compares the atlas class with a Python writer that produces the expected bytes and hashes, then
 * follows sprites as they find their atlas through the manager. RefreshAtlasRenderData looks for
 * registered atlases under the sprite's tags and, if it finds none, leaves the tags pending.
 * Update asks the scripting side about pending tags, and Register binds the sprites that wait for
 * an atlas. The scripting side is played by ScriptedListeners, reached through a global pointer
 * that the manager fixture sets for each test. The manager outlives a test, so TearDown clears it.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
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
// The time limit of 60 seconds turns a script that hangs into a failed test instead of a stuck
// run. The script path is a macro set from outside.
const std::string kAtlasWriter = std::string("timeout 60 /usr/bin/python3 ") + MORIX_SPRITE_ATLAS_WRITER;

// Runs the writer with the arguments added to the command line and decodes its hex output. If the
// script does not run, the result is short or empty, so tests check the size first; otherwise two
// failed runs would compare as equal.
std::vector<uint8_t> Written(const std::string& arguments) { return test::BytesFromHex(test::CommandOutput(kAtlasWriter + " " + arguments)); }

dynamic_array<uint8_t> AsArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Fills the four words of the first half and the signed second half one by one, so tests can write
// a key as a single expression.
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
    // An ID of 0 leaves the choice to the object system; tests that depend on the order of IDs
    // pass their own. A failed creation is reported and gives null, so a test that goes on to use
    // the atlas should assert on it.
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
    // Only prepares the sprite: name, tags and key. The tests call RefreshAtlasRenderData
    // themselves to start the lookup, and give their sprites different keys so that placements
    // cannot be mixed up.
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
        // The fixture owns the atlases made by MakeAtlas. A test that deletes one itself must also
        // clear m_Atlases, or it would be deleted a second time here.
        for (SpriteAtlas* atlas : m_Atlases)
            Object::Delete(atlas);
        m_Atlases.clear();
        // Leave no pending request or registration behind for the next test.
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
            manager->Clear();
        test::SpriteTest::TearDown();
    }

    std::vector<SpriteAtlas*> m_Atlases;
};

TEST(SpriteAtlasKeyHash, MatchesTheWritersSpookyHashFold)
{
    // The keys cover zeros, words with the top bit set, and negative second halves down to
    // INT64_MIN, where a wrong sign extension or word order would change the hash.
    const SpriteRenderDataKey keys[] = {Key(0, 0, 0, 0, 0), Key(1, 2, 3, 4, 5), Key(0xFFFFFFFFu, 0x80000000u, 7, 0x12345678u, -1),
                                        Key(0xDEADBEEFu, 0, 0xCAFEF00Du, 1, INT64_MIN)};
    for (const SpriteRenderDataKey& key : keys)
    {
        const std::string expected =
            test::CommandOutput(kAtlasWriter + " hash " + std::to_string(key.first.data[0]) + " " + std::to_string(key.first.data[1]) + " " +
                                std::to_string(key.first.data[2]) + " " + std::to_string(key.first.data[3]) + " " + std::to_string(key.second));
        // Compared as decimal text; the line end is added because the writer prints one.
        EXPECT_EQ(std::to_string(HashSpriteRenderDataKey(key)) + "\n", expected) << key.second;
    }
}

TEST_F(SpriteAtlasTest, WritesThePlacementsInTheTablesBucketOrderThroughEveryGrowth)
{
    // Neighbouring counts such as 42, 43, 44 and 85, 86, 87 catch a table that grows one entry too
    // early or too late, since growth changes the bucket order.
    for (int count : {1, 2, 42, 43, 44, 85, 86, 87, 200})
    {
        SCOPED_TRACE(count);
        // The same entries twice: once listed as they are inserted, once as the table holds them
        // afterwards. Only the order differs, hence the equal sizes asserted below.
        const std::vector<uint8_t> made = Written("table " + std::to_string(count) + " insertion");
        const std::vector<uint8_t> stored = Written("table " + std::to_string(count));
        ASSERT_GT(made.size(), 100u) << "the writer did not run";
        ASSERT_EQ(made.size(), stored.size());
        SpriteAtlas* atlas = MakeAtlas("");
        EXPECT_EQ(test::ReadObjectBytes(AsArray(made), *atlas), made.size());
        EXPECT_EQ(atlas->GetRenderDataMap().size(), static_cast<size_t>(count));
        // Reading inserts the entries in listed order and writing walks the buckets, so equal
        // bytes mean the same hash, probing and growth as in the writer.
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
    // Starts with another tag, so that finding "level1" afterwards proves the read replaced it.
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
    // Repeats the writer's key generator. For entry 1 the start value is 2654435761 + 12345 =
    // 2654448106, which still fits 32 bits; the multiplications below overflow and rely on
    // unsigned arithmetic wrapping.
    uint32_t state = (1u * 2654435761u + 12345u);
    SpriteRenderDataKey key;
    for (int i = 0; i < 4; ++i)
    {
        state = state * 1103515245u + 12345u;
        key.first.data[i] = state;
    }
    // Comes to 7419. This half belongs to the key as much as the four words do.
    key.second = 7919 - 500;
    sprite->SetRenderDataKey(key);
    // The lookup goes by the sprite's render data key, not by its name or its place in the packed
    // list; a key that is not in the map gives null, as the last check shows.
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
    // Writing after the read drops the repeated entry for good, so the output differs from the
    // input and is compared with a separate result of the writer.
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
    // Masks a single flag bit, so the other flags of a field do not enter the comparison.
    const uint32_t kAlign = 0x4000;
    std::vector<std::pair<std::string, uint32_t>> top;
    for (const test::NodeRow& row : rows)
    {
        // The root has depth 0, so depth 1 holds the atlas's own fields.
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
    // Tracks whether the loop is inside a SpriteAtlasData node. The rows come parent first: the
    // map is at depth 1, its array at 2, the pair at 3, the value at 4 and the value's fields at
    // 5. A row at depth 4 or less ends the stretch, and deeper rows, such as the parts of a
    // rectangle, are passed over.
    bool inData = false;
    std::vector<std::string> dataFields;
    for (const test::NodeRow& row : rows)
    {
        if (row.name == "m_FileID" || row.name == "m_PathID")
        {
            // Both bits of the mask have to be set, so the masked value is compared with the whole
            // mask and not just with zero.
            EXPECT_EQ(row.metaFlags & 0x800001u, 0x800001u) << row.name;
        }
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
            // The three vector fields carry the bit 0x200000. The remaining fields must not have
            // it, including textureRect, although that one is made of floats too.
            const bool vector = row.name == "textureRectOffset" || row.name == "atlasRectOffset" || row.name == "uvTransform";
            EXPECT_EQ(row.metaFlags & 0x200000u, vector ? 0x200000u : 0u) << row.name;
        }
    }
    EXPECT_EQ(dataFields, (std::vector<std::string>{"texture:PPtr<Texture2D>", "alphaTexture:PPtr<Texture2D>", "textureRect:Rectf",
                                                    "textureRectOffset:Vector2f", "atlasRectOffset:Vector2f", "uvTransform:Vector4f",
                                                    "downscaleMultiplier:float", "settingsRaw:unsigned int"}));
    int rectVersion = 0;
    // A lambda with an auto parameter cannot name itself, so it receives itself as the first
    // argument. If the field is missing, rectVersion stays 0 and the check below fails.
    auto findRect = [&](auto& self, const TypeTreeCursor& node) -> void {
        if (std::string(node.FieldName()) == "textureRect")
            rectVersion = node.Node().version;
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            self(self, child);
    };
    findRect(findRect, tree.Root());
    EXPECT_EQ(rectVersion, 2);
}

// What the scripts were asked, and how they answer: by tag, heard unless listed.
struct ScriptedListeners
{
    std::vector<std::string> asked;
    std::vector<std::string> unheard;
    std::vector<std::string> throwing;
    // Runs after the tag is noted and before the answer is chosen, so a callback can act in the
    // middle of a request or still change the answer.
    std::function<void(const std::string&)> onRequest;
};
// The scripting service is a plain function pointer and cannot carry a context, so the current
// test's listeners are reached through here. It is null outside a manager test.
ScriptedListeners* s_Listeners = nullptr;

// Notes the tag, runs the callback, then picks the answer. The throwing list is looked at first,
// so a tag in both lists counts as an exception. s_Listeners must be set before the service is
// installed, since it is used without a check.
SpriteAtlasRequestResult AnswerRequest(const String& tag)
{
    const std::string text(tag.c_str(), tag.length());
    s_Listeners->asked.push_back(text);
    if (s_Listeners->onRequest)
        s_Listeners->onRequest(text);
    if (std::find(s_Listeners->throwing.begin(), s_Listeners->throwing.end(), text) != s_Listeners->throwing.end())
        return SpriteAtlasRequestResult::kException;
    if (std::find(s_Listeners->unheard.begin(), s_Listeners->unheard.end(), text) != s_Listeners->unheard.end())
        return SpriteAtlasRequestResult::kUnheard;
    return SpriteAtlasRequestResult::kHeard;
}
const SpriteAtlasScriptingServices kScriptedServices{&AnswerRequest};

class SpriteAtlasManagerTest : public SpriteAtlasTest
{
protected:
    void SetUp() override
    {
        SpriteAtlasTest::SetUp();
        manager = GetSpriteAtlasManagerPtr();
        // Ends SetUp before the services are installed if there is no manager, so no half-prepared
        // service stays behind.
        ASSERT_NE(manager, nullptr) << "the start-up registry makes the manager";
        s_Listeners = &listeners;
        SetSpriteAtlasScriptingServices(&kScriptedServices);
    }
    void TearDown() override
    {
        // Takes the service away before the pointer it uses, and both before the base class
        // deletes the atlases and clears the manager.
        SetSpriteAtlasScriptingServices(nullptr);
        s_Listeners = nullptr;
        SpriteAtlasTest::TearDown();
    }
    // Copies the tags in the manager's own order, so comparisons with a list also check that
    // order.
    std::vector<std::string> Pending() const
    {
        std::vector<std::string> tags;
        for (const String& tag : manager->GetPendingTags())
            tags.push_back(tag.c_str());
        return tags;
    }
    // Gives each field its own value, so two swapped fields show up. The alpha texture is the ID
    // after the texture: 900 goes with 901.
    static SpriteAtlasData Placement(InstanceID texture)
    {
        SpriteAtlasData data;
        data.texture.SetInstanceID(texture);
        data.alphaTexture.SetInstanceID(texture + 1);
        data.textureRect = Rectf(32.0f, 64.0f, 20.0f, 10.0f);
        data.textureRectOffset = Vector2f(1.0f, 2.0f);
        data.atlasRectOffset = Vector2f(3.0f, 4.0f);
        data.uvTransform = Vector4f(100.0f, 42.0f, 100.0f, 69.0f);
        data.downscaleMultiplier = 0.5f;
        data.settingsRaw = 0x47;
        return data;
    }

    SpriteAtlasManager* manager = nullptr;
    ScriptedListeners listeners;
};

TEST_F(SpriteAtlasManagerTest, ASpriteOfTwoRegisteredAtlasesTakesTheSmallestIDWithOneWarningListingBoth)
{
    Sprite* sprite = MakeTaggedSprite("knight", {"twoA", "twoB"}, Key(7, 7, 7, 7, 7));
    const SpriteAtlasData placement = Placement(900);
    SpriteAtlas* five = MakeAtlas("twoA", 5);
    // The ID -12 is the smaller one as a signed number, yet its atlas is registered second and its
    // tag is listed second. Neither of those orders can lead to the expected choice, and the
    // warning names twoB first for the same reason.
    SpriteAtlas* minusTwelve = MakeAtlas("twoB", -12);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(minusTwelve, nullptr);
    // Only this atlas gets a placement for the sprite, so the render data checked below can come
    // from nowhere else.
    minusTwelve->AddPackedSprite(sprite, "knight", &placement);
    manager->Register(5);
    manager->Register(-12);
    // Noted before the lookup to show that the placement leaves the mesh alone; a sprite without
    // mesh data counts as 0 vertices.
    const uint32_t meshVertices = sprite->GetRenderData().GetMeshData() != nullptr ? sprite->GetRenderData().GetMeshData()->vertexData.GetVertexCount() : 0;

    test::LogCapture log;
    sprite->RefreshAtlasRenderData(true);
    EXPECT_EQ(sprite->GetAtlas(), -12);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Sprite knight matches more than one atlases (twoB,twoA,). Default to first atlas.");
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    const SpriteRenderData& data = sprite->GetRenderData();
    EXPECT_EQ(data.texture.GetInstanceID(), 900);
    EXPECT_EQ(data.alphaTexture.GetInstanceID(), 901);
    EXPECT_EQ(data.textureRect, placement.textureRect);
    EXPECT_EQ(data.textureRectOffset, placement.textureRectOffset);
    EXPECT_EQ(data.atlasRectOffset, placement.atlasRectOffset);
    EXPECT_EQ(data.uvTransform, placement.uvTransform);
    EXPECT_EQ(data.downscaleMultiplier, 0.5f);
    EXPECT_EQ(data.settingsRaw, 0x47u);
    EXPECT_TRUE(data.IsUVDirty());
    const uint32_t after = data.GetMeshData() != nullptr ? data.GetMeshData()->vertexData.GetVertexCount() : 0;
    EXPECT_EQ(after, meshVertices) << "the sprite keeps its own mesh";
    EXPECT_TRUE(manager->GetPendingTags().empty()) << "a found atlas leaves no request";
}

TEST_F(SpriteAtlasManagerTest, RegisterKeepsEachIDOnceAndBindsTheWaitingSpritesOnce)
{
    Sprite* first = MakeTaggedSprite("a", {"waitTag"}, Key(1, 0, 0, 0, 1));
    Sprite* second = MakeTaggedSprite("b", {"waitTag"}, Key(2, 0, 0, 0, 2));
    std::vector<std::string> events;
    // Writes a line to events when the sprite tells its users of a change; one line after two
    // registrations shows that the sprite was bound once.
    test::RecordingSpriteUser user(events, "user");
    second->AddUser(user.node);
    first->RefreshAtlasRenderData(true);
    second->RefreshAtlasRenderData(true);
    EXPECT_EQ(first->GetAtlas(), 0);
    // Two sprites wait for the same tag, which is pending once.
    EXPECT_EQ(Pending(), (std::vector<std::string>{"waitTag"}));

    SpriteAtlas* atlas = MakeAtlas("waitTag");
    const SpriteAtlasData placement = Placement(700);
    // Only the second sprite is packed. The first is still bound to the atlas by its tag, so being
    // bound does not mean that the atlas has render data for the sprite.
    atlas->AddPackedSprite(second, "b", &placement);
    manager->Register(atlas->GetInstanceID());
    manager->Register(atlas->GetInstanceID());
    ASSERT_NE(manager->GetAtlasesOfTag("waitTag"), nullptr);
    EXPECT_EQ(manager->GetAtlasesOfTag("waitTag")->size(), 1u);
    EXPECT_EQ(first->GetAtlas(), atlas->GetInstanceID());
    EXPECT_EQ(second->GetAtlas(), atlas->GetInstanceID());
    EXPECT_EQ(second->GetRenderData().texture.GetInstanceID(), 700);
    EXPECT_EQ(events, (std::vector<std::string>{"user replaced"})) << "the request is gone after the first registration";
    EXPECT_EQ(Pending(), (std::vector<std::string>{"waitTag"})) << "registration leaves the pending tags alone";
    manager->Register(0);
    // The node hangs in the sprite's user list and lives on this stack, so it has to leave the
    // list before the function ends.
    user.node.RemoveFromList();
    Object::Delete(atlas);
    m_Atlases.clear();
}

TEST_F(SpriteAtlasManagerTest, AsksEachPendingTagOnceAFrameInByteOrder)
{
    MakeTaggedSprite("p", {"zeta", "alpha"}, Key(3, 0, 0, 0, 3))->RefreshAtlasRenderData(true);
    MakeTaggedSprite("q", {"alpha", "al", "Zeta"}, Key(4, 0, 0, 0, 4))->RefreshAtlasRenderData(true);
    EXPECT_TRUE(manager->AreRequestsPending());
    manager->Update();
    // Byte order puts the capital Z (0x5A) before the small a (0x61), and "al" before "alpha",
    // which it begins. The tag "alpha" was wanted by two sprites and is asked once.
    EXPECT_EQ(listeners.asked, (std::vector<std::string>{"Zeta", "al", "alpha", "zeta"}));
    EXPECT_TRUE(manager->GetPendingTags().empty());
    EXPECT_FALSE(manager->AreRequestsPending());
    manager->Update();
    EXPECT_EQ(listeners.asked.size(), 4u);
}

TEST_F(SpriteAtlasManagerTest, AnUnheardTagIsWarnedOnceAndAskedAgainOnlyAfterAnotherRequest)
{
    // The tag "beta" sorts before "gamma", so it is asked first, and its answer decides whether
    // "gamma" is reached at all.
    listeners.unheard = {"beta"};
    Sprite* sprite = MakeTaggedSprite("s", {"gamma", "beta"}, Key(5, 0, 0, 0, 5));
    sprite->RefreshAtlasRenderData(true);
    {
        test::LogCapture log;
        manager->Update();
        // The second Update neither asks nor warns: the tags are still pending, but without a new
        // request there is no pass.
        manager->Update();
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"SpriteAtlasManager.atlasRequested wasn't listened to while beta requested."}));
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].instanceID, 0);
    }
    EXPECT_EQ(listeners.asked, (std::vector<std::string>{"beta"})) << "the pass stops at the unheard tag";
    EXPECT_EQ(Pending(), (std::vector<std::string>{"beta", "gamma"}));
    listeners.unheard.clear();
    // Asking again for the same tags is enough to start another pass, though both are already in
    // the pending list. It begins again with "beta", now heard, and goes on to "gamma".
    sprite->RefreshAtlasRenderData(true);
    manager->Update();
    EXPECT_EQ(listeners.asked, (std::vector<std::string>{"beta", "beta", "gamma"}));
    EXPECT_TRUE(manager->GetPendingTags().empty());
}

TEST_F(SpriteAtlasManagerTest, AThrowingListenerStopsThePassAndKeepsTheTags)
{
    listeners.throwing = {"boom"};
    MakeTaggedSprite("s", {"boom", "later"}, Key(6, 0, 0, 0, 6))->RefreshAtlasRenderData(true);
    test::LogCapture log;
    manager->Update();
    EXPECT_TRUE(log.Records().empty()) << "the scripting layer logs the exception itself";
    EXPECT_EQ(listeners.asked, (std::vector<std::string>{"boom"}));
    EXPECT_EQ(Pending(), (std::vector<std::string>{"boom", "later"}));
    // The request flag and the pending list are separate states: after the exception the flag is
    // down while both tags remain. Check GetPendingTags, not AreRequestsPending, to learn whether
    // a tag is still open.
    EXPECT_FALSE(manager->AreRequestsPending());
    listeners.throwing.clear();
}

TEST_F(SpriteAtlasManagerTest, TagsRequestedWhileTheScriptsAreAskedWaitForTheNextFrame)
{
    Sprite* loaded = nullptr;
    // Called from within Update, so the refresh adds a tag while the manager is working through
    // its own list.
    listeners.onRequest = [&](const std::string& tag) {
        // The listener loads a sprite of another tag, whose awake asks for it.
        if (tag == "outer")
        {
            loaded = MakeTaggedSprite("inner", {"inner"}, Key(8, 0, 0, 0, 8));
            loaded->RefreshAtlasRenderData(true);
        }
    };
    MakeTaggedSprite("s", {"outer"}, Key(9, 0, 0, 0, 9))->RefreshAtlasRenderData(true);
    manager->Update();
    EXPECT_EQ(listeners.asked, (std::vector<std::string>{"outer"}));
    // The pass must drop "outer" without also dropping "inner", which arrived meanwhile, and must
    // not ask for "inner" before the next Update.
    EXPECT_EQ(Pending(), (std::vector<std::string>{"inner"}));
    EXPECT_TRUE(manager->AreRequestsPending()) << "the request made during the call is not lost";
    manager->Update();
    EXPECT_EQ(listeners.asked, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_TRUE(manager->GetPendingTags().empty());
}

TEST_F(SpriteAtlasManagerTest, AtlasesThatAreGoneAreSkippedAndPurgedNextFrame)
{
    SpriteAtlas* atlas = MakeAtlas("goneTag");
    manager->Register(atlas->GetInstanceID());
    // Deleted without telling the manager. The manager knows the atlas by its ID, so the entry
    // remains but no longer leads to an object.
    Object::Delete(atlas);
    m_Atlases.clear();
    Sprite* sprite = MakeTaggedSprite("s", {"goneTag"}, Key(10, 0, 0, 0, 10));
    sprite->RefreshAtlasRenderData(true);
    EXPECT_EQ(sprite->GetAtlas(), 0);
    EXPECT_EQ(Pending(), (std::vector<std::string>{"goneTag"}));
    // The lookup above skipped the dead ID but did not remove it; the entry for the tag disappears
    // only with the Update below.
    ASSERT_NE(manager->GetAtlasesOfTag("goneTag"), nullptr);
    manager->Update();
    EXPECT_EQ(manager->GetAtlasesOfTag("goneTag"), nullptr);
}

TEST_F(SpriteAtlasManagerTest, NoRequestIsRecordedWhileRequestsAreDisabled)
{
    manager->SetRequestsEnabled(false);
    MakeTaggedSprite("s", {"quiet"}, Key(11, 0, 0, 0, 11))->RefreshAtlasRenderData(true);
    // A request made while they were disabled is dropped, not put off: enabling them again brings
    // neither the tag nor the flag back.
    manager->SetRequestsEnabled(true);
    EXPECT_TRUE(manager->GetPendingTags().empty());
    EXPECT_FALSE(manager->AreRequestsPending());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
