// The bundle registry: registration by name and by scene as a table of the edge cases, the
// scene file paths, the preload closure across bundles named as dependencies, the load order,
// the unloaded-bundle case, and the lock protocol from several threads (writers keep new
// readers out; lookups during registration see whole states).
#include "Runtime/Assets/Bundles/AssetBundleManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Works on the registry with bundles made in memory, so registration, scene lookup and preload
// tables can be set up case by case without loading a bundle file. Archives are attached only
// where a test asks for scene paths.
class AssetBundleManagerTest : public test::BundleTest
{
protected:
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Registered)
        {
            // Unregistering has to come before the delete, or the registry would keep a pointer to
            // a destroyed bundle. It also runs for bundles that a test already unregistered or did
            // not register at all, so it must accept those.
            Registry().UnregisterAssetBundle(*bundle);
            Object::Delete(bundle);
        }
        BundleTest::TearDown();
    }

    static AssetBundleManager& Registry() { return *GetAssetBundleRegistry(); }

    // A bundle made in memory; registered unless asked otherwise, removed at the end.
    AssetBundle* Bundle(const char* objectName, const char* bundleName, const std::vector<std::string>& scenes = {}, bool registered = true)
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(
            ProduceObject(nullptr, AssetBundle::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // The object name is what log messages show, and the bundle name is the key for lookups
        // and dependencies. Tests give them different values to tell the two apart.
        bundle->SetName(objectName);
        bundle->SetAssetBundleName(bundleName);
        // Passing scene paths is what makes a bundle a streamed-scene one; without them it is an
        // ordinary bundle, found by name.
        bundle->SetIsStreamedSceneAssetBundle(!scenes.empty());
        // Gives the entries the made-up IDs 102, 104 and so on. No objects stand behind them; they
        // only need to differ.
        InstanceID asset = 100;
        for (const std::string& scene : scenes)
            bundle->AddContainerEntry(String(scene.c_str()), AssetInfo{0, 0, PPtr<Object>::FromInstanceID(asset += 2)});
        // Lookups go through these tables, so they are rebuilt after the entries were added and
        // before the bundle is registered. Tests that add entries later have to rebuild them
        // again.
        bundle->RebuildLookupTables();
        // Recorded even when it is not registered, since TearDown is what deletes it.
        m_Registered.push_back(bundle);
        if (registered)
            Registry().RegisterAssetBundle(*bundle);
        return bundle;
    }

    // An opened archive of the named files for the bundle, with the mount directory given.
    void AttachArchive(AssetBundle& bundle, const std::vector<std::string>& files, const char* mountDirectory)
    {
        // The archive is named after the bundle's object name, so two bundles in one test need
        // different object names to get separate files.
        const std::string path = m_Folder.Join(std::string(bundle.GetName()) + ".archive");
        std::vector<test::NodeContent> nodes;
        for (const std::string& file : files)
            nodes.push_back(test::NodeContent{file, "bytes"});
        ASSERT_TRUE(test::WriteNodeArchive(path, nodes));
        ArchiveReader* reader = CreateArchiveReader(kMemFile);
        ASSERT_EQ(reader->OpenPath(path.c_str(), 0), 0);
        // The tests only ask for names and paths, so the file need not stay open once the archive
        // has been read in.
        reader->CloseFile();
        // The directory carries its own trailing slash, as in "CAB-a/", because scene paths are
        // built by putting it straight in front of the file name.
        reader->SetMountPrefix(mountDirectory);
        bundle.AttachArchive(reader, String(), false);
    }

    AssetBundle* FindByName(const char* name) { return Registry().FindAssetBundleByName(name); }

    std::vector<std::string> ScenePaths(const char* text)
    {
        // The marker values show whether a failed lookup leaves its outputs alone: a miss must
        // still give "<unset>".
        String scenePath("<unset>");
        String sceneFile("<unset>");
        String sharedAssets("<unset>");
        const bool found = Registry().GetSceneFilePaths(String(text), scenePath, sceneFile, sharedAssets);
        if (!found)
            return {"<none>", sceneFile.c_str()};
        return {scenePath.c_str(), sceneFile.c_str(), sharedAssets.c_str()};
    }

    std::vector<AssetBundle*> m_Registered;
};

