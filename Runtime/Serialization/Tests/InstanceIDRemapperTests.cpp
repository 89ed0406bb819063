/*
 * Checks the two-way mapping between instance IDs and file references (file index and path ID).
 * New references get even positive IDs counted up from the highest one, passing over IDs in use,
 * while a reserved range maps a whole file by arithmetic without stored entries. SetMapping enters
 * a pair directly and leaves the highest ID alone, which several tests use to put obstacles in the
 * counter's way. The last two tests join the mapping with registered objects to find which of a
 * file's objects are in memory, also while another thread changes them.
 */
#include "Runtime/Serialization/InstanceIDRemapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
::testing::AssertionResult Names(const InstanceIDRemapper& remapper, InstanceID instanceID, int32_t fileIndex, int64_t pathID)
{
    // Starts from values the tests do not expect, so a lookup that reports success without writing
    // the reference is noticed.
    FileObjectReference reference{7, 7};
    if (!remapper.InstanceIDToFileReference(instanceID, reference))
        return ::testing::AssertionFailure() << instanceID << " names nothing";
    if (reference.serializedFileIndex != fileIndex || reference.pathID != pathID)
        return ::testing::AssertionFailure() << instanceID << " names {" << reference.serializedFileIndex << ", " << reference.pathID
                                             << "}";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NamesNothing(const InstanceIDRemapper& remapper, InstanceID instanceID)
{
    // A failed lookup must itself reset the reference to file -1 and path 0; the sevens would show
    // that it was left untouched.
    FileObjectReference reference{7, 7};
    const bool found = remapper.InstanceIDToFileReference(instanceID, reference);
    if (found || reference.serializedFileIndex != -1 || reference.pathID != 0)
        return ::testing::AssertionFailure() << instanceID << " names {" << reference.serializedFileIndex << ", " << reference.pathID
                                             << "}";
    return ::testing::AssertionSuccess();
}

// A reference seen before gets its old ID back. The eight rows hold six different references, so
// the count ends at 6 and the highest ID at 6 * 2 = 12.
TEST(InstanceIDRemapper, HandsOutEvenIDsFromTwoAndMapsBothWays)
{
    InstanceIDRemapper remapper;
    struct Case
    {
        FileObjectReference reference;
        InstanceID expected;
    };
    // Signed path IDs and file indices other than -1 are ordinary keys.
    const Case cases[] = {
        {{0, 1}, 2},
        {{0, 2}, 4},
        {{0, 1}, 2},
        {{3, -5}, 6},
        {{-2, std::numeric_limits<int64_t>::max()}, 8},
        {{3, std::numeric_limits<int64_t>::min()}, 10},
        {{3, -5}, 6},
        {{1, 1}, 12},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(remapper.FileReferenceToInstanceID(c.reference), c.expected)
            << c.reference.serializedFileIndex << "/" << c.reference.pathID;
        EXPECT_TRUE(Names(remapper, c.expected, c.reference.serializedFileIndex, c.reference.pathID));
    }
    EXPECT_EQ(remapper.GetHighestInstanceID(), 12);
    EXPECT_EQ(remapper.GetMappingCount(), 6u);

    // File index -1 stands for no file: the answer is 0, and neither the count nor the highest ID
    // moves.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{-1, 5}), 0);
    EXPECT_EQ(remapper.GetMappingCount(), 6u);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 12);
    // The unknown IDs are zero, the next even ID not yet handed out, an odd one and two negative
    // ones.
    for (InstanceID unknown : {0, 14, 3, -2, std::numeric_limits<InstanceID>::min()})
        EXPECT_TRUE(NamesNothing(remapper, unknown));
}

