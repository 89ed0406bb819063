// AssetBundle: its stored form against bytes written by hand from the layout (ten fields in
// order, the alignments, old versions), the read's resets, the lookup tables and the name
// rules as tables, the bad preload ranges of a hostile file, and the type queries and
// synchronous loads of a bundle loaded from a writer-made archive.
#include "Runtime/Assets/Bundles/AssetBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Returns a plain pointer the caller has to release through Object::Delete; the tests hand it
// straight to a BundlePointer for that.
AssetBundle* MakeBundle()
{
    return static_cast<AssetBundle*>(
        ProduceObject(nullptr, AssetBundle::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Pairs with MakeBundle: a bundle made by ProduceObject goes back through Object::Delete, also
// when an ASSERT leaves the test early.
struct BundleDeleter
{
    void operator()(AssetBundle* bundle) const { Object::Delete(bundle); }
};
using BundlePointer = std::unique_ptr<AssetBundle, BundleDeleter>;

// Version 3 as the plain binary transfer stores it, without reference conversion (a reference
// is then the instance ID and a path ID of 0).
test::HandWrittenBytes StoredVersion3(int32_t explicitLayout)
{
    test::HandWrittenBytes bytes;
    bytes.Text("CAB-1");
    // The preload table: three references at positions 0, 1 and 2. The ranges below are positions
    // into this table, not instance IDs.
    bytes.Int32(3).Reference(10, 0).Reference(12, 0).Reference(14, 0).Align();
    bytes.Int32(2);
    // An entry is its key, the start and size of its preload range, then the asset. Start 0 and
    // size 2 cover instances 10 and 12.
    bytes.Text("assets/a.png").Int32(0).Int32(2).Reference(10, 0);
    // Start 2 and size 1 cover the last table entry, instance 14; this range ends exactly at the
    // end of the table, so it is still valid.
    bytes.Text("assets/b/c.png").Int32(2).Int32(1).Reference(14, 0);
    // The main asset is stored like a container entry without a key: start 0, size 1, asset 10.
    bytes.Int32(0).Int32(1).Reference(10, 0);
    bytes.UInt32(7);
    bytes.Text("props");
    bytes.Int32(2).Text("base").Text("shared").Align();
    // The flag takes a single byte, so the padding after it is needed to bring the next int to a
    // multiple of four.
    bytes.UInt8(1).Align();
    // Stored as a whole int although the bundle exposes it as a bool, so callers can pass a value
    // other than 0 or 1.
    bytes.Int32(explicitLayout);
    bytes.Int32(2);
    bytes.Int32(1).Text("assets/a.png").Text("h1");
    return bytes;
}

// The container keys of the entries' assets (a short-name index entry names its asset by
// the short name).
std::vector<std::string> Keys(const AssetBundle& bundle, AssetBundle::Range range)
{
    // The range may come from one of the short-name indexes, where the entry's own key is not the
    // full path. The full path is found by looking for the same asset in the container, and the
    // search stops at the first match. A test that wants distinct keys back must give each entry
    // its own asset.
    std::vector<std::string> keys;
    for (auto entry = range.first; entry != range.second; ++entry)
        for (const AssetBundle::Container::value_type& named : bundle.GetContainer())
            if (named.second.asset == entry->second.asset)
            {
                keys.push_back(named.first.c_str());
                break;
            }
    return keys;
}

// Also expects the asset to be known to the container: AppendPreloadData returns false for any
// other ID. A known asset with a bad range still passes and gives an empty list.
std::vector<InstanceID> Preloads(const AssetBundle& bundle, InstanceID asset)
{
    dynamic_array<InstanceID> list(kMemTempAlloc);
    EXPECT_TRUE(bundle.AppendPreloadData(asset, list));
    return std::vector<InstanceID>(list.begin(), list.end());
}

TEST(AssetBundle, IsMadeHiddenCompatibleAndWithBothShortNameIndexes)
{
    BundlePointer bundle(MakeBundle());
    EXPECT_EQ(bundle->GetHideFlags(), kHideFlagsHiddenAndNotSaved);
    // A freshly made bundle counts as compatible, unlike one that was read from data lacking the
    // field, which ends with 0.
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 1u);
    // 3 has both bits set: 1 turns on the index of names without extension, 2 the index of file
    // names.
    EXPECT_EQ(bundle->GetPathFlags(), 3);
    EXPECT_EQ(bundle->GetArchive(), nullptr);
    EXPECT_EQ(AssetBundle::GetStaticTypeRecord()->classID, 142);
    EXPECT_STREQ(AssetBundle::GetStaticTypeRecord()->base->className, "NamedObject");
    EXPECT_TRUE(bundle->SkipsReferenceTracking());
}

TEST(AssetBundle, ReadsAndWritesItsTenFieldsInOrder)
{
    BundlePointer bundle(MakeBundle());
    // The explicit layout is stored as 5 to show that any non-zero value is accepted; see the
    // written form at the end of the test.
    ASSERT_TRUE(ReadObjectFromVector(*bundle, StoredVersion3(5).ToArray()));
    EXPECT_STREQ(bundle->GetName(), "CAB-1");
    ASSERT_EQ(bundle->GetPreloadTable().size(), 3u);
    EXPECT_EQ(bundle->GetPreloadTable()[2].GetInstanceID(), 14);
    EXPECT_EQ(Keys(*bundle, bundle->AllEntries()), (std::vector<std::string>{"assets/a.png", "assets/b/c.png"}));
    EXPECT_EQ(bundle->GetMainAssetInfo().preloadSize, 1);
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 7u);
    EXPECT_STREQ(bundle->GetAssetBundleName().c_str(), "props");
    ASSERT_EQ(bundle->GetDependencies().size(), 2u);
    EXPECT_STREQ(bundle->GetDependencies()[1].c_str(), "shared");
    EXPECT_TRUE(bundle->IsStreamedSceneAssetBundle());
    EXPECT_TRUE(bundle->HasExplicitDataLayout()) << "any non-zero int is true";
    EXPECT_EQ(bundle->GetPathFlags(), 2);
    String hash;
    EXPECT_TRUE(bundle->FindSceneHash(String("assets/a.png"), hash));
    EXPECT_STREQ(hash.c_str(), "h1");
    // The range 0, 2 of "assets/a.png" resolved through the table. Instance 12 is no container
    // asset itself and is reached only through this range.
    EXPECT_EQ(Preloads(*bundle, 10), (std::vector<InstanceID>{10, 12}));
    EXPECT_EQ(Preloads(*bundle, 14), (std::vector<InstanceID>{14}));
    // Flags 2: only the file-name index was built.
    EXPECT_TRUE(bundle->GetFileNameWithoutExtensionIndex().empty());
    // One entry per container key: "a.png" and "c.png".
    EXPECT_EQ(bundle->GetFileNameIndex().size(), 2u);

    // Written back the same, except that true is stored as 1.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToVector(*bundle, written));
    // The bundle keeps a bool, so the 5 that was read can't come back; the expected bytes are
    // those of the same layout with 1 in its place.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), StoredVersion3(1).Get());
}

TEST(AssetBundle, ItsTypeTreeHasTheStoredNamesTypesAndAlignments)
{
    BundlePointer bundle(MakeBundle());
    TypeTree tree;
    test::BuildObjectTypeTree(*bundle, tree);
    EXPECT_EQ(tree.Root().Node().version, 3);
    std::vector<std::string> fields;
    // The children of the root are the stored fields in their order, so comparing the whole list
    // catches a field that is moved, renamed or added, as well as a changed type.
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(std::string(child.FieldName()) + ":" + child.TypeName());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_PreloadTable:vector", "m_Container:map", "m_MainAsset:AssetInfo",
                                                "m_RuntimeCompatibility:unsigned int", "m_AssetBundleName:string", "m_Dependencies:vector",
                                                "m_IsStreamedSceneAssetBundle:bool", "m_ExplicitDataLayout:int", "m_PathFlags:int",
                                                "m_SceneHashes:map"}));
    // The flag sits on the node the alignment follows: a field, or the "Array" of an array or
    // a string.
    constexpr uint32_t kAlignAfter = 0x4000;
    const struct
    {
        const char* path;
        const char* type;
        bool aligned;
    } nodes[] = {
        {"m_PreloadTable.Array.data", "PPtr<Object>", false},
        {"m_PreloadTable.Array", "Array", true},
        {"m_Dependencies.Array", "Array", true},
        {"m_Dependencies.Array.data.Array", "Array", true},
        {"m_IsStreamedSceneAssetBundle", "bool", true},
        {"m_Container.Array.data.first.Array", "Array", true},
        {"m_Container.Array.data.second", "AssetInfo", false},
        {"m_Container.Array.data.second.preloadIndex", "int", false},
        {"m_Container.Array.data.second.asset", "PPtr<Object>", false},
        {"m_MainAsset.preloadSize", "int", false},
        {"m_MainAsset", "AssetInfo", false},
        {"m_RuntimeCompatibility", "unsigned int", false},
        {"m_SceneHashes.Array.data.second", "string", false},
        {"m_ExplicitDataLayout", "int", false},
        {"m_PathFlags", "int", false},
    };
    // A path that is not in the tree stops the test before its node is read. Only the alignment
    // bit is compared, so other flags on a node may differ freely.
    for (const auto& node : nodes)
    {
        const TypeTreeCursor found = tree.Root().FindByPath(node.path);
        ASSERT_TRUE(found.IsValid()) << node.path;
        EXPECT_STREQ(found.TypeName(), node.type) << node.path;
        EXPECT_EQ((found.Node().metaFlags & kAlignAfter) != 0, node.aligned) << node.path;
    }
}

