// StreamedResource: its equality, its binary layout against bytes packed by Python's struct
// module (both byte orders), its type tree, the tolerant read of stored records that lack a
// field, keep it under another type or are big-endian, and the remap that finds nothing.
#include "Runtime/Serialization/StreamedResource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
StreamedResource Make(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = String(source);
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}

// The bytes Python's struct module packs for the format and arguments.
std::vector<uint8_t> PackedByPython(const std::string& format, const std::string& arguments)
{
    // The script sits in double quotes for the shell and its format in single quotes for Python,
    // so neither argument may hold a double quote. The packed bytes come back as hex digits, since
    // raw ones could include NULs and line ends that text output doesn't carry reliably.
    const std::string command =
        "/usr/bin/python3 -c \"import struct,sys; sys.stdout.write(struct.pack('" + format + "', " + arguments + ").hex())\"";
    return test::BytesFromHex(test::CommandOutput(command));
}

// Takes a non-const resource because the one Transfer routine serves reading and writing alike.
// The writer has to be attached with InitWrite before the transfer and finished with
// CompleteWriting before the bytes are copied out.
std::vector<uint8_t> Write(StreamedResource& resource)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    resource.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads a record with the binary transfer given as the template argument, native or byte-swapping.
// The result is where the reader stopped, which callers compare with the record's size to show
// that the read ended exactly at its end.
template<class Transfer>
uint64_t Read(const std::vector<uint8_t>& bytes, StreamedResource& resource)
{
    const dynamic_array<uint8_t> stored(bytes.data(), bytes.data() + bytes.size());
    MemoryStreamCacheReader cache(stored);
    Transfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, stored.size());
    resource.Transfer(transfer);
    return transfer.GetCacheReader().EndReading();
}

TEST(StreamedResource, EqualityComparesTheSourceBytesOffsetAndSize)
{
    const StreamedResource base = Make("clips.resS", 64, 4096);
    struct Case
    {
        StreamedResource other;
        bool equal;
    };
    // clips.resT differs from the base in its last character at equal length, and clips.res is a
    // prefix of it, so a comparison of lengths alone or of the common part alone would fail here.
    const Case cases[] = {
        {Make("clips.resS", 64, 4096), true},  {Make("clips.resS", 64, 4097), false}, {Make("clips.resS", 65, 4096), false},
        {Make("clips.resT", 64, 4096), false}, {Make("clips.res", 64, 4096), false},  {Make("", 64, 4096), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(base == c.other, c.equal) << c.other.m_Source.c_str() << " " << c.other.m_Offset << " " << c.other.m_Size;
        EXPECT_EQ(base != c.other, !c.equal);
    }
}

TEST(StreamedResource, BinaryLayoutIsTheLengthTheBytesThePaddingAndTwoUInt64s)
{
    struct Case
    {
        const char* source;
        const char* format;
        const char* arguments;
        size_t size;
    };
    // In struct formats '<' means little-endian with no implied padding, so the padding to a
    // multiple of 4 is spelled out as 3x. a.res takes 4 + 5 + 3 + 16 = 28 bytes; abcd needs no
    // padding and takes 4 + 4 + 16 = 24. The eight bytes of each number differ, so a wrong byte
    // order can't pass.
    const Case cases[] = {
        {"", "<iQQ", "0, 0x0102030405060708, 0x1122334455667788", 20},
        {"a.res", "<i5s3xQQ", "5, b'a.res', 0x0102030405060708, 0x1122334455667788", 28},
        {"abcd", "<i4sQQ", "4, b'abcd', 0x0102030405060708, 0x1122334455667788", 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        StreamedResource resource = Make(c.source, 0x0102030405060708ull, 0x1122334455667788ull);
        const std::vector<uint8_t> expected = PackedByPython(c.format, c.arguments);
        ASSERT_EQ(expected.size(), c.size);
        EXPECT_EQ(Write(resource), expected);

        // Starts with other values so that a field the read skipped would show.
        StreamedResource read = Make("old", 1, 2);
        EXPECT_EQ(Read<BinaryReadTransfer>(expected, read), c.size);
        EXPECT_EQ(read, resource);

        // The same record stored big-endian reads back through the byte-swapping read.
        std::string bigEndian(c.format);
        // Only the order mark changes; '>' packs the same fields with the same padding.
        bigEndian[0] = '>';
        StreamedResource swapped;
        EXPECT_EQ(Read<SwappedBinaryReadTransfer>(PackedByPython(bigEndian, c.arguments), swapped), c.size);
        EXPECT_EQ(swapped, resource);
    }
}

// Makes the resource a field, so that its own node, with the type name, appears below the root
// where the test can look at it.
struct Holder
{
    StreamedResource m_Resource;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Resource, "m_Resource");
    }
};

