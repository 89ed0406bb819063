/*
 * Sends allocations, frees and reallocations through a private memory system whose labels lead to
 * recording heaps, then asks those heaps who served or released each block. The fixture starts
 * with only a fallback heap, and each test calls SetUpAllocators at the moment routing should
 * begin, so a block can be made before or after that step. Call counters and failure switches on
 * the heaps show which entry points were used and what a refusal leaves behind. The tests at the
 * end use the global system and operator new instead.
 */
#include "Foundation/Memory/MemorySystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Tests/Fixtures/TestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Allocated during static initialisation, before main: the memory system must already work.
void* s_BlockFromStaticInitialisation = MORIX_MALLOC(kMemDefault, 100);

// A heap that counts what the memory system asks of it and can be told to fail.
class RecordingAllocator : public AllocatorBase
{
public:
    explicit RecordingAllocator(const char* name) : AllocatorBase(name), m_Heap(name) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        // Counted before the failure check, so a refused request still shows that the allocator
        // was asked. The overflow boundary test depends on this.
        ++allocateCalls;
        lastSize = size;
        lastAlignment = alignment;
        return failAllocations ? nullptr : m_Heap.Allocate(size, alignment);
    }
    void* AllocateZeroed(size_t size, size_t alignment) override
    {
        ++allocateZeroedCalls;
        // Takes the block from the heap directly and not through Allocate, so allocateCalls stays
        // put and a test can tell which of the two entry points was called.
        void* block = failAllocations ? nullptr : m_Heap.Allocate(size, alignment);
        return block != nullptr ? std::memset(block, 0, size) : nullptr;
    }
    void* Reallocate(void* block, size_t size, size_t alignment) override
    {
        ++reallocateCalls;
        // A refusal never reaches the heap, so the old block stays live with its contents, as a
        // caller of a failed reallocation may expect.
        return failAllocations ? nullptr : m_Heap.Reallocate(block, size, alignment);
    }
    void Deallocate(void* block) override
    {
        ++deallocateCalls;
        m_Heap.Deallocate(block);
    }
    bool Contains(const void* pointer) const override
    {
        ++containsCalls;
        return m_Heap.Contains(pointer);
    }
    size_t GetBlockSize(const void* block) const override { return m_Heap.GetBlockSize(block); }

    int allocateCalls = 0;
    int allocateZeroedCalls = 0;
    int reallocateCalls = 0;
    int deallocateCalls = 0;
    // Mutable because Contains is const. A test's own Contains calls are counted too, so a test
    // that checks this number must reset it just before the step it measures.
    mutable int containsCalls = 0;
    size_t lastSize = 0;
    size_t lastAlignment = 0;
    bool failAllocations = false;

private:
    test::TestHeap m_Heap;
};

// A private memory system with a small allocator set: "Default" and "String" share one
// heap, "Texture" has its own, and the temporary labels each have theirs.
class MemorySystemRouting : public testing::Test
{
protected:
    MemorySystemRouting()
        : fallback("TEST_FALLBACK")
        , defaultHeap("TEST_DEFAULT")
        , textureHeap("TEST_TEXTURE")
        , tempJob("TEST_TEMP_JOB")
        , tempOverflow("TEST_TEMP_OVERFLOW")
        , system(std::make_unique<MemorySystem>(&fallback))
    {
    }

    // Nothing is routed until this runs. A test that needs a block from the fallback heap
    // allocates it before the call.
    void SetUpAllocators(bool singleAllocatorMode = false)
    {
        // The order of listing matters: single allocator mode sends labels to the first listed
        // allocator, which the test of that mode expects to be defaultHeap.
        system->AddListedAllocator(&defaultHeap);
        system->AddListedAllocator(&textureHeap);
        system->AddListedAllocator(&tempJob);
        system->AddListedAllocator(&tempOverflow);
        // Gives each label a route first, so the calls below only replace the exceptions.
        // "TempAlloc" is not among them and keeps defaultHeap as its route, yet without a thread
        // stack it is served by tempOverflow.
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
            system->SetRoute(label, &defaultHeap);
        system->SetRoute(kMemTexture, &textureHeap);
        system->SetRoute(kMemTempJobAlloc, &tempJob);
        system->SetRoute(kMemTempBackgroundJobAlloc, &tempJob);
        system->SetRoute(kMemTempOverflow, &tempOverflow);
        system->SetRoute(kMemTempLabels, &tempOverflow);
        // The third argument is the label that GetThreadVariantLabel returns for "VertexData".
        system->SetRoute(kMemVertexData, &defaultHeap, kMemGeometry);
        system->SetSingleAllocatorMode(singleAllocatorMode);
        system->FinishSetUp();
    }

