/*
 * Tests two in-memory stores for file bytes, one split into chunks that are allocated on demand
 * and one held in a single buffer that is owned or borrowed. Most checks run the same operations
 * on the store and on a plain byte vector, then compare the two through Contents. Both stores
 * share the rule that bytes skipped by a write or added by a resize read as zero. Objects are
 * reference counted: a test starts with one reference and gives it back with Release, which also
 * lets a sanitizer see leaks.
 */
#include "Runtime/Files/MemoryFileData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Table lengths in the tests follow from this size, which is 8192 bytes. A table has size / kChunk
// + 1 slots, so 20000 bytes need 2 + 1 = 3.
constexpr uint64_t kChunk = ChunkedFileData::kDefaultChunkSize;

// The new object starts with one reference, which belongs to the caller and must be given back
// with Release.
ChunkedFileData* NewChunked() { return MORIX_NEW(ChunkedFileData, kMemFile, kMemFile, kChunk); }
// Passing no buffer makes the data own its memory; reserve then sets the starting capacity and
// leaves the size at 0.
BufferFileData* NewOwnedBuffer(uint64_t reserve = 0) { return MORIX_NEW(BufferFileData, kMemFile, kMemFile, nullptr, reserve, false); }

// The i >> 8 term keeps the pattern from repeating every 256 bytes. Without it all chunks would
// start alike and swapped chunks would go unnoticed; with it, the byte at 8192 differs from the
// byte at 0 by 32.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// Everything the data holds, read in one call asking for more than there is.
std::vector<uint8_t> Contents(MemoryFileData& data)
{
    // The filler is not zero, so a read that skips over a hole instead of writing zeros for it
    // shows up as 0xEE in the result.
    std::vector<uint8_t> bytes(data.GetSize() + 16, 0xEE);
    const uint64_t read = data.ReadAt(0, bytes.size(), bytes.data());
    EXPECT_EQ(read, data.GetSize());
    bytes.resize(read);
    return bytes;
}

// Applies a write to the plain model by the rule the stores must follow: a write past the end
// grows the data and fills the gap with zeros. Writing 100 bytes at 10000 into an empty model
// gives 10100 bytes, the first 10000 of them zero. It can't shrink the model; truncation is done
// with resize.
void WriteInto(std::vector<uint8_t>& model, uint64_t position, const std::vector<uint8_t>& bytes)
{
    if (model.size() < position + bytes.size())
        model.resize(position + bytes.size(), 0);
    std::memcpy(model.data() + position, bytes.data(), bytes.size());
}

TEST(ChunkedFileData, SetSizeWithoutWritesReadsZerosAndAllocatesNoChunk)
{
    ChunkedFileData* data = NewChunked();
    data->SetSize(20000);
    EXPECT_EQ(data->GetSize(), 20000u);
    EXPECT_EQ(data->GetChunkTableLength(), 3u);
    // Presence is checked before the contents are read, so what is seen here is the effect of
    // SetSize alone.
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_FALSE(data->IsChunkPresent(i)) << i;
    EXPECT_EQ(Contents(*data), std::vector<uint8_t>(20000, 0));
    data->Release();
}

struct SparseWriteCase
{
    uint64_t position;
    uint64_t size;
    // Slots expected after the write, (position + size) / kChunk + 1. A write that ends exactly on
    // an edge thus has one slot more than it has bytes for: 8192 / 8192 + 1 = 2.
    uint64_t tableLength;
    std::vector<uint64_t> presentChunks;
};

