#pragma once
// IntHashMap: the engine's open-addressing map for integer and other word-sized keys
// (instance IDs, class IDs, pointers). Entries live in the bucket array {hash word, key,
// value}: 12 bytes for 32-bit keys and values, larger for wider ones. The probing, load
// limit and rebuild rules are those of HashMapCore.
//
// Keys are hashed with Robert Jenkins' 32-bit integer hash; 64-bit keys are folded to 32
// bits first. Values must be trivially copyable or at least movable.
//
// A map belongs to one thread at a time.

#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/HashMapCore.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
// Robert Jenkins' 32-bit integer hash, the six-step shift-and-add form.
constexpr uint32_t JenkinsIntegerHash(uint32_t key)
{
    key = (key + 0x7ED55D16u) + (key << 12);
    key = (key ^ 0xC761C23Cu) ^ (key >> 19);
    key = (key + 0x165667B1u) + (key << 5);
    key = (key + 0xD3A2646Cu) ^ (key << 9);
    key = (key + 0xFD7046C5u) + (key << 3);
    key = (key ^ 0xB55A4F09u) ^ (key >> 16);
    return key;
}

template<class Key>
struct IntHashMapKeyPolicy
{
    static_assert(std::is_integral_v<Key> || std::is_enum_v<Key> || std::is_pointer_v<Key>,
                  "IntHashMap keys are integers, enumerations or pointers");
    static_assert(sizeof(Key) <= 8, "IntHashMap keys are at most one 64-bit word");

    static uint32_t Hash(Key key)
    {
        uint64_t word;
        if constexpr (std::is_pointer_v<Key>)
            word = reinterpret_cast<uintptr_t>(key);
        else
            word = static_cast<uint64_t>(key);
        if constexpr (sizeof(Key) > 4)
            word ^= word >> 32;
        return JenkinsIntegerHash(static_cast<uint32_t>(word));
    }
    static bool Equal(Key stored, Key key) { return stored == key; }
    static void ConstructKey(void* where, Key key, MemoryLabel) { ::new (where) Key(key); }
};

template<class Key, class Value>
class IntHashMap : public HashMapCore<Key, Value, IntHashMapKeyPolicy<Key>>
{
    using Core = HashMapCore<Key, Value, IntHashMapKeyPolicy<Key>>;

public:
    explicit IntHashMap(MemoryLabel label = kMemHashMap) : Core(label) {}

    Value& operator[](Key key) { return Core::FindOrInsert(key); }
};

static_assert(sizeof(HashMapBucket<int32_t, int32_t>) == 12, "32-bit keys and values make 12-byte buckets");
static_assert(sizeof(HashMapBucket<uint64_t, uint64_t>) == 24, "64-bit keys and values make 24-byte buckets");
} // namespace morix
