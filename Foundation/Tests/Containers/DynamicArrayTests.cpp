/*
 * Checks a growable array against std::vector as the reference, along with what the reference
 * lacks: a memory label, an exact 32-byte layout and the ability to wrap storage it does not own.
 * Most tests build an array with push_back, apply one operation, then compare the elements, the
 * capacity and often the data pointer. Ownership is checked through LiveAllocationCount, read
 * before and after an operation, so the order of those reads and the scopes around the arrays
 * matter. Element lifetimes are checked with a type that counts its live instances and notices
 * when it has been moved bitwise.
 */
#include "Foundation/Containers/DynamicArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LiveAllocationCount;

// Copies through begin() and end(), so a comparison covers exactly size() elements and ignores
// spare capacity.
template<class T>
std::vector<T> Elements(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Built by push_back, so the capacity is the next power of two: 4 elements leave it at 4, 5 at 8
// and 10 at 16. Several tests depend on these capacities.
dynamic_array<int> Iota(size_t count, int first = 0)
{
    dynamic_array<int> array;
    for (size_t i = 0; i < count; ++i)
        array.push_back(first + static_cast<int>(i));
    return array;
}

std::vector<int> IotaVector(size_t count, int first = 0)
{
    std::vector<int> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

// An element that is not trivially relocatable: it points at itself, and every operation
// checks that it still sits where it was constructed. Live instances are counted.
struct SelfPointing
{
    // Up in each constructor, down in the destructor. Both counters are static and shared by all
    // instances, so a test has to reset them before use.
    static int s_Live;
    // Counts the checks that found an element at an address other than the one it was constructed
    // at.
    static int s_Misplaced;

    SelfPointing() : SelfPointing(0) {}
    // Not explicit, so plain integers convert, which the array of three extras in the lifetime
    // test uses.
    SelfPointing(int v) : self(this), value(v) { ++s_Live; }
    SelfPointing(const SelfPointing& other) : self(this), value(other.Checked()) { ++s_Live; }
    // Points at the new address instead of copying the other's pointer. The source stays a live
    // object and still needs its own destruction, or s_Live ends too high.
    SelfPointing(SelfPointing&& other) noexcept : self(this), value(other.Checked()) { ++s_Live; }
    // Assignment changes only the value, since the target keeps its address. Checking both sides
    // also exposes an assignment into storage where nothing was constructed.
    SelfPointing& operator=(const SelfPointing& other)
    {
        Checked();
        value = other.Checked();
        return *this;
    }
    ~SelfPointing()
    {
        Checked();
        --s_Live;
    }
    // Compares the stored address with the current one. It counts a mismatch rather than failing
    // at once, so it can run inside constructors and the destructor.
    int Checked() const
    {
        if (self != this)
            ++s_Misplaced;
        return value;
    }

    SelfPointing* self;
    int value;
};
int SelfPointing::s_Live = 0;
int SelfPointing::s_Misplaced = 0;

// 24 bytes of doubles padded to 64, an alignment above what ordinary allocation guarantees.
struct alignas(64) WideAligned
{
    double values[3];
};

// Reads the raw fourth word of the array object, including the ownership flag in its top bit that
// capacity() leaves out.
uint64_t CapacityWord(const void* array)
{
    uint64_t words[4];
    std::memcpy(words, array, sizeof(words));
    return words[3];
}

TEST(DynamicArray, LayoutIsDataLabelSizeAndCapacityWord)
{
    // The object's size does not depend on the element type, not even on one with 64-byte
    // alignment.
    static_assert(sizeof(dynamic_array<int>) == 32);
    static_assert(sizeof(dynamic_array<WideAligned>) == 32);
    dynamic_array<int> array(kMemTest);
    array.push_back(7);
    array.push_back(8);
    array.push_back(9);

    uint64_t words[4];
    std::memcpy(words, &array, sizeof(words));
    EXPECT_EQ(words[0], reinterpret_cast<uintptr_t>(array.data()));
    // Only the low 32 bits of the second word hold the label, so the upper half is masked off
    // before comparing.
    EXPECT_EQ(static_cast<int32_t>(words[1] & 0xFFFFFFFFu), kMemTest);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(words[3], 4u);
    EXPECT_EQ(dynamic_array<float>().GetLabel(), kMemDynamicArray);
}

TEST(DynamicArray, PushBackGrowsCapacityByDoublingFromOne)
{
    dynamic_array<int> array;
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.capacity(), 0u);
    std::vector<size_t> capacities;
    for (int i = 0; i < 17; ++i)
    {
        array.push_back(i);
        capacities.push_back(array.capacity());
    }
    // A push into a full array doubles the capacity, and the first push makes it 1. The 17th
    // element is the one that turns 16 into 32.
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32}));
    EXPECT_EQ(Elements(array), IotaVector(17));
}