TEST(ChunkedFileData, WritesAllocateOnlyTheChunksTheyTouch)
{
    const SparseWriteCase cases[] = {
        {10000, 100, 2, {1}},                   // chunk 0 stays absent
        {0, kChunk, 2, {0}},                    // an exact chunk leaves a spare absent slot
        {kChunk - 2, 4, 2, {0, 1}},             // straddles an edge
        {3 * kChunk, kChunk, 5, {3}},           // far out, exact fit
        {kChunk + 1, 2 * kChunk, 4, {1, 2, 3}}, // spans three chunks
        {5, 1, 1, {0}},
    };
    for (const SparseWriteCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "write at " << c.position << " of " << c.size);
        ChunkedFileData* data = NewChunked();
        const std::vector<uint8_t> bytes = Pattern(c.size, 3);
        EXPECT_EQ(data->WriteAt(c.position, c.size, bytes.data()), c.size);
        EXPECT_EQ(data->GetSize(), c.position + c.size);
        EXPECT_EQ(data->GetChunkTableLength(), c.tableLength);
        for (uint64_t i = 0; i < c.tableLength; ++i)
        {
            const bool expected = std::find(c.presentChunks.begin(), c.presentChunks.end(), i) != c.presentChunks.end();
            EXPECT_EQ(data->IsChunkPresent(i), expected) << "chunk " << i;
        }
        std::vector<uint8_t> model;
        WriteInto(model, c.position, bytes);
        EXPECT_EQ(Contents(*data), model);
        data->Release();
    }
}

struct ReadCase
{
    uint64_t position;
    uint64_t size;
    // The smaller of size and the bytes left after position, or 0 when position is at or past the
    // end.
    uint64_t expected;
};

// Three chunks of pattern with a hole in the middle chunk, and bytes past the end that a
// read must never touch.
template<class MakeData>
void CheckReadsAgainstModel(MakeData make)
{
    // The size is 24476 bytes, and the hole runs from 8202 to 16378. The first write ends ten
    // bytes inside chunk 1 and the second starts five bytes before its end, so chunk 1 is
    // allocated by both and the hole must be zeroed memory within it, not an absent chunk.
    const uint64_t size = 3 * kChunk - 100;
    MemoryFileData* data = make();
    std::vector<uint8_t> model;
    WriteInto(model, 0, Pattern(kChunk + 10, 1));
    WriteInto(model, 2 * kChunk - 5, Pattern(size - (2 * kChunk - 5), 9));
    ASSERT_EQ(data->WriteAt(0, kChunk + 10, model.data()), kChunk + 10);
    ASSERT_EQ(data->WriteAt(2 * kChunk - 5, size - (2 * kChunk - 5), model.data() + 2 * kChunk - 5), size - (2 * kChunk - 5));
    ASSERT_EQ(data->GetSize(), size);

    // The position near UINT64_MAX guards the end check against wrapping: UINT64_MAX - 2 plus 10
    // comes out as 7, which would look like a valid end if the sum were compared with the size.
    const ReadCase cases[] = {
        {0, 10, 10},
        {kChunk - 3, 6, 6},            // across the first edge
        {kChunk + 5, 100, 100},        // from written bytes into the hole
        {kChunk + 20, kChunk, kChunk}, // hole, edge, written
        {0, size, size},
        {size - 10, 50, 10}, // cut at the end
        {size, 1, 0},        // exactly at the end
        {size + 1, 1, 0},
        {size + kChunk * 4, 10, 0},
        {UINT64_MAX - 2, 10, 0},
        {100, 0, 0},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read at " << c.position << " of " << c.size);
        // Eight guard bytes follow the requested room. A read of 50 that yields 10 must leave
        // bytes 10 to 57 at 0xAB.
        std::vector<uint8_t> out(c.size + 8, 0xAB);
        EXPECT_EQ(data->ReadAt(c.position, c.size, out.data()), c.expected);
        // With nothing expected the position may lie beyond the model, where even forming the
        // pointer for the comparison would be invalid.
        if (c.expected > 0)
        {
            EXPECT_EQ(std::memcmp(out.data(), model.data() + c.position, c.expected), 0);
        }
        for (size_t i = c.expected; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xAB) << "byte " << i << " past the bytes produced was written";
    }
    data->Release();
}

