// Asset requests from bundles: candidates and results with and without sub-assets, script
// components decided after loading, results read while the request is queued, a request for a
// bundle that is gone, preloads across a dependency, and the unused-asset collection sparing
// what finished requests hold.
#include "Runtime/Assets/Bundles/AssetBundleLoadAssetOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Runtime/Assets/UnusedAssetCollector.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every request a test makes goes into m_Requests, which holds the test's reference to it until
// TearDown. A test that releases one itself has to take it off the list first.
class AssetBundleLoadAssetOperationTest : public test::BundleTest
{
protected:
    void TearDown() override
    {
        // Requests are released before the base fixture tears down, while the bundles and the
        // registry they refer to are still there.
        for (AssetBundleLoadAssetOperation* request : m_Requests)
            request->Release();
        BundleTest::TearDown();
    }

    // "assets/a/item" a mesh, "assets/b/item" an asset, "assets/c/other" a texture, then a
    // behaviour of EnabledScript as "assets/d/script"; each preloads itself.
    AssetBundle* LoadItems()
    {
        AssetBundleWriter writer("CAB-items");
        writer.GetBundle().SetAssetBundleName("items");
        auto* mesh = Make<test::LoadingTestMesh>("mesh");
        auto* asset = Make<test::LoadingTestAsset>("asset");
        auto* texture = Make<test::LoadingTestTexture>("texture");
        // Produced from its type record and not through Make, so its instance ID has to be entered
        // in m_Made by hand. It gets no name either, which is why the results show it as
        // "MonoBehaviour".
        auto* behaviour = static_cast<test::LoadingTestBehaviour*>(
            ProduceObject(nullptr, test::LoadingTestBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(behaviour->GetInstanceID());
        writer.AddAsset("assets/a/item", *mesh, {mesh});
        writer.AddAsset("assets/b/item", *asset, {asset});
        writer.AddAsset("assets/c/other", *texture, {texture});
        writer.AddAsset("assets/d/script", *behaviour, {behaviour});
        return LoadSync(WriteBundle(writer, "items.bundle"));
    }

    // Creates and queues the request but does not wait: the caller decides whether to run the
    // queue or to read a result straight away.
    AssetBundleLoadAssetOperation* Request(const AssetBundle& bundle, const char* name, const ScriptingClass& type, bool withSubAssets)
    {
        AssetBundleLoadAssetOperation* request = AssetBundleLoadAssetOperation::Create(bundle, String(name), &type, withSubAssets);
        m_Requests.push_back(request);
        return request;
    }

    // Flattens both ways of reading a request into one list: the names of all loaded assets, then
    // one "asset: " entry for the single result. A request that found nothing thus gives exactly
    // {"asset: null"}, which tells an empty result from a missing check.
    static std::vector<std::string> Results(AssetBundleLoadAssetOperation& request)
    {
        dynamic_array<Object*> all(kMemTempAlloc);
        request.GetAllLoadedAssets(all);
        std::vector<std::string> names = test::ObjectNames(all);
        Object* first = request.GetLoadedAsset();
        names.push_back(std::string("asset: ") + (first != nullptr ? first->GetName() : "null"));
        return names;
    }

    std::vector<AssetBundleLoadAssetOperation*> m_Requests;
};

TEST_F(AssetBundleLoadAssetOperationTest, RequestsFindTheirAssetsWithOrWithoutSubAssets)
{
    AssetBundle* bundle = LoadItems();
    ASSERT_NE(bundle, nullptr);
    // The rows pair a name with a type. An empty name matches every asset, and "item" matches both
    // assets/a/item and assets/b/item by their last part. Without sub-assets the first match of
    // the right type is the result: "item" as object gives the mesh, while "item" as asset passes
    // over the mesh and gives the asset.
    const struct
    {
        const char* name;
        const ScriptingClass* type;
        bool withSubAssets;
        std::vector<std::string> results;
    } cases[] = {
        {"", &test::BundleTestClasses::object, true, {"mesh", "asset", "texture", "MonoBehaviour", "asset: mesh"}},
        {"", &test::BundleTestClasses::object, false, {"mesh", "asset: mesh"}},
        {"", &test::BundleTestClasses::texture, true, {"texture", "asset: texture"}},
        {"item", &test::BundleTestClasses::object, true, {"mesh", "asset", "asset: mesh"}},
        {"item", &test::BundleTestClasses::object, false, {"mesh", "asset: mesh"}},
        {"item", &test::BundleTestClasses::asset, false, {"asset", "asset: asset"}},
        {"script", &test::BundleTestClasses::enabledScript, false, {"MonoBehaviour", "asset: MonoBehaviour"}},
        {"script", &test::BundleTestClasses::disabledScript, true, {"asset: null"}},
        {"missing", &test::BundleTestClasses::object, true, {"asset: null"}},
    };
    // Each request finishes before the next is made, and finished ones stay referenced until
    // TearDown, so later rows run with earlier results still held.
    for (const auto& testCase : cases)
    {
        AssetBundleLoadAssetOperation* request = Request(*bundle, testCase.name, *testCase.type, testCase.withSubAssets);
        GetPreloadQueue().WaitForAllOperations();
        EXPECT_TRUE(request->IsDone());
        EXPECT_EQ(Results(*request), testCase.results) << "'" << testCase.name << "' as " << testCase.type->name;
    }
}

// The script's class is known only once loaded: the behaviour is a candidate of any script
// type, and its preloads are loaded either way.
TEST_F(AssetBundleLoadAssetOperationTest, AScriptComponentIsACandidateBeforeLoadingAndDecidedAfter)
{
    AssetBundle* bundle = LoadItems();
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* request = Request(*bundle, "assets/d/script", test::BundleTestClasses::disabledScript, false);
    // The candidate's ID is known as soon as the request exists, while the object itself is not
    // yet in the map.
    EXPECT_EQ(request->GetAssetIDs().size(), 1u);
    EXPECT_EQ(FindInInstanceIDMap(request->GetAssetIDs()[0], false), nullptr);
    GetPreloadQueue().WaitForAllOperations();
    // The behaviour was loaded although its script is of another class; the type check afterwards
    // just keeps it out of the result.
    EXPECT_NE(FindInInstanceIDMap(request->GetAssetIDs()[0], false), nullptr);
    EXPECT_EQ(request->GetLoadedAsset(), nullptr);
}

TEST_F(AssetBundleLoadAssetOperationTest, ReadingAQueuedRequestWaitsForTheWholeQueue)
{
    AssetBundle* bundle = LoadItems();
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* first = Request(*bundle, "other", test::BundleTestClasses::texture, false);
    // Nobody reads this request before the check below, so it can be done only if reading the
    // first one ran the whole queue.
    AssetBundleLoadAssetOperation* second = Request(*bundle, "item", test::BundleTestClasses::asset, false);
    EXPECT_FALSE(first->IsDone());
    // No explicit wait comes before this read; the getter itself has to finish the loading.
    Object* texture = first->GetLoadedAsset();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "texture");
    EXPECT_TRUE(second->IsDone()) << "every queued operation finished";
    EXPECT_FALSE(GetPreloadQueue().IsLoading());
}

TEST_F(AssetBundleLoadAssetOperationTest, ARequestForABundleThatIsGoneWarnsOnceAndCompletesEmpty)
{
    test::ExpectedLogRecords expected(
        {"AssetBundleRequest won't complete. Asset bundle gone was already unloaded.", "Asset bundle was already unloaded."});
    test::LogCapture log;
    // Made from a bare bundle handle and name, because the Request helper needs a live bundle. No
    // bundle was loaded under this handle, so the request has nothing to look in, yet it must
    // still complete and not block the queue.
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(987654, InternedString("gone"), String(), &test::BundleTestClasses::object, true);
    m_Requests.push_back(request);
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(Results(*request), (std::vector<std::string>{"asset: null"}));
    EXPECT_EQ(test::CountMessages(log, "AssetBundleRequest won't complete. Asset bundle gone was already unloaded."), 1);
    EXPECT_EQ(test::CountMessages(log, "Asset bundle was already unloaded."), 2) << "both preload lists, on the loading thread";
}

// Bundle "scene-props" depends on "textures": its asset's preload names an object of the other
// bundle, whose own preload brings a second one.
TEST_F(AssetBundleLoadAssetOperationTest, PreloadsFollowDependencyNamesIntoOtherBundles)
{
    AssetBundleWriter textures("CAB-textures");
    textures.GetBundle().SetAssetBundleName("textures");
    auto* wood = Make<test::LoadingTestTexture>("wood");
    auto* grain = Make<test::LoadingTestTexture>("grain");
    textures.AddObject(*grain);
    textures.AddAsset("assets/wood", *wood, {wood, grain});

    AssetBundleWriter props("CAB-scene-props");
    props.GetBundle().SetAssetBundleName("scene-props");
    props.GetBundle().AddDependency("textures");
    // Makes the objects of the textures bundle known to this writer, so that chair's reference and
    // preload entry for wood point into the other bundle.
    props.MapObjectsOfBundle(textures);
    auto* chair = Make<test::LoadingTestAsset>("chair");
    chair->AddReference(wood);
    // The list leaves out grain on purpose: it can be reached only by following wood's own preload
    // list.
    props.AddAsset("assets/chair", *chair, {chair, wood});
    ASSERT_NE(LoadSync(WriteBundle(textures, "textures.bundle")), nullptr);
    AssetBundle* bundle = LoadSync(WriteBundle(props, "props.bundle"));
    ASSERT_NE(bundle, nullptr);
    // The originals go away, so whatever is found from here on was read from the bundles.
    DeleteMadeObjects();

    // Grain is looked up by its place in the textures file, since the object made above is gone.
    // The 2 must stay its ID there, so take care when changing what is added to that writer or in
    // which order.
    const InstanceID grainID = GetObjectStore().InstanceIDForFileObject(String("archive:/CAB-textures/CAB-textures"), 2);
    AssetBundleLoadAssetOperation* request = Request(*bundle, "chair", test::BundleTestClasses::asset, false);
    GetPreloadQueue().WaitForAllOperations();
    Object* chairLoaded = request->GetLoadedAsset();
    ASSERT_NE(chairLoaded, nullptr);
    EXPECT_NE(FindInInstanceIDMap(grainID, false), nullptr) << "reached through the other bundle's preload table";
    // Chair lists {chair, wood} and wood lists {wood, grain}; wood is counted once, which leaves 2
    // + 2 - 1 = 3.
    EXPECT_EQ(request->GetPreloadIDs().size(), 3u);
}

// Done requests keep their preload lists alive through the unused-asset collection; the
// registry reports nothing for requests that are not done.
TEST_F(AssetBundleLoadAssetOperationTest, TheCollectionSparesWhatFinishedRequestsHold)
{
    AssetBundle* bundle = LoadItems();
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* request = Request(*bundle, "other", test::BundleTestClasses::texture, false);
    dynamic_array<InstanceID> held(kMemTempAlloc);
    GetAssetBundleRegistry()->CollectLoadAssetOperationObjects(held);
    EXPECT_TRUE(held.empty()) << "not done yet";
    GetPreloadQueue().WaitForAllOperations();
    GetAssetBundleRegistry()->CollectLoadAssetOperationObjects(held);
    // One entry, because the texture's preload list names just the texture itself.
    ASSERT_EQ(held.size(), 1u);
    const InstanceID texture = held[0];
    ASSERT_NE(FindInInstanceIDMap(texture, false), nullptr);

    UnloadUnusedAssets(false);
    EXPECT_NE(FindInInstanceIDMap(texture, false), nullptr) << "held by the finished request";
    // Taken off the list before the release by hand, or TearDown would release the same request a
    // second time.
    m_Requests.clear();
    request->Release();
    EXPECT_EQ(GetAssetBundleRegistry()->GetLoadAssetOperationCount(), 0u);
    // The same collection as before with the request gone: that the texture now disappears proves
    // it was the request, and nothing else, that kept it.
    UnloadUnusedAssets(false);
    EXPECT_EQ(FindInInstanceIDMap(texture, false), nullptr) << "nothing holds it any more";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