TEST(InstanceIDRemapper, ReservedRangeAnswersByArithmeticAndIsNeverHandedOutAgain)
{
    InstanceIDRemapper remapper;
    remapper.FileReferenceToInstanceID(FileObjectReference{0, 1});
    remapper.FileReferenceToInstanceID(FileObjectReference{0, 2});
    ASSERT_EQ(remapper.GetHighestInstanceID(), 4);

    InstanceID start = -1;
    InstanceID end = -1;
    // The range starts one step after the highest ID, 4 + 2 = 6, and ends at 6 + 2 * 10 = 26. Path
    // ID 0 counts too, so it covers eleven objects.
    ASSERT_TRUE(remapper.ReserveRange(10, 3, start, end));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 26);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 26);
    EXPECT_TRUE(remapper.HasReservedRange());

    // Inside the range the path ID is (ID - start) / 2, here (16 - 6) / 2 = 5. IDs mapped before
    // the reservation keep their own entries, and the odd 17 names nothing although it lies
    // between the ends.
    EXPECT_TRUE(Names(remapper, 16, 3, 5));
    EXPECT_TRUE(Names(remapper, 6, 3, 0));
    EXPECT_TRUE(Names(remapper, 26, 3, 10));
    EXPECT_TRUE(Names(remapper, 2, 0, 1));
    EXPECT_TRUE(NamesNothing(remapper, 17));
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{3, 5}), 16);
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{3, 0}), 6);
    // Still the two mappings made at the start: answers from the range add no entries.
    EXPECT_EQ(remapper.GetMappingCount(), 2u);

    struct Case
    {
        InstanceID instanceID;
        bool inRange;
    };
    // Both ends belong to the range.
    const Case cases[] = {{4, false}, {5, false}, {6, true}, {16, true}, {26, true}, {27, false}, {28, false}};
    for (const Case& c : cases)
        EXPECT_EQ(remapper.IsInReservedRange(c.instanceID), c.inRange) << c.instanceID;

    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{4, 1}), 28);
    // A path ID of the range's file past the reserved span would be 6 + 2 * 11 = 28, the ID
    // just handed out; it gets an ID of its own instead.
    const InstanceID beyond = remapper.FileReferenceToInstanceID(FileObjectReference{3, 11});
    EXPECT_EQ(beyond, 30);
    EXPECT_TRUE(Names(remapper, 28, 4, 1));
    EXPECT_TRUE(Names(remapper, 30, 3, 11));

    // Clearing drops the arithmetic answers but not the stored mappings, and does not lower the
    // highest ID. Path 5 is therefore a new reference and gets 32, while path 11, which had its
    // own entry, keeps 30.
    remapper.ClearRange();
    EXPECT_FALSE(remapper.HasReservedRange());
    EXPECT_TRUE(NamesNothing(remapper, 16));
    EXPECT_FALSE(remapper.IsInReservedRange(16));
    EXPECT_EQ(remapper.GetHighestInstanceID(), 30);
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{3, 5}), 32);
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{3, 11}), 30);
}

TEST(InstanceIDRemapper, ReserveRangeRefusesSpansThatDoNotFitThePositiveIDs)
{
    // Eight rows below are refused but there are seven texts: the last two rows differ just in the
    // ID mapped ahead, which the message does not mention.
    test::ExpectedLogRecords expected({"Cannot reserve instance IDs for path IDs 0 to 1 of file 2 after instance ID 2147483644",
                                       "Cannot reserve instance IDs for path IDs 0 to 0 of file 2 after instance ID 2147483646",
                                       "Cannot reserve instance IDs for path IDs 0 to 2147483647 of file 2 after instance ID 0",
                                       "Cannot reserve instance IDs for path IDs 0 to 1099511627776 of file 2 after instance ID 0",
                                       "Cannot reserve instance IDs for path IDs 0 to -1 of file 2 after instance ID 0",
                                       "Cannot reserve instance IDs for path IDs 0 to 4 of file -1 after instance ID 0",
                                       "Cannot reserve instance IDs for path IDs 0 to 10 of file 2 after instance ID 0"});
    struct Case
    {
        InstanceID highest;
        int64_t highestPathID;
        int32_t fileIndex;
        bool reserved;
        // An ID mapped above the highest one before the reservation; 0 for none.
        InstanceID mappedAhead = 0;
    };
    constexpr InstanceID kMax = std::numeric_limits<InstanceID>::max();
    // A range must end at or below 2147483647. After kMax - 3 = 2147483644, path 0 takes
    // 2147483646 and fits, while path 1 would need 2147483648. From 0 the largest path ID that
    // fits is 1073741822, with an end of 2 + 2 * 1073741822 = 2147483646.
    const Case cases[] = {
        {0, 0, 2, true},
        {kMax - 3, 0, 2, true},
        {kMax - 3, 1, 2, false},
        {kMax - 1, 0, 2, false},
        {0, (int64_t(kMax) - 2) / 2, 2, true},
        {0, int64_t(kMax), 2, false},
        {0, int64_t(1) << 40, 2, false},
        {0, -1, 2, false},
        {0, 4, -1, false},
        {0, 10, 2, true, 24},
        {0, 10, 2, false, 22},
        {0, 10, 2, false, 2},
    };
    for (const Case& c : cases)
    {
        InstanceIDRemapper remapper;
        remapper.SetHighestInstanceID(c.highest);
        // With path IDs up to 10 the range would cover 2 to 22. An ID mapped at 24 lies behind it
        // and does no harm; one at 22 or 2 hits the last or first ID of the range, and the
        // reservation is refused.
        if (c.mappedAhead != 0)
            remapper.SetMapping(c.mappedAhead, FileObjectReference{7, 1});
        InstanceID start = -1;
        InstanceID end = -1;
        test::LogCapture log;
        // Asked before the reservation, because afterwards the highest ID has moved. The question
        // must give the same answer as ReserveRange and change nothing.
        EXPECT_EQ(remapper.CanReserveRange(c.highestPathID, c.fileIndex), c.reserved) << c.highestPathID;
        EXPECT_EQ(remapper.ReserveRange(c.highestPathID, c.fileIndex, start, end), c.reserved) << c.highestPathID << " " << c.mappedAhead;
        EXPECT_EQ(remapper.HasReservedRange(), c.reserved);
        if (c.reserved)
        {
            EXPECT_EQ(start, c.highest + 2);
            // Computed in 64 bits, since a wrong end near the top of the range could overflow
            // 32-bit arithmetic and hide the mistake.
            EXPECT_EQ(int64_t(end), int64_t(start) + 2 * c.highestPathID);
            EXPECT_EQ(remapper.GetHighestInstanceID(), end);
            EXPECT_TRUE(log.Records().empty());
        }
        else
        {
            // A refusal overwrites the -1 in both outputs with 0, so a caller does not go on with
            // stale bounds, and the highest ID stays where it was.
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, 0);
            EXPECT_EQ(remapper.GetHighestInstanceID(), c.highest);
            EXPECT_TRUE(log.Contains("Cannot reserve instance IDs"));
        }
    }
}