TEST(ChunkedFileData, ReadsAcrossChunkEdgesAndHolesStopAtTheEnd)
{
    CheckReadsAgainstModel([] { return NewChunked(); });
}

TEST(BufferFileData, ReadsStopAtTheEnd)
{
    CheckReadsAgainstModel([] { return NewOwnedBuffer(); });
}

// Random writes, truncations and growths checked against a plain byte vector: every byte
// not written since the last truncation below it reads as zero.
template<class MakeData>
void CheckRandomOperationsAgainstModel(MakeData make)
{
    // A fixed seed repeats the same sequence on each run, so the step number in a failure message
    // is enough to find the operation again.
    std::mt19937 random(1234);
    MemoryFileData* data = make();
    std::vector<uint8_t> model;
    for (int step = 0; step < 300; ++step)
    {
        // About one step in four resizes and the others write. Positions reach 44999 while sizes
        // set here stay below 40000, so writes also land past the end and leave gaps.
        const uint32_t kind = random() % 4;
        if (kind == 0)
        {
            const uint64_t size = random() % 40000;
            data->SetSize(size);
            // Cuts the model or extends it with zeros, the behaviour SetSize has to match in both
            // directions.
            model.resize(size, 0);
        }
        else
        {
            const uint64_t position = random() % 45000;
            const std::vector<uint8_t> bytes = Pattern(random() % 12000 + 1, static_cast<uint8_t>(step));
            ASSERT_EQ(data->WriteAt(position, bytes.size(), bytes.data()), bytes.size());
            WriteInto(model, position, bytes);
        }
        ASSERT_EQ(data->GetSize(), model.size()) << "step " << step;
        // Comparing after each step catches an error before a later write or truncation can cover
        // it.
        ASSERT_EQ(Contents(*data), model) << "step " << step;
    }
    data->Release();
}

TEST(ChunkedFileData, RandomWritesAndResizesMatchAPlainByteArray)
{
    CheckRandomOperationsAgainstModel([] { return NewChunked(); });
}

TEST(BufferFileData, RandomWritesAndResizesMatchAPlainByteArray)
{
    CheckRandomOperationsAgainstModel([] { return NewOwnedBuffer(); });
}

TEST(ChunkedFileData, TruncatingThenGrowingReadsZerosWhereBytesWereCut)
{
    ChunkedFileData* data = NewChunked();
    const std::vector<uint8_t> bytes = Pattern(3 * kChunk, 5);
    data->WriteAt(0, bytes.size(), bytes.data());
    // Leaves 8292 bytes, which need 8292 / 8192 + 1 = 2 slots. Chunk 2 then lies outside the
    // table, and asking for it must answer false.
    data->SetSize(kChunk + 100);
    EXPECT_EQ(data->GetChunkTableLength(), 2u);
    EXPECT_FALSE(data->IsChunkPresent(2)) << "chunks past the end are freed";
    data->SetSize(3 * kChunk);
    std::vector<uint8_t> model(bytes.begin(), bytes.begin() + kChunk + 100);
    model.resize(3 * kChunk, 0);
    EXPECT_EQ(Contents(*data), model);

    // The cut bytes are cleared at once, so a later write past the end inside the same
    // chunk leaves zeros, not the old bytes, in the gap before it.
    data->SetSize(50);
    // Writes bytes 8182 to 8186, all within chunk 0, which is still allocated. Bytes 50 to 8181
    // held the old pattern before the cut and must now read as zero.
    const std::vector<uint8_t> tail = Pattern(5, 9);
    ASSERT_EQ(data->WriteAt(kChunk - 10, tail.size(), tail.data()), tail.size());
    model.assign(bytes.begin(), bytes.begin() + 50);
    WriteInto(model, kChunk - 10, tail);
    EXPECT_EQ(Contents(*data), model);
    data->Release();
}

