// Resources and TextAsset through their script calls, against an asset file written by the
// asset-file writer and a resource manager listing its objects by path: lookups by the
// lower-cased slashed path, the first entry that fits, components of prefabs, folder loads,
// the throws and their order, built-in resources, loads in the background, unloading one
// asset and the unused ones, and text assets' text and bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/KeptObjects.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The objects of the file, by path ID.
enum : int64_t
{
    kNotes = 1,
    kBroken,
    kPlayerTransform,
    kPlayer,
    kItemText,
    kIconA,
    kIconB,
    kIconsExtra,
    kIconsFolder,
    kDependency,
    kObjectCount = kDependency,
};

// The resource manager's table: path (stored lower case) to object.
const struct
{
    const char* path;
    int64_t pathID;
} kEntries[] = {
    {"texts/notes", kNotes},  {"texts/broken", kBroken},      {"prefabs/player", kPlayer},
    {"shared/item", kPlayer}, {"shared/item", kItemText},     {"ui/icons/a", kIconA},
    {"ui/icons/b", kIconB},   {"ui/iconsextra", kIconsExtra}, {"ui/icons", kIconsFolder},
};

TextAsset* MakeTextAsset(const char* name, const String& content)
{
    TextAsset* asset = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    asset->SetName(name);
    asset->SetScript(content);
    return asset;
}

void WriteTextAsset(AssetFileWriter& writer, int64_t pathID, const char* name, const String& content)
{
    TextAsset* asset = MakeTextAsset(name, content);
    AssetFileObjectOptions options;
    options.pathID = pathID;
    EXPECT_EQ(writer.AddObject(*asset, options), pathID);
    Object::Delete(asset);
}

std::string Call(const char* method, std::initializer_list<const char*> texts)
{
    std::vector<void*> arguments;
    for (const char* text : texts)
        arguments.push_back(text != nullptr ? NewManagedString(text) : nullptr);
    return test::CallForString("ResourceScripts", method, arguments.data(), static_cast<int>(arguments.size()));
}

class ResourcesBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        WriteFile();
        m_Resources = static_cast<ResourceManager*>(
            ProduceObject(nullptr, ResourceManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        for (const auto& entry : kEntries)
            m_Resources->AddEntry(String(entry.path), ID(entry.pathID));
        const InstanceID dependency = ID(kDependency);
        m_Resources->AddDependencies(ID(kNotes), &dependency, 1);
        SetGameManagerByIndex(kManagerSlotResourceManager, m_Resources);
    }

    void TearDown() override
    {
        test::CallTestMethod("ResourceScripts", "Release");
        SetGameManagerByIndex(kManagerSlotResourceManager, nullptr);
        Object::Delete(m_Resources);
        for (int64_t pathID = 1; pathID <= kObjectCount; ++pathID)
            Unload(ID(pathID));
        DestroyObjectStore();
    }

    void WriteFile()
    {
        AssetFileWriter writer;
        WriteTextAsset(writer, kNotes, "notes", String("before\0after", size_t(12)));
        WriteTextAsset(writer, kBroken, "broken", String("ab\xE2\x82", size_t(4)));
        GameObject* player = test::MakeHierarchyNode("Player", nullptr);
        AssetFileObjectOptions at;
        at.pathID = kPlayerTransform;
        EXPECT_EQ(writer.AddObject(*player->QueryTransform(), at), kPlayerTransform);
        at.pathID = kPlayer;
        EXPECT_EQ(writer.AddObject(*player, at), kPlayer);
        DestroyObjectImmediate(player);
        WriteTextAsset(writer, kItemText, "itemText", String("item"));
        WriteTextAsset(writer, kIconA, "iconA", String("a"));
        WriteTextAsset(writer, kIconB, "iconB", String("b"));
        WriteTextAsset(writer, kIconsExtra, "iconsExtra", String("extra"));
        WriteTextAsset(writer, kIconsFolder, "iconsFolder", String("folder"));
        WriteTextAsset(writer, kDependency, "dependency", String("needed"));
        m_Path = m_Folder.Join("resources.assets");
        ASSERT_TRUE(writer.WriteFile(m_Path.c_str()));
    }

    InstanceID ID(int64_t pathID)
    {
        ObjectStore& store = GetObjectStore();
        store.Lock();
        const InstanceID instanceID = store.InstanceIDForFileObject(String(m_Path.c_str()), pathID);
        store.Unlock();
        return instanceID;
    }

    bool InMemory(int64_t pathID) { return FindInInstanceIDMap(ID(pathID), false) != nullptr; }

    // Out of memory again; the file keeps it.
    static void Unload(InstanceID instanceID)
    {
        Object* object = FindInInstanceIDMap(instanceID, false);
        if (object == nullptr)
            return;
        if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        {
            GameObject* gameObject = static_cast<GameObject*>(object);
            gameObject->SetPersistent(false);
            if (Transform* transform = gameObject->QueryTransform())
                transform->SetPersistent(false);
            DestroyObjectImmediate(gameObject);
            return;
        }
        if (!object->IsDerivedFrom(Transform::GetStaticTypeRecord()))
            Object::Delete(object);
    }

    test::TempFolder m_Folder;
    test::ScopedScriptingManager m_Scripting;
    std::string m_Path;
    ResourceManager* m_Resources = nullptr;
};

