#pragma once
// A least-significant-byte radix sort of 32-bit keys answering ranks (key indices in sorted
// order). The ranks survive between sorts: sorting by one key and then by another gives a
// stable sort by both, the last key most significant. Keys already in order cost one pass and
// leave the ranks as they were. A sort of another key count starts from the identity order.
//
// Belongs to one user at a time; its arrays come from the global allocator.

#include <cstdint>
#include <vector>

namespace morix
{
class RadixSorter
{
public:
    // The ranks of the n keys, signed or unsigned, valid until the next sort.
    const uint32_t* Sort(const uint32_t* keys, uint32_t n, bool isSigned);
    const uint32_t* Sort(const int32_t* keys, uint32_t n) { return Sort(reinterpret_cast<const uint32_t*>(keys), n, true); }
    // IEEE single keys (negative ones before positive ones, in value order).
    const uint32_t* Sort(const float* keys, uint32_t n);
    const uint32_t* GetRanks() const { return m_Ranks.data(); }
    // Passes that moved keys in the last sort (tests).
    int GetLastPassCount() const { return m_LastPassCount; }

private:
    enum class KeyKind
    {
        Unsigned,
        Signed,
        Float,
    };
    const uint32_t* SortKeys(const uint32_t* keys, uint32_t n, KeyKind kind);
    // The ranks a sort of n keys starts from: the previous order for the same count, else 0..n-1.
    void PrepareRanks(uint32_t n);
    // Fills the four byte histograms; true when the keys are already in rank order.
    bool CountKeyBytes(const uint32_t* keys, uint32_t n, KeyKind kind);
    // One pass on byte `pass`, from m_Ranks into m_Scratch; negatives counts the keys whose top
    // byte has its high bit set.
    void ScatterPass(const uint32_t* keys, uint32_t n, KeyKind kind, int pass, uint32_t negatives);

    uint32_t m_Histogram[4][256] = {};
    uint32_t m_Offsets[256] = {};
    std::vector<uint32_t> m_Ranks;
    std::vector<uint32_t> m_Scratch;
    uint32_t m_Capacity = 0;
    uint32_t m_LastCount = 0;
    int m_LastPassCount = 0;
};
} // namespace morix