TEST(ChunkedFileData, LockGivesTheFirstChunkItselfForSmallDataAndAJoinedCopyOtherwise)
{
    ChunkedFileData* data = NewChunked();
    // Starts as a non-null value so that the null expected below proves that Lock wrote the
    // pointer.
    void* bytes = reinterpret_cast<void*>(1);
    ASSERT_TRUE(data->Lock(&bytes));
    EXPECT_EQ(bytes, nullptr) << "empty data has no bytes";
    // Unlock is due after each successful Lock, even when the pointer was null, because the lock
    // is held either way.
    data->Unlock(bytes);

    // Exactly one full chunk still counts as small data: the table has a second slot by now, but
    // no byte lies in it.
    const std::vector<uint8_t> small = Pattern(kChunk, 2);
    data->WriteAt(0, small.size(), small.data());
    void* first = nullptr;
    ASSERT_TRUE(data->Lock(&first));
    EXPECT_EQ(std::memcmp(first, small.data(), small.size()), 0);
    // Writing through the pointer reaches the data: it is the chunk, not a copy.
    static_cast<uint8_t*>(first)[0] = 0x5A;
    data->Unlock(first);
    uint8_t byte = 0;
    data->ReadAt(0, 1, &byte);
    EXPECT_EQ(byte, 0x5A);

    const std::vector<uint8_t> tail = Pattern(kChunk, 8);
    // Skips chunk 1, so the joined copy has to fill 8192 zeros between the two written chunks to
    // keep the offsets right.
    data->WriteAt(2 * kChunk, tail.size(), tail.data());
    std::vector<uint8_t> model = Contents(*data);
    void* joined = nullptr;
    ASSERT_TRUE(data->Lock(&joined));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::memcmp(joined, model.data(), model.size()), 0);
    // The lock is recursive: the owner may keep using the data while it holds it.
    EXPECT_EQ(data->GetSize(), 3 * kChunk);
    data->Unlock(joined); // freed here; the address sanitizer reports a leak otherwise
    data->Release();
}

// With a size above 0 a null pointer would be wrong even though no chunk exists yet: the caller
// may read the full size from what Lock returns. Null is kept for data of size 0.
TEST(ChunkedFileData, LockOnDataWhoseFirstChunkWasNeverWrittenGivesZeros)
{
    ChunkedFileData* data = NewChunked();
    data->SetSize(100);
    void* bytes = nullptr;
    ASSERT_TRUE(data->Lock(&bytes));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, std::vector<uint8_t>(100, 0).data(), 100), 0);
    data->Unlock(bytes);
    data->Release();
}

TEST(ChunkedFileData, CloneKeepsAbsentChunksAbsentAndIsIndependent)
{
    ChunkedFileData* source = NewChunked();
    const std::vector<uint8_t> bytes = Pattern(50, 4);
    source->WriteAt(2 * kChunk + 10, bytes.size(), bytes.data());
    MemoryFileData* clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRefCount(), 1);
    EXPECT_EQ(clone->GetMemoryLabel(), kMemFile);
    // The cast relies on Clone returning the same concrete type as its source; the base pointer
    // does not offer the chunk queries.
    ChunkedFileData* chunked = static_cast<ChunkedFileData*>(clone);
    EXPECT_EQ(chunked->GetChunkTableLength(), source->GetChunkTableLength());
    EXPECT_FALSE(chunked->IsChunkPresent(0));
    EXPECT_FALSE(chunked->IsChunkPresent(1));
    EXPECT_TRUE(chunked->IsChunkPresent(2));
    EXPECT_EQ(Contents(*clone), Contents(*source));

    const std::vector<uint8_t> before = Contents(*source);
    const uint8_t changed[3] = {1, 2, 3};
    // One write hits a chunk that was copied and the other a chunk that was absent. The first
    // would expose chunk memory shared with the source, the second a shared table.
    clone->WriteAt(2 * kChunk + 10, 3, changed);
    clone->WriteAt(0, 3, changed);
    EXPECT_EQ(Contents(*source), before);
    EXPECT_FALSE(source->IsChunkPresent(0));
    clone->Release();
    source->Release();
}