TEST(DynamicArray, ElementStorageHasTheElementAlignment)
{
    dynamic_array<WideAligned> wide;
    dynamic_array<uint8_t> bytes;
    for (int i = 0; i < 20; ++i)
    {
        wide.push_back(WideAligned{{double(i), 0, 0}});
        bytes.push_back(static_cast<uint8_t>(i));
        // Checked after each push because growth moves the block, and every new block has to keep
        // the alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.data()) % 64, 0u);
    }
    EXPECT_EQ(wide[19].values[0], 19.0);
    EXPECT_EQ(bytes[19], 19);
}

TEST(DynamicArray, WrappedOutsideStorageSetsBit63AndGrowsIntoOwnedCopy)
{
    int outside[5] = {1, 2, 3, 4, 5};
    dynamic_array<int> array(kMemTest);
    array.WrapOutsideStorage(outside, 5);
    EXPECT_EQ(array.data(), outside);
    EXPECT_EQ(array.size(), 5u);
    EXPECT_EQ(array.capacity(), 5u);
    EXPECT_TRUE(array.HasOutsideStorage());
    // Bit 63 marks storage the array does not own, and the remaining bits hold the capacity, here
    // 5.
    EXPECT_EQ(CapacityWord(&array), (uint64_t(1) << 63) | 5u);

    array[0] = 10; // outside storage is written in place
    EXPECT_EQ(outside[0], 10);

    const int64_t before = LiveAllocationCount();
    array.push_back(6);
    // Exactly one more live block: the array allocates its own and leaves the outside one alone.
    EXPECT_EQ(LiveAllocationCount() - before, 1);
    EXPECT_NE(array.data(), outside);
    // Doubling applies to wrapped storage as well, so 5 becomes 10.
    EXPECT_EQ(array.capacity(), 10u);
    EXPECT_FALSE(array.HasOutsideStorage());
    EXPECT_EQ(CapacityWord(&array), 10u);
    EXPECT_EQ(Elements(array), (std::vector<int>{10, 2, 3, 4, 5, 6}));
    // The outside array keeps its five values, with the earlier 10 in place, because the push
    // wrote only to the new block.
    EXPECT_EQ(std::vector<int>(outside, outside + 5), (std::vector<int>{10, 2, 3, 4, 5}));
}