// The path is lower-cased with its backslashes turned into slashes and names one key exactly;
// the asset's dependencies are loaded with it.
TEST_F(ResourcesBindingsTest, LoadFindsTheExactLowerCasedSlashedPath)
{
    ASSERT_FALSE(InMemory(kDependency));
    EXPECT_EQ(Call("Load", {"Texts\\Notes", "TextAsset"}), "TextAsset:notes");
    EXPECT_TRUE(InMemory(kDependency)) << "the dependency comes with it";
    const struct
    {
        const char* path;
        const char* type;
    } missing[] = {{"texts/notes.txt", "Object"}, {"texts", "Object"}, {"/texts/notes", "Object"}, {"", "Object"}, {nullptr, "Object"}};
    for (const auto& row : missing)
        EXPECT_EQ(Call("Load", {row.path, row.type}), "null") << (row.path != nullptr ? row.path : "(null path)");
}

// Entries are tried in their stored order: the first whose class fits, else a component of the
// type on a game object.
TEST_F(ResourcesBindingsTest, LoadTakesTheFirstFittingEntryOrAComponentOfAPrefab)
{
    const struct
    {
        const char* path;
        const char* type;
        const char* found;
    } cases[] = {
        {"shared/item", "Object", "GameObject:Player"},        {"shared/item", "TextAsset", "TextAsset:itemText"},
        {"prefabs/player", "Transform", "Transform:Player"},   {"prefabs/player", "Component", "Transform:Player"},
        {"prefabs/player", "GameObject", "GameObject:Player"}, {"prefabs/player", "TextAsset", "null"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Call("Load", {row.path, row.type}), row.found) << row.path << " " << row.type;
}

TEST_F(ResourcesBindingsTest, LoadAllTakesTheFolderAndWhatLiesBelowIt)
{
    const struct
    {
        const char* path;
        const char* type;
        const char* found;
    } cases[] = {
        {"UI/Icons", "TextAsset", "Object[3] TextAsset:iconsFolder TextAsset:iconA TextAsset:iconB"},
        {"ui\\icons/", "TextAsset", "Object[2] TextAsset:iconA TextAsset:iconB"},
        {"ui/icon", "TextAsset", "Object[0]"},
        {"ui", "GameObject", "Object[0]"},
        {"prefabs", "Transform", "Object[1] Transform:Player"},
        {"", "Transform", "Object[2] Transform:Player Transform:Player"},
        {"", "TextAsset",
         "Object[7] TextAsset:itemText TextAsset:broken TextAsset:notes TextAsset:iconsFolder TextAsset:iconA TextAsset:iconB "
         "TextAsset:iconsExtra"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Call("LoadAll", {row.path, row.type}), row.found) << row.path << " " << row.type;
}

// The null path of LoadAll is refused before the type; a null type is "(null)" for each call
// that takes one, and an empty built-in path is refused.
TEST_F(ResourcesBindingsTest, MissingArgumentsThrowInTheirOrder)
{
    const char* kNullType = "System.NullReferenceException|(null)";
    const char* kNullPath = "System.ArgumentException|Input path is null.";
    EXPECT_EQ(Call("Load", {"texts/notes", "null"}), kNullType);
    EXPECT_EQ(Call("LoadAll", {nullptr, "null"}), kNullPath);
    EXPECT_EQ(Call("LoadAll", {nullptr, "TextAsset"}), kNullPath);
    EXPECT_EQ(Call("LoadAll", {"ui", "null"}), kNullType);
    EXPECT_EQ(Call("Builtin", {"null", "Arial.ttf"}), kNullType);
    EXPECT_EQ(Call("Builtin", {"TextAsset", ""}), "System.ArgumentException|Invalid path");
    EXPECT_EQ(Call("Builtin", {"TextAsset", nullptr}), "System.ArgumentException|Invalid path");
}

// The text stops at the first zero byte, the bytes are all of them; a text ending in a
// truncated UTF-8 sequence is refused by the runtime's conversion (an empty text) without
// being read past its bytes.
TEST_F(ResourcesBindingsTest, TextStopsAtTheFirstZeroByteAndBytesAreAllOfThem)
{
    EXPECT_EQ(Call("Text", {"texts/notes"}), "before|12|6265666f7265006166746572");
    EXPECT_EQ(Call("Text", {"texts/broken"}), "|4|6162e282");
}

TEST_F(ResourcesBindingsTest, ScriptsMakeTextAssetsAndDestroyedOnesThrow)
{
    EXPECT_EQ(Call("MadeTextAsset", {}), "TextAsset:made [] 0");
    EXPECT_EQ(Call("DestroyedTextAsset", {}), "System.NullReferenceException| / System.NullReferenceException|");
}

// The request is a ResourceRequest that the queue completes; the objects of the path and their
// dependencies are loaded by then.
TEST_F(ResourcesBindingsTest, LoadAsyncLoadsThePathInTheBackground)
{
    EXPECT_EQ(Call("StartLoad", {"Texts\\NOTES"}), "ResourceRequest False");
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(InMemory(kNotes));
    EXPECT_TRUE(InMemory(kDependency));
    EXPECT_FALSE(InMemory(kBroken));
    EXPECT_EQ(Call("HeldRequest", {}), "True TextAsset:notes");
}

// One asset leaves memory and comes back from its file; game objects are refused, null does
// nothing.
TEST_F(ResourcesBindingsTest, UnloadAssetFreesOneAssetThatLoadsAgain)
{
    test::LogCapture log;
    EXPECT_EQ(Call("Unload", {"texts/notes"}), "returned");
    EXPECT_FALSE(InMemory(kNotes));
    EXPECT_EQ(Call("Load", {"texts/notes", "TextAsset"}), "TextAsset:notes");
    EXPECT_TRUE(log.Records().empty());

    EXPECT_EQ(Call("Unload", {"prefabs/player"}), "returned");
    EXPECT_TRUE(InMemory(kPlayer));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or "
                                  "AssetBundles"});
    log.Clear();
    EXPECT_EQ(Call("UnloadNull", {}), "returned");
    EXPECT_TRUE(log.Records().empty());
}