TEST(ChunkedFileData, RefusesOverflowingOrUnreachablePositionsAndAZeroChunkSize)
{
    // The numbers follow from the calls below. UINT64_MAX - 1 plus 4 would wrap around to 2, and
    // position 2^60 with chunks of 8192 bytes needs 2^60 / 8192 + 1 = 140737488355329 slots.
    test::ExpectedLogRecords expected({"Memory file write at 18446744073709551614 of 4 bytes ends past the largest position",
                                       "Memory file chunk table of 140737488355329 slots is too large",
                                       "Memory file chunk size 0 is refused; 8192 is used"});
    test::LogCapture log;
    ChunkedFileData* data = NewChunked();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(data->WriteAt(UINT64_MAX - 1, 4, bytes), 0u);
    EXPECT_EQ(data->GetSize(), 0u);
    EXPECT_TRUE(log.Contains("ends past the largest position"));

    log.Clear();
    EXPECT_EQ(data->WriteAt(uint64_t(1) << 60, 4, bytes), 0u) << "a table for this position would not fit memory";
    // SetSize has no result to test, so the refusal is seen in the unchanged size of 0 and in the
    // log.
    data->SetSize(uint64_t(1) << 60);
    EXPECT_EQ(data->GetSize(), 0u);
    EXPECT_TRUE(log.Contains("chunk table"));
    EXPECT_EQ(data->WriteAt(3, 4, bytes), 4u) << "the data stays usable";
    data->Release();

    // A chunk size of 0 falls back to the default instead of failing, so the object has to work
    // normally afterwards.
    ChunkedFileData* zero = MORIX_NEW(ChunkedFileData, kMemFile, kMemFile, 0);
    EXPECT_EQ(zero->GetChunkSize(), kChunk);
    EXPECT_TRUE(log.Contains("chunk size 0 is refused"));
    EXPECT_EQ(zero->WriteAt(10, 4, bytes), 4u);
    zero->Release();
}

// The ranges are disjoint in bytes but not in chunks. Thread 1 starts at 24593, which is 17 bytes
// into chunk 3, where thread 0 writes its last 17 bytes. Threads may therefore need the same
// absent chunk at once, or grow the table while another one writes.
TEST(ChunkedFileData, ThreadsWritingDisjointRangesAllLand)
{
    ChunkedFileData* data = NewChunked();
    constexpr int kThreads = 4;
    constexpr uint64_t kSpan = 3 * kChunk + 17; // spans never align with chunks
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([data, t] {
            const std::vector<uint8_t> bytes = Pattern(kSpan, static_cast<uint8_t>(t * 31));
            for (uint64_t done = 0; done < kSpan; done += 1000)
            {
                // The last piece is shorter: 24593 bytes make 24 pieces of 1000 and one of 593.
                const uint64_t n = std::min<uint64_t>(1000, kSpan - done);
                data->WriteAt(t * kSpan + done, n, bytes.data() + done);
            }
        });
    }
    // Joining has to come before the comparison and before Release, since the threads use the data
    // through a plain pointer without a reference of their own.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<uint8_t> model;
    for (int t = 0; t < kThreads; ++t)
        WriteInto(model, t * kSpan, Pattern(kSpan, static_cast<uint8_t>(t * 31)));
    EXPECT_EQ(Contents(*data), model);
    data->Release();
}

struct BorrowedWriteCase
{
    uint64_t position;
    uint64_t size;
    // The part that fits into the 100 lent bytes: 20 bytes at 90 give 10, and a start at 100 or
    // later gives 0.
    uint64_t expected;
};