// The outside block comes from the memory system, as a script-side array's would: freeing
// it behind the owner's back shows in the live count and, on the later read, to
// AddressSanitizer; reallocating it moves the data away from it.
TEST(DynamicArray, OutsideStorageIsNeverFreedOrReallocated)
{
    struct Case
    {
        const char* name;
        std::function<void(dynamic_array<int>&)> operation;
        size_t size;
    };
    // Each operation is listed with the size it should leave. The last one moves the array into a
    // local that dies at once, so the wrapped storage passes through a destructor as well.
    const Case cases[] = {
        {"ReleaseStorage", [](dynamic_array<int>& a) { a.ReleaseStorage(); }, 0},
        {"clear", [](dynamic_array<int>& a) { a.clear(); }, 0},
        {"resize smaller", [](dynamic_array<int>& a) { a.resize(2); }, 2},
        {"shrink_to_fit",
         [](dynamic_array<int>& a) {
             a.resize(2);
             a.shrink_to_fit();
         },
         2},
        {"erase", [](dynamic_array<int>& a) { a.erase(a.begin()); }, 3},
        {"reserve within", [](dynamic_array<int>& a) { a.reserve(3); }, 4},
        {"SetLabel", [](dynamic_array<int>& a) { a.SetLabel(kMemDefault); }, 4},
        {"destroy", [](dynamic_array<int>& a) { dynamic_array<int> gone(std::move(a)); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int* outside = static_cast<int*>(MORIX_MALLOC_ALIGNED(kMemTest, 4 * sizeof(int), alignof(int)));
        ASSERT_NE(outside, nullptr);
        for (int i = 0; i < 4; ++i)
            outside[i] = i + 1;
        // Read after the outside block was allocated, so a wrongful free would lower the count by
        // one.
        const int64_t before = LiveAllocationCount();
        {
            // The inner scope destroys the array before the count is read again, so its destructor
            // is covered too.
            dynamic_array<int> array;
            array.WrapOutsideStorage(outside, 4);
            c.operation(array);
            EXPECT_EQ(array.size(), c.size);
            // An operation may leave the array without storage, but if it still has a pointer,
            // that has to be the outside block and not a private copy.
            if (array.data() != nullptr)
            {
                EXPECT_EQ(array.data(), outside);
            }
        }
        EXPECT_EQ(LiveAllocationCount(), before);
        // Touches the whole block after the array is gone. The sum is only required to be
        // positive, because erase shifts values within the outside storage.
        int sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += outside[i];
        EXPECT_GT(sum, 0);
        // The test still owns the block and frees it with the label it was allocated under.
        MORIX_FREE(kMemTest, outside);
    }
}

TEST(DynamicArray, ResizeGrowsExactlyOrByDoublingAndZeroFillsNewElements)
{
    struct Case
    {
        size_t capacity;
        size_t n;
        bool exact;
        size_t expectedCapacity;
    };
    // When growth is needed, the capacity becomes the larger of n and twice the old one, unless
    // exact is set. From 4, asking for 5 gives 8 and asking for 9 gives 9, while an exact 5 gives
    // 5. Requests within the capacity leave it as it is.
    const Case cases[] = {
        {0, 5, false, 5}, // 5 is at least twice 0
        {4, 5, false, 8}, {4, 7, false, 8}, {4, 8, false, 8}, {4, 9, false, 9}, {4, 5, true, 5}, {4, 3, false, 4}, {4, 4, true, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.capacity << " -> " << c.n << (c.exact ? " exact" : ""));
        dynamic_array<int> array;
        array.reserve(c.capacity);
        // Leave stale values in the storage that resize must not expose.
        for (size_t i = 0; i < c.capacity; ++i)
            array.push_back(-1);
        // Drops the elements but keeps the block, so the following resize reuses memory that still
        // holds -1.
        array.resize(0);
        array.resize(c.n, c.exact);
        EXPECT_EQ(array.capacity(), c.expectedCapacity);
        EXPECT_EQ(Elements(array), std::vector<int>(c.n, 0));
    }
}

TEST(DynamicArray, ReserveSetsExactCapacityOnlyWhenGrowing)
{
    dynamic_array<int> array = Iota(3);
    // reserve takes the number as given: 13, not the 16 that doubling would reach. The smaller
    // request that follows does nothing.
    array.reserve(13);
    EXPECT_EQ(array.capacity(), 13u);
    array.reserve(5);
    EXPECT_EQ(array.capacity(), 13u);
    EXPECT_EQ(Elements(array), IotaVector(3));
}

TEST(DynamicArray, InsertRangeGrowsToTheLargerOfNeededAndDoubleAndShiftsTheTail)
{
    struct Case
    {
        size_t position;
        size_t count;
        size_t expectedCapacity;
    };
    // Size 4 in capacity 4.
    const Case cases[] = {{0, 1, 8}, {2, 3, 8}, {4, 4, 8}, {1, 10, 14}, {4, 0, 4}};
    // The new capacity is the larger of the size needed and twice the old one: 4 + 3 fits in 8,
    // while 4 + 10 needs 14. An empty range at the end causes no growth.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.position << " insert " << c.count);
        dynamic_array<int> array = Iota(4);
        ASSERT_EQ(array.capacity(), 4u);
        const std::vector<int> range = IotaVector(c.count, 100);
        const auto where = array.insert(array.begin() + c.position, range.data(), range.data() + range.size());
        // The returned iterator has to point into the current block. The one passed in was taken
        // before the call and is stale once the array has reallocated.
        EXPECT_EQ(where, array.begin() + c.position);
        EXPECT_EQ(array.capacity(), c.expectedCapacity);
        std::vector<int> expected = IotaVector(4);
        expected.insert(expected.begin() + c.position, range.begin(), range.end());
        EXPECT_EQ(Elements(array), expected);
    }
}

TEST(DynamicArray, InsertAndAppendOfItsOwnElementsWorkAcrossReallocation)
{
    dynamic_array<int> array = Iota(4);
    // The array is full, so inserting four elements reallocates while the source range lies in the
    // old block. That block has to stay readable until the range has been copied.
    array.insert(array.begin() + 1, array.begin(), array.end());
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 0, 1, 2, 3, 1, 2, 3}));

    dynamic_array<int> appended = Iota(4);
    appended.append(appended.begin() + 1, appended.end());
    EXPECT_EQ(Elements(appended), (std::vector<int>{0, 1, 2, 3, 1, 2, 3}));

    dynamic_array<int> assigned = Iota(6);
    // Six elements sit in a capacity of 8, so assign needs no new block. Source and destination
    // overlap in place, and the elements must not be dropped before they are copied.
    assigned.assign(assigned.begin() + 2, assigned.end());
    EXPECT_EQ(Elements(assigned), (std::vector<int>{2, 3, 4, 5}));

    dynamic_array<String> strings;
    strings.push_back(String("a string that lives on the heap"));
    strings.push_back(strings[0]); // grows while copying its own element
    strings.push_back(strings[1]);
    // Three strings in a capacity of 4 become six, so this self-insert also reallocates, now with
    // elements that own memory.
    strings.insert(strings.begin(), strings.begin(), strings.end());
    ASSERT_EQ(strings.size(), 6u);
    for (const String& s : strings)
        EXPECT_TRUE(s == "a string that lives on the heap");
}

