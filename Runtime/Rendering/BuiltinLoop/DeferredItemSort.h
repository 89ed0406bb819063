#pragma once
// SortDeferredItems: the sort the loop's passes order their item arrays with. An introspective
// sort: quicksort with a median-of-3 pivot (median of 9 above 65 elements), insertion sort for
// ranges below 32 elements and a budget that falls back to heap sort, so that no input, however
// arranged, costs more than O(n log n) comparisons.
//
// Budgets: a range starts with a budget of its element count; the smaller part of each
// partition is sorted on its own with a budget of its count, the larger part continues with
// budget / 2 + budget / 4; a range whose budget is spent is heap-sorted. Recursion only enters
// the smaller part, so the depth stays below log2(n).
//
//     SortDeferredItems(items.data(), items.data() + items.size(), [](const T& a, const T& b) { return a.key < b.key; });
//
// The order of equal elements is not kept. Threads: any thread; works on the given range only.

#include <algorithm>
#include <cstddef>
#include <utility>

namespace morix
{
namespace deferred_sort_detail
{
constexpr std::ptrdiff_t kInsertionSortBelow = 32;
constexpr std::ptrdiff_t kMedianOfNineAbove = 65;

template<typename T, typename Less>
T* MedianOfThree(T* a, T* b, T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

template<typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        if (!less(*i, *(i - 1)))
            continue;
        T value = std::move(*i);
        T* j = i;
        do
        {
            *j = std::move(*(j - 1));
            --j;
        } while (j > first && less(value, *(j - 1)));
        *j = std::move(value);
    }
}

template<typename T, typename Less>
T* ChoosePivot(T* first, T* last, Less& less)
{
    const std::ptrdiff_t count = last - first;
    T* const back = last - 1;
    T* const middle = first + count / 2;
    if (count <= kMedianOfNineAbove)
        return MedianOfThree(first, middle, back, less);
    const std::ptrdiff_t step = (count - 1) / 8;
    T* const low = MedianOfThree(first, first + step, first + 2 * step, less);
    T* const mid = MedianOfThree(middle - step, middle, middle + step, less);
    T* const high = MedianOfThree(back - 2 * step, back - step, back, less);
    return MedianOfThree(low, mid, high, less);
}

// Moves the pivot to the end and partitions around it; returns the pivot's final place, with
// nothing after it that orders before it and nothing before it that orders after it. Elements
// equal to the pivot stop both scans, so runs of equal elements split evenly.
template<typename T, typename Less>
T* Partition(T* first, T* last, T* pivotChoice, Less& less)
{
    T* const pivot = last - 1;
    std::swap(*pivotChoice, *pivot);
    T* i = first;
    T* j = pivot;
    for (;;)
    {
        while (less(*i, *pivot))
            ++i;
        do
            --j;
        while (j > i && less(*pivot, *j));
        if (i >= j)
            break;
        std::swap(*i, *j);
        ++i;
    }
    std::swap(*i, *pivot);
    return i;
}

template<typename T, typename Less>
void SortRange(T* first, T* last, std::ptrdiff_t budget, Less& less)
{
    while (last - first >= kInsertionSortBelow)
    {
        if (budget <= 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        T* const split = Partition(first, last, ChoosePivot(first, last, less), less);
        const std::ptrdiff_t leftCount = split - first;
        const std::ptrdiff_t rightCount = last - (split + 1);
        budget = budget / 2 + budget / 4;
        if (leftCount < rightCount)
        {
            SortRange(first, split, leftCount, less);
            first = split + 1;
        }
        else
        {
            SortRange(split + 1, last, rightCount, less);
            last = split;
        }
    }
    if (last - first > 1)
        InsertionSort(first, last, less);
}
} // namespace deferred_sort_detail

template<typename T, typename Less>
void SortDeferredItems(T* first, T* last, Less less)
{
    if (first == nullptr || last - first < 2)
        return;
    deferred_sort_detail::SortRange(first, last, last - first, less);
}
} // namespace morix
