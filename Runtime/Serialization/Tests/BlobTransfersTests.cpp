/*
 * Runs one family of blob structures through the serialization passes: type tree, binary stream,
 * tolerant read, memory image, size count and reference remap. The usual path builds a sample root
 * in a block allocator, sends it through a pass, reads the bytes into a second root with an
 * allocator of its own, and compares the two as text from Describe. A Python script is the
 * independent side, supplying streams in both byte orders and printing images in that same text
 * form. Older layouts declared midway produce streams for the current types to read. Targets live
 * in the allocators, so an allocator must outlive the root pointing into it.
 */
#include "Runtime/Serialization/BlobTransfers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::BlobBranch;
using test::BlobLeaf;
using test::BlobRoot;
using test::BlobSelector;

std::string F32(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// The values a root reaches, in the form the Python image reader prints them.
void DescribeBranch(const BlobBranch& branch, const std::string& path, std::string& out)
{
    // Each line starts with the caller's path, "branch" or "branches[1]" for instance, so a
    // mismatch in the long text names the branch it came from. An empty array still prints its
    // line, with nothing after the equals sign.
    std::string line = path + ".values=";
    for (uint32_t i = 0; i < branch.m_Values.size(); ++i)
        line += (i ? "," : "") + F32(branch.m_Values[i]);
    out += line + "\n" + path + ".points=";
    line.clear();
    for (uint32_t i = 0; i < branch.m_Points.size(); ++i)
        line += (i ? "," : "") + F32(branch.m_Points[i].x) + "," + F32(branch.m_Points[i].y);
    out += line + "\n" + path + ".flags=";
    line.clear();
    // Both choices here are string literals, so one side has to become a std::string before the
    // two can be joined; the float loops above get this from F32.
    for (uint32_t i = 0; i < branch.m_Flags.size(); ++i)
        line += std::string(i ? "," : "") + (branch.m_Flags[i] ? "1" : "0");
    out += line + "\n";
    // A null leaf gets a text of its own, which keeps it distinct from a leaf that holds zeros or
    // defaults.
    if (branch.m_Leaf.IsNull())
        out += path + ".leaf=null\n";
    else
        out += path + ".leaf=" + std::to_string(branch.m_Leaf->m_Id) + "," + F32(branch.m_Leaf->m_Weight) + "\n";
    out += path + ".tag=" + std::to_string(branch.m_Tag) + "\n";
}

// This text is the common yardstick of the tests: it follows the pointers and prints only values,
// so roots at different addresses, or an image printed by the script, compare equal when their
// contents do. Any change of wording or order here must be made in the script as well.
std::string Describe(const BlobRoot& root)
{
    std::string out = "version=" + std::to_string(root.m_Version) + "\n";
    if (root.m_Branch.IsNull())
        out += "branch=null\n";
    else
        DescribeBranch(*root.m_Branch, "branch", out);
    // Elements of this array are followed without a null test, so a root passed here must have a
    // target behind every one of them.
    for (uint32_t i = 0; i < root.m_Branches.size(); ++i)
        DescribeBranch(*root.m_Branches[i], "branches[" + std::to_string(i) + "]", out);
    if (root.m_Selector.IsNull())
        out += "selector=null\n";
    else
    {
        // The selector keeps its leaf count and its leaf pointer as two separate fields, so the
        // loop is bounded by m_LeafCount and not by a size() of the array.
        out += "selector.destination=" + std::to_string(root.m_Selector->m_Destination) + "\nselector.leaves=";
        for (uint32_t i = 0; i < root.m_Selector->m_LeafCount; ++i)
            out += (i ? "," : "") + std::to_string(root.m_Selector->m_Leaves[i].m_Id) + ":" + F32(root.m_Selector->m_Leaves[i].m_Weight);
        out += "\n";
    }
    out += "wides=";
    for (uint32_t i = 0; i < root.m_Wides.size(); ++i)
    {
        // All four floats are printed although a stream carries three, so a streamed root and an
        // image of the same sample give different text in this line.
        const test::BlobWide& w = root.m_Wides[i];
        out += (i ? "," : "") + F32(w.x) + "," + F32(w.y) + "," + F32(w.z) + "," + F32(w.w);
    }
    out += "\nids=";
    for (uint32_t i = 0; i < root.m_Ids.size(); ++i)
        out += (i ? "," : "") + std::to_string(root.m_Ids[i]);
    out += "\nenabled=" + std::string(root.m_Enabled ? "1" : "0") + "\n";
    return out;
}

// The sample as it reads back from a stream, which holds three of the wide elements' four floats.
std::string DescribeSampleAsStreamed()
{
    // The root lives inside this allocator, and the text is finished before the allocator goes
    // away at the return.
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlobRoot* root = test::BuildSampleRoot(allocator);
    // The type tree lists only x, y and z for a wide element, 12 bytes in all, so w cannot come
    // back from a stream. Clearing it here gives the value that a freshly constructed element is
    // expected to show.
    for (test::BlobWide& wide : root->m_Wides)
        wide.w = 0.0f;
    return Describe(*root);
}

// The script's path is set by the build through the macro; the arguments are appended as they
// stand, so callers quote whatever a shell would interpret.
std::string RunBlobFamilyScript(const std::string& arguments)
{
    return test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_BLOB_FAMILY_SCRIPT + " " + arguments);
}

