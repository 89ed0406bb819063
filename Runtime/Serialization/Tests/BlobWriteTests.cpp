/*
 * Pins down the exact bytes that BlobWrite puts into an image: positions, padding, offsets, byte
 * order and pointer width. Small structures describe their fields through Transfer, WriteBlob
 * turns one into an array of bytes, and the test compares these with a list worked out by hand, or
 * copies them elsewhere with RelocatedBlob and follows the pointers. A stored pointer is the
 * distance from its own field to its target, with 0 for null, which is what makes the copy usable.
 * Several byte lists assume a little-endian host. Later tests cover sharing of equal blocks,
 * refused values and BuildBlob.
 */
#include "Runtime/Serialization/BlobWrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The copy gives gtest a standard type that it can compare and print byte by byte.
std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// The defaults write for the running process itself, without swapping and without sharing, so the
// result can be read in place. Other targets yield bytes that can only be compared.
template<class T>
dynamic_array<uint8_t> WriteBlob(T& root, TransferOptionFlags flags = kTransferOptionNone,
                                 int32_t targetPlatform = kBlobTargetRunningPlayer, bool reduceCopy = false)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobWrite writer(blob, flags, targetPlatform);
    writer.SetReduceCopy(reduceCopy);
    writer.TransferRoot(root);
    // A structure is opened by a push and closed by a pop, so a depth other than 0 means that the
    // two did not match up somewhere in the graph.
    EXPECT_EQ(writer.GetContextDepth(), 0u);
    return blob;
}

// The blob in its final home: a fresh 16-byte aligned block, away from where it was built.
class RelocatedBlob
{
public:
    explicit RelocatedBlob(const dynamic_array<uint8_t>& blob) : m_Size(blob.size())
    {
        // The extra 16 bytes are the gap in front. Because the gap equals the alignment, the blob
        // still starts on a 16-byte boundary, which the 16-byte aligned records in it need.
        m_Memory = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, m_Size + 16, 16));
        // Placed 16 bytes in, so that nothing can match the build array by chance.
        std::memcpy(m_Memory + 16, blob.data(), m_Size);
    }
    // The destructor frees the whole block, so pointers taken from Root are valid only while this
    // object lives.
    ~RelocatedBlob() { MORIX_FREE(kMemTempAlloc, m_Memory); }
    // A copy would hold the same block and free it a second time, so copying is ruled out.
    RelocatedBlob(const RelocatedBlob&) = delete;
    RelocatedBlob& operator=(const RelocatedBlob&) = delete;

    template<class T>
    T* Root() const
    {
        // The root structure is at position 0 of a blob, so its address is that of the blob. The
        // type is not checked; the caller must name the one that was written.
        return reinterpret_cast<T*>(m_Memory + 16);
    }
    // The address lies inside the blob, with room for size bytes.
    bool Holds(const void* address, size_t size) const
    {
        const uint8_t* byte = static_cast<const uint8_t*>(address);
        // An end that coincides with the end of the blob counts as inside, as it must for the last
        // target. A null address fails the first comparison.
        return byte >= m_Memory + 16 && byte + size <= m_Memory + 16 + m_Size;
    }
    // Meant for addresses inside the blob: one before its start would wrap around to a huge
    // position instead of a negative one.
    size_t PositionOf(const void* address) const { return static_cast<size_t>(static_cast<const uint8_t*>(address) - (m_Memory + 16)); }

private:
    uint8_t* m_Memory;
    size_t m_Size;
};

// {int32, pointer to three int32}: the count in front of its elements.
struct CountedInts
{
    BlobArray<int32_t> values;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "m_Values");
    }
};

// The count 3 is at 0 and the offset at 8, after 4 bytes of padding. The offset is 8 because the
// elements begin at 16, and 16 - 8 = 8. The total of 28 shows that nothing is padded after the
// last target.
TEST(BlobWrite, ArrayTargetFollowsItsOwnerAtItsAlignment)
{
    int32_t elements[3] = {10, 20, 30};
    CountedInts root;
    root.values.Assign(elements, 3);
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    EXPECT_EQ(AsVector(blob),
              (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}));

    RelocatedBlob moved(blob);
    const CountedInts* read = moved.Root<CountedInts>();
    ASSERT_EQ(read->values.size(), 3u);
    // Three ints of 4 bytes make the 12; checking the range first keeps the element reads below
    // inside the copied block.
    EXPECT_TRUE(moved.Holds(read->values.data(), 12));
    EXPECT_EQ(read->values[0], 10);
    EXPECT_EQ(read->values[2], 30);
}

struct NullAndEmpty
{
    // The pointer takes bytes 0-7, the array's count and pointer 8-23, and the int follows at 24.
    // A field that comes after the null ones shows that they still take up their full width.
    OffsetPtr<double> missing;
    BlobArray<float> none;
    int32_t after = 77;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(missing, "m_Missing");
        transfer.Transfer(none, "m_None");
        transfer.Transfer(after, "m_After");
    }
};