TEST_F(AssetBundleManagerTest, ANameBelongsToTheLastBundleRegisteredUnderItUntilAnyOfThemGoes)
{
    AssetBundle* first = Bundle("first", "props");
    EXPECT_EQ(FindByName("props"), first);
    AssetBundle* second = Bundle("second", "props");
    EXPECT_EQ(FindByName("props"), second);
    Registry().UnregisterAssetBundle(*first);
    // The second bundle is still registered at this point, but removing the first took the shared
    // name with it, and the name is not handed back.
    EXPECT_EQ(FindByName("props"), nullptr) << "the entry goes by name, whichever bundle it points to";
    EXPECT_EQ(FindByName("Props"), nullptr);

    // The list: non-scene bundles only, in byte order of their names.
    Bundle("z", "zeta");
    Bundle("b", "Beta");
    Bundle("a", "alpha");
    Bundle("scenes", "scenes", {"Assets/S.morix"});
    dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
    Registry().GetLoadedAssetBundles(loaded);
    std::vector<std::string> names;
    for (const LoadedAssetBundle& entry : loaded)
        names.push_back(entry.name.c_str());
    // Byte order puts upper case before lower case: 'B' is 66 and 'a' is 97, so Beta precedes
    // alpha. The second props bundle is absent because its name entry went above, and the scene
    // bundle because the list leaves such bundles out.
    EXPECT_EQ(names, (std::vector<std::string>{"Beta", "alpha", "zeta"}));
}

TEST_F(AssetBundleManagerTest, AScenePathKeepsItsFirstBundleAndANameItsFirstScene)
{
    test::ExpectedLogRecords expected(
        {"Scene 'Assets/A/Level.morix' from AssetBundle 'scenesAgain' is already registered with another AssetBundle 'scenesA'."});
    // The conflict is reported while the second bundle registers, so the capture must begin before
    // the bundles are made.
    test::LogCapture log;
    AssetBundle* first = Bundle("scenesA", "a", {"Assets/A/Level.morix"});
    // The archive does not contain a file called BuildPlayer-Level. The lookup composes the path
    // from the mount directory and the scene name without needing that file to be there.
    AttachArchive(*first, {"CAB-a"}, "CAB-a/");
    AssetBundle* again = Bundle("scenesAgain", "b", {"Assets/A/Level.morix"});
    EXPECT_EQ(test::CountMessages(log, "Scene 'Assets/A/Level.morix' from AssetBundle 'scenesAgain' is already registered with another "
                                       "AssetBundle 'scenesA'."),
              1);
    // The answer still points into the first bundle's archive; the second one has no archive
    // attached at all.
    EXPECT_EQ(ScenePaths("Assets/A/Level.morix")[1], "archive:/CAB-a/BuildPlayer-Level");
    // A scene entry goes only with the bundle it points to. This differs from bundle names, where
    // unregistering any bundle of that name removes the entry.
    Registry().UnregisterAssetBundle(*again);
    EXPECT_EQ(ScenePaths("Assets/A/Level.morix")[0], "Assets/A/Level.morix") << "unregistering the loser leaves the first";

    // A second bundle with another path of the same scene name: the name stays with the first.
    AssetBundle* other = Bundle("scenesB", "c", {"Assets/B/Level.morix"});
    AttachArchive(*other, {"CAB-b"}, "CAB-b/");
    // The bare name now fits two registered paths and keeps its first owner, while each full path
    // leads to its own archive.
    EXPECT_EQ(ScenePaths("Level")[1], "archive:/CAB-a/BuildPlayer-Level");
    EXPECT_EQ(ScenePaths("Assets/B/Level.morix")[1], "archive:/CAB-b/BuildPlayer-Level");
    Registry().UnregisterAssetBundle(*first);
    // The name is not passed on to the remaining bundle, although that one has a scene called
    // Level too. Its full path keeps working.
    EXPECT_EQ(ScenePaths("Level")[0], "<none>") << "the name went with the first bundle";
    EXPECT_EQ(ScenePaths("Assets/B/Level.morix")[0], "Assets/B/Level.morix");
}

