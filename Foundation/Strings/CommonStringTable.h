#pragma once
// The common-string table: one static, read-only block of 1,094 bytes holding 104 names,
// each followed by a NUL, and a final empty entry. Serialized type trees refer to these
// names by their offset in the block, so the names, their order and their offsets never
// change. Each name is reachable as a constant pointing into the block
// (kCommonString_int, kCommonString_m_Name, kCommonString_PPtr_Component, ...), so that
// code passing one stores no copy of it.
//
// FindCommonString maps any text to its entry in the block. It uses the CommonNameIndex
// built by a start-up function of order -1 (CreateCommonNameIndex) and read-only
// afterwards, so any thread may call it; before that start-up it answers the same through
// a compile-time list of the entries' hashes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
inline constexpr char kCommonStringTable[] =
#define MORIX_COMMON_STRING(identifier, text) text "\0"
#include "Foundation/Strings/CommonStrings.inc"
#undef MORIX_COMMON_STRING
    ;

enum CommonStringIndex : uint32_t
{
#define MORIX_COMMON_STRING(identifier, text) kCommonStringIndex_##identifier,
#include "Foundation/Strings/CommonStrings.inc"
#undef MORIX_COMMON_STRING
    kCommonStringCount
};

constexpr size_t kCommonStringTableSize = sizeof(kCommonStringTable);
static_assert(kCommonStringTableSize == 1094, "the common-string table is 1,094 bytes");
static_assert(kCommonStringCount == 104, "the common-string table holds 104 names");

// Entries of the table, the final empty one included.
constexpr uint32_t kCommonStringEntryCount = kCommonStringCount + 1;

namespace common_string_detail
{
constexpr std::array<uint32_t, kCommonStringEntryCount> MakeEntryOffsets()
{
    std::array<uint32_t, kCommonStringEntryCount> offsets{};
    uint32_t offset = 0;
    for (uint32_t entry = 0; entry < kCommonStringEntryCount; ++entry)
    {
        offsets[entry] = offset;
        while (kCommonStringTable[offset] != '\0')
            ++offset;
        ++offset;
    }
    return offsets;
}
} // namespace common_string_detail

// Offset of every entry; the last is the empty entry at the end of the block.
inline constexpr std::array<uint32_t, kCommonStringEntryCount> kCommonStringOffsets = common_string_detail::MakeEntryOffsets();
static_assert(kCommonStringOffsets[kCommonStringCount] == kCommonStringTableSize - 1, "the empty entry ends the table");

#define MORIX_COMMON_STRING(identifier, text)                                                                                              \
    inline constexpr const char* kCommonString_##identifier = kCommonStringTable + kCommonStringOffsets[kCommonStringIndex_##identifier];
#include "Foundation/Strings/CommonStrings.inc"
#undef MORIX_COMMON_STRING

// The empty name: the table's final entry.
inline constexpr const char* kCommonStringEmpty = kCommonStringTable + kCommonStringOffsets[kCommonStringCount];

// Whether the address lies in the block (from "AABB" to the end of the empty entry).
inline bool IsInCommonStringTable(const char* text)
{
    return reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(kCommonStringTable) < kCommonStringTableSize;
}

// The 32-bit FNV-1a hash of a NUL-terminated text's bytes.
constexpr uint32_t HashCommonName(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (; *text != '\0'; ++text)
        hash = (hash ^ static_cast<uint8_t>(*text)) * 16777619u;
    return hash;
}

// The lookup index of the table: 20 buckets of {entry, hash}, chosen by hash mod 20.
class CommonNameIndex
{
public:
    static constexpr uint32_t kBucketCount = 20;

    struct Entry
    {
        const char* text;
        uint32_t hash;
    };

    explicit CommonNameIndex(MemoryLabel label = kMemString);
    ~CommonNameIndex();
    CommonNameIndex(const CommonNameIndex&) = delete;
    CommonNameIndex& operator=(const CommonNameIndex&) = delete;

    // Fills the buckets with every entry of the table in order and trims them to size.
    // Main thread, before any lookup.
    void Build(MemoryLabel label);
    // The equal entry of the table, or null (also for a null text). A text that already
    // lies in the table is answered unchanged. Any thread once built.
    const char* Find(const char* text) const;

    MemoryLabel GetLabel() const { return m_Label; }
    const dynamic_array<Entry>& GetBucket(uint32_t bucket) const { return m_Buckets[bucket]; }

private:
    MemoryLabel m_Label;
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// The start-up and clean-up of the process-wide index (registered with order -1); main
// thread only. Creating twice keeps the first index.
void CreateCommonNameIndex();
void DestroyCommonNameIndex();
// Null before CreateCommonNameIndex and after DestroyCommonNameIndex.
const CommonNameIndex* GetCommonNameIndex();

// The entry of the common-string table equal to the text, or null. Any thread.
const char* FindCommonString(const char* text);
} // namespace morix
