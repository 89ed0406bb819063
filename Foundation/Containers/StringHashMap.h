#pragma once
// StringHashMap: an open-addressing map keyed by String, on the same table as IntHashMap
// (HashMapCore). The key's hash is the 32-bit xxHash of its bytes with seed 0x8F37154B.
// Lookups take a String or a pointer and length (StringKeyView) without building a String;
// stored keys are copies made under the map's label.
//
// A map belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/HashMapCore.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"

namespace morix
{
constexpr uint32_t kStringHashMapSeed = 0x8F37154Bu;

// Characters and their count, for lookups that should not build a String.
struct StringKeyView
{
    const char* characters;
    size_t length;
};

// The 32-bit xxHash of the bytes with the map's seed.
uint32_t HashStringKey(const char* characters, size_t length);

struct StringHashMapKeyPolicy
{
    static uint32_t Hash(const String& key) { return HashStringKey(key.c_str(), key.length()); }
    static uint32_t Hash(const StringKeyView& key) { return HashStringKey(key.characters, key.length); }
    static bool Equal(const String& stored, const String& key) { return stored == key; }
    static bool Equal(const String& stored, const StringKeyView& key)
    {
        return stored.length() == key.length && (key.length == 0 || std::memcmp(stored.c_str(), key.characters, key.length) == 0);
    }
    static void ConstructKey(void* where, const String& key, MemoryLabel label) { ::new (where) String(key.c_str(), key.length(), label); }
    static void ConstructKey(void* where, const StringKeyView& key, MemoryLabel label)
    {
        ::new (where) String(key.length == 0 ? "" : key.characters, key.length, label);
    }
};

template<class Value>
class StringHashMap : public HashMapCore<String, Value, StringHashMapKeyPolicy>
{
    using Core = HashMapCore<String, Value, StringHashMapKeyPolicy>;

public:
    explicit StringHashMap(MemoryLabel label = kMemHashMap) : Core(label) {}

    using Core::erase;
    using Core::find;
    using Core::insert;
    // Null text is taken as the empty key.
    typename Core::iterator find(const char* text) { return Core::find(View(text)); }
    bool erase(const char* text) { return Core::erase(View(text)); }

    Value& operator[](const String& key) { return Core::FindOrInsert(key); }
    Value& operator[](const char* text) { return Core::FindOrInsert(View(text)); }

private:
    static StringKeyView View(const char* text) { return StringKeyView{text ? text : "", text ? std::strlen(text) : 0}; }
};
} // namespace morix