// The collection is queued and reported done once it has run; an asset nothing holds is gone.
TEST_F(ResourcesBindingsTest, UnloadUnusedAssetsQueuesTheCollection)
{
    test::KeptObjects others;
    EXPECT_EQ(Call("Load", {"texts/broken", "TextAsset"}), "TextAsset:broken");
    ASSERT_TRUE(InMemory(kBroken));
    test::PrintedLines printed;
    EXPECT_EQ(Call("StartCollection", {}), "AsyncOperation False");
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(Call("HeldCollection", {}), "True");
    EXPECT_FALSE(InMemory(kBroken));
    EXPECT_NE(printed.Text().find("Unloading "), std::string::npos) << printed.Text();
}

// Every loaded object of the type, hidden ones included; no type logs and answers null.
TEST_F(ResourcesBindingsTest, FindObjectsOfTypeAllIncludesHiddenObjects)
{
    const int before = std::stoi(Call("FindAll", {"TextAsset"}));
    TextAsset* hidden = MakeTextAsset("hidden", String("h"));
    hidden->SetHideFlags(kHideFlagDontUnloadWithScene);
    EXPECT_EQ(std::stoi(Call("FindAll", {"TextAsset"})), before + 1);
    Object::Delete(hidden);
    test::LogCapture log;
    EXPECT_EQ(Call("FindAll", {"null"}), "null");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"FindAllObjectsOfType: Invalid Type"});
}

