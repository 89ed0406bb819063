/*
 * Builds small type trees by hand or from bytes and checks what TypeTree makes of them: node
 * defaults, name storage, cursor walks, comparison, the flat and recursive stored forms, copying,
 * size recomputation and reset. A tree is an array of nodes in depth-first order plus a string
 * buffer, and cursors address nodes by position. Helpers build the inputs: the sample tree mirrors
 * two byte images, so writing and reading can be checked against fixed bytes, and a small writer
 * emits recursive records for several format versions. The read functions take the position by
 * reference, so tests check both the result and where the position ended up.
 */
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/CommonStringTable.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Root "Base" of type "MyThing" (size 8) with "m_Value" int (4) and "m_Scale" float (4,
// version 2, aligned), as struct.pack('<II' + 'hBBIIiiI' * 3) and its buffer give it.
const uint8_t kFlatLittleEndian[] = {
    // clang-format off
    0x03, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x37, 0x00, 0x00, 0x80, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0xDE, 0x00, 0x00, 0x80, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0xA1, 0x00, 0x00, 0x80,
    0x10, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
    0x4D, 0x79, 0x54, 0x68, 0x69, 0x6E, 0x67, 0x00, 0x6D, 0x5F, 0x56, 0x61, 0x6C, 0x75, 0x65, 0x00,
    0x6D, 0x5F, 0x53, 0x63, 0x61, 0x6C, 0x65, 0x00,
    // clang-format on
};
// The same tree packed with '>'.
const uint8_t kFlatBigEndian[] = {
    // clang-format off
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x18, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x80, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x01, 0x00, 0x80, 0x00, 0x00, 0xDE, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0xA1,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x40, 0x00,
    0x4D, 0x79, 0x54, 0x68, 0x69, 0x6E, 0x67, 0x00, 0x6D, 0x5F, 0x56, 0x61, 0x6C, 0x75, 0x65, 0x00,
    0x6D, 0x5F, 0x53, 0x63, 0x61, 0x6C, 0x65, 0x00,
    // clang-format on
};

// Appends one child and fills it, returning its cursor so that calls can nest. The index is left
// at its default, so tests that compare indices set it themselves. Callers add nodes depth first,
// finishing one child's subtree before starting its next sibling.
TypeTreeCursor AddField(TypeTree& tree, const TypeTreeCursor& parent, const char* type, const char* name, int32_t size,
                        TransferMetaFlags meta = kMetaFlagNone)
{
    const TypeTreeCursor child = tree.AddChild(parent);
    tree.SetTypeName(child, type);
    tree.SetFieldName(child, name);
    tree.MutableNode(child).byteSize = size;
    tree.MutableNode(child).metaFlags = meta;
    return child;
}

// The tree of the flat images above, built through the editing operations.
void BuildSampleTree(TypeTree& tree)
{
    // The order of the naming calls decides the string buffer. "MyThing" is not a common name and
    // takes offset 0 with 8 bytes, "m_Value" then takes 8 and "m_Scale" 16, for 24 bytes in total.
    // "Base", "int" and "float" come from the common table and add nothing. Naming the nodes in
    // another order would give a tree that still compares equal but no longer matches the byte
    // images.
    tree.SetTypeName(tree.Root(), "MyThing");
    tree.SetFieldName(tree.Root(), "Base");
    tree.MutableNode(tree.Root()).byteSize = 8;
    // New nodes start with index -1, while the images store 0, 1 and 2, so each index has to be
    // set here for the written bytes to match.
    tree.MutableNode(tree.Root()).index = 0;
    TypeTreeCursor value = AddField(tree, tree.Root(), "int", "m_Value", 4);
    tree.MutableNode(value).index = 1;
    TypeTreeCursor scale = AddField(tree, tree.Root(), "float", "m_Scale", 4, kMetaFlagAlignBytes);
    tree.MutableNode(scale).index = 2;
    // Every other node keeps the default version 1. The different value here shows whether the
    // version is really carried through writing and reading.
    tree.MutableNode(scale).version = 2;
}

// Returns the dump of the whole tree as std::string, which the test macros can compare and print.
std::string DumpText(const TypeTree& tree)
{
    String text;
    tree.DumpNode(tree.Root(), text, 0);
    return text.c_str();
}

// Writes records of the older recursive form.
class RecursiveWriter
{
public:
    explicit RecursiveWriter(int32_t version) : m_Version(version) {}
    void Record(const char* type, const char* name, int32_t size, int32_t index, int32_t isArray, int32_t nodeVersion, uint32_t meta,
                int32_t children)
    {
        // The + 1 copies the terminating NUL, which is what ends a name in this form; no length is
        // stored.
        bytes.insert(bytes.end(), type, type + std::strlen(type) + 1);
        bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
        Int(size);
        // Version 2 has one more integer between size and index. The filler differs from every
        // index used here, so a reader that failed to pass over it would report it as the index.
        if (m_Version == 2)
            Int(0x5A5A5A5A);
        // Version 3 leaves out the index here and the meta flags below, so its record has four
        // integers after the names, against seven in version 2 and six in the others.
        if (m_Version != 3)
            Int(index);
        Int(isArray);
        Int(nodeVersion);
        if (m_Version != 3)
            Int(static_cast<int32_t>(meta));
        Int(children);
    }
    void Int(int32_t value)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), b, b + 4);
    }
    std::vector<uint8_t> bytes;

private:
    int32_t m_Version;
};