dynamic_array<uint8_t> PythonStream(const char* order)
{
    // The order mark is put in single quotes because a bare < or > would be taken by a shell as a
    // redirection.
    std::string hex = RunBlobFamilyScript(std::string("stream '") + order + "'");
    const std::vector<uint8_t> bytes = test::BytesFromHex(hex);
    dynamic_array<uint8_t> result(kMemTempAlloc);
    // The bytes are copied out of the vector, which ends with this function, into the array type
    // that the readers take.
    result.assign(bytes.data(), bytes.data() + bytes.size());
    return result;
}

// The root here is default-built with null pointers, yet the expected rows go on into the targets:
// the tree describes the types, not the data at hand. The rows for a branch are written once with
// depths from 0 and then spliced in twice.
TEST(BlobTransfers, TypeTreeDescribesPointersAsTheirTargetAndArraysAsVectors)
{
    BlobRoot root;
    TypeTree tree;
    test::BuildBlobTypeTree(root, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);

    // A pointer is "OffsetPtr" with the target under "data"; an array "vector" > "Array" >
    // "size" (int), "data"; a pointer element an "OffsetPtr" with its own "data". No counts.
    const std::vector<test::NodeRow> branch = {
        {0, "m_Values", "vector", -1, 0x8000},
        {1, "Array", "Array", -1, 0x4000},
        {2, "size", "int", 4, 0},
        {2, "data", "float", 4, 0},
        {0, "m_Points", "vector", -1, 0x8000},
        {1, "Array", "Array", -1, 0x4000},
        {2, "size", "int", 4, 0},
        {2, "data", "Vector2f", 8, 0},
        {3, "x", "float", 4, 0},
        {3, "y", "float", 4, 0},
        {0, "m_Flags", "vector", -1, 0x8000},
        {1, "Array", "Array", -1, 0x4000},
        {2, "size", "int", 4, 0},
        {2, "data", "bool", 1, 0},
        {0, "m_Leaf", "OffsetPtr", 8, 0},
        {1, "data", "BlobLeaf", 8, 0},
        {2, "m_Id", "unsigned int", 4, 0},
        {2, "m_Weight", "float", 4, 0},
        {0, "m_Tag", "unsigned int", 4, 0},
    };
    // A size of -1 marks a row that has an array somewhere below it. Rows of fixed size add up
    // their children instead: a BlobLeaf is 4 + 4 = 8 bytes, and the OffsetPtr above it also shows
    // 8, the size of its target's values rather than of a pointer.
    std::vector<test::NodeRow> expected = {
        {0, "Base", "BlobRoot", -1, 0x8000},
        {1, "m_Version", "unsigned int", 4, 0},
        {1, "m_Branch", "OffsetPtr", -1, 0x8000},
        {2, "data", "BlobBranch", -1, 0x8000},
    };
    for (test::NodeRow row : branch)
    {
        // The branch fields sit under Base, m_Branch and data at depths 0, 1 and 2, so they start
        // at depth 3. The loop variable is a copy, which leaves the shared list intact for its
        // second use.
        row.depth += 3;
        expected.push_back(row);
    }
    const std::vector<test::NodeRow> middle = {
        {1, "m_Branches", "vector", -1, 0x8000}, {2, "Array", "Array", -1, 0xc000},     {3, "size", "int", 4, 0},
        {3, "data", "OffsetPtr", -1, 0x8000},    {4, "data", "BlobBranch", -1, 0x8000},
    };
    expected.insert(expected.end(), middle.begin(), middle.end());
    for (test::NodeRow row : branch)
    {
        // In the array of pointers the chain is longer: m_Branches 1, Array 2, the element 3, its
        // target 4, so the same fields start at depth 5.
        row.depth += 5;
        expected.push_back(row);
    }
    // The selector's separate count has no row of its own: m_Leaves appears as an ordinary vector
    // whose size row stands for it. That is what lets the older layouts below, which use a
    // BlobArray, match it.
    const std::vector<test::NodeRow> tail = {
        {1, "m_Selector", "OffsetPtr", -1, 0x8000},
        {2, "data", "BlobSelector", -1, 0x8000},
        {3, "m_Destination", "unsigned int", 4, 0},
        {3, "m_Leaves", "vector", -1, 0x8000},
        {4, "Array", "Array", -1, 0x4000},
        {5, "size", "int", 4, 0},
        {5, "data", "BlobLeaf", 8, 0},
        {6, "m_Id", "unsigned int", 4, 0},
        {6, "m_Weight", "float", 4, 0},
        {1, "m_Wides", "vector", -1, 0x8000},
        {2, "Array", "Array", -1, 0x4000},
        {3, "size", "int", 4, 0},
        {3, "data", "BlobWide", 12, 0},
        {4, "x", "float", 4, 0},
        {4, "y", "float", 4, 0},
        {4, "z", "float", 4, 0},
        {1, "m_Ids", "vector", -1, 0x8000},
        {2, "Array", "Array", -1, 0x4000},
        {3, "size", "int", 4, 0},
        {3, "data", "unsigned int", 4, 0},
        {1, "m_Enabled", "bool", 1, 0x4000},
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(rows, expected);
}

// Writing is checked against bytes from the script and not only against the reader, since a writer
// and reader that share a mistake would still agree with each other.
TEST(BlobTransfers, BinaryStreamMatchesAnIndependentWriterAndReadsBackInBothByteOrders)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlobRoot* root = test::BuildSampleRoot(allocator);
    const dynamic_array<uint8_t> written = test::WriteBlobBinary(*root, allocator);
    const dynamic_array<uint8_t> little = PythonStream("<");
    // If the script yields nothing, the test stops here, before the comparisons that would report
    // a puzzling difference.
    ASSERT_FALSE(little.empty());
    // The writer uses the byte order of the running machine, so this comparison holds on a
    // little-endian host; for the same reason the "<" case below reads without swapping.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(little.begin(), little.end()));

    const std::string expected = DescribeSampleAsStreamed();
    struct Case
    {
        const char* order;
        bool swap;
    };
    for (const Case& c : {Case{"<", false}, Case{">", true}})
    {
        SCOPED_TRACE(c.order);
        const dynamic_array<uint8_t> bytes = PythonStream(c.order);
        BlockBlobAllocator readAllocator(kMemTempAlloc);
        BlobRoot* read = readAllocator.Construct<BlobRoot>(8);
        const test::BlobReadResult result = test::ReadBlobBinary(bytes, *read, readAllocator, c.swap);
        EXPECT_FALSE(result.outOfBounds);
        // The whole stream must be used up: a reader that skipped a trailing field would leave
        // bytes over without ever going out of bounds.
        EXPECT_EQ(result.consumed, bytes.size());
        EXPECT_EQ(Describe(*read), expected);
    }
}

