/*
 * Writes small asset files with AssetFileWriter and checks the result in two independent ways.
 * FileParser decodes the written bytes itself, so header, metadata and object bytes can be
 * compared with values worked out by hand, while OpenWithReader passes a file on disk to the
 * engine's AssetFile to see which objects come back. A test fills objects, adds them to a writer,
 * calls Write or WriteFile, and only then parses or opens. Most layout checks run once per byte
 * order, with a scoped trace naming the order in a failure. Reads that check references also need
 * ReferenceDecodingHooks alive, because it turns stored file and path IDs into instance IDs a test
 * can predict.
 */
#include "Tools/AssetFileWriter/AssetFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/AssetFileWriter/Tests/Fixtures/WriterTestClasses.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
test::TestClassRegistration s_Registration(&test::RegisterWriterTestClasses);

// The sample primitives packed by Python's struct module: '?bBc', 'hH', 'iIf', 'qQd', the
// string "hello" (int32 length, characters, padding) and the last bool with its padding.
const uint8_t kPrimitivesLittle[] = {
    // clang-format off
    0x01, 0xFB, 0xC8, 0x5A, 0xFE, 0xFF, 0xEF, 0xBE, 0xC0, 0x1D, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,
    0x00, 0x00, 0xC0, 0x3F, 0x35, 0xFB, 0x04, 0x8E, 0xE0, 0xFE, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
    0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0x05, 0x00, 0x00, 0x00,
    0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    // clang-format on
};
// The same packed with '>'.
const uint8_t kPrimitivesBig[] = {
    // clang-format off
    0x01, 0xFB, 0xC8, 0x5A, 0xFF, 0xFE, 0xBE, 0xEF, 0xFF, 0xFE, 0x1D, 0xC0, 0xDE, 0xAD, 0xBE, 0xEF,
    0x3F, 0xC0, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xE0, 0x8E, 0x04, 0xFB, 0x35, 0x01, 0x23, 0x45, 0x67,
    0x89, 0xAB, 0xCD, 0xEF, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
    0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    // clang-format on
};

// An independent reader of the written bytes, field by field as the format lays them out.
class FileParser
{
public:
    // One entry of the type table. Its position in the table is what ObjectRecord::typeIndex
    // refers to.
    struct Type
    {
        int32_t classID = 0;
        uint8_t typeFlag = 0;
        int16_t scriptTypeIndex = 0;
        // Not stored in the file as a flag: Parse derives it from classID. When it is false,
        // scriptID keeps its zeros.
        bool hasScriptID = false;
        uint32_t scriptID[4] = {};
        uint32_t typeHash[4] = {};
        // The tree's flat form inside the file's bytes.
        size_t treeBegin = 0;
        // One past the blob. The range starts at the two count words in front of the nodes, and it
        // is empty when the file stores no type trees.
        size_t treeEnd = 0;
    };
    // One entry of the object table. byteStart counts from the header's dataOffset, not from the
    // start of the file.
    struct ObjectRecord
    {
        int64_t pathID = 0;
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
        int32_t typeIndex = 0;
    };
    // One entry of the list of other files. References name these entries from 1 upwards, since
    // file ID 0 means the file itself: externals[0] is file ID 1.
    struct External
    {
        std::string skipped;
        uint32_t guid[4] = {};
        int32_t type = 0;
        std::string path;
    };

    // Copies the bytes first, so the parser does not depend on the caller's array afterwards. The
    // default member values are in place before the body runs, and Parse then overwrites them.
    // After a failure the public fields hold whatever was read up to that point, which is why the
    // tests assert ok() before looking at them.
    explicit FileParser(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes.begin(), bytes.end()) { m_Ok = Parse(); }

    bool ok() const { return m_Ok; }
    // Describes the first failure and the byte where it happened; empty after a successful parse.
    const std::string& error() const { return m_Error; }
    const std::vector<uint8_t>& bytes() const { return m_Bytes; }

    // The four leading words of the header. They are big-endian in files of either order, unlike
    // the numbers after the header.
    uint32_t metadataSize = 0, fileSize = 0, version = 0, dataOffset = 0;
    uint8_t endianness = 0;
    uint8_t reserved[3] = {};
    std::string engineVersion;
    int32_t platform = 0;
    uint8_t hasTypeTrees = 0;
    std::vector<Type> types;
    std::vector<ObjectRecord> objects;
    std::vector<std::pair<int32_t, int64_t>> scripts;
    std::vector<External> externals;
    // The string that closes the metadata, as given to SetTrailingString.
    std::string trailing;

    // An object's bytes as stored.
    std::vector<uint8_t> ObjectBytes(size_t index) const
    {
        // An object's place in the file is the sum of two offsets. The index must be below
        // objects.size() and the parse must have succeeded.
        const size_t start = dataOffset + objects[index].byteStart;
        return std::vector<uint8_t>(m_Bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                    m_Bytes.begin() + static_cast<std::ptrdiff_t>(start + objects[index].byteSize));
    }
    // Reads a number of up to eight bytes at an absolute file position in the file's own order,
    // without moving the parse cursor. Tests use it to look inside objects and type tree blobs.
    // The result is zero-extended, so a signed field has to be cast to its own width first.
    uint64_t Word(size_t position, int width) const
    {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i)
        {
            const uint64_t byte = m_Bytes[position + static_cast<size_t>(i)];
            // For a width of 4, byte 0 is shifted by 24 bits in a big-endian file and by 0 in a
            // little-endian one. The bytes 00 00 00 09 therefore give 9 in the first case and
            // 0x09000000 in the second.
            value |= byte << ((m_Big ? width - 1 - i : i) * 8);
        }
        return value;
    }