// A stored tree without the two fields: whatever the bundle held, a read leaves
// m_RuntimeCompatibility 0 and m_PathFlags 3.
struct LayoutWithoutCompatibility
{
    // The name is the only field stored. Version 3 is set so that the read takes the current
    // layout and not one of the older ones.
    String m_Name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Name, "m_Name");
    }
};

TEST(AssetBundle, EveryReadStartsFromIncompatibleWithBothIndexes)
{
    BundlePointer bundle(MakeBundle());
    // Differs from the 3 expected after the read, so that value can only come from the reset done
    // by the read.
    bundle->SetPathFlags(0);
    // Added without a rebuild of the lookup tables and with the path flags at 0, so finding it by
    // the short name "stone" later depends on the read having rebuilt the indexes.
    bundle->AddContainerEntry(String("assets/stone.png"), AssetInfo{0, 0, PPtr<Object>::FromInstanceID(20)});
    // Makes sure the value is not 0 beforehand, otherwise the check after the read would prove
    // nothing.
    ASSERT_EQ(bundle->GetRuntimeCompatibility(), 1u);
    LayoutWithoutCompatibility layout{String("old")};
    test::StoredLayoutImage<LayoutWithoutCompatibility> image(layout, "AssetBundle");
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *bundle), ~uint64_t(0));
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u);
    EXPECT_EQ(bundle->GetPathFlags(), 3);
    EXPECT_EQ(Keys(*bundle, bundle->FindEntriesByName(String("stone"))), (std::vector<std::string>{"assets/stone.png"}))
        << "the container kept, the indexes rebuilt with flags 3";
}