TEST(DynamicArray, EraseShiftsTheTailDown)
{
    struct Case
    {
        size_t first;
        size_t last;
    };
    // First element, a middle pair, last element, everything, and an empty range, which has to
    // change nothing.
    const Case cases[] = {{0, 1}, {3, 5}, {9, 10}, {0, 10}, {4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        dynamic_array<int> array = Iota(10);
        const auto next = array.erase(array.begin() + c.first, array.begin() + c.last);
        EXPECT_EQ(next, array.begin() + c.first);
        std::vector<int> expected = IotaVector(10);
        expected.erase(expected.begin() + c.first, expected.begin() + c.last);
        EXPECT_EQ(Elements(array), expected);
        // Ten pushes gave 16, and erasing does not give capacity back, not even when all elements
        // go.
        EXPECT_EQ(array.capacity(), 16u);
    }
}

TEST(DynamicArray, ShrinkToFitReallocatesOwnedStorageToTheSize)
{
    dynamic_array<int> array = Iota(5);
    ASSERT_EQ(array.capacity(), 8u);
    array.shrink_to_fit();
    EXPECT_EQ(array.capacity(), 5u);
    EXPECT_EQ(Elements(array), IotaVector(5));

    const int64_t before = LiveAllocationCount();
    array.clear();
    array.shrink_to_fit();
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.capacity(), 0u);
    // Shrinking an empty array frees the block entirely instead of keeping one of size zero.
    EXPECT_EQ(LiveAllocationCount() - before, -1);
}

TEST(DynamicArray, CopyIsExactlySizedOwnedAndTakesTheSourceLabel)
{
    dynamic_array<int> source(kMemTest);
    // The large reserve makes sure that a capacity of 5 in the copy comes from the size and not
    // from the source's capacity.
    source.reserve(40);
    for (int i = 0; i < 5; ++i)
        source.push_back(i);
    const dynamic_array<int> copy(source);
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(copy.GetLabel(), kMemTest);
    EXPECT_EQ(Elements(copy), IotaVector(5));
    EXPECT_NE(copy.data(), source.data());

    int outside[3] = {7, 8, 9};
    dynamic_array<int> wrapped;
    wrapped.WrapOutsideStorage(outside, 3);
    // Copying a wrapped array copies the elements into owned storage, so the copy does not depend
    // on the lifetime of the outside block.
    const dynamic_array<int> copyOfWrapped(wrapped);
    EXPECT_FALSE(copyOfWrapped.HasOutsideStorage());
    EXPECT_NE(copyOfWrapped.data(), outside);
    EXPECT_EQ(Elements(copyOfWrapped), (std::vector<int>{7, 8, 9}));

    dynamic_array<int> assigned(kMemDefault);
    assigned = source;
    // Copy assignment keeps the label of the array assigned to, unlike the copy constructor above,
    // which takes the source's.
    EXPECT_EQ(assigned.GetLabel(), kMemDefault);
    EXPECT_EQ(Elements(assigned), IotaVector(5));
}