TEST(InstanceIDRemapper, RemoveFileOutputsItsIDsInPathOrderAndKeepsOtherFiles)
{
    InstanceIDRemapper remapper;
    // The IDs are deliberately not in path order, so output sorted by ID would be 4, 6, 8 and fail
    // the test.
    remapper.SetMapping(8, FileObjectReference{1, 1});
    remapper.SetMapping(4, FileObjectReference{1, 2});
    remapper.SetMapping(6, FileObjectReference{1, 3});
    remapper.SetMapping(2, FileObjectReference{0, 2});
    remapper.SetMapping(10, FileObjectReference{2, -4});
    // The largest path of file 0 and the smallest of file 2 are the closest neighbours of file 1
    // in reference order. Removing file 1 must stop short of both.
    remapper.SetMapping(12, FileObjectReference{0, std::numeric_limits<int64_t>::max()});
    remapper.SetMapping(14, FileObjectReference{2, std::numeric_limits<int64_t>::min()});

    dynamic_array<InstanceID> removed(kMemTempAlloc);
    // An entry present beforehand shows that RemoveFile appends to the array and does not clear
    // it.
    removed.push_back(-1);
    remapper.RemoveFile(1, removed);
    EXPECT_EQ(std::vector<InstanceID>(removed.begin(), removed.end()), (std::vector<InstanceID>{-1, 8, 4, 6}));
    for (InstanceID gone : {8, 4, 6})
        EXPECT_TRUE(NamesNothing(remapper, gone));
    EXPECT_TRUE(Names(remapper, 2, 0, 2));
    EXPECT_TRUE(Names(remapper, 10, 2, -4));
    EXPECT_TRUE(Names(remapper, 12, 0, std::numeric_limits<int64_t>::max()));
    EXPECT_TRUE(Names(remapper, 14, 2, std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(remapper.GetMappingCount(), 4u);

    removed.clear();
    remapper.RemoveFile(2, removed);
    // Path IDs are ordered as signed numbers: the minimum, mapped to 14, comes before -4, mapped
    // to 10.
    EXPECT_EQ(std::vector<InstanceID>(removed.begin(), removed.end()), (std::vector<InstanceID>{14, 10}));
    removed.clear();
    // A file without mappings, whether unknown or already removed, adds nothing to the output.
    remapper.RemoveFile(9, removed);
    remapper.RemoveFile(1, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(remapper.GetMappingCount(), 2u);

    // The file's objects are new references afterwards, taking the first free IDs.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{1, 1}), 4);
}

TEST(InstanceIDRemapper, SetMappingAndRemoveInstanceIDDropOlderMappingsOfBothSides)
{
    InstanceIDRemapper remapper;
    const FileObjectReference r{5, 100};
    const FileObjectReference r2{5, 200};
    remapper.SetMapping(2, r);
    remapper.SetMapping(10, r2);
    // Both sides of the new pair were taken: ID 10 by r2 and reference r by ID 2. Both old pairs
    // have to go, which leaves a single mapping; a leftover would make the two directions
    // disagree.
    EXPECT_EQ(remapper.SetMapping(10, r), 10);

    EXPECT_TRUE(Names(remapper, 10, 5, 100));
    EXPECT_EQ(remapper.FileReferenceToInstanceID(r), 10);
    EXPECT_TRUE(NamesNothing(remapper, 2));
    EXPECT_EQ(remapper.GetMappingCount(), 1u);

    // Removing an ID that has no mapping changes nothing.
    remapper.RemoveInstanceID(12);
    EXPECT_EQ(remapper.GetMappingCount(), 1u);
    remapper.RemoveInstanceID(10);
    EXPECT_TRUE(NamesNothing(remapper, 10));
    EXPECT_EQ(remapper.GetMappingCount(), 0u);
    // r2 lost its ID to r, and r lost it to the removal: both are new references now.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(r2), 2);
    // The highest ID is still 0, as SetMapping did not raise it, so counting began at 2 for r2 and
    // goes on with 4 here.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(r), 4);
}

TEST(InstanceIDRemapper, NewIDsPassOverIDsAlreadyMapped)
{
    InstanceIDRemapper remapper;
    remapper.SetMapping(2, FileObjectReference{0, 50});
    remapper.SetMapping(6, FileObjectReference{0, 60});
    // The counter starts at 2, which is mapped, and gives 4. The next call finds 6 mapped and
    // gives 8.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{1, 1}), 4);
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{1, 2}), 8);
    EXPECT_TRUE(Names(remapper, 2, 0, 50));
    EXPECT_TRUE(Names(remapper, 6, 0, 60));

    struct Case
    {
        InstanceID highest;
        InstanceID next;
    };
    // Each row depends on the IDs handed out by the rows before it. From 5 the even IDs 6 and 8
    // are taken, so 10 follows; from -40 the count begins at the first positive even ID and passes
    // 2 to 10 to reach 12; from 11 the just-used 12 is passed over for 14.
    const Case cases[] = {{5, 10}, {-40, 12}, {11, 14}, {100, 102}};
    int64_t path = 10;
    for (const Case& c : cases)
    {
        remapper.SetHighestInstanceID(c.highest);
        EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{1, path++}), c.next) << c.highest;
    }

    // A highest ID lowered below an active range does not hand out the range's IDs.
    InstanceID start = 0;
    InstanceID end = 0;
    ASSERT_TRUE(remapper.ReserveRange(1000000, 9, start, end));
    ASSERT_EQ(start, 104);
    remapper.SetHighestInstanceID(100);
    // From 100 the candidate 102 is mapped and 104 starts the range, so the search goes on behind
    // its end, 104 + 2 * 1000000 = 2000104, and gives 2000106. Handing out 104 would give one ID
    // two meanings.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{1, path++}), end + 2);
    EXPECT_TRUE(Names(remapper, start + 2 * 77, 9, 77));
}