TEST_F(AssetBundleManagerTest, SceneFilePathsCompletePathsCompareExactlyAndUseTheMountDirectory)
{
    AssetBundle* bundle = Bundle("scenes", "scenes", {"Assets/A/Level.morix", "Assets/Maps/Level1.morix"});
    // Gives one of the two scenes a hash, so the table covers both ways of naming the scene file:
    // the hash itself, or "BuildPlayer-" and the scene's name.
    bundle->AddSceneHash(String("Assets/Maps/Level1.morix"), String("h1"));
    // The hash was added after the helper had built the tables, so they are built again before the
    // lookups.
    bundle->RebuildLookupTables();
    AttachArchive(*bundle, {"CAB-0a1b", "h1"}, "CAB-0a1b/");
    // For the scene without a hash, Level gives BuildPlayer-Level and
    // BuildPlayer-Level.sharedAssets. For the one with hash h1 the file is h1, and the shared
    // assets take the name of the mount directory, CAB-0a1b.sharedAssets. The last three rows
    // miss, two of them only by letter case.
    const struct
    {
        const char* text;
        std::vector<std::string> answer;
    } cases[] = {
        {"Assets/A/Level.morix",
         {"Assets/A/Level.morix", "archive:/CAB-0a1b/BuildPlayer-Level", "archive:/CAB-0a1b/BuildPlayer-Level.sharedAssets"}},
        {"Assets/A/Level",
         {"Assets/A/Level.morix", "archive:/CAB-0a1b/BuildPlayer-Level", "archive:/CAB-0a1b/BuildPlayer-Level.sharedAssets"}},
        {"A/Level", {"Assets/A/Level.morix", "archive:/CAB-0a1b/BuildPlayer-Level", "archive:/CAB-0a1b/BuildPlayer-Level.sharedAssets"}},
        {"Level", {"Assets/A/Level.morix", "archive:/CAB-0a1b/BuildPlayer-Level", "archive:/CAB-0a1b/BuildPlayer-Level.sharedAssets"}},
        {"Assets/Maps/Level1.morix", {"Assets/Maps/Level1.morix", "archive:/CAB-0a1b/h1", "archive:/CAB-0a1b/CAB-0a1b.sharedAssets"}},
        {"Level1", {"Assets/Maps/Level1.morix", "archive:/CAB-0a1b/h1", "archive:/CAB-0a1b/CAB-0a1b.sharedAssets"}},
        {"assets/a/level.morix", {"<none>", "<unset>"}},
        {"level", {"<none>", "<unset>"}},
        {"Assets/Other.morix", {"<none>", "<unset>"}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ScenePaths(testCase.text), testCase.answer) << testCase.text;
}

TEST_F(AssetBundleManagerTest, ScenesOfAnArchiveWithoutMountDirectoryOrArchiveAreAnsweredAsTheRulesSay)
{
    AssetBundle* bundle = Bundle("plain", "plain", {"Assets/P.morix"});
    // The bundle is registered and its scene known, but without an archive there is no file to
    // point to, so the lookup answers not found.
    EXPECT_EQ(ScenePaths("P")[0], "<none>") << "no archive yet";
    AttachArchive(*bundle, {"level0"}, "");
    // Without a mount directory the file name follows "archive:/" directly.
    EXPECT_EQ(ScenePaths("P"),
              (std::vector<std::string>{"Assets/P.morix", "archive:/BuildPlayer-P", "archive:/BuildPlayer-P.sharedAssets"}));
}

// Preload tables of two bundles: A lists 10 (its asset) with 20, which B lists with 30; B is
// named in A's dependencies.
class PreloadClosureTest : public AssetBundleManagerTest
{
protected:
    // Registers A but not B, so each test decides whether the dependency name "b" leads anywhere.
    // B already has its tables and only needs registering.
    void SetUp() override
    {
        AssetBundleManagerTest::SetUp();
        m_A = Bundle("A", "a", {}, true);
        m_A->AddDependency("b");
        m_A->AddPreloadEntry(10);
        m_A->AddPreloadEntry(20);
        // Start 0 and length 2 give asset 10 the preload range 10, 20.
        m_A->AddContainerEntry(String("assets/a"), AssetInfo{0, 2, PPtr<Object>::FromInstanceID(10)});
        m_A->RebuildLookupTables();
        m_B = Bundle("B", "b", {}, false);
        m_B->AddPreloadEntry(20);
        m_B->AddPreloadEntry(30);
        // In the same way asset 20 has the range 20, 30 in B, so 20 is the link between the two
        // bundles.
        m_B->AddContainerEntry(String("assets/b"), AssetInfo{0, 2, PPtr<Object>::FromInstanceID(20)});
        m_B->RebuildLookupTables();
    }

    std::vector<InstanceID> Closure(const AssetBundle* bundle, std::vector<InstanceID> input, bool scriptsOnly = false)
    {
        // The collection rewrites the list in place, so it works on a copy of the input and the
        // result is copied out again.
        dynamic_array<InstanceID> list(input.data(), input.data() + input.size(), kMemTempAlloc);
        Registry().CollectPreloadDependencies(bundle, bundle->GetDependencies(), list, scriptsOnly, false);
        return std::vector<InstanceID>(list.begin(), list.end());
    }

    AssetBundle* m_A = nullptr;
    AssetBundle* m_B = nullptr;
};

TEST_F(PreloadClosureTest, TheClosureFollowsDependencyNamesOnlyToRegisteredBundles)
{
    EXPECT_EQ(Closure(m_A, {10}), (std::vector<InstanceID>{10, 20})) << "B is not registered: 20 keeps its place, without its preloads";
    Registry().RegisterAssetBundle(*m_B);
    // 10 brings in its range 10, 20 from A. 20 is then found in B through the name "b" and adds
    // 30. 20 is listed by both bundles and still appears once.
    EXPECT_EQ(Closure(m_A, {10}), (std::vector<InstanceID>{10, 20, 30}));
    EXPECT_EQ(Closure(m_A, {}), (std::vector<InstanceID>{}));
    // Without a bundle the names still lead to B (the scene load's form).
    dynamic_array<InternedString> names(kMemTempAlloc);
    names.push_back(InternedString("b"));
    dynamic_array<InstanceID> list(kMemTempAlloc);
    list.push_back(20);
    // With no bundle to start from, 20 is looked up in the named bundles only, and its range in B
    // gives 20 and 30.
    Registry().CollectPreloadDependencies(nullptr, names, list, false, false);
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{20, 30}));
}

