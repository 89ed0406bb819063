/*
 * Builds small asset files from a description, opens them with AssetFile and compares what comes
 * back with what went in. The fixture supplies one filled probe object with its type tree and its
 * bytes, and many tests bend that one-object file to their case. Objects are read in two ways: a
 * binary read when the stored layout equals the class's, and a tolerant read through the stored
 * tree when it differs. Failures are judged by the open result and the log, so expected records
 * and captures are set up before the call that logs.
 */
#include "Runtime/Serialization/AssetFile/AssetFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/Tests/Fixtures/AssetFileBytes.h"
#include "Runtime/Serialization/Tests/Fixtures/AssetFileTestClasses.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AssetProbe;
using test::AssetProbeV2;
using test::AssetRowsObject;
using test::BuildAssetFile;
using test::BuiltFile;
using test::FixtureExternal;
using test::FixtureFile;
using test::FixtureObject;
using test::FixtureType;

Hash128 MakeHash(uint64_t a, uint64_t b)
{
    Hash128 hash;
    hash.hash1 = a;
    hash.hash2 = b;
    return hash;
}

// The fixture types hold a plain pointer to the tree, so the returned owner has to live until
// BuildAssetFile has read it.
std::unique_ptr<TypeTree> TreeOf(Object& object)
{
    auto tree = std::make_unique<TypeTree>();
    GenerateTypeTree(object, *tree, kTransferOptionNone);
    return tree;
}