// Pins the defaults that other tests rely on, such as byteSize and index of -1 and version 1. With
// both names empty, the dump line starts directly with the space before "Type:".
TEST(TypeTree, NewTreeHoldsOneDefaultRootAndDumpsAsOneLine)
{
    TypeTree tree;
    ASSERT_EQ(tree.NodeCount(), 1u);
    const TypeTreeNode& root = tree.Root().Node();
    EXPECT_EQ(root.version, 1);
    EXPECT_EQ(root.level, 0);
    EXPECT_EQ(root.isArray, 0);
    EXPECT_EQ(root.byteSize, -1);
    EXPECT_EQ(root.index, -1);
    EXPECT_EQ(root.metaFlags, 0u);
    EXPECT_EQ(tree.StringBufferSize(), 0u);
    EXPECT_EQ(tree.ByteOffsetCount(), 0u);
    EXPECT_EQ(DumpText(tree), " Type: ByteSize:-1 MetaFlag:0 (node index: 0)\n");
}

TEST(TypeTree, DumpsFieldsWithIndentFlagsAndPosition)
{
    TypeTree tree;
    const TypeTreeCursor name = AddField(tree, tree.Root(), "string", "m_Name", -1, kMetaFlagAnyChildAligns);
    String text;
    // The last argument is the indentation of the starting node, one tab per step. The callers
    // pass the node's own level, here 1, so this line looks the same as it does in the dump of the
    // whole tree below.
    tree.DumpNode(name, text, 1);
    EXPECT_EQ(std::string(text.c_str()), "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n");

    // A word with bit 31 set prints as a negative number.
    const TypeTreeCursor array = AddField(tree, name, "Array", "Array", -1, static_cast<TransferMetaFlags>(0x80000001u));
    // The flag is what the expected " IsArray" suffix stands for; the two nodes above it leave it
    // at 0 and print no suffix. Its meta word 0x80000001 is 2147483649 unsigned, which minus 2^32
    // gives the printed -2147483647.
    tree.MutableNode(array).isArray = 1;
    text.clear();
    tree.DumpNode(tree.Root(), text, 0);
    EXPECT_EQ(std::string(text.c_str()), " Type: ByteSize:-1 MetaFlag:0 (node index: 0)\n"
                                         "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
                                         "\t\tArray Type:Array ByteSize:-1 MetaFlag:-2147483647 IsArray (node index: 2)\n");
}

// A name offset has two ranges: with bit 31 set it points into the shared table of common names,
// otherwise into the tree's own string buffer. Common names therefore cost no buffer space, and
// equal names added to one tree share one offset.
TEST(TypeTree, CommonNamesAreStoredAsTableOffsetsAndOthersOnce)
{
    TypeTree tree;
    const TypeTreeCursor root = tree.Root();
    for (int round = 0; round < 2; ++round)
    {
        tree.SetTypeName(root, "int");
        EXPECT_EQ(root.Node().typeNameOffset, 222u | 0x80000000u);
        EXPECT_EQ(tree.StringBufferSize(), 0u);
    }
    // The second round must find the stored name again. "m_Health" takes 8 characters plus the
    // NUL, so the buffer stays at 9 bytes instead of growing to 18.
    for (int round = 0; round < 2; ++round)
    {
        tree.SetFieldName(root, "m_Health");
        EXPECT_EQ(root.Node().fieldNameOffset, 0u);
        EXPECT_EQ(tree.StringBufferSize(), 9u);
    }
    // "Shield" starts right after the first name at 9 and takes 7 bytes, which gives the total of
    // 16. Asking for "m_Health" again in between adds nothing.
    EXPECT_EQ(tree.InternName("Shield"), 9u);
    EXPECT_EQ(tree.InternName("m_Health"), 0u);
    EXPECT_EQ(tree.StringBufferSize(), 16u);
    EXPECT_EQ(std::string(root.FieldName()), "m_Health");
    // The cursor's accessor gives the offset without bit 31, while the node field checked above
    // holds it with the bit set.
    EXPECT_EQ(root.TypeNameOffset(), 222u);

    const std::pair<const char*, uint32_t> common[] = {
        // clang-format off
        {"AABB", 0}, {"Array", 49}, {"m_Name", 427}, {"PPtr<Component>", 548}, {"string", 840},
        {"vector", 981}, {"m_ScriptingClassIdentifier", 1015}, {"Type*", 1051}, {"BoundsInt", 1083},
        // clang-format on
    };
    for (const auto& [name, offset] : common)
    {
        // Both directions are checked: the name gives the marked offset, and the marked offset
        // gives back the name.
        EXPECT_EQ(tree.InternName(name), offset | 0x80000000u) << name;
        EXPECT_EQ(std::string(tree.NameAt(offset | 0x80000000u)), name);
    }
    // Every common name, handed over as a copy, and a pointer already into the table.
    for (uint32_t entry = 0; entry < kCommonStringCount; ++entry)
    {
        // The copy lives at another address than the table entry, so the lookup has to succeed by
        // content and not by comparing pointers.
        const std::string copy(kCommonStringTable + kCommonStringOffsets[entry]);
        EXPECT_EQ(tree.InternName(copy.c_str()), kCommonStringOffsets[entry] | 0x80000000u) << copy;
    }
    EXPECT_EQ(tree.InternName(kCommonString_m_GameObject), 374u | 0x80000000u);
    // Still the 16 bytes from before the common names, so none of those lookups fell through to
    // the tree's own buffer.
    EXPECT_EQ(tree.StringBufferSize(), 16u);
    // Offsets outside the buffer read as the empty name.
    EXPECT_EQ(std::string(tree.NameAt(500)), "");
    // With bit 31 set the offset is looked up in the common table, and 5000 lies beyond its end;
    // the line above does the same for the tree's buffer.
    EXPECT_EQ(std::string(tree.NameAt(0x80000000u | 5000)), "");
}