TEST(BlobWrite, NullPointerAndEmptyArrayStoreZeroAndAppendNothing)
{
    NullAndEmpty root;
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    ASSERT_EQ(blob.size(), sizeof(NullAndEmpty));
    // Nothing is appended, so the blob is the structure alone, with its tail padding. Only the low
    // byte of 77 at position 24 differs from zero.
    std::vector<uint8_t> expected(sizeof(NullAndEmpty), 0);
    expected[24] = 77;
    EXPECT_EQ(AsVector(blob), expected);
    RelocatedBlob moved(blob);
    EXPECT_TRUE(moved.Root<NullAndEmpty>()->missing.IsNull());
    EXPECT_TRUE(moved.Root<NullAndEmpty>()->none.empty());
    EXPECT_EQ(moved.Root<NullAndEmpty>()->none.data(), nullptr);
}

// A graph of every kind of field: a chain of nodes, each with its own array, a 16-byte aligned
// record, an array of pointers and a fixed-size array.
struct alignas(16) Wide
{
    // The alignment of 16 is greater than what the floats need, so it shows whether the writer
    // goes by the alignment of the type.
    float v[4] = {};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "m_V");
    }
};

// One byte followed by an 8-byte value leaves seven bytes of padding, and the structure takes 16.
struct Leaf
{
    uint8_t tag = 0;
    int64_t big = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "m_Tag");
        transfer.Transfer(big, "m_Big");
    }
};

// Refers to its own type through next, so writing one node can lead to another of any depth. In
// memory it takes 48 bytes: id at 0, next at 8, values at 16, wide at 32 and flag at 40.
struct Node
{
    int32_t id = 0;
    OffsetPtr<Node> next;
    BlobArray<uint16_t> values;
    OffsetPtr<Wide> wide;
    bool flag = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_Id");
        transfer.Transfer(next, "m_Next");
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(wide, "m_Wide");
        transfer.Transfer(flag, "m_Flag");
    }
};

// Fields of width 1, 8 and 4 alternate on purpose, so that padding is needed after version and
// after fixed.
struct Graph
{
    uint8_t version = 0;
    OffsetPtr<Node> first;
    // The elements are themselves pointers, so the array block holds offsets and their targets
    // have to be placed as well.
    BlobArray<OffsetPtr<Leaf>> leaves;
    int32_t fixed[3] = {};
    double scale = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(version, "m_Version");
        transfer.Transfer(first, "m_First");
        transfer.Transfer(leaves, "m_Leaves");
        transfer.Transfer(fixed, "m_Fixed");
        transfer.Transfer(scale, "m_Scale");
    }
};

// The source graph in ordinary memory, its pointers spanning separate allocations.
struct SourceGraph
{
    // The graph points at the other members of this same object, so the object must stay in place
    // and alive until the blob has been written.
    Graph graph;
    Node nodes[3];
    uint16_t values[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 0}, {8, 0, 0, 0}};
    Wide wides[2];
    Leaf leafs[2];
    OffsetPtr<Leaf> leafPointers[2];

    SourceGraph()
    {
        graph.version = 3;
        graph.first = &nodes[0];
        for (int i = 0; i < 3; ++i)
        {
            nodes[i].id = 100 + i;
            nodes[i].flag = i % 2 == 0;
            // The nodes use 3, 2 and 1 elements of their rows. The rest of a row, such as the 4 in
            // the first, must never reach the blob.
            nodes[i].values.Assign(values[i], static_cast<uint32_t>(3 - i));
            // The last node is left out, so its null next ends the chain.
            if (i < 2)
                nodes[i].next = &nodes[i + 1];
        }
        // Node 1 gets no wide record, which puts a null pointer in the middle of the chain.
        nodes[0].wide = &wides[0];
        nodes[2].wide = &wides[1];
        for (int i = 0; i < 4; ++i)
        {
            wides[0].v[i] = 0.5f * i;
            wides[1].v[i] = -1.0f * i;
        }
        leafs[0].tag = 'a';
        leafs[0].big = -5;
        leafs[1].tag = 'b';
        // This value needs more than 32 bits, so a writer that stored only 4 bytes would lose it.
        leafs[1].big = 1ll << 40;
        leafPointers[0] = &leafs[0];
        leafPointers[1] = &leafs[1];
        graph.leaves.Assign(leafPointers, 2);
        graph.fixed[0] = 7;
        graph.fixed[1] = 8;
        graph.fixed[2] = 9;
        graph.scale = 1.25;
    }
};

