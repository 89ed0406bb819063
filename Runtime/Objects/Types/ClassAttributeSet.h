#pragma once
// Sets of classes by type index that class registrations join by listing an attribute: a set
// is registered with the type registry under a key, and whenever the registry assigns type
// indices it clears the set and adds every class whose registration lists that key among its
// attributes (not inherited: each class lists it itself).
//
// The no-follow set is one of them: its classes (textures, meshes, scripts, bundles, the
// preload data and some managers) hold references that the unused-asset collection never
// follows. A class joins it by registering with
//     .attributes = kNoFollowClassAttributeList
// (ClassRegistration.h).
//
// Threads: filled on the main thread while type indices are assigned; read from any thread
// afterwards.

#include <cstdint>

#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
class ClassAttributeSet
{
public:
    static constexpr uint32_t kBitCount = 1024;

    constexpr ClassAttributeSet() = default;
    void Clear()
    {
        for (uint32_t& word : m_Words)
            word = 0;
    }
    void Insert(uint32_t typeIndex)
    {
        if (typeIndex < kBitCount)
            m_Words[typeIndex / 32] |= 1u << (typeIndex % 32);
    }
    bool Contains(uint32_t typeIndex) const { return typeIndex < kBitCount && (m_Words[typeIndex / 32] >> (typeIndex % 32) & 1u) != 0; }
    bool Contains(const TypeRecord* type) const { return type != nullptr && Contains(type->typeIndex); }

private:
    uint32_t m_Words[kBitCount / 32] = {};
};

// The key of the no-follow attribute, the attribute list a no-follow class registers with,
// and the set.
extern const char kNoFollowClassAttributeKey;
extern const ClassAttribute kNoFollowClassAttributes[];
constexpr uint64_t kNoFollowClassAttributeCount = 1;
inline constexpr ClassAttributeList kNoFollowClassAttributeList{kNoFollowClassAttributes, kNoFollowClassAttributeCount};
const ClassAttributeSet& GetNoFollowClassSet();
// Whether the record lists the attribute key.
bool HasClassAttribute(const TypeRecord* type, const void* attributeKey);
} // namespace morix