// A stream has no mark for a null pointer, so the writer puts out the values of a default target,
// and a reader always finds something to build. A null therefore does not survive a round trip: it
// returns as a target holding defaults.
TEST(BlobTransfers, NullPointersAreWrittenAsDefaultTargetsAndReadBackNonNull)
{
    // With an allocator the writer gives the pointer its default target; without one it still
    // writes the defaults, from a target of its own.
    for (const bool withAllocator : {true, false})
    {
        SCOPED_TRACE(withAllocator);
        BlockBlobAllocator allocator(kMemTempAlloc);
        BlobRoot* root = allocator.Construct<BlobRoot>(8);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The cache has to be attached before the transfer and completed after it; the inner
            // block then ends both objects before the bytes are read.
            MemoryStreamCacheWriter cache(bytes);
            BinaryWriteTransfer transfer(kTransferOptionNone, withAllocator ? &allocator : nullptr);
            transfer.GetCacheWriter().InitWrite(cache);
            root->Transfer(transfer);
            transfer.GetCacheWriter().CompleteWriting();
        }
        // Writing with an allocator changes the source: the null branch now has a target. Without
        // one the root must be left as it was.
        EXPECT_EQ(root->m_Branch.IsNull(), !withAllocator);

        BlockBlobAllocator readAllocator(kMemTempAlloc);
        BlobRoot* read = readAllocator.Construct<BlobRoot>(8);
        const test::BlobReadResult result = test::ReadBlobBinary(bytes, *read, readAllocator, false);
        EXPECT_EQ(result.consumed, bytes.size());
        ASSERT_FALSE(read->m_Branch.IsNull());
        ASSERT_FALSE(read->m_Branch->m_Leaf.IsNull());
        // The numbers 7, 1.5, 11 and 3 are the defaults of the target types; nothing in this test
        // assigns them.
        EXPECT_EQ(read->m_Branch->m_Leaf->m_Id, 7u);
        EXPECT_EQ(read->m_Branch->m_Leaf->m_Weight, 1.5f);
        EXPECT_EQ(read->m_Branch->m_Tag, 11u);
        ASSERT_FALSE(read->m_Selector.IsNull());
        EXPECT_EQ(read->m_Selector->m_Destination, 3u);
        // Empty arrays stay null: count 0 allocates nothing.
        EXPECT_TRUE(read->m_Branch->m_Values.m_Data.IsNull());
        EXPECT_TRUE(read->m_Ids.m_Data.IsNull());
        EXPECT_EQ(read->m_Branches.size(), 0u);
    }
}

