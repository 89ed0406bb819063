/*
 * Finds the shared table entry equal to a given text. Start-up builds a bucketed hash index and
 * publishes it through one atomic pointer; clean-up withdraws and frees it. While that pointer is
 * null, lookups scan a list of precomputed hashes instead. Results point into the static table,
 * not into the index, so they outlive it.
 */
#include "Foundation/Strings/CommonStringTable.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
// The release store on creation pairs with the acquire loads: a thread that sees the pointer also
// sees the filled buckets.
std::atomic<CommonNameIndex*> g_CommonNameIndex{nullptr};

constexpr std::array<uint32_t, kCommonStringEntryCount> MakeEntryHashes()
{
    std::array<uint32_t, kCommonStringEntryCount> hashes{};
    for (uint32_t entry = 0; entry < kCommonStringEntryCount; ++entry)
        hashes[entry] = HashCommonName(kCommonStringTable + kCommonStringOffsets[entry]);
    return hashes;
}

// Serves lookups that come before the start-up built the index (static initialisers).
constexpr std::array<uint32_t, kCommonStringEntryCount> kEntryHashes = MakeEntryHashes();

const char* FindWithoutIndex(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // A pointer into the block comes back as it is, even one to the middle of a name.
    if (IsInCommonStringTable(text))
        return text;
    const uint32_t hash = HashCommonName(text);
    for (uint32_t entry = 0; entry < kCommonStringEntryCount; ++entry)
    {
        const char* candidate = kCommonStringTable + kCommonStringOffsets[entry];
        // The hash skips most string comparisons, but strcmp must still decide because different
        // texts can share a hash.
        if (kEntryHashes[entry] == hash && std::strcmp(candidate, text) == 0)
            return candidate;
    }
    return nullptr;
}

const RegisterRuntimeInitializeAndCleanup s_CommonNameIndexRegistration([](void*) { CreateCommonNameIndex(); },
                                                                        [](void*) { DestroyCommonNameIndex(); },
                                                                        kRuntimeInitializeOrderRegistries);
} // namespace

CommonNameIndex::CommonNameIndex(MemoryLabel label) : m_Label(label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.SetLabel(label);
}

CommonNameIndex::~CommonNameIndex() = default;

void CommonNameIndex::Build(MemoryLabel label)
{
    m_Label = label;
    for (dynamic_array<Entry>& bucket : m_Buckets)
    {
        // Empties the buckets first, so a repeated Build does not list entries twice.
        bucket.clear();
        bucket.shrink_to_fit();
        bucket.SetLabel(label);
    }
    for (uint32_t entry = 0; entry < kCommonStringEntryCount; ++entry)
    {
        const char* text = kCommonStringTable + kCommonStringOffsets[entry];
        const uint32_t hash = HashCommonName(text);
        // A hash of 47 goes to bucket 7. Find must use the same hash and remainder.
        m_Buckets[hash % kBucketCount].push_back(Entry{text, hash});
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* CommonNameIndex::Find(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (IsInCommonStringTable(text))
        return text;
    const uint32_t hash = HashCommonName(text);
    for (const Entry& entry : m_Buckets[hash % kBucketCount])
    {
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}

void CreateCommonNameIndex()
{
    if (g_CommonNameIndex.load(std::memory_order_acquire) != nullptr)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemString, sizeof(CommonNameIndex), 16);
    // Without memory the pointer stays null and lookups keep using the scan.
    if (memory == nullptr)
        return;
    CommonNameIndex* index = new (memory) CommonNameIndex(kMemString);
    index->Build(kMemString);
    // Published only after Build, since other threads may search the index as soon as they see it.
    g_CommonNameIndex.store(index, std::memory_order_release);
}

void DestroyCommonNameIndex()
{
    // Withdrawn before deletion, so later lookups scan instead. The exchange does not wait for a
    // thread that already loaded the pointer, so no search may still be running.
    CommonNameIndex* index = g_CommonNameIndex.exchange(nullptr, std::memory_order_acq_rel);
    MORIX_DELETE(index, kMemString);
}

const CommonNameIndex* GetCommonNameIndex() { return g_CommonNameIndex.load(std::memory_order_acquire); }

const char* FindCommonString(const char* text)
{
    const CommonNameIndex* index = g_CommonNameIndex.load(std::memory_order_acquire);
    return index != nullptr ? index->Find(text) : FindWithoutIndex(text);
}
} // namespace morix
