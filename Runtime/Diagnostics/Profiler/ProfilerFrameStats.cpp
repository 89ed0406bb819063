/*
 * Converts a frame's statistics to and from a flat list of 32-bit integers. Two constant tables
 * describe the order of the mixed groups, and WriteRows and ReadRows walk the same tables, so a
 * change of order is made in one place. The record holds sizes and counts in separate arrays, and
 * the walk interleaves them. Reading goes through a cursor that checks the end of the input and
 * advances the caller's position, so several records can follow one another in one list.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerFrameStats.h"

#include <cstring>
#include <iterator>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
// Says which array the next value comes from, and for the pair kinds which half is stored first.
enum class Row : uint8_t
{
    Bytes,
    Counts,
    CountBytesPairs,
    BytesCountPairs,
    Flag,
};

struct LayoutRow
{
    Row kind;
    // Repeats of the kind, not integers: a pair row with count 4 stores 8 integers.
    uint8_t count;
};

// The stored order of group A (positions 0 to 32) and group B (0 to 50).
// clang-format off
constexpr LayoutRow kMemoryRows[] = {
    {Row::Bytes, 15}, {Row::CountBytesPairs, 4}, {Row::Counts, 1}, {Row::Bytes, 1}, {Row::Counts, 4}, {Row::Bytes, 1},
    {Row::Counts, 2}, {Row::Bytes, 1},
};
constexpr LayoutRow kFrameRows[] = {
    {Row::Counts, 3}, {Row::Bytes, 2}, {Row::Counts, 2}, {Row::Bytes, 2}, {Row::Counts, 2}, {Row::Bytes, 2}, {Row::Flag, 1},
    {Row::Counts, 2}, {Row::Bytes, 2}, {Row::Counts, 2}, {Row::Bytes, 1}, {Row::Counts, 1}, {Row::Bytes, 1}, {Row::Counts, 3},
    {Row::BytesCountPairs, 4}, {Row::Bytes, 1}, {Row::Counts, 16},
};
// clang-format on

constexpr size_t CountOf(const LayoutRow* rows, size_t rowCount, bool bytes)
{
    size_t total = 0;
    for (size_t i = 0; i < rowCount; ++i)
    {
        const Row kind = rows[i].kind;
        // A pair adds one to both totals, so a row of 4 pairs counts as 4 sizes and 4 counts. The
        // flag needs its own test below, since it would otherwise pass as a count.
        if (kind == Row::CountBytesPairs || kind == Row::BytesCountPairs)
            total += rows[i].count;
        else if ((kind == Row::Bytes) == bytes && kind != Row::Flag)
            total += rows[i].count;
    }
    return total;
}
// WriteRows and ReadRows step through the arrays without checking their ends, so these totals must
// match the array sizes. For the memory sizes: 15 + 4 + 1 + 1 + 1 = 22.
static_assert(CountOf(kMemoryRows, std::size(kMemoryRows), true) == ProfilerFrameStats::kMemoryByteCount);
static_assert(CountOf(kMemoryRows, std::size(kMemoryRows), false) == ProfilerFrameStats::kMemoryCountCount);
static_assert(CountOf(kFrameRows, std::size(kFrameRows), true) == ProfilerFrameStats::kFrameByteCount);
static_assert(CountOf(kFrameRows, std::size(kFrameRows), false) == ProfilerFrameStats::kFrameCountCount);

constexpr size_t SumOfLengths()
{
    size_t total = 0;
    for (size_t length : ProfilerFrameStats::kCounterArrayLengths)
        total += length;
    return total;
}
// Ties the flat counters array to the list of lengths, so that the offsets from CounterArray stay
// inside it.
static_assert(SumOfLengths() == ProfilerFrameStats::kCounterTotal);

// The shift drops the remainder: 2047 bytes become 1 and are read back as 1024.
int32_t ToKiB(int64_t bytes) { return static_cast<int32_t>(bytes >> 10); }
// Widened before the multiplication, as 3000000 KiB is 3072000000 bytes, too large for 32 bits.
int64_t FromKiB(int32_t kib) { return static_cast<int64_t>(kib) * 1024; }

// The two pointers advance independently, each by one for a value taken from its array, so the
// arrays must hold values in table order.
void WriteRows(const LayoutRow* rows, size_t rowCount, const int64_t* bytes, const int32_t* counts, bool flag, dynamic_array<int32_t>& out)
{
    for (size_t r = 0; r < rowCount; ++r)
    {
        for (uint8_t i = 0; i < rows[r].count; ++i)
        {
            switch (rows[r].kind)
            {
                case Row::Bytes: out.push_back(ToKiB(*bytes++)); break;
                case Row::Counts: out.push_back(*counts++); break;
                case Row::CountBytesPairs:
                    out.push_back(*counts++);
                    out.push_back(ToKiB(*bytes++));
                    break;
                case Row::BytesCountPairs:
                    out.push_back(ToKiB(*bytes++));
                    out.push_back(*counts++);
                    break;
                case Row::Flag: out.push_back(flag ? 1 : 0); break;
            }
        }
    }
}

// Reads the integers a walk over the values needs, bounds-checked.
class IntegerCursor
{
public:
    IntegerCursor(const dynamic_array<int32_t>& values, size_t& position) : m_Values(values), m_Position(position) {}
    bool Next(int32_t& value)
    {
        // At the end of the input neither the value nor the position changes.
        if (m_Position >= m_Values.size())
            return false;
        value = m_Values[m_Position++];
        return true;
    }

private:
    const dynamic_array<int32_t>& m_Values;
    // A reference to the caller's position, so the progress made outlives the cursor, also after a
    // failure.
    size_t& m_Position;
};

// Mirror of WriteRows: each case must take its integers in the order the writer pushed them. On
// false, the values read so far stay in the arrays.
bool ReadRows(const LayoutRow* rows, size_t rowCount, int64_t* bytes, int32_t* counts, bool& flag, IntegerCursor& cursor)
{
    int32_t value = 0;
    for (size_t r = 0; r < rowCount; ++r)
    {
        for (uint8_t i = 0; i < rows[r].count; ++i)
        {
            switch (rows[r].kind)
            {
                case Row::Bytes:
                    if (!cursor.Next(value))
                        return false;
                    *bytes++ = FromKiB(value);
                    break;
                case Row::Counts:
                    if (!cursor.Next(*counts++))
                        return false;
                    break;
                case Row::CountBytesPairs:
                    // The left operand runs first, which keeps the count ahead of its size.
                    if (!cursor.Next(*counts++) || !cursor.Next(value))
                        return false;
                    *bytes++ = FromKiB(value);
                    break;
                case Row::BytesCountPairs:
                    if (!cursor.Next(value) || !cursor.Next(*counts++))
                        return false;
                    *bytes++ = FromKiB(value);
                    break;
                case Row::Flag:
                    if (!cursor.Next(value))
                        return false;
                    flag = value != 0;
                    break;
            }
        }
    }
    return true;
}

bool ReportTruncated()
{
    MORIX_LOG_ERROR("Profiler frame statistics end before their last value");
    return false;
}
} // namespace

ProfilerFrameStats::ProfilerFrameStats(MemoryLabel label) : objectCountsByType(label), memoryProfilerText(kMemMemoryProfilerString) {}

int32_t* ProfilerFrameStats::CounterArray(size_t index)
{
    size_t offset = 0;
    // Adds up the lengths of the arrays before the wanted one: index 2 gives 15 + 29 = 44. An
    // index of 12 or more gives the end of the counters, which must not be read.
    for (size_t i = 0; i < index && i < kCounterArrayCount; ++i)
        offset += kCounterArrayLengths[i];
    return counters + offset;
}

// The length varies only with the class pairs. Without any pair it is 33 + 1 + 1 + 16 + 51 + 196 =
// 298 integers.
void ProfilerFrameStats::Write(dynamic_array<int32_t>& out) const
{
    // The memory table has no flag row; the variable just satisfies the shared signature.
    bool unusedFlag = false;
    WriteRows(kMemoryRows, std::size(kMemoryRows), memoryBytes, memoryCounts, unusedFlag, out);
    // The length of the table, not the number of pairs that follow; zero counts are left out
    // below.
    out.push_back(static_cast<int32_t>(objectCountsByType.size()));
    const TypeRegistry* registry = GetTypeRegistryPtr();
    for (size_t index = 0; index < objectCountsByType.size(); ++index)
    {
        if (objectCountsByType[index] == 0)
            continue;
        // An index without a type has no class ID to store, so its count is skipped. Without a
        // registry no pairs are written at all.
        const TypeRecord* type = registry != nullptr ? registry->GetTypeByIndex(static_cast<uint32_t>(index)) : nullptr;
        if (type == nullptr)
            continue;
        out.push_back(type->classID);
        out.push_back(objectCountsByType[index]);
    }
    // Ends the pairs, whose number is not stored.
    out.push_back(-1);
    for (int64_t counter : memoryCounters)
        out.push_back(static_cast<int32_t>(counter));
    WriteRows(kFrameRows, std::size(kFrameRows), frameBytes, frameCounts, frameFlag, out);
    for (int32_t counter : counters)
        out.push_back(counter);
}

bool ProfilerFrameStats::Read(const dynamic_array<int32_t>& values, size_t& position)
{
    IntegerCursor cursor(values, position);
    bool unusedFlag = false;
    if (!ReadRows(kMemoryRows, std::size(kMemoryRows), memoryBytes, memoryCounts, unusedFlag, cursor))
        return ReportTruncated();
    int32_t tableLength = 0;
    if (!cursor.Next(tableLength))
        return ReportTruncated();
    // Checked before the resize, so a damaged length cannot ask for a huge table. The sign test
    // comes first because the cast would turn a negative length into a large one.
    if (tableLength < 0 || static_cast<uint32_t>(tableLength) > TypeRegistry::kMaxTypeIndices)
    {
        MORIX_LOG_ERROR("Profiler frame statistics name %d classes; at most %u exist", tableLength, TypeRegistry::kMaxTypeIndices);
        return false;
    }
    objectCountsByType.resize_initialized(static_cast<size_t>(tableLength), 0);
    for (;;)
    {
        int32_t classID = 0;
        if (!cursor.Next(classID))
            return ReportTruncated();
        if (classID == -1)
            break;
        int32_t count = 0;
        if (!cursor.Next(count))
            return ReportTruncated();
        // The count has already been consumed, so skipping an unknown class leaves the cursor at
        // the next pair.
        const TypeRecord* type = GetTypeRegistryPtr() != nullptr ? FindTypeByClassID(classID) : nullptr;
        if (type == nullptr || type->typeIndex >= TypeRegistry::kMaxTypeIndices)
            continue;
        // The reader's type indices can exceed the stored length: with length 100 and index 120
        // the table grows to 121.
        if (type->typeIndex >= objectCountsByType.size())
            objectCountsByType.resize_initialized(type->typeIndex + 1, 0);
        objectCountsByType[type->typeIndex] = count;
    }
    for (int64_t& counter : memoryCounters)
    {
        int32_t value = 0;
        if (!cursor.Next(value))
            return ReportTruncated();
        counter = value;
    }
    if (!ReadRows(kFrameRows, std::size(kFrameRows), frameBytes, frameCounts, frameFlag, cursor))
        return ReportTruncated();
    for (int32_t& counter : counters)
    {
        if (!cursor.Next(counter))
            return ReportTruncated();
    }
    return true;
}

void ProfilerValueTriple::Write(dynamic_array<int32_t>& out) const
{
    for (int32_t value : values)
        out.push_back(value);
}

// Advances the position past the three values; if the input ends early, the values already read
// are kept.
bool ProfilerValueTriple::Read(const dynamic_array<int32_t>& in, size_t& position)
{
    IntegerCursor cursor(in, position);
    for (int32_t& value : values)
    {
        if (!cursor.Next(value))
            return ReportTruncated();
    }
    return true;
}

void AppendCStringToIntegers(dynamic_array<int32_t>& out, const char* text)
{
    const char* source = text != nullptr ? text : "";
    const size_t length = std::strlen(source);
    const size_t start = out.size();
    // The extra integer leaves room for the terminating zero: 3 characters take 1 integer, 4 take
    // 2. A null text is stored like an empty one, as a single zero.
    const size_t added = length / 4 + 1;
    out.resize_initialized(start + added, 0);
    std::memcpy(out.data() + start, source, length + 1);
}
} // namespace morix