// Older layouts of the family: the root without its branch pointers, leaves whose weight was an
// int or was not stored.
struct IntWeightLeaf
{
    uint32_t m_Id = 0;
    // Same name as the current field but another type: the tolerant reader has to find it by name
    // and convert the int to a float.
    int32_t m_Weight = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};
// With only the id stored, a read has no weight to apply, so the current leaf must keep the one it
// was constructed with.
struct BareLeaf
{
    uint32_t m_Id = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Id, "m_Id");
    }
};
// The current selector holds a count and a pointer, this one a BlobArray. Both describe themselves
// as a vector named m_Leaves, so the stored form matches and only the leaf type differs.
template<class Leaf>
struct OldSelector
{
    uint32_t m_Destination = 0;
    BlobArray<Leaf> m_Leaves;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        transfer.Transfer(m_Leaves, "m_Leaves");
    }
};
// Holds only the version and the selector. The current root's branches, wides, ids and enabled
// flag are not in such a stream, and a reader must get past their absence by going by names
// instead of positions.
template<class Leaf>
struct OldRoot
{
    // The old root answers with the current root's type name, so that the difference under test is
    // in the fields and not in the name.
    static const char* GetTypeString() { return "BlobRoot"; }
    uint32_t m_Version = 0;
    OffsetPtr<OldSelector<Leaf>> m_Selector;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Version, "m_Version");
        transfer.Transfer(m_Selector, "m_Selector");
    }
};
// A branch whose values were stored as ints, under a root that stored only its branch.
struct IntValuesBranch
{
    // Stored under the name that the current branch uses for floats, so every element needs a
    // conversion and not just the field as a whole.
    BlobArray<int32_t> m_Values;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
};
// The stream of this root is nothing but the count and the ints of its branch, since a pointer
// adds no bytes of its own. The byte reversal in the big-endian test relies on that.
struct IntValuesRoot
{
    static const char* GetTypeString() { return "BlobRoot"; }
    OffsetPtr<IntValuesBranch> m_Branch;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Branch, "m_Branch");
    }
};
// Fills the two things a tolerant read needs: the tree that describes the old layout and the bytes
// stored in it. Both are produced from the same root, so they cannot disagree. The root itself
// stays in the caller's allocator.
template<class Leaf>
void StoreOldRoot(TypeTree& tree, dynamic_array<uint8_t>& bytes, BlobAllocator& allocator, std::initializer_list<Leaf> leaves)
{
    OldRoot<Leaf>* root = allocator.Construct<OldRoot<Leaf>>(8);
    root->m_Version = 4;
    root->m_Selector = allocator.Construct<OldSelector<Leaf>>(8);
    root->m_Selector->m_Destination = 12;
    // The helper gives the array its storage and count and returns the elements, so exactly
    // leaves.size() of them may be stored below.
    Leaf* stored = test::AllocateBlobElements(allocator, root->m_Selector->m_Leaves, static_cast<uint32_t>(leaves.size()));
    size_t i = 0;
    for (const Leaf& leaf : leaves)
        stored[i++] = leaf;
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(*root, "Base", "BlobRoot");
    bytes = test::WriteBlobBinary(*root, allocator);
}
} // namespace MORIX_TEST_LOCAL

// These specializations let the old types report the names of the current ones. They stand in the
// namespace of the primary template, which is why the test namespace is closed and reopened around
// them. They must also come before the tests, because using a type's name first and specializing
// it later is ill-formed; StoreOldRoot above is a template and is instantiated only below.
template<>
struct TransferTypeName<MORIX_TEST_LOCAL::OldSelector<MORIX_TEST_LOCAL::IntWeightLeaf>>
{
    static const char* Get() { return "BlobSelector"; }
};
// Each leaf type makes a distinct selector type, so the name has to be given again for this one.
template<>
struct TransferTypeName<MORIX_TEST_LOCAL::OldSelector<MORIX_TEST_LOCAL::BareLeaf>>
{
    static const char* Get() { return "BlobSelector"; }
};
// Only branches and leaves reached through a pointer or an array need this; the old roots carry
// GetTypeString instead.
template<>
struct TransferTypeName<MORIX_TEST_LOCAL::IntValuesBranch>
{
    static const char* Get() { return "BlobBranch"; }
};
template<>
struct TransferTypeName<MORIX_TEST_LOCAL::IntWeightLeaf>
{
    static const char* Get() { return "BlobLeaf"; }
};
template<>
struct TransferTypeName<MORIX_TEST_LOCAL::BareLeaf>
{
    static const char* Get() { return "BlobLeaf"; }
};