// The copy lies at another address than the build array, so an absolute address or a distance
// measured from the wrong place would lead out of it. The walk checks each target's range before
// reading it.
TEST(BlobWrite, NestedPointerChainsResolveAfterTheBlobMoves)
{
    SourceGraph source;
    const dynamic_array<uint8_t> blob = WriteBlob(source.graph);
    RelocatedBlob moved(blob);
    const Graph* graph = moved.Root<Graph>();

    EXPECT_EQ(graph->version, 3);
    EXPECT_EQ(graph->fixed[0], 7);
    EXPECT_EQ(graph->fixed[2], 9);
    EXPECT_EQ(graph->scale, 1.25);

    const Node* node = graph->first.Get();
    size_t previousPosition = 0;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE("node " + std::to_string(i));
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(moved.Holds(node, sizeof(Node)));
        // Alignment is checked as a position in the blob, since the blob's own start is aligned to
        // 16; a position that is a multiple of 8 is then also a valid address for a node.
        EXPECT_EQ(moved.PositionOf(node) % alignof(Node), 0u);
        // Starting from 0, the root's position, each node must lie further on than the one before
        // it, so offsets along this chain are positive.
        EXPECT_GT(moved.PositionOf(node), previousPosition) << "targets follow their owners";
        previousPosition = moved.PositionOf(node);
        EXPECT_EQ(node->id, 100 + i);
        EXPECT_EQ(node->flag, i % 2 == 0);
        ASSERT_EQ(node->values.size(), static_cast<uint32_t>(3 - i));
        ASSERT_TRUE(moved.Holds(node->values.data(), node->values.size() * sizeof(uint16_t)));
        for (uint32_t k = 0; k < node->values.size(); ++k)
            EXPECT_EQ(node->values[k], source.values[i][k]) << k;
        if (i == 1)
            EXPECT_TRUE(node->wide.IsNull());
        else
        {
            const Wide* wide = node->wide.Get();
            ASSERT_TRUE(moved.Holds(wide, sizeof(Wide)));
            EXPECT_EQ(moved.PositionOf(wide) % 16, 0u);
            // Here the real address is tested too, which brings in the alignment of the block that
            // holds the copy.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 16, 0u);
            // Only nodes 0 and 2 get this far, and they were given the wide records 0 and 1.
            const Wide& expected = source.wides[i == 0 ? 0 : 1];
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(wide->v[k], expected.v[k]) << k;
        }
        node = node->next.Get();
    }
    // After three steps the pointer must be null; a wrong last offset would point to some other
    // place in the blob.
    EXPECT_EQ(node, nullptr);

    ASSERT_EQ(graph->leaves.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const Leaf* leaf = graph->leaves[i].Get();
        ASSERT_TRUE(moved.Holds(leaf, sizeof(Leaf)));
        EXPECT_EQ(moved.PositionOf(leaf) % alignof(Leaf), 0u);
        EXPECT_EQ(leaf->tag, source.leafs[i].tag);
        EXPECT_EQ(leaf->big, source.leafs[i].big);
    }
}

// Zeroed padding is what makes images reproducible: equal input gives equal bytes, so they can be
// compared or hashed. The version takes byte 0 and the first pointer starts at 8, leaving bytes
// 1-7 to check.
TEST(BlobWrite, TwoBuildsGiveIdenticalBytesWithZeroPadding)
{
    SourceGraph source;
    const dynamic_array<uint8_t> first = WriteBlob(source.graph);
    const dynamic_array<uint8_t> second = WriteBlob(source.graph);
    EXPECT_EQ(AsVector(first), AsVector(second));
    // The version byte is followed by padding up to the first pointer.
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(first[i], 0) << i;
}

// Number blocks that follow an odd end: three bools, then uint32s after a 1-byte gap, then
// uint64s after a 4-byte gap.
struct GappedNumbers
{
    // Three one-byte values end the first block at an odd position, so each block after it needs a
    // gap in front.
    BlobArray<bool> flags;
    BlobArray<uint32_t> ids;
    BlobArray<uint64_t> wide;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flags, "m_Flags");
        transfer.Transfer(ids, "m_Ids");
        transfer.Transfer(wide, "m_Wide");
    }
};

TEST(BlobWrite, BlocksPlacedOverStaleStorageLeaveOnlyZeroPadding)
{
    bool flags[3] = {true, false, true};
    uint32_t ids[2] = {0x11111111, 0x22222222};
    uint64_t wide[1] = {0x3333333333333333};
    GappedNumbers root;
    root.flags.Assign(flags, 3);
    root.ids.Assign(ids, 2);
    root.wide.Assign(wide, 1);
    const dynamic_array<uint8_t> fresh = WriteBlob(root);

    // The output array's storage already holds other bytes, as when a writer's buffer is reused.
    dynamic_array<uint8_t> reused(kMemTempAlloc);
    // The 256 bytes more than cover the 72 of the blob, so any gap that the writer skips instead
    // of clearing would show 0xCD. The array is then emptied, because the writer must start from
    // length 0.
    reused.resize_initialized(256, 0xCD);
    reused.clear();
    BlobWrite writer(reused, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.TransferRoot(root);
    EXPECT_EQ(AsVector(reused), AsVector(fresh));
    // The root's three {count, pointer} records take 48 bytes, then the bools at 48-50, the ids
    // at 52-59 and the uint64 at 64-71: the gaps are byte 51 and bytes 60-63.
    ASSERT_EQ(fresh.size(), 72u);
    EXPECT_EQ(fresh[51], 0);
    for (size_t i = 60; i < 64; ++i)
        EXPECT_EQ(fresh[i], 0) << i;
    // The ids are copied out with memcpy, since the byte array promises no type or alignment for
    // them. The second one, at 56, shows that clearing the gap after it did not touch it.
    uint32_t storedIds[2];
    std::memcpy(storedIds, fresh.data() + 52, sizeof(storedIds));
    EXPECT_EQ(storedIds[1], 0x22222222u);
}

// Every kind of value once, then an offset and an array, to check the byte order of each.
struct Mixed
{
    uint16_t s = 0x0102;
    uint32_t u = 0x03040506;
    float f = 1.0f;
    double d = 2.0;
    bool b = true;
    // With padding, the fields start at 0, 4, 8, 16 and 24, this pointer at 32, and the array's
    // count and pointer at 40 and 48. The structure ends at 56, where the first target begins.
    OffsetPtr<uint64_t> pointer;
    BlobArray<int32_t> array;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(s, "m_S");
        transfer.Transfer(u, "m_U");
        transfer.Transfer(f, "m_F");
        transfer.Transfer(d, "m_D");
        transfer.Transfer(b, "m_B");
        transfer.Transfer(pointer, "m_Pointer");
        transfer.Transfer(array, "m_Array");
    }
};