// Many names: each keeps the offset of its first addition, asked in any order, and a buffer
// read afterwards (with a name stored twice) answers with that name's first offset.
TEST(TypeTree, ManyNamesKeepTheOffsetOfTheirFirstOccurrence)
{
    TypeTree tree;
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
    uint32_t end = 0;
    for (int i = 0; i < 600; ++i)
    {
        // 7919 and 1000 share no factor, so the 600 numbers are all different and each name is
        // new. The first are 0, 919 and 838, which puts the names at offsets 0, 9 and 20. A
        // repeated number would make the expected offset wrong, since a known name is not appended
        // again.
        names.push_back("m_Field" + std::to_string(i * 7919 % 1000));
        offsets.push_back(end);
        end += static_cast<uint32_t>(names.back().size() + 1);
        EXPECT_EQ(tree.InternName(names.back().c_str()), offsets.back()) << names.back();
    }
    // Asking backwards shows that the answer does not depend on the order of addition, and the
    // unchanged size afterwards shows that nothing was stored twice.
    for (size_t i = names.size(); i-- > 0;)
        EXPECT_EQ(tree.InternName(names[i].c_str()), offsets[i]) << names[i];
    EXPECT_EQ(tree.StringBufferSize(), end);

    // One root node and the names "padding0" ... "padding39", "twice", "other", "twice".
    std::string strings;
    for (int i = 0; i < 40; ++i)
        strings += "padding" + std::to_string(i) + '\0';
    // Ten names of 9 bytes and thirty of 10 put the first "twice" at 390. "other" follows at 396
    // and the second "twice" at 402, so the buffer is 408 bytes long.
    const uint32_t twice = static_cast<uint32_t>(strings.size());
    strings += std::string("twice") + '\0' + "other" + '\0' + "twice" + '\0';
    std::vector<uint8_t> bytes = {1, 0, 0, 0};
    const uint32_t stringSize = static_cast<uint32_t>(strings.size());
    // Writes the string buffer size lowest byte first, matching the node count before it and the
    // read without swapping below.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(stringSize >> shift));
    // One node of 24 zero bytes: level 0 makes it a valid root, and both of its name offsets point
    // at the start of the buffer.
    bytes.insert(bytes.end(), 24, 0);
    bytes.insert(bytes.end(), strings.begin(), strings.end());
    const uint8_t* position = bytes.data();
    // Reads into the tree that already holds 600 names. The read replaces the buffer, so whatever
    // is used to find names must be rebuilt from the new content.
    ASSERT_TRUE(tree.ReadFlat(position, bytes.data() + bytes.size(), false));
    EXPECT_EQ(tree.InternName("twice"), twice);
    EXPECT_EQ(tree.InternName("other"), twice + 6);
    EXPECT_EQ(tree.InternName("padding7"), 9u * 7);
    // This name was at offset 0 before the read. It is no longer in the buffer, so it is appended
    // at the end, at 408; an answer of 0 would come from a stale lookup.
    EXPECT_EQ(tree.InternName("m_Field0"), stringSize);
    EXPECT_EQ(tree.StringBufferSize(), stringSize + 9);
}

// The nodes lie in the order root, a, a1, a2, b, b1, at positions 0 to 5. Sibling and parent steps
// must therefore be worked out from the levels in that order.
TEST(TypeTree, CursorsWalkParentsChildrenAndSiblings)
{
    TypeTree tree;
    const TypeTreeCursor a = AddField(tree, tree.Root(), "A", "a", 8);
    const TypeTreeCursor a1 = AddField(tree, a, "int", "a1", 4);
    const TypeTreeCursor a2 = AddField(tree, a, "int", "a2", 4);
    const TypeTreeCursor b = AddField(tree, tree.Root(), "B", "b", 4);
    const TypeTreeCursor b1 = AddField(tree, b, "int", "b1", 4);

    EXPECT_EQ(tree.Root().FirstChild(), a);
    EXPECT_EQ(a.NextSibling(), b);
    EXPECT_FALSE(b.NextSibling().IsValid());
    // a2 is the last child of a although b1 lies later at the same level.
    EXPECT_FALSE(a2.NextSibling().IsValid());
    EXPECT_EQ(a1.NextSibling(), a2);
    EXPECT_EQ(a1.LastSibling(), a2);
    EXPECT_EQ(a.LastSibling(), b);
    EXPECT_EQ(b1.Parent(), b);
    EXPECT_EQ(a2.Parent(), a);
    EXPECT_FALSE(tree.Root().Parent().IsValid());
    EXPECT_FALSE(a1.FirstChild().IsValid());
    EXPECT_EQ(tree.Root().ChildCount(), 2);
    EXPECT_EQ(a.ChildCount(), 2);
    EXPECT_EQ(b1.ChildCount(), 0);
    // A default cursor belongs to no tree. Its queries answer with an invalid cursor, an empty
    // name, 0 or -1, so chains of steps need no check after each one.
    EXPECT_FALSE(TypeTreeCursor().NextSibling().IsValid());
    EXPECT_EQ(std::string(TypeTreeCursor().TypeName()), "");
    EXPECT_EQ(TypeTreeCursor().ChildCount(), 0);
    EXPECT_EQ(TypeTreeCursor().ByteOffset(), -1);
    EXPECT_FALSE(a.ArrayData().IsValid());

    tree.SetTypeName(tree.Root(), "MyRoot");
    tree.SetFieldName(tree.Root(), "Base");
    String path;
    // The path runs from the root down to the cursor, each node as field(type) followed by a
    // space, including the last one.
    tree.PathText(b1, path);
    EXPECT_EQ(std::string(path.c_str()), " ->  -> Base(MyRoot) b(B) b1(int) ");
}