    test::TestHeap fallback;
    RecordingAllocator defaultHeap;
    RecordingAllocator textureHeap;
    RecordingAllocator tempJob;
    RecordingAllocator tempOverflow;
    // Declared last so that it is destroyed first: it holds pointers to the heaps above, which
    // must outlive it.
    std::unique_ptr<MemorySystem> system;
};

TEST_F(MemorySystemRouting, BeforeSetUpEveryLabelIsServedByTheFallbackHeap)
{
    // A mix of temporary and regular labels, all of which get routes of their own later, to show
    // that the label makes no difference yet.
    for (MemoryLabel label : {kMemTempAlloc, kMemDefault, kMemTexture, kMemString})
    {
        void* block = system->AllocateWithLabel(32, label, 16, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(fallback.Contains(block));
        system->FreeWithLabel(block, label);
        EXPECT_FALSE(fallback.Contains(block));
    }
    EXPECT_FALSE(system->IsInitialized());
    // Without set-up no variant is known, so the label comes back unchanged. After SetUpAllocators
    // the same call yields kMemGeometry.
    EXPECT_EQ(system->GetThreadVariantLabel(kMemVertexData), kMemVertexData);
}

TEST_F(MemorySystemRouting, AlignmentIsRoundedUpToMultiplesOfSixteen)
{
    SetUpAllocators();
    struct Case
    {
        size_t asked;
        size_t given;
    };
    // The allocator sees the rounded value: 17 becomes 32, while 64 and 4096 are multiples already
    // and pass through. Both 0 and 1 end at 16, the smallest alignment handed on.
    for (Case c : {Case{0, 16}, Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{32, 32}, Case{64, 64}, Case{4096, 4096}})
    {
        void* block = system->AllocateWithLabel(8, kMemDefault, c.asked, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(defaultHeap.lastAlignment, c.given) << "asked " << c.asked;
        // Checks the address as well as the argument, since a heap could be given the right
        // alignment and still not honour it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.given, 0u) << "asked " << c.asked;
        system->FreeWithLabel(block, kMemDefault);
    }
}

TEST_F(MemorySystemRouting, ZeroByteRequestsYieldDistinctBlocks)
{
    SetUpAllocators();
    void* a = system->AllocateWithLabel(0, kMemDefault, 16, __FILE__, __LINE__);
    void* b = system->AllocateWithLabel(0, kMemDefault, 16, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A size of 0 reaches the allocator as 1, which is what gives the two live blocks different
    // addresses.
    EXPECT_EQ(defaultHeap.lastSize, 1u);
    system->FreeWithLabel(a, kMemDefault);
    system->FreeWithLabel(b, kMemDefault);
}

TEST_F(MemorySystemRouting, OverflowBoundaryWithAlignmentSixteen)
{
    SetUpAllocators();
    test::LogCapture capture;

    // The last size that passes the test: it then fails in the allocator as out of memory.
    defaultHeap.failAllocations = true;
    EXPECT_EQ(system->AllocateWithLabel(UINT64_MAX - 65552, kMemDefault, 16, "file.cpp", 12), nullptr);
    // The count tells the two kinds of failure apart. It rises to 1 here because the heap was
    // asked and refused, and it is still 1 after the larger request, which was turned away
    // earlier.
    EXPECT_EQ(defaultHeap.allocateCalls, 1);
    EXPECT_FALSE(capture.Contains("Overflow in memory allocator."));
    EXPECT_TRUE(capture.Contains("Could not allocate memory: System out of memory!"));
    EXPECT_TRUE(capture.Contains("MemoryLabel: Default"));

    // One byte more is refused before any allocator is asked.
    capture.Clear();
    EXPECT_EQ(system->AllocateWithLabel(UINT64_MAX - 65551, kMemDefault, 16, "file.cpp", 12), nullptr);
    EXPECT_EQ(defaultHeap.allocateCalls, 1);
    ASSERT_TRUE(capture.Contains("Overflow in memory allocator."));
    // An ordinary request logs the overflow as an error. The next test shows the same condition
    // logged as a warning when the caller allows failure.
    EXPECT_EQ(capture.Records().front().type, kLogTypeError);
}

TEST_F(MemorySystemRouting, MayFailRequestsWarnOnOverflowAndSkipTheReport)
{
    SetUpAllocators();
    test::LogCapture capture;
    // SIZE_MAX leaves no room for any overhead, so it fails the overflow test. The option lowers
    // the log type but does not silence the message.
    EXPECT_EQ(system->AllocateWithLabelEx(SIZE_MAX, 16, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__), nullptr);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeWarning);

    capture.Clear();
    defaultHeap.failAllocations = true;
    EXPECT_EQ(system->AllocateWithLabelEx(64, 16, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__), nullptr);
    // An allocator's refusal is not logged at all under this option, so the null result is the
    // only sign the caller gets.
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(MemorySystemRouting, FreesUnderAnotherLabelOfTheSameHeapStillFree)
{
    SetUpAllocators();
    void* block = system->AllocateWithLabel(48, kMemDefault, 16, __FILE__, __LINE__);
    // "Default" and "String" share defaultHeap, so the label given to the free still leads to the
    // heap that owns the block.
    system->FreeWithLabel(block, kMemString);
    EXPECT_FALSE(defaultHeap.Contains(block));
    EXPECT_EQ(defaultHeap.deallocateCalls, 1);
}

TEST_F(MemorySystemRouting, FreesUnderTheWrongHeapAreFoundByTheOwnerSearch)
{
    SetUpAllocators();
    void* texture = system->AllocateWithLabel(48, kMemTexture, 16, __FILE__, __LINE__);
    ASSERT_TRUE(textureHeap.Contains(texture));
    // The route of "Default" leads to a heap that does not hold this block. The free has to find
    // the real owner, textureHeap, and hand the block to it.
    system->FreeWithLabel(texture, kMemDefault);
    EXPECT_EQ(textureHeap.deallocateCalls, 1);
    EXPECT_FALSE(textureHeap.Contains(texture));
    // The pointer is used only as an address from here on. No heap claims it, so the block was
    // really released and not just passed over.
    EXPECT_EQ(system->FindOwningAllocator(texture), nullptr);
}

TEST_F(MemorySystemRouting, TemporaryLabelsFreeStraightToTheirAllocatorWithoutOwnershipTest)
{
    SetUpAllocators();
    void* block = system->AllocateWithLabel(40, kMemTempJobAlloc, 16, __FILE__, __LINE__);
    ASSERT_TRUE(tempJob.Contains(block));
    // The assertion above called Contains itself, so the counter is cleared before the free under
    // test.
    tempJob.containsCalls = 0;
    system->FreeWithLabel(block, kMemTempJobAlloc);
    // Skipping the test keeps these frees cheap, but it also means that a temporary label must
    // match the allocator the block came from.
    EXPECT_EQ(tempJob.containsCalls, 0);
    EXPECT_EQ(tempJob.deallocateCalls, 1);
}

TEST_F(MemorySystemRouting, TempAllocWithoutAThreadStackIsServedAsTempOverflow)
{
    SetUpAllocators();
    void* block = system->AllocateWithLabel(64, kMemTempAlloc, 16, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    // The loop in SetUpAllocators routed "TempAlloc" to defaultHeap, so finding the block here
    // shows that the overflow route was taken in place of the label's own.
    EXPECT_TRUE(tempOverflow.Contains(block));
    // The free makes the same detour as the allocation, so callers may go on using kMemTempAlloc
    // for both.
    system->FreeWithLabel(block, kMemTempAlloc);
    EXPECT_FALSE(tempOverflow.Contains(block));
}

TEST_F(MemorySystemRouting, SingleAllocatorModeRoutesEveryNamedLabelToTheFirstListedAllocator)
{
    SetUpAllocators(true);
    // "Texture" and "TempJobAlloc" have other heaps as routes, and "TempAlloc" would normally end
    // in tempOverflow. The mode overrides all three, while "String" already leads to defaultHeap.
    for (MemoryLabel label : {kMemTexture, kMemTempJobAlloc, kMemTempAlloc, kMemString})
    {
        void* block = system->AllocateWithLabel(24, label, 16, __FILE__, __LINE__);
        EXPECT_TRUE(defaultHeap.Contains(block)) << GetMemoryLabelName(label);
        EXPECT_EQ(system->GetAllocator(label), &defaultHeap);
        system->FreeWithLabel(block, label);
    }
}

TEST_F(MemorySystemRouting, BlocksFromBeforeSetUpAreFreedThroughTheFallbackHeapAfterwards)
{
    // Made before routing begins, so the fallback heap owns it although "String" leads to
    // defaultHeap by the time it is freed.
    void* early = system->AllocateWithLabel(80, kMemString, 16, __FILE__, __LINE__);
    ASSERT_TRUE(fallback.Contains(early));
    SetUpAllocators();
    system->FreeWithLabel(early, kMemString);
    EXPECT_FALSE(fallback.Contains(early));
    // The block must not be handed to the label's new heap, which never allocated it.
    EXPECT_EQ(defaultHeap.deallocateCalls, 0);
}

TEST_F(MemorySystemRouting, ReallocationEdgeCases)
{
    SetUpAllocators();
    // Null allocates.
    char* block = static_cast<char*>(system->ReallocateWithLabelEx(nullptr, 10, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    // Ten bytes are nine letters and the terminator, so the string comparisons below can read the
    // block as it is.
    std::memcpy(block, "ninebytes", 10);
    // Growing keeps the contents.
    block = static_cast<char*>(system->ReallocateWithLabelEx(block, 4000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "ninebytes");
    // An overflowing size leaves the block untouched.
    EXPECT_EQ(system->ReallocateWithLabelEx(block, SIZE_MAX, 16, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__), nullptr);
    // The size is refused before the heap is asked to move anything, so the caller still owns the
    // old block and can go on using it.
    EXPECT_TRUE(defaultHeap.Contains(block));
    EXPECT_STREQ(block, "ninebytes");
    // Size 0 frees and yields null.
    EXPECT_EQ(system->ReallocateWithLabelEx(block, 0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_FALSE(defaultHeap.Contains(block));
    // Freeing null does nothing.
    system->FreeWithLabel(nullptr, kMemDefault);
}

TEST_F(MemorySystemRouting, ReallocatingABlockOfAnotherHeapMovesItUnderTheNewLabel)
{
    SetUpAllocators();
    char* block = static_cast<char*>(system->AllocateWithLabel(32, kMemTexture, 16, __FILE__, __LINE__));
    std::memcpy(block, "texels", 7);
    // The heap of "Default" cannot resize a block that textureHeap owns, so the contents go to a
    // new block in defaultHeap and the old one is released.
    char* moved = static_cast<char*>(system->ReallocateWithLabelEx(block, 64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(defaultHeap.Contains(moved));
    // Looks up the old address only. The memory behind it has been given back and must not be
    // read.
    EXPECT_FALSE(textureHeap.Contains(block));
    EXPECT_STREQ(moved, "texels");
    system->FreeWithLabel(moved, kMemDefault);
}

TEST_F(MemorySystemRouting, FailedReallocationKeepsTheOldBlock)
{
    SetUpAllocators();
    test::LogCapture capture;
    char* block = static_cast<char*>(system->AllocateWithLabel(32, kMemDefault, 16, __FILE__, __LINE__));
    std::memcpy(block, "kept", 5);
    // Switched on only after the first allocation, which has to succeed.
    defaultHeap.failAllocations = true;
    EXPECT_EQ(system->ReallocateWithLabelEx(block, 128, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    // Without kAllocateOptionMayFail a failed reallocation is reported just as a failed allocation
    // is.
    EXPECT_TRUE(capture.Contains("Could not allocate memory"));
    EXPECT_TRUE(defaultHeap.Contains(block));
    EXPECT_STREQ(block, "kept");
    defaultHeap.failAllocations = false;
    // The null result did not take ownership away, so the caller still has to free the old block.
    system->FreeWithLabel(block, kMemDefault);
}

TEST_F(MemorySystemRouting, TemporaryReallocationFallsBackToTempOverflow)
{
    SetUpAllocators();
    char* block = static_cast<char*>(system->AllocateWithLabel(32, kMemTempJobAlloc, 16, __FILE__, __LINE__));
    std::memcpy(block, "job data", 9);
    // The job heap now refuses to grow the block, but it can still release it, because Deallocate
    // ignores the switch.
    tempJob.failAllocations = true;
    char* moved =
        static_cast<char*>(system->ReallocateWithLabelEx(block, 256, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(tempOverflow.Contains(moved));
    // The move is complete: the contents were copied to the overflow heap before the old block
    // went back to tempJob.
    EXPECT_FALSE(tempJob.Contains(block));
    EXPECT_STREQ(moved, "job data");
    // Freed under the label of the heap that now holds it. Temporary labels skip the ownership
    // test, so kMemTempJobAlloc would send the block to the wrong heap.
    system->FreeWithLabel(moved, kMemTempOverflow);
}

TEST_F(MemorySystemRouting, CallocZeroFillsAndRefusesProductsThatOverflow)
{
    SetUpAllocators();
    test::LogCapture capture;
    unsigned char* block =
        static_cast<unsigned char*>(system->CallocWithLabel(10, 30, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    // 10 elements of 30 bytes make 300 bytes, and each one is checked.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0) << i;
    system->FreeWithLabel(block, kMemDefault);

    // The true product does not fit in size_t and would wrap to SIZE_MAX / 2 - 2, which the
    // overflow test on the final size would let through. The multiplication itself has to be
    // checked.
    EXPECT_EQ(system->CallocWithLabel(SIZE_MAX / 2, 3, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_TRUE(capture.Contains("Overflow in memory allocator."));
}

TEST_F(MemorySystemRouting, CallocAsksTheLabelsAllocatorForZeroedMemory)
{
    // The allocator, not the memory system, clears: one that has fresh zero pages need not.
    SetUpAllocators();
    struct Case
    {
        MemoryLabel label;
        RecordingAllocator* allocator;
    };
    // Covers a regular label, one with its own heap and a temporary one. Each allocator appears
    // once, so its zeroed count can be expected to be exactly 1.
    const Case cases[] = {{kMemDefault, &defaultHeap}, {kMemTexture, &textureHeap}, {kMemTempJobAlloc, &tempJob}};
    for (const Case& c : cases)
    {
        const int allocateCalls = c.allocator->allocateCalls;
        void* block = system->CallocWithLabel(4, 64, 16, c.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr) << c.label;
        EXPECT_EQ(c.allocator->allocateZeroedCalls, 1) << c.label;
        // An unchanged count shows that the request did not go through the plain Allocate with the
        // clearing done afterwards.
        EXPECT_EQ(c.allocator->allocateCalls, allocateCalls) << c.label;
        EXPECT_TRUE(c.allocator->Contains(block));
        system->FreeWithLabel(block, c.label);
    }

    // A refusal is reported as an ordinary allocation's is.
    test::LogCapture capture;
    defaultHeap.failAllocations = true;
    EXPECT_EQ(system->CallocWithLabel(4, 64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_TRUE(capture.Contains("Could not allocate memory"));
    defaultHeap.failAllocations = false;
}

TEST_F(MemorySystemRouting, ThreadVariantLabels)
{
    SetUpAllocators();
    EXPECT_EQ(system->GetThreadVariantLabel(kMemVertexData), kMemGeometry);
    // A label without a variant maps to itself, and so does 200, which lies beyond the fixed
    // table, so callers can pass any of these without checking first.
    EXPECT_EQ(system->GetThreadVariantLabel(kMemTexture), kMemTexture);
    EXPECT_EQ(system->GetThreadVariantLabel(200), 200);
}

TEST_F(MemorySystemRouting, CustomAllocatorsTakeLabelsFrom144AndReuseFreedSlots)
{
    SetUpAllocators();
    RecordingAllocator first("CUSTOM_A");
    RecordingAllocator second("CUSTOM_B");
    // Slots are handed out from the lowest: slot 0 gives label 144 and slot 1 gives 145.
    const MemoryLabel a = system->AddCustomAllocator(&first);
    const MemoryLabel b = system->AddCustomAllocator(&second);
    EXPECT_EQ(a, 144);
    EXPECT_EQ(b, 145);
    EXPECT_EQ(system->GetCustomAllocator(a), &first);
    EXPECT_STREQ(MemorySystem::GetLabelName(b), "Custom");

    void* block = system->AllocateWithLabel(100, b, 16, __FILE__, __LINE__);
    // A custom label is used like a fixed one for allocation and leads straight to the allocator
    // in its slot.
    EXPECT_TRUE(second.Contains(block));
    // A custom block freed under a regular label is found by the owner search.
    system->FreeWithLabel(block, kMemDefault);
    EXPECT_FALSE(second.Contains(block));

    EXPECT_EQ(system->RemoveCustomAllocator(a), &first);
    // The slot is empty now. Looking it up or removing it again yields null, so a second removal
    // does no harm.
    EXPECT_EQ(system->GetCustomAllocator(a), nullptr);
    EXPECT_EQ(system->RemoveCustomAllocator(a), nullptr);
    // Slot 1 is still taken, so getting the same label back shows that the gap at slot 0 is filled
    // before the table grows. An old label may therefore come to mean another allocator.
    EXPECT_EQ(system->AddCustomAllocator(&first), a);
    EXPECT_EQ(system->RemoveCustomAllocator(a), &first);
    EXPECT_EQ(system->RemoveCustomAllocator(b), &second);
}

TEST_F(MemorySystemRouting, CustomTableHoldsAtMost512Allocators)
{
    SetUpAllocators();
    test::LogCapture capture;
    // The same allocator may be added many times, and each call takes a slot of its own, so one
    // object is enough to fill the table.
    RecordingAllocator shared("CUSTOM_SHARED");
    std::vector<MemoryLabel> labels;
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        labels.push_back(system->AddCustomAllocator(&shared));
    // The last of 512 slots has index 511, which gives label 655.
    EXPECT_EQ(labels.back(), 144 + 511);
    EXPECT_TRUE(capture.Records().empty());
    // A full table yields -1 and logs a message, so the result must be checked before it is used
    // as a label.
    EXPECT_EQ(system->AddCustomAllocator(&shared), -1);
    EXPECT_FALSE(capture.Records().empty());
    // The shared allocator is a local that dies before the fixture's memory system, so its slots
    // are emptied first.
    for (MemoryLabel label : labels)
        EXPECT_EQ(system->RemoveCustomAllocator(label), &shared);
}

TEST(MemorySystemGlobal, WorksDuringStaticInitialisation)
{
    ASSERT_NE(s_BlockFromStaticInitialisation, nullptr);
    // An owner must be found even for a block that was made before main.
    EXPECT_NE(GetMemorySystem().FindOwningAllocator(s_BlockFromStaticInitialisation), nullptr);
}

TEST(MemorySystemGlobal, OperatorNewGoesThroughTheMemorySystem)
{
    // Large enough to miss the small-block allocator, so its heap counts it.
    char* block = new char[4096];
    AllocatorBase* owner = GetMemorySystem().FindOwningAllocator(block);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner, GetMemorySystem().GetAllocator(kMemNewDelete));
    // Read while the block is live, because only the fall after delete[] shows that it went back
    // to the same heap.
    const uint64_t usedWithBlock = owner->GetUsedBytes();
    delete[] block;
    EXPECT_LT(owner->GetUsedBytes(), usedWithBlock);

    // Zero-byte requests of every form yield distinct valid blocks.
    void* a = ::operator new(0);
    void* b = ::operator new[](0);
    void* c = ::operator new(0, std::nothrow);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // The blocks are all still live here. Comparing addresses after a free would prove nothing, as
    // a heap may hand the same one out again.
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    ::operator delete(a);
    ::operator delete[](b);
    ::operator delete(c, std::nothrow);
}

TEST(MemorySystemGlobal, OperatorNewOfAnImpossibleSizeYieldsNullWithoutThrowing)
{
    test::LogCapture capture;
    // Through a volatile so that the compiler does not refuse the size itself.
    volatile size_t impossible = SIZE_MAX - 8;
    // The size is so close to SIZE_MAX that the overflow test refuses it before any heap is asked,
    // and the nothrow form passes the null on.
    void* block = ::operator new(impossible, std::nothrow);
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(capture.Contains("Overflow in memory allocator."));
}

TEST(MemorySystemGlobal, OverAlignedNewHonoursTheAlignment)
{
    struct alignas(256) Wide
    {
        char bytes[256];
    };
    // An alignment of 256 exceeds what plain operator new promises, so since C++17 the compiler
    // calls the overload that takes an alignment, and delete picks the matching one.
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    delete wide;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
