// Unloading bundles with and without their objects (run-time components of loaded game
// objects included), a bundle that has no archive any more, the unload of every bundle, and the
// download cache's file moves onto files and folders.
#include "Runtime/Assets/Bundles/AssetBundleUnloading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/SceneTestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test gets its bundle by building source objects, writing them into a bundle file and
// loading that file. The checks then go through instance IDs and the object store's open files,
// because pointers into a bundle can be dead once it is unloaded.
class AssetBundleUnloadingTest : public test::BundleTest
{
protected:
    // A prefab (a game object with a transform, a component and a child) and a texture.
    AssetBundle* LoadPrefabBundle(const char* internalName, const char* bundleName)
    {
        test::SceneTestObjects objects;
        GameObject* chair = objects.MakeGameObject("chair");
        GameObject* leg = objects.MakeChild(chair, "leg");
        // This component is made directly instead of through the scene helper, so this method must
        // also detach and delete it at the end.
        auto* component = static_cast<test::LoadingTestComponent*>(
            ProduceObject(nullptr, test::LoadingTestComponent::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        chair->AppendComponentPair(component);
        auto* texture = Make<test::LoadingTestTexture>("texture");
        // The component refers to the texture, so the prefab depends on an object outside its own
        // hierarchy, and the texture has to be in the prefab's preload list below.
        component->references.push_back(PPtr<Object>(texture));
        AssetBundleWriter writer(internalName);
        writer.GetBundle().SetAssetBundleName(bundleName);
        Object* parts[] = {chair, &test::SceneTestObjects::TransformOf(chair), component, leg, &test::SceneTestObjects::TransformOf(leg)};
        for (Object* part : parts)
            writer.AddObject(*part);
        // The preload list names six objects: the five parts and the texture. LoadPrefab reads
        // this list back, so a part left out here would be missing from the IDs it returns.
        writer.AddAsset("assets/chair.prefab", *chair, {parts[0], parts[1], parts[2], parts[3], parts[4], texture});
        writer.AddAsset("assets/texture.png", *texture, {texture});
        AssetBundle* bundle = LoadSync(WriteBundle(writer, (std::string(internalName) + ".bundle").c_str()));
        // The pair goes first and the component's back pointer second, so that neither side still
        // points at the other when the component is deleted. The loaded bundle is not touched by
        // this.
        chair->RemoveComponentPairWithoutMessages(component);
        component->SetGameObjectInternal(nullptr);
        Object::Delete(component);
        return bundle;
    }

    // Every object of the prefab entry's preload list, loaded.
    std::vector<InstanceID> LoadPrefab(AssetBundle& bundle)
    {
        dynamic_array<InstanceID> preloads(kMemTempAlloc);
        // The entry was added as "assets/chair.prefab" but is found by its file name alone. An
        // empty range, with both ends equal, means that no entry matched.
        const AssetBundle::Range range = bundle.FindEntriesByName(String("chair.prefab"));
        EXPECT_NE(range.first, range.second);
        bundle.AppendPreloadRange(range.first->second, preloads);
        LoadPreloadDependencies(&bundle, preloads, false);
        // The IDs are copied out of the temporary array into a vector, so the caller can keep them
        // after the bundle is gone.
        return std::vector<InstanceID>(preloads.begin(), preloads.end());
    }

    // Returns the first live game object with this name, or null. The list also holds transforms,
    // a component and a texture, so the type is tested before the name and the cast.
    static GameObject* FindGameObject(const std::vector<InstanceID>& ids, const char* name)
    {
        for (InstanceID id : ids)
        {
            Object* object = FindInInstanceIDMap(id, false);
            if (object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()) && std::strcmp(object->GetName(), name) == 0)
                return static_cast<GameObject*>(object);
        }
        return nullptr;
    }
};

TEST_F(AssetBundleUnloadingTest, UnloadingWithObjectsDestroysThemAndTheirRunTimeComponents)
{
    AssetBundle* bundle = LoadPrefabBundle("CAB-prefab", "prefab");
    ASSERT_NE(bundle, nullptr);
    // The IDs are taken before the unload, since neither the bundle nor its objects may be
    // dereferenced afterwards.
    const InstanceID bundleID = bundle->GetInstanceID();
    const std::vector<InstanceID> loaded = LoadPrefab(*bundle);
    GameObject* chair = FindGameObject(loaded, "chair");
    ASSERT_NE(chair, nullptr);
    // This component comes from no file and its ID is not in the loaded list. It can only
    // disappear together with the game object it is attached to.
    auto* added = static_cast<test::LoadingTestComponent*>(
        ProduceObject(nullptr, test::LoadingTestComponent::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    const InstanceID addedID = added->GetInstanceID();
    chair->AppendComponentPair(added);
    // Three components: the transform, the one stored in the bundle and the one just added.
    ASSERT_EQ(chair->GetComponentCount(), 3);

    // The first flag asks for the loaded objects to be destroyed too; the next test passes false
    // there and keeps them.
    AssetBundle::Unload(bundle, true, true);
    for (InstanceID id : loaded)
        EXPECT_EQ(FindInInstanceIDMap(id, false), nullptr) << id;
    EXPECT_EQ(FindInInstanceIDMap(addedID, false), nullptr) << "added at run time, destroyed with its game object";
    EXPECT_EQ(FindInInstanceIDMap(bundleID, false), nullptr);
    EXPECT_EQ(GetAssetBundleRegistry()->FindAssetBundleByName("prefab"), nullptr);
    EXPECT_FALSE(GetObjectStore().IsFileOpen(String("archive:/CAB-prefab/CAB-prefab")));
    // The lookups above show that the object is no longer in memory. This call tries to load it by
    // its old ID, which must fail as well.
    EXPECT_EQ(LoadObjectByInstanceID(loaded[0]), nullptr) << "the IDs were forgotten with the files";

    // The same files load again.
    EXPECT_NE(LoadPrefabBundle("CAB-prefab", "prefab"), nullptr);
}

TEST_F(AssetBundleUnloadingTest, UnloadingWithoutObjectsLeavesThemUsable)
{
    AssetBundle* bundle = LoadPrefabBundle("CAB-kept", "kept");
    ASSERT_NE(bundle, nullptr);
    // The short name "texture" finds the entry "assets/texture.png", without folder or extension.
    Object* texture = bundle->LoadAsset(String("texture"), &test::BundleTestClasses::texture);
    ASSERT_NE(texture, nullptr);
    const InstanceID textureID = texture->GetInstanceID();
    AssetBundle::Unload(bundle, false, true);
    // Comparing pointers shows that the very same object survived, not a copy loaded again, even
    // though the bundle's file is closed.
    ASSERT_EQ(FindInInstanceIDMap(textureID, false), texture);
    EXPECT_STREQ(texture->GetName(), "texture");
    EXPECT_FALSE(GetObjectStore().IsFileOpen(String("archive:/CAB-kept/CAB-kept")));
    // Loading the bundle again makes new objects: the old ones are plain objects now.
    AssetBundle* again = LoadPrefabBundle("CAB-kept", "kept");
    ASSERT_NE(again, nullptr);
    Object* fresh = again->LoadAsset(String("texture"), &test::BundleTestClasses::texture);
    ASSERT_NE(fresh, nullptr);
    // The old texture is still alive here, so its address cannot have been reused and different
    // pointers do mean different objects. It is therefore deleted only after this check.
    EXPECT_NE(fresh, texture);
    Object::Delete(texture);
}

TEST_F(AssetBundleUnloadingTest, ABundleWithoutArchiveReportsThatItWasUnloadedAndLeavesTheRegistry)
{
    test::ExpectedLogRecords expected({"Resource file has already been unloaded."});
    test::LogCapture log;
    // The bundle is produced directly and registered by hand, so it has a name in the registry but
    // no archive behind it.
    AssetBundle* bundle =
        static_cast<AssetBundle*>(ProduceObject(nullptr, AssetBundle::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    bundle->SetAssetBundleName("detached");
    GetAssetBundleRegistry()->RegisterAssetBundle(*bundle);
    AssetBundle::Unload(bundle, true, true);
    EXPECT_EQ(test::CountMessages(log, "Resource file has already been unloaded."), 1);
    EXPECT_EQ(GetAssetBundleRegistry()->FindAssetBundleByName("detached"), nullptr);
    // The same pointer can be used again because unloading a bundle without an archive does not
    // destroy it. The second call logs the message once more, making two, and the test deletes the
    // bundle itself.
    AssetBundle::Unload(bundle, true, true);
    EXPECT_EQ(test::CountMessages(log, "Resource file has already been unloaded."), 2);
    Object::Delete(bundle);
}

TEST_F(AssetBundleUnloadingTest, UnloadingAllBundlesLeavesStreamedSceneBundles)
{
    ASSERT_NE(LoadPrefabBundle("CAB-one", "one"), nullptr);
    ASSERT_NE(LoadPrefabBundle("CAB-two", "two"), nullptr);
    AssetBundleWriter scenes("BuildPlayer-Only");
    // This flag is what sets the third bundle apart from the two prefab bundles: it must outlive
    // the unload of all bundles.
    scenes.GetBundle().SetIsStreamedSceneAssetBundle(true);
    scenes.AddRawEntry("Assets/Only.morix", 0, 0, 0);
    scenes.AddSerializedFile("BuildPlayer-Only-scene");
    AssetBundle* sceneBundle = LoadSync(WriteBundle(scenes, "scenes.bundle"));
    ASSERT_NE(sceneBundle, nullptr);

    UnloadAllAssetBundles(true);
    dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
    GetAllLoadedAssetBundles(loaded);
    // The list is empty although the scene bundle is still alive, so streamed scene bundles are
    // not listed as loaded. That is why the checks below look for it by ID and by its open file.
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(GetObjectStore().IsFileOpen(String("archive:/CAB-one/CAB-one")));
    EXPECT_EQ(FindInInstanceIDMap(sceneBundle->GetInstanceID(), false), sceneBundle);
    EXPECT_TRUE(GetObjectStore().IsFileOpen(String("archive:/BuildPlayer-Only/BuildPlayer-Only")));
}

class CacheFileMoveTest : public test::TempFolderTest
{
protected:
    // Turns a name relative to the test's temporary folder into a full path in the engine's string
    // type.
    String P(const std::string& relative) const { return String(m_Folder.Join(relative).c_str()); }
};

TEST_F(CacheFileMoveTest, AMoveRefusesAnExistingDestinationAndReportsOtherFailures)
{
    test::ExpectedLogRecords expected({"/destination': destination exists", "/elsewhere': error code - 1"});
    m_Folder.WriteFile("source", "new");
    m_Folder.WriteFile("destination", "old");
    test::LogCapture log;
    // The two files have different contents, so the reads below would show an overwritten
    // destination as well as a lost source.
    EXPECT_FALSE(MoveCacheFile(P("source"), P("destination")));
    EXPECT_TRUE(log.Contains("Unable to move cache file '" + m_Folder.Join("source") + "' to '" + m_Folder.Join("destination") +
                             "': destination exists"));
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("source")), "new");
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("destination")), "old");

    EXPECT_TRUE(MoveCacheFile(P("source"), P("moved")));
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("moved")), "new");
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Join("source")));

    // Cleared so that the next check can only be met by the message of the next move.
    log.Clear();
    // Nothing exists at either path, so this failure is reported with an error code and not as an
    // existing destination.
    EXPECT_FALSE(MoveCacheFile(P("absent"), P("elsewhere")));
    EXPECT_TRUE(
        log.Contains("Unable to move cache file '" + m_Folder.Join("absent") + "' to '" + m_Folder.Join("elsewhere") + "': error code - "));
}