private:
    // Returns false in every case, so callers can write "return Fail(...)". An existing message is
    // kept, because later failures are usually consequences of the first one.
    bool Fail(const std::string& what)
    {
        if (m_Error.empty())
            m_Error = what + " at byte " + std::to_string(m_Position);
        return false;
    }
    // Checks against the end of the metadata, not the end of the file, so a count that is too
    // large is caught before the parser runs on into object data. It reads nothing itself.
    bool Need(size_t count) { return m_Position + count <= m_End || Fail("read past the metadata"); }
    // Reads and advances without a bounds check; the caller has to have checked the range. The
    // order is a parameter because the header words are big-endian while the metadata follows
    // m_Big.
    uint64_t Take(int width, bool big)
    {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<uint64_t>(m_Bytes[m_Position + static_cast<size_t>(i)]) << ((big ? width - 1 - i : i) * 8);
        m_Position += static_cast<size_t>(width);
        return value;
    }
    // The checked read used for the metadata. On failure neither the value nor the cursor changes.
    // The value is zero-extended, and the caller's cast restores the sign: the two bytes FF FF
    // arrive as 65535 and become -1 when cast to int16_t for the script type index.
    bool Number(uint64_t& value, int width)
    {
        if (!Need(static_cast<size_t>(width)))
            return false;
        value = Take(width, m_Big);
        return true;
    }
    // Reads up to the NUL and steps over it, so an empty string still takes one byte. The search
    // stops at the end of the metadata, and a string that reaches it without a NUL is a failure.
    bool Text(std::string& text)
    {
        const size_t start = m_Position;
        while (m_Position < m_End && m_Bytes[m_Position] != 0)
            ++m_Position;
        if (m_Position == m_End)
            return Fail("string without its NUL");
        text.assign(reinterpret_cast<const char*>(m_Bytes.data() + start), m_Position - start);
        ++m_Position;
        return true;
    }
    // Padding counted from the metadata's first byte; it must be zero.
    bool Align()
    {
        // With the cursor at 61, 41 bytes of metadata have been read and 41 % 4 is 1, so three
        // zero bytes are stepped over to reach 64. An aligned cursor does not move. Checking each
        // byte for zero also catches a table that starts earlier than expected.
        while ((m_Position - 20) % 4 != 0)
        {
            if (!Need(1) || m_Bytes[m_Position] != 0)
                return Fail("padding that is not zero");
            ++m_Position;
        }
        return true;
    }
    // Reads 16 bytes as four separate words, each in the file's order. A hash or GUID thus
    // compares equal whichever order the file has.
    bool Words(uint32_t words[4])
    {
        for (int i = 0; i < 4; ++i)
        {
            uint64_t value = 0;
            if (!Number(value, 4))
                return false;
            words[i] = static_cast<uint32_t>(value);
        }
        return true;
    }

    // Walks the file once from front to back: header, engine version and platform, types, objects,
    // script references, externals, trailing string. Nothing in the metadata says where a table
    // starts, so each field must be consumed with its exact width or everything behind it is
    // misread.
    bool Parse()
    {
        // The header is 4 * 4 + 1 + 3 = 20 bytes. This one check covers all the unchecked reads
        // down to the reserved bytes.
        if (m_Bytes.size() < 20)
            return Fail("no header");
        metadataSize = static_cast<uint32_t>(Take(4, true));
        fileSize = static_cast<uint32_t>(Take(4, true));
        version = static_cast<uint32_t>(Take(4, true));
        dataOffset = static_cast<uint32_t>(Take(4, true));
        endianness = m_Bytes[m_Position++];
        for (uint8_t& byte : reserved)
            byte = m_Bytes[m_Position++];
        // Has to be set before the first Number call, since from here on every number depends on
        // it.
        m_Big = endianness == 1;
        // Need and Text compare with m_End, which is 0 until now, so no checked read could succeed
        // earlier.
        m_End = 20 + static_cast<size_t>(metadataSize);
        // Keeps m_End inside the buffer. Every later bounds check looks at m_End alone and relies
        // on this.
        if (m_End > m_Bytes.size())
            return Fail("metadata past the file");

        uint64_t value = 0;
        if (!Text(engineVersion) || !Number(value, 4))
            return false;
        platform = static_cast<int32_t>(value);
        if (!Number(value, 1))
            return false;
        hasTypeTrees = static_cast<uint8_t>(value);
        if (!Number(value, 4))
            return false;
        types.resize(static_cast<uint32_t>(value));
        for (Type& type : types)
        {
            if (!Number(value, 4))
                return false;
            type.classID = static_cast<int32_t>(value);
            if (!Number(value, 1))
                return false;
            type.typeFlag = static_cast<uint8_t>(value);
            if (!Number(value, 2))
                return false;
            type.scriptTypeIndex = static_cast<int16_t>(value);
            // The file does not say whether a script ID follows, so the class ID has to decide. A
            // wrong decision would shift the rest of the metadata by 16 bytes.
            type.hasScriptID = type.classID == 114 || type.classID == -1;
            // The script ID, where there is one, comes before the type hash. For other classes the
            // first half is skipped and only the hash is read.
            if ((type.hasScriptID && !Words(type.scriptID)) || !Words(type.typeHash))
                return false;
            // Both ends are set here, so the range is empty when no trees are stored. Taking the
            // position before the counts are read makes the blob include them, as ReadTypeTree
            // expects.
            type.treeBegin = type.treeEnd = m_Position;
            if (hasTypeTrees != 0)
            {
                // The blob is a node count, a string buffer size, 24 bytes per node and then the
                // strings. With 14 nodes and 61 bytes of strings it is 8 + 336 + 61 = 405 bytes.
                // The counts are held in 64 bits, so the product of a 32-bit count and 24 cannot
                // wrap before Need checks it.
                uint64_t nodes = 0, strings = 0;
                if (!Number(nodes, 4) || !Number(strings, 4) || !Need(nodes * 24 + strings))
                    return false;
                m_Position += nodes * 24 + strings;
                type.treeEnd = m_Position;
            }
        }
        if (!Number(value, 4))
            return false;
        objects.resize(static_cast<uint32_t>(value));
        for (ObjectRecord& object : objects)
        {
            // Strings and tree blobs can leave the cursor at any byte, so the first record may
            // need padding. A record is 8 + 4 + 4 + 4 = 20 bytes, so the records after it are
            // already aligned.
            if (!Align() || !Number(value, 8))
                return false;
            object.pathID = static_cast<int64_t>(value);
            if (!Number(value, 4))
                return false;
            object.byteStart = static_cast<uint32_t>(value);
            if (!Number(value, 4))
                return false;
            object.byteSize = static_cast<uint32_t>(value);
            if (!Number(value, 4))
                return false;
            object.typeIndex = static_cast<int32_t>(value);
        }
        if (!Number(value, 4))
            return false;
        scripts.resize(static_cast<uint32_t>(value));
        for (auto& script : scripts)
        {
            if (!Number(value, 4))
                return false;
            script.first = static_cast<int32_t>(value);
            // The padding lies between the file index and the path ID, not in front of the entry.
            if (!Align() || !Number(value, 8))
                return false;
            script.second = static_cast<int64_t>(value);
        }
        if (!Number(value, 4))
            return false;
        externals.resize(static_cast<uint32_t>(value));
        for (External& external : externals)
        {
            // An external starts with a string of its own, ahead of the GUID, the type and the
            // path. It has to be read even though the tests expect it to be empty.
            if (!Text(external.skipped) || !Words(external.guid) || !Number(value, 4))
                return false;
            external.type = static_cast<int32_t>(value);
            if (!Text(external.path))
                return false;
        }
        if (!Text(trailing))
            return false;
        // The declared metadata size must match what was consumed to the byte. This catches a size
        // that is too large as well as a field read too short somewhere before.
        if (m_Position != m_End)
            return Fail("bytes left in the metadata");
        return true;
    }

    std::vector<uint8_t> m_Bytes;
    // Absolute position in the file, so failure messages give file offsets and Align has to take
    // off the 20 header bytes.
    size_t m_Position = 0;
    // One past the last metadata byte; the limit for every checked read.
    size_t m_End = 0;
    // The byte order of the metadata and of the objects' numbers. The four header words do not
    // depend on it.
    bool m_Big = false;
    bool m_Ok = false;
    std::string m_Error;
};

