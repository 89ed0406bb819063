// AssetBundleManifest: its stored form against bytes written by hand (the field order differs
// from the members'), the name rules and the queries as tables, default entries made by
// lookups, a dependency cycle and a long chain, the Hash128 fields read one by one, and maps a
// file stores out of order.
#include "Runtime/Assets/Bundles/AssetBundleManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The manifest comes from ProduceObject, so the smart pointer has to give it back through
// Object::Delete; the default deleter would use a plain delete.
struct ManifestDeleter
{
    void operator()(AssetBundleManifest* manifest) const { Object::Delete(manifest); }
};
using ManifestPointer = std::unique_ptr<AssetBundleManifest, ManifestDeleter>;

// The returned pointer owns the manifest, so it is deleted on every way out of a test, including a
// failed ASSERT that returns early.
ManifestPointer MakeManifest()
{
    return ManifestPointer(static_cast<AssetBundleManifest*>(
        ProduceObject(nullptr, AssetBundleManifest::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
}

// Builds the dependency list in the order given, with no sorting, so a test can pass indices out
// of order and see what the manifest makes of them.
dynamic_array<int32_t> Indices(std::initializer_list<int32_t> values)
{
    dynamic_array<int32_t> indices(kMemTempAlloc);
    for (int32_t value : values)
        indices.push_back(value);
    return indices;
}

// Sixteen consecutive byte values, so a hash read in the wrong order or from the wrong offset
// shows up: Bytes(0x10) runs from 0x10 to 0x1f.
Hash128 Bytes(uint8_t first)
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return Hash128FromBytes(bytes, 16);
}

// Names (index 3 "base", 5 "props/chairs"), variants {5}, infos 3 -> {} and 5 -> {3}.
test::HandWrittenBytes StoredManifest()
{
    test::HandWrittenBytes bytes;
    bytes.Text("manifest");
    // A map is a count followed by key and value pairs, here two names keyed by bundle index. The
    // indices 3 and 5 leave gaps, so an index is not a position in the list.
    bytes.Int32(2).Int32(3).Text("base").Int32(5).Text("props/chairs");
    bytes.Int32(1).Int32(5);
    bytes.Int32(2);
    // The hash is sixteen raw bytes with no count before them; the 0 after it is the dependency
    // count of bundle 3.
    bytes.Int32(3).Bytes({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f}).Int32(0);
    // Bundle 5 has one dependency: the count 1, then index 3, which the names above resolve to
    // "base".
    bytes.Int32(5)
        .Bytes({0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x2f})
        .Int32(1)
        .Int32(3);
    return bytes;
}

// The value of which picks the query: 0 direct dependencies, 1 all dependencies, 2 all bundles,
// anything else the bundles with a variant. The last two take no name, so callers pass an empty
// one.
std::vector<std::string> Query(AssetBundleManifest& manifest, int which, const char* name)
{
    dynamic_array<String> output(kMemTempAlloc);
    // Callers compare the whole result, so this entry makes a test fail if a query appends to its
    // output instead of replacing it, even when the right answer is an empty list.
    output.push_back(String("stale"));
    if (which == 0)
        manifest.GetDirectDependencies(String(name), output);
    else if (which == 1)
        manifest.GetAllDependencies(String(name), output);
    else if (which == 2)
        manifest.GetAllAssetBundles(output);
    else
        manifest.GetAllAssetBundlesWithVariant(output);
    return test::Names(output);
}

TEST(AssetBundleManifest, ReadsAndWritesItsStoredFormNamesVariantsThenInfos)
{
    ManifestPointer manifest = MakeManifest();
    EXPECT_EQ(manifest->GetHideFlags(), kHideFlagsHiddenAndNotSaved);
    EXPECT_EQ(AssetBundleManifest::GetStaticTypeRecord()->classID, 290);
    ASSERT_TRUE(ReadObjectFromVector(*manifest, StoredManifest().ToArray()));
    EXPECT_EQ(manifest->GetAssetBundleIndex(String("props/chairs")), 5);
    EXPECT_EQ(manifest->GetAssetBundleHash(String("base")), Bytes(0x10)) << "bytes[0] is the first byte in memory";
    EXPECT_EQ(Query(*manifest, 0, "props/chairs"), (std::vector<std::string>{"base"}));
    EXPECT_EQ(Query(*manifest, 3, ""), (std::vector<std::string>{"props/chairs"}));

    // Writing the manifest just read has to give the same bytes, which ties the write order to the
    // read order and not just to itself.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToVector(*manifest, written));
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), StoredManifest().Get());
}

