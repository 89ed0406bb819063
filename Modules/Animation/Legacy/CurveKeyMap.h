#pragma once
// The names of legacy curve targets and the map that numbers them. A legacy clip names what a
// curve animates by text (path below the animated root, class, attribute, script); the legacy
// Animation component gives every distinct name of all its clips one dense index, the slot of
// its bound-curve array. Keys point at the clip curves' own strings, which outlive the map.
//
//   CurveKeyMap map;
//   map.Reserve();
//   CurveBindingKey key{"Arm/Hand", Transform::GetStaticTypeRecord(), "m_LocalPosition", nullptr, 0};
//   key.hash = CurveBindingKey::ComputeHash(key);
//   int32_t index = map.FindOrInsert(key);
//
// Open addressing with triangular probing; an entry's stored hash has its two low bits cleared
// so that the two marker values (empty, deleted) never collide with a live one.
//
// Threads: main thread (the component's rebuild).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
struct TypeRecord;
class MonoScript;

struct CurveBindingKey
{
    static constexpr uint32_t kHashSeed = 0x8F37154Bu;

    // "/"-separated path below the root, "" for the root itself; not owned.
    const char* path = "";
    const TypeRecord* classType = nullptr;
    // Property name, material property expression or dotted serialized field path; not owned.
    const char* attribute = "";
    // The script whose component a script-field curve means, else null.
    MonoScript* script = nullptr;
    // ComputeHash's result; 0 until computed.
    uint32_t hash = 0;

    // XXH32(path) ^ 4 ^ XXH32(attribute), both with kHashSeed; never 0 or 1 (they become 2), so
    // a curve can keep 0 for "not computed yet".
    static uint32_t ComputeHash(const CurveBindingKey& key);
    // Full hash, class, script, then path and attribute text.
    static bool Equal(const CurveBindingKey& a, const CurveBindingKey& b);
};

// The key of a clip curve's target; its hash is computed on first use and kept in the curve's
// cache field (cachedHash, 0 until then), so that each curve is hashed once.
CurveBindingKey MakeCurveBindingKey(const char* path, const TypeRecord* classType, const char* attribute, MonoScript* script,
                                    uint32_t& cachedHash);

class CurveKeyMap
{
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;
    static constexpr uint32_t kInitialBuckets = 64;
    static constexpr uint32_t kReservedBuckets = 2048;

    struct Entry
    {
        // The key's hash with its two low bits cleared, or kEmpty / kDeleted.
        uint32_t storedHash;
        const char* path;
        const TypeRecord* classType;
        const char* attribute;
        MonoScript* script;
        uint32_t fullHash;
        int32_t index;

        bool IsLive() const { return storedHash < kDeleted; }
    };

    CurveKeyMap();

    // The index of an equal key, else the key's new index (the next one handed out). The key's
    // hash must be computed. Grows first when no empty slot is left.
    int32_t FindOrInsert(const CurveBindingKey& key);
    // The index of an equal key, -1 when absent.
    int32_t Find(const CurveBindingKey& key) const;
    // Marks the key's slot deleted; false when absent. The other keys keep their indices and no
    // index is handed out twice.
    bool Erase(const CurveBindingKey& key);
    // Rehashes into kReservedBuckets buckets unless there are already at least that many.
    void Reserve();
    void Clear();

    uint32_t GetEntryCount() const { return m_EntryCount; }
    // One past the largest index handed out: the size of an array indexed by the keys. Equal to
    // the entry count while nothing was erased.
    uint32_t GetIndexCount() const { return m_NextIndex; }
    uint32_t GetFreeCount() const { return m_FreeCount; }
    uint32_t GetBucketCount() const { return static_cast<uint32_t>(m_Buckets.size()); }
    // Slot order; test IsLive.
    const Entry* Buckets() const { return m_Buckets.data(); }
    // The key of a live entry (its hash is the full hash).
    static CurveBindingKey KeyOf(const Entry& entry);

private:
    // Slot of an equal live key or -1; firstFree receives where an insertion goes (the first
    // deleted slot on the path, else the empty slot that ended it).
    int64_t Probe(const CurveBindingKey& key, uint32_t stored, int64_t& firstFree) const;
    void Rehash(uint32_t bucketCount);

    dynamic_array<Entry> m_Buckets;
    uint32_t m_EntryCount = 0;
    uint32_t m_FreeCount = 0;
    uint32_t m_NextIndex = 0;
};
} // namespace morix