// struct.pack('<HxxIfxxxxd?7xqI4xqQii', ...) and the same with '>'.
const uint8_t kMixedLittleEndian[] = {
    // clang-format off
    0x02, 0x01, 0x00, 0x00, 0x06, 0x05, 0x04, 0x03, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x0D, 0x0C, 0x0B, 0x0A, 0xFE, 0xFF, 0xFF, 0xFF,
    // clang-format on
};
// Swapping works within a value, never across values: the padding stays where it is, and only the
// bytes inside each number change places.
const uint8_t kMixedBigEndian[] = {
    // clang-format off
    0x01, 0x02, 0x00, 0x00, 0x03, 0x04, 0x05, 0x06, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF, 0xFF, 0xFF, 0xFE,
    // clang-format on
};

TEST(BlobWrite, SwapOptionStoresEveryValueAndOffsetByteSwapped)
{
    uint64_t target = 0x1122334455667788ull;
    int32_t elements[2] = {0x0A0B0C0D, -2};
    Mixed root;
    root.pointer = &target;
    // The target of the pointer is placed at 56 and the elements at 64, so the offsets are 56 - 32
    // = 24 and 64 - 48 = 16. In the swapped blob both are reversed over their full 8 bytes.
    root.array.Assign(elements, 2);
    EXPECT_EQ(AsVector(WriteBlob(root)), std::vector<uint8_t>(std::begin(kMixedLittleEndian), std::end(kMixedLittleEndian)));
    EXPECT_EQ(AsVector(WriteBlob(root, kTransferOptionSwapEndianess)),
              std::vector<uint8_t>(std::begin(kMixedBigEndian), std::end(kMixedBigEndian)));
}

// Four floats whose image is their memory: their arrays go as one block. The twin without the
// declaration goes field by field; both must give the same bytes.
template<bool Block>
struct Quad
{
    // Promises that the image of this type is the same as its memory, so an array of it may be
    // copied in one go. The flag is a template argument so that both paths can be run on the same
    // fields.
    static constexpr bool kBlobImageIsFloats = Block;
    float a, b, c, d;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
    }
};
// If the trait gave the same answer for both twins, both would be written by the same path and the
// comparison below would prove nothing.
static_assert(kIsBlobImageFloatRecord<Quad<true>> && !kIsBlobImageFloatRecord<Quad<false>>);

template<bool Block>
struct QuadArrays
{
    // The 2-byte tag pushes the quads to position 4, a multiple of 4 but not of 16, so a block
    // copy must cope with such a start.
    int16_t tag = 0x0102;
    Quad<Block> fixed[2];
    BlobArray<Quad<Block>> quads;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "m_Tag");
        transfer.Transfer(fixed, "m_Fixed");
        transfer.Transfer(quads, "m_Quads");
    }
};

TEST(BlobWrite, FloatRecordArraysStoreTheBytesTheirFieldsWould)
{
    // The negative zero is there for its sign bit, which a comparison of floats would miss but a
    // comparison of bytes does not.
    const float values[16] = {1.0f, 2.0f, -1.0f, 0.5f, 3.0f, -0.0f, 1e-3f, 7.0f, 9.0f, -2.5f, 100.0f, 0.25f, 6.0f, 8.0f, -4.0f, 1.5f};
    QuadArrays<true> block;
    QuadArrays<false> fields;
    Quad<true> blockElements[2];
    Quad<false> fieldElements[2];
    // Two quads are 32 bytes: the first eight floats go into the fixed array and the last eight
    // into the pointed-to one. Both twins get the same values.
    std::memcpy(block.fixed, values, 32);
    std::memcpy(fields.fixed, values, 32);
    std::memcpy(blockElements, values + 8, 32);
    std::memcpy(fieldElements, values + 8, 32);
    block.quads.Assign(blockElements, 2);
    fields.quads.Assign(fieldElements, 2);
    for (const TransferOptionFlags flags : {kTransferOptionNone, kTransferOptionSwapEndianess})
    {
        const std::vector<uint8_t> blockBytes = AsVector(WriteBlob(block, flags));
        EXPECT_EQ(blockBytes, AsVector(WriteBlob(fields, flags))) << "flags " << flags;
        // {tag, 2 bytes of padding, two quads, 4 bytes of padding, the count, 4 bytes of padding,
        // the offset}, then the array's two quads.
        ASSERT_EQ(blockBytes.size(), 4u + 32u + 4u + 4u + 4u + 8u + 32u);
        // The first float of the fixed array and of the pointed-to array: 1.0 and 9.0.
        const std::vector<uint8_t> one(blockBytes.begin() + 4, blockBytes.begin() + 8);
        // Position 56 is the start of the pointed-to array, whose first float is values[8], or
        // 9.0. Looking at actual bytes makes sure that the twins are not just wrong in the same
        // way.
        const std::vector<uint8_t> nine(blockBytes.begin() + 56, blockBytes.begin() + 60);
        if (flags == kTransferOptionNone)
        {
            EXPECT_EQ(one, (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
            EXPECT_EQ(nine, (std::vector<uint8_t>{0x00, 0x00, 0x10, 0x41}));
        }
        else
        {
            EXPECT_EQ(one, (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00}));
            EXPECT_EQ(nine, (std::vector<uint8_t>{0x41, 0x10, 0x00, 0x00}));
        }
    }
}

// Records of 4-byte ints and floats whose image is their memory: one without padding, and one
// whose 16-byte alignment pads it after its last value (the image holds zeros there whatever
// the memory holds). The twins without the declaration go field by field.
template<bool Block>
struct WordPair
{
    // The same kind of promise for records that mix ints and floats: each value is 4 bytes wide,
    // so a swapped copy can work word by word without knowing which is which.
    static constexpr bool kBlobImageIsWords = Block;
    int32_t id;
    float weight;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
    }
};
template<bool Block>
struct alignas(16) PaddedWords
{
    static constexpr bool kBlobImageIsWords = Block;
    // The three values take 12 of the 16 bytes. Stating this lets a block copy stop before the
    // padding, whose contents in memory are arbitrary.
    static constexpr size_t kBlobImageBytes = 12;
    uint32_t kind;
    float value;
    int32_t next;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(kind, "kind");
        transfer.Transfer(value, "value");
        transfer.Transfer(next, "next");
    }
};
// As with the quads, this guards the test itself: the twins must really take different paths.
static_assert(kIsBlobImageWordRecord<PaddedWords<true>> && !kIsBlobImageWordRecord<PaddedWords<false>>);