namespace MORIX_TEST_LOCAL
{
// When the stored layout is the current one, the reader guided by the tree must arrive at the same
// result as the plain binary reader, including the w that a stream does not carry.
TEST(BlobTransfers, TolerantReadOfTheCurrentLayoutInBothByteOrders)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlobRoot* root = test::BuildSampleRoot(allocator);
    TypeTree tree;
    test::BuildBlobTypeTree(*root, tree);
    struct Case
    {
        const char* order;
        TransferOptionFlags flags;
    };
    // The order mark selects the script's byte order and the flag tells the reader about it; the
    // two must be changed as a pair.
    for (const Case& c : {Case{"<", kTransferOptionNone}, Case{">", kTransferOptionSwapEndianess}})
    {
        SCOPED_TRACE(c.order);
        const dynamic_array<uint8_t> bytes = PythonStream(c.order);
        BlockBlobAllocator readAllocator(kMemTempAlloc);
        BlobRoot* read = readAllocator.Construct<BlobRoot>(8);
        const test::BlobReadResult result = test::ReadBlobWithTypeTree(tree, bytes, *read, readAllocator, c.flags);
        EXPECT_FALSE(result.outOfBounds);
        EXPECT_EQ(Describe(*read), DescribeSampleAsStreamed());
    }
}

TEST(BlobTransfers, TolerantReadKeepsAbsentPointersAndFieldsAndConvertsStoredInts)
{
    // The conversions have to be registered before the first read that meets an int where the
    // current type has a float.
    RegisterTypeConversions();
    BlockBlobAllocator allocator(kMemTempAlloc);
    TypeTree intTree;
    dynamic_array<uint8_t> intBytes(kMemTempAlloc);
    StoreOldRoot<IntWeightLeaf>(intTree, intBytes, allocator, {IntWeightLeaf{31, 3}, IntWeightLeaf{32, -2}});
    TypeTree bareTree;
    dynamic_array<uint8_t> bareBytes(kMemTempAlloc);
    // One leaf is enough here, since the point is the weight it lacks: 41 comes from the stream
    // and 1.5 from the default.
    StoreOldRoot<BareLeaf>(bareTree, bareBytes, allocator, {BareLeaf{41}});

    struct Case
    {
        const char* name;
        const TypeTree* tree;
        const dynamic_array<uint8_t>* bytes;
        const char* leaves;
    };
    // The expected weights show the conversion: the int 3 becomes 3.0f and prints as "3", and -2
    // shows that the sign is kept.
    const Case cases[] = {
        {"an int stored for the float", &intTree, &intBytes, "31:3,32:-2"},
        {"the weight not stored: the default stays", &bareTree, &bareBytes, "41:1.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlockBlobAllocator readAllocator(kMemTempAlloc);
        BlobRoot* read = readAllocator.Construct<BlobRoot>(8);
        // StoreOldRoot wrote in the machine's own order, so no swap is asked for.
        const test::BlobReadResult result = test::ReadBlobWithTypeTree(*c.tree, *c.bytes, *read, readAllocator, kTransferOptionNone);
        EXPECT_FALSE(result.outOfBounds);
        EXPECT_EQ(read->m_Version, 4u);
        // Absent pointers stay null, absent arrays empty.
        EXPECT_TRUE(read->m_Branch.IsNull());
        EXPECT_EQ(read->m_Branches.size(), 0u);
        EXPECT_TRUE(read->m_Branches.m_Data.IsNull());
        // The selector must exist before its leaves are looked at, hence an assertion that ends
        // the test instead of one that carries on.
        ASSERT_FALSE(read->m_Selector.IsNull());
        EXPECT_EQ(read->m_Selector->m_Destination, 12u);
        std::string leaves;
        for (uint32_t i = 0; i < read->m_Selector->m_LeafCount; ++i)
            leaves +=
                (i ? "," : "") + std::to_string(read->m_Selector->m_Leaves[i].m_Id) + ":" + F32(read->m_Selector->m_Leaves[i].m_Weight);
        EXPECT_EQ(leaves, c.leaves);
    }
}

// The swap has to be applied to each stored int before its conversion to float; swapping the float
// afterwards would give other values. Running the same data in both orders shows this.
TEST(BlobTransfers, TolerantReadConvertsEveryElementOfAnArrayStoredWithAnotherType)
{
    RegisterTypeConversions();
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        BlockBlobAllocator allocator(kMemTempAlloc);
        IntValuesRoot* stored = allocator.Construct<IntValuesRoot>(8);
        stored->m_Branch = allocator.Construct<IntValuesBranch>(8);
        int32_t* values = test::AllocateBlobElements(allocator, stored->m_Branch->m_Values, 3);
        values[0] = 3;
        values[1] = -7;
        // 1 << 20 is exactly 1048576 as a float and has its only set bit in the third byte, so a
        // wrong byte order cannot pass unnoticed. The -7 beside it covers the sign.
        values[2] = 1 << 20;
        TypeTree tree;
        test::BuildBlobTypeTree(*stored, tree);
        dynamic_array<uint8_t> bytes = test::WriteBlobBinary(*stored, allocator);
        // The stream is 16 bytes, the count 3 and three ints, so reversing the groups at 0, 4, 8
        // and 12 makes it a big-endian one. This would break as soon as a value of another width
        // were stored.
        if (bigEndian)
        {
            // Every stored value is a 4-byte int: the count, then the three elements.
            for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
                std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
        }

        BlockBlobAllocator readAllocator(kMemTempAlloc);
        BlobRoot* read = readAllocator.Construct<BlobRoot>(8);
        const test::BlobReadResult result =
            test::ReadBlobWithTypeTree(tree, bytes, *read, readAllocator, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone);
        EXPECT_FALSE(result.outOfBounds);
        ASSERT_FALSE(read->m_Branch.IsNull());
        // The size is asserted because the next lines index the three elements.
        ASSERT_EQ(read->m_Branch->m_Values.size(), 3u);
        EXPECT_EQ(read->m_Branch->m_Values[0], 3.0f);
        EXPECT_EQ(read->m_Branch->m_Values[1], -7.0f);
        EXPECT_EQ(read->m_Branch->m_Values[2], 1048576.0f);
        // What the stored branch lacks keeps the constructed branch's defaults.
        EXPECT_EQ(read->m_Branch->m_Tag, 11u);
        EXPECT_TRUE(read->m_Branch->m_Leaf.IsNull());
        EXPECT_EQ(read->m_Branch->m_Points.size(), 0u);
    }
}