// The lookup starts at the field that owns the array, not at the "Array" node, and returns the
// "data" node two levels down. The isArray flag is not set here, so the names and the shape of the
// nodes must be enough.
TEST(TypeTree, ArrayDataNeedsTheArraySizeDataShape)
{
    TypeTree tree;
    const TypeTreeCursor field = AddField(tree, tree.Root(), "vector", "m_List", -1);
    const TypeTreeCursor array = AddField(tree, field, "Array", "Array", -1);
    AddField(tree, array, "int", "size", 4);
    const TypeTreeCursor data = AddField(tree, array, "float", "data", 4);
    EXPECT_EQ(field.ArrayData(), data);
    EXPECT_FALSE(array.ArrayData().IsValid());
}

TEST(TypeTree, ByteOffsetsGrowWithMinusOneFill)
{
    TypeTree tree;
    AddField(tree, tree.Root(), "int", "a", 4);
    AddField(tree, tree.Root(), "int", "b", 4);
    const TypeTreeCursor c = AddField(tree, tree.Root(), "int", "c", 4);
    EXPECT_EQ(c.ByteOffset(), -1);
    // c is the node at position 3, so the list of offsets grows from 0 to 4 entries and positions
    // 0 to 2 are filled with -1. That is the same answer as for a node beyond the end of the list,
    // so growing it does not change what other nodes report.
    tree.SetByteOffset(c, 24);
    EXPECT_EQ(tree.ByteOffsetCount(), 4u);
    EXPECT_EQ(c.ByteOffset(), 24);
    EXPECT_EQ(tree.Root().FirstChild().ByteOffset(), -1);
}

// Each case changes one property in one of two identical trees. Names, byte size, version, the
// align bit and the child structure count for equality; the array flag, the index and the other
// meta bits in the list do not. Code that needs the index compared has to use
// TypeTreeEqualWithIndex.
TEST(TypeTree, EqualityComparesLayoutNotBookkeeping)
{
    struct Case
    {
        const char* label;
        void (*change)(TypeTree&);
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](TypeTree&) {}, true},
        {"array flag", [](TypeTree& t) { t.MutableNode(t.Root().FirstChild()).isArray = 1; }, true},
        {"index", [](TypeTree& t) { t.MutableNode(t.Root().FirstChild()).index = 42; }, true},
        {"other meta bits",
         [](TypeTree& t) {
             t.MutableNode(t.Root().FirstChild()).metaFlags |= kMetaFlagAnyChildAligns | kMetaFlagCollectedReference | kMetaFlagHiddenPart;
         },
         true},
        {"align bit", [](TypeTree& t) { t.MutableNode(t.Root().FirstChild()).metaFlags |= kMetaFlagAlignBytes; }, false},
        {"byte size", [](TypeTree& t) { t.MutableNode(t.Root().FirstChild()).byteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.MutableNode(t.Root()).version = 3; }, false},
        {"field name", [](TypeTree& t) { t.SetFieldName(t.Root().FirstChild(), "m_Other"); }, false},
        {"type name", [](TypeTree& t) { t.SetTypeName(t.Root().FirstChild(), "unsigned int"); }, false},
        {"extra child", [](TypeTree& t) { AddField(t, t.Root(), "int", "m_Extra", 4); }, false},
        {"extra grandchild", [](TypeTree& t) { AddField(t, t.Root().FirstChild().NextSibling(), "int", "m_Deep", 4); }, false},
    };
    for (const Case& c : cases)
    {
        TypeTree a;
        TypeTree b;
        BuildSampleTree(a);
        BuildSampleTree(b);
        c.change(b);
        // Both argument orders are checked because a comparison that walks only the first tree
        // would miss a child that exists only in the second.
        EXPECT_EQ(TypeTreeEqual(a.Root(), b.Root()), c.equal) << c.label;
        EXPECT_EQ(TypeTreeEqual(b.Root(), a.Root()), c.equal) << c.label;
    }
    TypeTree a;
    TypeTree b;
    BuildSampleTree(a);
    BuildSampleTree(b);
    EXPECT_TRUE(TypeTreeEqualWithIndex(a.Root(), b.Root()));
    b.MutableNode(b.Root().FirstChild()).index = 42;
    EXPECT_FALSE(TypeTreeEqualWithIndex(a.Root(), b.Root()));
}

TEST(TypeTree, EqualNamesMatchAcrossDifferentBufferOffsets)
{
    TypeTree a;
    TypeTree b;
    // Must come before the sample is built: it takes 14 bytes, so "MyThing" lands at offset 14 in
    // b but at 0 in a. Equality then has to compare the names themselves and not their offsets.
    b.InternName("padding first");
    BuildSampleTree(a);
    BuildSampleTree(b);
    EXPECT_NE(a.Root().Node().typeNameOffset, b.Root().Node().typeNameOffset);
    EXPECT_TRUE(TypeTreeEqual(a.Root(), b.Root()));
}

