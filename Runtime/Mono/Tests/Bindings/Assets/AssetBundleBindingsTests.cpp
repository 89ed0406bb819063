// AssetBundle, its requests, AssetBundleManifest and the cache-reading Caching calls through
// their script calls, against bundles written by the bundle writer and versions laid out in a
// caching root of the test's own: loads from files (at an offset), byte arrays and script
// streams, in place or converted, and their failures; the stream a load holds; the queries
// and asset loads of one bundle, the streamed-scene refusals, the registry's list and unload,
// the requests, the manifest's answers, and the cached versions in a new array, in a
// script's list and by folder.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Bundles/AssetBundleManifest.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/Tests/Fixtures/StreamedBundle.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Writes real bundles into a temporary folder, loads them through the script class BundleScripts
// and compares the text it prints with what was written. The scripts keep each loaded bundle under
// a key, and later queries name that key. One fixture covers files, queries, requests and the
// manifest; a second, derived from it, runs background jobs and loads from bytes, streams and
// offsets; a third lays out cache folders for the Caching calls. The object store, the bundle
// registry, the preload queue and the caching manager are process-wide, so each fixture cleans up
// after itself in a set order.
TextAsset* MakeTextAsset(const char* name)
{
    TextAsset* asset = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    asset->SetName(name);
    asset->SetScript(String(name));
    return asset;
}

MonoObject* Text(const std::string& text) { return reinterpret_cast<MonoObject*>(NewManagedString(text.c_str())); }

// The vector holds only pointers: managed objects as they are, and values as addresses of the
// caller's variables. Those variables must stay alive until the call returns. An empty list stands
// for a method without parameters.
std::string Call(const char* method, std::vector<void*> arguments)
{
    return test::CallForString("BundleScripts", method, arguments.data(), static_cast<int>(arguments.size()));
}

// A null name reaches the script as a null string, which is a different case from the default
// empty one. The type name picks the asset type for the calls that load.
std::string Query(const char* key, const char* call, const char* name = "", const char* typeName = "Object")
{
    return Call("Query", {Text(key), Text(call), name != nullptr ? Text(name) : nullptr, Text(typeName)});
}

// Scripts print a caught exception as its type, a bar and its message. Here nothing follows the
// bar, so the expected exception has an empty message, unlike the GetRef one below.
constexpr char kNullReference[] = "System.NullReferenceException|";
constexpr char kGetRef[] = "System.NullReferenceException|GetRef";
constexpr char kStreamedRefusal[] = "System.InvalidOperationException|This method cannot be used on a streamed scene AssetBundle.";

// Gives every test freshly written bundles: plain assets, an explicit layout, a streamed scene and
// a manifest. The bundles are only written here; each test loads what it needs, so it starts with
// an empty registry.
class AssetBundleBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object store comes first because each writer below produces engine objects before it
        // puts them into a file.
        CreateObjectStore();
        m_Made.clear();
        m_Props = WriteProps();
        m_Models = WriteSimple("CAB-models", "models", "assets/models/Chair.asset", "chair");
        m_Scenes = WriteScenes();
        m_Manifest = WriteManifest();
    }

    void TearDown() override
    {
        // The scripts let go of their bundles and requests first. Then the queue is drained, so
        // that no background operation is still using a bundle when it is unloaded.
        test::CallTestMethod("BundleScripts", "Release");
        GetPreloadQueue().WaitForAllOperations();
        // The entries are copied into a list of their own before the loop, since unloading a
        // bundle changes the registry that is being listed.
        dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
        if (AssetBundleManager* registry = GetAssetBundleRegistry())
            registry->GetLoadedAssetBundles(loaded);
        for (const LoadedAssetBundle& entry : loaded)
            AssetBundle::Unload(entry.bundle, true, true);
        // Streamed-scene bundles are missing from the registry's list, so their IDs were noted
        // when they were loaded. Looking each ID up again skips a bundle that the test has already
        // unloaded.
        for (InstanceID bundle : m_StreamedScenes)
            if (Object* object = FindInInstanceIDMap(bundle, false))
                AssetBundle::Unload(static_cast<AssetBundle*>(object), true, true);
        // Last, because the unloads above still need the objects it holds.
        DestroyObjectStore();
    }

    // The assets go before anything is loaded, so that their IDs are not taken for objects
    // of the files.
    void Forget(std::vector<Object*>& objects)
    {
        for (Object* object : objects)
            Object::Delete(object);
        objects.clear();
    }

    // Three text assets share two keys: the table key is added twice, once for Table and once for
    // its extra asset. That is why the name list has two entries while loading everything gives
    // three objects, and why loading the table with sub-assets gives two.
    std::string WriteProps()
    {
        AssetBundleWriter writer("CAB-props");
        writer.GetBundle().SetAssetBundleName("props");
        std::vector<Object*> made = {MakeTextAsset("lamp"), MakeTextAsset("Table"), MakeTextAsset("table extra")};
        writer.AddAsset("assets/props/lamp.txt", *made[0], {made[0]});
        writer.AddAsset("assets/props/table.txt", *made[1], {made[1], made[2]});
        writer.AddAsset("assets/props/table.txt", *made[2], {made[2]});
        writer.SetMainAsset(made[0], {made[0]});
        const std::string path = m_Folder.Join("props.bundle");
        // The layout arguments are spelled out only to reach the last one, which receives the
        // checksum that the loads with a CRC check are compared against.
        EXPECT_TRUE(writer.Write(path.c_str(), kCompressionLz4, AssetBundleWriter::kDefaultChunkSize, &m_PropsCrc));
        Forget(made);
        return path;
    }

    // An explicit-layout bundle keeps its keys as written.
    std::string WriteSimple(const char* mainFile, const char* bundleName, const char* key, const char* assetName)
    {
        AssetBundleWriter writer(mainFile);
        writer.GetBundle().SetAssetBundleName(bundleName);
        writer.GetBundle().SetExplicitDataLayout(true);
        std::vector<Object*> made = {MakeTextAsset(assetName)};
        writer.AddAsset(key, *made[0], {made[0]});
        const std::string path = m_Folder.Join(std::string(bundleName) + ".bundle");
        EXPECT_TRUE(writer.Write(path.c_str()));
        Forget(made);
        return path;
    }

    // Has no named asset, only a loose object and a raw entry whose name is the scene's path,
    // which is what the scene query later returns. The loaded object prints as the main file's
    // name, while the bundle name is level.
    std::string WriteScenes()
    {
        AssetBundleWriter writer("BuildPlayer-Level1.sharedAssets");
        writer.GetBundle().SetAssetBundleName("level");
        writer.GetBundle().SetIsStreamedSceneAssetBundle(true);
        std::vector<Object*> made = {MakeTextAsset("level data")};
        writer.AddObject(*made[0]);
        writer.AddRawEntry("Assets/Maps/Level1.morix", 0, 0, 0);
        const std::string path = m_Folder.Join("level.bundle");
        EXPECT_TRUE(writer.Write(path.c_str()));
        Forget(made);
        return path;
    }

    // The dependencies form a chain by index: level (2) needs props.hd (1), which needs base (0).
    // So the direct dependencies of level are one bundle and its full ones two. Only index 1 is
    // marked as having a variant and only it has a hash other than zero.
    std::string WriteManifest()
    {
        AssetBundleWriter writer("CAB-manifest");
        writer.GetBundle().SetAssetBundleName("manifest");
        AssetBundleManifest* manifest = static_cast<AssetBundleManifest*>(ProduceObject(AssetBundleManifest::GetStaticTypeRecord(),
                                                                                        AssetBundleManifest::GetStaticTypeRecord(), 0,
                                                                                        kMemBaseObject, CreationMode::kRegister));
        manifest->SetName("AssetBundleManifest");
        Hash128 hash;
        // The two words are written in different patterns, so swapped words or a changed byte
        // order would show in the printed hash.
        hash.hash1 = 0x0123456789abcdefull;
        hash.hash2 = 0xfedcba9876543210ull;
        dynamic_array<int32_t> none;
        dynamic_array<int32_t> onBase;
        onBase.push_back(0);
        dynamic_array<int32_t> onProps;
        onProps.push_back(1);
        manifest->SetAssetBundleName(0, "base");
        manifest->SetAssetBundleName(1, "props.hd");
        manifest->SetAssetBundleName(2, "level");
        manifest->SetAssetBundleInfo(0, Hash128(), none);
        manifest->SetAssetBundleInfo(1, hash, onBase);
        manifest->SetAssetBundleInfo(2, Hash128(), onProps);
        manifest->AddBundleWithVariant(1);
        writer.AddAsset("assetbundlemanifest", *manifest, {manifest});
        const std::string path = m_Folder.Join("manifest.bundle");
        EXPECT_TRUE(writer.Write(path.c_str()));
        Object::Delete(manifest);
        return path;
    }

    std::string LoadFromFile(const char* key, const std::string& path, uint32_t crc = 0, uint64_t offset = 0, bool async = false)
    {
        // The checksum is passed as a signed number of the same 32 bits, so values above the
        // signed range reach the script bit for bit. The locals exist because the script call
        // needs addresses.
        int32_t crcArgument = static_cast<int32_t>(crc);
        int64_t offsetArgument = static_cast<int64_t>(offset);
        return Call("LoadFromFile", {Text(key), Text(path), &crcArgument, &offsetArgument, &async});
    }

    void LoadStreamedScenes()
    {
        ASSERT_EQ(LoadFromFile("level", m_Scenes), "AssetBundle:BuildPlayer-Level1.sharedAssets");
        for (const LoadedAssetBundle& entry : LoadedBundles())
            ASSERT_STRNE(entry.name.c_str(), "level") << "streamed scenes are not listed";
        // The registry cannot give this bundle back later, so its instance ID is kept for
        // TearDown. The object is searched for by its own name, which is the main file's and not
        // level.
        if (GetAssetBundleRegistry() != nullptr)
            if (AssetBundle* bundle = FindLoaded("BuildPlayer-Level1.sharedAssets"))
                m_StreamedScenes.push_back(bundle->GetInstanceID());
    }

    dynamic_array<LoadedAssetBundle> LoadedBundles()
    {
        dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
        if (AssetBundleManager* registry = GetAssetBundleRegistry())
            registry->GetLoadedAssetBundles(loaded);
        return loaded;
    }

    // Any loaded bundle object by its object name, the streamed-scene ones included.
    AssetBundle* FindLoaded(const char* objectName)
    {
        // Searches the engine's objects and not the registry, which is how streamed-scene bundles
        // are found too.
        for (Object* object : FindObjectsOfTypeRecord(AssetBundle::GetStaticTypeRecord()))
            if (std::string(object->GetName()) == objectName)
                return static_cast<AssetBundle*>(object);
        return nullptr;
    }

    static std::vector<Object*> FindObjectsOfTypeRecord(const TypeRecord* type)
    {
        dynamic_array<InstanceID> found(kMemTempAlloc);
        Object::FindAllInstanceIDsOfType(type, found, true);
        // An ID that no longer leads to an object is left out, so the result holds no null
        // pointers and callers can use each entry directly.
        std::vector<Object*> objects;
        for (InstanceID instanceID : found)
            if (Object* object = FindInInstanceIDMap(instanceID, false))
                objects.push_back(object);
        return objects;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    test::ScopedScriptingManager m_Scripting;
    test::TempFolder m_Folder;
    std::vector<Object*> m_Made;
    std::vector<InstanceID> m_StreamedScenes;
    std::string m_Props;
    std::string m_Models;
    std::string m_Scenes;
    std::string m_Manifest;
    // Filled in by WriteProps during SetUp; it holds the checksum of the bundle as written.
    uint32_t m_PropsCrc = 0;
};