template<bool Block>
struct WordRecordFields
{
    // One byte in front of a 16-byte aligned record, so that the record has to be moved up to 16.
    uint8_t tag = 7;
    PaddedWords<Block> single;
    WordPair<Block> pairs[3];
    BlobArray<WordPair<Block>> pairArray;
    BlobArray<PaddedWords<Block>> paddedArray;
    // Never assigned, so that an array without elements is also taken through the block path.
    BlobArray<WordPair<Block>> empty;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "m_Tag");
        transfer.Transfer(single, "m_Single");
        transfer.Transfer(pairs, "m_Pairs");
        transfer.Transfer(pairArray, "m_PairArray");
        transfer.Transfer(paddedArray, "m_PaddedArray");
        transfer.Transfer(empty, "m_Empty");
    }
};

template<bool Block>
struct WordRecordSource
{
    WordRecordFields<Block> root;
    WordPair<Block> pairs[2];
    PaddedWords<Block> padded[3];

    WordRecordSource()
    {
        // Padding and every value differ from zero, so that a copied padding byte shows.
        std::memset(static_cast<void*>(&root.single), 0xAB, sizeof(root.single));
        // Below, the members of these elements are set one at a time, so the last 4 bytes of each
        // keep 0xCD and would show if they were copied. The cast to void* tells the compiler that
        // overwriting the object's bytes is intended.
        std::memset(static_cast<void*>(padded), 0xCD, sizeof(padded));
        root.single = {0x01020304u, 1.0f, -2};
        for (int i = 0; i < 3; ++i)
        {
            root.pairs[i] = {i - 1, 0.5f * float(i)};
            padded[i].kind = 0x10u + uint32_t(i);
            padded[i].value = -float(i);
            padded[i].next = i * 1000;
        }
        pairs[0] = {0x7FFFFFFF, 3.0f};
        // INT32_MIN and -0.0f have the same bit pattern, only the top bit set. The byte swap must
        // carry it over for the int and the float alike.
        pairs[1] = {INT32_MIN, -0.0f};
        root.pairArray.Assign(pairs, 2);
        root.paddedArray.Assign(padded, 3);
    }
};

// Two checks are combined: the twins must agree, and chosen words must have the expected values,
// since agreement alone would not catch a fault common to both paths.
TEST(BlobWrite, WordRecordsStoreTheBytesTheirFieldsWouldPaddingZeroed)
{
    WordRecordSource<true> block;
    WordRecordSource<false> fields;
    for (const TransferOptionFlags flags : {kTransferOptionNone, kTransferOptionSwapEndianess})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> blockBytes = AsVector(WriteBlob(block.root, flags));
        EXPECT_EQ(blockBytes, AsVector(WriteBlob(fields.root, flags)));
        // The root (tag, the padded single's values at 16, three pairs at 28 where the single's
        // padding would be in memory, the arrays' {count, offset} at 56, 72 and 88; 112 bytes),
        // two pairs at 112, three padded records at 128, the last one's padding included.
        ASSERT_EQ(blockBytes.size(), 128u + 3u * 16u);
        // Swaps a word back when the blob was written swapped, so one list of expected values
        // serves both orders.
        auto word = [&](size_t at) {
            uint32_t value = 0;
            std::memcpy(&value, blockBytes.data() + at, 4);
            return flags == kTransferOptionNone ? value : __builtin_bswap32(value);
        };
        EXPECT_EQ(word(16), 0x01020304u);
        EXPECT_EQ(word(24), uint32_t(-2));
        EXPECT_EQ(word(28), uint32_t(-1)) << "the first pair's id";
        EXPECT_EQ(word(56), 2u);
        EXPECT_EQ(word(112), 0x7FFFFFFFu);
        // The second padded record starts 16 bytes after the first, at 144, and its kind is 0x10 +
        // 1.
        EXPECT_EQ(word(128 + 16), 0x11u);
        // In each 16-byte record the padding starts after 12 bytes: at 140, 156 and 172.
        for (const size_t padding : {size_t(128 + 12), size_t(128 + 28), size_t(128 + 44)})
            EXPECT_EQ(word(padding), 0u) << "padding at " << padding;
        // The third record starts at 160 and its next is 8 bytes further, at 168, with the value 2
        // * 1000.
        EXPECT_EQ(word(128 + 40), 2000u);
        EXPECT_EQ(word(88), 0u) << "the empty array's count";
        EXPECT_EQ(word(96), 0u) << "the empty array's pointer";
    }
}

