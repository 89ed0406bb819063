/*
 * Picks the program variant to draw with for a wanted keyword set and remembers the answer.
 * AddSubProgram fills two parallel lists; ChooseSubProgram then tries the last choice, next the
 * hash map, and finally scores the lists, has ValidateVariant make the device program and stores
 * the result. Rejected sets feed back into the scoring, so a retry after an unsupported answer can
 * land on another variant. The map and the last choice hold bare pointers, which is why removal
 * empties them before it destroys a variant.
 */
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"

#include <xxhash.h>

#include <bit>
#include <climits>
#include <limits>
#include <sparsehash/dense_hash_map>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Plugins/RenderingExtensionRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
namespace
{
constexpr uint32_t kKeywordSetHashSeed = 0x8f37154bu;

struct KeywordSetHasher
{
    size_t operator()(const ShaderKeywordSet& keywords) const { return HashKeywordSet(keywords); }
};

// The allocator the variant cache's table takes its buckets from, under the "Shader" label.
template<class T>
struct VariantCacheAllocator
{
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    // The table uses this to get an allocator for another element type from the one it was given.
    template<class U>
    struct rebind
    {
        using other = VariantCacheAllocator<U>;
    };

    VariantCacheAllocator() = default;
    template<class U>
    VariantCacheAllocator(const VariantCacheAllocator<U>&)
    {
    }
    T* allocate(size_type count) { return static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemShader, count * sizeof(T), alignof(T))); }
    void deallocate(T* block, size_type) { MORIX_FREE(kMemShader, block); }
    size_type max_size() const { return std::numeric_limits<size_type>::max() / sizeof(T); }
    // The allocator has no state, so a block taken through one instance may be freed through any
    // other.
    template<class U>
    bool operator==(const VariantCacheAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const VariantCacheAllocator<U>&) const
    {
        return false;
    }
};

// Serves both as the map's empty key and as the mark of an empty last choice; the two uses must
// stay the same value.
ShaderKeywordSet AllKeywordsSet()
{
    ShaderKeywordSet all;
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        all.SetWord(word, ~uint64_t(0));
    return all;
}

bool ContainsKeywordSet(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& keywords)
{
    for (const ShaderKeywordSet& set : sets)
        if (set == keywords)
            return true;
    return false;
}

// A missing device is not the null device: the answer is then false, and support checks still
// apply.
bool IsNullDevice(const GfxDevice* device) { return device != nullptr && device->GetRenderer() == GfxDeviceRenderer::Null; }
} // namespace

struct SubProgramSet::VariantCache
{
    using Map = google::dense_hash_map<ShaderKeywordSet, RuntimeSubProgram*, KeywordSetHasher, std::equal_to<ShaderKeywordSet>,
                                       VariantCacheAllocator<std::pair<const ShaderKeywordSet, RuntimeSubProgram*>>>;
    // dense_hash_map needs its empty key before the first insert. No deleted key is set, so single
    // entries cannot be erased; ResetCache swaps the whole map instead.
    VariantCache() { map.set_empty_key(AllKeywordsSet()); }
    Map map;
};

// The words are copied to a plain array so that the hash depends on their values alone. Sets that
// compare equal must hash equal, or the map would miss them.
uint32_t HashKeywordSet(const ShaderKeywordSet& keywords)
{
    uint64_t words[ShaderKeywordSet::kWordCount];
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        words[word] = keywords.GetWord(word);
    return XXH32(words, sizeof(words), kKeywordSetHashSeed);
}