// Wraps raw bytes so that EXPECT_EQ can compare whole ranges, length included.
std::vector<uint8_t> AsVector(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

const char* OrderName(bool bigEndian) { return bigEndian ? "big-endian" : "little-endian"; }

// Maps a stored {file ID, path ID} to a recognisable instance ID, so that a read through the
// asset file shows which reference the bytes carried.
InstanceID EncodeReference(const LocalReference& reference)
{
    // File 0 with path ID 12 gives 12, file 1 with path ID 300 gives 1300, and a null reference
    // gives 0. Results stay distinct as long as path IDs lie between 0 and 999, which holds for
    // the files read back here.
    return reference.m_FileID * 1000 + static_cast<InstanceID>(reference.m_PathID);
}

// Installs EncodeReference for as long as it lives and then puts the earlier hooks back. It must
// exist before ReadObject is called, and it must outlive the reads, because the store is given the
// address of a member.
class ReferenceDecodingHooks
{
public:
    ReferenceDecodingHooks()
    {
        // Fetched before the new hooks are set; afterwards the earlier pointer could no longer be
        // obtained.
        m_Previous = GetObjectStoreHooks();
        m_Hooks.localReferenceToInstanceID = &EncodeReference;
        SetObjectStoreHooks(&m_Hooks);
    }
    ~ReferenceDecodingHooks() { SetObjectStoreHooks(m_Previous); }

private:
    ObjectStoreHooks m_Hooks;
    const ObjectStoreHooks* m_Previous;
};

// Opens the written file through the engine's reader; null (and a failure) when it does not.
AssetFile* OpenWithReader(const std::string& path, TransferOptionFlags options = kTransferOptionNone)
{
    // The caller receives the file and has to call Release on it. On failure it is released here
    // and null is returned.
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    ResourceImage* images[AssetFile::kResourceImageCount] = {};
    const int32_t result = file->Open(String(path.c_str()), images, 7168, false, options, 0, AssetFile::kWholeFile);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns a pointer. Callers follow up with ASSERT_NE(file, nullptr).
    EXPECT_EQ(result, AssetFile::kOpenSuccess) << path;
    if (result != AssetFile::kOpenSuccess)
    {
        file->Release();
        return nullptr;
    }
    return file;
}

// GoogleTest builds a new fixture for every test, so each test starts with its own TempFolder
// object.
class AssetFileWriterTest : public testing::Test
{
protected:
    std::string PathOf(const char* name) const { return m_Folder.Join(name); }

    test::TempFolder m_Folder;
};

// Adds three objects out of path ID order, so that the two orders in the file can be told apart:
// types follow the order of adding, objects follow ascending path IDs.
TEST_F(AssetFileWriterTest, HeaderAndMetadataFollowTheFormatInBothByteOrders)
{
    // Collects the containers' type hash from each pass, to be compared once both files have been
    // written.
    std::vector<std::vector<uint32_t>> hashesByOrder;
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        test::ProducedObject<test::WriterPrimitives> primitives;
        primitives->FillSample();
        test::ProducedObject<test::WriterContainers> containers;
        containers->m_Name = "box";
        containers->m_Ints.push_back(7);
        test::ProducedObject<test::WriterPrimitives> second;

        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.SetTrailingString("tail");
        // The first external gets file ID 1, which is what the script reference below must carry.
        const int32_t fileID = writer.AddExternal("library/shared.assets", GUID(1, 2, 0xABCDEF01, 4), 3);
        const int16_t scriptIndex = writer.AddScriptReference(fileID, 0x123456789);
        AssetFileObjectOptions scripted;
        scripted.pathID = 40;
        scripted.classID = kAssetFileMonoBehaviourClassID;
        scripted.typeFlag = 2;
        scripted.scriptTypeIndex = scriptIndex;
        scripted.scriptID.hash1 = 0x1111222233334444ull;
        scripted.scriptID.hash2 = 0x5555666677778888ull;
        ASSERT_EQ(writer.AddObject(*second, scripted), 40);
        AssetFileObjectOptions early;
        early.pathID = -3;
        ASSERT_EQ(writer.AddObject(*containers, early), -3);
        // Without a path ID the writer picks one. The expected 41 is one above 40, the highest
        // given so far, and not one above the last added, -3.
        ASSERT_EQ(writer.AddObject(*primitives), 41);

        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(writer.Write(bytes));
        const FileParser parsed(bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.error();

        EXPECT_EQ(parsed.fileSize, bytes.size());
        EXPECT_EQ(parsed.version, 17u);
        // These three checks together fix the offset: it is the first multiple of 16 at or after
        // the end of the metadata. If the metadata ended at byte 301, the data would have to start
        // at 304.
        EXPECT_EQ(parsed.dataOffset % 16, 0u);
        EXPECT_GE(parsed.dataOffset, 20 + parsed.metadataSize);
        EXPECT_LT(parsed.dataOffset, 20 + parsed.metadataSize + 16);
        EXPECT_EQ(parsed.endianness, bigEndian ? 1 : 0);
        // The OR of the three bytes is zero only if each of them is.
        EXPECT_EQ(parsed.reserved[0] | parsed.reserved[1] | parsed.reserved[2], 0);
        EXPECT_EQ(parsed.engineVersion, GetEngineVersionWithoutRevision());
        EXPECT_EQ(parsed.platform, 24);
        EXPECT_EQ(parsed.hasTypeTrees, 1);
        EXPECT_EQ(parsed.trailing, "tail");

        // Types in the order their first object was added; the second primitives object
        // stands apart because its class, flag and script index differ.
        ASSERT_EQ(parsed.types.size(), 3u);
        EXPECT_EQ(parsed.types[0].classID, kAssetFileMonoBehaviourClassID);
        EXPECT_EQ(parsed.types[0].typeFlag, 2);
        EXPECT_EQ(parsed.types[0].scriptTypeIndex, 0);
        EXPECT_TRUE(parsed.types[0].hasScriptID);
        // Each 64-bit half is stored as two words with the low one first: 0x1111222233334444
        // becomes 0x33334444, then 0x11112222. The same expectation serves both orders, since the
        // parser reads word by word.
        const uint32_t scriptWords[4] = {0x33334444u, 0x11112222u, 0x77778888u, 0x55556666u};
        EXPECT_EQ(std::memcmp(parsed.types[0].scriptID, scriptWords, sizeof(scriptWords)), 0);
        EXPECT_EQ(parsed.types[1].classID, test::kWriterContainersClassID);
        EXPECT_EQ(parsed.types[2].classID, test::kWriterPrimitivesClassID);
        for (size_t i = 1; i < 3; ++i)
        {
            EXPECT_EQ(parsed.types[i].typeFlag, 0) << i;
            EXPECT_EQ(parsed.types[i].scriptTypeIndex, -1) << i;
        }
        // The same layout gives the same hash; another layout another one.
        EXPECT_EQ(std::memcmp(parsed.types[0].typeHash, parsed.types[2].typeHash, 16), 0);
        EXPECT_NE(std::memcmp(parsed.types[1].typeHash, parsed.types[2].typeHash, 16), 0);
        hashesByOrder.emplace_back(parsed.types[1].typeHash, parsed.types[1].typeHash + 4);

        // Path IDs ascending, each object's bytes starting on 8 inside the file.
        ASSERT_EQ(parsed.objects.size(), 3u);
        const int64_t pathIDs[] = {-3, 40, 41};
        // Path ID -3 is the containers object, whose type was added second and so has index 1; 40
        // is the scripted object with type 0, and 41 the plain primitives with type 2.
        const int32_t typeIndices[] = {1, 0, 2};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(parsed.objects[i].pathID, pathIDs[i]) << i;
            EXPECT_EQ(parsed.objects[i].typeIndex, typeIndices[i]) << i;
            EXPECT_EQ(parsed.objects[i].byteStart % 8, 0u) << i;
            // An object may start after a gap left by alignment, but it must not overlap the one
            // before it.
            if (i > 0)
            {
                EXPECT_GE(parsed.objects[i].byteStart, parsed.objects[i - 1].byteStart + parsed.objects[i - 1].byteSize) << i;
            }
        }
        EXPECT_EQ(parsed.objects[0].byteStart, 0u);
        // The file ends with the last object's final byte; no padding follows it.
        EXPECT_EQ(parsed.dataOffset + parsed.objects[2].byteStart + parsed.objects[2].byteSize, parsed.fileSize);
        EXPECT_EQ(parsed.ObjectBytes(2),
                  bigEndian ? AsVector(kPrimitivesBig, sizeof(kPrimitivesBig)) : AsVector(kPrimitivesLittle, sizeof(kPrimitivesLittle)));
        // Every byte between the metadata and the objects, and between objects, is zero.
        for (size_t position = 20 + parsed.metadataSize; position < parsed.dataOffset; ++position)
            EXPECT_EQ(parsed.bytes()[position], 0) << position;
        // Covers the gaps that the 8-byte alignment leaves between neighbouring objects. Where two
        // objects touch, the inner loop has nothing to check.
        for (size_t i = 1; i < 3; ++i)
        {
            for (size_t position = parsed.dataOffset + parsed.objects[i - 1].byteStart + parsed.objects[i - 1].byteSize;
                 position < parsed.dataOffset + parsed.objects[i].byteStart; ++position)
                EXPECT_EQ(parsed.bytes()[position], 0) << position;
        }

        ASSERT_EQ(parsed.scripts.size(), 1u);
        EXPECT_EQ(parsed.scripts[0].first, 1);
        EXPECT_EQ(parsed.scripts[0].second, 0x123456789);
        ASSERT_EQ(parsed.externals.size(), 1u);
        EXPECT_EQ(parsed.externals[0].skipped, "");
        const uint32_t guidWords[4] = {1, 2, 0xABCDEF01u, 4};
        EXPECT_EQ(std::memcmp(parsed.externals[0].guid, guidWords, sizeof(guidWords)), 0);
        EXPECT_EQ(parsed.externals[0].type, 3);
        EXPECT_EQ(parsed.externals[0].path, "library/shared.assets");

        // The writer's own account of where it put each object must agree with the table that was
        // parsed from the bytes.
        const dynamic_array<AssetFileWrittenObject>& written = writer.GetWrittenObjects();
        ASSERT_EQ(written.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(written[i].pathID, parsed.objects[i].pathID) << i;
            EXPECT_EQ(written[i].byteStart, parsed.objects[i].byteStart) << i;
            EXPECT_EQ(written[i].byteSize, parsed.objects[i].byteSize) << i;
        }
    }
    // A layout's hash does not depend on the byte order it is stored in.
    ASSERT_EQ(hashesByOrder.size(), 2u);
    EXPECT_EQ(hashesByOrder[0], hashesByOrder[1]);
}