TEST_F(AssetBundleBindingsTest, LoadsGiveTheBundleOrNull)
{
    // The right checksum is accepted here, which gives meaning to the refusal of 1234 further
    // down.
    EXPECT_EQ(LoadFromFile("props", m_Props, m_PropsCrc), "AssetBundle:CAB-props");
    // Starts after the successful load, so that each captured record belongs to a failure and can
    // be required to be an error.
    test::LogCapture capture;
    EXPECT_EQ(LoadFromFile("again", m_Props), "null") << "its files are loaded already";
    EXPECT_EQ(LoadFromFile("bad crc", m_Models, 1234), "null");
    EXPECT_EQ(LoadFromFile("missing", m_Folder.Join("missing.bundle")), "null");
    EXPECT_EQ(LoadFromFile("null path", ""), "null");
    int32_t noCrc = 0;
    for (bool async : {false, true})
        EXPECT_EQ(Call("LoadFromMemory", {Text("none"), nullptr, &noCrc, &async}), "null") << "a null array starts nothing";
    // Four counts the file loads above: already loaded, wrong checksum, missing file and empty
    // path. The two null arrays start nothing and are not counted on to log.
    EXPECT_GE(capture.Records().size(), 4u) << "each failed load logged why";
    for (const auto& record : capture.Records())
        EXPECT_EQ(record.type, kLogTypeError) << record.message;
}

// The background load is completed by reading its bundle, in the frame it was started.
TEST_F(AssetBundleBindingsTest, ReadingTheRequestedBundleCompletesTheLoad)
{
    bool disable = false;
    ASSERT_EQ(Call("StartLoadFromFile", {Text(m_Props), &disable}), "returned");
    // The first word is the request's done state before the bundle is read. No frame passes
    // between the start and this read, so the read itself has to finish the load.
    EXPECT_EQ(Call("ReadRequestedBundle", {Text("props")}), "False AssetBundle:CAB-props") << "read before done, done after";
    EXPECT_EQ(Query("props", "mainAsset"), "TextAsset:lamp");
    disable = true;
    ASSERT_EQ(Call("StartLoadFromFile", {Text(m_Folder.Join("missing.bundle")), &disable}), "returned");
    test::LogCapture capture;
    EXPECT_EQ(Call("ReadRequestedBundle", {Text("missing")}), "False null") << "a failed load is done once integrated";
}