TEST(DynamicArray, MoveHandsOverStorageOfTheSameLabelAndMovesElementsOtherwise)
{
    dynamic_array<int> source(kMemTest);
    source.append(IotaVector(6).data(), 6);
    const int* storage = source.data();
    const int64_t before = LiveAllocationCount();

    // Move construction takes over both the block and the label, so storage and label stay
    // matched. The source is left empty with a null pointer.
    dynamic_array<int> moved(std::move(source));
    EXPECT_EQ(moved.data(), storage);
    EXPECT_EQ(moved.GetLabel(), kMemTest);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.data(), nullptr);

    dynamic_array<int> sameLabel(kMemTest);
    sameLabel = std::move(moved);
    EXPECT_EQ(sameLabel.data(), storage);
    // Neither move between equal labels allocated or freed anything, as only the pointer changed
    // hands.
    EXPECT_EQ(LiveAllocationCount(), before);

    dynamic_array<int> otherLabel(kMemDefault);
    // The labels differ here, so the block cannot simply change hands. The elements move into a
    // new block under the receiver's label, and the source ends up empty.
    otherLabel = std::move(sameLabel);
    EXPECT_EQ(otherLabel.GetLabel(), kMemDefault);
    EXPECT_NE(otherLabel.data(), storage);
    EXPECT_EQ(Elements(otherLabel), IotaVector(6));
    EXPECT_TRUE(sameLabel.empty());

    // Outside storage is handed over as it is; the receiving array keeps its label.
    int outside[2] = {4, 5};
    dynamic_array<int> wrapped(kMemTest);
    wrapped.WrapOutsideStorage(outside, 2);
    dynamic_array<int> receiver(kMemDefault);
    receiver = std::move(wrapped);
    EXPECT_EQ(receiver.data(), outside);
    EXPECT_TRUE(receiver.HasOutsideStorage());
    EXPECT_EQ(receiver.GetLabel(), kMemDefault);
}

// A bitwise move of these elements would break their self pointer; a missing or doubled
// destruction shows in the live count.
TEST(DynamicArray, NonRelocatableElementsAreMovedByConstructionAndDestroyedOnce)
{
    // The counters are shared statics, so values left by an earlier run must not leak into this
    // one.
    SelfPointing::s_Live = 0;
    SelfPointing::s_Misplaced = 0;
    {
        dynamic_array<SelfPointing> array;
        for (int i = 0; i < 20; ++i)
            array.emplace_back(i);
        const SelfPointing extra[3] = {100, 101, 102};
        // Inserting near the front leaves a tail of 15, longer than the three new elements, so
        // part of that tail moves onto slots that already hold objects.
        array.insert(array.begin() + 5, extra, extra + 3);
        // With 23 elements, position 22 leaves a tail of one, shorter than the inserted range.
        // Some new elements then go into raw storage past the old end and have to be constructed,
        // not assigned.
        array.insert(array.begin() + 22, extra, extra + 3);
        array.erase(array.begin() + 1, array.begin() + 4);
        array.push_back(array[0]);
        array.resize(30);
        array.resize(25);
        // The steps from here to SetLabel change the capacity and then the label, while the 25
        // elements keep their values and order.
        array.shrink_to_fit();
        array.reserve(100);
        array.SetLabel(kMemTest);
        dynamic_array<SelfPointing> copy(array);
        dynamic_array<SelfPointing> moved(kMemDefault);
        // The copy took the label kMemTest from its source, so this assignment crosses labels and
        // has to move the elements singly instead of handing over the block.
        moved = std::move(copy);
        array.pop_back();

        // 24 in the array after pop_back, 25 in moved and the 3 extras make 52. Anything still
        // alive in the moved-from copy would raise the count.
        EXPECT_EQ(SelfPointing::s_Live, static_cast<int>(array.size() + moved.size() + 3));
        std::vector<int> values;
        for (const SelfPointing& element : array)
            values.push_back(element.Checked());
        std::vector<int> expected;
        for (int i = 0; i < 20; ++i)
            expected.push_back(i);
        expected.insert(expected.begin() + 5, {100, 101, 102});
        expected.insert(expected.begin() + 22, {100, 101, 102});
        expected.erase(expected.begin() + 1, expected.begin() + 4);
        expected.push_back(expected[0]);
        expected.resize(30, 0);
        // The model goes straight to 24, which covers both the resize to 25 and the final
        // pop_back.
        expected.resize(24);
        EXPECT_EQ(values, expected);
    }
    // Read after the scope has destroyed both arrays and the extras. A positive count means a
    // missed destruction, a negative one a double destruction.
    EXPECT_EQ(SelfPointing::s_Live, 0);
    EXPECT_EQ(SelfPointing::s_Misplaced, 0);
}