// A '$' after "PPtr<" marks a script class, so a type fills one of the two names and leaves the
// other empty. Types cut off after the bracket or the '$', or without a bracket, give two empty
// names.
TEST(TypeTree, ReferenceClassNamesComeFromThePPtrType)
{
    struct Case
    {
        const char* type;
        const char* className;
        const char* scriptClassName;
    };
    const Case cases[] = {
        {"PPtr<Texture2D>", "Texture2D", ""},
        {"PPtr<$MyScript>", "", "MyScript"},
        {"PPtr<", "", ""},
        {"PPtr<$", "", ""},
        {"int", "", ""},
        {"PPtr", "", ""},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        tree.SetTypeName(tree.Root(), c.type);
        EXPECT_EQ(std::string(GetPPtrClassName(tree.Root()).c_str()), c.className) << c.type;
        EXPECT_EQ(std::string(GetPPtrScriptClassName(tree.Root()).c_str()), c.scriptClassName) << c.type;
    }
    // Counts the characters before the dot, 11 for "m_Materials", or the full length if there is
    // no dot.
    EXPECT_EQ(NameLengthBeforeDot("m_Materials.Array"), 11u);
    EXPECT_EQ(NameLengthBeforeDot("m_Name"), 6u);
}

// The images fix the stored layout: node count and string size, then 24 bytes per node, then the
// strings, 8 + 3 * 24 + 24 = 104 bytes. The swap flag selects the order opposite to the host's, so
// pairing false with the little-endian image assumes a little-endian host.
TEST(TypeTree, FlatFormMatchesTheReferenceBytesInBothByteOrders)
{
    TypeTree tree;
    BuildSampleTree(tree);
    for (const auto& [swap, image, size] :
         {std::tuple{false, kFlatLittleEndian, sizeof(kFlatLittleEndian)}, std::tuple{true, kFlatBigEndian, sizeof(kFlatBigEndian)}})
    {
        dynamic_array<uint8_t> written;
        tree.WriteFlat(written, swap);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(image, image + size)) << swap;

        TypeTree read;
        const uint8_t* position = image;
        ASSERT_TRUE(read.ReadFlat(position, image + size, swap)) << swap;
        EXPECT_EQ(position, image + size);
        EXPECT_TRUE(TypeTreeEqualWithIndex(read.Root(), tree.Root())) << swap;
        // The dump also covers what the comparison above ignores, namely the array flag and the
        // remaining meta bits.
        EXPECT_EQ(DumpText(read), DumpText(tree));
        EXPECT_EQ(read.Root().FirstChild().NextSibling().Node().version, 2);
    }
}

// A read that fails must leave the caller's position where it was, and one that succeeds must
// leave it right after the strings.
TEST(TypeTree, FlatReadChecksCountsAndLengths)
{
    std::vector<uint8_t> bytes(kFlatLittleEndian, kFlatLittleEndian + sizeof(kFlatLittleEndian));
    struct Case
    {
        const char* label;
        size_t size;
        bool ok;
    };
    const Case cases[] = {
        {"strings end at the end", bytes.size(), true},
        {"strings one byte past the end", bytes.size() - 1, false},
        {"no room for the counts", 7, false},
        {"nodes past the end", 8 + 24 * 2, false},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        const uint8_t* position = bytes.data();
        EXPECT_EQ(tree.ReadFlat(position, bytes.data() + c.size, false), c.ok) << c.label;
        EXPECT_EQ(position, c.ok ? bytes.data() + c.size : bytes.data()) << c.label;
    }
    // The counts can be read and nothing is missing, but a tree has at least its root, so a count
    // of zero is refused.
    std::vector<uint8_t> noNodes = {0, 0, 0, 0, 0, 0, 0, 0};
    TypeTree tree;
    const uint8_t* position = noNodes.data();
    EXPECT_FALSE(tree.ReadFlat(position, noNodes.data() + noNodes.size(), false));
}

// The first node must have level 0, and every later one a level from 1 to one more than the node
// before it. Otherwise a node would have no parent, or there would be a second root, and the walks
// that rely on levels would have nothing to stop at.
TEST(TypeTree, FlatReadRefusesLevelsWithoutAParent)
{
    // The sample's levels are 0, 1, 1; each case rewrites the level bytes of the image.
    struct Case
    {
        const char* label;
        uint8_t levels[3];
        bool ok;
    };
    const Case cases[] = {
        {"as written", {0, 1, 1}, true},
        {"a grandchild one deeper than its parent", {0, 1, 2}, true},
        {"a jump from the root to level 3", {0, 3, 1}, false},
        {"a jump of two after a child", {0, 1, 3}, false},
        {"a second root", {0, 1, 0}, false},
        {"a root below level 0", {1, 2, 2}, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(kFlatLittleEndian, kFlatLittleEndian + sizeof(kFlatLittleEndian));
        // Skips the 8 bytes of counts, then i nodes of 24 bytes, then the 2-byte version, which
        // leads to the level byte; for the second node that is 34.
        for (size_t i = 0; i < 3; ++i)
            bytes[8 + 24 * i + 2] = c.levels[i];
        TypeTree tree;
        const uint8_t* position = bytes.data();
        EXPECT_EQ(ReadTypeTree(tree, position, bytes.data() + bytes.size(), 17, false), c.ok) << c.label;
        EXPECT_EQ(position, c.ok ? bytes.data() + bytes.size() : bytes.data()) << c.label;
    }
}

TEST(TypeTree, FlatBufferWithoutFinalNulReadsBoundedNames)
{
    // One node whose type name starts at the last byte of an unterminated buffer.
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 3, 0, 0, 0};
    // In field order: version 1, level 0, no array, type name at 2, field name at 0, size -1,
    // index 0, no flags. Its memory is copied as it stands, which works because the struct has the
    // layout of a stored node.
    TypeTreeNode node = {1, 0, 0, 2, 0, -1, 0, kMetaFlagNone};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&node);
    bytes.insert(bytes.end(), raw, raw + sizeof(node));
    bytes.insert(bytes.end(), {'a', 0, 'z'});
    TypeTree tree;
    const uint8_t* position = bytes.data();
    ASSERT_TRUE(tree.ReadFlat(position, bytes.data() + bytes.size(), false));
    // "z" is the last byte and no NUL follows it, so a plain C string read would run past the
    // buffer. The name has to end where the buffer ends.
    EXPECT_EQ(std::string(tree.Root().TypeName()), "z");
    EXPECT_EQ(std::string(tree.Root().FieldName()), "a");
}