// Passes each stored blob to ReadTypeTree and compares the result with a tree generated directly
// from the same object.
TEST_F(AssetFileWriterTest, TypeTreeBlobsReadBackAsTheClassLayout)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        test::ProducedObject<test::WriterPrimitives> primitives;
        test::ProducedObject<test::WriterContainers> containers;
        test::ProducedObject<test::WriterLink> link;
        // Each object has a class of its own, so the types end up in this order and index i means
        // the same in objects and parsed.types.
        Object* objects[] = {primitives.Get(), containers.Get(), link.Get()};
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        for (Object* object : objects)
            ASSERT_NE(writer.AddObject(*object), 0);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(writer.Write(bytes));
        const FileParser parsed(bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        ASSERT_EQ(parsed.types.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            TypeTree stored;
            const uint8_t* position = parsed.bytes().data() + parsed.types[i].treeBegin;
            const uint8_t* end = parsed.bytes().data() + parsed.types[i].treeEnd;
            // The read moves position forward. The comparison with end that follows shows that the
            // blob holds exactly one tree and no spare bytes. 17 is the version the header test
            // expects in the file.
            ASSERT_TRUE(ReadTypeTree(stored, position, end, 17, bigEndian)) << i;
            EXPECT_EQ(position, end) << i;
            TypeTree current;
            GenerateTypeTree(*objects[i], current, kTransferOptionNone);
            EXPECT_TRUE(TypeTreeEqualWithIndex(stored.Root(), current.Root())) << i;
            // Has to be an ASSERT: the memcmp below takes its length from the current tree and
            // would run past the stored nodes if there were fewer of them.
            ASSERT_EQ(stored.NodeCount(), current.NodeCount()) << i;
            EXPECT_EQ(std::memcmp(stored.Nodes(), current.Nodes(), current.NodeCount() * sizeof(TypeTreeNode)), 0) << i;
        }
    }
}