// With {A,B} wanted, a variant {A} scores 1, an empty one 0, and {A,B,C} scores 2 - 16 = -14, so
// {A} wins. An extra keyword is outweighed only by more than 16 additional matches. The result is
// -1 when there are no candidates or all of them are rejected.
int FindBestMatchingKeywordSet(const ShaderKeywordSet& wanted, const ShaderKeywordSet* candidates, size_t candidateCount,
                               const ShaderKeywordSet* rejected, size_t rejectedCount)
{
    const uint64_t w0 = wanted.GetWord(0), w1 = wanted.GetWord(1), w2 = wanted.GetWord(2), w3 = wanted.GetWord(3);
    int best = -1;
    // Lower than any real score, so the first candidate that is not rejected is taken even if its
    // score is negative.
    int32_t bestScore = INT32_MIN;
    for (size_t i = 0; i < candidateCount; ++i)
    {
        const ShaderKeywordSet& candidate = candidates[i];
        const uint64_t c0 = candidate.GetWord(0), c1 = candidate.GetWord(1), c2 = candidate.GetWord(2), c3 = candidate.GetWord(3);
        const int32_t matches = std::popcount(w0 & c0) + std::popcount(w1 & c1) + std::popcount(w2 & c2) + std::popcount(w3 & c3);
        const int32_t extras = std::popcount(c0 & ~w0) + std::popcount(c1 & ~w1) + std::popcount(c2 & ~w2) + std::popcount(c3 & ~w3);
        const int32_t score = matches - 16 * extras;
        // The strict comparison keeps the earlier of two equal candidates, so the order of
        // AddSubProgram calls breaks ties. It also comes before the rejected scan, which then runs
        // only for a candidate that would win.
        if (score <= bestScore)
            continue;
        bool isRejected = false;
        for (size_t r = 0; r < rejectedCount && !isRejected; ++r)
            isRejected = rejected[r] == candidate;
        if (isRejected)
            continue;
        bestScore = score;
        best = static_cast<int>(i);
    }
    return best;
}

// The capacity only reserves room in the two lists; more variants than that can still be added.
SubProgramSet::SubProgramSet(MemoryLabel label, size_t capacity, int32_t stageIndex)
    : m_Label(label), m_Variants(label), m_VariantKeywords(label), m_Rejected(label), m_StageIndex(stageIndex)
{
    m_Variants.reserve(capacity);
    m_VariantKeywords.reserve(capacity);
    m_Cache = MORIX_NEW(VariantCache, kMemShader);
}

SubProgramSet::~SubProgramSet()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    for (RuntimeSubProgram* variant : m_Variants)
    {
        if (device != nullptr)
            device->DestroySubProgram(variant);
        else
            MORIX_DELETE(variant, kMemShader);
    }
    MORIX_DELETE(m_Cache, kMemShader);
}

void SubProgramSet::Release()
{
    // The acquire-release decrement makes the other holders' earlier writes visible to the thread
    // that destroys the set.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member of the object being destroyed, so it is copied out first.
        const MemoryLabel label = m_Label;
        SubProgramSet* self = this;
        MORIX_DELETE(self, label);
    }
}

// Does not touch the cache: a wanted set that is already cached keeps its earlier answer, so add
// the variants before choosing.
void SubProgramSet::AddSubProgram(RuntimeSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    m_Filled = 1;
    GfxDevice* device = CurrentOrMainGfxDevice();
    GpuProgram* program = subProgram->GetGpuProgram();
    // A null program has not been made yet. Such a variant is kept, and its support is checked
    // when it is first chosen.
    if (program != nullptr && !program->IsSupported() && !IsNullDevice(device))
    {
        {
            WriteSpinLockScope write(m_ListLock);
            // The keywords are read from the variant, so this must come before it is destroyed.
            m_Rejected.push_back(subProgram->GetKeywords());
        }
        if (device != nullptr)
            device->DestroySubProgram(subProgram);
        else
            MORIX_DELETE(subProgram, kMemShader);
        return;
    }
    WriteSpinLockScope write(m_ListLock);
    // Both lists grow together under one lock: index i in one must name the same variant as index
    // i in the other, because scoring reads the keywords and returns from the variants.
    m_Variants.push_back(subProgram);
    m_VariantKeywords.push_back(subProgram->GetKeywords());
}

