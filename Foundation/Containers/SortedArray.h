#pragma once
// Sets kept as a sorted dynamic_array without duplicates: small, contiguous, walked in order and
// searched by halving. Every caller that keeps such a set uses these, so that the ordering and the
// "already there" rule are written once.
#include <algorithm>
#include <functional>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
// Adds the value in its place; false (and the set unchanged) when it is there already.
template<class T, class Less = std::less<T>>
bool InsertSortedUnique(dynamic_array<T>& set, const T& value, Less less = Less())
{
    T* at = std::lower_bound(set.begin(), set.end(), value, less);
    if (at != set.end() && !less(value, *at))
        return false;
    set.insert(at, value);
    return true;
}

// Takes the value out; false when it was not in the set.
template<class T, class Less = std::less<T>>
bool EraseSorted(dynamic_array<T>& set, const T& value, Less less = Less())
{
    T* at = std::lower_bound(set.begin(), set.end(), value, less);
    if (at == set.end() || less(value, *at))
        return false;
    set.erase(at);
    return true;
}

template<class T, class Less = std::less<T>>
bool ContainsSorted(const dynamic_array<T>& set, const T& value, Less less = Less())
{
    const T* at = std::lower_bound(set.begin(), set.end(), value, less);
    return at != set.end() && !less(value, *at);
}
} // namespace morix
