// MorixEngine.V2U.SpriteAtlas and SpriteAtlasManager from C# scripts (SpriteAtlasScripts.cs): an
// atlas's tag, variant flag and count, copies of its packed sprites bound to it (by name, all,
// one; an unloadable entry), the managed atlasRequested event answering the manager's frame pass
// by registering an atlas, the unheard and throwing listeners, and a destroyed atlas throwing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"
#include "Runtime/Mono/Services/SpriteAtlasScriptCalls.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives static C# methods by name and compares the text they return with the state of native
// sprites and atlases. Sprites, atlases and the copies scripts make have their instance IDs
// gathered in one list, which the destructor uses to delete them. The atlas manager is shared
// state: refreshing a tagged sprite leaves a pending tag there, Update offers that tag to the
// script's listener, and the teardown clears what remains. A listener must be attached before
// Update runs, and Stop both detaches it and returns the tags it heard.
class SpriteAtlasBindingsTest : public test::ObjectModelBindingTest
{
protected:
    SpriteAtlasBindingsTest() { InstallSpriteAtlasScriptCalls(); }
    ~SpriteAtlasBindingsTest() override
    {
        // The listener goes first, so that nothing done while the objects are deleted can reach a
        // script. A test may have called Stop already; the text is dropped here.
        Atlases("Stop");
        // Newest first, so copies go before the sprites and the atlas they came from. An ID whose
        // object a test has already deleted finds nothing and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindInInstanceIDMap(*it, false))
                Object::Delete(object);
        // A tag no listener answered stays pending ("lonely" below) and would otherwise be offered
        // again in the next test.
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
            manager->Clear();
        RemoveSpriteAtlasScriptCalls();
    }

    template<class... Arguments>
    static std::string Atlases(const char* method, Arguments... arguments)
    {
        // Numbers and flags are passed by address and managed objects as they are, the way Mono's
        // invoke takes its parameters.
        return ScriptOf("SpriteAtlasScripts", method, arguments...);
    }

    Sprite* MakeSprite(const char* name, const char* tag)
    {
        auto* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->SetName(name);
        dynamic_array<String> tags;
        if (tag != nullptr)
            tags.push_back(String(tag));
        sprite->SetAtlasTags(tags);
        SpriteRenderDataKey key;
        // The sprite's own ID makes the key unique; sprites that share the name "hero" would
        // otherwise carry equal keys.
        key.second = sprite->GetInstanceID();
        sprite->SetRenderDataKey(key);
        m_Objects.push_back(sprite->GetInstanceID());
        return sprite;
    }
    SpriteAtlas* MakeAtlas(const char* tag)
    {
        auto* atlas = static_cast<SpriteAtlas*>(
            ProduceObject(&SpriteAtlas::s_TypeRecord, &SpriteAtlas::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        atlas->SetTag(tag);
        m_Objects.push_back(atlas->GetInstanceID());
        return atlas;
    }
    // The instance IDs the script printed, as objects (null for "null"); remembered for deletion.
    std::vector<Sprite*> Copies(const std::string& list)
    {
        std::vector<Sprite*> sprites;
        std::stringstream stream(list);
        // "12,null,-34" gives an object, a null and an object. Empty items are skipped, so a
        // trailing comma adds no element.
        for (std::string item; std::getline(stream, item, ',');)
        {
            if (item.empty())
                continue;
            const InstanceID id = item == "null" ? 0 : std::atoi(item.c_str());
            if (id != 0)
                m_Objects.push_back(id);
            sprites.push_back(id != 0 ? PPtr<Sprite>::FromInstanceID(id).Get() : nullptr);
        }
        return sprites;
    }

    // Instance IDs rather than pointers, since a pointer to an object deleted by a test could not
    // be checked.
    std::vector<InstanceID> m_Objects;
};

TEST_F(SpriteAtlasBindingsTest, CopiesPackedSpritesBoundToTheAtlasWithoutRecordingRequests)
{
    SpriteAtlas* atlas = MakeAtlas("bundle");
    // The heroes' tag differs from the atlas's "bundle": copying them must neither bind to nor ask
    // for "elsewhere", which the pending tags at the end confirm.
    Sprite* heroes[3] = {MakeSprite("hero", "elsewhere"), MakeSprite("tree", nullptr), MakeSprite("hero", "elsewhere")};
    SpriteAtlasData placement;
    placement.texture.SetInstanceID(4242);
    atlas->AddPackedSprite(heroes[0], "hero", &placement);
    atlas->AddPackedSprite(heroes[1], "tree", nullptr);
    atlas->AddPackedSprite(heroes[2], "hero", nullptr);
    atlas->AddPackedSprite(MakeSprite("hero", nullptr), "hero", nullptr);
    // An entry without a sprite still takes a place, hence the count of 5.
    atlas->AddPackedSprite(nullptr, "ghost", nullptr);
    EXPECT_EQ(Atlases("Read", M(atlas)), "bundle False 5");

    test::LogCapture log;
    // Three entries are named "hero", but the array holds two, so the answer stops at "2:".
    int32_t two = 2;
    const std::string byName = Atlases("ByName", M(atlas), S("hero"), &two);
    ASSERT_EQ(byName.substr(0, 2), "2:") << byName;
    const std::vector<Sprite*> copies = Copies(byName.substr(2));
    ASSERT_EQ(copies.size(), 2u);
    for (Sprite* copy : copies)
    {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, heroes[0]);
        EXPECT_NE(copy, heroes[2]);
        EXPECT_EQ(copy->GetAtlas(), atlas->GetInstanceID());
    }
    EXPECT_EQ(copies[0]->GetRenderData().texture.GetInstanceID(), 4242) << "the copy takes the atlas's placement";

    const std::string first = Atlases("One", M(atlas), S("hero"));
    const std::string second = Atlases("One", M(atlas), S("hero"));
    // Called only to have both copies remembered for deletion.
    Copies(first + "," + second);
    EXPECT_NE(first, second) << "each call makes a new copy";
    EXPECT_EQ(Atlases("One", M(atlas), S("ghost")), "null");
    EXPECT_EQ(Atlases("One", M(atlas), S("nobody")), "null");
    EXPECT_TRUE(log.Records().empty()) << "GetSprite fails silently";

    // One element more than the entries: the returned count is 5 with the unloadable entry
    // included, and the sixth element stays null.
    int32_t six = 6;
    const std::string all = Atlases("All", M(atlas), &six);
    ASSERT_EQ(all.substr(0, 2), "5:") << all;
    const std::vector<Sprite*> every = Copies(all.substr(2));
    ASSERT_EQ(every.size(), 6u);
    EXPECT_EQ(every[4], nullptr) << "the unloadable entry leaves its element";
    EXPECT_EQ(every[5], nullptr);
    // The same capture was empty after the single lookups, so this one record comes from the "All"
    // call.
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Unable to load Sprite.  Please ensure SpriteAtlas has access to included Sprites.  This is usually "
                                        "accomplished via local files or a loaded Asset Bundle.");
    EXPECT_EQ(log.Records()[0].type, kLogTypeError);
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    ASSERT_NE(GetSpriteAtlasManagerPtr(), nullptr);
    EXPECT_TRUE(GetSpriteAtlasManagerPtr()->GetPendingTags().empty()) << "copying records no atlas request";
    EXPECT_TRUE(GetSpriteAtlasManagerPtr()->AreRequestsEnabled());
}