// Null means that no variant fits, and status is still Ok. Callers must check status as well,
// since an unsupported variant is returned as a non-null pointer.
RuntimeSubProgram* SubProgramSet::ChooseSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet* rejectedOut, int32_t& status)
{
    status = kSubProgramChoiceOk;
    // A hit counts unless an extension claims the wanted keywords for this stage and the cached
    // variant has none of them (asked only on a hit with a variant: the common path makes no
    // registry call).
    const auto hitCounts = [&](RuntimeSubProgram* cached) {
        return cached == nullptr || !RenderingExtensionRegistry::HasExtensions() ||
               !(RenderingExtensionRegistry::SharesKeyword(wanted) && RenderingExtensionRegistry::CoversStage(m_StageIndex)) ||
               RenderingExtensionRegistry::SharesKeyword(cached->GetKeywords());
    };
    RuntimeSubProgram* last = nullptr;
    // A remembered answer that hitCounts turns down is not returned; the call goes on to the map
    // and then to scoring.
    if (ReadLastChoice(wanted, last) && hitCounts(last))
        return last;
    // After the last choice: it is emptied before variants are removed, so it never outlives them.
    if (m_ProgramId == -1 && GetVariantCount() == 0)
        return nullptr;
    {
        ReadSpinLockScope read(m_CacheLock);
        VariantCache::Map::const_iterator found = m_Cache->map.find(wanted);
        if (found != m_Cache->map.end() && hitCounts(found->second))
        {
            // Only the shared lock is held here, so other readers may be writing the slot too;
            // hence the non-exclusive form.
            WriteLastChoice(wanted, found->second, false);
            return found->second;
        }
    }

    RuntimeSubProgram* chosen = nullptr;
    {
        // The scope releases the list lock before ValidateVariant, which takes the same lock as
        // writer.
        ReadSpinLockScope read(m_ListLock);
        const int index =
            FindBestMatchingKeywordSet(wanted, m_VariantKeywords.data(), m_VariantKeywords.size(), m_Rejected.data(), m_Rejected.size());
        if (index >= 0)
            chosen = m_Variants[size_t(index)];
    }
    if (chosen != nullptr)
    {
        ValidateVariant(chosen, wanted, rejectedOut, status);
        // An unsupported choice is not cached, so the next call scores again against the longer
        // rejected list.
        if (status == kSubProgramChoiceUnsupported)
            return chosen;
    }

    // The all-ones set is the table's empty key: it cannot be stored, so it is scored each time.
    if (wanted == AllKeywordsSet())
        return chosen;
    WriteSpinLockScope write(m_CacheLock);
    // insert keeps an existing entry, for example when two threads missed on the same set at once.
    // A null choice is stored too, which saves scoring again for a set that nothing fits.
    const auto inserted = m_Cache->map.insert(VariantCache::Map::value_type(wanted, chosen));
    // Takes the pointer from the map, not chosen, so that the last choice agrees with the entry
    // that was kept.
    WriteLastChoice(wanted, inserted.first->second, true);
    return chosen;
}

static_assert(ShaderKeywordSet::kWordCount == 4, "the last choice's words start as the all-ones set, written out word by word");

// A lock-free read checked by the sequence count: the words and pointer count only if the count
// was even before and is unchanged after. A read that overlaps a write fails and the caller falls
// back to the map.
bool SubProgramSet::ReadLastChoice(const ShaderKeywordSet& wanted, RuntimeSubProgram*& chosen) const
{
    const uint32_t before = m_LastSequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    bool same = true, empty = true;
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
    {
        const uint64_t bits = m_LastWords[word].load(std::memory_order_relaxed);
        same &= bits == wanted.GetWord(word);
        empty &= bits == ~uint64_t(0);
    }
    RuntimeSubProgram* read = m_LastChosen.load(std::memory_order_relaxed);
    // Keeps the relaxed loads above from moving past the second read of the count; without it a
    // half-written slot could pass the check.
    std::atomic_thread_fence(std::memory_order_acquire);
    // The all-ones set marks an empty slot: it is never cached, so it is never answered from here.
    if (!same || empty || m_LastSequence.load(std::memory_order_relaxed) != before)
        return false;
    chosen = read;
    return true;
}