TEST_F(CacheFileMoveTest, AMoveOntoAFolderReplacesItAndMakesMissingParents)
{
    test::ExpectedLogRecords expected({"/blocked': destination exists"});
    m_Folder.WriteFile("download/__data", "bundle");
    m_Folder.WriteFile("cache/entry/stale", "stale");
    EXPECT_TRUE(MoveCacheFileReplacingFolder(P("download"), P("cache/entry")));
    // The whole tree is compared: the old file "stale" must be gone, which shows that the folder
    // was replaced and not merged.
    EXPECT_EQ((test::TempFolder::TreeOf(m_Folder.Join("cache/entry"))), (std::map<std::string, std::string>{{"__data", "bundle"}}));

    m_Folder.WriteFile("second/__data", "two");
    // None of "deep", "a" and "b" exists yet, so the move has to create them before it can place
    // the folder.
    EXPECT_TRUE(MoveCacheFileReplacingFolder(P("second"), P("deep/a/b/entry")));
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("deep/a/b/entry/__data")), "two");

    // A file in the way is not a folder to replace: the plain move refuses it.
    m_Folder.WriteFile("third/__data", "three");
    m_Folder.WriteFile("blocked", "file");
    test::LogCapture log;
    EXPECT_FALSE(MoveCacheFileReplacingFolder(P("third"), P("blocked")));
    EXPECT_TRUE(log.Contains("destination exists"));
}

TEST_F(CacheFileMoveTest, CacheFoldersAreMadeWithTheirParents)
{
    // On success the path itself is returned, also when the folder is already there; on failure
    // the result is an empty string.
    EXPECT_EQ(EnsureCacheFolder(P("a/b/c")), P("a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(m_Folder.Join("a/b/c")));
    EXPECT_EQ(EnsureCacheFolder(P("a/b/c")), P("a/b/c")) << "an existing folder";
    m_Folder.WriteFile("file", "x");
    // "file" is a regular file, so no folder can be made beneath it.
    EXPECT_TRUE(EnsureCacheFolder(P("file/sub")).empty());
    EXPECT_GT(CurrentTimeSeconds(), 1600000000);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