TEST(BufferFileData, BorrowedBufferIsWrittenInPlaceAndCutAtItsCapacity)
{
    const BorrowedWriteCase cases[] = {
        // clang-format off
        {90, 20, 10}, {100, 1, 0}, {150, 5, 0}, {0, 100, 100}, {40, 10, 10}, {99, 1, 1}, {10, 0, 0},
        // clang-format on
    };
    for (const BorrowedWriteCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "write at " << c.position << " of " << c.size);
        // One guard byte past the lent memory shows a write that went too far.
        std::vector<uint8_t> caller(101, 0x11);
        uint8_t* const lent = caller.data();
        BufferFileData* data = MORIX_NEW(BufferFileData, kMemFile, kMemFile, lent, 100, false);
        EXPECT_TRUE(data->IsBorrowed());
        const std::vector<uint8_t> bytes = Pattern(c.size, 6);
        EXPECT_EQ(data->WriteAt(c.position, c.size, bytes.data()), c.expected);
        // A borrowed buffer counts as full from the start, so its size is 100 before and after the
        // write, even when nothing was written.
        EXPECT_EQ(data->GetSize(), 100u);
        void* locked = nullptr;
        data->Lock(&locked);
        EXPECT_EQ(locked, lent) << "the caller's memory is used in place";
        data->Unlock(locked);
        data->Release(); // must neither free nor touch the caller's memory
        // The caller's bytes are compared after Release so that a change made during destruction
        // is seen as well. Index 100 is the guard byte.
        for (uint64_t i = 0; i < 101; ++i)
        {
            const bool written = i >= c.position && i < c.position + c.expected;
            ASSERT_EQ(caller[i], written ? bytes[i - c.position] : 0x11) << "byte " << i;
        }
    }
}

// SetSize and WriteAt treat a borrowed buffer differently: a write is cut at its end, while a
// larger size makes the data copy the bytes and let go of the caller's memory. From then on writes
// can grow the data.
TEST(BufferFileData, SetSizePastABorrowedBufferMovesTheBytesIntoOwnedMemory)
{
    std::vector<uint8_t> caller = Pattern(100, 3);
    const std::vector<uint8_t> original = caller;
    BufferFileData* data = MORIX_NEW(BufferFileData, kMemFile, kMemFile, caller.data(), 100, false);
    data->SetSize(150);
    EXPECT_FALSE(data->IsBorrowed());
    EXPECT_EQ(data->GetCapacity(), 150u);
    std::vector<uint8_t> model = original;
    model.resize(150, 0);
    EXPECT_EQ(Contents(*data), model);

    const std::vector<uint8_t> more = Pattern(500, 9);
    EXPECT_EQ(data->WriteAt(0, more.size(), more.data()), 500u) << "owned memory grows freely";
    EXPECT_EQ(data->GetSize(), 500u);
    EXPECT_EQ(Contents(*data), more);
    // Neither the move nor the 500-byte write may reach the caller's memory.
    EXPECT_EQ(caller, original);
    data->Release();
}

TEST(BufferFileData, OwnedBufferGrowsByDoublingAndZeroesGaps)
{
    BufferFileData* data = NewOwnedBuffer(10);
    EXPECT_EQ(data->GetSize(), 0u) << "reserving leaves the size 0";
    EXPECT_EQ(data->GetCapacity(), 10u);
    struct Step
    {
        uint64_t position;
        uint64_t size;
        uint64_t capacity;
    };
    // When the room runs out, the new capacity is the larger of twice the old one and the end of
    // the write. An end of 16 turns 10 into 20, an end of 25 turns 20 into 40, and an end of 101
    // exceeds 80 and is taken exactly.
    const Step steps[] = {{0, 4, 10}, {12, 4, 20}, {0, 25, 40}, {100, 1, 101}};
    std::vector<uint8_t> model;
    for (const Step& step : steps)
    {
        const std::vector<uint8_t> bytes = Pattern(step.size, static_cast<uint8_t>(step.position + 1));
        EXPECT_EQ(data->WriteAt(step.position, step.size, bytes.data()), step.size);
        WriteInto(model, step.position, bytes);
        EXPECT_EQ(data->GetCapacity(), step.capacity) << "after the write at " << step.position;
        EXPECT_EQ(Contents(*data), model);
    }
    data->SetSize(10);
    EXPECT_EQ(data->GetCapacity(), 101u) << "shrinking keeps the capacity";
    data->Release();
}