TEST_F(PreloadClosureTest, LoadedObjectsKeepTheirPlaceButAreNotFollowed)
{
    Registry().RegisterAssetBundle(*m_B);
    // An object that exists in memory counts as loaded, unlike the bare numbers 10, 20 and 30,
    // which belong to no object.
    test::LoadingTestAsset* loaded = Make<test::LoadingTestAsset>("loaded");
    // The loaded asset's own preloads would bring in 30.
    m_A->AddPreloadEntry(loaded->GetInstanceID());
    m_A->AddPreloadEntry(30);
    // A's preload table is now 10, 20, the loaded object and 30, so start 2 and length 2 cover the
    // last two. Following this asset would therefore add 30.
    m_A->AddContainerEntry(String("assets/loaded"), AssetInfo{2, 2, PPtr<Object>::FromInstanceID(loaded->GetInstanceID())});
    m_A->RebuildLookupTables();
    EXPECT_EQ(Closure(m_A, {loaded->GetInstanceID()}), (std::vector<InstanceID>{loaded->GetInstanceID()}));
    // Named by a preload table it is kept too, and still not followed.
    EXPECT_EQ(Closure(m_A, {10, loaded->GetInstanceID()}), (std::vector<InstanceID>{loaded->GetInstanceID(), 10, 20, 30}));
}