// The queries' table: the keys a name finds under each of m_PathFlags' values and layouts.
TEST(AssetBundle, NamesMatchByFullPathThenNameWithoutExtensionThenFileName)
{
    // With flags 3 a query may be a full path, a file name or a name without extension, but not
    // part of a path: "textures/stone" finds nothing, and "x" finds nothing because it is a
    // folder. Flags 1 leaves "stone" working but not "stone.png", flags 2 the reverse, and flags 0
    // only the full path. Without the explicit layout the query is lower-cased and its backslashes
    // turned; with it, case decides between two entries.
    const struct
    {
        int32_t pathFlags;
        bool explicitLayout;
        const char* query;
        std::vector<std::string> found;
    } cases[] = {
        {3, false, "assets/textures/stone.png", {"assets/textures/stone.png"}},
        {3, false, "stone", {"assets/textures/stone.png"}},
        {3, false, "stone.png", {"assets/textures/stone.png"}},
        {3, false, "Assets\\Textures\\Stone.PNG", {"assets/textures/stone.png"}},
        {3, false, "STONE", {"assets/textures/stone.png"}},
        {3, false, "textures/stone", {}},
        {3, false, "stone/x", {}},
        {3, false, "x", {}},
        {3, false, "a", {"assets/a.png", "assets/b/a.png"}},
        {3, false, "a.png", {"assets/a.png", "assets/b/a.png"}},
        {0, false, "stone", {}},
        {0, false, "stone.png", {}},
        {0, false, "assets/textures/stone.png", {"assets/textures/stone.png"}},
        {1, false, "stone", {"assets/textures/stone.png"}},
        {1, false, "stone.png", {}},
        {2, false, "stone", {}},
        {2, false, "stone.png", {"assets/textures/stone.png"}},
        {3, true, "Assets\\Textures\\Stone.PNG", {"Assets/Textures/Stone.PNG"}},
        {3, true, "assets/textures/stone.png", {"assets/textures/stone.png"}},
        {3, true, "Stone", {"Assets/Textures/Stone.PNG"}},
        {3, true, "stone", {"assets/textures/stone.png"}},
    };
    for (const auto& testCase : cases)
    {
        // A new bundle per case, so no index built for earlier flags is left over.
        BundlePointer bundle(MakeBundle());
        bundle->SetPathFlags(testCase.pathFlags);
        bundle->SetExplicitDataLayout(testCase.explicitLayout);
        const char* keys[] = {"assets/textures/stone.png", "assets/a.png", "assets/b/a.png", "assets/x/y"};
        // The IDs become 32, 34, 36 and 38. They have to differ because Keys tells entries apart
        // by their asset.
        InstanceID id = 30;
        for (const char* key : keys)
            bundle->AddContainerEntry(String(key), AssetInfo{0, 0, PPtr<Object>::FromInstanceID(id += 2)});
        // Differs from the first key only in case. The explicit layout keeps both as separate
        // entries, so each spelling has to find its own.
        if (testCase.explicitLayout)
            bundle->AddContainerEntry(String("Assets/Textures/Stone.PNG"), AssetInfo{0, 0, PPtr<Object>::FromInstanceID(50)});
        // The indexes are built from the container, the flags and the layout, so this has to come
        // after all three are set.
        bundle->RebuildLookupTables();
        EXPECT_EQ(Keys(*bundle, bundle->FindEntriesByName(String(testCase.query))), testCase.found)
            << testCase.query << " with flags " << testCase.pathFlags << (testCase.explicitLayout ? " explicit" : "");
    }
}

