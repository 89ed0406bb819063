#pragma once
// The profiler's statistics of one frame (memory use, object counts per class, per-subsystem
// counters) and its serialised form, a flat array of 32-bit integers:
//
//   group A   33 values of the memory table (ProfilerFrameStats.cpp lists the rows), byte
//             sizes in KiB; N, the length of the per-class table; {class ID, count} for every
//             class whose count is not 0, in type-index order; -1; 16 counters
//   group B   51 values of the frame table, byte sizes in KiB, one flag 0 or 1
//   then      the ten counter arrays of lengths 15, 29, 19, 20, 1, 1, 1, 45, 13, 18, 18, 16
//
// A byte size is written as its 64-bit value shifted right by 10 and read back times 1024.
// Nothing in the player fills or sends such a record; the layout binds whoever does.
//
// Threads: a record belongs to one thread at a time. Reading looks classes up in the type
// registry, which is read-only after start-up.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct ProfilerFrameStats
{
    static constexpr size_t kMemoryByteCount = 22;
    static constexpr size_t kMemoryCountCount = 11;
    static constexpr size_t kMemoryCounterCount = 16;
    static constexpr size_t kFrameByteCount = 15;
    static constexpr size_t kFrameCountCount = 35;
    // The counter arrays' lengths, in their stored order (the three singles as length 1).
    static constexpr size_t kCounterArrayCount = 12;
    static constexpr size_t kCounterArrayLengths[kCounterArrayCount] = {15, 29, 19, 20, 1, 1, 1, 45, 13, 18, 18, 16};
    static constexpr size_t kCounterTotal = 196;

    // The per-class table gets the label; everything else starts at zero.
    explicit ProfilerFrameStats(MemoryLabel label);

    // Group A: its byte sizes and counts, each in the order they are stored.
    int64_t memoryBytes[kMemoryByteCount] = {};
    int32_t memoryCounts[kMemoryCountCount] = {};
    // Object counts indexed by the runtime type index.
    dynamic_array<int32_t> objectCountsByType;
    int64_t memoryCounters[kMemoryCounterCount] = {};
    String memoryProfilerText;
    // Group B.
    int64_t frameBytes[kFrameByteCount] = {};
    int32_t frameCounts[kFrameCountCount] = {};
    bool frameFlag = false;
    // The counter arrays back to back, in their stored order.
    int32_t counters[kCounterTotal] = {};

    // The first counter of array i (kCounterArrayLengths[i] of them).
    int32_t* CounterArray(size_t index);

    // Appends the record's values.
    void Write(dynamic_array<int32_t>& out) const;
    // Reads a record from values[position...]; position ends past it. False, logged, when the
    // values end early (the record is then partly read).
    bool Read(const dynamic_array<int32_t>& values, size_t& position);
};

// A record of three values, written and read in order.
struct ProfilerValueTriple
{
    int32_t values[3] = {};
    void Write(dynamic_array<int32_t>& out) const;
    bool Read(const dynamic_array<int32_t>& in, size_t& position);
};

// Appends length / 4 + 1 zeroed integers and copies the text with its terminating zero into
// them.
void AppendCStringToIntegers(dynamic_array<int32_t>& out, const char* text);
} // namespace morix
