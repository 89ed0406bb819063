#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::int_key_map
{
namespace
{
constexpr uint32_t kLargestCapacity = 1u << 30;

uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t capacity = 1;
    while (capacity < value && capacity < kLargestCapacity)
        capacity <<= 1;
    return capacity;
}

uint32_t BudgetFor(uint32_t capacity, uint32_t count)
{
    const uint32_t limit = static_cast<uint32_t>((uint64_t(capacity) * 2) / 3);
    return limit > count ? limit - count : 0;
}

// Three times the live entries leaves at least a third of the table to fill before the next
// rebuild, whatever number of deleted buckets forced this one.
uint32_t RebuildCapacity(uint32_t minimum, uint32_t count)
{
    const uint64_t wanted = uint64_t(count) * 3;
    return RoundUpToPowerOfTwo(wanted > minimum ? static_cast<uint32_t>(wanted < kLargestCapacity ? wanted : kLargestCapacity) : minimum);
}
} // namespace

Table::BucketArray* Table::AllocateArray(MemoryLabel label, uint32_t capacity)
{
    const size_t writtenBytes = sizeof(uint64_t) * size_t(WrittenRunWords(capacity));
    // Zeroed memory is already a table of never-used buckets with no written runs: the
    // buckets are not written here, so their pages stay untouched until entries land there.
    void* block = MORIX_CALLOC(label, 1, sizeof(BucketArray) + sizeof(Bucket) * size_t(capacity) + writtenBytes, 8);
    if (block == nullptr)
        return nullptr;
    return new (block) BucketArray{capacity - 1, nullptr};
}

Table::Table(MemoryLabel label, uint32_t capacity) : m_Label(label)
{
    if (capacity == 0)
        return;
    capacity = RoundUpToPowerOfTwo(capacity);
    m_MinimumCapacity = capacity;
    BucketArray* array = AllocateArray(label, capacity);
    if (array == nullptr)
        return;
    m_Array.store(array, std::memory_order_release);
    m_FreeBudget = BudgetFor(capacity, 0);
}

Table::~Table()
{
    MORIX_FREE(m_Label, m_Array.load(std::memory_order_relaxed));
    while (m_Retired != nullptr)
    {
        BucketArray* next = m_Retired->retiredNext;
        MORIX_FREE(m_Label, m_Retired);
        m_Retired = next;
    }
}

uint32_t Table::GetCapacity() const
{
    const BucketArray* array = m_Array.load(std::memory_order_acquire);
    return array != nullptr ? array->mask + 1 : 0;
}

uint32_t Table::GetWalkedRunCount() const
{
    const BucketArray* array = m_Array.load(std::memory_order_acquire);
    if (array == nullptr)
        return 0;
    uint32_t runs = 0;
    const uint64_t* written = array->WrittenRuns();
    for (uint32_t word = 0; word < WrittenRunWords(array->mask + 1); ++word)
        runs += static_cast<uint32_t>(__builtin_popcountll(written[word]));
    return runs;
}

bool Table::Insert(int32_t key, void* value)
{
    if (m_FreeBudget == 0)
        Rebuild();
    BucketArray* array = m_Array.load(std::memory_order_relaxed);
    if (array == nullptr || m_FreeBudget == 0)
    {
        // The rebuild could not get memory: refusing keeps an empty bucket at the end of every probe.
        return false;
    }
    Bucket* buckets = array->Buckets();
    const uint32_t mask = array->mask;
    const uint32_t storedHash = StoredHash(key);
    const uint32_t wanted = HashWord(storedHash);
    uint32_t index = FirstBucket(storedHash, mask);
    Bucket* firstDeleted = nullptr;
    for (uint32_t step = 1; step <= mask + 1; ++step)
    {
        Bucket& bucket = buckets[index];
        const uint32_t word = bucket.hash.load(std::memory_order_relaxed);
        if (word == kEmptyHashWord)
        {
            Bucket* target = firstDeleted != nullptr ? firstDeleted : &bucket;
            if (firstDeleted == nullptr)
                --m_FreeBudget;
            target->key.store(key, std::memory_order_relaxed);
            target->value.store(value, std::memory_order_relaxed);
            target->hash.store(wanted, std::memory_order_release);
            array->MarkWritten(static_cast<uint32_t>(target - buckets));
            ++m_Count;
            return true;
        }
        if (word == kDeletedHashWord)
        {
            if (firstDeleted == nullptr)
                firstDeleted = &bucket;
        }
        else if (word == wanted && bucket.key.load(std::memory_order_relaxed) == key)
        {
            return false;
        }
        index = (index + step) & mask;
    }
    return false;
}