// The stored tree of WriterLink read field by field from the file's bytes: 24-byte nodes in
// the file's byte order, common names as table offsets with bit 31 set (Base 55, int 222,
// PPtr<Object> 633, SInt64 814, vector 981, Array 49, size 795, data 106), the others in
// the tree's own string buffer in the order they were first given.
TEST_F(AssetFileWriterTest, StoredTreeNodesUseTheCommonStringTable)
{
    constexpr uint32_t kCommon = 0x80000000u;
    // The expected values of one stored node. The leading 16-bit word and the node's index are
    // missing here, because the loop below checks them against 1 and against the position in the
    // table.
    struct Node
    {
        uint8_t level;
        uint8_t isArray;
        uint32_t typeName;
        uint32_t fieldName;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    // Nodes are listed depth first: a node's children follow it directly, one level deeper. A
    // reference has size 12 because its file ID takes 4 bytes and its path ID 8. The nodes that
    // contain the list, up to the root, have size -1.
    const Node expected[] = {
        {0, 0, 0, kCommon | 55, -1, 0x8000},            // WriterLink Base
        {1, 0, kCommon | 222, 11, 4, 0},                // int m_Value
        {1, 0, kCommon | 633, 19, 12, 0x40},            // PPtr<Object> m_Target
        {2, 0, kCommon | 222, 28, 4, 0x41},             // int m_FileID
        {2, 0, kCommon | 814, 37, 8, 0x41},             // SInt64 m_PathID
        {1, 0, kCommon | 633, 46, 12, 0x40},            // PPtr<Object> m_Other
        {2, 0, kCommon | 222, 28, 4, 0x41},             // int m_FileID
        {2, 0, kCommon | 814, 37, 8, 0x41},             // SInt64 m_PathID
        {1, 0, kCommon | 981, 54, -1, 0x8000},          // vector m_List
        {2, 1, kCommon | 49, kCommon | 49, -1, 0x4000}, // Array Array
        {3, 0, kCommon | 222, kCommon | 795, 4, 0},     // int size
        {3, 0, kCommon | 633, kCommon | 106, 12, 0},    // PPtr<Object> data
        {4, 0, kCommon | 222, 28, 4, 0x1},              // int m_FileID
        {4, 0, kCommon | 814, 37, 8, 0x1},              // SInt64 m_PathID
    };
    // The offsets in the table above come from this buffer: "WriterLink" and its NUL take 11
    // bytes, so m_Value starts at 11, m_Target at 19 and m_FileID at 28. Names used several times,
    // such as m_FileID, are stored once. sizeof counts the literal's own final NUL, giving 61.
    const char kStrings[] = "WriterLink\0m_Value\0m_Target\0m_FileID\0m_PathID\0m_Other\0m_List";
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        test::ProducedObject<test::WriterLink> link;
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        ASSERT_EQ(writer.AddObject(*link), 1);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(writer.Write(bytes));
        const FileParser parsed(bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        ASSERT_EQ(parsed.types.size(), 1u);
        const size_t blob = parsed.types[0].treeBegin;
        ASSERT_EQ(parsed.Word(blob, 4), std::size(expected));
        ASSERT_EQ(parsed.Word(blob + 4, 4), sizeof(kStrings));
        ASSERT_EQ(parsed.types[0].treeEnd - blob, 8 + 24 * std::size(expected) + sizeof(kStrings));
        for (size_t i = 0; i < std::size(expected); ++i)
        {
            // Eight bytes of counts come first, so node 2 starts at blob + 56. Within a node the
            // fields lie at 0 (two bytes), 2 and 3 (one byte each), then 4, 8, 12, 16 and 20 (four
            // bytes each).
            const size_t node = blob + 8 + 24 * i;
            EXPECT_EQ(parsed.Word(node, 2), 1u) << i;
            EXPECT_EQ(parsed.bytes()[node + 2], expected[i].level) << i;
            EXPECT_EQ(parsed.bytes()[node + 3], expected[i].isArray) << i;
            EXPECT_EQ(parsed.Word(node + 4, 4), expected[i].typeName) << i;
            EXPECT_EQ(parsed.Word(node + 8, 4), expected[i].fieldName) << i;
            EXPECT_EQ(static_cast<int32_t>(parsed.Word(node + 12, 4)), expected[i].byteSize) << i;
            EXPECT_EQ(parsed.Word(node + 16, 4), i) << i;
            EXPECT_EQ(parsed.Word(node + 20, 4), expected[i].metaFlags) << i;
        }
        const size_t strings = blob + 8 + 24 * std::size(expected);
        EXPECT_EQ(std::memcmp(parsed.bytes().data() + strings, kStrings, sizeof(kStrings)), 0);
    }
}

TEST_F(AssetFileWriterTest, ReferencesBecomeLocalReferencesOfThisFileAndItsExternals)
{
    // Belongs to a second writer that is never written out. Its assigned path IDs, 1 and 2, are
    // enough for the first writer to refer to its objects.
    test::ProducedObject<test::WriterPrimitives> inOtherFile;
    test::ProducedObject<test::WriterPrimitives> alsoInOtherFile;
    AssetFileWriter other;
    ASSERT_EQ(other.AddObject(*inOtherFile), 1);
    ASSERT_EQ(other.AddObject(*alsoInOtherFile), 2);

    test::ProducedObject<test::WriterPrimitives> sibling;
    test::ProducedObject<test::WriterPrimitives> unknown;
    test::ProducedObject<test::WriterLink> link;
    link->m_Value = 9;
    link->m_Target = PPtr<Object>(sibling.Get());
    link->m_Other = PPtr<Object>(alsoInOtherFile.Get());
    link->m_List.push_back(PPtr<Object>(link.Get()));
    // Neither added nor mapped anywhere. Writing it must not fail: the reference is logged and
    // stored as null.
    link->m_List.push_back(PPtr<Object>(unknown.Get()));
    link->m_List.push_back(PPtr<Object>());
    // No object has to exist behind an instance ID that is mapped by hand.
    link->m_List.push_back(PPtr<Object>::FromInstanceID(-999));

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        // Becomes file ID 1, and the mapping on the next line adds file ID 2. The later mappings
        // to the same path reuse the first entry, as the count of two externals shows.
        writer.AddExternal("library/first.assets");
        writer.MapExternalObjects(other, "library/other.assets");
        // A later mapping replaces an earlier one; an object of the file wins over a mapping.
        writer.MapExternalReference(-999, "library/first.assets", 76);
        writer.MapExternalReference(-999, "library/first.assets", 77);
        // Mapped before the sibling is added, so the file's own object has to win even though it
        // arrives later.
        writer.MapExternalReference(sibling->GetInstanceID(), "library/first.assets", 5);
        AssetFileObjectOptions at;
        // 10 and 12 make the link the first object in the file, so its references can be found
        // through objects[0].
        at.pathID = 10;
        ASSERT_EQ(writer.AddObject(*link, at), 10);
        at.pathID = 12;
        ASSERT_EQ(writer.AddObject(*sibling, at), 12);

        EXPECT_EQ(writer.ResolveReference(sibling->GetInstanceID()).m_PathID, 12);
        EXPECT_EQ(writer.ResolveReference(-999).m_PathID, 77);
        EXPECT_EQ(writer.ResolveReference(alsoInOtherFile->GetInstanceID()).m_FileID, 2);

        // Has to exist before Write, because that is when the unresolved reference is reported.
        test::LogCapture log;
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(writer.Write(bytes));
        EXPECT_TRUE(log.Contains("refers to instance ID " + std::to_string(unknown->GetInstanceID())));
        const FileParser parsed(bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        ASSERT_EQ(parsed.externals.size(), 2u);
        EXPECT_EQ(parsed.externals[0].path, "library/first.assets");
        EXPECT_EQ(parsed.externals[1].path, "library/other.assets");

        // {file ID, path ID} at each reference of the link (path ID 10, the first object).
        const size_t base = parsed.dataOffset + parsed.objects[0].byteStart;
        // offset counts from the link's first byte: m_Value at 0, m_Target at 4, m_Other at 16,
        // the list's count at 28 and its entries from 32 in steps of 12.
        struct Expected
        {
            size_t offset;
            int32_t fileID;
            int64_t pathID;
        };
        const Expected references[] = {
            {4, 0, 12},  // the sibling in this file
            {16, 2, 2},  // the other file's second object
            {32, 0, 10}, // the link itself
            {44, 0, 0},  // an object nobody mapped
            {56, 0, 0},  // null
            {68, 1, 77}, // mapped by hand to the first external
        };
        EXPECT_EQ(parsed.Word(base, 4), 9u);
        EXPECT_EQ(parsed.Word(base + 28, 4), 4u);
        for (const Expected& reference : references)
        {
            EXPECT_EQ(static_cast<int32_t>(parsed.Word(base + reference.offset, 4)), reference.fileID) << reference.offset;
            EXPECT_EQ(static_cast<int64_t>(parsed.Word(base + reference.offset + 4, 8)), reference.pathID) << reference.offset;
        }
        // The list starts at 32 and holds four references of 12 bytes: 32 + 48 = 80.
        EXPECT_EQ(parsed.objects[0].byteSize, 80u);

        // The references are resolved anew on every write: a second write is the same file.
        dynamic_array<uint8_t> again;
        ASSERT_TRUE(writer.Write(again));
        EXPECT_TRUE(again.size() == bytes.size() && std::memcmp(again.data(), bytes.data(), bytes.size()) == 0);
    }
}

// Starts with one accepted object, so that every refusal can be checked for what it leaves behind:
// still one object and one type.
TEST_F(AssetFileWriterTest, RefusedInputsAreLoggedAndChangeNothing)
{
    test::ProducedObject<test::WriterPrimitives> object;
    AssetFileWriter writer;
    ASSERT_EQ(writer.AddObject(*object), 1);

    struct Case
    {
        const char* what;
        const char* message;
        // Returns what the writer returned, where 0 means refused. The lambdas capture nothing,
        // which is what lets them convert to a plain function pointer.
        int64_t (*run)(AssetFileWriter& writer, Object& object);
    };
    const Case cases[] = {
        {"a path ID used twice", "path ID 1 is already used",
         [](AssetFileWriter& w, Object& o) {
             AssetFileObjectOptions options;
             options.pathID = 1;
             return w.AddObject(o, options);
         }},
        {"raw data of a type that does not exist", "type index 5 is not one of the 1 types",
         [](AssetFileWriter& w, Object&) {
             const uint8_t data[4] = {};
             return w.AddObjectData(5, data, sizeof(data));
         }},
        {"raw data reusing a path ID", "path ID 1 is already used",
         [](AssetFileWriter& w, Object&) {
             const uint8_t data[4] = {};
             return w.AddObjectData(0, data, sizeof(data), 1);
         }},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so a message from an earlier case cannot satisfy this one.
        test::LogCapture log;
        EXPECT_EQ(c.run(writer, *object), 0) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        EXPECT_EQ(writer.GetObjectCount(), 1u) << c.what;
        EXPECT_EQ(writer.GetTypeCount(), 1u) << c.what;
    }

    test::LogCapture log;
    // An object has already been added by now. The call is ignored with a message, and the writer
    // stays little-endian.
    writer.SetBigEndian(true);
    EXPECT_FALSE(writer.IsBigEndian());
    EXPECT_TRUE(log.Contains("byte order is chosen before"));
}

// Objects whose routines the writer cannot follow: nothing described, or bytes that the
// described layout does not account for. Neither may reach the file.
class WriterUndescribed : public Object
{
public:
    // Overrides none of the transfer routines and has no type record of its own, so the expected
    // message names the class as 'Object'.
    WriterUndescribed() : Object(kMemDefault) {}
};

// Its write routine stores two values while its tree describes one, so the stored bytes are longer
// than the layout allows.
class WriterMismatched : public Object
{
public:
    WriterMismatched() : Object(kMemDefault) {}

    // The function-local static is built once, on the first call, and the same address is returned
    // from then on.
    static const TypeRecord* Record()
    {
        static const TypeRecord record = [] {
            TypeRecord made;
            made.className = "WriterMismatched";
            made.classID = 910099;
            return made;
        }();
        return &record;
    }
    const TypeRecord* GetTypeRecord() const override { return Record(); }
    void VirtualTransfer(BinaryWriteTransfer& transfer) override
    {
        // Two int32 values make 8 bytes, of which the tree below accounts for 4. These are the two
        // numbers in the expected message.
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Value, "m_Undescribed");
    }
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override
    {
        transfer.BeginTransfer("Base", "WriterMismatched", this, kMetaFlagNone);
        transfer.Transfer(m_Value, "m_Value");
        transfer.EndTransfer();
    }

    int32_t m_Value = 0;
};

// The refusal has to come from AddObject itself, not later from Write, and no type entry may be
// left over from a refused object.
TEST_F(AssetFileWriterTest, ObjectsWhoseRoutinesCannotBeFollowedAreRefused)
{
    WriterUndescribed undescribed;
    WriterMismatched mismatched;
    struct Case
    {
        Object* object;
        const char* message;
    };
    const Case cases[] = {
        {&undescribed, "class 'Object' describes no type tree"},
        {&mismatched, "the 8 bytes written for class 'WriterMismatched' do not follow its type tree (stopped at byte 4)"},
    };
    AssetFileWriter writer;
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_EQ(writer.AddObject(*c.object), 0) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    EXPECT_EQ(writer.GetObjectCount(), 0u);
    EXPECT_EQ(writer.GetTypeCount(), 0u);
}