TEST(AssetBundle, AnAssetWithSeveralNamesIsListedPerNameAndPreloadsByItsSmallestKey)
{
    BundlePointer bundle(MakeBundle());
    // The table holds 60, 61, 62 and 63 at positions 0 to 3.
    for (InstanceID id : {60, 61, 62, 63})
        bundle->AddPreloadEntry(id);
    // One asset under three entries with different ranges: "b" covers 62 and 63, the first "a"
    // covers 60, the second "a" covers 61. The preloads found tell which entry was used.
    bundle->AddContainerEntry(String("b"), AssetInfo{2, 2, PPtr<Object>::FromInstanceID(60)});
    bundle->AddContainerEntry(String("a"), AssetInfo{0, 1, PPtr<Object>::FromInstanceID(60)});
    bundle->AddContainerEntry(String("a"), AssetInfo{1, 1, PPtr<Object>::FromInstanceID(60)});
    bundle->RebuildLookupTables();
    dynamic_array<String> names(kMemTempAlloc);
    bundle->GetAllAssetNames(names);
    // The two entries named "a" are listed as one name.
    EXPECT_EQ(test::Names(names), (std::vector<std::string>{"a", "b"}));
    // "a" sorts before "b" although it was added later, and of the two equal keys the one added
    // first wins, so the range is 0, 1 and the result is 60.
    EXPECT_EQ(Preloads(*bundle, 60), (std::vector<InstanceID>{60})) << "the first entry in key order";
    dynamic_array<InstanceID> none(kMemTempAlloc);
    EXPECT_FALSE(bundle->AppendPreloadData(61, none)) << "a preload entry is no container asset";

    // Scene paths come from scene bundles only, and asset names from the others only.
    dynamic_array<String> scenes(kMemTempAlloc);
    bundle->GetAllScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());
    // The same container now answers the scene query and no longer the asset query.
    bundle->SetIsStreamedSceneAssetBundle(true);
    bundle->GetAllScenePaths(scenes);
    // Unlike the asset names, scene paths keep duplicates, so "a" appears twice.
    EXPECT_EQ(test::Names(scenes), (std::vector<std::string>{"a", "a", "b"}));
    // Emptied first, since the names of the earlier query would otherwise make the check below
    // depend on whether the query clears its output.
    names.clear();
    bundle->GetAllAssetNames(names);
    EXPECT_TRUE(names.empty());
}