TEST(InstanceIDRemapper, RunningOutOfPositiveIDsIsAnErrorNotAWrap)
{
    test::ExpectedLogRecords expected({"No instance ID is left for object 2 of file 0: every positive instance ID has been handed out"});
    InstanceIDRemapper remapper;
    // Leaves room for exactly one more even ID, 2147483646. The next step would pass the largest
    // 32-bit value, so the second new reference gets 0 and an error.
    remapper.SetHighestInstanceID(std::numeric_limits<InstanceID>::max() - 3);
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{0, 1}), std::numeric_limits<InstanceID>::max() - 1);
    test::LogCapture log;
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{0, 2}), 0);
    EXPECT_TRUE(log.Contains("No instance ID is left"));
    // A known reference is still answered when the IDs have run out, and the refused one has left
    // no mapping behind.
    EXPECT_EQ(remapper.FileReferenceToInstanceID(FileObjectReference{0, 1}), std::numeric_limits<InstanceID>::max() - 1);
    EXPECT_EQ(remapper.GetMappingCount(), 1u);
}

class InstanceIDRemapperLoadedTest : public ::testing::Test
{
protected:
    // Produces an object that counts as loaded under the given ID. The ID has to be set before
    // RegisterInstanceID, which receives nothing but the object. The tests delete what they make
    // with DeleteWithoutStore.
    static Object* MakeLoadedObject(InstanceID instanceID)
    {
        Object* object = ProduceObjectOfClass<Object>(kMemDefault, CreationMode::kRegister);
        object->SetInstanceIDForStore(instanceID);
        Object::RegisterInstanceID(object);
        return object;
    }
};