TEST_F(AssetFileWriterTest, RawTypesAndObjectsAreStoredAsGiven)
{
    AssetFileWriter writer;
    // Only the class ID is set and no tree is attached. AddType accepts that; the missing tree
    // matters when the file is written.
    AssetFileTypeDesc missingTree;
    missingTree.classID = 243;
    const int32_t type = writer.AddType(missingTree);
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(writer.AddObjectData(type, data, sizeof(data)), 1);

    dynamic_array<uint8_t> bytes;
    {
        // Confined to its own scope, so the capture has ended before the second write.
        test::LogCapture log;
        EXPECT_FALSE(writer.Write(bytes));
        EXPECT_TRUE(log.Contains("type 0 has no type tree"));
    }

    // Unlike the byte order, this can still be changed after objects were added. The same writer,
    // refused a moment ago, now succeeds with the type and data it already holds.
    writer.SetHasTypeTrees(false);
    ASSERT_TRUE(writer.Write(bytes));
    const FileParser parsed(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.hasTypeTrees, 0);
    ASSERT_EQ(parsed.types.size(), 1u);
    EXPECT_EQ(parsed.types[0].classID, 243);
    EXPECT_EQ(parsed.types[0].treeBegin, parsed.types[0].treeEnd);
    ASSERT_EQ(parsed.objects.size(), 1u);
    EXPECT_EQ(parsed.ObjectBytes(0), AsVector(data, sizeof(data)));
}