// A hostile file's ranges: negative, past the table, overflowing. Each is reported once,
// naming the bundle, and gives no preloads; a good one beside them still works.
TEST(AssetBundle, PreloadRangesOutsideTheTableAreReportedAndGiveNothing)
{
    test::ExpectedLogRecords expected(
        {"the preload range of '<main asset>' (index 0, size -3) lies outside its preload table of 2 entries",
         "the preload range of 'negative' (index -1, size 1) lies outside its preload table of 2 entries",
         "the preload range of 'past' (index 1, size 2) lies outside its preload table of 2 entries",
         "the preload range of 'wrapping' (index 2147483647, size 2147483647) lies outside its preload table of 2 entries"});
    test::LogCapture log;
    test::HandWrittenBytes bytes;
    // Two table entries, so the valid positions are 0 and 1.
    bytes.Text("CAB-bad").Int32(2).Reference(70, 0).Reference(71, 0).Align();
    bytes.Int32(4);
    // Start 1 and size 1 end exactly at the table's size of 2: the largest start that is still
    // valid, giving instance 71.
    bytes.Text("good").Int32(1).Int32(1).Reference(72, 0);
    bytes.Text("negative").Int32(-1).Int32(1).Reference(73, 0);
    // The start lies inside the table but 1 + 2 = 3 is past its end of 2.
    bytes.Text("past").Int32(1).Int32(2).Reference(74, 0);
    // The sum of the two is 4294967294, which does not fit a signed 32-bit int. A check that adds
    // them in that type could see a small or negative end, so the range has to be refused without
    // relying on such a sum.
    bytes.Text("wrapping").Int32(0x7FFFFFFF).Int32(0x7FFFFFFF).Reference(75, 0);
    // The main asset has its own range, outside the container, and it is checked as well; its
    // start 0 is fine, so the size of -3 alone makes it bad.
    bytes.Int32(0).Int32(-3).Reference(0, 0);
    // The remaining fields in order, all ordinary, so the ranges are the only thing the read has
    // to complain about.
    bytes.UInt32(1).Text("hostile").Int32(0).UInt8(0).Align().Int32(0).Int32(3).Int32(0);
    BundlePointer bundle(MakeBundle());
    ASSERT_TRUE(ReadObjectFromVector(*bundle, bytes.ToArray()));
    int reports = 0;
    // The reports name the bundle by its asset bundle name "hostile", which is stored after the
    // ranges, and not by the object name "CAB-bad". The check therefore can't run until that later
    // field has been read.
    for (const std::string& message : log.Messages())
        reports += message.find("AssetBundle 'hostile'") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 4) << "three entries and the main asset";
    EXPECT_EQ(Preloads(*bundle, 72), (std::vector<InstanceID>{71}));
    // The assets remain known to the container; a refused range costs them their preloads, not
    // their entry.
    for (InstanceID asset : {73, 74, 75})
        EXPECT_TRUE(Preloads(*bundle, asset).empty()) << asset;
    EXPECT_EQ(bundle->LoadMainAsset(), nullptr);
}

// Counts above what the bytes can hold are refused by the read, not allocated.
TEST(AssetBundle, CountsBeyondTheStoredBytesAreRefused)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    test::HandWrittenBytes bytes;
    // The count claims 268435456 references while the data holds a single one, so a read that
    // sized the table from the count would ask for gigabytes.
    bytes.Text("CAB-big").Int32(0x10000000).Reference(1, 0);
    BundlePointer bundle(MakeBundle());
    // The result is not checked; what matters is the state the bundle is left in, that is, no more
    // than the one reference stored and nothing after it.
    ReadObjectFromVector(*bundle, bytes.ToArray());
    EXPECT_LE(bundle->GetPreloadTable().size(), 1u);
    EXPECT_TRUE(bundle->GetContainer().empty());
}

TEST(AssetBundle, TheRuntimeCheckRefusesZeroAndNamesTheBundleAsTheLoadNamesIt)
{
    BundlePointer bundle(MakeBundle());
    // Starts non-empty to show that a passing check clears an error left by an earlier one.
    String error("stale");
    // Any non-zero value passes, not just the 1 that a new bundle holds.
    for (uint32_t value : {1u, 7u})
    {
        bundle->SetRuntimeCompatibility(value);
        EXPECT_TRUE(bundle->IsCompatibleWithRuntime(String("Memory"), error));
        EXPECT_TRUE(error.empty());
    }
    bundle->SetRuntimeCompatibility(0);
    // The message uses the name passed in by the loader, here "Memory"; the bundle has no name of
    // its own set at this point.
    EXPECT_FALSE(bundle->IsCompatibleWithRuntime(String("Memory"), error));
    EXPECT_STREQ(error.c_str(), "The AssetBundle 'Memory' could not be loaded because it is not compatible with this newer version of the "
                                "Morix runtime. Rebuild the AssetBundle to fix this error.");
}