TEST(AssetBundleManifest, NamesAreLowerCasedWithSlashesAndComparedWithTheStoredNamesAsTheyAre)
{
    ManifestPointer manifest = MakeManifest();
    manifest->SetAssetBundleName(0, "bundles/base");
    // Only the name asked for is normalised. "Upper" is looked up as "upper", which differs from
    // the stored "Upper", so neither spelling finds it.
    manifest->SetAssetBundleName(1, "Upper");
    // A query for this name is turned into "back/slash" before the comparison, so the stored
    // backslash can't be matched by either form.
    manifest->SetAssetBundleName(2, "back\\slash");
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"bundles/base", 0}, {"Bundles\\Base", 0}, {"BUNDLES/BASE", 0}, {"bundles/base ", -1}, {"bundles", -1},
        {"Upper", -1},       {"upper", -1},        {"back\\slash", -1}, {"back/slash", -1},    {"", -1},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(manifest->GetAssetBundleIndex(String(testCase.name)), testCase.index) << testCase.name;
}

TEST(AssetBundleManifest, UnknownNamesGiveTheZeroHashWithOneWarningAndEmptyListsSilently)
{
    test::ExpectedLogRecords expected({"AssetBundle with name \"Missing\" doesn't exist in the AssetBundleManifest."});
    ManifestPointer manifest = MakeManifest();
    manifest->SetAssetBundleName(0, "a");
    test::LogCapture log;
    // The lookup works on the lower-cased name, but the warning quotes the name as the caller
    // wrote it, with its capital.
    EXPECT_EQ(manifest->GetAssetBundleHash(String("Missing")), Hash128());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"AssetBundle with name \"Missing\" doesn't exist in the AssetBundleManifest."}));
    EXPECT_EQ(Query(*manifest, 0, "missing"), (std::vector<std::string>{}));
    EXPECT_EQ(Query(*manifest, 1, "missing"), (std::vector<std::string>{}));
    // Still the single record from the hash query: the two list queries between them added none.
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(manifest->GetInfos().empty()) << "unknown names insert nothing";
}

TEST(AssetBundleManifest, DependencyQueriesFollowIndicesSortTheirOutputAndMakeDefaultEntries)
{
    ManifestPointer manifest = MakeManifest();
    // Stored in index order: b, a/c, a, then a bundle named nowhere.
    manifest->SetAssetBundleName(1, "b");
    manifest->SetAssetBundleName(2, "a/c");
    manifest->SetAssetBundleName(3, "a");
    manifest->SetAssetBundleName(4, "lonely");
    // The indices go in as 3, 2, and the names they stand for sort the other way round from the
    // index order, so the expected lists below can only come from sorting by name.
    manifest->SetAssetBundleInfo(1, Bytes(1), Indices({3, 2}));
    // Closes the cycle 1 -> 3 -> 1 and adds index 9, which has neither a name nor an info entry.
    manifest->SetAssetBundleInfo(3, Bytes(3), Indices({1, 9}));
    manifest->SetAssetBundleInfo(2, Bytes(2), Indices({}));
    // In index order these two would be listed as "b", "a"; the query is expected to give "a",
    // "b".
    manifest->AddBundleWithVariant(3);
    manifest->AddBundleWithVariant(1);

    EXPECT_EQ(Query(*manifest, 2, ""), (std::vector<std::string>{"a", "a/c", "b", "lonely"}));
    EXPECT_EQ(Query(*manifest, 3, ""), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Query(*manifest, 0, "b"), (std::vector<std::string>{"a", "a/c"}));
    // b -> a -> b: the cycle ends and b is not its own dependency.
    EXPECT_EQ(Query(*manifest, 1, "b"), (std::vector<std::string>{"", "a", "a/c"})) << "index 9 has no name";
    // Four names were set above; the fifth is the empty one made for index 9 when the walk turned
    // it into a name. A query can therefore grow the manifest.
    EXPECT_EQ(manifest->GetNames().size(), 5u) << "the walk gave index 9 an empty name";

    // A bundle without an info entry: the full walk leaves the manifest as it was, the direct
    // query adds a default entry.
    const size_t infos = manifest->GetInfos().size();
    EXPECT_EQ(Query(*manifest, 1, "lonely"), (std::vector<std::string>{}));
    EXPECT_EQ(manifest->GetInfos().size(), infos);
    EXPECT_EQ(Query(*manifest, 0, "lonely"), (std::vector<std::string>{}));
    EXPECT_EQ(manifest->GetInfos().size(), infos + 1);
    // The name is known, so the hash comes from the default entry the direct query has just added,
    // and that hash is zero.
    EXPECT_EQ(manifest->GetAssetBundleHash(String("lonely")), Hash128());
    EXPECT_EQ(manifest->GetAssetBundleHash(String("a/c")), Bytes(2));
}

