#pragma once
// TransferPair: one stored element of a "map" field, a "pair" of "first" and "second" in that
// order. Classes that keep a map in another form (an ordered multimap, a hash map, a sorted
// array) move it through an array of these. The binary read bounds a stored count by the
// two members' smallest stored sizes together.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferTraits.h"

namespace morix
{
template<class First, class Second>
struct TransferPair
{
    First first{};
    Second second{};

    static const char* GetTypeString() { return "pair"; }
    static constexpr size_t kMinimumStoredBytes = TransferMinimumStoredBytes<First>() + TransferMinimumStoredBytes<Second>();
    static constexpr bool kTriviallyRelocatable = kIsTriviallyRelocatable<First> && kIsTriviallyRelocatable<Second>;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
} // namespace morix