TEST_F(AssetBundleBindingsTest, QueriesAndLoadsOfOneBundle)
{
    ASSERT_EQ(LoadFromFile("props", m_Props), "AssetBundle:CAB-props");
    ASSERT_EQ(LoadFromFile("models", m_Models), "AssetBundle:CAB-models");
    struct Case
    {
        const char* key;
        const char* call;
        const char* name;
        const char* type;
        const char* expected;
    };
    // Names are lower-cased and backslashes become slashes before the look-up, so
    // Assets\Props\Table.txt finds the table key. A short name such as lamp works as well. Asking
    // for a type the asset does not have gives null, not an error, and a null name is simply not
    // contained. Load, LoadAsync and LoadAll answer null even for an asset that exists.
    const Case cases[] = {
        {"props", "mainAsset", "", "Object", "TextAsset:lamp"},
        {"props", "isStreamedSceneAssetBundle", "", "Object", "False"},
        {"props", "Contains", "Assets/Props/LAMP.txt", "Object", "True"},
        {"props", "Contains", "lamp", "Object", "True"},
        {"props", "Contains", "assets/props/chair.txt", "Object", "False"},
        {"props", "Contains", nullptr, "Object", "False"},
        // Lower-cased even where the layout is explicit: the key with capitals is not found.
        {"models", "Contains", "assets/models/Chair.asset", "Object", "False"},
        {"models", "LoadAsset", "assets/models/Chair.asset", "Object", "TextAsset:chair"},
        {"props", "LoadAsset", "Assets\\Props\\Table.txt", "TextAsset", "TextAsset:Table"},
        {"props", "LoadAsset", "assets/props/table.txt", "GameObject", "null"},
        {"props", "LoadAsset", "assets/props/none.txt", "Object", "null"},
        {"props", "LoadAssetWithSubAssets", "assets/props/table.txt", "Object", "Object[2] TextAsset:Table TextAsset:table extra"},
        {"props", "LoadAllAssets", "", "TextAsset", "Object[3] TextAsset:lamp TextAsset:Table TextAsset:table extra"},
        {"props", "GetAllAssetNames", "", "Object", "String[2] assets/props/lamp.txt assets/props/table.txt"},
        {"props", "GetAllScenePaths", "", "Object", "String[0]"},
        {"props", "Load", "assets/props/lamp.txt", "Object", "null"},
        {"props", "LoadAsync", "assets/props/lamp.txt", "Object", "null"},
        {"props", "LoadAll", "", "Object", "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.key, c.call, c.name, c.type), c.expected)
            << c.key << " " << c.call << " " << (c.name != nullptr ? c.name : "<null>");

    // A bundle object whose native bundle is gone: the removed methods make no checks, every
    // other call throws.
    ASSERT_EQ(Query("models", "Unload", "all"), "unloaded");
    // The script still holds its object for models, but the native bundle behind it was unloaded.
    // The second Unload is in the list too, so unloading twice throws and does not pass silently.
    const Case unloaded[] = {
        {"models", "Load", "x", "Object", "null"},
        {"models", "LoadAsync", "x", "Object", "null"},
        {"models", "LoadAll", "", "Object", "null"},
        {"models", "mainAsset", "", "Object", kNullReference},
        {"models", "isStreamedSceneAssetBundle", "", "Object", kNullReference},
        {"models", "Contains", "x", "Object", kNullReference},
        {"models", "LoadAsset", "x", "Object", kNullReference},
        {"models", "LoadAssetAsync", "x", "Object", kNullReference},
        {"models", "GetAllAssetNames", "", "Object", kNullReference},
        {"models", "GetAllScenePaths", "", "Object", kNullReference},
        {"models", "Unload", "", "Object", kNullReference},
    };
    for (const Case& c : unloaded)
        EXPECT_EQ(Query(c.key, c.call, c.name, c.type), c.expected) << "unloaded: " << c.call;
}

// The four asset loads refuse a streamed-scene bundle; its other queries answer.
TEST_F(AssetBundleBindingsTest, StreamedSceneBundlesRefuseAssetLoads)
{
    LoadStreamedScenes();
    // A plain bundle is loaded beside the scene one, so the refusals below are given with both
    // kinds present.
    ASSERT_EQ(LoadFromFile("props", m_Props), "AssetBundle:CAB-props");
    for (const char* call : {"LoadAsset", "LoadAssetWithSubAssets", "LoadAssetAsync", "LoadAssetWithSubAssetsAsync"})
        EXPECT_EQ(Query("level", call, "Assets/Maps/Level1.morix"), kStreamedRefusal) << call;
    EXPECT_EQ(Query("level", "isStreamedSceneAssetBundle"), "True");
    // The look-up lower-cases the name it is given while the scene path is stored with capitals,
    // so the two never meet. The scene paths are still listed as written.
    EXPECT_EQ(Query("level", "Contains", "Assets/Maps/Level1.morix"), "False") << "no refusal; scene paths keep their capitals";
    EXPECT_EQ(Query("level", "mainAsset"), "null");
    EXPECT_EQ(Query("level", "GetAllScenePaths"), "String[1] Assets/Maps/Level1.morix");
    EXPECT_EQ(Query("level", "GetAllAssetNames"), "String[0]");
}

// The registry's list is sorted by bundle name and leaves streamed scenes out, which the
// unload of all bundles leaves loaded; one bundle's unload takes its objects when asked.
TEST_F(AssetBundleBindingsTest, TheRegistryListsAndUnloadsItsBundles)
{
    LoadStreamedScenes();
    ASSERT_EQ(LoadFromFile("props", m_Props), "AssetBundle:CAB-props");
    ASSERT_EQ(LoadFromFile("models", m_Models), "AssetBundle:CAB-models");
    // Props was loaded first but models is listed first, so the order comes from the bundle name
    // and not from the loading. The scene bundle, loaded before both, does not appear.
    EXPECT_EQ(Call("Loaded", {}), "AssetBundle[2] AssetBundle:CAB-models AssetBundle:CAB-props");

    // Loads an asset first, so that the unload with all has an object of the bundle to take along.
    ASSERT_EQ(Query("models", "LoadAsset", "assets/models/Chair.asset"), "TextAsset:chair");
    EXPECT_EQ(Query("models", "Unload", "all"), "unloaded");
    EXPECT_EQ(Query("models", "mainAsset"), kNullReference) << "the bundle object is gone";
    EXPECT_EQ(Call("Loaded", {}), "AssetBundle[1] AssetBundle:CAB-props");

    // False asks to unload the bundles and leave the objects already loaded from them.
    bool objects = false;
    EXPECT_EQ(Call("UnloadAll", {&objects}), "returned");
    EXPECT_EQ(Call("Loaded", {}), "AssetBundle[0]");
    EXPECT_NE(FindLoaded("BuildPlayer-Level1.sharedAssets"), nullptr) << "streamed scenes stay loaded";
    EXPECT_EQ(Query("level", "isStreamedSceneAssetBundle"), "True");
}

TEST_F(AssetBundleBindingsTest, AssetRequestsAndEmptyRequests)
{
    ASSERT_EQ(LoadFromFile("props", m_Props), "AssetBundle:CAB-props");
    ASSERT_EQ(Query("props", "LoadAssetWithSubAssetsAsync", "assets/props/table.txt", "TextAsset"), "request");
    // Draining the queue finishes the request, which is the True at the start of the next line.
    // Without it the answer would depend on how far the background work had come.
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(Call("RequestedAssets", {}), "True TextAsset:Table Object[2] TextAsset:Table TextAsset:table extra");
    // A missing asset still gives a request that completes: it is done, its asset is null and its
    // array is empty rather than null.
    ASSERT_EQ(Query("props", "LoadAssetAsync", "assets/props/none.txt", "TextAsset"), "request");
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(Call("RequestedAssets", {}), "True null Object[0]");

    // These are requests with no native operation behind them. Each member has to notice that and
    // throw, with GetRef as the message.
    for (const char* call : {"assetBundle", "DisableCompatibilityChecks", "asset", "allAssets"})
        EXPECT_EQ(Call("EmptyRequest", {Text(call)}), kGetRef) << call;
}

// Unknown names give the zero hash (with the manifest's warning) and empty arrays; a
// destroyed manifest throws for every call.
TEST_F(AssetBundleBindingsTest, ManifestAnswers)
{
    ASSERT_EQ(LoadFromFile("manifest", m_Manifest), "AssetBundle:CAB-manifest");
    ASSERT_EQ(Call("TakeManifest", {Text("manifest")}), "AssetBundleManifest:AssetBundleManifest");
    struct Case
    {
        const char* call;
        const char* name;
        const char* expected;
    };
    // Names come back sorted, so level stands before props.hd although its index is higher. The
    // look-up of Props.HD ignores case. The hash prints each word byte by byte from the lowest:
    // 0x0123456789abcdef begins efcdab89 and ends 67452301, and the second word follows in the
    // same way. The last two rows show that unknown and null names give empty arrays.
    const Case cases[] = {
        {"GetAllAssetBundles", "", "String[3] base level props.hd"},
        {"GetAllAssetBundlesWithVariant", "", "String[1] props.hd"},
        {"GetAssetBundleHash", "Props.HD", "efcdab89674523011032547698badcfe"},
        {"GetDirectDependencies", "level", "String[1] props.hd"},
        {"GetAllDependencies", "level", "String[2] base props.hd"},
        {"GetDirectDependencies", "unknown", "String[0]"},
        {"GetAllDependencies", nullptr, "String[0]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("Manifest", {Text(c.call), c.name != nullptr ? Text(c.name) : nullptr}), c.expected) << c.call;
    test::LogCapture capture;
    // Only the hash query warns about the unknown name; the capture starts after the rows above,
    // so exactly one message is expected.
    EXPECT_EQ(Call("Manifest", {Text("GetAssetBundleHash"), Text("unknown")}), std::string(32, '0'));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"AssetBundle with name \"unknown\" doesn't exist in the AssetBundleManifest."});

    // Deletes the native manifest while the script keeps its wrapper. The same calls are then made
    // with a name the manifest did know, so the exception comes from the missing object and not
    // from the name.
    for (Object* object : FindObjectsOfTypeRecord(AssetBundleManifest::GetStaticTypeRecord()))
        Object::Delete(object);
    for (const Case& c : cases)
        EXPECT_EQ(Call("Manifest", {Text(c.call), Text("level")}), kNullReference) << c.call;
}

TEST_F(AssetBundleBindingsTest, TheRegistrarsRegisterTheirCallsInOrder)
{
    // The lists are compared as sequences, so a call added to a registrar must be entered here at
    // the same position and not merely somewhere in the list.
    const std::vector<std::string> bundle = {
        "MorixEngine.AssetBundleCreateRequest::get_assetBundle",
        "MorixEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
        "MorixEngine.AssetBundleRequest::get_asset",
        "MorixEngine.AssetBundleRequest::get_allAssets",
        "MorixEngine.AssetBundle::UnloadAllAssetBundles",
        "MorixEngine.AssetBundle::GetAllLoadedAssetBundles_Internal",
        "MorixEngine.AssetBundle::LoadFromFileAsync",
        "MorixEngine.AssetBundle::LoadFromFile",
        "MorixEngine.AssetBundle::LoadFromMemoryAsync",
        "MorixEngine.AssetBundle::LoadFromMemory",
        "MorixEngine.AssetBundle::LoadFromStreamAsyncInternal",
        "MorixEngine.AssetBundle::LoadFromStreamInternal",
        "MorixEngine.AssetBundle::get_mainAsset",
        "MorixEngine.AssetBundle::get_isStreamedSceneAssetBundle",
        "MorixEngine.AssetBundle::Contains",
        "MorixEngine.AssetBundle::Load",
        "MorixEngine.AssetBundle::LoadAsync",
        "MorixEngine.AssetBundle::LoadAll",
        "MorixEngine.AssetBundle::LoadAsset_Internal",
        "MorixEngine.AssetBundle::LoadAssetAsync_Internal",
        "MorixEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
        "MorixEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal",
        "MorixEngine.AssetBundle::Unload",
        "MorixEngine.AssetBundle::GetAllAssetNames",
        "MorixEngine.AssetBundle::GetAllScenePaths",
    };
    const std::vector<std::string> manifest = {
        "MorixEngine.AssetBundleManifest::GetAllAssetBundles",
        "MorixEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
        "MorixEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash",
        "MorixEngine.AssetBundleManifest::GetDirectDependencies",
        "MorixEngine.AssetBundleManifest::GetAllDependencies",
    };
    // The Caching calls are spread over two registrars: these three are in number 7 and the longer
    // list below in number 8.
    const std::vector<std::string> caching = {
        "MorixEngine.Caching::GetCachedVersions",
        "MorixEngine.Caching::GetCachedVersionsInternal",
        "MorixEngine.Caching::get_index",
    };
    EXPECT_EQ(test::RecordCoreRegistrarNames(5), bundle);
    EXPECT_EQ(test::RecordCoreRegistrarNames(6), manifest);
    const std::vector<std::string> cachingList = {
        "MorixEngine.Caching::get_compressionEnabled",
        "MorixEngine.Caching::set_compressionEnabled",
        "MorixEngine.Caching::get_ready",
        "MorixEngine.Caching::get_cacheCount",
        "MorixEngine.Caching::ClearCache",
        "MorixEngine.Caching::ClearCache_Int",
        "MorixEngine.Caching::get_expirationDelay",
        "MorixEngine.Caching::set_expirationDelay",
        "MorixEngine.Caching::get_maximumAvailableDiskSpace",
        "MorixEngine.Caching::set_maximumAvailableDiskSpace",
        "MorixEngine.Caching::get_spaceOccupied",
        "MorixEngine.Caching::get_spaceFree",
        "MorixEngine.Caching::GetCacheAt_Injected",
        "MorixEngine.Caching::GetCacheByPath_Injected",
        "MorixEngine.Caching::AddCache_Injected",
        "MorixEngine.Caching::RemoveCache_Injected",
        "MorixEngine.Caching::MoveCacheBefore_Injected",
        "MorixEngine.Caching::MoveCacheAfter_Injected",
        "MorixEngine.Caching::get_defaultCache_Injected",
        "MorixEngine.Caching::get_currentCacheForWriting_Injected",
        "MorixEngine.Caching::set_currentCacheForWriting_Injected",
        "MorixEngine.Caching::IsVersionCached_Injected",
        "MorixEngine.Caching::MarkAsUsed_Injected",
        "MorixEngine.Caching::ClearCachedVersionInternal_Injected",
        "MorixEngine.Caching::ClearCachedVersions_Injected",
    };
    EXPECT_EQ(test::RecordCoreRegistrarNames(7), caching);
    EXPECT_EQ(test::RecordCoreRegistrarNames(8), cachingList);
    // Checks the four lists against the registrations themselves, after the comparisons above have
    // shown that they match what the registrars record.
    for (const auto* names : {&bundle, &manifest, &caching, &cachingList})
        test::ExpectRegisteredOnceInOrder(*names);
}

// Both ways: every InternalCall the managed Caching and Cache declare has a registered entry,
// and every entry the three caching registrars and the Cache registrar add is declared.
TEST_F(AssetBundleBindingsTest, EveryCachingCallIsDeclaredAndRegistered)
{
    std::set<std::string> declared;
    // The script returns the declared names one to a line.
    std::istringstream lines(Call("CachingInternalCallNames", {}));
    for (std::string line; std::getline(lines, line);)
        declared.insert(line);
    std::set<std::string> registered;
    // Registrars are numbered from 1, hence the i + 1. The prefixes include the two colons, so
    // Cache:: does not also match Caching:: or another class whose name begins with Cache.
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        for (const std::string& name : test::RecordCoreRegistrarNames(i + 1))
            if (name.rfind("MorixEngine.Caching::", 0) == 0 || name.rfind("MorixEngine.Cache::", 0) == 0)
                registered.insert(name);
    EXPECT_EQ(declared, registered);
    // The 28 are the 3 calls of registrar 7 and the 25 of registrar 8 in the test above, and the
    // 13 belong to Cache. Two sets that are equal but too small would otherwise pass.
    EXPECT_EQ(registered.size(), 28u + 13u) << "the Caching calls of both tables and the Cache calls";
}

using Bytes = std::vector<uint8_t>;

// Counts the messages that contain the text, not its occurrences: a message that has it twice
// counts once.
int CountMessages(const test::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// result, which is why SetUp asserts that the bytes are there.
Bytes ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Loads from bytes with the background jobs running, so that streams are read from their
// threads: the props bundle as written (chunked LZ4, readable in place) and the same files in
// one streamed LZMA block, which only a conversion makes readable.
class AssetBundleSourceBindingsTest : public AssetBundleBindingsTest
{
protected:
    void SetUp() override
    {
        // The job system may already be running for another test. It is started only when absent,
        // and the flag makes TearDown stop only what this fixture started.
        if (LowPriorityJobQueueInstance() == nullptr)
        {
            InitializeJobSystem();
            m_StartedJobs = true;
        }
        AssetBundleBindingsTest::SetUp();
        m_PropsBytes = ReadAll(m_Props);
        // Both archives hold a main file called CAB-props with the same two keys, so one set of
        // expected answers serves both. They cannot be loaded side by side for the same reason.
        m_StreamedBytes = ReadAll(WriteStreamedProps("streamed.bundle", 0, &m_StreamedCrc));
        ASSERT_FALSE(m_PropsBytes.empty());
        ASSERT_FALSE(m_StreamedBytes.empty());
    }

    void TearDown() override
    {
        // The base fixture goes first, because it waits for loads that may still need the workers.
        // Only then are the workers stopped, and after them the job system.
        AssetBundleBindingsTest::TearDown();
        if (m_StartedJobs)
        {
            StopJobWorkers();
            ShutdownJobSystem();
        }
    }

    // Writes the lamp and table assets as one LZMA block. Unlike the plain props bundle it has no
    // extra table asset, which the tests sharing both avoid by loading the table alone. A prefix
    // puts bytes before the archive, and the checksum is returned through the pointer.
    std::string WriteStreamedProps(const char* fileName, uint64_t prefix, uint32_t* crc)
    {
        AssetBundleWriter writer("CAB-props");
        writer.GetBundle().SetAssetBundleName("props");
        std::vector<Object*> made = {MakeTextAsset("lamp"), MakeTextAsset("Table")};
        writer.AddAsset("assets/props/lamp.txt", *made[0], {made[0]});
        writer.AddAsset("assets/props/table.txt", *made[1], {made[1]});
        const std::string path = m_Folder.Join(fileName);
        EXPECT_TRUE(test::WriteStreamedLzmaBundle(writer, path, prefix, 0, crc));
        Forget(made);
        return path;
    }

    // The bytes after prefix bytes of junk in a file of their own.
    std::string WriteWithPrefix(const char* fileName, const Bytes& bytes, size_t prefix)
    {
        const std::string path = m_Folder.Join(fileName);
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        // The filler is no archive header, so a load that ignores its offset and starts at the
        // beginning of the file fails instead of passing by luck.
        const std::string junk(prefix, 'Z');
        stream.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static MonoArray* ManagedBytes(const Bytes& bytes) { return test::NewArrayOf(g_ScriptingRuntime.mono_get_byte_class(), bytes); }

    // "array" loads the bytes from a byte array, a stream kind of the scripts ("memory",
    // "throws", ...) through a stream of that kind; the bundle is kept as "loaded".
    std::string LoadBytes(const char* source, const Bytes& bytes, uint32_t crc, bool async, int32_t bufferSize = 0)
    {
        int32_t crcArgument = static_cast<int32_t>(crc);
        // A byte array takes no buffer size, so that argument matters only for the stream kinds.
        // Both branches keep the result under the same key, which lets the tests query it without
        // knowing the source.
        if (std::string(source) == "array")
            return Call("LoadFromMemory", {Text("loaded"), ManagedBytes(bytes), &crcArgument, &async});
        return Call("LoadFromStream", {Text("loaded"), ManagedBytes(bytes), Text(source), &crcArgument, &bufferSize, &async});
    }

    std::string ArchiveFolderOf(const char* objectName)
    {
        AssetBundle* bundle = FindLoaded(objectName);
        // A missing bundle gets a text of its own, because an empty folder already means that the
        // archive is read in place.
        return bundle != nullptr ? bundle->GetArchiveFolder().c_str() : "<no bundle>";
    }

    Bytes m_PropsBytes;
    Bytes m_StreamedBytes;
    uint32_t m_StreamedCrc = 0;
    bool m_StartedJobs = false;
};

// Each source and timing with both archive kinds gives the bundle, read back through its
// names and an asset; a converted archive lives in the in-memory file system, one read in
// place (a stream's, a file's from its offset) has no folder.
TEST_F(AssetBundleSourceBindingsTest, BytesStreamsAndOffsetFilesGiveTheBundle)
{
    // The two offsets differ and are repeated in the loads below; each must equal the prefix
    // written here, or the load would start at the wrong byte.
    const std::string offsetStreamed = WriteWithPrefix("offset-streamed.bundle", m_StreamedBytes, 1000);
    const std::string offsetProps = WriteWithPrefix("offset-props.bundle", m_PropsBytes, 333);
    // Sources: "array", "memory" (a MemoryStream), "file".
    struct Case
    {
        const char* source;
        bool streamed;
        bool async;
        int32_t bufferSize;
        bool converted;
    };
    // The last value follows from the first two: a byte array is converted whatever it holds,
    // while a stream or file is converted only when it holds the LZMA archive. Neither the timing
    // nor the buffer size changes it. The chunked archive from a stream, for example, is read in
    // place at buffer size 0 and at 1000.
    const Case cases[] = {
        {"array", false, false, 0, true},    {"array", false, true, 0, true},    {"array", true, false, 0, true},
        {"array", true, true, 0, true},      {"memory", false, false, 0, false}, {"memory", false, true, 1000, false},
        {"memory", true, false, 4096, true}, {"memory", true, true, 0, true},    {"file", false, false, 0, false},
        {"file", true, false, 0, true},      {"file", true, true, 0, true},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.source) + (c.streamed ? " streamed LZMA" : " chunked LZ4") + (c.async ? " async" : " sync");
        // The two archives have different checksums, so each case passes the one of its own bytes
        // and the check runs on every load.
        const uint32_t crc = c.streamed ? m_StreamedCrc : m_PropsCrc;
        std::string loaded;
        if (std::string(c.source) != "file")
            loaded = LoadBytes(c.source, c.streamed ? m_StreamedBytes : m_PropsBytes, crc, c.async, c.bufferSize);
        else if (c.streamed)
            loaded = LoadFromFile("loaded", offsetStreamed, crc, 1000, c.async);
        else
            loaded = LoadFromFile("loaded", offsetProps, crc, 333, c.async);
        ASSERT_EQ(loaded, "AssetBundle:CAB-props") << what;
        const std::string folder = ArchiveFolderOf("CAB-props");
        // A converted archive must have a folder that begins with the in-memory prefix; the rest
        // of the name is left open. One read in place must have none.
        EXPECT_TRUE(c.converted ? folder.rfind("mem:/CAB-props", 0) == 0 : folder.empty()) << what << ": " << folder;
        EXPECT_EQ(Query("loaded", "GetAllAssetNames"), "String[2] assets/props/lamp.txt assets/props/table.txt") << what;
        EXPECT_EQ(Query("loaded", "LoadAsset", "assets/props/table.txt", "TextAsset"), "TextAsset:Table") << what;
        // Each case loads the same CAB-props again, which is refused while its files are still
        // loaded. So this unload must succeed before the next case, and a failure ends the test.
        ASSERT_EQ(Query("loaded", "Unload", "all"), "unloaded") << what;
    }
}

// Failed loads answer null and log why, naming their source: "Memory", "IO.Stream" or the
// file name. Junk and cut-short bytes are code 9 (junk a stream cannot open in place is the
// reader's message), an archive without a serialized file code 4 when converted and 5 when
// read in place, a wrong CRC the mismatch; a stream that throws or stops being readable fails
// its reads, which ends the data.
TEST_F(AssetBundleSourceBindingsTest, FailedLoadsAnswerNullAndNameTheirSource)
{
    const std::string raw = m_Folder.Join("raw.archive");
    ASSERT_TRUE(test::WriteArchiveWithoutSerializedFile(raw));
    const Bytes noFile = ReadAll(raw);
    const Bytes junk(3000, 0x42);
    // Half of a valid archive: the beginning is intact, so the failure comes from data that ends
    // too soon and not from an unknown header.
    const Bytes cutStreamed(m_StreamedBytes.begin(), m_StreamedBytes.begin() + static_cast<std::ptrdiff_t>(m_StreamedBytes.size() / 2));
    const Bytes cutProps(m_PropsBytes.begin(), m_PropsBytes.begin() + static_cast<std::ptrdiff_t>(m_PropsBytes.size() / 2));
    constexpr char kStreamEnded[] = "Failed to decompress data for the AssetBundle 'IO.Stream'.";
    // A source ending in ".bundle" is a file of that name holding the bytes at offset 100.
    struct Case
    {
        const char* source;
        const Bytes* bytes;
        uint32_t crc;
        bool async;
        // Logged once; when then is given, logged at least once, then "then" once.
        const char* message;
        // For failures that log twice. The stream's own error may come several times, as more than
        // one read can fail, while the closing message about the ended data comes once.
        const char* then = nullptr;
    };
    const Case cases[] = {
        {"array", &junk, 0, false, "Failed to decompress data for the AssetBundle 'Memory'."},
        {"array", &junk, 0, true, "Failed to decompress data for the AssetBundle 'Memory'."},
        {"array", &cutStreamed, 0, false, "Failed to decompress data for the AssetBundle 'Memory'."},
        {"array", &cutProps, 0, true, "Failed to decompress data for the AssetBundle 'Memory'."},
        {"array", &noFile, 0, false, "The 'Memory' file is not a valid AssetBundle."},
        {"array", &m_StreamedBytes, 1234, true, "Will not load AssetBundle 'Memory'"},
        // The reader's own message: a stream's entry has no path.
        {"memory", &junk, 0, false, "Unable to read header from archive file: "},
        {"memory", &cutStreamed, 0, true, "Failed to decompress data for the AssetBundle 'IO.Stream'."},
        {"memory", &cutProps, 0, false, "Failed to decompress data for the AssetBundle 'IO.Stream'."},
        {"memory", &noFile, 0, false, "The AssetBundle 'IO.Stream' can't be loaded because it doesn't have serialized data."},
        {"memory", &m_PropsBytes, 1234, false, "Will not load AssetBundle 'IO.Stream'"},
        {"memory", &m_StreamedBytes, 1234, true, "Will not load AssetBundle 'IO.Stream'"},
        {"throws", &m_PropsBytes, 0, false, "the stream broke", kStreamEnded},
        {"throws", &m_PropsBytes, 0, true, "the stream broke", kStreamEnded},
        {"turns unreadable", &m_PropsBytes, 0, false, "The stream to load from must be readable.", kStreamEnded},
        {"turns unreadable", &m_StreamedBytes, 0, true, "The stream to load from must be readable.", kStreamEnded},
        {"cut.bundle", &cutStreamed, 0, false, "Failed to decompress data for the AssetBundle 'cut.bundle'."},
        {"cut.bundle", &cutStreamed, 0, true, "Failed to decompress data for the AssetBundle 'cut.bundle'."},
        {"cut-in-place.bundle", &cutProps, 0, false, "Failed to decompress data for the AssetBundle 'cut-in-place.bundle'."},
        {"offset.bundle", &m_StreamedBytes, 1234, false, "Will not load AssetBundle 'offset.bundle'"},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.source) + " " + c.message + (c.async ? " async" : " sync");
        test::LogCapture log;
        const std::string source = c.source;
        // The suffix has seven characters, and the size check requires a name in front of it,
        // which also keeps the comparison from starting before the text does.
        const bool file = source.size() > 7 && source.compare(source.size() - 7, 7, ".bundle") == 0;
        // File cases are written with 100 bytes of filler and loaded at offset 100. The file name
        // is the source's name, so it is also the name expected in the message.
        const std::string loaded = file ? LoadFromFile("loaded", WriteWithPrefix(c.source, *c.bytes, 100), c.crc, 100, c.async)
                                        : LoadBytes(c.source, *c.bytes, c.crc, c.async);
        EXPECT_EQ(loaded, "null") << what;
        // A failed background load is done once it has failed; the queue logs why as it
        // integrates the load.
        EXPECT_TRUE(test::WaitUntil([&] {
            // The queue is pumped inside the wait because the message is logged when the load is
            // integrated; waiting without updating would never see it. Where two messages are
            // expected the wait is for the second, so the first is already there when they are
            // counted.
            GetPreloadQueue().Update();
            return CountMessages(log, c.then != nullptr ? c.then : c.message) != 0;
        })) << what;
        // Lets the rest of the work end before counting, so that a second copy of the message
        // would still be noticed.
        GetPreloadQueue().WaitForAllOperations();
        if (c.then == nullptr)
        {
            EXPECT_EQ(CountMessages(log, c.message), 1) << what;
        }
        else
        {
            EXPECT_GE(CountMessages(log, c.message), 1) << what;
            EXPECT_EQ(CountMessages(log, c.then), 1) << what << ": " << c.then;
        }
        for (const auto& record : log.Records())
            EXPECT_TRUE(record.type == kLogTypeError || record.type == kLogTypeException) << what << ": " << record.message;
        // If a load succeeds against expectation, its bundle is removed, so that the following
        // cases do not fail merely because its files are already loaded.
        if (loaded != "null")
            Query("loaded", "Unload", "all");
    }
    EXPECT_EQ(Call("Loaded", {}), "AssetBundle[0]");

    // A stream the script cannot read is refused before anything starts.
    for (bool async : {false, true})
    {
        int32_t crc = 0;
        int32_t bufferSize = 0;
        const std::string refused =
            Call("LoadFromStream", {Text("loaded"), ManagedBytes(m_PropsBytes), Text("closed"), &crc, &bufferSize, &async});
        // Only the beginning of the text is compared, since the exception may say more after it.
        EXPECT_EQ(refused.rfind("System.ArgumentException|ManagedStream object must be readable", 0), 0u) << refused;
    }
}

// The load holds its stream until the request goes, whether the bundle reads the stream in
// place (it is unloaded first) or was converted from it. The request goes as its finalizer
// makes it go, called directly; then nothing of the engine holds the stream.
TEST_F(AssetBundleSourceBindingsTest, TheStreamIsLetGoWhenTheRequestGoes)
{
    // The same steps run for both archives, because the stream has different users: one bundle
    // reads from it for as long as it is loaded, the other needs it only during the conversion.
    for (const Bytes* bytes : {&m_PropsBytes, &m_StreamedBytes})
    {
        const char* what = bytes == &m_PropsBytes ? "in place" : "converted";
        // In place before the load starts, so that it sees the handles taken on the stream during
        // it.
        test::StrongHandleTracker handles;
        ASSERT_EQ(Call("StartLoadFromStream", {ManagedBytes(*bytes)}), "returned") << what;
        ASSERT_EQ(Call("ReadRequestedBundle", {Text("loaded")}), "False AssetBundle:CAB-props") << what;
        // Unloading removes the bundle as a possible holder. What still keeps the stream after
        // this is the request, as the next two checks show.
        ASSERT_EQ(Query("loaded", "Unload", "all"), "unloaded") << what;
        EXPECT_EQ(Call("StreamCollected", {}), "False") << what << ": the request's load holds it";
        EXPECT_GE(handles.LiveOfClass("MemoryStream"), 1) << what;
        ASSERT_EQ(Call("DestroyRequest", {}), "destroyed") << what;
        // The background jobs of the load may hold the operation a moment longer.
        EXPECT_TRUE(test::WaitUntil([&] { return handles.LiveOfClass("MemoryStream") == 0; }, 10.0))
            << what << ": " << handles.LiveOfClass("MemoryStream") << " strong handles left on the stream";
    }
}

// The versions of a temporary caching root: a default cache and one more, the versions merged
// sorted, a list filled in place, and the root's folders.
class CachingBindingsTest : public testing::Test
{
protected:
    // Lays out a root with two caches. The default one holds versions first and second and the
    // other holds first and third, so one version is in both. The folders are made only after both
    // index reads have ended, as the reads would otherwise mix with the files written here.
    void SetUp() override
    {
        GetCachingManager().Initialize(String(m_Root.Path().c_str()));
        // Each cache writes its own info file when its index read ends: the fixture's files
        // come after both reads, on folders that did not exist while they ran.
        const std::string other = m_Root.Join("Other");
        GetCachingManager().AddCache(other.c_str());
        while (!GetCachingManager().IsReady())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string defaultCache = GetCachingManager().GetDefaultCache()->GetPath().c_str();
        std::filesystem::create_directories(defaultCache + "/level/" + kSecond);
        std::filesystem::create_directories(defaultCache + "/level/" + kFirst);
        // These two files give the default cache known contents: a time stamp in its info file and
        // ten bytes of data in one version. The folder listing test adds up exactly these.
        m_Root.WriteFile(std::string(GetDefaultCacheFolderName().c_str()) + "/__info", "1900000000\n");
        m_Root.WriteFile(std::string(GetDefaultCacheFolderName().c_str()) + "/level/" + kFirst + "/__data", "0123456789");
        std::filesystem::create_directories(other + "/level/" + kFirst);
        std::filesystem::create_directories(other + "/level/" + kThird);
        // A folder in the root that is no cache; the folder listing has to leave it out.
        m_Root.MakeFolder("Temp/0123");
    }
    // Points the process-wide manager back at the usual cache folder. The temporary root is a
    // member and is destroyed after this, so the manager is not left on a removed folder.
    void TearDown() override { GetCachingManager().Initialize(GetCacheFolder()); }

    // The first 16 digits are the first 64-bit word with its lowest byte in front, so these begin
    // with 1, 2 and 0. The third differs only in its second word.
    static constexpr const char* kFirst = "01000000000000000000000000000000";
    static constexpr const char* kSecond = "02000000000000000000000000000000";
    static constexpr const char* kThird = "0000000000000000aa00000000000000";
    test::TempFolder m_Root;
};

TEST_F(CachingBindingsTest, CachedVersionsAcrossTheCaches)
{
    // By the first 64-bit word, then the second: the third folder's first word is 0.
    const std::string all = std::string(kThird) + " " + kFirst + " " + kSecond;
    // Four version folders give three hashes, since the first version is in both caches and is
    // listed once. A name with an extension finds the same versions as the one without, and an
    // unknown or null name gives an empty array.
    EXPECT_EQ(Call("CachedVersions", {Text("level")}), "Hash128[3] " + all);
    EXPECT_EQ(Call("CachedVersions", {Text("level.bundle")}), "Hash128[3] " + all);
    EXPECT_EQ(Call("CachedVersions", {Text("unknown")}), "Hash128[0]");
    EXPECT_EQ(Call("CachedVersions", {nullptr}), "Hash128[0]");
}

// The list keeps an array long enough, else gets one of exactly the count; its count and
// version change either way.
TEST_F(CachingBindingsTest, CachedVersionsFillTheScriptsList)
{
    const std::string all = std::string(kThird) + " " + kFirst + " " + kSecond;
    struct Case
    {
        int32_t capacity;
        int32_t entries;
        const char* name;
        std::string expected;
    };
    // Three versions fit into the capacity of 8, so that array stays, with length 8. A capacity of
    // 1 is too small and is replaced by an array of exactly 3. The unknown name empties the list
    // of its 2 entries but keeps its array of 4.
    const Case cases[] = {
        {8, 1, "level", "3 kept:True length:8 noticed:True Hash128[3] " + all},
        {1, 1, "level", "3 kept:False length:3 noticed:True Hash128[3] " + all},
        {4, 2, "unknown", "0 kept:True length:4 noticed:True Hash128[0]"},
    };
    for (const Case& c : cases)
    {
        int32_t capacity = c.capacity;
        int32_t entries = c.entries;
        EXPECT_EQ(Call("CachedVersionsIntoList", {Text(c.name), &capacity, &entries}), c.expected) << c.capacity << " " << c.name;
    }
}

TEST_F(CachingBindingsTest, CacheFoldersOfTheCachingRoot)
{
    const std::string folders = Call("CacheFolders", {});
    // The size is the sum of the two files written in SetUp: the info file has 11 bytes with its
    // line end and the data file 10, so 21. The last number is the time stamp from the info file.
    const std::string defaultCache = std::string(GetDefaultCacheFolderName().c_str()) + ":" + std::to_string(11 + 10) + ":1900000000;";
    EXPECT_NE(folders.find(defaultCache), std::string::npos) << folders;
    // The other cache has only empty version folders, so its size is 0.
    EXPECT_NE(folders.find("Other:0:"), std::string::npos) << folders;
    EXPECT_EQ(folders.find("Temp"), std::string::npos) << folders;
}

// A folder past 2 GiB (a sparse file: no disk is used) shows the largest int, not a wrapped
// negative count.
TEST_F(CachingBindingsTest, CacheFoldersPastTwoGigabytesShowTheLargestInt)
{
    const std::string data = m_Root.WriteFile("Big/level/" + std::string(kFirst) + "/__data", "");
    // Three billion bytes are more than 2147483647, the largest 32-bit signed number, so the
    // printed size has to stop there.
    std::filesystem::resize_file(data, 3000000000ull);
    const std::string folders = Call("CacheFolders", {});
    EXPECT_NE(folders.find("Big:2147483647:"), std::string::npos) << folders;
}
// Runs one named step of the script's cache list. A step that takes two values gets them in a
// single argument, with a bar between them.
std::string CacheList(const char* step, const std::string& argument = "") { return Call("CacheList", {Text(step), Text(argument)}); }

// The list as scripts change it: positions, path look-ups whatever the case and slashes, moves,
// removal, the cache for writing and each refusal with its text.
TEST_F(CachingBindingsTest, ScriptsAddOrderAndRemoveCaches)
{
    // The starting order is the default cache, then the other; the third one added becomes index
    // 2.
    const std::string first = GetCachingManager().GetDefaultCache()->GetPath().c_str();
    const std::string other = m_Root.Join("Other");
    const std::string third = m_Root.Join("Third");
    const std::string shelf = m_Root.Join("Shelf");
    EXPECT_EQ(CacheList("default"), "0 " + first);
    EXPECT_EQ(CacheList("add", third), "2");
    EXPECT_EQ(CacheList("paths"), first + ";" + other + ";" + third + "; writing:" + first);

    std::string mixed = third;
    // Changes case and slashes together, so one look-up covers both. The cast to unsigned char is
    // needed because toupper is undefined for negative values, which a plain char can have.
    for (char& c : mixed)
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(CacheList("byPath", mixed), third) << mixed;
    EXPECT_EQ(CacheList("byPath", third + "/"), "none") << "a trailing slash the path lacks";
    EXPECT_EQ(CacheList("byPath", ""), "System.ArgumentException|Invalid empty input cache path.");

    // From first, other, third this gives third, first, other. Moving first behind other then
    // gives third, other, first. The cache for writing stays the same, as only positions change.
    EXPECT_EQ(CacheList("before", third + "|" + first), "moved");
    EXPECT_EQ(CacheList("after", first + "|" + other), "moved");
    EXPECT_EQ(CacheList("paths"), third + ";" + other + ";" + first + "; writing:" + first);
    // Both paths are unknown and the message names the source, so the source is checked first. The
    // next line has a valid source and gets the message about the destination.
    EXPECT_EQ(CacheList("before", m_Root.Join("a") + "|" + m_Root.Join("b")), "System.ArgumentException|Cache src is invalid.");
    EXPECT_EQ(CacheList("after", third + "|" + m_Root.Join("b")), "System.ArgumentException|Cache dst is invalid.");
    EXPECT_EQ(CacheList("before", third + "|" + third), "moved") << "a cache before itself stays";

    EXPECT_EQ(CacheList("at", "3"), "System.IndexOutOfRangeException|Invalid input cache index 3");
    EXPECT_EQ(CacheList("at", "-1"), "System.IndexOutOfRangeException|Invalid input cache index -1");

    // The second argument makes this cache read-only. It may be in the list, but choosing it for
    // writing is refused.
    GetCachingManager().AddCache(shelf.c_str(), true);
    EXPECT_EQ(CacheList("write", shelf), "System.InvalidOperationException|The input cache '" + shelf + "' is readonly.");
    EXPECT_EQ(CacheList("write", m_Root.Join("a")), "System.InvalidOperationException|The input cache is invalid.");
    // Third becomes the writer and is then removed, so the final list can show the default cache
    // taking over as the writer.
    EXPECT_EQ(CacheList("write", third), "set");
    EXPECT_EQ(CacheList("remove", third), "True");
    // The script's cache is no longer known after the first removal, so a second one throws. The
    // default cache is handled differently: its removal answers False and logs an error.
    EXPECT_EQ(CacheList("remove", third), "System.InvalidOperationException|Input cache is invalid.");
    {
        test::LogCapture log;
        EXPECT_EQ(CacheList("remove", first), "False");
        EXPECT_EQ(CountMessages(log, "Cannot remove the default cache."), 1);
    }
    EXPECT_EQ(CacheList("paths"), other + ";" + first + ";" + shelf + "; writing:" + first) << "the default writes once the writer goes";
}

// The settings of the cache for writing: its budget left is never below 0 and never asks the
// disk; delay and compression round trip.
TEST_F(CachingBindingsTest, ScriptsSetTheCacheForWriting)
{
    // Written before the cache is added, so that the cache finds these 1000 bytes when it reads
    // its index.
    m_Root.WriteFile("Full/level/01000000000000000000000000000000/__data", std::string(1000, 'x'));
    const std::string full = m_Root.Join("Full");
    const int32_t handle = GetCachingManager().AddCache(full.c_str());
    // The index is read in the background and the occupied space is known only afterwards. The
    // handle, unlike a position, still finds this cache among the others.
    ASSERT_TRUE(test::WaitUntil([&] { return GetCachingManager().FindCacheByHandle(handle)->IsReady(); }, 10.0));
    EXPECT_EQ(CacheList("ready"), "True");
    EXPECT_EQ(CacheList("write", full), "set");
    EXPECT_EQ(CacheList("maximum", "400"), "set");
    // The text is free space, maximum and occupied space. With a maximum of 400 and 1000 bytes in
    // use the free part would be -600 and is shown as 0; with 5000 it is 4000.
    EXPECT_EQ(CacheList("space"), "0/400/1000");
    EXPECT_EQ(CacheList("maximum", "5000"), "set");
    EXPECT_EQ(CacheList("space"), "4000/5000/1000");
    EXPECT_EQ(CacheList("delay", "3600"), "3600");
    // Read through the handle of the cache itself, which shows that the script's setting went to
    // the current writer and not to the default cache.
    EXPECT_EQ(GetCachingManager().FindCacheByHandle(handle)->GetExpirationDelay(), 3600) << "the writer's own delay";
    EXPECT_EQ(CacheList("compression", "off"), "False");
    EXPECT_FALSE(GetCachingManager().GetCompressionEnabled());
    EXPECT_EQ(CacheList("compression", "on"), "True");
}
// A bundle's versions across both caches: found, marked used, cleared one at a time, all but
// one, and all.
TEST_F(CachingBindingsTest, ScriptsFindMarkAndClearVersions)
{
    const std::string first = GetCachingManager().GetDefaultCache()->GetPath().c_str();
    const std::string other = m_Root.Join("Other");
    // The second line is the time of last use, here long past, which marking a version replaces.
    // The last line names the data file that is written beside it.
    const std::string info = "-1\n1700000000\n1\n__data\n";
    // The fixture made these folders empty; the files turn three of them into complete versions.
    // The first version's folder in the other cache stays empty and must still be gone after the
    // final clearing.
    for (const std::string& folder : {first + "/level/" + kFirst, first + "/level/" + kSecond, other + "/level/" + kThird})
    {
        std::ofstream(folder + "/__info") << info;
        std::ofstream(folder + "/__data") << "data";
    }
    const std::string unknown = "0f000000000000000000000000000000";
    const auto pair = [](const char* hash) { return std::string("level|") + hash; };
    EXPECT_EQ(CacheList("cached", pair(kSecond)), "True");
    EXPECT_EQ(CacheList("cached", pair(kThird)), "True") << "in the second cache";
    EXPECT_EQ(CacheList("cached", "level|" + unknown), "False");

    // Taken before the call, so the time written must not be earlier. The file holds whole
    // seconds, hence the one second allowed below.
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(CacheList("mark", pair(kSecond)), "True");
    std::ifstream marked(first + "/level/" + kSecond + "/__info");
    // The first line has to be read to get past it; only the second, the time, is compared.
    std::string sign, time;
    std::getline(marked, sign);
    std::getline(marked, time);
    EXPECT_GE(std::stoll(time), std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() - 1) << "marked now";

    // This version exists only in the second cache, so clearing it shows that the search goes
    // beyond the default cache.
    EXPECT_EQ(CacheList("clearVersion", pair(kThird)), "True");
    EXPECT_FALSE(std::filesystem::exists(other + "/level/" + kThird));
    EXPECT_EQ(CacheList("cached", pair(kThird)), "False");
    // Names the version to keep, not the one to clear: the second version goes and the first
    // stays.
    EXPECT_EQ(CacheList("clearOthers", pair(kFirst)), "True");
    EXPECT_FALSE(std::filesystem::exists(first + "/level/" + kSecond));
    EXPECT_TRUE(std::filesystem::exists(first + "/level/" + kFirst)) << "the version kept";
    // Takes the bundle name without a hash and clears the first version from both caches, where it
    // was the last one left.
    EXPECT_EQ(CacheList("clearAll", "level"), "True");
    EXPECT_FALSE(std::filesystem::exists(first + "/level/" + kFirst));
    EXPECT_FALSE(std::filesystem::exists(other + "/level/" + kFirst));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