TEST(AssetBundleManifest, ALongDependencyChainIsWalkedWithoutTheThreadsStack)
{
    ManifestPointer manifest = MakeManifest();
    // Deep enough that a walk using one call frame per link would risk running out of stack.
    constexpr int32_t kLength = 100000;
    // Each bundle depends on the next: 0 on 1, and so on up to 99999 on 100000. Index 100000 has
    // no info entry, which is where the walk ends.
    for (int32_t i = 0; i < kLength; ++i)
        manifest->SetAssetBundleInfo(i, Hash128(), Indices({i + 1}));
    manifest->SetAssetBundleName(0, "root");
    dynamic_array<String> output(kMemTempAlloc);
    manifest->GetAllDependencies(String("root"), output);
    // The walk reaches indices 1 to 100000, so 100000 results. All of them are unnamed, which also
    // shows that equal (empty) names are not merged in the output.
    EXPECT_EQ(output.size(), static_cast<size_t>(kLength));
}

// A stored Hash128 without "bytes[7]": that byte keeps what the manifest held.
struct PartialHash
{
    uint8_t bytes[16] = {};
    // The stored tree records this type name, so the partial layout is matched against the real
    // Hash128 when the manifest reads it.
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The fields are stored under the same names Hash128 uses, so they are matched by name and
        // the gap at 7 does not shift bytes 8 to 15.
        for (int i = 0; i < 16; ++i)
            if (i != 7)
                transfer.Transfer(bytes[i], Hash128::kByteFieldNames[i]);
    }
};
struct PartialInfo
{
    PartialInfo() : AssetBundleDependencies(kMemDynamicArray) {}
    PartialHash AssetBundleHash;
    dynamic_array<int32_t> AssetBundleDependencies;
    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(AssetBundleHash, "AssetBundleHash");
        transfer.TransferWithTypeString(AssetBundleDependencies, "AssetBundleDependencies", "set");
    }
};
using PartialInfoPair = TransferPair<int32_t, PartialInfo>;
// Stores just the object name and the infos. The bundle names and the variants are left out, so
// the read has nothing to replace them with.
struct PartialManifest
{
    String m_Name;
    dynamic_array<PartialInfoPair> AssetBundleInfos;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.TransferWithTypeString(AssetBundleInfos, "AssetBundleInfos", "map");
    }
};