enum class SmallKind : uint16_t
{
    kFirst = 0x0102,
};
// An unscoped enumeration with a fixed underlying type, to set beside the scoped one above; both
// widths are stated, so they do not depend on the compiler.
enum WideKind : int32_t
{
    kWideValue = 0x03040506,
};

struct Enumerations
{
    bool yes = true;
    SmallKind small = SmallKind::kFirst;
    WideKind wide = kWideValue;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(yes, "m_Yes");
        transfer.Transfer(small, "m_Small");
        transfer.Transfer(wide, "m_Wide");
    }
};

TEST(BlobWrite, EnumerationsAndBoolsKeepTheirOwnWidth)
{
    Enumerations root;
    // The bool takes byte 0, byte 1 is padding, the 2-byte enumeration is at 2 and the 4-byte one
    // at 4. If enumerations were widened to int, the blob would be longer than 8 bytes.
    EXPECT_EQ(AsVector(WriteBlob(root)), (std::vector<uint8_t>{1, 0, 2, 1, 6, 5, 4, 3}));
    EXPECT_EQ(AsVector(WriteBlob(root, kTransferOptionSwapEndianess)), (std::vector<uint8_t>{1, 0, 1, 2, 3, 4, 5, 6}));
}

// A pointer between two 4-byte fields shows the offset width by where the next field lands.
struct PointerBetween
{
    // In memory the pointer is at 8 and the last field at 16. In an image for 4-byte offsets the
    // pointer still starts at 8, but the last field moves up to 12.
    int32_t before = 0x11;
    OffsetPtr<int32_t> pointer;
    int32_t after = 0x22;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(before, "m_Before");
        transfer.Transfer(pointer, "m_Pointer");
        transfer.Transfer(after, "m_After");
    }
};

// The platform numbers that give wide offsets are tested next to neighbours that do not, such as
// 18 and 20 around 19, so a range test in place of the exact numbers would fail.
TEST(BlobWrite, TargetPlatformChoosesTheOffsetWidth)
{
    struct Case
    {
        int32_t platform;
        bool wide;
    };
    const Case cases[] = {{kBlobTargetRunningPlayer, true},
                          {19, true},
                          {24, true},
                          {25, true},
                          {-1, false},
                          // clang-format off
                          {0, false},                   {18, false}, {20, false}, {26, false}};
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE("platform " + std::to_string(c.platform));
        EXPECT_EQ(BlobPlatformUses64BitOffsets(c.platform), c.wide);
        int32_t target = 0x33;
        PointerBetween root;
        root.pointer = &target;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        BlobWrite writer(blob, kTransferOptionNone, c.platform);
        EXPECT_EQ(writer.Uses64BitOffsets(), c.wide);
        writer.TransferRoot(root);
        // The root takes 24 bytes either way; the target follows it.
        ASSERT_EQ(blob.size(), 28u);
        std::vector<uint8_t> expected(28, 0);
        expected[0] = 0x11;
        // The target is at 24 and the offset is counted from the pointer's own position 8, giving
        // 16 for both widths. On a little-endian host its low byte is the first, so the same index
        // serves both.
        expected[8] = 24 - 8;
        expected[c.wide ? 16 : 12] = 0x22;
        expected[24] = 0x33;
        EXPECT_EQ(AsVector(blob), expected);
    }
}

TEST(BlobWrite, NarrowOffsetsAreSwappedAsFourBytes)
{
    int32_t target = 0x33;
    PointerBetween root;
    root.pointer = &target;
    const dynamic_array<uint8_t> blob = WriteBlob(root, kTransferOptionSwapEndianess, 5);
    // The target's place at 24 does not depend on the width, so the total equals that of the wide
    // layout.
    ASSERT_EQ(blob.size(), 28u);
    // Bytes 8-11 hold the offset 16 with its low byte last, and the field after it follows at 12.
    // Had the offset been swapped as 8 bytes, the 16 would appear at 15 instead.
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 8, blob.begin() + 16), (std::vector<uint8_t>{0, 0, 0, 16, 0, 0, 0, 0x22}));
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 24, blob.end()), (std::vector<uint8_t>{0, 0, 0, 0x33}));
}