TEST(DynamicArray, StringElementsKeepTheirTextsAndFreeEveryBuffer)
{
    // Taken before any container exists and compared after the scope closes, so a string buffer
    // lost in any step between shows up.
    const int64_t before = LiveAllocationCount();
    {
        dynamic_array<String> strings(kMemTest);
        std::vector<std::string> expected;
        for (int i = 0; i < 40; ++i)
        {
            const std::string text = "string number " + std::to_string(i) + (i % 2 ? " with a longer tail" : "");
            strings.push_back(String(text.c_str()));
            expected.push_back(text);
        }
        const String inserted("inserted in the middle of the array");
        strings.insert(strings.begin() + 10, inserted);
        expected.insert(expected.begin() + 10, "inserted in the middle of the array");
        strings.erase(strings.begin(), strings.begin() + 5);
        expected.erase(expected.begin(), expected.begin() + 5);
        // 40 + 1 - 5 = 36 strings grow to 50 with empty ones. The cut to 30 then destroys the
        // added ones and six real texts.
        strings.resize(50);
        expected.resize(50);
        strings.resize(30);
        expected.resize(30);
        strings.shrink_to_fit();

        ASSERT_EQ(strings.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(std::string(strings[i].c_str(), strings[i].length()), expected[i]) << i;
        // Nine pushes grow the outer array several times, so inner arrays that own memory are
        // relocated as elements themselves.
        dynamic_array<dynamic_array<String>> nested;
        for (int i = 0; i < 9; ++i)
            nested.push_back(strings);
        EXPECT_TRUE(nested[8][3] == strings[3]);
    }
    EXPECT_EQ(LiveAllocationCount(), before);
}

TEST(DynamicArray, ReleaseStorageFreesOwnedBlockAndForgetsIt)
{
    dynamic_array<int> array = Iota(9);
    const int64_t before = LiveAllocationCount();
    array.ReleaseStorage();
    EXPECT_EQ(LiveAllocationCount() - before, -1);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    // A released array is not finished: the next push allocates a new block.
    array.push_back(3);
    EXPECT_EQ(Elements(array), (std::vector<int>{3}));
}

TEST(DynamicArray, BadPositionsAreLoggedAndLeaveTheArrayUnchanged)
{
    struct Case
    {
        const char* name;
        std::function<void(dynamic_array<int>&)> operation;
    };
    const int value = 5;
    // The arrays hold four elements, so begin() + 5 and begin() + 6 lie beyond the end. The end
    // itself is a valid place to insert but not to erase, and a reversed range is refused as well.
    const Case cases[] = {
        {"insert past end", [&](dynamic_array<int>& a) { a.insert(a.begin() + 5, value); }},
        {"erase at end", [](dynamic_array<int>& a) { a.erase(a.end()); }},
        {"erase reversed range", [](dynamic_array<int>& a) { a.erase(a.begin() + 2, a.begin() + 1); }},
        {"erase past end", [](dynamic_array<int>& a) { a.erase(a.begin() + 2, a.begin() + 6); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture per case, so a message logged by an earlier one cannot satisfy the check.
        test::LogCapture capture;
        dynamic_array<int> array = Iota(4);
        c.operation(array);
        EXPECT_EQ(Elements(array), IotaVector(4));
        EXPECT_TRUE(capture.Contains("outside the array"));
    }
    test::LogCapture capture;
    dynamic_array<int> empty;
    // Popping an empty array has to log and return. Lowering the size would wrap it round to a
    // huge number.
    empty.pop_back();
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(capture.Contains("pop_back"));
}

TEST(DynamicArray, ImpossibleCapacitiesAreRefusedWithAnError)
{
    test::LogCapture capture;
    dynamic_array<uint64_t> array;
    array.push_back(1);
    // 2^62 elements of 8 bytes are 2^65 bytes, which wraps to 0 in 64 bits. The limit has to be
    // checked before multiplying, or a tiny block would pass for a huge one.
    EXPECT_FALSE(array.reserve(size_t(1) << 62));
    EXPECT_EQ(array.capacity(), 1u);
    // This test takes no result from resize, so the refusal is checked through the unchanged size,
    // the surviving element and the log.
    array.resize(SIZE_MAX / 2);
    EXPECT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0], 1u);
    EXPECT_TRUE(capture.Contains("too large"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
