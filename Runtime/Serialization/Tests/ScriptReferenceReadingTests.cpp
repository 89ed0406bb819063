/*
 * Checks two readers of asset file data. ReadMetadataString scans NUL-terminated text from a
 * position it advances, so calls can be chained over one buffer. FindScriptReferenceInObjectData
 * walks the children of a type tree's root, adding up their stored sizes until it meets m_Script,
 * and then reads the file and path IDs there. The table rows go through BuildRoot, which makes the
 * tree, and Bytes, which makes the object's data, and a MemoryStreamCacheReader serves those bytes
 * to the walk.
 */
#include "Runtime/Serialization/AssetFile/ScriptReferenceReading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ReadMetadataString, ReadsConsecutiveStringsAndEndsPastEachTerminator)
{
    const uint8_t bytes[] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 0};
    const uint8_t* position = bytes;
    String text;
    EXPECT_TRUE(ReadMetadataString(text, position, bytes + sizeof(bytes)));
    EXPECT_EQ(std::string(text.c_str()), "abc");
    // Three characters and the NUL: the position moves by 4, to the 'd' the next call starts from.
    EXPECT_EQ(position, bytes + 4);
    EXPECT_TRUE(ReadMetadataString(text, position, bytes + sizeof(bytes)));
    EXPECT_EQ(std::string(text.c_str()), "def");
    EXPECT_EQ(position, bytes + sizeof(bytes));
}

TEST(ReadMetadataString, EmptyStringsUnterminatedTextAndTheEnd)
{
    const uint8_t bytes[] = {0, 'x', 'y'};
    const uint8_t* end = bytes + sizeof(bytes);
    const uint8_t* position = bytes;
    // Starts non-empty so that the empty result shows the old text was replaced, not appended to.
    String text("stale");
    EXPECT_TRUE(ReadMetadataString(text, position, end));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(position, bytes + 1);

    // Running out of bytes before a NUL keeps what was scanned, stops at the end and says so.
    EXPECT_FALSE(ReadMetadataString(text, position, end));
    EXPECT_EQ(std::string(text.c_str()), "xy");
    EXPECT_EQ(position, end);

    // With no bytes left the call fails and still clears the text, which held "xy" from the call
    // before.
    EXPECT_FALSE(ReadMetadataString(text, position, end));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(position, end);
}

TEST(ReadMetadataString, LongTextKeepsTheStringsLabel)
{
    // Forty characters are too many for the string's inline storage, so the text moves to
    // allocated storage, and the label given at construction has to survive that.
    const std::string longText(40, 'q');
    dynamic_array<uint8_t> bytes;
    bytes.append(reinterpret_cast<const uint8_t*>(longText.data()), longText.size());
    bytes.push_back(0);
    const uint8_t* position = bytes.data();
    String text(kMemSerialization);
    EXPECT_TRUE(ReadMetadataString(text, position, bytes.end()));
    EXPECT_EQ(std::string(text.c_str()), longText);
    EXPECT_EQ(text.GetLabel(), kMemSerialization);
    EXPECT_FALSE(text.IsInline());
}

struct Field
{
    const char* name;
    const char* type;
    // Negative for a field of variable size, as the m_Name row below has it.
    int32_t byteSize;
    TransferMetaFlags metaFlags = kMetaFlagNone;
};

void BuildRoot(TypeTree& tree, std::initializer_list<Field> fields)
{
    tree.SetTypeName(tree.Root(), "MonoBehaviour");
    tree.SetFieldName(tree.Root(), "Base");
    // Children are added in list order, which is the order the walk adds up their sizes in.
    for (const Field& field : fields)
    {
        const TypeTreeCursor child = tree.AddChild(tree.Root());
        tree.SetFieldName(child, field.name);
        tree.SetTypeName(child, field.type);
        tree.MutableNode(child).byteSize = field.byteSize;
        tree.MutableNode(child).metaFlags = field.metaFlags;
        if (std::strcmp(field.name, "m_Script") == 0)
        {
            // The reference's own parts, which the walk never looks into.
            const TypeTreeCursor fileID = tree.AddChild(child);
            tree.SetFieldName(fileID, "m_FileID");
            tree.SetTypeName(fileID, "int");
            tree.MutableNode(fileID).byteSize = 4;
        }
    }
}

dynamic_array<uint8_t> Bytes(std::initializer_list<uint8_t> values)
{
    dynamic_array<uint8_t> bytes;
    for (uint8_t value : values)
        bytes.push_back(value);
    return bytes;
}

// One row of the walk's table. The lists' backing arrays live as long as the array of rows only
// because the rows are aggregates initialised with braces; a constructor that took the lists would
// leave these members dangling.
struct ScriptCase
{
    const char* description;
    std::initializer_list<Field> fields;
    std::initializer_list<uint8_t> bytes;
    // Where the object starts in the bytes; size counts from here.
    uint64_t position;
    uint64_t size;
    bool swap;
    bool found;
    LocalReference expected;
};

