// The text asset's stored form against bytes written by hand: the content's length, its bytes
// (NUL bytes kept) and the padding, and the tolerant read of data without the content.
#include "Runtime/Mono/Scripts/TextAsset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Writes text assets and compares them with bytes built by hand, then reads such bytes back into
// fresh objects. The type tree of the content is checked as well, and two reads take data that is
// incomplete: one lacks the content field, one has a length beyond its end. NameOnly supplies the
// layout for the first of these, with a name and nothing else.
struct NameOnly
{
    String name{"Renamed"};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
    }
};

TEST(TextAsset, ContentIsLengthBytesAndPadding)
{
    struct Case
    {
        std::string content;
        std::vector<uint8_t> tail;
    };
    // Empty content is just its length. "Hello" has 5 bytes and gets 3 zeros to reach 8; the 4
    // bytes of the last case need none. That case gives its length explicitly, because a plain
    // literal would end at the first NUL.
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"Hello", {5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {std::string("a\0b\0", 4), {4, 0, 0, 0, 'a', 0, 'b', 0}},
    };
    test::TestObjects objects;
    for (const Case& c : cases)
    {
        TextAsset* asset = objects.Make<TextAsset>();
        asset->SetName("Notes");
        // Pointer and size are passed for the same reason: the NUL bytes belong to the content.
        asset->SetScript(String(c.content.data(), c.content.size()));
        test::HandWrittenBytes expected;
        expected.Text("Notes").Raw(c.tail);
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(*asset);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get()) << c.content.size();

        TextAsset* read = objects.Make<TextAsset>();
        EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), *read), expected.Size());
        EXPECT_EQ(std::string(read->GetScript().c_str(), read->GetScript().length()), c.content);
        EXPECT_EQ(read->GetScript().c_str()[read->GetScript().length()], '\0') << "terminated after its last byte";
    }
}

TEST(TextAsset, TypeTreeFlagsTheContent)
{
    test::TestObjects objects;
    TypeTree tree;
    GenerateTypeTree(*objects.Make<TextAsset>(), tree, kTransferOptionNone);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(rows[0].type, "TextAsset");
    size_t at = 0;
    // If the field is missing, the index ends at the number of rows and the assertion below stops
    // the test.
    while (at < rows.size() && rows[at].name != "m_Script")
        ++at;
    // Rows up to three past the field are read below, so four have to be there.
    ASSERT_LE(at + 4, rows.size());
    EXPECT_EQ(rows[at].depth, 1);
    EXPECT_EQ(rows[at].type, "string");
    // Only these bits have to be set; others in the flags are not looked at.
    EXPECT_EQ(rows[at].metaFlags & 0x4000001u, 0x4000001u);
    EXPECT_EQ(rows[at + 1].name, "Array");
    EXPECT_EQ(rows[at + 3].name, "data");
    EXPECT_EQ(rows[at + 3].type, "char");
    EXPECT_EQ(rows[at + 3].byteSize, 1);
}

TEST(TextAsset, TolerantReadWithoutContentKeepsIt)
{
    NameOnly stored;
    test::StoredLayoutImage<NameOnly> image(stored, "TextAsset");
    test::TestObjects objects;
    TextAsset* asset = objects.Make<TextAsset>();
    // Set before the read, so a reader that cleared missing fields would be noticed.
    asset->SetScript(String("kept"));
    EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *asset), ~uint64_t(0));
    EXPECT_STREQ(asset->GetScript().c_str(), "kept");
    // The new name shows that the read did take place.
    EXPECT_STREQ(asset->GetName(), "Renamed");
}

// A damaged length larger than the data left reads like data that ends there.
TEST(TextAsset, LengthPastTheEndLeavesTheContentEmpty)
{
    test::HandWrittenBytes stored;
    // The length says 1000 and two bytes follow.
    stored.Text("Notes").Word(1000).Bytes({'a', 'b'});
    test::TestObjects objects;
    TextAsset* read = objects.Make<TextAsset>();
    EXPECT_LE(test::ReadObjectBytes(stored.ToArray(), *read), stored.Size());
    EXPECT_TRUE(read->GetScript().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
