#pragma once
// SubProgramSet: every compiled variant of one program stage of one pass, and the choice of the
// variant that fits a wanted keyword set best.
//
// The choice is cached per wanted set (XXH32 of its 32 bytes, seed 0x8f37154b) in a dense hash
// map whose empty key is the all-ones set; that set is never cached and is chosen by score
// each time. On a miss every variant is scored: matches - 16 x extras (keywords the variant has
// and the wanted set lacks), the earliest of equal scores winning and rejected sets skipped.
// The chosen variant's device program is made on first use; a program the device cannot run
// rejects the wanted set (and, when asked, the variant's own set) and answers status 2, so the
// pass retries. Rejected lists only grow; the cache is reset as a whole when variants are
// removed.
//
// In front of the cache sits the last choice it answered (the wanted set and its variant, under a
// sequence count): a pass drawn again with the same keywords reads it without the cache lock or
// the hash. It is written only while the cache lock is held (a reader of the cache that loses
// the race to write it leaves it) and emptied with the cache, so it never names a variant the
// cache no longer holds.
//
// A set is shared by reference count: the builder holds the first reference, the pass state
// takes one when it attaches the set; the last Release hands every variant to the device.
//
// Threads: ChooseSubProgram and the queries may run on any thread that records draws. The
// cache lock guards the cache; the list lock guards the variants and the rejected sets. No lock
// is held across a device call. Building (AddSubProgram) and RemoveVariants run while no other
// thread chooses from the set, on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

namespace morix
{
class RuntimeSubProgram;

enum SubProgramChoiceStatus : int32_t
{
    kSubProgramChoiceOk = 0,
    kSubProgramChoiceUnsupported = 2,
};

// The index of the best-scoring candidate not in rejected, or -1.
int FindBestMatchingKeywordSet(const ShaderKeywordSet& wanted, const ShaderKeywordSet* candidates, size_t candidateCount,
                               const ShaderKeywordSet* rejected, size_t rejectedCount);
uint32_t HashKeywordSet(const ShaderKeywordSet& keywords);

class SubProgramSet
{
public:
    SubProgramSet(MemoryLabel label, size_t capacity, int32_t stageIndex);
    SubProgramSet(const SubProgramSet&) = delete;
    SubProgramSet& operator=(const SubProgramSet&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the set (memory label of construction).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Takes ownership. A variant whose program already exists and reports itself unsupported
    // (on any device but the null device) is rejected and deleted instead of kept.
    void AddSubProgram(RuntimeSubProgram* subProgram);
    // status becomes kSubProgramChoiceOk, or kSubProgramChoiceUnsupported when the chosen
    // variant's program cannot run (rejectedOut, when given, then receives its keyword set).
    RuntimeSubProgram* ChooseSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet* rejectedOut, int32_t& status);
    // Scoring only, no cache, no creation.
    RuntimeSubProgram* FindBestVariant(const ShaderKeywordSet& wanted);

    // Adds the set to the rejected list unless present.
    void RejectKeywordSet(const ShaderKeywordSet& keywords);
    bool HasAnyKeywordSet(const dynamic_array<ShaderKeywordSet>& sets);
    // Empties the cache, then hands every variant whose set is listed to the device.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets);
    bool HasVariants();
    void UpdateUsesShadowKeywords();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords != 0; }
    // Appends the rejected sets (under the list lock as reader).
    void AppendRejectedTo(dynamic_array<ShaderKeywordSet>& output);

    size_t GetVariantCount();
    RuntimeSubProgram* GetVariant(size_t index);
    size_t GetRejectedCount();
    int32_t GetStageIndex() const { return m_StageIndex; }
    int32_t GetProgramId() const { return m_ProgramId; }
    void SetProgramId(int32_t id) { m_ProgramId = id; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // Through Release only.
    ~SubProgramSet();

private:
    void ValidateVariant(RuntimeSubProgram* subProgram, const ShaderKeywordSet& wanted, ShaderKeywordSet* rejectedOut, int32_t& status);
    void ResetCache();
    // The last choice when it was made for wanted; false when it was not or is being written.
    bool ReadLastChoice(const ShaderKeywordSet& wanted, RuntimeSubProgram*& chosen) const;
    // Called with the cache lock held; exclusive says as writer (the slot is then always taken).
    void WriteLastChoice(const ShaderKeywordSet& wanted, RuntimeSubProgram* chosen, bool exclusive);

    struct VariantCache;

    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<RuntimeSubProgram*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    VariantCache* m_Cache = nullptr;
    ReadWriteSpinLock m_CacheLock;
    // Odd while the last choice is being written; its words start as the all-ones set, which is
    // never cached.
    std::atomic<uint32_t> m_LastSequence{0};
    std::atomic<uint64_t> m_LastWords[ShaderKeywordSet::kWordCount] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
    std::atomic<RuntimeSubProgram*> m_LastChosen{nullptr};
    dynamic_array<ShaderKeywordSet> m_Rejected;
    ReadWriteSpinLock m_ListLock;
    int32_t m_ProgramId = -1;
    int32_t m_StageIndex = 0;
    uint8_t m_Filled = 0;
    uint8_t m_UsesShadowKeywords = 0;
};
} // namespace morix