// An image is meant to be used in place: its pointers are distances, so copying the bytes anywhere
// suitably aligned is all it takes to load it. The test checks this by the script for four layouts
// and by direct use for the one that matches the running process.
TEST(BlobTransfers, ImageRelocatesByAPlainCopyAndReadsBackIndependently)
{
    // The expected text is taken from the live sample and keeps w, because an image holds the full
    // structure, unlike a stream.
    const std::string expected = [] {
        BlockBlobAllocator allocator(kMemTempAlloc);
        return Describe(*test::BuildSampleRoot(allocator));
    }();
    struct Case
    {
        int32_t platform;
        TransferOptionFlags flags;
        const char* pointerBytes;
        const char* order;
        // Pointers start at multiples of 8 at either width. At 8 bytes, m_Enabled occupies byte 72
        // and 73 rounds up to 80. At 4 bytes, the last pointer ends at 68, m_Enabled follows it
        // there, and 69 rounds up to 72.
        size_t rootSize;
    };
    // The root: version 0, branch 8, branches 16/24, selector 32, wides 40/48, ids 56/64, enabled
    // 72, both with 8- and 4-byte pointers (an array record sits at a multiple of 8).
    const Case cases[] = {
        {kBlobTargetRunningPlayer, kTransferOptionNone, "8", "<", 80},
        {kBlobTargetRunningPlayer, kTransferOptionSwapEndianess, "8", ">", 80},
        {13, kTransferOptionNone, "4", "<", 72},
        {13, kTransferOptionSwapEndianess, "4", ">", 72},
    };
    test::TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pointerBytes) + c.order);
        // Two images are made from two separately allocated samples. If a memory address or
        // uninitialized padding got into the output, their bytes could differ.
        dynamic_array<uint8_t> images[2] = {dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc)};
        for (dynamic_array<uint8_t>& image : images)
        {
            BlockBlobAllocator allocator(kMemTempAlloc);
            BlobRoot* root = test::BuildSampleRoot(allocator);
            EXPECT_EQ(BlobSizeTransfer::RootSize(*root, c.flags, c.platform), c.rootSize);
            BlobWrite writer(image, c.flags, c.platform);
            writer.TransferRoot(*root);
        }
        ASSERT_EQ(std::vector<uint8_t>(images[0].begin(), images[0].end()), std::vector<uint8_t>(images[1].begin(), images[1].end()));

        // The image goes to the script as a file, together with the pointer width and byte order,
        // which it has to be told.
        const std::string path = folder.WriteFile("image", std::string(images[0].begin(), images[0].end()));
        EXPECT_EQ(RunBlobFamilyScript("image " + path + " " + c.pointerBytes + " '" + c.order + "'"), expected);
        // Only this case has the pointer width and byte order of the running process, so only it
        // can be used as a BlobRoot directly.
        if (c.platform == kBlobTargetRunningPlayer && c.flags == kTransferOptionNone)
        {
            // The built blob is gone; its copy resolves on its own.
            void* block = std::aligned_alloc(16, (images[0].size() + 15) & ~size_t(15));
            // The block was allocated with its size rounded up to a multiple of 16, as
            // aligned_alloc asks for (300 would become 304), but only the image's own bytes are
            // copied.
            std::memcpy(block, images[0].data(), images[0].size());
            EXPECT_EQ(Describe(*static_cast<BlobRoot*>(block)), expected);
            std::free(block);
        }
    }
}