// Drives the writer by hand through the steps that a transfer makes: push a structure, write a
// pointer, push its target if one is due, pop back. GetPushNext tells whether the next structure
// still needs a place of its own.
TEST(BlobWrite, PushPlacesStructuresAtTheirAlignmentAndRecordsWhere)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobWrite writer(blob, kTransferOptionNone, kBlobTargetRunningPlayer);
    // A new writer expects a push first, because the root itself has to be placed.
    EXPECT_TRUE(writer.GetPushNext());
    const int64_t root = 0;
    writer.Push(16, &root, 8);
    EXPECT_FALSE(writer.GetPushNext());
    ASSERT_NE(writer.GetTopContext(), nullptr);
    EXPECT_EQ(writer.GetTopContext()->start, 0u);
    EXPECT_EQ(writer.GetTopContext()->source, &root);

    BlobOffsetPtrRecord record;
    // The pointer is written before its target exists. The writer reserves a position at the
    // alignment asked for, here 16, stores the distance from field 0, and moves the cursor on by
    // 8.
    writer.WriteOffsetPtr(true, &record, 16);
    EXPECT_TRUE(writer.GetPushNext());
    EXPECT_EQ(record.fieldPosition, 0u);
    EXPECT_EQ(record.targetPosition, 16u);
    EXPECT_EQ(record.blobLength, 16u);
    EXPECT_EQ(writer.GetTopContext()->cursor, 8u);

    writer.Push(4, nullptr, 16);
    EXPECT_EQ(writer.GetTopContext()->start, 16u);
    EXPECT_EQ(blob.size(), 20u);
    // Back in the root, whose cursor is still at 8, so the next pointer goes directly after the
    // first.
    writer.Pop();
    // A null pointer has no target to place, so no push may follow, and the record gets the null
    // marker in its three positions rather than 0, which would be a real position.
    writer.WriteOffsetPtr(false, &record, 4);
    EXPECT_FALSE(writer.GetPushNext());
    EXPECT_EQ(record.fieldPosition, kNullOffsetPtrRecordValue);
    EXPECT_EQ(record.targetPosition, kNullOffsetPtrRecordValue);
    EXPECT_EQ(record.blobLength, kNullOffsetPtrRecordValue);
    writer.Pop();
    // Only the first offset differs from zero: bytes 8-15 are the null pointer, and 16-19 the
    // pushed structure, into which nothing was written.
    EXPECT_EQ(AsVector(blob), (std::vector<uint8_t>{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(writer.GetContextDepth(), 0u);
}

struct TwoLeaves
{
    OffsetPtr<Leaf> first;
    OffsetPtr<Leaf> second;
    OffsetPtr<Node> third;
    OffsetPtr<Node> fourth;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "m_First");
        transfer.Transfer(second, "m_Second");
        transfer.Transfer(third, "m_Third");
        transfer.Transfer(fourth, "m_Fourth");
    }
};

// With sharing on, a finished block whose bytes already occur in the blob is dropped and its
// pointer led to the earlier ones. Blocks with offsets in them are left out, because the same
// distance from another position would lead to another target.
TEST(BlobWrite, SharingReusesEqualBlocksThatHoldNoOffsets)
{
    Leaf a;
    a.tag = 'x';
    a.big = 9;
    Leaf b;
    b.tag = 'x';
    b.big = 9;
    // Equal nodes whose pointers would point elsewhere if their bytes were shared.
    Node n1;
    Node n2;
    Node tail;
    n1.next = &tail;
    // Both nodes point at the same tail, yet without sharing it is written twice: targets are not
    // recognized by their source address.
    n2.next = &tail;
    TwoLeaves root;
    root.first = &a;
    root.second = &b;
    root.third = &n1;
    root.fourth = &n2;

    const dynamic_array<uint8_t> separate = WriteBlob(root);
    const dynamic_array<uint8_t> shared = WriteBlob(root, kTransferOptionNone, kBlobTargetRunningPlayer, true);
    // The second leaf and the second (pointer-free) tail are shared; the nodes are not.
    EXPECT_EQ(separate.size(), shared.size() + sizeof(Leaf) + sizeof(Node));

    RelocatedBlob moved(shared);
    const TwoLeaves* read = moved.Root<TwoLeaves>();
    // Equal addresses show that the leaf was really shared and not merely written twice with equal
    // values.
    EXPECT_EQ(read->first.Get(), read->second.Get());
    EXPECT_EQ(read->second->tag, 'x');
    EXPECT_EQ(read->second->big, 9);
    // The two nodes have equal contents as well, but as they hold an offset they must stay apart.
    EXPECT_NE(read->third.Get(), read->fourth.Get());
    ASSERT_NE(read->fourth->next.Get(), nullptr);
    EXPECT_TRUE(moved.Holds(read->fourth->next.Get(), sizeof(Node)));
    // The first equal bytes found may lie inside another closed block; they read the same.
    const Node* sharedTail = read->fourth->next.Get();
    EXPECT_LT(moved.PositionOf(sharedTail), moved.PositionOf(read->fourth.Get()));
    EXPECT_EQ(sharedTail->id, 0);
    EXPECT_TRUE(sharedTail->next.IsNull());
    EXPECT_TRUE(sharedTail->values.empty());
    EXPECT_TRUE(sharedTail->wide.IsNull());
}