// The object's data as a little-endian file stores it, copied into the container the fixture files
// use. For the filled probe it is 180 bytes long, the number the mismatch messages further down
// quote.
template<class T>
std::vector<uint8_t> BytesOfObject(T& object)
{
    const dynamic_array<uint8_t> bytes = test::WriteToBytes(object);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The stored tree of an old script behaviour: an aligned byte, then a 32-bit reference.
void BuildBehaviourTree(TypeTree& tree)
{
    tree.SetTypeName(tree.Root(), "MonoBehaviour");
    tree.SetFieldName(tree.Root(), "Base");
    const TypeTreeCursor enabled = tree.AddChild(tree.Root());
    tree.SetTypeName(enabled, "UInt8");
    tree.SetFieldName(enabled, "m_Enabled");
    tree.MutableNode(enabled).byteSize = 1;
    // The mark pads behind the byte up to the next multiple of 4, so the reference starts at
    // offset 4. Without it, as in a version 3 file, the reference starts at offset 1.
    tree.MutableNode(enabled).metaFlags = kMetaFlagAlignBytes;
    const TypeTreeCursor script = tree.AddChild(tree.Root());
    tree.SetTypeName(script, "PPtr<MonoScript>");
    tree.SetFieldName(script, "m_Script");
    tree.MutableNode(script).byteSize = 8;
    for (const char* part : {"m_FileID", "m_PathID"})
    {
        const TypeTreeCursor child = tree.AddChild(script);
        tree.SetTypeName(child, "int");
        tree.SetFieldName(child, part);
        tree.MutableNode(child).byteSize = 4;
    }
    // One byte, three of padding and the 8-byte reference: 1 + 3 + 8 = 12.
    tree.MutableNode(tree.Root()).byteSize = 12;
}

// Adds zero bytes up to the next multiple and nothing when the size is one already: with a
// multiple of 8, 180 bytes grow to 184 and 184 stay. The multiple must not be 0.
void PadTo(std::vector<uint8_t>& data, size_t multiple)
{
    while (data.size() % multiple != 0)
        data.push_back(0);
}

// Pads before the new bytes and not after them, so the returned start is a multiple of 8 and the
// block ends with the last object's last byte. A probe of 180 bytes, a behaviour of 12 and another
// probe land at 0, 184 and 200. The start is relative to the data block, not to the file.
uint32_t Append(std::vector<uint8_t>& data, const std::vector<uint8_t>& bytes)
{
    PadTo(data, 8);
    const uint32_t start = static_cast<uint32_t>(data.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
    return start;
}

// An opened file, released at the end of the scope.
struct OpenedFile
{
    // The file is made with one reference, which the destructor gives back. The AssetFile is kept
    // after a failed open too, so a test looks at result before it uses the file. Without images,
    // Open gets an array of null pointers.
    explicit OpenedFile(const std::string& path, TransferOptionFlags options = kTransferOptionNone, ResourceImage* const* images = nullptr,
                        uint32_t baseOffset = 0, int64_t endOffset = AssetFile::kWholeFile)
    {
        file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
        ResourceImage* none[AssetFile::kResourceImageCount] = {};
        result = file->Open(String(path.c_str()), images != nullptr ? images : none, kAssetFileCacheBlockSize, false, options, baseOffset,
                            endOffset);
    }
    ~OpenedFile() { file->Release(); }
    // A copy would give the one reference back a second time.
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // The arrow reaches the AssetFile and the dot this holder: opened->GetObjects(), but
    // opened.result.
    AssetFile* operator->() const { return file; }
    AssetFile* file = nullptr;
    int32_t result = 0;
};

// Floating-point values are compared exactly, since a read takes over their bits and rounds
// nothing. An ASSERT that fails leaves only this helper: it keeps the loops inside both arrays
// when the sizes differ, but the calling test goes on.
void ExpectSameProbe(const AssetProbe& read, const AssetProbe& expected)
{
    EXPECT_EQ(read.m_Flag, expected.m_Flag);
    EXPECT_EQ(read.m_Tiny, expected.m_Tiny);
    EXPECT_EQ(read.m_Byte, expected.m_Byte);
    EXPECT_EQ(read.m_Char, expected.m_Char);
    EXPECT_EQ(read.m_Short, expected.m_Short);
    EXPECT_EQ(read.m_UShort, expected.m_UShort);
    EXPECT_EQ(read.m_Int, expected.m_Int);
    EXPECT_EQ(read.m_UInt, expected.m_UInt);
    EXPECT_EQ(read.m_Long, expected.m_Long);
    EXPECT_EQ(read.m_ULong, expected.m_ULong);
    EXPECT_EQ(read.m_Single, expected.m_Single);
    EXPECT_EQ(read.m_Real, expected.m_Real);
    // Both sides pass through c_str(), so texts are compared up to their first NUL.
    EXPECT_EQ(std::string(read.m_Text.c_str()), std::string(expected.m_Text.c_str()));
    ASSERT_EQ(read.m_Values.size(), expected.m_Values.size());
    for (size_t i = 0; i < read.m_Values.size(); ++i)
        EXPECT_EQ(read.m_Values[i], expected.m_Values[i]);
    EXPECT_EQ(read.m_Inner.count, expected.m_Inner.count);
    EXPECT_EQ(read.m_Inner.weight, expected.m_Inner.weight);
    ASSERT_EQ(read.m_Inners.size(), expected.m_Inners.size());
    for (size_t i = 0; i < read.m_Inners.size(); ++i)
    {
        EXPECT_EQ(read.m_Inners[i].count, expected.m_Inners[i].count);
        EXPECT_EQ(read.m_Inners[i].weight, expected.m_Inners[i].weight);
    }
    ASSERT_EQ(read.m_Names.size(), expected.m_Names.size());
    for (size_t i = 0; i < read.m_Names.size(); ++i)
        EXPECT_EQ(std::string(read.m_Names[i].c_str()), std::string(expected.m_Names[i].c_str()));
}

// What the later layout makes of the first one's values.
void ExpectProbeReadAsV2(const AssetProbeV2& read, const AssetProbe& stored)
{
    EXPECT_EQ(std::string(read.m_Text.c_str()), std::string(stored.m_Text.c_str()));
    EXPECT_EQ(read.m_Flag, stored.m_Flag);
    EXPECT_EQ(read.m_Byte, stored.m_Byte);
    EXPECT_EQ(read.m_Short, stored.m_Short);
    // Fields whose type changed are expected as the converted value: the 16-bit number as a 32-bit
    // one, the int as a float and, further down, the single as a double. The other fields have to
    // arrive unchanged.
    EXPECT_EQ(read.m_UShort, static_cast<int32_t>(stored.m_UShort));
    EXPECT_EQ(read.m_Int, static_cast<float>(stored.m_Int));
    // The stored layout has no such field, so 77 can't come from the file: it is the value the
    // class itself gives the field, and the tolerant read has to leave it alone.
    EXPECT_EQ(read.m_Added, 77);
    EXPECT_EQ(read.m_UInt, stored.m_UInt);
    EXPECT_EQ(read.m_Long, stored.m_Long);
    EXPECT_EQ(read.m_ULong, stored.m_ULong);
    EXPECT_EQ(read.m_Single, static_cast<double>(stored.m_Single));
    EXPECT_EQ(read.m_Real, stored.m_Real);
    ASSERT_EQ(read.m_Values.size(), stored.m_Values.size());
    for (size_t i = 0; i < read.m_Values.size(); ++i)
        EXPECT_EQ(read.m_Values[i], stored.m_Values[i]);
    EXPECT_EQ(read.m_Inner.count, stored.m_Inner.count);
    EXPECT_EQ(read.m_Inner.weight, stored.m_Inner.weight);
    // The same rule one level down: a field added to the nested struct keeps the value it had
    // before the read.
    EXPECT_EQ(read.m_Inner.extra, 5);
    ASSERT_EQ(read.m_Inners.size(), stored.m_Inners.size());
    for (size_t i = 0; i < read.m_Inners.size(); ++i)
    {
        EXPECT_EQ(read.m_Inners[i].count, stored.m_Inners[i].count);
        EXPECT_EQ(read.m_Inners[i].weight, stored.m_Inners[i].weight);
    }
    ASSERT_EQ(read.m_Names.size(), stored.m_Names.size());
    for (size_t i = 0; i < read.m_Names.size(); ++i)
        EXPECT_EQ(std::string(read.m_Names[i].c_str()), std::string(stored.m_Names[i].c_str()));
}

// gtest makes a new instance for each test, so the probe, its tree, its bytes and the log capture
// start afresh and a test may change them. File descriptions point at m_ProbeTree and
// m_BehaviourTree, which therefore have to outlive them.
class AssetFileTest : public testing::Test
{
protected:
    // Runs once, before the first test of the suite. The reader finds the class of a stored type
    // by its ID, so the classes must be registered before a file is opened.
    static void SetUpTestSuite() { test::RegisterAssetTestClasses(); }

    void SetUp() override
    {
        // Filling comes first, because the bytes are taken from the values the probe has at that
        // moment.
        test::FillProbe(m_Probe);
        m_ProbeTree = TreeOf(m_Probe);
        m_ProbeBytes = BytesOfObject(m_Probe);
        BuildBehaviourTree(m_BehaviourTree);
    }
    // The reader's reports of objects whose transfer consumed another number of bytes than
    // stored, as logged.
    std::vector<std::string> Mismatches() const
    {
        // Picks the size reports out of the whole capture, so a test can count them although
        // layout or overlap records were logged beside them.
        std::vector<std::string> reports;
        for (const std::string& message : m_Log.Messages())
            if (message.find("Mismatched serialization") != std::string::npos)
                reports.push_back(message);
        return reports;
    }
    static std::string MismatchText(const char* className, size_t read, size_t expected)
    {
        // MismatchText("AssetProbe", 180, 181) ends in "(Read 180 bytes but expected 181 bytes)":
        // first what the read consumed, then what the object table promised.
        return "Mismatched serialization in the builtin class '" + std::string(className) + "'. (Read " + std::to_string(read) +
               " bytes but expected " + std::to_string(expected) + " bytes)";
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Made from a range, the string keeps the zero bytes at which a C string would end.
        return m_Folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // A file of one probe object (path ID 1) of the given format version.
    FixtureFile ProbeFile(int32_t version)
    {
        FixtureFile file;
        file.version = version;
        FixtureType type;
        type.classID = test::kAssetProbeClassID;
        type.typeHash = MakeHash(1, 2);
        type.tree = m_ProbeTree.get();
        file.types.push_back(type);
        FixtureObject object;
        object.pathID = 1;
        // The data block is still empty here, so the probe starts at 0 and its last byte is the
        // last one of the block. The size cases of the metadata test build on that.
        object.byteStart = Append(file.data, m_ProbeBytes);
        object.byteSize = static_cast<uint32_t>(m_ProbeBytes.size());
        // From version 16 an object names its type by its index in the type table, here 0. Before
        // that it names the type by class ID, and the reader has to look the entry up.
        object.type = version >= 16 ? 0 : test::kAssetProbeClassID;
        object.classID = static_cast<int16_t>(test::kAssetProbeClassID);
        file.objects.push_back(object);
        return file;
    }

    test::TempFolder m_Folder;
    test::LogCapture m_Log;
    AssetProbe m_Probe;
    std::unique_ptr<TypeTree> m_ProbeTree;
    std::vector<uint8_t> m_ProbeBytes;
    TypeTree m_BehaviourTree;
};

// Every format version: two types (a class and a script behaviour), three objects, a script
// reference (read from the behaviour's bytes up to version 10), two externals and the
// trailing string, each field checked; then the objects read back.
TEST_F(AssetFileTest, EveryFormatVersionReadsEveryField)
{
    // These are all the versions the reader takes: the header test shows 1 rejected as invalid and
    // 18 turned away with a code of its own.
    for (int32_t v = 2; v <= 17; ++v)
    {
        SCOPED_TRACE(testing::Message() << "format version " << v);
        // Version 3 stores no meta flags: its trees carry no alignment, so the reference
        // follows the enabled byte directly.
        const std::vector<uint8_t> behaviourBytes = v == 3 ? std::vector<uint8_t>{1, 1, 0, 0, 0, 0xF4, 0x01, 0, 0, 0, 0, 0}
                                                           : std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 0xF4, 0x01, 0, 0};
        FixtureFile file;
        file.version = v;
        file.engineVersion = "2021.3.fixture";
        file.platform = 24;
        file.trailing = "trailer";

        FixtureType probeType;
        probeType.classID = test::kAssetProbeClassID;
        probeType.typeHash = MakeHash(0x1111, 0x2222);
        probeType.tree = m_ProbeTree.get();
        FixtureType behaviourType;
        behaviourType.classID = 114;
        behaviourType.typeFlag = 1;
        behaviourType.scriptTypeIndex = 0;
        behaviourType.scriptID = MakeHash(0x5151, 0x5252);
        behaviourType.typeHash = MakeHash(0x3333, 0x4444);
        behaviourType.tree = &m_BehaviourTree;
        file.types = {probeType, behaviourType};

        // From version 14 the path ID is one that needs more than 32 bits, so a reader that cut it
        // to 32 would return 0x23456789. Older files get 9, which fits and still follows 1 and 5,
        // because the object table has to be in ascending order.
        const int64_t bigPathID = v >= 14 ? 0x123456789LL : 9;
        // Append aligns each start to 8, which puts the three objects at 0, 184 and 200 of the
        // data block.
        const uint32_t probeStart = Append(file.data, m_ProbeBytes);
        const uint32_t behaviourStart = Append(file.data, behaviourBytes);
        const uint32_t secondProbeStart = Append(file.data, m_ProbeBytes);
        const uint32_t probeSize = static_cast<uint32_t>(m_ProbeBytes.size());
        FixtureObject first{
            1, probeStart, probeSize, v >= 16 ? 0 : test::kAssetProbeClassID, static_cast<int16_t>(test::kAssetProbeClassID), -1, 0};
        // From version 11 the object itself points at entry 0 of file.scripts. Before that it says
        // -1, and the reader has to find the reference in the behaviour's bytes. The type flag 1
        // is given to the object from version 15, the first that stores it.
        FixtureObject behaviour{
            5, behaviourStart, 12, v >= 16 ? 1 : 114, 114, static_cast<int16_t>(v >= 11 ? 0 : -1), static_cast<uint8_t>(v >= 15 ? 1 : 0)};
        FixtureObject second{bigPathID,
                             secondProbeStart,
                             probeSize,
                             v >= 16 ? 0 : test::kAssetProbeClassID,
                             static_cast<int16_t>(test::kAssetProbeClassID),
                             -1,
                             0};
        file.objects = {first, behaviour, second};
        file.scripts = {LocalReference{1, 500}};
        // The first string of an external does not come back: the path name checked further down
        // is the last member, and "ignored" must appear nowhere.
        file.externals = {FixtureExternal{"ignored", GUID(1, 2, 3, 4), 3, "library/other.assets"},
                          FixtureExternal{"", GUID(), 0, "Resources/second.assets"}};

        const BuiltFile built = BuildAssetFile(file);
        const std::string path = Write("version" + std::to_string(v) + ".assets", built.bytes);
        // A capture of its own for each version, made before the open, so the check below sees
        // only what this open logged.
        test::LogCapture log;
        OpenedFile opened(path);
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        EXPECT_TRUE(log.Messages().empty());

        AssetFile& asset = *opened.file;
        EXPECT_EQ(asset.GetFormatVersion(), v);
        EXPECT_FALSE(asset.IsByteSwapped());
        EXPECT_TRUE(asset.HasTypeTrees());
        // What a version does not store keeps the reader's default: the platform is -2 before
        // version 8, the engine version is empty before 7 and the trailing string is empty before
        // 5. A reader that took a field too early or too late would also shift everything behind
        // it.
        EXPECT_EQ(asset.GetTargetPlatform(), v >= 8 ? 24 : -2);
        EXPECT_EQ(asset.GetOptions(), kTransferOptionObjectStoreRead);
        EXPECT_EQ(std::string(asset.GetEngineVersion().c_str()), v >= 7 ? "2021.3.fixture" : "");
        EXPECT_EQ(std::string(asset.GetTrailingString().c_str()), v >= 5 ? "trailer" : "");

        ASSERT_EQ(asset.GetTypes().size(), 2u);
        const SerializedType& readProbeType = asset.GetTypes()[0];
        const SerializedType& readBehaviourType = asset.GetTypes()[1];
        EXPECT_EQ(readProbeType.GetType(), &AssetProbe::s_TypeRecord);
        ASSERT_NE(readBehaviourType.GetType(), nullptr);
        EXPECT_EQ(readBehaviourType.GetClassID(), 114);
        EXPECT_EQ(readProbeType.GetTypeFlag(), 0);
        // Type flags are stored from version 15 (with the objects until 16).
        EXPECT_EQ(readBehaviourType.GetTypeFlag(), v >= 15 ? 1 : 0);
        // -1 stands for no script, and the probe's class has none in any version.
        EXPECT_EQ(readProbeType.GetScriptTypeIndex(), -1);
        // This holds for all versions, although the objects of versions up to 10 were written with
        // -1: there the index results from the reference the reader took out of the behaviour's
        // bytes.
        EXPECT_EQ(readBehaviourType.GetScriptTypeIndex(), 0);
        EXPECT_EQ(readProbeType.GetScriptID(), Hash128());
        // Both hashes are stored from version 13; older files leave them zero.
        EXPECT_EQ(readProbeType.GetTypeHash(), v >= 13 ? MakeHash(0x1111, 0x2222) : Hash128());
        EXPECT_EQ(readBehaviourType.GetScriptID(), v >= 13 ? MakeHash(0x5151, 0x5252) : Hash128());
        EXPECT_EQ(readBehaviourType.GetTypeHash(), v >= 13 ? MakeHash(0x3333, 0x4444) : Hash128());
        ASSERT_NE(readProbeType.GetTypeTree(), nullptr);
        ASSERT_NE(readBehaviourType.GetTypeTree(), nullptr);
        EXPECT_EQ(readProbeType.GetTypeTree()->NodeCount(), m_ProbeTree->NodeCount());
        EXPECT_EQ(readBehaviourType.GetTypeTree()->NodeCount(), m_BehaviourTree.NodeCount());
        if (v != 3) // version 3 stores no meta flags, so its trees lose the alignment marks
        {
            EXPECT_TRUE(TypeTreeEqual(readProbeType.GetTypeTree()->Root(), m_ProbeTree->Root()));
            EXPECT_TRUE(TypeTreeEqual(readBehaviourType.GetTypeTree()->Root(), m_BehaviourTree.Root()));
        }

        ASSERT_EQ(asset.GetObjects().size(), 3u);
        // The table holds positions in the file, so the start inside the data block is moved by
        // the block's own position. The type is an index in every version, also where the file
        // named a class ID: both probes share entry 0 and the behaviour has entry 1.
        const ObjectEntry expected[] = {
            {1, built.dataPosition + probeStart, probeSize, 0},
            {5, built.dataPosition + behaviourStart, 12, 1},
            {bigPathID, built.dataPosition + secondProbeStart, probeSize, 0},
        };
        for (size_t i = 0; i < 3; ++i)
        {
            const ObjectEntry& entry = asset.GetObjects()[i];
            EXPECT_EQ(entry.pathID, expected[i].pathID);
            EXPECT_EQ(entry.byteStart, expected[i].byteStart);
            EXPECT_EQ(entry.byteSize, expected[i].byteSize);
            EXPECT_EQ(entry.typeIndex, expected[i].typeIndex);
        }

        // One entry with file ID 1 and path ID 500, whichever way it came. Up to version 10 it is
        // built from the behaviour's data, where 500 is stored as F4 01 00 00 (0x1F4); later it is
        // the stored script table.
        ASSERT_EQ(asset.GetScriptTypes().size(), 1u);
        EXPECT_EQ(asset.GetScriptTypes()[0].m_FileID, 1);
        EXPECT_EQ(asset.GetScriptTypes()[0].m_PathID, 500);

        ASSERT_EQ(asset.GetExternalCount(), 2u);
        EXPECT_EQ(std::string(asset.GetExternal(0).pathName.c_str()), "library/other.assets");
        EXPECT_EQ(std::string(asset.GetExternal(1).pathName.c_str()), "Resources/second.assets");
        EXPECT_EQ(asset.GetExternal(0).guid, v >= 5 ? GUID(1, 2, 3, 4) : GUID());
        EXPECT_EQ(asset.GetExternal(0).type, v >= 5 ? 3 : 0);

        const TypeRecord* type = nullptr;
        LocalReference script;
        // Starts as another label than the one expected, so the check shows that the call fills it
        // in with the label the file was made with.
        MemoryLabel label = kMemDefault;
        ASSERT_TRUE(asset.GetObjectInfo(5, type, script, label));
        EXPECT_EQ(type->classID, 114);
        EXPECT_EQ(script.m_FileID, 1);
        EXPECT_EQ(script.m_PathID, 500);
        EXPECT_EQ(label, kMemSerialization);
        // At this point script still holds 1 and 500 from the behaviour, so the next two checks
        // show that an object without a script overwrites them with -1 and 0.
        ASSERT_TRUE(asset.GetObjectInfo(1, type, script, label));
        EXPECT_EQ(script.m_FileID, -1);
        EXPECT_EQ(script.m_PathID, 0);

        // Without alignment marks the stored tree of version 3 differs from the class's, so the
        // expectations of a binary read do not apply to it.
        if (v == 3)
            continue;
        // The stored layout equals the class's: both objects take the binary read, and the
        // layout is compared once for the type.
        const int buildsBefore = test::s_AssetLayoutBuilds;
        for (int64_t pathID : {int64_t(1), bigPathID})
        {
            AssetProbe read;
            const TypeTree* storedTree = nullptr;
            // Starts with the opposite of the expected answer, so a call that left it alone would
            // fail the check.
            bool withTree = true;
            asset.ReadObject(pathID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, read);
            EXPECT_FALSE(withTree);
            EXPECT_EQ(storedTree, readProbeType.GetTypeTree());
            EXPECT_TRUE(read.IsPersistent());
            ExpectSameProbe(read, m_Probe);
        }
        EXPECT_EQ(test::s_AssetLayoutBuilds, buildsBefore + 1);
        // The state is -1 until the type's layout has been compared, 0 when it matched and 1 when
        // it differs. It is kept with the type, which is why the second probe caused no further
        // layout build.
        EXPECT_EQ(readProbeType.GetLayoutState(), 0);
        EXPECT_TRUE(Mismatches().empty());
    }
}

// Big-endian files in both metadata placements: the layout rows' big-endian image read back
// through the stored tree gives the values whose little-endian image is known.
TEST_F(AssetFileTest, BigEndianFilesSwapMetadataTreesAndObjectData)
{
    // Needed only for its tree: the object bytes come from the hand-written image and not from
    // this instance.
    AssetRowsObject rows;
    std::unique_ptr<TypeTree> rowsTree = TreeOf(rows);
    const std::vector<uint8_t> bigImage(std::begin(test::kBigEndianImage), std::end(test::kBigEndianImage));
    const uint8_t behaviourBytes[] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x01, 0xF4};
    // Version 8 keeps its metadata behind the object data, the others in front of it. 8, 9 and 10
    // also take the script reference from the behaviour's bytes, so these must be swapped as well,
    // or 1 and 500 would come out as 0x01000000 and 0xF4010000.
    for (int32_t v : {8, 9, 10, 14, 17})
    {
        SCOPED_TRACE(testing::Message() << "format version " << v);
        FixtureFile file;
        file.version = v;
        file.bigEndian = true;
        file.trailing = "end";
        FixtureType rowsType;
        rowsType.classID = test::kAssetRowsClassID;
        // All sixteen bytes differ, so a hash read in the wrong byte order can't equal this one by
        // chance.
        rowsType.typeHash = MakeHash(0x0102030405060708ull, 0x1112131415161718ull);
        rowsType.tree = rowsTree.get();
        FixtureType behaviourType;
        behaviourType.classID = 114;
        behaviourType.scriptTypeIndex = 0;
        behaviourType.tree = &m_BehaviourTree;
        file.types = {rowsType, behaviourType};
        const uint32_t rowsStart = Append(file.data, bigImage);
        const uint32_t behaviourStart = Append(file.data, std::vector<uint8_t>(behaviourBytes, behaviourBytes + sizeof(behaviourBytes)));
        file.objects = {
            FixtureObject{3, rowsStart, static_cast<uint32_t>(bigImage.size()), v >= 16 ? 0 : test::kAssetRowsClassID,
                          static_cast<int16_t>(test::kAssetRowsClassID), -1, 0},
            FixtureObject{4, behaviourStart, 12, v >= 16 ? 1 : 114, 114, static_cast<int16_t>(v >= 11 ? 0 : -1), 0},
        };
        file.scripts = {LocalReference{1, 500}};
        // Here the GUID goes through a big-endian file and has to come back with the same four
        // words.
        file.externals = {FixtureExternal{"", GUID(0xA, 0xB, 0xC, 0xD), 2, "other"}};

        const BuiltFile built = BuildAssetFile(file);
        OpenedFile opened(Write("big" + std::to_string(v) + ".assets", built.bytes));
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        AssetFile& asset = *opened.file;
        EXPECT_TRUE(asset.IsByteSwapped());
        ASSERT_EQ(asset.GetTypes().size(), 2u);
        EXPECT_EQ(asset.GetTypes()[0].GetTypeHash(), v >= 13 ? rowsType.typeHash : Hash128());
        EXPECT_TRUE(TypeTreeEqual(asset.GetTypes()[0].GetTypeTree()->Root(), rowsTree->Root()));
        ASSERT_EQ(asset.GetObjects().size(), 2u);
        EXPECT_EQ(asset.GetObjects()[0].byteStart, built.dataPosition + rowsStart);
        EXPECT_EQ(asset.GetObjects()[1].byteSize, 12u);
        ASSERT_EQ(asset.GetScriptTypes().size(), 1u);
        EXPECT_EQ(asset.GetScriptTypes()[0].m_FileID, 1);
        EXPECT_EQ(asset.GetScriptTypes()[0].m_PathID, 500);
        ASSERT_EQ(asset.GetExternalCount(), 1u);
        EXPECT_EQ(asset.GetExternal(0).guid, GUID(0xA, 0xB, 0xC, 0xD));
        EXPECT_EQ(asset.GetExternal(0).type, 2);
        EXPECT_EQ(std::string(asset.GetTrailingString().c_str()), "end");

        // The stored tree is the class's own: the byte-swapping binary read takes the bytes
        // written out by hand above, and the values written back little-endian match the
        // little-endian image.
        AssetRowsObject read;
        bool withTree = true;
        asset.ReadObject(3, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, read);
        EXPECT_FALSE(withTree);
        EXPECT_EQ(asset.GetTypes()[0].GetLayoutState(), 0);
        EXPECT_EQ(test::AsVector(test::WriteToBytes(read.m_Rows)),
                  std::vector<uint8_t>(std::begin(test::kLittleEndianImage), std::end(test::kLittleEndianImage)));
        EXPECT_TRUE(Mismatches().empty());
    }
}

// One way to damage a header and the open result it must give. changeFile edits the description
// before the bytes are built, changeBytes edits the finished bytes, and either may be null. The
// first suits values the builder can be told to write, the second needs the real size of the file.
struct HeaderCase
{
    const char* description;
    int32_t version;
    void (*changeFile)(FixtureFile& file);
    void (*changeBytes)(std::vector<uint8_t>& bytes);
    int32_t result;
};

// Writes the highest byte first: 1348, which is 0x544, becomes 00 00 05 44. The header's numbers
// have this order in little-endian files too. The four bytes from "at" on must exist.
void StoreBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Each row starts from a one-probe file that opens without complaint and changes one thing in it,
// so the result can be put down to that change.
TEST_F(AssetFileTest, HeaderChecksRejectDamagedHeaders)
{
    // The edits sit right at the limits. The header of version 9 and later has 20 bytes, so 19 are
    // one too few. Metadata of size - 19 bytes behind it would end at 20 + size - 19 = size + 1,
    // one byte past the file. Offset 0 holds the metadata size and offset 4 the file size. A cut
    // to 40 bytes keeps the header and only 20 bytes of metadata.
    const HeaderCase cases[] = {
        {"a 19-byte file", 17, nullptr, [](std::vector<uint8_t>& bytes) { bytes.resize(19); }, -1},
        {"an empty file", 17, nullptr, [](std::vector<uint8_t>& bytes) { bytes.clear(); }, -1},
        {"format version 1", 17, [](FixtureFile& file) { file.formatVersion = 1; }, nullptr, -1},
        {"format version 0", 17, [](FixtureFile& file) { file.formatVersion = 0; }, nullptr, -1},
        {"format version 18", 17, [](FixtureFile& file) { file.formatVersion = 18; }, nullptr, 1},
        {"metadata size of all ones", 17, [](FixtureFile& file) { file.metadataSize = 0xFFFFFFFFu; }, nullptr, -1},
        {"v9 file size 0", 9, [](FixtureFile& file) { file.fileSize = 0; }, nullptr, -1},
        {"v9 file size all ones", 9, [](FixtureFile& file) { file.fileSize = 0xFFFFFFFFu; }, nullptr, -1},
        {"v9 file size below the data offset", 9, [](FixtureFile& file) { file.dataOffset = 0x10000; }, nullptr, -1},
        {"v9 file size past the end", 9, nullptr,
         [](std::vector<uint8_t>& bytes) { StoreBigEndian(bytes, 4, static_cast<uint32_t>(bytes.size()) + 1); }, -1},
        {"v17 metadata past the file size", 17, nullptr,
         [](std::vector<uint8_t>& bytes) { StoreBigEndian(bytes, 0, static_cast<uint32_t>(bytes.size()) - 19); }, -1},
        {"v8 metadata larger than the file", 8, nullptr,
         [](std::vector<uint8_t>& bytes) { StoreBigEndian(bytes, 0, static_cast<uint32_t>(bytes.size()) + 1); }, -1},
        {"v8 metadata size 0", 8, [](FixtureFile& file) { file.metadataSize = 0; }, nullptr, -1},
        {"endianness 2", 17, [](FixtureFile& file) { file.endianness = 2; }, nullptr, -1},
        {"v8 endianness 2", 8, [](FixtureFile& file) { file.endianness = 2; }, nullptr, -1},
        {"a file truncated inside its metadata", 17, nullptr, [](std::vector<uint8_t>& bytes) { bytes.resize(40); }, -1},
    };
    for (const HeaderCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        // Built anew for each row, since the row edits it.
        FixtureFile file = ProbeFile(row.version);
        if (row.changeFile != nullptr)
            row.changeFile(file);
        // Must come between the two edits: the first changes what is built, the second what was
        // built.
        std::vector<uint8_t> bytes = BuildAssetFile(file).bytes;
        if (row.changeBytes != nullptr)
            row.changeBytes(bytes);
        const std::string path = Write("header.assets", bytes);
        // A failure's record names the file; nothing else is logged.
        test::ExpectedLogRecords expected(row.result == -1 ? std::vector<std::string>{path} : std::vector<std::string>{});
        test::LogCapture log;
        OpenedFile opened(path);
        EXPECT_EQ(opened.result, row.result);
        if (row.result == -1)
        {
            EXPECT_TRUE(log.Contains(path)) << "the failure names the file";
        }
        else
        {
            // Only the row with format version 18 gets here: a file newer than the reader knows
            // gives 1 and no log record, unlike a damaged one.
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

// One edit to a one-probe file with the result of opening it. The message may be just the
// beginning of the logged text, as it is looked up inside the log.
struct MetadataCase
{
    const char* description;
    int32_t version;
    void (*change)(FixtureFile& file);
    int32_t result;
    const char* message; // null: none of its own beyond the file's report
};

// Every rejected row has to name the file in the log, whether or not the check has a message of
// its own; accepted rows must log nothing.
TEST_F(AssetFileTest, MetadataChecksWithTheirMessages)
{
    // The size rows use the probe's 180 bytes at the start of the data block: 180 ends with the
    // file, 181 is one too many. In version 8 the metadata follows the data, so one more byte runs
    // into it. The start 0xFFFFFFF0 plus 180 is 0xA4 in 32 bits, which looks like a small offset,
    // so the sum has to be checked without wrapping.
    const MetadataCase cases[] = {
        {"platform 24 accepted", 17, [](FixtureFile& file) { file.platform = 24; }, 0, nullptr},
        {"platform 13 rejected", 17, [](FixtureFile& file) { file.platform = 13; }, -1,
         "The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease "
         "make sure to "
         "build AssetBundles using the build target platform that it is used by.\nFile's Build target is: 13\n"},
        {"v15 without types", 15,
         [](FixtureFile& file) {
             // The object goes too, or it would name a type that is no longer there and the file
             // could fail for that reason instead.
             file.types.clear();
             file.objects.clear();
         },
         -1, "Unable to load type information from this file."},
        {"v17 without types and objects", 17,
         [](FixtureFile& file) {
             file.types.clear();
             file.objects.clear();
         },
         0, nullptr},
        {"one byte left over", 17, [](FixtureFile& file) { file.extraMetadataBytes = 1; }, -1, nullptr},
        {"v8 one byte left over", 8, [](FixtureFile& file) { file.extraMetadataBytes = 1; }, -1, nullptr},
        {"v16 object type flag differs from its type's", 16,
         [](FixtureFile& file) {
             // The first object sets its type's flag; the second differs from it.
             FixtureObject second = file.objects[0];
             second.pathID = 2;
             second.typeFlag = 3;
             file.objects.push_back(second);
         },
         -1, "Invalid serialized file. File: \""},
        {"v15 object type flag differs from its type's", 15,
         [](FixtureFile& file) {
             // The first object gives its type the flag 2. The 0 of the second is then a
             // contradiction and not a sign for "not given".
             file.objects[0].typeFlag = 2;
             FixtureObject second = file.objects[0];
             second.pathID = 2;
             second.typeFlag = 0;
             file.objects.push_back(second);
         },
         -1, "Invalid serialized file. File: \""},
        {"v16 objects sharing their type's flag", 16,
         [](FixtureFile& file) {
             // The 4 set on the type plays no part, because version 16 stores the flags with the
             // objects. Both objects say 2, so they agree and the file opens.
             file.types[0].typeFlag = 4;
             file.objects[0].typeFlag = 2;
             FixtureObject second = file.objects[0];
             second.pathID = 2;
             file.objects.push_back(second);
         },
         0, nullptr},
        {"object ends exactly at the file size", 17,
         [](FixtureFile& file) { file.objects[0].byteSize = static_cast<uint32_t>(file.data.size()); }, 0, nullptr},
        {"object ends one byte past the file size", 17,
         [](FixtureFile& file) { file.objects[0].byteSize = static_cast<uint32_t>(file.data.size()) + 1; }, -1, nullptr},
        {"v8 object ends past the metadata", 8, [](FixtureFile& file) { file.objects[0].byteSize += 1; }, -1, nullptr},
        {"object start wraps", 17, [](FixtureFile& file) { file.objects[0].byteStart = 0xFFFFFFF0u; }, -1, nullptr},
        {"v17 type index out of range", 17, [](FixtureFile& file) { file.objects[0].type = 1; }, -1, nullptr},
        {"v16 negative type index", 16, [](FixtureFile& file) { file.objects[0].type = -1; }, -1, nullptr},
        {"a type tree that does not read", 17,
         [](FixtureFile& file) {
             file.types[0].tree = nullptr; // the record then ends where a tree should be
         },
         -1, nullptr},
    };
    for (const MetadataCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        // Each row edits its own copy, so the edits don't add up.
        FixtureFile file = ProbeFile(row.version);
        row.change(file);
        const std::string path = Write("metadata.assets", BuildAssetFile(file).bytes);
        // The records this row may log: its own message if it has one, and the report with the
        // path if the open fails. An accepted row leaves the list empty.
        std::vector<std::string> records;
        if (row.message != nullptr)
            records.push_back(row.message);
        if (row.result != 0)
            records.push_back(path);
        test::ExpectedLogRecords expected(records);
        test::LogCapture log;
        OpenedFile opened(path);
        EXPECT_EQ(opened.result, row.result);
        if (row.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(row.message));
        }
        if (row.result != 0)
        {
            EXPECT_TRUE(log.Contains(path)) << "the failure names the file";
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

// A count is checked against the bytes that are left before it is used. The four counts of the
// metadata (types, objects, script references, externals) are found by their offsets and made huge
// one after the other, each in a new copy of the file.
TEST_F(AssetFileTest, CountsLargerThanTheMetadataFailBeforeAnythingIsSized)
{
    test::ExpectedLogRecords expected(
        {"Invalid serialized file metadata (the type count does not fit in the metadata, format version 17, at byte 17 of 1164).",
         "Invalid serialized file metadata (the object count does not fit in the metadata, format version 17, at byte 1109 of 1164).",
         "Invalid serialized file metadata (the script reference count does not fit in the metadata, format version 17, at byte 1136 of "
         "1164).",
         "Invalid serialized file metadata (the external count does not fit in the metadata, format version 17, at byte 1140 of 1164)."});
    // Each count of an otherwise valid version-17 file is patched to 0x7FFFFFFF.
    FixtureFile base = ProbeFile(17);
    base.externals = {FixtureExternal{"", GUID(), 0, "x"}};
    // Built separately, without header and data, so offsets can be counted from its beginning and
    // its end.
    const std::vector<uint8_t> metadata = test::BuildMetadata(base, 0);
    // In front of the count lie the version text with its NUL, the 4-byte platform and the byte
    // that says whether trees are stored. With 7 characters of text that is 8 + 4 + 1 = 13, so the
    // count ends at byte 17, the position in the first expected message.
    const size_t typeCount = base.engineVersion.size() + 1 + 4 + 1;
    // From the end: trailing NUL, the external record (skipped NUL, GUID, type, "x"), counts.
    const size_t externalCount = metadata.size() - (1 + 1 + 16 + 4 + 2) - 4;
    // The file has no script references, so that count sits directly in front of the external
    // count: 1136 - 4 = 1132 in metadata of 1164 bytes.
    const size_t scriptCount = externalCount - 4;
    // The object record (20 bytes) starts aligned; 0 to 3 zero bytes follow the count.
    const size_t recordStart = scriptCount - 20;
    // Tries the four possible paddings and looks for a little-endian 1, the number of objects. The
    // record starts at 1132 - 20 = 1112 and the count is found 3 padding bytes earlier, at 1105;
    // it ends at 1109, as the message says. 0 can stand for "not found", since the version text
    // lies there.
    size_t objectCount = 0;
    for (size_t padding = 0; padding < 4; ++padding)
    {
        const size_t at = recordStart - 4 - padding;
        if (metadata[at] == 1 && metadata[at + 1] == 0 && metadata[at + 2] == 0 && metadata[at + 3] == 0)
            objectCount = at;
    }
    ASSERT_NE(objectCount, 0u);
    for (size_t offset : {typeCount, objectCount, scriptCount, externalCount})
    {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> bytes = BuildAssetFile(base).bytes;
        // The offsets count from the start of the metadata, which follows the 20-byte header.
        const size_t at = 20 + offset;
        // Checks the offset before anything is patched: the counts are 1, 1, 0 and 1, so a larger
        // number means the arithmetic above no longer fits the layout.
        const uint32_t before = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
        EXPECT_LE(before, 1u) << "the offset points at a count";
        // Little-endian 0x7FFFFFFF, the largest count that is still positive as a signed 32-bit
        // number, so a test for negative counts alone would let it through.
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFF;
        bytes[at + 2] = 0xFF;
        bytes[at + 3] = 0x7F;
        const std::string path = Write("counts.assets", bytes);
        test::LogCapture log;
        OpenedFile opened(path);
        EXPECT_EQ(opened.result, AssetFile::kOpenInvalid);
        EXPECT_TRUE(log.Contains("does not fit in the metadata"));
        EXPECT_TRUE(log.Contains(path));
    }
}

TEST_F(AssetFileTest, EngineVersionIsCheckedOnlyForFilesWithoutTypeTrees)
{
    // Four of the rows are rejected, and the message of each begins like this.
    test::ExpectedLogRecords expectedRecords({"Invalid serialized file version."});
    struct VersionCase
    {
        std::string stored;
        bool hasTypeTrees;
        uint32_t options;
        int32_t result;
    };
    // The player's version as files store it, and one that differs from it in one character.
    const std::string plain = GetEngineVersionWithoutRevision();
    // Changes only the last character. An x becomes y and anything else becomes x, so the result
    // differs from the player's version whatever that ends in.
    std::string differing = plain;
    differing.back() = differing.back() == 'x' ? 'y' : 'x';
    // What the full version string has after the plain version, that is the revision alone. Put
    // behind the differing version, it makes a text whose revision is right and whose version is
    // wrong.
    const std::string withRevisionOnly = std::string(GetEngineVersionString()).substr(plain.size());
    // A file without type trees must carry the player's version, with or without its revision;
    // even one more space is refused. The check does not apply when trees are stored or when the
    // object-read option is set. A text followed by a line break and 2 passes whatever the text
    // is, while the same with 3 does not.
    const VersionCase cases[] = {
        {plain, false, 0, 0},
        // Files written while the version was stored with its revision.
        {GetEngineVersionString(), false, 0, 0},
        {differing, false, 0, -1},
        {differing + withRevisionOnly, false, 0, -1},
        {plain + " ", false, 0, -1},
        {differing, false, kTransferOptionAssetFileObjectRead, 0},
        {differing, true, 0, 0},
        {"any text\n2", false, 0, 0},
        {"any text\n3", false, 0, -1},
    };
    for (const VersionCase& row : cases)
    {
        SCOPED_TRACE(row.stored);
        FixtureFile file = ProbeFile(17);
        file.engineVersion = row.stored;
        file.hasTypeTrees = row.hasTypeTrees;
        const std::string path = Write("engine.assets", BuildAssetFile(file).bytes);
        test::LogCapture log;
        OpenedFile opened(path, static_cast<TransferOptionFlags>(row.options));
        EXPECT_EQ(opened.result, row.result);
        if (row.result != 0)
        {
            // The message quotes the stored text in full, but the expected version without its
            // revision.
            const std::string expected = "Invalid serialized file version. File: \"" + path + "\". Expected version: " + plain +
                                         ". Actual version: " + row.stored + ".";
            EXPECT_TRUE(log.Contains(expected));
        }
    }
}

// The object-read option does two things here: it opens a file without trees whose engine version
// is not the player's, and it gives the loaded objects the hide flags 63.
TEST_F(AssetFileTest, BuiltinFilesGiveLoadedObjectsHideFlags63)
{
    FixtureFile file = ProbeFile(17);
    file.hasTypeTrees = false;
    file.engineVersion = "not the player's";
    const std::string path = Write("builtin.assets", BuildAssetFile(file).bytes);
    OpenedFile opened(path, kTransferOptionAssetFileObjectRead);
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    AssetProbe read;
    bool withTree = true;
    // The third argument decides whether the object becomes persistent. It is false here and true
    // in most other tests, where the read object then reports IsPersistent().
    opened->ReadObject(1, AssetFile::kReadWithLockedLookup, false, nullptr, &withTree, read);
    EXPECT_FALSE(withTree);
    EXPECT_EQ(read.GetHideFlags(), 63u);
    EXPECT_FALSE(read.IsPersistent());
    ExpectSameProbe(read, m_Probe);
}

TEST_F(AssetFileTest, OldFilesGiveObjectsOfAnotherClassDerivedTypes)
{
    // Before version 16 objects name their type by class ID and carry their own class: an
    // object of another class than its type gets a derived type that never compares layouts;
    // a script type takes the object's class, also without comparing.
    FixtureFile file = ProbeFile(15);
    // With a zero hash the type hands no tree on to a type derived from it, which the check of
    // types[2] relies on.
    file.types[0].typeHash = Hash128();
    FixtureType scriptType;
    // A negative class ID marks a type that stands for a script and not for a class; the objects
    // that use it supply the class.
    scriptType.classID = -3;
    scriptType.tree = m_ProbeTree.get();
    file.types.push_back(scriptType);
    FixtureObject derived = file.objects[0];
    derived.pathID = 2;
    derived.classID = static_cast<int16_t>(test::kAssetProbeV2ClassID);
    FixtureObject scripted = file.objects[0];
    scripted.pathID = 3;
    // Names the script type by its ID, while the object's own class stays the probe's. The type
    // entry has to take that class over.
    scripted.type = -3;
    FixtureObject otherScript = file.objects[0];
    otherScript.pathID = 4;
    // Same type and class as the first object but with a script, so it can't share the first
    // object's entry, whose script index is -1.
    otherScript.scriptTypeIndex = 0;
    file.objects.push_back(derived);
    file.objects.push_back(scripted);
    file.objects.push_back(otherScript);
    file.scripts = {LocalReference{0, 77}};

    OpenedFile opened(Write("derived.assets", BuildAssetFile(file).bytes));
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    const dynamic_array<SerializedType>& types = opened->GetTypes();
    // Two stored entries and two made while the objects were read: 2 for the object of another
    // class and 3 for the one with a script, in the order of the objects.
    ASSERT_EQ(types.size(), 4u);
    ASSERT_EQ(opened->GetObjects().size(), 4u);
    EXPECT_EQ(opened->GetObjects()[0].typeIndex, 0);
    // The derived type: the object's class, layout never compared, no tree (zero hash).
    EXPECT_EQ(opened->GetObjects()[1].typeIndex, 2);
    EXPECT_EQ(types[2].GetType(), &AssetProbeV2::s_TypeRecord);
    EXPECT_EQ(types[2].GetCheckLayout(), 0);
    EXPECT_EQ(types[2].GetTypeTree(), nullptr);
    // The script type took the object's class.
    EXPECT_EQ(opened->GetObjects()[2].typeIndex, 1);
    EXPECT_EQ(types[1].GetType(), &AssetProbe::s_TypeRecord);
    EXPECT_EQ(types[1].GetCheckLayout(), 0);
    // Another script type index than the type's first user gives another type entry.
    EXPECT_EQ(opened->GetObjects()[3].typeIndex, 3);
    EXPECT_EQ(types[3].GetScriptTypeIndex(), 0);
    EXPECT_EQ(types[3].GetType(), &AssetProbe::s_TypeRecord);

    // checkLayout 0 with a stored tree: always read through the tree, never compared.
    const int buildsBefore = test::s_AssetLayoutBuilds;
    AssetProbe read;
    // Starts as false, so the true expected below must come from the call.
    bool withTree = false;
    opened->ReadObject(3, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, read);
    EXPECT_TRUE(withTree);
    EXPECT_EQ(test::s_AssetLayoutBuilds, buildsBefore);
    ExpectSameProbe(read, m_Probe);
}

TEST_F(AssetFileTest, ScriptExtractionFailsWithoutAReadableScriptField)
{
    test::ExpectedLogRecords expected({"Script extraction failure",
                                       "Invalid serialized file metadata (the script reference of an old script behaviour cannot be read, "
                                       "format version 8, at byte 116 of 121).",
                                       "Invalid serialized file metadata (the script reference of an old script behaviour cannot be read, "
                                       "format version 8, at byte 255 of 260).",
                                       "Invalid serialized file metadata (the script reference of an old script behaviour cannot be read, "
                                       "format version 10, at byte 104 of 109).",
                                       "Invalid serialized file metadata (the script reference of an old script behaviour cannot be read, "
                                       "format version 10, at byte 194 of 199)."});
    // The only field is a string, whose length the tree can't tell, so there is no fixed offset at
    // which a script reference could be read.
    TypeTree variableFirst;
    variableFirst.SetFieldName(variableFirst.Root(), "Base");
    const TypeTreeCursor name = variableFirst.AddChild(variableFirst.Root());
    variableFirst.SetFieldName(name, "m_Name");
    variableFirst.SetTypeName(name, "string");
    struct ExtractionCase
    {
        const char* description;
        const TypeTree* tree;
        uint32_t byteSize;
    };
    // In the behaviour's tree the reference takes bytes 4 to 11. An object of 8 bytes holds just
    // its first half, so the second row must fail although the bytes exist in the file.
    const ExtractionCase cases[] = {
        {"a variable field before the script", &variableFirst, 12},
        {"the reference past the object's bytes", &m_BehaviourTree, 8},
    };
    // Both versions look for the reference in the object's data, but 8 stores its metadata behind
    // the data and 10 in front, so the check is made in both placements.
    for (int32_t v : {8, 10})
    {
        for (const ExtractionCase& row : cases)
        {
            SCOPED_TRACE(testing::Message() << row.description << ", version " << v);
            FixtureFile file;
            file.version = v;
            FixtureType behaviour;
            behaviour.classID = 114;
            behaviour.tree = row.tree;
            file.types.push_back(behaviour);
            // All 12 bytes are written in both rows; only the size the object claims changes. The
            // limit tested is therefore the object's end and not the end of the data.
            const uint8_t bytes[] = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
            file.data.assign(bytes, bytes + sizeof(bytes));
            file.objects.push_back(FixtureObject{1, 0, row.byteSize, 114, 114, -1, 0});
            const std::string path = Write("extraction.assets", BuildAssetFile(file).bytes);
            test::LogCapture log;
            OpenedFile opened(path);
            EXPECT_EQ(opened.result, AssetFile::kOpenInvalid);
            EXPECT_TRUE(log.Contains("Script extraction failure"));
            EXPECT_TRUE(log.Contains(path));
        }
    }
}

// Types whose class was replaced get the new class when the file opens: 243 becomes 273, 1011
// becomes 319, and a behaviour whose script is object 12000 of the default resources becomes 218.
TEST_F(AssetFileTest, ObsoleteClassesMoveToTheirSuccessors)
{
    FixtureFile file;
    file.version = 17;
    FixtureType mixerGroup;
    mixerGroup.classID = 243;
    mixerGroup.typeHash = MakeHash(7, 8);
    mixerGroup.tree = m_ProbeTree.get();
    FixtureType mask;
    mask.classID = 1011;
    mask.tree = m_ProbeTree.get();
    FixtureType terrainScript;
    terrainScript.classID = 114;
    terrainScript.scriptTypeIndex = 0;
    terrainScript.tree = &m_BehaviourTree;
    // Three behaviour types that differ only in their script index, so that each is judged by
    // another entry of file.scripts.
    FixtureType terrainByGuid = terrainScript;
    terrainByGuid.scriptTypeIndex = 1;
    FixtureType plainBehaviour = terrainScript;
    plainBehaviour.scriptTypeIndex = 2;
    file.types = {mixerGroup, mask, terrainScript, terrainByGuid, plainBehaviour};
    file.data.resize(16);
    // The type of each object, for path IDs 1 to 7: three of class 243, one of 1011 and one for
    // each behaviour type. All of them use the same four bytes at 0, which is allowed, as equal
    // ranges are not reported as crossing.
    const int32_t typeOfObject[] = {0, 0, 0, 1, 2, 3, 4};
    for (int64_t pathID = 1; pathID <= 7; ++pathID)
        file.objects.push_back(FixtureObject{pathID, 0, 4, typeOfObject[pathID - 1], -1, -1, 0});
    // File IDs count the externals from 1. Entry 0 leads to the default resources by path, entry 1
    // to the second external, which is known by its GUID only, and entry 2 to the right file but
    // to another object, 11999.
    file.scripts = {LocalReference{1, 12000}, LocalReference{2, 12000}, LocalReference{1, 11999}};
    file.externals = {FixtureExternal{"", GUID(), 0, "library/morix default resources"},
                      FixtureExternal{"", GUID(0, 0, 14, 0), 0, "elsewhere"}};

    OpenedFile opened(Write("obsolete.assets", BuildAssetFile(file).bytes));
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    const dynamic_array<SerializedType>& types = opened->GetTypes();
    const dynamic_array<ObjectEntry>& objects = opened->GetObjects();
    // Three objects of class 243: three new entries of class 273, each with the old tree and hash.
    for (size_t i = 0; i < 3; ++i)
    {
        const SerializedType& type = types[static_cast<size_t>(objects[i].typeIndex)];
        // New entries go behind the five stored ones, so the first three objects get 5, 6 and 7.
        // They don't share one, because a type based on an entry of another class is always added
        // anew.
        EXPECT_EQ(objects[i].typeIndex, static_cast<int32_t>(5 + i));
        EXPECT_EQ(type.GetClassID(), 273);
        EXPECT_EQ(type.GetTypeHash(), MakeHash(7, 8));
        ASSERT_NE(type.GetTypeTree(), nullptr);
        EXPECT_TRUE(TypeTreeEqual(type.GetTypeTree()->Root(), m_ProbeTree->Root()));
        EXPECT_EQ(type.GetScriptTypeIndex(), -1);
    }
    // A zero hash carries no tree over.
    const SerializedType& maskType = types[static_cast<size_t>(objects[3].typeIndex)];
    EXPECT_EQ(maskType.GetClassID(), 319);
    EXPECT_EQ(maskType.GetTypeTree(), nullptr);
    EXPECT_EQ(types[static_cast<size_t>(objects[4].typeIndex)].GetClassID(), 218) << "by the default resources' path";
    EXPECT_EQ(types[static_cast<size_t>(objects[5].typeIndex)].GetClassID(), 218) << "by the built-in GUID";
    // Keeps its stored entry: the file alone is not enough, the path ID must be 12000 as well.
    EXPECT_EQ(objects[6].typeIndex, 4) << "another script stays a behaviour";
    EXPECT_EQ(opened->GetTypeRecord(5)->classID, 218);
    // Class 273 is not registered in this test, so its type record carries this fixed name; the
    // object keeps its class ID all the same.
    EXPECT_EQ(std::string(opened->GetTypeRecord(1)->className), "[UNREGISTERED]");
}

// The arguments are the class, the type flag, the script index and the entry the type is based on,
// -1 for none. An entry that agrees in the first three is reused, unless the base is of another
// class.
TEST_F(AssetFileTest, AddTypeReusesOnlyWithoutABaseOfAnotherClass)
{
    AssetFile file;
    const TypeRecord* probe = &AssetProbe::s_TypeRecord;
    const TypeRecord* other = &AssetProbeV2::s_TypeRecord;
    EXPECT_EQ(file.AddType(probe, 0, -1, -1), 0);
    EXPECT_EQ(file.AddType(probe, 0, -1, -1), 0);
    EXPECT_EQ(file.AddType(probe, 1, -1, -1), 1);
    EXPECT_EQ(file.AddType(probe, 0, 2, -1), 2);
    // A null class is a key like any other: the first call adds an entry and the second finds it.
    EXPECT_EQ(file.AddType(nullptr, 0, -1, -1), 3);
    EXPECT_EQ(file.AddType(nullptr, 0, -1, -1), 3);
    // Based on a type of the same class: the match is reused.
    EXPECT_EQ(file.AddType(probe, 1, -1, 0), 1);
    // Based on a type of another class: always a new entry.
    EXPECT_EQ(file.AddType(other, 0, -1, 0), 4);
    // The same call again still adds an entry, 5, although entry 4 has the same class, flag and
    // script.
    EXPECT_EQ(file.AddType(other, 0, -1, 0), 5);
    EXPECT_EQ(file.GetTypes().size(), 6u);
    // The layout of an added entry may be compared but has not been yet, hence 1 and -1. The types
    // derived while an old file is read have 0 in the first place instead.
    EXPECT_EQ(file.GetTypes()[4].GetCheckLayout(), 1);
    EXPECT_EQ(file.GetTypes()[4].GetLayoutState(), -1);
}

// Two objects may use exactly the same bytes or lie side by side; ranges that overlap only in
// part, or lie one inside the other, are reported. However many objects cross, the file gives one
// record with the first pair and the number of the rest.
TEST_F(AssetFileTest, ObjectsWhoseByteRangesCrossAreReportedOnceAFile)
{
    test::ExpectedLogRecords expectedRecords({"The objects with path IDs 1 and 2 of \"", "The objects with path IDs 2 and 3 of \""});
    // Ranges {start, size} in the data block after the probe's own, as later objects.
    struct Case
    {
        const char* description;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        std::string warning;
    };
    const uint32_t probe = static_cast<uint32_t>(m_ProbeBytes.size());
    const std::string crossing = "share stored bytes";
    // Object 1 is the probe at bytes 0 to 179. A range from 4 on begins inside it. In the fourth
    // case object 2 takes 180 to 195, object 3 lies inside it at 184 and object 4 at 188, so the
    // pair 2 and 3 is named and one more is counted.
    const Case cases[] = {
        {"back to back", {{probe, 8}, {probe + 8, 8}}, ""},
        {"the very bytes of another", {{0, probe}}, ""},
        {"a start inside another",
         {{4, probe}},
         "The objects with path IDs 1 and 2 of \"%s\" share stored bytes: one of them is read from bytes that are not its own."},
        {"two inside a third",
         {{probe, 16}, {probe + 4, 4}, {probe + 8, 4}},
         "The objects with path IDs 2 and 3 of \"%s\" share stored bytes (and 1 more objects do): one of them is read from bytes that are "
         "not its own."},
        {"empty objects take no bytes", {{probe, 0}, {probe, 8}}, ""},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        // The capture lasts for the whole test, so the records of the case before have to go.
        m_Log.Clear();
        FixtureFile file = ProbeFile(17);
        // Sixteen more bytes make room for the ranges: the longest ends at 180 + 16, exactly the
        // end of the data. Without them the open would fail on the sizes before the ranges matter.
        file.data.resize(file.data.size() + 16, 0);
        int64_t pathID = 2;
        for (const auto& [start, size] : c.ranges)
        {
            // The copy brings the type and class along; only the ID and the range are its own.
            FixtureObject object = file.objects[0];
            object.pathID = pathID++;
            object.byteStart = start;
            object.byteSize = size;
            file.objects.push_back(object);
        }
        // A new name for each case, which also makes the path in the record belong to one case
        // only.
        const std::string name = "ranges" + std::to_string(index++) + ".assets";
        OpenedFile opened(Write(name, BuildAssetFile(file).bytes));
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        std::vector<std::string> warnings;
        for (const std::string& message : m_Log.Messages())
            if (message.find(crossing) != std::string::npos)
                warnings.push_back(message);
        // gtest evaluates the streamed part only when the expectation fails, so front() is not
        // called on an empty list.
        if (c.warning.empty())
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        else
        {
            char expected[512];
            // The warning is a format with one %s for the path. Comparing the whole list with a
            // single entry also shows that there is just one record for the file.
            std::snprintf(expected, sizeof(expected), c.warning.c_str(), m_Folder.Join(name).c_str());
            EXPECT_EQ(warnings, std::vector<std::string>{expected});
        }
    }
}

// Looks up path IDs that are present, absent and, at first, in a table without any object. An
// absent ID gives null, 0 or false and is not an error.
TEST_F(AssetFileTest, LookupsBinarySearchTheObjectTable)
{
    test::ExpectedLogRecords expected({"The objects with path IDs 10 and 30 of \""});
    {
        FixtureFile empty = ProbeFile(17);
        empty.objects.clear();
        OpenedFile opened(Write("empty.assets", BuildAssetFile(empty).bytes));
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        EXPECT_FALSE(opened->HasObject(1));
        // An empty table has no highest ID and answers 0.
        EXPECT_EQ(opened->GetHighestPathID(), 0);
    }
    FixtureFile file = ProbeFile(17);
    FixtureType unclaimed;
    unclaimed.classID = test::kUnclaimedClassID;
    unclaimed.tree = m_ProbeTree.get();
    file.types.push_back(unclaimed);
    file.objects[0].pathID = 10;
    FixtureObject second = file.objects[0];
    second.pathID = 20;
    // The second object belongs to a type whose class ID no class claims, so it can be found but
    // not made into an object.
    second.type = 1;
    FixtureObject third = file.objects[0];
    third.pathID = 30;
    // The range of object 30 starts where the others start but is only 8 bytes long, so the file
    // logs the crossing of 10 and 30. Object 20 has the same range as 10 and is not reported.
    third.byteSize = 8;
    file.objects.push_back(second);
    file.objects.push_back(third);
    const BuiltFile built = BuildAssetFile(file);
    OpenedFile opened(Write("lookups.assets", built.bytes));
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    // One ID below zero, one just under the first, one in each gap and one just over the last: the
    // places where a binary search can end without a match.
    for (int64_t absent : {int64_t(-5), int64_t(9), int64_t(15), int64_t(25), int64_t(31)})
    {
        EXPECT_FALSE(opened->HasObject(absent));
        EXPECT_EQ(opened->GetTypeRecord(absent), nullptr);
        EXPECT_EQ(opened->GetByteSize(absent), 0u);
        EXPECT_EQ(opened->GetByteStart(absent), 0u);
        EXPECT_EQ(opened->GetTypeTree(absent), nullptr);
        const TypeRecord* type = nullptr;
        LocalReference script;
        MemoryLabel label;
        EXPECT_FALSE(opened->GetObjectInfo(absent, type, script, label));
    }
    EXPECT_TRUE(opened->HasObject(20));
    EXPECT_EQ(opened->GetTypeRecordOfExistingObject(10), &AssetProbe::s_TypeRecord);
    // An unclaimed class ID still has a type record with that ID, so the answer is not null as it
    // is for an absent object.
    EXPECT_EQ(opened->GetTypeRecord(20)->classID, test::kUnclaimedClassID);
    EXPECT_EQ(opened->GetByteStart(30), built.dataPosition);
    EXPECT_EQ(opened->GetByteSize(30), 8u);
    EXPECT_EQ(opened->GetTypeTree(20), opened->GetTypes()[1].GetTypeTree());
    EXPECT_EQ(opened->GetHighestPathID(), 30);

    dynamic_array<int64_t> producible;
    // An entry that was there before: the list must be added to and not replaced, so the found IDs
    // start at index 1.
    producible.push_back(-1);
    opened->ListProducibleObjects(producible);
    ASSERT_EQ(producible.size(), 3u);
    EXPECT_EQ(producible[1], 10);
    // Object 20 is left out, because its class can't be produced.
    EXPECT_EQ(producible[2], 30);
    dynamic_array<int64_t> all;
    opened->ListAllObjects(all);
    ASSERT_EQ(all.size(), 3u);
    // The full list does contain it, between 10 and 30.
    EXPECT_EQ(all[1], 20);

    // Absent objects are left as they are.
    AssetProbe untouched;
    // Both outputs start with values the call has to overwrite, even though it finds no object.
    const TypeTree* storedTree = m_ProbeTree.get();
    bool withTree = true;
    opened->ReadObject(15, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, untouched);
    EXPECT_FALSE(withTree);
    EXPECT_EQ(storedTree, nullptr);
    EXPECT_FALSE(untouched.IsPersistent());
}

// Lookups search the table by halves, which needs ascending IDs without repeats. A table in
// another order is sorted and reported, and of rows with the same ID the first stored one stays.
TEST_F(AssetFileTest, ObjectTablesOutOfOrderAreSortedKeepingTheFirstOfARepeatedPathID)
{
    test::ExpectedLogRecords expectedRecords({"The object table of \""});
    // Rows stored as 30, 10, 20, 10, 5: the second row of path ID 10 is 8 bytes long.
    FixtureFile file = ProbeFile(17);
    // Copied before the list is cleared, as the new rows are made from it.
    const FixtureObject probe = file.objects[0];
    file.objects.clear();
    for (const auto& [pathID, byteSize] :
         {std::pair<int64_t, uint32_t>{30, probe.byteSize}, {10, probe.byteSize}, {20, probe.byteSize}, {10, 8}, {5, probe.byteSize}})
    {
        FixtureObject row = probe;
        row.pathID = pathID;
        row.byteSize = byteSize;
        file.objects.push_back(row);
    }
    const std::string path = Write("unsorted.assets", BuildAssetFile(file).bytes);
    test::LogCapture log;
    OpenedFile opened(path);
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    EXPECT_TRUE(log.Contains("not in ascending order of path ID"));
    EXPECT_TRUE(log.Contains(path));
    // Five rows less the second one of path ID 10.
    EXPECT_TRUE(log.Contains("(4 of 5 objects kept)"));

    const dynamic_array<ObjectEntry>& objects = opened->GetObjects();
    ASSERT_EQ(objects.size(), 4u);
    const int64_t expected[] = {5, 10, 20, 30};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(objects[i].pathID, expected[i]);
    EXPECT_EQ(opened->GetByteSize(10), probe.byteSize) << "the first row of path ID 10 is kept";
    for (int64_t pathID : expected)
    {
        ASSERT_TRUE(opened->HasObject(pathID)) << pathID;
        // All kept rows name the same 180 bytes, so each ID must give the same probe; had the
        // 8-byte row been kept for 10, that read would come out short.
        AssetProbe read;
        opened->ReadObject(pathID, AssetFile::kReadWithLockedLookup, true, nullptr, nullptr, read);
        ExpectSameProbe(read, m_Probe);
    }
    EXPECT_TRUE(Mismatches().empty());

    // A table in order opens without a word.
    test::LogCapture quiet;
    OpenedFile ordered(Write("sorted.assets", BuildAssetFile(ProbeFile(17)).bytes));
    ASSERT_EQ(ordered.result, AssetFile::kOpenSuccess);
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST_F(AssetFileTest, ExternalsKeepTheirAddressesAcrossBlocks)
{
    AssetFile file;
    ExternalReference reference;
    reference.pathName = "first";
    reference.type = 1;
    reference.guid = GUID(1, 2, 3, 4);
    file.AddExternal(reference);
    // Taken while the list has one entry and compared after 2099 more were added. Storage that
    // moves its elements when it grows would leave this pointer dangling.
    const ExternalReference* first = &file.GetExternal(0);
    for (int i = 1; i < 2100; ++i)
    {
        // The type is set to the loop counter, which equals the entry's index, so the check of
        // entry 1024 also shows that no entry was skipped or doubled.
        reference.pathName = String(("path number " + std::to_string(i)).c_str());
        reference.type = i;
        file.AddExternal(reference);
    }
    ASSERT_EQ(file.GetExternalCount(), 2100u);
    EXPECT_EQ(&file.GetExternal(0), first);
    EXPECT_EQ(std::string(first->pathName.c_str()), "first");
    EXPECT_EQ(first->guid, GUID(1, 2, 3, 4));
    EXPECT_EQ(std::string(file.GetExternal(2099).pathName.c_str()), "path number 2099");
    EXPECT_EQ(file.GetExternal(1024).type, 1024);
}

TEST(FindScriptReference, FindsTheFirstEqualEntryInAnyPosition)
{
    std::vector<LocalReference> references;
    // Eleven different entries, from {0, 100} and {1, 101} to {1, 110}: the file IDs repeat and
    // the path IDs don't, so each entry has to be found at its own place.
    for (int i = 0; i < 11; ++i)
        references.push_back(LocalReference{i % 3, 100 + i});
    const LocalReference* begin = references.data();
    const LocalReference* end = begin + references.size();
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(FindScriptReference(begin, end, LocalReference{i % 3, 100 + i}), begin + i);
    // Both numbers occur, but never together: 100 goes with file ID 0. A search that compared only
    // one of them would find something here.
    EXPECT_EQ(FindScriptReference(begin, end, LocalReference{1, 100}), end);
    // An empty range returns its end, which is begin here.
    EXPECT_EQ(FindScriptReference(begin, begin, LocalReference{0, 100}), begin);
}

// The file says its object is of the later class but stores the tree and bytes of the first
// layout, as a file does that was written before the class changed.
TEST_F(AssetFileTest, ReadObjectChoosesTheTolerantReadWhenTheClassChanged)
{
    test::ExpectedLogRecords expected({"The stored layout of AssetProbeV2 in \""});
    FixtureFile file = ProbeFile(17);
    file.types[0].classID = test::kAssetProbeV2ClassID;
    OpenedFile opened(Write("changed.assets", BuildAssetFile(file).bytes));
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    EXPECT_EQ(opened->GetTypeRecord(1), &AssetProbeV2::s_TypeRecord);
    // The first pass compares the layouts and the second finds the type's state already at 1; both
    // have to take the tolerant read and give the same values.
    for (int pass = 0; pass < 2; ++pass)
    {
        AssetProbeV2 read;
        bool withTree = false;
        const TypeTree* storedTree = nullptr;
        opened->ReadObject(1, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, read);
        EXPECT_TRUE(withTree);
        EXPECT_EQ(storedTree, opened->GetTypes()[0].GetTypeTree());
        EXPECT_EQ(opened->GetTypes()[0].GetLayoutState(), 1);
        ExpectProbeReadAsV2(read, m_Probe);
    }
    EXPECT_TRUE(Mismatches().empty());
}

// One object is stored twice, once for the unchanged class and once for the changed one, each with
// a size one byte too large. Only the binary read, which must use up exactly the stored size,
// reports it.
TEST_F(AssetFileTest, SizeMismatchesAreReportedByReadKind)
{
    test::ExpectedLogRecords expected(
        {"Mismatched serialization in the builtin class 'AssetProbe'. (Read 180 bytes but expected 181 bytes)",
         "The stored layout of AssetProbeV2 in \""});
    // The stored size is one byte more than the probe's data.
    FixtureFile file = ProbeFile(17);
    // The size and the data grow together, from 180 to 181 bytes, so the object still ends inside
    // the file and the open succeeds.
    file.objects[0].byteSize += 1;
    file.data.push_back(0);
    FixtureType changed = file.types[0];
    changed.classID = test::kAssetProbeV2ClassID;
    file.types.push_back(changed);
    // Shares the first object's bytes exactly, which is allowed, and is read by the other type.
    FixtureObject changedObject = file.objects[0];
    changedObject.pathID = 2;
    changedObject.type = 1;
    file.objects.push_back(changedObject);
    OpenedFile opened(Write("mismatch.assets", BuildAssetFile(file).bytes));
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);

    AssetProbe probe;
    opened->ReadObject(1, AssetFile::kReadWithLockedLookup, true, nullptr, nullptr, probe);
    ASSERT_EQ(Mismatches().size(), 1u) << "the binary read consumed one byte fewer";
    EXPECT_EQ(Mismatches()[0], MismatchText("AssetProbe", m_ProbeBytes.size(), m_ProbeBytes.size() + 1));
    // The report does not undo the read: the values are complete, as the extra byte lies behind
    // them.
    ExpectSameProbe(probe, m_Probe);

    AssetProbeV2 changedProbe;
    opened->ReadObject(2, AssetFile::kReadWithLockedLookup, true, nullptr, nullptr, changedProbe);
    EXPECT_EQ(Mismatches().size(), 1u) << "the tolerant read may consume fewer bytes";
    ExpectProbeReadAsV2(changedProbe, m_Probe);
}

// Without a stored tree the layout can't be compared, and a big-endian object is then not read at
// all: the call logs the path ID and the file and leaves the object as it was made.
TEST_F(AssetFileTest, BigEndianObjectsWithoutAStoredTreeAreReportedAndLeftAsProduced)
{
    test::ExpectedLogRecords expected({"The object with path ID 1 of the big-endian file \""});
    FixtureFile file = ProbeFile(17);
    file.bigEndian = true;
    file.hasTypeTrees = false;
    // A file without trees has its engine version checked; a text that ends in a line break and 2
    // passes whatever stands before it.
    file.engineVersion = "big\n2";
    const std::string path = Write("bignotree.assets", BuildAssetFile(file).bytes);
    OpenedFile opened(path);
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    // Made after the open, so what it holds was logged by the read.
    test::LogCapture log;
    AssetProbe read;
    bool withTree = true;
    opened->ReadObject(1, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, read);
    EXPECT_FALSE(withTree);
    EXPECT_EQ(read.m_Int, 0);
    EXPECT_TRUE(read.m_Text.empty());
    EXPECT_TRUE(log.Contains(path));
    EXPECT_TRUE(log.Contains("path ID 1 "));
}

// The file need not start at 0 or end with its stream: the base offset and the end offset mark its
// part. The second half opens the same bytes from the memory file system.
TEST_F(AssetFileTest, OpensAFileInsideALargerStreamAndFromMemoryFiles)
{
    test::ExpectedLogRecords expected(
        {"Invalid serialized file header (file size 1348, metadata size 1141, data offset 1168, 1347 bytes readable)."});
    const std::vector<uint8_t> inner = BuildAssetFile(ProbeFile(17)).bytes;
    // Filler of 100 bytes in front and 50 behind. With a file of 1348 bytes the part runs from 100
    // to 1448, and a reader that ignored the base offset would take filler for a header.
    std::vector<uint8_t> stream(100, 0xEE);
    stream.insert(stream.end(), inner.begin(), inner.end());
    stream.resize(stream.size() + 50, 0xEE);
    const std::string path = Write("stream.bin", stream);
    {
        OpenedFile opened(path, kTransferOptionNone, nullptr, 100, static_cast<int64_t>(100 + inner.size()));
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        EXPECT_EQ(opened->GetBaseOffset(), 100u);
        AssetProbe read;
        opened->ReadObject(1, AssetFile::kReadWithLockedLookup, true, nullptr, nullptr, read);
        ExpectSameProbe(read, m_Probe);
    }
    {
        // The end offset cuts the file short of what its header says.
        test::LogCapture log;
        // One byte less than the header says: 1347 readable of 1348. The objects' data starts at
        // 1168 and has 180 bytes, so the last byte of the probe would be cut off.
        OpenedFile opened(path, kTransferOptionNone, nullptr, 100, static_cast<int64_t>(100 + inner.size() - 1));
        EXPECT_EQ(opened.result, AssetFile::kOpenInvalid);
        EXPECT_TRUE(log.Contains(path));
    }

    VirtualFileSystem* vfs = GetVirtualFileSystem();
    ASSERT_NE(vfs, nullptr);
    // Paired with the release at the end of the test; the mem: path is usable in between.
    ASSERT_NE(vfs->AcquireMemoryFileSystem(), nullptr);
    const String memoryPath("mem:/assetfile/probe.assets");
    ASSERT_TRUE(WriteBytesToFile(inner.data(), inner.size(), memoryPath));
    {
        OpenedFile opened(memoryPath.c_str());
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        AssetProbe read;
        opened->ReadObject(1, AssetFile::kReadWithLockedLookup, true, nullptr, nullptr, read);
        ExpectSameProbe(read, m_Probe);
    }
    // The opened file was released at the end of the block above, so nothing holds it any more
    // when it is deleted.
    vfs->Delete(memoryPath.c_str(), false);
    vfs->ReleaseMemoryFileSystem();
}

// A new file counts its maker as the first holder. After one more AddRef and Release the count is
// 1 again, and the final Release destroys the file, so the pointer must not be used after it.
TEST_F(AssetFileTest, ReferenceCountingDestroysOnTheLastRelease)
{
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    EXPECT_EQ(file->GetRefCount(), 1);
    file->AddRef();
    file->Release();
    EXPECT_EQ(file->GetRefCount(), 1);
    // ASan reports a leak or a double free if the last release does not free exactly once.
    file->Release();
}

TEST(AssetFileReferenceCount, HoldersOnManyThreadsReleaseExactlyOnce)
{
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
    {
        // The thread's own reference is taken here, before the thread starts, and given up as the
        // thread's last step. The count is therefore 1 + 4 at most between rounds and back at 1
        // after the joins, if no change was lost between threads.
        file->AddRef();
        holders.emplace_back([file] {
            for (int round = 0; round < 2000; ++round)
            {
                file->AddRef();
                file->Release();
            }
            file->Release();
        });
    }
    for (std::thread& holder : holders)
        holder.join();
    EXPECT_EQ(file->GetRefCount(), 1);
    // Gives up the last reference. It comes after the joins, when no thread uses the file.
    file->Release();
}

// A valid file cut at every length, and changed at every byte, opens or fails cleanly; a
// failure names the file, and objects of files that still open read without going outside
// their bytes.
TEST_F(AssetFileTest, TruncatedAndBitFlippedFilesFailCleanly)
{
    // Memory files keep the thousands of opens quick; the console stays quiet meanwhile.
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    ASSERT_NE(vfs, nullptr);
    ASSERT_NE(vfs->AcquireMemoryFileSystem(), nullptr);
    const std::string path = "mem:/assetfile/sweep.assets";
    // Kept so that it can be put back when the sweep is over; the hook is shared by the whole
    // process.
    const ConsoleHook previousHook = GetConsoleHook();
    SetConsoleHook([](ConsoleKind, const char*, va_list) { return false; });

    // The old forms too: metadata at the end, recursive trees, script references read from
    // the objects' bytes, types named by class ID.
    for (int32_t v : {8, 10, 11, 15, 17})
    {
        SCOPED_TRACE(testing::Message() << "format version " << v);
        FixtureFile file = ProbeFile(v);
        FixtureType behaviour;
        behaviour.classID = 114;
        behaviour.scriptTypeIndex = 0;
        behaviour.tree = &m_BehaviourTree;
        file.types.push_back(behaviour);
        const uint8_t behaviourBytes[] = {1, 0, 0, 0, 1, 0, 0, 0, 0xF4, 0x01, 0, 0};
        const uint32_t behaviourStart = Append(file.data, std::vector<uint8_t>(behaviourBytes, behaviourBytes + 12));
        // Up to version 10 this object carries no script index, so opening the file goes through
        // the search for the reference in its bytes. That brings this search into the sweep too.
        file.objects.push_back(FixtureObject{2, behaviourStart, 12, v >= 16 ? 1 : 114, 114, static_cast<int16_t>(v >= 11 ? 0 : -1), 0});
        file.scripts = {LocalReference{1, 500}};
        file.externals = {FixtureExternal{"", GUID(1, 2, 3, 4), 0, "other.assets"}};
        file.trailing = "t";
        const std::vector<uint8_t> valid = BuildAssetFile(file).bytes;

        size_t opens = 0;
        size_t failures = 0;
        // Writes the bytes over the same memory file, opens it and keeps count. Its ASSERT leaves
        // only the lambda, and each call has its own capture, so a record of an earlier file can't
        // satisfy the check.
        const auto check = [&](const std::vector<uint8_t>& bytes, const char* what, size_t where) {
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), String(path.c_str())));
            test::LogCapture log;
            OpenedFile opened(path);
            ++opens;
            failures += opened.result != AssetFile::kOpenSuccess ? 1 : 0;
            // Only this result has to name the file. A change in the version number can also make
            // the file look newer than the reader knows, and that failure logs nothing.
            if (opened.result == AssetFile::kOpenInvalid)
            {
                EXPECT_TRUE(log.Contains(path)) << what << " at " << where;
            }
            if (opened.result != AssetFile::kOpenSuccess)
                return;
            for (const ObjectEntry& entry : opened->GetObjects())
            {
                // Each object is read into a probe, whatever its type says, since the point is
                // that a read stays inside the object's bytes and not which values it gives.
                AssetProbe read;
                opened->ReadObject(entry.pathID, AssetFile::kReadWithLockedLookup, true, nullptr, nullptr, read);
            }
        };
        {
            // The untouched file opens.
            check(valid, "valid", 0);
            EXPECT_EQ(failures, 0u);
        }
        // Runs from the empty file to one byte short, never the full length, so each of these
        // files is a real cut.
        for (size_t length = 0; length < valid.size(); ++length)
        {
            const std::vector<uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
            check(cut, "cut", length);
        }
        // The untouched file added no failure, so the number must equal the number of cuts.
        EXPECT_EQ(failures, valid.size()) << "every cut fails";
        for (size_t at = 0; at < valid.size(); ++at)
        {
            // The lowest bit, the highest, one that moves with the position, and all eight. No
            // mask is 0, so each really changes the byte. Four files for each byte, one cut for
            // each length and the untouched file make the 5 * size + 1 opens checked below.
            for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(1u << (at % 8)), uint8_t(0xFF)})
            {
                std::vector<uint8_t> flipped = valid;
                flipped[at] ^= mask;
                check(flipped, "flip", at);
            }
        }
        // Of the changed files some still open (a changed name or object byte).
        EXPECT_EQ(opens, valid.size() * 5 + 1);
        EXPECT_LT(failures, opens);
    }
    // Put back before the memory file goes, so that later tests log to the console as before.
    SetConsoleHook(previousHook);
    vfs->Delete(path.c_str(), false);
    vfs->ReleaseMemoryFileSystem();
}

// Files written by the asset-file writer: the binary path for the class that wrote them,
// the tolerant path for a class that changed since.
TEST_F(AssetFileTest, ReadsBackFilesOfTheWriter)
{
    test::ExpectedLogRecords expected({"The stored layout of AssetProbeV2 in \""});
    // A probe with another text and two empty arrays, so that the file holds objects of different
    // sizes and arrays with a count of 0.
    AssetProbe second;
    test::FillProbe(second);
    second.m_Text = "second";
    second.m_Values.clear();
    second.m_Inners.clear();
    AssetFileWriter writer;
    writer.AddExternal("library/other.assets", GUID(9, 8, 7, 6), 3);
    const int64_t firstID = writer.AddObject(m_Probe);
    AssetFileObjectOptions secondOptions;
    secondOptions.pathID = 40;
    const int64_t secondID = writer.AddObject(second, secondOptions);
    AssetFileObjectOptions changedOptions;
    // Stores the first layout's tree and bytes under the later class's ID, which is how an older
    // file of a changed class looks.
    changedOptions.classID = test::kAssetProbeV2ClassID;
    changedOptions.pathID = 41;
    const int64_t changedID = writer.AddObject(m_Probe, changedOptions);
    ASSERT_NE(firstID, 0);
    ASSERT_EQ(secondID, 40);
    ASSERT_EQ(changedID, 41);
    const std::string path = m_Folder.Join("written.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));

    OpenedFile opened(path);
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    EXPECT_EQ(opened->GetFormatVersion(), 17);
    EXPECT_EQ(opened->GetTargetPlatform(), 24);
    ASSERT_EQ(opened->GetObjects().size(), 3u);
    // The first ID was chosen by the writer. As the table is in ascending order, it also has to
    // lie below 40 to come first.
    EXPECT_EQ(opened->GetObjects()[0].pathID, firstID);
    EXPECT_EQ(opened->GetHighestPathID(), 41);
    ASSERT_EQ(opened->GetExternalCount(), 1u);
    EXPECT_EQ(std::string(opened->GetExternal(0).pathName.c_str()), "library/other.assets");
    EXPECT_EQ(opened->GetExternal(0).guid, GUID(9, 8, 7, 6));
    EXPECT_EQ(opened->GetTypeRecord(firstID), &AssetProbe::s_TypeRecord);
    EXPECT_EQ(opened->GetTypeRecord(changedID), &AssetProbeV2::s_TypeRecord);

    const dynamic_array<AssetFileWrittenObject>& written = writer.GetWrittenObjects();
    ASSERT_EQ(written.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(opened->GetByteSize(written[i].pathID), written[i].byteSize);
        // The reader counts from the start of the file, with header and metadata included, so its
        // number may be larger than the writer's and equality is not asked for.
        EXPECT_GE(opened->GetByteStart(written[i].pathID), written[i].byteStart);
    }

    AssetProbe readFirst;
    bool withTree = true;
    opened->ReadObject(firstID, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, readFirst);
    EXPECT_FALSE(withTree);
    ExpectSameProbe(readFirst, m_Probe);
    AssetProbe readSecond;
    opened->ReadObject(secondID, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, readSecond);
    EXPECT_FALSE(withTree);
    ExpectSameProbe(readSecond, second);
    AssetProbeV2 readChanged;
    opened->ReadObject(changedID, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, readChanged);
    EXPECT_TRUE(withTree);
    ExpectProbeReadAsV2(readChanged, m_Probe);
    EXPECT_TRUE(Mismatches().empty());
}
// The same round trip in the other byte order: one object of the unchanged class for the binary
// read and one stored under the later class's ID for the tolerant read.
TEST_F(AssetFileTest, ReadsBackBigEndianFilesOfTheWriter)
{
    test::ExpectedLogRecords expected({"The stored layout of AssetProbeV2 in \""});
    AssetFileWriter writer;
    writer.SetBigEndian(true);
    const int64_t pathID = writer.AddObject(m_Probe);
    AssetFileObjectOptions changedOptions;
    changedOptions.classID = test::kAssetProbeV2ClassID;
    const int64_t changedID = writer.AddObject(m_Probe, changedOptions);
    ASSERT_NE(pathID, 0);
    // Both IDs were left to the writer, and 0 would mean that the object was not added.
    ASSERT_NE(changedID, 0);
    const std::string path = m_Folder.Join("written-big.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));

    OpenedFile opened(path);
    ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
    EXPECT_TRUE(opened->IsByteSwapped());
    ASSERT_EQ(opened->GetTypes().size(), 2u);
    EXPECT_TRUE(TypeTreeEqual(opened->GetTypes()[0].GetTypeTree()->Root(), m_ProbeTree->Root()));
    // The layout matches: the byte-swapping binary read, every object after the first too.
    for (int pass = 0; pass < 2; ++pass)
    {
        AssetProbe read;
        bool withTree = true;
        opened->ReadObject(pathID, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, read);
        EXPECT_FALSE(withTree);
        ExpectSameProbe(read, m_Probe);
    }
    // The class changed: the tolerant read, which swaps what it reads.
    AssetProbeV2 changed;
    bool withTree = false;
    opened->ReadObject(changedID, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, changed);
    EXPECT_TRUE(withTree);
    ExpectProbeReadAsV2(changed, m_Probe);
    EXPECT_TRUE(Mismatches().empty());
}

TEST_F(AssetFileTest, BigEndianBinaryReadsReportSizeMismatchesLikeLittleEndianOnes)
{
    test::ExpectedLogRecords expected(
        {"Mismatched serialization in the builtin class 'AssetProbe'. (Read 180 bytes but expected 181 bytes)"});
    // One byte more stored than the probe's data: only the binary read tells, in either
    // byte order (the tolerant read may consume fewer bytes).
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        // Both rounds log to the same capture, so the report of the first must go before the
        // second is counted.
        m_Log.Clear();
        FixtureFile file = ProbeFile(17);
        file.bigEndian = bigEndian;
        std::vector<uint8_t> image = m_ProbeBytes;
        if (bigEndian)
        {
            // Turns the little-endian image into a big-endian one in place. The tree tells the
            // walker how wide each value is, and the size stays the same.
            TypeTreeByteWalker swap(image.data(), image.size(), true, nullptr);
            ASSERT_TRUE(swap.Walk(*m_ProbeTree));
        }
        file.data = image;
        // The 181st byte belongs to the object by its size, but the probe's fields end before it.
        file.data.push_back(0);
        file.objects[0].byteStart = 0;
        file.objects[0].byteSize = static_cast<uint32_t>(file.data.size());
        OpenedFile opened(Write("mismatch-order.assets", BuildAssetFile(file).bytes));
        ASSERT_EQ(opened.result, AssetFile::kOpenSuccess);
        AssetProbe read;
        bool withTree = true;
        opened->ReadObject(1, AssetFile::kReadWithLockedLookup, true, nullptr, &withTree, read);
        EXPECT_FALSE(withTree);
        // Checked in both byte orders: the values are right in spite of the report, so the swap
        // took place and the extra byte did no harm.
        ExpectSameProbe(read, m_Probe);
        ASSERT_EQ(Mismatches().size(), 1u);
        EXPECT_EQ(Mismatches()[0], MismatchText("AssetProbe", image.size(), image.size() + 1));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