// The size pass moves no data; it has to reach the same total as the writer by applying the same
// alignment rules, which is why the two are compared first on a root that has no targets.
TEST(BlobTransfers, SizePassCountsTheStructureAsTheImagePlacesIt)
{
    // For the running player a root with nothing to point to is exactly its rounded size.
    BlobRoot root;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    BlobWrite writer(image, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.TransferRoot(root);
    EXPECT_EQ(image.size(), BlobSizeTransfer::RootSize(root, kTransferOptionNone, kBlobTargetRunningPlayer));
    BlobBranch branch;
    BlobSizeTransfer size(kTransferOptionNone, 13);
    branch.Transfer(size);
    // Three arrays of {count, 4-byte pointer} at multiples of 8: 0/8, 16/24, 32/40, then the
    // pointer at 48 and the tag at 52.
    EXPECT_EQ(size.GetSize(), 56u);
    // A count kept as a field of its own follows the 4-byte field before it.
    BlobSelector selector;
    BlobSizeTransfer selectorSize(kTransferOptionNone, 13);
    selector.Transfer(selectorSize);
    // The destination takes 0-3, the count 4-7 and the 4-byte pointer 8-11. A BlobArray at that
    // place would have started its record at 8 instead.
    EXPECT_EQ(selectorSize.GetSize(), 12u);
}

// Forwards to the heap and adds up what a read asks for, alignment padding included.
class MeasuringAllocator final : public BlobAllocator
{
public:
    // Deallocate does nothing, so the blocks are returned here, once each. The heap member is
    // still alive while this body runs.
    ~MeasuringAllocator()
    {
        for (void* pointer : m_Pointers)
            m_Heap.Deallocate(pointer);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Counts the worst case for a request: 64 bytes at alignment 8 add 71, since up to 7 bytes
        // may be lost before an aligned start. The sum is thus an upper bound for packing the same
        // requests into one block.
        m_Bytes += size + alignment - 1;
        m_Pointers.push_back(m_Heap.Allocate(size, alignment));
        return m_Pointers.back();
    }
    void Deallocate(void*) override {}

    size_t m_Bytes = 0;

private:
    HeapBlobAllocator m_Heap{kMemTempAlloc};
    std::vector<void*> m_Pointers;
};

// The same stream is read three times: once to measure, once with small blocks as a control, and
// once after reserving the measured size.
TEST(BlobTransfers, ReadAfterReservingItsSizeLandsInOneBlock)
{
    const dynamic_array<uint8_t> bytes = PythonStream("<");
    MeasuringAllocator measure;
    {
        BlobRoot root;
        test::ReadBlobBinary(bytes, root, measure, false);
    }
    BlockBlobAllocator unreserved(kMemTempAlloc, 64);
    {
        BlobRoot root;
        test::ReadBlobBinary(bytes, root, unreserved, false);
    }
    // Without this control, a single block in the reserved read would prove nothing, because the
    // data might have fitted one small block anyway.
    EXPECT_GT(unreserved.GetBlockCount(), 1u);

    BlockBlobAllocator reserved(kMemTempAlloc, 64);
    // The reservation comes before the first request, so that no smaller block has been opened by
    // then.
    reserved.Reserve(measure.m_Bytes);
    BlobRoot root;
    test::ReadBlobBinary(bytes, root, reserved, false);
    EXPECT_EQ(reserved.GetBlockCount(), 1u);
    // Landing in one block is of use only if the values are also right, so the contents are
    // compared as well.
    EXPECT_EQ(Describe(root), DescribeSampleAsStreamed());
}

// Gives the first `budget` requests from the heap, then refuses.
class RefusingAllocator final : public BlobAllocator
{
public:
    explicit RefusingAllocator(int budget) : m_Budget(budget) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // The budget is tested before it is lowered: with 3, the calls see 3, 2 and 1 and succeed,
        // and the fourth sees 0 and gets null. Once used up it stays below one, so later calls are
        // refused too.
        if (m_Budget-- <= 0)
            return nullptr;
        return m_Blocks.Allocate(size, alignment);
    }
    // Storage given out before the refusal belongs to m_Blocks and goes with it, so a single block
    // is not returned here.
    void Deallocate(void*) override {}

private:
    int m_Budget;
    BlockBlobAllocator m_Blocks{kMemTempAlloc};
};

