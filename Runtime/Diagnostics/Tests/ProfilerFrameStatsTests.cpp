/*
 * Checks how ProfilerFrameStats becomes a flat run of int32 values and is read back.
 * MakeFilledStats supplies the record for the layout and round-trip tests, while the others start
 * from a nearly empty record or edit the written array. Write fills the array, and Read walks it
 * with a position owned by the caller. The class table in the middle varies in length, so whatever
 * follows it has to be located by counting on from its end. The two test classes must be
 * registered before their type indices can be used.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerFrameStats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The registry is given the addresses of these records and the tests read typeIndex from them
// afterwards, so they need static storage.
TypeRecord s_CountedA;
TypeRecord s_CountedB;
void RegisterCountedClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    // The numbers 910001 and 910002 are what identifies a class in the serialised table; the type
    // index only orders the rows and subscripts objectCountsByType.
    registry.RegisterType(test::MakeClassDesc(&s_CountedA, &Object::s_TypeRecord, "StatsCountedA", 910001, nullptr, 8, true));
    registry.RegisterType(test::MakeClassDesc(&s_CountedB, &Object::s_TypeRecord, "StatsCountedB", 910002, nullptr, 8, true));
}
test::TestClassRegistration s_Registration(&RegisterCountedClasses);

// Each value distinct, byte sizes whole KiB, so a field read into the wrong place shows.
ProfilerFrameStats MakeFilledStats()
{
    ProfilerFrameStats stats(kMemProfiler);
    // Each array starts at its own thousand, so a wrong value reveals the array and index it came
    // from: memoryBytes[21] is 1021 * 1024 here and appears as 1021 in the output.
    for (size_t i = 0; i < ProfilerFrameStats::kMemoryByteCount; ++i)
        stats.memoryBytes[i] = int64_t(1000 + i) * 1024;
    for (size_t i = 0; i < ProfilerFrameStats::kMemoryCountCount; ++i)
        stats.memoryCounts[i] = int32_t(2000 + i);
    for (size_t i = 0; i < ProfilerFrameStats::kMemoryCounterCount; ++i)
        stats.memoryCounters[i] = int64_t(3000 + i);
    for (size_t i = 0; i < ProfilerFrameStats::kFrameByteCount; ++i)
        stats.frameBytes[i] = int64_t(4000 + i) * 1024;
    for (size_t i = 0; i < ProfilerFrameStats::kFrameCountCount; ++i)
        stats.frameCounts[i] = int32_t(5000 + i);
    stats.frameFlag = true;
    for (size_t i = 0; i < ProfilerFrameStats::kCounterTotal; ++i)
        stats.counters[i] = int32_t(6000 + i);
    // The table must have its full size before typeIndex is used as a subscript below. Rows left
    // at 0 produce no pair in the output.
    stats.objectCountsByType.resize_initialized(GetTypeRegistry().GetTypeIndexCount(), 0);
    stats.objectCountsByType[s_CountedA.typeIndex] = 3;
    stats.objectCountsByType[s_CountedB.typeIndex] = 9;
    return stats;
}

// Compares with literal positions instead of calling Read, because an ordering mistake shared by
// Write and Read would survive a round trip.
TEST(ProfilerFrameStats, SerialisedPositionsFollowTheTable)
{
    const ProfilerFrameStats stats = MakeFilledStats();
    dynamic_array<int32_t> values(kMemTempAlloc);
    stats.Write(values);

    // Group A: 15 sizes, then four {count, size} pairs, count, size, four counts, size, two
    // counts, size.
    const int32_t groupA[33] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 2000, 1015,
                                2001, 1016, 2002, 1017, 2003, 1018, 2004, 1019, 2005, 2006, 2007, 2008, 1020, 2009, 2010, 1021};
    for (size_t i = 0; i < 33; ++i)
        EXPECT_EQ(values[i], groupA[i]) << "group A position " << i;
    // From here a running cursor is needed. With two counted classes the table takes 1 + 4 + 1 = 6
    // values, so the memory counters start at 39, group B at 55, its trailing counts at 90 and the
    // counters at 106, giving 302 values in total.
    size_t at = 33;
    // The stored length is the number of rows in the table, including rows whose count is 0, and
    // not the number of pairs that follow.
    EXPECT_EQ(values[at++], static_cast<int32_t>(GetTypeRegistry().GetTypeIndexCount()));
    // The two counted classes in type-index order, then -1.
    const bool aFirst = s_CountedA.typeIndex < s_CountedB.typeIndex;
    EXPECT_EQ(values[at++], aFirst ? 910001 : 910002);
    EXPECT_EQ(values[at++], aFirst ? 3 : 9);
    EXPECT_EQ(values[at++], aFirst ? 910002 : 910001);
    EXPECT_EQ(values[at++], aFirst ? 9 : 3);
    EXPECT_EQ(values[at++], -1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values[at++], 3000 + i);
    // Group B: 3 counts, 2 sizes, 2 counts, 2 sizes, 2 counts, 2 sizes, the flag, 2 counts, 2
    // sizes, 2 counts, size, count, size, 3 counts, four {size, count} pairs, size, 16 counts.
    const int32_t groupB[35] = {5000, 5001, 5002, 4000, 4001, 5003, 5004, 4002, 4003, 5005, 5006, 4004, 4005, 1,    5007, 5008, 4006, 4007,
                                5009, 5010, 4008, 5011, 4009, 5012, 5013, 5014, 4010, 5015, 4011, 5016, 4012, 5017, 4013, 5018, 4014};
    for (size_t i = 0; i < 35; ++i)
        EXPECT_EQ(values[at + i], groupB[i]) << "group B position " << i;
    at += 35;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values[at++], 5019 + i) << "group B counts";
    for (int i = 0; i < 196; ++i)
        EXPECT_EQ(values[at++], 6000 + i);
    // Proves that nothing is written after the last counter, which the position checks alone would
    // not notice.
    EXPECT_EQ(at, values.size());
}

TEST(ProfilerFrameStats, RoundTripRestoresEveryField)
{
    const ProfilerFrameStats written = MakeFilledStats();
    dynamic_array<int32_t> values(kMemTempAlloc);
    written.Write(values);
    ProfilerFrameStats read(kMemProfiler);
    size_t position = 0;
    ASSERT_TRUE(read.Read(values, position));
    EXPECT_EQ(position, values.size());
    // sizeof covers the whole contents only because these members are true arrays; with a pointer
    // member it would compare just a few bytes.
    EXPECT_EQ(std::memcmp(read.memoryBytes, written.memoryBytes, sizeof read.memoryBytes), 0);
    EXPECT_EQ(std::memcmp(read.memoryCounts, written.memoryCounts, sizeof read.memoryCounts), 0);
    EXPECT_EQ(std::memcmp(read.memoryCounters, written.memoryCounters, sizeof read.memoryCounters), 0);
    EXPECT_EQ(std::memcmp(read.frameBytes, written.frameBytes, sizeof read.frameBytes), 0);
    EXPECT_EQ(std::memcmp(read.frameCounts, written.frameCounts, sizeof read.frameCounts), 0);
    EXPECT_EQ(std::memcmp(read.counters, written.counters, sizeof read.counters), 0);
    EXPECT_TRUE(read.frameFlag);
    // Fatal on a mismatch, because the next two lines subscript the table.
    ASSERT_EQ(read.objectCountsByType.size(), written.objectCountsByType.size());
    EXPECT_EQ(read.objectCountsByType[s_CountedA.typeIndex], 3);
    EXPECT_EQ(read.objectCountsByType[s_CountedB.typeIndex], 9);
    // The sum puts the start of counter array 7 at flat index 86, so the expected value is 6086.
    EXPECT_EQ(read.CounterArray(7)[0], 6000 + 15 + 29 + 19 + 20 + 3);
}

TEST(ProfilerFrameStats, ByteSizesAreStoredInWholeKiB)
{
    struct Case
    {
        int64_t bytes;
        int32_t stored;
        int64_t readBack;
    };
    // The remainder is lost: 1023 bytes become 0 KiB, and 1048577 bytes become 1024 KiB and return
    // as 1048576. The negative case shows that the sign survives.
    const Case cases[] = {{1023, 0, 0}, {1048576, 1024, 1048576}, {1048577, 1024, 1048576}, {-1024, -1, -1024}};
    for (const Case& c : cases)
    {
        ProfilerFrameStats stats(kMemProfiler);
        stats.memoryBytes[0] = c.bytes;
        dynamic_array<int32_t> values(kMemTempAlloc);
        stats.Write(values);
        EXPECT_EQ(values[0], c.stored) << c.bytes;
        ProfilerFrameStats read(kMemProfiler);
        size_t position = 0;
        ASSERT_TRUE(read.Read(values, position));
        EXPECT_EQ(read.memoryBytes[0], c.readBack) << c.bytes;
    }
}

TEST(ProfilerFrameStats, ClassTableWithoutCountsIsItsLengthAndTheEndMark)
{
    ProfilerFrameStats stats(kMemProfiler);
    stats.objectCountsByType.resize_initialized(12, 0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    stats.Write(values);
    // The table starts right after the 33 values of group A. Twelve rows without a count give the
    // length 12 and then -1, with no pairs between.
    EXPECT_EQ(values[33], 12);
    EXPECT_EQ(values[34], -1);
}

TEST(ProfilerFrameStats, UnknownClassIsSkippedAndKnownOnesGrowTheTable)
{
    ProfilerFrameStats stats(kMemProfiler);
    dynamic_array<int32_t> values(kMemTempAlloc);
    stats.Write(values);
    // Replace the empty table by: length 1, an unknown class, then a known one, then -1.
    dynamic_array<int32_t> edited(kMemTempAlloc);
    // An empty table takes two values, the length 0 at position 33 and -1 at 34, so the copy
    // resumes at 35.
    edited.append(values.data(), 33);
    const int32_t table[] = {1, 123456, 5, 910002, 7, -1};
    edited.append(table, 6);
    edited.append(values.data() + 35, values.size() - 35);

    ProfilerFrameStats read(kMemProfiler);
    size_t position = 0;
    ASSERT_TRUE(read.Read(edited, position));
    EXPECT_EQ(position, edited.size());
    // The table claims one row, yet the known class lies further on, so Read has to extend it to
    // typeIndex + 1 rows. The rows in between must read as 0.
    ASSERT_EQ(read.objectCountsByType.size(), size_t(s_CountedB.typeIndex) + 1);
    EXPECT_EQ(read.objectCountsByType[s_CountedB.typeIndex], 7);
    EXPECT_EQ(read.objectCountsByType[0], 0);
}

TEST(ProfilerFrameStats, TruncatedOrHostileValuesAreRefusedWithAMessage)
{
    ProfilerFrameStats stats(kMemProfiler);
    dynamic_array<int32_t> values(kMemTempAlloc);
    stats.Write(values);
    // The cuts fall at the very start, inside group A, between the table's length and its end
    // mark, inside group B, and one value before the end.
    for (size_t cut : {size_t(0), size_t(20), size_t(34), size_t(60), values.size() - 1})
    {
        dynamic_array<int32_t> truncated(values.data(), values.data() + cut, kMemTempAlloc);
        // A new capture for each cut, so that a message logged for an earlier cut cannot satisfy
        // the check.
        test::LogCapture capture;
        ProfilerFrameStats read(kMemProfiler);
        size_t position = 0;
        EXPECT_FALSE(read.Read(truncated, position)) << cut;
        EXPECT_LE(position, truncated.size());
        EXPECT_TRUE(capture.Contains("Profiler frame statistics end before their last value")) << cut;
    }
    dynamic_array<int32_t> hostile(values, kMemTempAlloc);
    // Position 33 holds the class table's length. Read must refuse the huge value before sizing
    // the table by it, which is why the table is expected to be still empty.
    hostile[33] = 0x7FFFFFFF;
    test::LogCapture capture;
    ProfilerFrameStats read(kMemProfiler);
    size_t position = 0;
    EXPECT_FALSE(read.Read(hostile, position));
    EXPECT_TRUE(read.objectCountsByType.empty());
    EXPECT_TRUE(capture.Contains("Profiler frame statistics name 2147483647 classes"));
}

TEST(ProfilerFrameStats, CompanionRecords)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    ProfilerValueTriple triple;
    triple.values[0] = 1;
    triple.values[1] = -2;
    triple.values[2] = 3;
    triple.Write(values);
    AppendCStringToIntegers(values, "hello");
    // Three values from the triple plus two for the text: "hello" and its terminator need 6 bytes,
    // padded with zeros to 8.
    ASSERT_EQ(values.size(), 5u);
    char text[8];
    std::memcpy(text, values.data() + 3, 8);
    EXPECT_EQ(std::memcmp(text, "hello\0\0\0", 8), 0);
    // Four characters fill one integer exactly, but the terminator needs a second one, so the size
    // grows from 5 to 7.
    AppendCStringToIntegers(values, "four");
    EXPECT_EQ(values.size(), 7u);

    ProfilerValueTriple read;
    size_t position = 0;
    ASSERT_TRUE(read.Read(values, position));
    EXPECT_EQ(read.values[1], -2);
    // Read takes just its three values and leaves the position on the text that follows.
    EXPECT_EQ(position, 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