// The same three records are written in the layout of each version and must give the same tree,
// apart from the fields that version 3 does not store.
TEST(TypeTree, RecursiveFormReadsEachFormatVersion)
{
    for (int32_t version : {2, 3, 5, 9, 11})
    {
        RecursiveWriter writer(version);
        writer.Record("MyThing", "Base", 8, 0, 0, 1, 0, 2);
        writer.Record("SInt32", "SInt32", 4, 1, 0, 1, 0, 0);
        writer.Record("UInt32", "m_Mask", 4, 2, 0, 3, 0x4000, 0);
        TypeTree tree;
        const uint8_t* position = writer.bytes.data();
        const uint8_t* end = position + writer.bytes.size();
        ASSERT_TRUE(ReadTypeTree(tree, position, end, version, false)) << version;
        EXPECT_EQ(position, end) << version;
        ASSERT_EQ(tree.NodeCount(), 3u) << version;
        const TypeTreeCursor first = tree.Root().FirstChild();
        const TypeTreeCursor second = first.NextSibling();
        // The older type names "SInt32" and "UInt32" are turned into "int" and "unsigned int".
        // Only type names are translated: the first child's field name is also "SInt32" and must
        // stay as it is.
        EXPECT_EQ(std::string(first.TypeName()), "int") << version;
        EXPECT_EQ(first.Node().typeNameOffset, 222u | 0x80000000u) << version;
        EXPECT_EQ(std::string(first.FieldName()), "SInt32") << version;
        EXPECT_EQ(std::string(second.TypeName()), "unsigned int") << version;
        EXPECT_EQ(second.Node().version, 3) << version;
        EXPECT_EQ(second.Node().level, 1) << version;
        // Version 3 records carry neither index nor meta flags.
        EXPECT_EQ(second.Node().index, version == 3 ? -1 : 2) << version;
        EXPECT_EQ(second.Node().metaFlags, version == 3 ? 0u : 0x4000u) << version;
    }
}

// Versions 10 and 12 and later ones tried here use the flat form, while 11, although between them,
// uses the recursive one. A plain "at least 10" check would send version 11 to the wrong reader.
TEST(TypeTree, FormatVersionChoosesTheForm)
{
    TypeTree sample;
    BuildSampleTree(sample);
    dynamic_array<uint8_t> flat;
    sample.WriteFlat(flat, false);
    for (int32_t version : {10, 12, 17, 22})
    {
        TypeTree tree;
        const uint8_t* position = flat.data();
        EXPECT_TRUE(ReadTypeTree(tree, position, flat.data() + flat.size(), version, false)) << version;
        EXPECT_TRUE(TypeTreeEqual(tree.Root(), sample.Root())) << version;
    }
    // Flat bytes are not a valid recursive record: with version 11 the read must not end
    // up with the same tree.
    TypeTree tree;
    const uint8_t* position = flat.data();
    const bool ok = ReadTypeTree(tree, position, flat.data() + flat.size(), 11, false);
    // Either outcome is accepted, a failed read or a tree that differs, because flat bytes could
    // by chance be taken for some records.
    EXPECT_FALSE(ok && TypeTreeEqual(tree.Root(), sample.Root()));
}

TEST(TypeTree, RecursiveReadLimitsDepthAndChildCount)
{
    test::ExpectedLogRecords expected({"Fatal error while reading file. Header is invalid!"});
    struct Case
    {
        int depth;
        int children;
        bool ok;
    };
    // The last accepted and the first refused value for each limit: 50 nested records and 5000
    // children of one node.
    const Case cases[] = {{50, 0, true}, {51, 0, false}, {1, 5000, true}, {1, 5001, false}};
    for (const Case& c : cases)
    {
        RecursiveWriter writer(11);
        // Writes a chain of depth - 1 records with one child each, so that the leaf after it sits
        // exactly at the wanted depth. All the children it announces follow, which means a refusal
        // comes from the limit and not from missing data.
        for (int level = 1; level < c.depth; ++level)
            writer.Record("Node", "n", -1, 0, 0, 1, 0, 1);
        writer.Record("Leaf", "l", -1, 0, 0, 1, 0, c.children);
        for (int i = 0; i < c.children; ++i)
            writer.Record("int", "x", 4, 0, 0, 1, 0, 0);
        // Created anew for each case, so the message of a refused case cannot show up in the next,
        // accepted one.
        test::LogCapture log;
        TypeTree tree;
        const uint8_t* position = writer.bytes.data();
        EXPECT_EQ(tree.ReadRecursive(tree.Root(), position, writer.bytes.data() + writer.bytes.size(), 11, false), c.ok)
            << c.depth << " " << c.children;
        EXPECT_EQ(log.Contains("Fatal error while reading file. Header is invalid!"), !c.ok) << c.depth << " " << c.children;
    }
}