TEST_F(PreloadClosureTest, AnExplicitLayoutLeavesTheListAsGivenAndScriptsOnlyWithoutScriptsEmptiesIt)
{
    Registry().RegisterAssetBundle(*m_B);
    m_A->SetExplicitDataLayout(true);
    // Order and the repeated 20 both survive: with an explicit layout the list is neither
    // extended, sorted nor freed of duplicates.
    EXPECT_EQ(Closure(m_A, {20, 10, 20}), (std::vector<InstanceID>{20, 10, 20}));
    m_A->SetExplicitDataLayout(false);
    // The closure would be 10, 20 and 30, but none of these is known to be a script, so nothing is
    // left.
    EXPECT_EQ(Closure(m_A, {10}, true), (std::vector<InstanceID>{}));
}

TEST_F(PreloadClosureTest, ABundleThatIsGoneOrNoBundleLeavesTheListWithAWarning)
{
    test::ExpectedLogRecords expected({"Asset bundle was already unloaded."});
    test::LogCapture log;
    test::LoadingTestAsset* notABundle = Make<test::LoadingTestAsset>("asset");
    // Three ways of not naming a bundle: the zero ID, an ID without an object, and the ID of a
    // live object of another type. The last one needs a type check and not just a lookup.
    for (InstanceID bundleID : {InstanceID(0), InstanceID(123456), notABundle->GetInstanceID()})
    {
        dynamic_array<InstanceID> list(kMemTempAlloc);
        list.push_back(10);
        Registry().CollectPreloadDependenciesOfBundle(bundleID, list, false);
        EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{10})) << bundleID;
    }
    // One warning for each of the three IDs. The valid bundle is asked for only afterwards.
    EXPECT_EQ(test::CountMessages(log, "Asset bundle was already unloaded."), 3);
    dynamic_array<InstanceID> list(kMemTempAlloc);
    list.push_back(10);
    Registry().CollectPreloadDependenciesOfBundle(m_A->GetInstanceID(), list, false);
    // The same entry point with a real bundle does extend the list. It stops at 20 because B is
    // not registered in this test.
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{10, 20}));
}

// The load order: scripts first, then by file and local identifier; IDs no file knows first.
TEST_F(AssetBundleManagerTest, ObjectsAreOrderedScriptsFirstThenByFileAndLocalIdentifier)
{
    std::vector<Object*> first = {Make<test::LoadingTestAsset>("a1"), Make<test::LoadingTestAsset>("a2")};
    std::vector<Object*> second = {Make<test::LoadingTestAsset>("b1"), Make<test::LoadingTestScript>("script")};
    // The position in the vector decides the local identifier, 1 for the first object and 2 for
    // the second, which the lookups below rely on.
    test::WriteLoadingTestFile(m_Folder, "first.assets", first);
    test::WriteLoadingTestFile(m_Folder, "second.assets", second);
    const InstanceID a1 = test::InstanceIDInFile("first.assets", 1);
    const InstanceID a2 = test::InstanceIDInFile("first.assets", 2);
    const InstanceID b1 = test::InstanceIDInFile("second.assets", 1);
    const InstanceID script = test::InstanceIDInFile("second.assets", 2);
    ObjectStore& store = GetObjectStore();
    // Both files are opened under one hold of the store's lock, which is given back before the
    // sort is called.
    store.Lock();
    store.OpenFile(String("first.assets"));
    store.OpenFile(String("second.assets"));
    store.Unlock();
    dynamic_array<InstanceID> list(kMemTempAlloc);
    // The IDs go in out of order, together with one that belongs to no file, so the expected
    // result cannot come from leaving the list as it is.
    for (InstanceID id : {b1, a2, script, InstanceID(999999), a1})
        list.push_back(id);
    SortObjectsForLoading(list, false);
    // The script leads although it is the second object of the second file. 999999 follows as the
    // ID without a file, then the first file's objects by local identifier, then b1.
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{script, 999999, a1, a2, b1}));
    SortObjectsForLoading(list, true);
    // With scripts only, the unknown ID is dropped together with the ordinary assets.
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{script}));
}