TEST(FindScriptReferenceInObjectData, WalksTheRootsChildrenToTheScriptField)
{
    // The reference is read as two 32-bit words, though its node says 12 bytes. In the aligned row
    // the byte at 0 is followed by padding up to 4, so the file ID 2 is at 4 and the path ID 5 at
    // 8. In the row past the object's bytes the buffer holds all 12, but size ends the object at
    // 8, before the path ID.
    const ScriptCase cases[] = {
        {"first field", {{"m_Script", "PPtr<MonoScript>", 12}}, {3, 0, 0, 0, 7, 0, 0, 0}, 0, 8, false, true, {3, 7}},
        {"after an aligned byte",
         {{"m_Enabled", "UInt8", 1, kMetaFlagAlignBytes}, {"m_Script", "PPtr<MonoScript>", 12}},
         {1, 9, 9, 9, 2, 0, 0, 0, 5, 0, 0, 0},
         0,
         12,
         false,
         true,
         {2, 5}},
        {"after two plain ints",
         {{"a", "int", 4}, {"b", "int", 4}, {"m_Script", "PPtr<MonoScript>", 12}},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF},
         0,
         16,
         false,
         true,
         {1, -2}},
        {"big-endian words", {{"m_Script", "PPtr<MonoScript>", 12}}, {0, 0, 0, 1, 0, 0, 0, 2}, 0, 8, true, true, {1, 2}},
        {"at a base position", {{"m_Script", "PPtr<MonoScript>", 12}}, {0xAA, 0xAA, 4, 0, 0, 0, 6, 0, 0, 0}, 2, 8, false, true, {4, 6}},
        {"a variable field first",
         {{"m_Name", "string", -1, kMetaFlagAnyChildAligns}, {"m_Script", "PPtr<MonoScript>", 12}},
         {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
         0,
         12,
         false,
         false,
         {}},
        {"no script field", {{"a", "int", 4}}, {0, 0, 0, 0}, 0, 4, false, false, {}},
        {"reference past the object's bytes",
         {{"a", "int", 4}, {"m_Script", "PPtr<MonoScript>", 12}},
         {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
         0,
         8,
         false,
         false,
         {}},
        {"sizes that overflow the walk",
         {{"a", "int", 0x7FFFFFFF}, {"b", "int", 0x7FFFFFFF}, {"m_Script", "PPtr<MonoScript>", 12}},
         {0},
         0,
         1,
         false,
         false,
         {}},
    };
    for (const ScriptCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        TypeTree tree;
        BuildRoot(tree, row.fields);
        const dynamic_array<uint8_t> bytes = Bytes(row.bytes);
        MemoryStreamCacheReader cache(bytes);
        // No row expects 99, so a match shows that both IDs were written.
        LocalReference reference{99, 99};
        test::LogCapture log;
        EXPECT_EQ(FindScriptReferenceInObjectData(tree, row.position, row.size, cache, row.swap, reference), row.found);
        if (row.found)
        {
            EXPECT_EQ(reference.m_FileID, row.expected.m_FileID);
            EXPECT_EQ(reference.m_PathID, row.expected.m_PathID);
        }
        // A reference outside the object is refused before anything is read.
        EXPECT_TRUE(log.Messages().empty());
        // Checked for found and refused rows alike, since a block left locked on an early return
        // would stay so.
        EXPECT_EQ(cache.GetLockedBlockCount(), 0);
    }
}

TEST(FindScriptReferenceInObjectData, ScriptNameFromTheTreesOwnBufferMatchesToo)
{
    // Names compare by their characters when they are not both common strings.
    TypeTree tree;
    tree.SetFieldName(tree.Root(), "Base");
    const TypeTreeCursor child = tree.AddChild(tree.Root());
    tree.SetTypeName(child, "PPtr<$Custom>");
    tree.SetFieldName(child, "m_Script");
    tree.MutableNode(child).byteSize = 12;
    // 0x10, 0x27 is 0x2710 in little-endian order, the 10000 expected below.
    const dynamic_array<uint8_t> bytes = Bytes({8, 0, 0, 0, 0x10, 0x27, 0, 0});
    MemoryStreamCacheReader cache(bytes);
    LocalReference reference;
    ASSERT_TRUE(FindScriptReferenceInObjectData(tree, 0, 8, cache, false, reference));
    EXPECT_EQ(reference.m_FileID, 8);
    EXPECT_EQ(reference.m_PathID, 10000);
    EXPECT_EQ(NewestAssetFileFormatVersion(), 17);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