TEST(StreamedResource, TypeTreeDescribesTheThreeFields)
{
    Holder holder;
    test::StoredLayoutImage<Holder> image(holder, "Holder");
    const TypeTreeCursor resource = image.tree.Root().FirstChild();
    ASSERT_TRUE(resource.IsValid());
    EXPECT_STREQ(resource.TypeName(), "StreamedResource");
    struct Row
    {
        std::string name;
        std::string type;
        int32_t byteSize;
        uint32_t metaFlags;
        // Defaulted comparison over all four members, used for the two number rows.
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (TypeTreeCursor field = resource.FirstChild(); field.IsValid(); field = field.NextSibling())
        rows.push_back(Row{field.FieldName(), field.TypeName(), field.Node().byteSize, field.Node().metaFlags});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "m_Source");
    EXPECT_EQ(rows[0].type, "string");
    // Single bits are tested here because the string's row isn't compared as a whole, unlike the
    // two below.
    EXPECT_EQ(rows[0].metaFlags & 0x1u, 0x1u);
    EXPECT_NE(rows[0].metaFlags & 0x8000u, 0u) << "the string aligns after its characters";
    EXPECT_EQ(rows[1], (Row{"m_Offset", "UInt64", 8, 0x1}));
    EXPECT_EQ(rows[2], (Row{"m_Size", "UInt64", 8, 0x1}));

    // A string is stored as an array: the element count first, then the characters as the data
    // child of one byte each.
    const TypeTreeCursor array = resource.FirstChild().FirstChild();
    EXPECT_STREQ(array.FieldName(), "Array");
    EXPECT_STREQ(array.TypeName(), "Array");
    EXPECT_NE(array.Node().metaFlags & 0x1u, 0u);
    EXPECT_NE(array.Node().metaFlags & 0x4000u, 0u);
    EXPECT_STREQ(array.FirstChild().FieldName(), "size");
    EXPECT_STREQ(array.FirstChild().NextSibling().FieldName(), "data");
    EXPECT_STREQ(array.FirstChild().NextSibling().TypeName(), "char");
    EXPECT_EQ(array.FirstChild().NextSibling().Node().byteSize, 1);
}

// Stored records of other layouts.
struct WithoutOffset
{
    String m_Source;
    uint64_t m_Size = 0;
    // Gives the older record the current type name, so the two layouts differ only in their
    // fields.
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct WithNarrowSize
{
    String m_Source;
    uint64_t m_Offset = 0;
    uint32_t m_Size = 0;
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// Stores the layout together with the type tree that describes it and reads the record back into a
// resource that already holds values. replacedBytes swaps in other data under the same tree, which
// is how the big-endian record is read.
template<class Layout>
StreamedResource ReadStored(Layout& layout, const std::vector<uint8_t>* replacedBytes = nullptr,
                            TransferOptionFlags flags = kTransferOptionNone)
{
    test::StoredLayoutImage<Layout> image(layout, "StreamedResource");
    dynamic_array<uint8_t> bytes = image.bytes;
    if (replacedBytes != nullptr)
        bytes = dynamic_array<uint8_t>(replacedBytes->data(), replacedBytes->data() + replacedBytes->size());
    // What a read leaves in place when the stored layout lacks the field: WithoutOffset gives back
    // 77.
    StreamedResource resource = Make("kept.res", 77, 88);
    MemoryStreamCacheReader cache(bytes);
    // Starts true so that the check below passes only if the read cleared it.
    bool outOfBounds = true;
    EXPECT_EQ(ReadWithTypeTree(resource, "StreamedResource", cache, 0, bytes.size(), image.tree.Root(), flags, kMemDefault, &outOfBounds),
              bytes.size());
    EXPECT_FALSE(outOfBounds);
    return resource;
}

TEST(StreamedResource, TolerantReadKeepsMissingFieldsConvertsAndSwaps)
{
    WithoutOffset withoutOffset;
    withoutOffset.m_Source = String("audio.res");
    withoutOffset.m_Size = 1234;
    EXPECT_EQ(ReadStored(withoutOffset), Make("audio.res", 77, 1234)) << "a missing m_Offset keeps its value";

    // The engine's conversions, as the object store registers them.
    RegisterTypeConversions();
    WithNarrowSize narrow;
    narrow.m_Source = String("v.res");
    narrow.m_Offset = 16;
    // Above 2147483647, so a conversion through a signed 32-bit value would come out negative.
    narrow.m_Size = 4000000000u;
    EXPECT_EQ(ReadStored(narrow), Make("v.res", 16, 4000000000ull)) << "an unsigned int m_Size is converted";

    // The record of the layout test, stored big-endian.
    StreamedResource current = Make("a.res", 0x0102030405060708ull, 0x1122334455667788ull);
    const std::vector<uint8_t> bigEndian = PackedByPython(">i5s3xQQ", "5, b'a.res', 0x0102030405060708, 0x1122334455667788");
    EXPECT_EQ(ReadStored(current, &bigEndian, kTransferOptionSwapEndianess), current);
}

TEST(StreamedResource, RemapFindsNoReference)
{
    StreamedResource resource = Make("clips.resS", 1, 2);
    test::RecordingRemap remap;
    // Run with applying on, so the unchanged resource also shows that nothing was written.
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    resource.Transfer(transfer);
    EXPECT_TRUE(remap.visits.empty());
    EXPECT_EQ(resource, Make("clips.resS", 1, 2));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