// A waiting writer keeps new readers out: a lookup that starts while a registration waits for
// a reader sees the registration once it gets in.
TEST_F(AssetBundleManagerTest, AWaitingRegistrationGoesBeforeLaterLookups)
{
    AssetBundle* bundle = Bundle("late", "late", {}, false);
    ReadWriteLock& lock = Registry().GetLockForTesting();
    // The test thread itself is the reader that the registration has to wait for.
    lock.ReadLock();
    std::thread writer([&] { Registry().RegisterAssetBundle(*bundle); });
    // Waits until the lock counts the writer. If the lookup thread started earlier it could get in
    // before the registration and see no bundle, and the order under test would not be set up.
    while (ReadWriteLock::Writers(lock.GetStatusForTesting()) == 0)
        std::this_thread::yield();
    std::atomic<bool> looked{false};
    // A plain pointer is enough because it is read only after the reader thread was joined. The
    // flag beside it is atomic, since it is read while that thread still runs.
    AssetBundle* seen = nullptr;
    std::thread reader([&] {
        seen = FindByName("late");
        looked = true;
    });
    // Gives the reader time to reach the lock. If it starts more slowly than this the flag is
    // still false, so a busy machine cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(looked.load()) << "the reader waits behind the writer";
    // The writer gets in first, then the reader, which must therefore see the bundle that was
    // registered after its lookup had begun.
    lock.ReadUnlock();
    writer.join();
    reader.join();
    EXPECT_EQ(seen, bundle);
}

// Registrations and lookups from several threads: a lookup sees a bundle whole or not at all.
TEST_F(AssetBundleManagerTest, LookupsDuringRegistrationFromOtherThreadsSeeWholeStates)
{
    constexpr int kBundles = 8;
    std::vector<AssetBundle*> bundles;
    for (int i = 0; i < kBundles; ++i)
    {
        const std::string name = "bundle" + std::to_string(i);
        AssetBundle* bundle = Bundle(name.c_str(), name.c_str(), {"Assets/" + name + "/Scene.morix"}, false);
        // The bundles were made with a scene path, which marks them as scene bundles. Clearing the
        // mark makes them ordinary ones, which are found by name and appear in the list of loaded
        // bundles.
        bundle->SetIsStreamedSceneAssetBundle(false);
        bundles.push_back(bundle);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back([&] {
            while (!stop.load())
            {
                for (int i = 0; i < kBundles; ++i)
                {
                    const std::string name = "bundle" + std::to_string(i);
                    // Null is a correct answer, as the bundle may be unregistered at that moment.
                    // Any other bundle under this name is an error. The bundles live until
                    // TearDown, so the pointers stay valid throughout.
                    AssetBundle* found = FindByName(name.c_str());
                    if (found != nullptr && found != bundles[static_cast<size_t>(i)])
                        ++wrong;
                    dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
                    Registry().GetLoadedAssetBundles(loaded);
                    // Neighbours must be strictly ascending, so an equal pair, which means a name
                    // listed twice, counts as wrong too. Lists with fewer than two entries pass
                    // without a comparison.
                    for (size_t k = 1; k < loaded.size(); ++k)
                        if (std::strcmp(loaded[k - 1].name.c_str(), loaded[k].name.c_str()) >= 0)
                            ++wrong;
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
    {
        // The writer's number is captured by value because the loop variable changes while the
        // thread runs; the rest is shared by reference and outlives the threads.
        writers.emplace_back([&, w] {
            for (int round = 0; round < 200; ++round)
                for (int i = w; i < kBundles; i += 2)
                {
                    Registry().RegisterAssetBundle(*bundles[static_cast<size_t>(i)]);
                    Registry().UnregisterAssetBundle(*bundles[static_cast<size_t>(i)]);
                }
        });
    }
    // The writers are joined before the stop flag is set, so the readers keep looking through all
    // 200 rounds.
    for (std::thread& writer : writers)
        writer.join();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each round ends by unregistering, so no name may be left once the writers are done.
    for (int i = 0; i < kBundles; ++i)
        EXPECT_EQ(FindByName(("bundle" + std::to_string(i)).c_str()), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