// A raw object standing for an instance ID (the stored form of a class the writing program
// does not have) is what references to that ID from whole objects name.
TEST_F(AssetFileWriterTest, ReferencesToARawObjectsInstanceIDNameItInThisFile)
{
    // Never added as an object. It only supplies an instance ID for the link to refer to and for
    // the raw data to be registered under.
    test::ProducedObject<test::WriterPrimitives> standIn;
    test::ProducedObject<test::WriterLink> link;
    link->m_Target = PPtr<Object>(standIn.Get());
    AssetFileWriter writer;
    // Needed because the raw type has no tree, and Write refuses such a type while trees are
    // turned on.
    writer.SetHasTypeTrees(false);
    AssetFileTypeDesc raw;
    raw.classID = 152;
    const uint8_t data[] = {1, 2, 3, 4};
    // Path ID 7 is given explicitly, and the last argument ties the raw bytes to the instance ID.
    // Without it the link's target would have nothing to resolve to.
    ASSERT_EQ(writer.AddObjectData(writer.AddType(raw), data, sizeof(data), 7, standIn->GetInstanceID()), 7);
    AssetFileObjectOptions at;
    at.pathID = 3;
    ASSERT_EQ(writer.AddObject(*link, at), 3);
    EXPECT_EQ(writer.ResolveReference(standIn->GetInstanceID()).m_FileID, 0);
    EXPECT_EQ(writer.ResolveReference(standIn->GetInstanceID()).m_PathID, 7);

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(writer.Write(bytes));
    const FileParser parsed(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_EQ(parsed.objects.size(), 2u);
    // Objects by path ID: the link (3) first, its target reference at offset 4.
    const size_t base = parsed.dataOffset + parsed.objects[0].byteStart;
    EXPECT_EQ(static_cast<int32_t>(parsed.Word(base + 4, 4)), 0);
    EXPECT_EQ(static_cast<int64_t>(parsed.Word(base + 8, 8)), 7);
    EXPECT_EQ(parsed.ObjectBytes(1), AsVector(data, sizeof(data)));
}

TEST_F(AssetFileWriterTest, AnEmptyFileHasOnlyHeaderAndMetadata)
{
    AssetFileWriter writer;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(writer.Write(bytes));
    const FileParser parsed(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(parsed.types.empty());
    EXPECT_TRUE(parsed.objects.empty());
    // With no objects the file ends where the data would have begun, so the padding up to that
    // offset is still written.
    EXPECT_EQ(parsed.fileSize, parsed.dataOffset);
    EXPECT_EQ(bytes.size(), parsed.dataOffset);

    const std::string path = PathOf("empty.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    AssetFile* file = OpenWithReader(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetHighestPathID(), 0);
    file->Release();
}

// AddResourceData returns the place of the bytes inside the image, which is what an object would
// store to find them again.
TEST_F(AssetFileWriterTest, ResourceDataGoesToImagesBesideTheFile)
{
    AssetFileWriter writer;
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(writer.AddResourceData(kAssetFileResourceImageRes, first, sizeof(first)), 0u);
    // Each piece starts at the next multiple of 16. The first ends at 3, so the second starts at
    // 16; that one ends at 16 + 17 = 33, so the third starts at 48.
    EXPECT_EQ(writer.AddResourceData(kAssetFileResourceImageRes, second, sizeof(second)), 16u);
    EXPECT_EQ(writer.AddResourceData(kAssetFileResourceImageRes, first, sizeof(first)), 48u);

    const std::string path = PathOf("level.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    // 64 - 13 = 51 bytes, which is 48 + 3: the image ends with its last piece and is not padded.
    // Filling the string with zeros first also makes the comparison check the gaps.
    std::string expected(64 - 13, '\0');
    std::memcpy(expected.data(), first, sizeof(first));
    std::memcpy(expected.data() + 16, second, sizeof(second));
    std::memcpy(expected.data() + 48, first, sizeof(first));
    EXPECT_EQ(test::TempFolder::ReadFile(path + ".res"), expected);
    // Nothing was added to the other image: no file for it.
    EXPECT_FALSE(std::filesystem::exists(path + ".resG"));

    // The engine reads the image whole.
    ResourceImage image(String((path + ".res").c_str()));
    ASSERT_EQ(image.GetSize(), expected.size());
    EXPECT_EQ(std::memcmp(image.GetData(), expected.data(), expected.size()), 0);
}

// Compares with a freshly filled sample instead of the object that was written. Floating-point
// fields are compared exactly, because their bits should pass through the file unchanged.
void ExpectSamplePrimitives(const test::WriterPrimitives& read)
{
    test::ProducedObject<test::WriterPrimitives> sample;
    sample->FillSample();
    EXPECT_EQ(read.m_Flag, sample->m_Flag);
    EXPECT_EQ(read.m_SignedByte, sample->m_SignedByte);
    EXPECT_EQ(read.m_UnsignedByte, sample->m_UnsignedByte);
    EXPECT_EQ(read.m_Character, sample->m_Character);
    EXPECT_EQ(read.m_SignedShort, sample->m_SignedShort);
    EXPECT_EQ(read.m_UnsignedShort, sample->m_UnsignedShort);
    EXPECT_EQ(read.m_SignedInt, sample->m_SignedInt);
    EXPECT_EQ(read.m_UnsignedInt, sample->m_UnsignedInt);
    EXPECT_EQ(read.m_Single, sample->m_Single);
    EXPECT_EQ(read.m_SignedLong, sample->m_SignedLong);
    EXPECT_EQ(read.m_UnsignedLong, sample->m_UnsignedLong);
    EXPECT_EQ(read.m_Real, sample->m_Real);
    EXPECT_STREQ(read.m_Text.c_str(), sample->m_Text.c_str());
    EXPECT_EQ(read.m_Last, sample->m_Last);
}

// Fills every kind of field with values the readers check later. target is the instance ID the
// first waypoint refers to; the second waypoint's reference stays null.
void FillContainers(test::WriterContainers& containers, InstanceID target)
{
    containers.m_Name = "crate";
    for (int32_t value : {5, -6, 70000})
        containers.m_Ints.push_back(value);
    for (uint8_t value : {1, 2, 3, 4, 5})
        containers.m_Bytes.push_back(value);
    containers.m_Names.push_back(String("alpha"));
    // An empty string between two others: its length must still be stored, or the third name would
    // be read from the wrong place.
    containers.m_Names.push_back(String(""));
    containers.m_Names.push_back(String("gamma ray"));
    for (int i = 0; i < 2; ++i)
    {
        test::WriterWaypoint waypoint;
        // Gives (1, -2, 0) and then (2, -2, 0.5), so the second waypoint cannot be mistaken for
        // the first.
        waypoint.position = Vector3f(1.0f + i, -2.0f, 0.5f * i);
        waypoint.label = i == 0 ? "start" : "end of the road";
        waypoint.target = PPtr<Object>::FromInstanceID(i == 0 ? target : 0);
        waypoint.weight = static_cast<uint8_t>(10 + i);
        containers.m_Waypoints.push_back(waypoint);
    }
    for (uint8_t value : {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11})
        containers.m_Blob.GetData().push_back(value);
    // Stored as given when an object is added without a streamed-data path. With such a path the
    // writer replaces all three values.
    containers.m_StreamData.offset = 16;
    containers.m_StreamData.size = 3000;
    containers.m_StreamData.path = "level.assets.res";
    containers.m_Center = Vector3f(4, 5, 6);
}

// What the engine's reader makes of a written file: every primitive, arrays, nested classes,
// typeless data and references into this file and another one, in both byte orders, with
// type trees equal to the classes' and without type trees.
TEST_F(AssetFileWriterTest, TheEngineReaderOpensWrittenFilesAndReadsEveryObject)
{
    struct Case
    {
        bool bigEndian;
        bool typeTrees;
    };
    const Case cases[] = {{false, true}, {true, true}, {false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(OrderName(c.bigEndian)) + (c.typeTrees ? " with type trees" : " without type trees"));
        // Lives in another writer under path ID 300 and is reached through the external mapping,
        // so references to it should read back as file 1, path ID 300.
        test::ProducedObject<test::WriterPrimitives> inOther;
        AssetFileWriter other;
        AssetFileObjectOptions at;
        at.pathID = 300;
        ASSERT_EQ(other.AddObject(*inOther, at), 300);

        test::ProducedObject<test::WriterPrimitives> primitives;
        primitives->FillSample();
        test::ProducedObject<test::WriterContainers> containers;
        FillContainers(*containers, primitives->GetInstanceID());
        test::ProducedObject<test::WriterLink> link;
        link->m_Value = -77;
        link->m_Target = PPtr<Object>(containers.Get());
        link->m_Other = PPtr<Object>(inOther.Get());
        link->m_List.push_back(PPtr<Object>(primitives.Get()));
        link->m_List.push_back(PPtr<Object>(inOther.Get()));

        AssetFileWriter writer;
        writer.SetBigEndian(c.bigEndian);
        writer.SetHasTypeTrees(c.typeTrees);
        writer.MapExternalObjects(other, "library/other.assets");
        const int64_t primitivesID = writer.AddObject(*primitives);
        const int64_t containersID = writer.AddObject(*containers);
        // Added last, so it carries the highest of the assigned path IDs. The check of
        // GetHighestPathID relies on this.
        const int64_t linkID = writer.AddObject(*link);
        const std::string path = PathOf(c.bigEndian ? "big.assets" : (c.typeTrees ? "little.assets" : "bare.assets"));
        ASSERT_TRUE(writer.WriteFile(path.c_str()));

        AssetFile* file = OpenWithReader(path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->IsByteSwapped(), c.bigEndian);
        EXPECT_EQ(file->HasTypeTrees(), c.typeTrees);
        EXPECT_EQ(file->GetHighestPathID(), linkID);
        ASSERT_EQ(file->GetExternalCount(), 1u);
        EXPECT_STREQ(file->GetExternal(0).pathName.c_str(), "library/other.assets");
        // Compares addresses: the reader must have found the registered record of the class
        // itself.
        EXPECT_EQ(file->GetTypeRecord(containersID), &test::WriterContainers::s_TypeRecord);

        // Installed after the file is written and kept until the end of the pass, so all three
        // reads decode their references through it.
        ReferenceDecodingHooks hooks;
        const TypeTree* storedTree = nullptr;
        // Starts as true, so the first EXPECT_FALSE shows that ReadObject really set it.
        bool withTree = true;
        test::ProducedObject<test::WriterPrimitives> readPrimitives;
        file->ReadObject(primitivesID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, *readPrimitives);
        // A little-endian file whose trees equal the classes' takes the direct binary read;
        // the reader may take either path for a byte-swapped one.
        if (!c.bigEndian)
        {
            EXPECT_FALSE(withTree);
        }
        ExpectSamplePrimitives(*readPrimitives);

        test::ProducedObject<test::WriterContainers> readContainers;
        file->ReadObject(containersID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, *readContainers);
        if (!c.bigEndian)
        {
            EXPECT_FALSE(withTree);
        }
        EXPECT_STREQ(readContainers->m_Name.c_str(), "crate");
        ASSERT_EQ(readContainers->m_Ints.size(), 3u);
        EXPECT_EQ(readContainers->m_Ints[2], 70000);
        ASSERT_EQ(readContainers->m_Bytes.size(), 5u);
        EXPECT_EQ(readContainers->m_Bytes[4], 5);
        ASSERT_EQ(readContainers->m_Names.size(), 3u);
        EXPECT_STREQ(readContainers->m_Names[1].c_str(), "");
        EXPECT_STREQ(readContainers->m_Names[2].c_str(), "gamma ray");
        ASSERT_EQ(readContainers->m_Waypoints.size(), 2u);
        EXPECT_EQ(readContainers->m_Waypoints[1].position.x, 2.0f);
        EXPECT_EQ(readContainers->m_Waypoints[1].position.z, 0.5f);
        EXPECT_STREQ(readContainers->m_Waypoints[1].label.c_str(), "end of the road");
        EXPECT_EQ(readContainers->m_Waypoints[0].target.GetInstanceID(), EncodeReference({0, primitivesID}));
        EXPECT_EQ(readContainers->m_Waypoints[1].target.GetInstanceID(), 0);
        EXPECT_EQ(readContainers->m_Waypoints[1].weight, 11);
        ASSERT_EQ(readContainers->m_Blob.GetData().size(), 7u);
        EXPECT_EQ(readContainers->m_Blob.GetData()[6], 0x11);
        EXPECT_EQ(readContainers->m_StreamData.offset, 16u);
        EXPECT_EQ(readContainers->m_StreamData.size, 3000u);
        EXPECT_STREQ(readContainers->m_StreamData.path.c_str(), "level.assets.res");
        EXPECT_EQ(readContainers->m_Center.y, 5.0f);

        test::ProducedObject<test::WriterLink> readLink;
        file->ReadObject(linkID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, *readLink);
        EXPECT_EQ(readLink->m_Value, -77);
        EXPECT_EQ(readLink->m_Target.GetInstanceID(), EncodeReference({0, containersID}));
        // File 1 and path ID 300 encode to 1300, while references into the same file read back as
        // the bare path ID.
        EXPECT_EQ(readLink->m_Other.GetInstanceID(), EncodeReference({1, 300}));
        ASSERT_EQ(readLink->m_List.size(), 2u);
        EXPECT_EQ(readLink->m_List[0].GetInstanceID(), EncodeReference({0, primitivesID}));
        EXPECT_EQ(readLink->m_List[1].GetInstanceID(), EncodeReference({1, 300}));
        file->Release();
    }
}

// With a streamed-data path the typeless bytes move to the "resS" image beside the file: the
// array is stored empty and the streaming info names where they went, in both byte orders; the
// fields after it read as written.
TEST_F(AssetFileWriterTest, StreamedBulkDataMovesToTheResSImage)
{
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        test::ProducedObject<test::WriterPrimitives> primitives;
        test::ProducedObject<test::WriterContainers> first;
        FillContainers(*first, primitives->GetInstanceID());
        test::ProducedObject<test::WriterContainers> second;
        FillContainers(*second, 0);
        // Replaces the seven bytes from FillContainers with eighteen, so the two objects differ in
        // the size they stream.
        second->m_Blob.GetData().clear();
        for (uint8_t value : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
            second->m_Blob.GetData().push_back(value);
        second->m_Center = Vector3f(-1, -2, -3);

        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        AssetFileObjectOptions streamed;
        // This text is stored in the object as the place to find the data. It is independent of
        // where WriteFile puts the image, which is beside the file with ".resS" added to its name.
        streamed.streamedDataPath = "archive:/CAB-7/CAB-7.resS";
        // Both objects are added with the same options, so their bytes go into one image one after
        // the other.
        const int64_t firstID = writer.AddObject(*first, streamed);
        const int64_t secondID = writer.AddObject(*second, streamed);
        ASSERT_NE(firstID, 0);
        ASSERT_NE(secondID, 0);
        const std::string path = PathOf(bigEndian ? "streamed-big.assets" : "streamed.assets");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));

        // The image: the first blob at 0, the second at the next multiple of 16.
        std::string expected(16 + 18, '\0');
        const char firstBlob[] = {'\xAA', '\xBB', '\xCC', '\xDD', '\xEE', '\xFF', '\x11'};
        std::memcpy(expected.data(), firstBlob, sizeof(firstBlob));
        for (int i = 0; i < 18; ++i)
            expected[16 + i] = static_cast<char>(i + 1);
        // The first blob takes 7 bytes, the second starts at 16 and takes 18, so the image is 34
        // bytes long with zeros between 7 and 16.
        EXPECT_EQ(test::TempFolder::ReadFile(path + ".resS"), expected);

        AssetFile* file = OpenWithReader(path);
        ASSERT_NE(file, nullptr);
        ReferenceDecodingHooks hooks;
        const TypeTree* storedTree = nullptr;
        bool withTree = true;
        struct Expected
        {
            int64_t pathID;
            uint32_t offset;
            uint32_t size;
            float centerY;
        };
        // The offsets and sizes must be those within the image. The values from FillContainers,
        // offset 16 and size 3000, must be gone from both objects.
        for (const Expected& e : {Expected{firstID, 0, 7, 5.0f}, Expected{secondID, 16, 18, -2.0f}})
        {
            test::ProducedObject<test::WriterContainers> read;
            file->ReadObject(e.pathID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, *read);
            EXPECT_TRUE(read->m_Blob.GetData().empty());
            EXPECT_EQ(read->m_StreamData.offset, e.offset);
            EXPECT_EQ(read->m_StreamData.size, e.size);
            EXPECT_STREQ(read->m_StreamData.path.c_str(), "archive:/CAB-7/CAB-7.resS");
            EXPECT_EQ(read->m_Center.y, e.centerY);
            ASSERT_EQ(read->m_Waypoints.size(), 2u);
            EXPECT_STREQ(read->m_Waypoints[1].label.c_str(), "end of the road");
        }
        file->Release();
    }
}

// A stored layout that differs from the class's: the reader takes the tolerant read guided
// by the tree the writer stored, in both byte orders.
TEST_F(AssetFileWriterTest, AStoredLayoutThatDiffersIsReadThroughTheStoredTree)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        test::ProducedObject<test::WriterPrimitives> target;
        test::ProducedObject<test::WriterLink> link;
        link->m_Value = 31;
        link->m_Target = PPtr<Object>(target.Get());
        link->m_List.push_back(PPtr<Object>(link.Get()));
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        const int64_t targetID = writer.AddObject(*target);
        AssetFileObjectOptions asExtended;
        // Stores a WriterLink under the class ID of WriterLinkExtended. The reader then finds a
        // stored tree that lacks a field of the class it is asked to fill.
        asExtended.classID = test::kWriterLinkExtendedClassID;
        const int64_t linkID = writer.AddObject(*link, asExtended);
        const std::string path = PathOf(bigEndian ? "old-big.assets" : "old-little.assets");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));

        AssetFile* file = OpenWithReader(path);
        ASSERT_NE(file, nullptr);
        ReferenceDecodingHooks hooks;
        test::ProducedObject<test::WriterLinkExtended> read;
        const TypeTree* storedTree = nullptr;
        // Starts as false, the opposite of what is expected, so the check shows that the reader
        // set it.
        bool withTree = false;
        // The list of messages is compared as a whole at the end, so any other message logged
        // while the object is read fails the test.
        test::LogCapture log;
        file->ReadObject(linkID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, *read);
        EXPECT_TRUE(withTree);
        ASSERT_NE(storedTree, nullptr);
        EXPECT_STREQ(storedTree->Root().TypeName(), "WriterLink");
        EXPECT_EQ(read->m_Value, 31);
        // Not in the file: 7.5 is the value the object already had, and the read must leave it
        // alone.
        EXPECT_EQ(read->m_Added, 7.5f);
        EXPECT_EQ(read->m_Target.GetInstanceID(), EncodeReference({0, targetID}));
        ASSERT_EQ(read->m_List.size(), 1u);
        EXPECT_EQ(read->m_List[0].GetInstanceID(), EncodeReference({0, linkID}));
        // The field the class gained since is named, once for the type.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"The stored layout of WriterLinkExtended in \"" + path +
                                                           "\" differs from the one this player reads, and its objects keep their "
                                                           "defaults where it does: 'm_Added' (float) is not stored."});
        file->Release();
    }
}