TEST_F(SpriteAtlasBindingsTest, AListenerAnswersTheFramePassByRegisteringTheAtlas)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr();
    ASSERT_NE(manager, nullptr);
    SpriteAtlas* atlas = MakeAtlas("level2");
    Sprite* sprite = MakeSprite("door", "level2");
    // No atlas is registered under "level2" yet, so the sprite stays unbound and its tag waits for
    // the next Update.
    sprite->RefreshAtlasRenderData(true);
    EXPECT_EQ(sprite->GetAtlas(), 0);
    bool throws = false;
    EXPECT_EQ(Atlases("Listen", M(atlas), &throws), "listening");
    manager->Update();
    // Each heard tag is followed by a comma, so this also shows that the listener ran once.
    EXPECT_EQ(Atlases("Stop"), "level2,");
    EXPECT_EQ(sprite->GetAtlas(), atlas->GetInstanceID());
    EXPECT_TRUE(manager->GetPendingTags().empty());
}

TEST_F(SpriteAtlasBindingsTest, UnheardAndThrowingListenersAreLoggedAndKeepTheTag)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr();
    ASSERT_NE(manager, nullptr);
    MakeSprite("lamp", "lonely")->RefreshAtlasRenderData(true);
    {
        test::LogCapture log;
        manager->Update();
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"SpriteAtlasManager.atlasRequested wasn't listened to while lonely requested."}));
    }
    bool throws = true;
    // The cast lets the template deduce an object pointer; a bare nullptr would be passed on as
    // std::nullptr_t.
    Atlases("Listen", static_cast<MonoObject*>(nullptr), &throws);
    MakeSprite("lamp2", "lonely")->RefreshAtlasRenderData(true);
    test::LogCapture log;
    manager->Update();
    EXPECT_EQ(Atlases("Stop"), "lonely,");
    ASSERT_EQ(log.Records().size(), 1u);
    const test::CapturedRecord record = log.Records()[0];
    EXPECT_EQ(record.type, kLogTypeException);
    EXPECT_EQ(record.instanceID, 0);
    EXPECT_NE(record.message.find("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."), std::string::npos)
        << record.message;
    EXPECT_NE(record.message.find("no atlas for lonely"), std::string::npos) << record.message;
    // Two sprites asked for "lonely" and two passes failed to answer, yet the tag is held once.
    ASSERT_EQ(manager->GetPendingTags().size(), 1u);
}

TEST_F(SpriteAtlasBindingsTest, ADestroyedAtlasThrowsNullReferenceWithoutAMessage)
{
    SpriteAtlas* atlas = MakeAtlas("gone");
    // The managed object is taken while the atlas lives. Read then reports three failures, with
    // nothing after the bar where a message would stand.
    MonoObject* managed = M(atlas);
    Object::Delete(atlas);
    EXPECT_EQ(Atlases("Read", managed),
              "System.NullReferenceException| System.NullReferenceException| System.NullReferenceException|");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