TEST_F(InstanceIDRemapperLoadedTest, CollectLoadedInstanceIDsAddsOnlyTheFilesObjectsInMemory)
{
    InstanceIDRemapper remapper;
    remapper.SetHighestInstanceID(5000);
    std::vector<InstanceID> fileIDs;
    for (int64_t path = 1; path <= 4; ++path)
        fileIDs.push_back(remapper.FileReferenceToInstanceID(FileObjectReference{6, path}));
    const InstanceID otherFileID = remapper.FileReferenceToInstanceID(FileObjectReference{7, 1});

    Object* first = MakeLoadedObject(fileIDs[0]);
    Object* third = MakeLoadedObject(fileIDs[2]);
    Object* other = MakeLoadedObject(otherFileID);
    // 5900 is registered as an object but has no mapping, so it must not appear for any file.
    Object* unmapped = MakeLoadedObject(5900);

    // The -9 shows that the call adds to the set and keeps what is in it.
    std::set<InstanceID> loaded{-9};
    remapper.CollectLoadedInstanceIDs(6, loaded);
    EXPECT_EQ(loaded, (std::set<InstanceID>{-9, fileIDs[0], fileIDs[2]}));

    // The mapping of the third object remains; it drops out of the result because the object is no
    // longer in memory.
    Object::DeleteWithoutStore(third);
    loaded.clear();
    remapper.CollectLoadedInstanceIDs(6, loaded);
    EXPECT_EQ(loaded, (std::set<InstanceID>{fileIDs[0]}));
    loaded.clear();
    remapper.CollectLoadedInstanceIDs(8, loaded);
    EXPECT_TRUE(loaded.empty());

    Object::DeleteWithoutStore(first);
    Object::DeleteWithoutStore(other);
    Object::DeleteWithoutStore(unmapped);
}

TEST_F(InstanceIDRemapperLoadedTest, CollectLoadedInstanceIDsReadsTheObjectMapWhileOtherThreadsWriteIt)
{
    constexpr int kObjects = 256;
    InstanceIDRemapper remapper;
    std::mutex storeMutex;
    remapper.SetHighestInstanceID(20000);
    std::vector<InstanceID> ids;
    // All mappings are made before the writer thread starts. From then on the writer reads ids but
    // does not touch the remapper; it changes just the registered objects.
    for (int64_t path = 0; path < kObjects; ++path)
        ids.push_back(remapper.FileReferenceToInstanceID(FileObjectReference{11, path}));

    // Even paths stay loaded throughout; odd paths come and go on the writer thread.
    std::vector<Object*> stable;
    for (int i = 0; i < kObjects; i += 2)
        stable.push_back(MakeLoadedObject(ids[i]));

    // No fatal assertion may stand between here and the join: returning with a joinable
    // std::thread ends the whole process.
    std::atomic<bool> stop{false};
    std::thread writer([&ids, &stop] {
        for (int round = 0; round < 200 && !stop.load(); ++round)
        {
            std::vector<Object*> made;
            for (int i = 1; i < kObjects; i += 2)
                made.push_back(MakeLoadedObject(ids[i]));
            // Each round deletes everything it made, so wherever the writer stops, no odd-path
            // object is left registered.
            for (Object* object : made)
                Object::DeleteWithoutStore(object);
        }
    });

    const std::set<InstanceID> fileSet(ids.begin(), ids.end());
    bool allStablePresent = true;
    bool onlyFileIDs = true;
    for (int round = 0; round < 200; ++round)
    {
        std::set<InstanceID> loaded;
        {
            std::lock_guard<std::mutex> lock(storeMutex);
            remapper.CollectLoadedInstanceIDs(11, loaded);
        }
        for (int i = 0; i < kObjects; i += 2)
            allStablePresent = allStablePresent && loaded.count(ids[i]) == 1;
        // Odd paths may or may not be present at this moment, so their presence is not checked,
        // just that every ID found belongs to the file.
        for (InstanceID id : loaded)
            onlyFileIDs = onlyFileIDs && fileSet.count(id) == 1;
    }
    stop.store(true);
    // The exact count below holds after the join alone: the odd paths are gone and the 128 even
    // ones remain.
    writer.join();
    EXPECT_TRUE(allStablePresent);
    EXPECT_TRUE(onlyFileIDs);

    std::set<InstanceID> loaded;
    remapper.CollectLoadedInstanceIDs(11, loaded);
    EXPECT_EQ(loaded.size(), stable.size());
    for (Object* object : stable)
        Object::DeleteWithoutStore(object);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