TEST(AssetBundleManifest, EachHashByteIsAFieldOfItsOwnInTheTolerantRead)
{
    ManifestPointer manifest = MakeManifest();
    manifest->SetAssetBundleName(4, "kept");
    // Byte 7 of this hash is 0x80 + 7 = 0x87, the value that has to survive the read.
    manifest->SetAssetBundleInfo(4, Bytes(0x80), Indices({}));
    PartialManifest layout;
    layout.m_Name = "partial";
    PartialInfoPair pair;
    pair.first = 4;
    // Fills byte 7 as well, with 0x47, but Transfer skips it, so 0x47 never reaches the stored
    // image.
    for (int i = 0; i < 16; ++i)
        pair.second.AssetBundleHash.bytes[i] = static_cast<uint8_t>(0x40 + i);
    layout.AssetBundleInfos.push_back(pair);
    test::StoredLayoutImage<PartialManifest> image(layout, "AssetBundleManifest");
    // The helper returns all bits set when the read fails, so any other value means the stored
    // tree was accepted.
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *manifest), ~uint64_t(0));
    const Hash128 hash = manifest->GetAssetBundleHash(String("kept"));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&hash);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], i == 7 ? 0x87 : 0x40 + i) << i;
    EXPECT_EQ(manifest->GetAssetBundleIndex(String("kept")), 4) << "a container the file lacks stays";
}

// A file whose maps are out of index order, with an index twice: sorted, the first kept, and a
// warning that names the file.
using AssetBundleManifestFileTest = test::BundleTest;

TEST_F(AssetBundleManifestFileTest, AManifestStoredOutOfOrderIsSortedWithAWarningNamingItsFile)
{
    test::ExpectedLogRecords expected({"The AssetBundleManifest in 'manifest.assets' stores bundle indices out of ascending order"});
    test::HandWrittenBytes bytes;
    bytes.Text("manifest");
    // Index 7 comes before 2 and then again. After sorting, 2 holds "two" and 7 keeps "seven", the
    // first of its two entries in file order.
    bytes.Int32(3).Int32(7).Text("seven").Int32(2).Text("two").Int32(7).Text("again");
    bytes.Int32(0);
    bytes.Int32(2);
    // The infos are out of order too, yet the test expects one warning for the whole manifest, not
    // one per map.
    bytes.Int32(7).Raw(std::vector<uint8_t>(16, 7)).Int32(1).Int32(2);
    bytes.Int32(2).Raw(std::vector<uint8_t>(16, 2)).Int32(0);

    // Needed only for its type tree, which describes the hand-written bytes to the file writer.
    ManifestPointer reference = MakeManifest();
    TypeTree tree;
    test::BuildObjectTypeTree(*reference, tree);
    AssetFileWriter writer;
    AssetFileTypeDesc type;
    type.classID = kAssetBundleManifestClassID;
    type.tree = &tree;
    const int32_t typeIndex = writer.AddType(type);
    const std::vector<uint8_t>& data = bytes.Get();
    // The bytes go in raw because a manifest filled through its setters could not be relied on to
    // hold the disorder. The last argument is the object's ID in the file, used again below to
    // find it.
    ASSERT_NE(writer.AddObjectData(typeIndex, data.data(), data.size(), 1), 0);
    const std::string path = m_Folder.Join("manifest.file");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    // The file on disk has another name; the load asks for 'manifest.assets', and that is the name
    // the warning has to carry.
    GetObjectStore().SetPathRemap(String("manifest.assets"), String(path.c_str()));

    test::LogCapture log;
    const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String("manifest.assets"), 1);
    Object* object = LoadObjectByInstanceID(instanceID);
    ASSERT_NE(object, nullptr);
    m_Made.push_back(instanceID);
    AssetBundleManifest& manifest = *static_cast<AssetBundleManifest*>(object);
    EXPECT_EQ(test::CountMessages(log, "The AssetBundleManifest in 'manifest.assets' stores bundle indices out of ascending order"), 1);
    ASSERT_EQ(manifest.GetNames().size(), 2u);
    EXPECT_EQ(manifest.GetAssetBundleIndex(String("seven")), 7);
    EXPECT_EQ(manifest.GetAssetBundleIndex(String("again")), -1) << "the second entry of index 7 went";
    // Bundle 7 depends on index 2, so this passes only if both maps still pair each index with its
    // own value after sorting.
    EXPECT_EQ(Query(manifest, 0, "seven"), (std::vector<std::string>{"two"}));
    EXPECT_EQ(manifest.GetAssetBundleHash(String("two")), Hash128FromBytes(std::vector<uint8_t>(16, 2).data(), 16));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