// A 32-bit colour keeps its bytes r, g, b, a in files of either order (its readers turn the
// word back after swapping it), while a plain word of the same value is swapped: the object's
// bytes written out by hand, then read back by the engine's reader.
TEST_F(AssetFileWriterTest, PackedColoursKeepTheirByteOrderInBothFileOrders)
{
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(OrderName(bigEndian));
        test::ProducedObject<test::WriterColors> colors;
        colors->m_Tint = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
        // Chosen so that its little-endian bytes, 11 22 33 44, equal those of the tint. The two
        // fields look the same in a little-endian file and differ in a big-endian one, where the
        // word becomes 44 33 22 11 and the tint stays as it is.
        colors->m_Word = 0x44332211u;
        colors->m_Palette.push_back(ColorRGBA32(0x55, 0x66, 0x77, 0x88));
        colors->m_Palette.push_back(ColorRGBA32(0x99, 0xAA, 0xBB, 0xCC));
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        const int64_t pathID = writer.AddObject(*colors);
        ASSERT_NE(pathID, 0);
        dynamic_array<uint8_t> file;
        ASSERT_TRUE(writer.Write(file));
        ASSERT_EQ(writer.GetWrittenObjects().size(), 1u);
        const AssetFileWrittenObject& written = writer.GetWrittenObjects()[0];
        // The data offset is the header's fourth word, big-endian in every file.
        const uint32_t dataOffset = uint32_t(file[12]) << 24 | uint32_t(file[13]) << 16 | uint32_t(file[14]) << 8 | file[15];
        // Checked before a pointer into the buffer is formed. The cast widens the sum, so two
        // 32-bit offsets cannot wrap around where size_t has 64 bits.
        ASSERT_LE(size_t(dataOffset) + written.byteStart + written.byteSize, file.size());
        const uint8_t* object = file.data() + dataOffset + written.byteStart;
        // clang-format off
        const std::vector<uint8_t> expected = bigEndian ?
            std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0x02,
                                 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC} :
            std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x02, 0x00, 0x00, 0x00,
                                 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
        // clang-format on
        EXPECT_EQ(std::vector<uint8_t>(object, object + written.byteSize), expected);

        const std::string path = PathOf(bigEndian ? "colors-big.assets" : "colors.assets");
        // The same writer writes again, this time to disk, so the engine's reader can confirm that
        // the bytes compared above mean the same colours and word.
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        AssetFile* reader = OpenWithReader(path);
        ASSERT_NE(reader, nullptr);
        const TypeTree* storedTree = nullptr;
        bool withTree = true;
        test::ProducedObject<test::WriterColors> read;
        reader->ReadObject(pathID, AssetFile::kReadWithLockedLookup, true, &storedTree, &withTree, *read);
        EXPECT_EQ(read->m_Tint, colors->m_Tint);
        EXPECT_EQ(read->m_Word, colors->m_Word);
        ASSERT_EQ(read->m_Palette.size(), 2u);
        EXPECT_EQ(read->m_Palette[1], colors->m_Palette[1]);
        reader->Release();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