// Type queries and synchronous loads on a bundle from a file.
class AssetBundleLoadingTest : public test::BundleTest
{
protected:
    // Five entries named "thing" in folders 1 to 5: a behaviour of DisabledScript, a mesh, a
    // texture, an asset and a behaviour of EnabledScript; each preloads itself and a shared
    // texture. The main asset is the asset.
    AssetBundle* LoadTypedBundle()
    {
        AssetBundleWriter writer("CAB-typed");
        writer.GetBundle().SetAssetBundleName("typed");
        auto* shared = Make<test::LoadingTestTexture>("shared");
        auto* disabled = MakeBehaviour(false);
        auto* mesh = Make<test::LoadingTestMesh>("mesh");
        auto* texture = Make<test::LoadingTestTexture>("texture");
        auto* asset = Make<test::LoadingTestAsset>("asset");
        auto* enabled = MakeBehaviour(true);
        // The shared texture is stored in the file but gets no container entry, so no query can
        // name it; it is reached through the preload ranges alone.
        writer.AddObject(*shared);
        Object* objects[] = {disabled, mesh, texture, asset, enabled};
        // The keys run from "assets/1/thing" to "assets/5/thing". They sort in the order of the
        // array, which is what the expected lists of the queries rely on, and all share the short
        // name "thing".
        for (int i = 0; i < 5; ++i)
            writer.AddAsset(("assets/" + std::to_string(i + 1) + "/thing").c_str(), *objects[i], {objects[i], shared});
        // The asset goes first and the shared texture second; the main asset test finds the shared
        // one by that position.
        writer.SetMainAsset(asset, {asset, shared});
        return LoadSync(WriteBundle(writer, "typed.bundle"));
    }
    // Both behaviours have the same stored class and differ only in the enabled flag, which is
    // what Describe uses to tell them apart. The ID goes into m_Made with those of the other
    // objects made for the test.
    test::LoadingTestBehaviour* MakeBehaviour(bool enabled)
    {
        auto* behaviour = static_cast<test::LoadingTestBehaviour*>(
            ProduceObject(nullptr, test::LoadingTestBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        behaviour->SetEnabled(enabled);
        m_Made.push_back(behaviour->GetInstanceID());
        return behaviour;
    }
    // Behaviours by their script, the rest by name.
    static std::vector<std::string> Describe(const dynamic_array<Object*>& objects)
    {
        std::vector<std::string> names;
        for (const Object* object : objects)
        {
            // Behaviours are told apart by their flag rather than a name, and the cast to
            // Behaviour is valid only after this type check.
            if (object->IsDerivedFrom(test::LoadingTestBehaviour::GetStaticTypeRecord()))
                names.push_back(static_cast<const Behaviour*>(object)->GetEnabled() ? "enabled" : "disabled");
            else
                names.push_back(object->GetName());
        }
        return names;
    }
};

TEST_F(AssetBundleLoadingTest, TypeQueriesPickCandidatesByStoredClassAndFilterScriptsAfterLoading)
{
    AssetBundle* bundle = LoadTypedBundle();
    ASSERT_NE(bundle, nullptr);
    const struct
    {
        const char* name;
        const ScriptingClass* type;
        bool all;
        std::vector<std::string> objects;
    } cases[] = {
        // The third of five entries matches; the behaviour before it is filtered after loading.
        {"thing", &test::BundleTestClasses::texture, false, {"texture"}},
        // The first entry's class itself matches: the scan stops there.
        {"thing", &test::BundleTestClasses::object, false, {"disabled"}},
        // Script components are candidates by the rule and decided once loaded.
        {"thing", &test::BundleTestClasses::enabledScript, false, {"enabled"}},
        {"thing", &test::BundleTestClasses::disabledScript, true, {"disabled"}},
        {"thing", &test::BundleTestClasses::monoBehaviour, true, {"disabled", "enabled"}},
        {"", &test::BundleTestClasses::object, true, {"disabled", "mesh", "texture", "asset", "enabled"}},
        {"", &test::BundleTestClasses::texture, true, {"texture"}},
        {"assets/4/thing", &test::BundleTestClasses::texture, false, {}},
        {"assets/4/thing", &test::BundleTestClasses::asset, false, {"asset"}},
        {"nothing", &test::BundleTestClasses::object, true, {}},
    };
    // LoadAsset gives one object or null, LoadAllAssets a list. Both end up in the same array so
    // one table can cover them, with null becoming an empty list. An empty name given to
    // LoadAllAssets selects every entry.
    for (const auto& testCase : cases)
    {
        dynamic_array<Object*> loaded(kMemTempAlloc);
        if (testCase.all)
            bundle->LoadAllAssets(String(testCase.name), testCase.type, loaded);
        else if (Object* object = bundle->LoadAsset(String(testCase.name), testCase.type))
            loaded.push_back(object);
        EXPECT_EQ(Describe(loaded), testCase.objects) << testCase.name << " as " << testCase.type->name;
    }
}

TEST_F(AssetBundleLoadingTest, CandidatesAreDecidedWithoutLoadingAndTheirPreloadsSplitByWhetherLoaded)
{
    AssetBundle* bundle = LoadTypedBundle();
    ASSERT_NE(bundle, nullptr);
    dynamic_array<InstanceID> candidates(kMemTempAlloc);
    dynamic_array<InstanceID> toLoad(kMemTempAlloc);
    dynamic_array<InstanceID> loaded(kMemTempAlloc);
    // Five entries are offered. The disabled behaviour is taken as a candidate because its script
    // is unknown until it loads, the mesh is skipped, and the texture matches by class and ends
    // the scan. The enabled behaviour in folder 5 would be a third candidate if the scan went on.
    bundle->CollectAssetCandidates(bundle->AllEntries(), &test::BundleTestClasses::texture, true, candidates, toLoad, loaded);
    ASSERT_EQ(candidates.size(), 2u) << "the behaviour (filtered later), then the texture, where the scan stops";
    EXPECT_TRUE(loaded.empty());
    for (InstanceID candidate : candidates)
        EXPECT_EQ(FindInInstanceIDMap(candidate, false), nullptr) << "nothing was loaded to decide";
    // Each candidate preloads itself and the shared texture: two pairs make four IDs, and without
    // the repeated shared one three remain.
    EXPECT_EQ(toLoad.size(), 3u) << "the shared texture once";
    EXPECT_TRUE(std::is_sorted(toLoad.begin(), toLoad.end()));

    // Once the texture is loaded its preloads go to the other list.
    ASSERT_NE(bundle->LoadAsset(String("assets/3/thing"), &test::BundleTestClasses::texture), nullptr);
    // The outputs are emptied before they are used again; the list of loaded IDs was just seen to
    // be empty and needs no clearing.
    candidates.clear();
    toLoad.clear();
    bundle->CollectAssetCandidates(bundle->FindEntriesByName(String("assets/3/thing")), &test::BundleTestClasses::texture, true, candidates,
                                   toLoad, loaded);
    EXPECT_EQ(candidates.size(), 1u);
    EXPECT_TRUE(toLoad.empty());
    // The texture and the shared texture, both of which were on the other list before the load.
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(AssetBundleLoadingTest, TheMainAssetLoadsWithItsPreloadsAndAMissingOneLoadsNothing)
{
    AssetBundle* bundle = LoadTypedBundle();
    ASSERT_NE(bundle, nullptr);
    const AssetInfo& info = bundle->GetMainAssetInfo();
    ASSERT_EQ(info.preloadSize, 2);
    // The main asset's range is itself, then the shared texture, so the shared one sits one
    // position after the start.
    const InstanceID shared = bundle->GetPreloadTable()[static_cast<size_t>(info.preloadIndex) + 1].GetInstanceID();
    // It has to be absent beforehand, otherwise finding it after the load would not show that the
    // main asset brought it in.
    ASSERT_EQ(FindInInstanceIDMap(shared, false), nullptr);
    Object* main = bundle->LoadMainAsset();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetName(), "asset");
    ASSERT_NE(FindInInstanceIDMap(shared, false), nullptr) << "its preloads came with it";
    EXPECT_STREQ(FindInInstanceIDMap(shared, false)->GetName(), "shared");

    BundlePointer empty(MakeBundle());
    // Counted after the empty bundle was made, as that bundle is registered too and would
    // otherwise look like something the call had loaded.
    const size_t before = GetInstanceIDMap()->GetCount();
    EXPECT_EQ(empty->LoadMainAsset(), nullptr);
    EXPECT_EQ(GetInstanceIDMap()->GetCount(), before);
}

// The writer's other stored versions, loaded with the checks off where the runtime check
// would refuse them.
TEST_F(AssetBundleLoadingTest, OlderVersionsReadTheirOwnLayouts)
{
    // Both versions are written from the same content, so the differences checked below come from
    // the stored layout alone.
    for (int32_t version : {1, 2})
    {
        AssetBundleWriter writer(("CAB-v" + std::to_string(version)).c_str());
        writer.SetBundleVersion(version);
        writer.GetBundle().SetAssetBundleName("old");
        auto* asset = Make<test::LoadingTestAsset>("asset");
        auto* extra = Make<test::LoadingTestAsset>("extra");
        writer.AddObject(*extra);
        writer.AddAsset("assets/asset", *asset, {asset, extra});
        writer.SetMainAsset(asset, {asset});
        // The last argument turns the checks off: both versions end with a runtime compatibility
        // of 0, which the runtime check refuses.
        AssetBundle* bundle = LoadSync(WriteBundle(writer, ("v" + std::to_string(version)).c_str()), 0, false);
        ASSERT_NE(bundle, nullptr) << version;
        EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u) << version;
        ASSERT_EQ(bundle->GetContainer().size(), 1u) << version;
        const AssetInfo& info = bundle->GetContainer().begin()->second;
        if (version == 1)
        {
            // Version 1 brings no preload data at all, so the table is empty and the entry's range
            // has size 0, although the writer was given two preloads.
            EXPECT_TRUE(bundle->GetPreloadTable().empty());
            EXPECT_EQ(info.preloadSize, 0);
        }
        else
        {
            // The entry's two preloads followed by the main asset's one: ranges are appended one
            // after another, and the asset listed in both is stored twice.
            EXPECT_EQ(bundle->GetPreloadTable().size(), 3u);
            EXPECT_EQ(info.preloadSize, 2);
            EXPECT_STREQ(bundle->GetAssetBundleName().c_str(), "old");
        }
        // Has to work for both versions, so the main asset must load even when it has no preload
        // range.
        Object* main = bundle->LoadMainAsset();
        ASSERT_NE(main, nullptr) << version;
        EXPECT_STREQ(main->GetName(), "asset");
    }
}

TEST_F(AssetBundleLoadingTest, ABundleWrittenAndReadBackKeepsItsFields)
{
    AssetBundleWriter writer("CAB-round");
    AssetBundle& source = writer.GetBundle();
    source.SetAssetBundleName("round");
    source.AddDependency("base");
    source.SetPathFlags(1);
    source.SetIsStreamedSceneAssetBundle(true);
    source.AddSceneHash(String("Assets/A.morix"), String("h-a"));
    source.AddSceneHash(String("Assets/B.morix"), String("h-b"));
    auto* asset = Make<test::LoadingTestAsset>("asset");
    // One asset is added under two keys, each with its own range of one, which makes the table of
    // two entries checked below.
    writer.AddAsset("Assets/A.morix", *asset, {asset});
    writer.AddAsset("Assets/B.morix", *asset, {asset});
    AssetBundle* bundle = LoadSync(WriteBundle(writer, "round.bundle"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->GetAssetBundleName().c_str(), "round");
    EXPECT_STREQ(bundle->GetDependencies()[0].c_str(), "base");
    EXPECT_EQ(bundle->GetPathFlags(), 1);
    EXPECT_TRUE(bundle->IsStreamedSceneAssetBundle());
    // One slot per key, though both hold the same asset: the writer does not merge equal ranges.
    EXPECT_EQ(bundle->GetPreloadTable().size(), 2u);
    String hash;
    EXPECT_TRUE(bundle->FindSceneHash(String("Assets/B.morix"), hash));
    EXPECT_STREQ(hash.c_str(), "h-b");
    // Asset queries lower-case the name, scene hashes do not, so a caller has to keep the path's
    // spelling as it was stored.
    EXPECT_FALSE(bundle->FindSceneHash(String("assets/b.morix"), hash)) << "scene paths are exact";
    // The class comes from what the file records for the object, so it can be asked for by ID; the
    // type queries pick their candidates by it before loading.
    EXPECT_EQ(bundle->GetStoredClass(bundle->GetContainer().begin()->second.asset.GetInstanceID()),
              test::LoadingTestAsset::GetStaticTypeRecord());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