TEST(TypeTree, RecursiveReadStopsAtTruncatedData)
{
    RecursiveWriter writer(11);
    writer.Record("MyThing", "Base", 8, 0, 0, 1, 0, 1);
    writer.Record("int", "m_Value", 4, 1, 0, 1, 0, 0);
    // The cuts fall inside the first type name, just before the NUL that ends "Base" (8 + 5 = 13
    // bytes), and inside the last child count. So both a name without its end and an incomplete
    // integer are covered.
    for (size_t cut : {size_t(3), size_t(12), writer.bytes.size() - 1})
    {
        TypeTree tree;
        const uint8_t* position = writer.bytes.data();
        EXPECT_FALSE(tree.ReadRecursive(tree.Root(), position, writer.bytes.data() + cut, 11, false)) << cut;
        // After a failure the position may have moved, unlike in the flat form's tests, but it
        // must not pass the end of the input.
        EXPECT_LE(position, writer.bytes.data() + cut) << cut;
    }
}

TEST(TypeTree, RecursiveReadWithVersionTakesTheVersionFromTheData)
{
    RecursiveWriter writer(3);
    // The leading integer tells the reader which layout follows, so it must agree with the version
    // given to the writer.
    writer.Int(3);
    writer.Record("MyThing", "Base", 4, 0, 0, 1, 0, 1);
    writer.Record("float", "m_Speed", 4, 0, 0, 1, 0, 0);
    TypeTree tree;
    const uint8_t* position = writer.bytes.data();
    ASSERT_TRUE(tree.ReadRecursiveWithVersion(position, writer.bytes.data() + writer.bytes.size(), false));
    EXPECT_EQ(std::string(tree.Root().FirstChild().FieldName()), "m_Speed");

    const uint8_t* empty = writer.bytes.data();
    // The tree still holds the nodes of the read before. Failing on an empty range must leave a
    // new tree with one default root, not the old content.
    EXPECT_FALSE(tree.ReadRecursiveWithVersion(empty, empty, false));
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_EQ(tree.StringBufferSize(), 0u);
    EXPECT_EQ(DumpText(tree), " Type: ByteSize:-1 MetaFlag:0 (node index: 0)\n");
}

TEST(TypeTree, CopyChildrenTakesARangeAndRenumbers)
{
    TypeTree source;
    source.SetTypeName(source.Root(), "Source");
    AddField(source, source.Root(), "int", "a", 4);
    const TypeTreeCursor b = AddField(source, source.Root(), "Pair", "b", 8);
    AddField(source, b, "float", "first", 4);
    AddField(source, b, "float", "second", 4);
    AddField(source, source.Root(), "string", "c", -1);

    TypeTree copy;
    // Takes the children at positions 1 and 2, leaving out 3. That is "b" with its two children
    // and "c", which with the root makes five nodes.
    copy.CopyChildren(source.Root(), 1, 3, true);
    EXPECT_EQ(std::string(copy.Root().TypeName()), "Source");
    ASSERT_EQ(copy.NodeCount(), 5u);
    EXPECT_EQ(std::string(copy.Root().FirstChild().FieldName()), "b");
    EXPECT_EQ(copy.Root().FirstChild().ChildCount(), 2);
    EXPECT_EQ(copy.Root().FirstChild().Node().byteSize, 8);
    // "c" is variable, so the root is too.
    EXPECT_EQ(copy.Root().Node().byteSize, -1);
    // The source nodes all have the default index -1, so matching positions can only come from
    // renumbering the copy.
    for (size_t i = 0; i < copy.NodeCount(); ++i)
        EXPECT_EQ(copy.Nodes()[i].index, static_cast<int32_t>(i));

    TypeTree all;
    all.CopyAllChildren(source.Root());
    EXPECT_EQ(all.Root().ChildCount(), 3);
    EXPECT_EQ(std::string(all.Root().FirstChild().NextSibling().FirstChild().FieldName()), "first");
    EXPECT_EQ(all.NodeCount(), 6u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Feeds both stored forms with shortened and altered input. Apart from the truncations, which must
// fail, a read may succeed or not; what counts is that neither the read nor any later walk over
// the resulting tree leaves its data.
TEST(TypeTree, DamagedStoredTreesNeverReadOutsideTheirBytes)
{
    // Which error a damaged input meets is not the point: they stay off the terminal.
    const auto damaged = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
    RecursiveWriter writer(11);
    writer.Record("MyThing", "Base", 8, 0, 0, 1, 0, 2);
    writer.Record("int", "m_Value", 4, 1, 0, 1, 0, 0);
    writer.Record("vector", "m_List", -1, 2, 0, 1, 0x8000, 0);
    const std::vector<uint8_t> recursive = writer.bytes;
    const std::vector<uint8_t> flat(kFlatLittleEndian, kFlatLittleEndian + sizeof(kFlatLittleEndian));

    for (const auto& [form, version] : {std::pair{&flat, 17}, std::pair{&recursive, 11}})
    {
        // Every truncation, each copied into a buffer of exactly that size.
        for (size_t size = 0; size < form->size(); ++size)
        {
            // With the copy, bytes beyond the cut are not the rest of the valid input, so a read
            // past the end cannot go unnoticed by finding sensible data there.
            std::vector<uint8_t> cut(form->begin(), form->begin() + static_cast<long>(size));
            TypeTree tree;
            const uint8_t* position = cut.data();
            EXPECT_FALSE(ReadTypeTree(tree, position, cut.data() + cut.size(), version, false)) << version << " " << size;
        }
        // Every byte replaced by values that break counts, levels and offsets.
        for (size_t at = 0; at < form->size(); ++at)
        {
            // The effect depends on the place: 0x7F in the fourth byte of the flat form turns the
            // node count 3 into 0x7F000003, while 0xFF in the top byte of a signed field makes it
            // negative.
            for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)})
            {
                // Hides the outer object of the same name, which stays alive and keeps covering
                // the log output until the test ends.
                std::vector<uint8_t> damaged = *form;
                damaged[at] = value;
                test::LogCapture log;
                TypeTree tree;
                const uint8_t* position = damaged.data();
                if (!ReadTypeTree(tree, position, damaged.data() + damaged.size(), version, false))
                    continue;
                EXPECT_LE(position, damaged.data() + damaged.size());
                String text;
                tree.DumpNode(tree.Root(), text, 0);
                // An accepted tree may still carry odd name offsets, sizes or flags, so every node
                // is used as a starting point. The results are not checked, as any answer is fine
                // as long as it is reached within the data.
                for (size_t i = 0; i < tree.NodeCount(); ++i)
                {
                    const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
                    node.Parent();
                    node.LastSibling();
                    node.ArrayData();
                    tree.PathText(node, text);
                }
                TypeTree sample;
                BuildSampleTree(sample);
                TypeTreeEqual(tree.Root(), sample.Root());
            }
        }
    }
}