// The count goes from even to odd to the next even, for example 4, 5, 6. As writer of the cache
// lock a plain store is enough, since no other thread can be in here. Under the shared lock the
// exchange lets one reader through and the rest leave.
void SubProgramSet::WriteLastChoice(const ShaderKeywordSet& wanted, RuntimeSubProgram* chosen, bool exclusive)
{
    uint32_t sequence = m_LastSequence.load(std::memory_order_relaxed);
    if (exclusive)
        m_LastSequence.store(sequence + 1, std::memory_order_relaxed);
    else if ((sequence & 1u) != 0 ||
             !m_LastSequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_relaxed, std::memory_order_relaxed))
        return; // another reader of the cache is writing it
    // Orders the odd count before the new words, so a reader that sees any new word also sees that
    // the count has changed.
    std::atomic_thread_fence(std::memory_order_release);
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        m_LastWords[word].store(wanted.GetWord(word), std::memory_order_relaxed);
    m_LastChosen.store(chosen, std::memory_order_relaxed);
    // The release store publishes the words and the pointer together with the even count.
    m_LastSequence.store(sequence + 2, std::memory_order_release);
}

RuntimeSubProgram* SubProgramSet::FindBestVariant(const ShaderKeywordSet& wanted)
{
    ReadSpinLockScope read(m_ListLock);
    const int index =
        FindBestMatchingKeywordSet(wanted, m_VariantKeywords.data(), m_VariantKeywords.size(), m_Rejected.data(), m_Rejected.size());
    return index >= 0 ? m_Variants[size_t(index)] : nullptr;
}

// Makes the device program if needed and leaves status alone when it can run. A null program
// counts as unsupported, except on the null device, where every variant is accepted.
void SubProgramSet::ValidateVariant(RuntimeSubProgram* subProgram, const ShaderKeywordSet& wanted, ShaderKeywordSet* rejectedOut,
                                    int32_t& status)
{
    GpuProgram* program = subProgram->EnsureGpuProgram();
    if ((program != nullptr && program->IsSupported()) || IsNullDevice(CurrentOrMainGfxDevice()))
        return;
    // Taken only after EnsureGpuProgram, so the program is not created under the lock.
    WriteSpinLockScope write(m_ListLock);
    if (!ContainsKeywordSet(m_Rejected, wanted))
        m_Rejected.push_back(wanted);
    // Rejected sets are compared with the variants' own sets. With {A,B} wanted and a variant {A}
    // chosen, rejecting {A,B} alone leaves that variant a candidate; its own set is added only
    // when rejectedOut is given.
    if (rejectedOut != nullptr)
    {
        if (!ContainsKeywordSet(m_Rejected, subProgram->GetKeywords()))
            m_Rejected.push_back(subProgram->GetKeywords());
        *rejectedOut = subProgram->GetKeywords();
    }
    status = kSubProgramChoiceUnsupported;
}

void SubProgramSet::RejectKeywordSet(const ShaderKeywordSet& keywords)
{
    WriteSpinLockScope write(m_ListLock);
    if (!ContainsKeywordSet(m_Rejected, keywords))
        m_Rejected.push_back(keywords);
}

// Looks for exact equality; a variant that merely shares some keywords with a listed set does not
// count.
bool SubProgramSet::HasAnyKeywordSet(const dynamic_array<ShaderKeywordSet>& sets)
{
    ReadSpinLockScope read(m_ListLock);
    for (const ShaderKeywordSet& keywords : m_VariantKeywords)
        if (ContainsKeywordSet(sets, keywords))
            return true;
    return false;
}