bool Table::Erase(int32_t key)
{
    BucketArray* array = m_Array.load(std::memory_order_relaxed);
    if (array == nullptr)
        return false;
    Bucket* buckets = array->Buckets();
    const uint32_t mask = array->mask;
    const uint32_t storedHash = StoredHash(key);
    const uint32_t wanted = HashWord(storedHash);
    uint32_t index = FirstBucket(storedHash, mask);
    for (uint32_t step = 1; step <= mask + 1; ++step)
    {
        Bucket& bucket = buckets[index];
        const uint32_t word = bucket.hash.load(std::memory_order_relaxed);
        if (word == kEmptyHashWord)
            return false;
        if (word == wanted && bucket.key.load(std::memory_order_relaxed) == key)
        {
            bucket.hash.store(kDeletedHashWord, std::memory_order_release);
            --m_Count;
            // The walk skips the run once none of its buckets holds a live entry.
            const uint32_t begin = index / kBucketsPerWrittenRun * kBucketsPerWrittenRun;
            const uint32_t end = mask + 1 - begin > kBucketsPerWrittenRun ? begin + kBucketsPerWrittenRun : mask + 1;
            bool live = false;
            for (uint32_t i = begin; i < end && !live; ++i)
                live = IsLiveHashWord(buckets[i].hash.load(std::memory_order_relaxed));
            if (!live)
                array->ClearWritten(index);
            return true;
        }
        index = (index + step) & mask;
    }
    return false;
}

void Table::Rebuild()
{
    BucketArray* oldArray = m_Array.load(std::memory_order_relaxed);
    const uint32_t oldCapacity = oldArray != nullptr ? oldArray->mask + 1 : 0;
    const uint32_t newCapacity = RebuildCapacity(m_MinimumCapacity, m_Count);
    if (BudgetFor(newCapacity, m_Count) == 0)
    {
        MORIX_LOG_ERROR("The id map cannot grow past %u buckets", oldCapacity);
        return;
    }
    BucketArray* newArray = AllocateArray(m_Label, newCapacity);
    if (newArray == nullptr)
        return;
    Bucket* newBuckets = newArray->Buckets();
    const uint32_t newMask = newArray->mask;
    for (uint32_t i = 0; i < oldCapacity; ++i)
    {
        const Bucket& old = oldArray->Buckets()[i];
        const uint32_t word = old.hash.load(std::memory_order_relaxed);
        if (!IsLiveHashWord(word))
            continue;
        uint32_t index = FirstBucket(StoredHashOfWord(word), newMask);
        for (uint32_t step = 1; newBuckets[index].hash.load(std::memory_order_relaxed) != kEmptyHashWord; ++step)
            index = (index + step) & newMask;
        newBuckets[index].key.store(old.key.load(std::memory_order_relaxed), std::memory_order_relaxed);
        newBuckets[index].value.store(old.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
        newBuckets[index].hash.store(word, std::memory_order_relaxed);
        newArray->MarkWritten(index);
    }
    m_Array.store(newArray, std::memory_order_release);
    m_FreeBudget = BudgetFor(newCapacity, m_Count);
    if (oldArray != nullptr)
    {
        oldArray->retiredNext = m_Retired;
        m_Retired = oldArray;
    }
}
} // namespace morix::int_key_map