TypeTreeCursor AddNamedChild(TypeTree& tree, const TypeTreeCursor& parent, const char* type, const char* name, int32_t size)
{
    const TypeTreeCursor child = tree.AddChild(parent);
    tree.SetTypeName(child, type);
    tree.SetFieldName(child, name);
    tree.MutableNode(child).byteSize = size;
    return child;
}

// "m_A" exists both under "m_Outer" and directly under the root, so checking the parent proves
// that each component is searched only among the children of the previous match.
TEST(TypeTree, FindByPathWalksOneLevelPerComponent)
{
    TypeTree tree;
    const TypeTreeCursor outer = AddNamedChild(tree, tree.Root(), "Outer", "m_Outer", 0);
    AddNamedChild(tree, outer, "int", "m_A", 4);
    const TypeTreeCursor unnamed = AddNamedChild(tree, outer, "int", "", 4);
    AddNamedChild(tree, tree.Root(), "int", "m_A", 4);

    EXPECT_EQ(tree.Root().FindByPath("m_Outer").GetPosition(), outer.GetPosition());
    const TypeTreeCursor inner = tree.Root().FindByPath("m_Outer.m_A");
    ASSERT_TRUE(inner.IsValid());
    EXPECT_EQ(inner.Parent().GetPosition(), outer.GetPosition());
    EXPECT_FALSE(tree.Root().FindByPath("m_Outer.m_B").IsValid());
    EXPECT_FALSE(tree.Root().FindByPath("m_Missing.m_A").IsValid());
    // A path ending with '.' asks for a child with an empty field name.
    EXPECT_EQ(tree.Root().FindByPath("m_Outer.").GetPosition(), unnamed.GetPosition());
    EXPECT_FALSE(TypeTreeCursor().FindByPath("m_Outer").IsValid());
}

TEST(TypeTree, SizeAndIndexPassOverOneSubtree)
{
    TypeTree tree;
    const TypeTreeCursor pair = AddNamedChild(tree, tree.Root(), "Pair", "m_Pair", 0);
    AddNamedChild(tree, pair, "int", "first", 4);
    AddNamedChild(tree, pair, "int", "second", 4);
    const TypeTreeCursor list = AddNamedChild(tree, tree.Root(), "vector", "m_List", 0);
    const TypeTreeCursor array = AddNamedChild(tree, list, "Array", "Array", 0);
    tree.MutableNode(array).isArray = 1;
    AddNamedChild(tree, array, "int", "size", 4);
    AddNamedChild(tree, array, "int", "data", 4);

    int32_t running = 10;
    // The counter is passed by reference and numbers the subtree depth first: the pair gets 10,
    // its children 11 and 12, and 13 is left for whatever comes next. The pair's size becomes the
    // sum of its children, 4 + 4 = 8.
    tree.RecomputeSizesAndIndices(pair, running);
    EXPECT_EQ(pair.Node().byteSize, 8);
    EXPECT_EQ(pair.Node().index, 10);
    EXPECT_EQ(pair.FirstChild().NextSibling().Node().index, 12);
    EXPECT_EQ(running, 13);
    // Only the subtree was visited.
    EXPECT_EQ(list.Node().byteSize, 0);

    // Without arguments the whole tree is numbered from the root at 0, so the list after the pair
    // and its two children gets 4. The array's children would add up to 8, but its length varies,
    // so it gets -1, and that passes up through the list to the root.
    tree.RecomputeSizesAndIndices();
    EXPECT_EQ(array.Node().byteSize, -1);
    EXPECT_EQ(list.Node().byteSize, -1);
    EXPECT_EQ(tree.Root().Node().byteSize, -1);
    EXPECT_EQ(list.Node().index, 4);
}

TEST(TypeTree, ResetGivesBackANewTree)
{
    TypeTree tree;
    // The name is not in the common table, so the string buffer is in use before the reset and its
    // size of 0 afterwards means something.
    AddNamedChild(tree, tree.Root(), "SomeUncommonTypeName", "m_Field", 4);
    tree.Reset();
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_EQ(tree.StringBufferSize(), 0u);
    EXPECT_EQ(tree.ByteOffsetCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