// The new map is built and the old one freed outside the lock, so that other threads spin only for
// the swap.
void SubProgramSet::ResetCache()
{
    VariantCache* fresh = MORIX_NEW(VariantCache, kMemShader);
    VariantCache* old = nullptr;
    {
        WriteSpinLockScope write(m_CacheLock);
        old = m_Cache;
        m_Cache = fresh;
        // Writes the empty mark under the same lock as the swap. Otherwise ReadLastChoice could
        // still return a variant that is about to be destroyed.
        WriteLastChoice(AllKeywordsSet(), nullptr, true);
    }
    MORIX_DELETE(old, kMemShader);
}

// Variants are unlinked under the list lock and destroyed after it is released.
void SubProgramSet::RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets)
{
    ResetCache();
    dynamic_array<RuntimeSubProgram*> removed(kMemTempAlloc);
    {
        WriteSpinLockScope write(m_ListLock);
        for (const ShaderKeywordSet& keywords : sets)
        {
            for (size_t i = 0; i < m_Variants.size();)
            {
                if (m_VariantKeywords[i] != keywords)
                {
                    ++i;
                    continue;
                }
                removed.push_back(m_Variants[i]);
                // The last element fills the gap and i stays put, so the moved element is tested
                // too. Removing A from A, B, A gives A, B and then B. Variant order, and with it
                // the tie-break, can change.
                m_Variants[i] = m_Variants.back();
                m_VariantKeywords[i] = m_VariantKeywords.back();
                m_Variants.pop_back();
                m_VariantKeywords.pop_back();
            }
        }
    }
    GfxDevice* device = CurrentOrMainGfxDevice();
    for (RuntimeSubProgram* variant : removed)
    {
        if (device != nullptr)
            device->DestroySubProgram(variant);
        else
            MORIX_DELETE(variant, kMemShader);
    }
}

bool SubProgramSet::HasVariants()
{
    ReadSpinLockScope read(m_ListLock);
    // m_Filled stays 1 once a non-null variant was added, even if it was rejected or removed
    // later, so the list must be checked as well.
    return m_Filled != 0 && !m_Variants.empty();
}

// The flag is a snapshot: call this again after variants are added or removed. Only word 0 is
// tested, so the three shadow keywords must have indices below 64.
void SubProgramSet::UpdateUsesShadowKeywords()
{
    constexpr uint64_t kShadowKeywordBits = (uint64_t(1) << kShaderKeywordShadowsDepth) | (uint64_t(1) << kShaderKeywordShadowsScreen) |
                                            (uint64_t(1) << kShaderKeywordShadowsCube);
    ReadSpinLockScope read(m_ListLock);
    uint8_t uses = 0;
    for (const ShaderKeywordSet& keywords : m_VariantKeywords)
        if ((keywords.GetWord(0) & kShadowKeywordBits) != 0)
            uses = 1;
    m_UsesShadowKeywords = uses;
}

// Leaves what output already holds and does not filter duplicates.
void SubProgramSet::AppendRejectedTo(dynamic_array<ShaderKeywordSet>& output)
{
    ReadSpinLockScope read(m_ListLock);
    for (const ShaderKeywordSet& keywords : m_Rejected)
        output.push_back(keywords);
}

size_t SubProgramSet::GetVariantCount()
{
    ReadSpinLockScope read(m_ListLock);
    return m_Variants.size();
}

// An index past the end gives null. Indices do not survive RemoveVariants, which moves elements.
RuntimeSubProgram* SubProgramSet::GetVariant(size_t index)
{
    ReadSpinLockScope read(m_ListLock);
    return index < m_Variants.size() ? m_Variants[index] : nullptr;
}

size_t SubProgramSet::GetRejectedCount()
{
    ReadSpinLockScope read(m_ListLock);
    return m_Rejected.size();
}
} // namespace morix