TEST(BufferFileData, TakesOwnershipOfAGivenBufferAndIgnoresAPointerWithoutSize)
{
    // The data will free this buffer itself, so it has to come from the allocator and not from the
    // stack or a vector.
    uint8_t* owned = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemFile, 64, 1));
    std::memset(owned, 0x42, 64);
    BufferFileData* data = MORIX_NEW(BufferFileData, kMemFile, kMemFile, owned, 64, true);
    EXPECT_FALSE(data->IsBorrowed());
    EXPECT_EQ(Contents(*data), std::vector<uint8_t>(64, 0x42));
    const std::vector<uint8_t> more = Pattern(200, 1);
    EXPECT_EQ(data->WriteAt(64, more.size(), more.data()), 200u);
    // The write ends at 264, which is more than twice 64, so the capacity becomes exactly 264.
    EXPECT_EQ(data->GetCapacity(), 264u);
    data->Release(); // frees the grown buffer; a leak or double free shows under the sanitizer

    uint8_t ignored[4] = {1, 2, 3, 4};
    // A size of 0 makes the pointer meaningless: the data starts empty and unborrowed, and the
    // write below grows owned memory instead of being cut to nothing.
    BufferFileData* empty = MORIX_NEW(BufferFileData, kMemFile, kMemFile, ignored, 0, false);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_FALSE(empty->IsBorrowed());
    void* bytes = ignored;
    empty->Lock(&bytes);
    EXPECT_EQ(bytes, nullptr);
    empty->Unlock(bytes);
    EXPECT_EQ(empty->WriteAt(2, 2, ignored), 2u);
    EXPECT_EQ(Contents(*empty), (std::vector<uint8_t>{0, 0, 1, 2}));
    empty->Release();
}

TEST(BufferFileData, CloneOfABorrowedBufferOwnsAnIndependentCopy)
{
    std::vector<uint8_t> caller = Pattern(40, 2);
    const std::vector<uint8_t> original = caller;
    BufferFileData* data = MORIX_NEW(BufferFileData, kMemFile, kMemFile, caller.data(), 40, false);
    MemoryFileData* clone = data->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRefCount(), 1);
    EXPECT_EQ(clone->GetMemoryLabel(), kMemFile);
    EXPECT_FALSE(static_cast<BufferFileData*>(clone)->IsBorrowed());
    EXPECT_EQ(Contents(*clone), original);
    const std::vector<uint8_t> more = Pattern(100, 7);
    // A clone that still borrowed the 40 bytes would stop at 40 here and change the caller's
    // memory.
    EXPECT_EQ(clone->WriteAt(0, more.size(), more.data()), 100u);
    EXPECT_EQ(caller, original);
    EXPECT_EQ(Contents(*data), original);
    clone->Release();
    data->Release();
}

TEST(MemoryFileData, TheLastReleaseDestroysTheData)
{
    // Owned memory of the data is freed only on the last release; the sanitizer's leak
    // check and use-after-free check catch either mistake.
    BufferFileData* data = NewOwnedBuffer(32);
    data->AddRef();
    EXPECT_EQ(data->GetRefCount(), 2);
    data->Release();
    EXPECT_EQ(data->GetRefCount(), 1);
    const uint8_t byte = 7;
    // The write after the first Release shows that the data is still usable while one reference
    // remains.
    EXPECT_EQ(data->WriteAt(0, 1, &byte), 1u);
    data->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