// The messages follow from the order of requests. With budget 0 the branch itself, 64 bytes, is
// refused. With 3, the branch, its values and its points succeed, and the three bools, 3 bytes at
// alignment 1, are refused.
TEST(BlobTransfers, ReadWithoutStorageStopsWithOneErrorAndWritesNothingThroughNull)
{
    test::ExpectedLogRecords expected({"Blob read: the allocator gave no storage for 64 bytes at alignment 8; the read stops here",
                                       "Blob read: the allocator gave no storage for 3 bytes at alignment 1; the read stops here",
                                       "Blob read: the transfer carries no blob allocator for 64 bytes; the read stops here"});
    const dynamic_array<uint8_t> bytes = PythonStream("<");
    BlockBlobAllocator treeAllocator(kMemTempAlloc);
    TypeTree tree;
    test::BuildBlobTypeTree(*test::BuildSampleRoot(treeAllocator), tree);
    // 0: the first pointer's target; 3: inside the first branch's arrays; 9: a later branch.
    for (const int budget : {0, 3, 9, -1})
    {
        for (const bool tolerant : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "budget " << budget << (tolerant ? " tolerant" : " binary"));
            test::LogCapture log;
            RefusingAllocator refusing(budget);
            BlobRoot root;
            // Budget -1: no allocator in the transfer at all.
            BlobAllocator* allocator = budget < 0 ? nullptr : &refusing;
            const test::BlobReadResult result = tolerant ? test::ReadBlobWithTypeTree(tree, bytes, root, allocator, kTransferOptionNone)
                                                         : test::ReadBlobBinary(bytes, root, allocator, false);
            // Running out of storage is reported through the same flag as running out of bytes, so
            // a caller has one thing to check.
            EXPECT_TRUE(result.outOfBounds);
            int errors = 0;
            // The rest of the root is still described to the transfer after the stop, so counting
            // the messages shows that the first failure silences the later ones.
            for (const std::string& message : log.Messages())
                errors += message.find("Blob read") != std::string::npos ? 1 : 0;
            EXPECT_EQ(errors, 1);
            // The partly read root is used once more while the allocator behind its targets is
            // still alive.
            test::SumBlobRoot(root);
        }
    }
}

// Cutting the stream at each possible length puts the end inside counts, elements and plain fields
// alike, in both byte orders and for both readers.
TEST(BlobTransfers, EveryPrefixOfAStreamReadsWithinItsBytes)
{
    BlockBlobAllocator treeAllocator(kMemTempAlloc);
    TypeTree tree;
    test::BuildBlobTypeTree(*test::BuildSampleRoot(treeAllocator), tree);
    for (const bool swap : {false, true})
    {
        const dynamic_array<uint8_t> bytes = PythonStream(swap ? ">" : "<");
        for (size_t length = 0; length <= bytes.size(); ++length)
        {
            // The prefix is a separate array of just that length, so a read beyond it leaves the
            // data it was given instead of quietly finding the rest of the stream.
            dynamic_array<uint8_t> prefix(bytes.begin(), bytes.begin() + length, kMemTempAlloc);
            test::ConsoleCapture quiet;
            {
                BlockBlobAllocator allocator(kMemTempAlloc);
                BlobRoot root;
                const test::BlobReadResult result = test::ReadBlobBinary(prefix, root, allocator, swap);
                // The loop includes the full length, the one case that must not report going out
                // of bounds; even a single byte less must.
                EXPECT_EQ(result.outOfBounds, length < bytes.size());
                test::SumBlobRoot(root);
            }
            {
                BlockBlobAllocator allocator(kMemTempAlloc);
                BlobRoot root;
                // For the tolerant reader the flag is not compared; the read and the use of its
                // result only have to complete.
                test::ReadBlobWithTypeTree(tree, prefix, root, allocator, swap ? kTransferOptionSwapEndianess : kTransferOptionNone);
                test::SumBlobRoot(root);
            }
        }
    }
}

class CountingRemap final : public PPtrRemapFunctor
{
public:
    // The id is handed back unchanged, so the pass can alter nothing and the counter is the only
    // effect.
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        ++m_Calls;
        return instanceID;
    }
    int m_Calls = 0;
};

// The pass gets an allocator, but since it only looks for references it must neither call the
// functor for plain blob values nor create targets in order to look inside them.
TEST(BlobTransfers, ReferenceRemapVisitsNoBlobField)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlobRoot root;
    CountingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true, &allocator);
    root.Transfer(transfer);
    EXPECT_EQ(remap.m_Calls, 0);
    // A null pointer is not given a target by a pass that moves no values.
    EXPECT_TRUE(root.m_Branch.IsNull());
    // No block at all may have been opened: a target made and then thrown away would show up here
    // even though the pointer is null.
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