// The built-in table of the run with one text asset of a file of the test's own; the run's
// table (not ready, empty) is put back afterwards.
class BuiltinResourcesBindingsTest : public testing::Test
{
protected:
    static constexpr int64_t kBuiltinPathID = 77;

    void SetUp() override
    {
        CreateObjectStore();
        AssetFileWriter writer;
        WriteTextAsset(writer, kBuiltinPathID, "builtin", String("built in"));
        const std::string path = m_Folder.Join("default resources");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String(kDefaultResourcesPath), String(path.c_str()));
        ASSERT_NE(GetBuiltinResourceTable(), nullptr);
        GetBuiltinResourceTable()->Initialize();
        GetBuiltinResourceTable()->AddResource(kBuiltinPathID, "ResourcesTest.txt", TextAsset::GetStaticTypeRecord());
    }
    void TearDown() override
    {
        GetBuiltinResourceTable()->UnloadAll();
        DestroyBuiltinResourceTable();
        CreateBuiltinResourceTable();
        DestroyObjectStore();
    }

    test::TempFolder m_Folder;
    test::ScopedScriptingManager m_Scripting;
};

TEST_F(BuiltinResourcesBindingsTest, TheResourceOfTheClassOrNullAfterTheTablesMessage)
{
    test::LogCapture log;
    EXPECT_EQ(Call("Builtin", {"TextAsset", "ResourcesTest.txt"}), "TextAsset:builtin");
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(Call("Builtin", {"GameObject", "ResourcesTest.txt"}), "null");
    EXPECT_EQ(Call("Builtin", {"TextAsset", "Missing.txt"}), "null");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"The resource ResourcesTest.txt could not be loaded from the resource file!",
                                                        "The resource Missing.txt could not be loaded from the resource file!"}));
}

TEST(ResourcesBindings, TheTwoRegistrarsRegisterTheirCallsInOrder)
{
    const std::vector<std::string> resources = {
        "MorixEngine.Resources::FindObjectsOfTypeAll", "MorixEngine.Resources::Load",
        "MorixEngine.Resources::LoadAsyncInternal",    "MorixEngine.Resources::LoadAll",
        "MorixEngine.Resources::GetBuiltinResource",   "MorixEngine.Resources::UnloadAsset",
        "MorixEngine.Resources::UnloadUnusedAssets",
    };
    test::ExpectRegisteredOnceInOrder(resources);
    EXPECT_EQ(test::RecordCoreRegistrarNames(73), resources);
    const std::vector<std::string> textAsset = {"MorixEngine.TextAsset::get_text", "MorixEngine.TextAsset::get_bytes",
                                                "MorixEngine.TextAsset::Internal_CreateTextAsset"};
    test::ExpectRegisteredOnceInOrder(textAsset);
    EXPECT_EQ(test::RecordCoreRegistrarNames(77), textAsset);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