// A routine that transfers more than its structure holds.
struct Overlong
{
    int32_t value = 5;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Transfers the same int four times, at 0, 4, 8 and 12, from a structure that holds it
        // once.
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(value, "m_Value");
    }
};

// The int alone is 4 bytes, but the root is given 8, so two values fit. The position moves on even
// past a refused value, so the two reports name 8 and then 12. The blob must not grow to take
// them.
TEST(BlobWrite, ValuesPastTheirStructureAreRefusedNotWritten)
{
    test::ExpectedLogRecords expected({"BlobWrite: a value of 4 bytes at 8 runs past its structure of 8 bytes at 0",
                                       "BlobWrite: a value of 4 bytes at 12 runs past its structure of 8 bytes at 0"});
    Overlong root;
    test::LogCapture log;
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    EXPECT_EQ(AsVector(blob), (std::vector<uint8_t>{5, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_TRUE(log.Contains("runs past its structure"));
}

struct CountWithoutStorage
{
    // The count says 4 while the pointer below stays null, a state that BlobArray's Assign is not
    // used to create here.
    uint32_t count = 4;
    OffsetPtr<float> values;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "m_Count");
        transfer.TransferBlobArray(values, count, "m_Values");
    }
};

TEST(BlobWrite, ArrayCountWithoutStorageWritesANullPointerAndSaysSo)
{
    test::ExpectedLogRecords expected({"BlobWrite: an array of 4 elements has no element storage; its pointer is written as null"});
    CountWithoutStorage root;
    test::LogCapture log;
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    // The count was transferred as a field of its own before the pointer, so the 4 stays in the
    // blob; only the pointer is written as null.
    EXPECT_EQ(AsVector(blob), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(log.Contains("no element storage"));
}
struct Indirect
{
    // The target is itself an OffsetPtr, so the second distance has to be counted from the place
    // that the inner pointer gets in the blob and not from the root.
    OffsetPtr<OffsetPtr<int32_t>> pointer;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pointer, "m_Pointer");
    }
};

TEST(BlobWrite, PointerToPointerAppendsBothTargets)
{
    int32_t value = 0x5A;
    OffsetPtr<int32_t> inner;
    inner = &value;
    Indirect root;
    root.pointer = &inner;
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    // The root at 0 points 8 ahead to the inner pointer at 8, which points another 8 ahead to the
    // int at 16.
    EXPECT_EQ(AsVector(blob), (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0, 0, 0}));
    RelocatedBlob moved(blob);
    // The arrow is applied first, so the two stars follow the outer pointer and then the inner
    // one.
    EXPECT_EQ(**moved.Root<Indirect>()->pointer, 0x5A);
}

// Hands out blocks from the memory system, or nothing when told to fail.
class TestBlobAllocator final : public BlobAllocator
{
public:
    explicit TestBlobAllocator(bool fail) : m_Fail(fail) {}
    // The blocks are released together here, which is why Deallocate can be empty and why a built
    // blob must not be used after its allocator has gone.
    ~TestBlobAllocator()
    {
        for (void* block : m_Blocks)
            MORIX_FREE(kMemTempAlloc, block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Noted before the failure check, so the request is on record even when nothing is handed
        // out.
        lastAlignment = alignment;
        if (m_Fail)
            return nullptr;
        void* block = MORIX_MALLOC_ALIGNED(kMemTempAlloc, size, alignment);
        m_Blocks.push_back(block);
        return block;
    }
    void Deallocate(void*) override {}
    size_t lastAlignment = 0;

private:
    bool m_Fail;
    std::vector<void*> m_Blocks;
};

// BuildBlob must give the same bytes as a plain write; only the storage differs. It asks for 16,
// the strictest alignment used in the graph, so that the wide records are aligned in place.
TEST(BlobWrite, BuildBlobCopiesTheImageIntoA16ByteAlignedBlock)
{
    SourceGraph source;
    const dynamic_array<uint8_t> expected = WriteBlob(source.graph);
    TestBlobAllocator allocator(false);
    size_t size = 0;
    const Graph* built = BuildBlob(source.graph, allocator, &size);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(allocator.lastAlignment, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(built) % 16, 0u);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::memcmp(built, expected.data(), size), 0);
    // Following two pointers to node 1, whose id is 100 + 1, shows that the offsets hold in the
    // allocator's block too.
    EXPECT_EQ(built->first->next->id, 101);
}

TEST(BlobWrite, BuildBlobWithoutStorageAnswersNull)
{
    // The 304 bytes are the graph 56, three nodes 144, two wide records 32, two leaves 32, two
    // leaf pointers 16 and six uint16 values 12, together 292, plus 12 bytes of alignment padding.
    // Changing SourceGraph changes this number.
    test::ExpectedLogRecords expected({"BlobWrite: the allocator gave no block for a blob of 304 bytes"});
    SourceGraph source;
    TestBlobAllocator allocator(true);
    test::LogCapture log;
    // Starts at a value that is neither 0 nor a likely size, so the check below shows that the
    // failure path writes 0 and does not leave the variable as it was.
    size_t size = 99;
    EXPECT_EQ(BuildBlob(source.graph, allocator, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.Contains("gave no block"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
