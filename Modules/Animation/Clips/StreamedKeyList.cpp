/*
 * Turns keyed curves into the word stream of a StreamedClip, in which each frame holds a time, an
 * entry count and the cubic coefficients of the curves that change at that time. The adding
 * methods append entries to one shared list, one per component and key, in whatever order curves
 * arrive. Build then sorts that list by time and index, packs entries of equal time into frames
 * and copies the result into memory from the caller's allocator. All adding therefore has to come
 * before Build, and the list itself is temporary, made by Create and released by Destroy.
 */
#include "Modules/Animation/Clips/StreamedKeyList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The lowest finite float, so the lead-in entries of different curves compare equal in time and
// share one frame.
constexpr float kLeadInTime = -std::numeric_limits<float>::max();
// A frame of its own for an entry: time and count, then index and four coefficients.
constexpr size_t kEntryBytes = 8 + 20;

// Time, then curve index. A NaN time (a damaged curve) sorts after every other time, so that
// the order stays strict and weak.
inline bool EntryBefore(const StreamedKeyEntry& a, const StreamedKeyEntry& b)
{
    const bool aNaN = a.time != a.time, bNaN = b.time != b.time;
    if (aNaN || bNaN)
        return !aNaN && bNaN ? true : aNaN && bNaN ? a.curveIndex < b.curveIndex : false;
    return a.time < b.time || (a.time == b.time && a.curveIndex < b.curveIndex);
}
} // namespace

StreamedKeyList::StreamedKeyList(uint32_t curveCount, size_t reservedEntries) : m_Entries(kMemTempAlloc), m_CurveCount(curveCount)
{
    if (reservedEntries != 0)
        m_Entries.reserve(reservedEntries);
}

StreamedKeyList* StreamedKeyList::Create(uint32_t curveCount, size_t reservedEntries)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(StreamedKeyList), alignof(StreamedKeyList));
    return memory != nullptr ? new (memory) StreamedKeyList(curveCount, reservedEntries) : nullptr;
}

void StreamedKeyList::Destroy(StreamedKeyList* list)
{
    if (list == nullptr)
        return;
    // The object was placed in raw memory, so its destructor has to run by hand, before the block
    // goes back under the label Create used.
    list->~StreamedKeyList();
    MORIX_FREE(kMemTempAlloc, list);
}

// Component k is written to curveIndex + k, so a curve takes as many consecutive indices as it has
// components. A three-component curve with keys at 0 and 1 s gives nine entries: three lead-in,
// three for the segment, three for the last key.
template<class T>
void StreamedKeyList::AddCurve(int32_t curveIndex, const AnimationCurveTpl<T>& curve)
{
    using Traits = CurveValueTraits<T>;
    const int keyCount = curve.GetKeyCount();
    if (keyCount == 0)
        return;
    const KeyframeTpl<T>& first = curve.GetKey(0);
    const KeyframeTpl<T>& last = curve.GetKey(keyCount - 1);
    // Holds the first value ahead of the first key. A first key already at the lead-in time needs
    // no such entry, as it would repeat that time and index.
    for (int k = 0; k < Traits::kComponentCount; ++k)
        if (first.time != kLeadInTime)
            m_Entries.push_back(StreamedKeyEntry{kLeadInTime, curveIndex + k, 0.0f, 0.0f, 0.0f, Traits::Component(first.value, k)});
    SegmentCache<T> segment;
    for (int key = 0; key + 1 < keyCount; ++key)
    {
        curve.CalculateCacheData(segment, key, key + 1, 0.0f);
        for (int k = 0; k < Traits::kComponentCount; ++k)
            m_Entries.push_back(StreamedKeyEntry{curve.GetKey(key).time, curveIndex + k, Traits::Component(segment.a, k),
                                                 Traits::Component(segment.b, k), Traits::Component(segment.c, k),
                                                 Traits::Component(segment.d, k)});
    }
    // The last key starts no segment, so its value is held as a constant; a curve with a single
    // key gets only this and the lead-in.
    for (int k = 0; k < Traits::kComponentCount; ++k)
        m_Entries.push_back(StreamedKeyEntry{last.time, curveIndex + k, 0.0f, 0.0f, 0.0f, Traits::Component(last.value, k)});
}

void StreamedKeyList::AddFloatCurve(int32_t curveIndex, const AnimationCurveTpl<float>& curve) { AddCurve(curveIndex, curve); }

void StreamedKeyList::AddVector3Curve(int32_t curveIndex, const AnimationCurveTpl<Vector3f>& curve) { AddCurve(curveIndex, curve); }

void StreamedKeyList::AddQuaternionCurve(int32_t curveIndex, const AnimationCurveTpl<Quaternionf>& curve) { AddCurve(curveIndex, curve); }

// The first value takes the lead-in time, so times[0] is not used; each value holds until the next
// entry.
void StreamedKeyList::AddStepCurve(int32_t curveIndex, const float* times, const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        m_Entries.push_back(StreamedKeyEntry{i == 0 ? kLeadInTime : times[i], curveIndex, 0.0f, 0.0f, 0.0f, values[i]});
}

void StreamedKeyList::AddSegment(const StreamedKeyEntry& entry) { m_Entries.push_back(entry); }

bool StreamedKeyList::Build(StreamedClip& destination, BlobAllocator& allocator)
{
    // Emptied first, so a failed build leaves no earlier data behind, though the curve count is
    // already set.
    destination.data.Assign(nullptr, 0);
    destination.curveCount = m_CurveCount;
    // Through a lambda, so that the comparison is inlined into the sort.
    std::sort(m_Entries.begin(), m_Entries.end(), [](const StreamedKeyEntry& a, const StreamedKeyEntry& b) { return EntryBefore(a, b); });
    // The worst case, every entry a frame of its own, so that the writes never grow the buffer.
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    if (!buffer.reserve(kEntryBytes * m_Entries.size() + kEntryBytes))
        return false;
    buffer.resize_uninitialized(kEntryBytes * m_Entries.size() + kEntryBytes);
    uint8_t* at = buffer.data();
    auto put = [&at](const void* value) {
        std::memcpy(at, value, 4);
        at += 4;
    };
    for (size_t i = 0; i < m_Entries.size();)
    {
        size_t end = i + 1;
        // Only exactly equal times share a frame. NaN equals nothing, so each such entry gets its
        // own frame, which the worst-case size covers.
        while (end < m_Entries.size() && m_Entries[end].time == m_Entries[i].time)
            ++end;
        const int32_t count = static_cast<int32_t>(end - i);
        put(&m_Entries[i].time);
        put(&count);
        for (; i < end; ++i)
        {
            const StreamedKeyEntry& entry = m_Entries[i];
            put(&entry.curveIndex);
            put(&entry.c3);
            put(&entry.c2);
            put(&entry.c1);
            put(&entry.c0);
        }
    }
    // A closing frame at infinity with no keys. Nine entries in three frames take 3 * (8 + 60) + 8
    // = 212 bytes, or 53 words, of the 280 reserved.
    const float terminator = std::numeric_limits<float>::infinity();
    const int32_t none = 0;
    put(&terminator);
    put(&none);
    const size_t bytes = static_cast<size_t>(at - buffer.data());
    uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(bytes, 4));
    if (words == nullptr)
        return false;
    std::memcpy(words, buffer.data(), bytes);
    destination.data.Assign(words, static_cast<uint32_t>(bytes / 4));
    return true;
}
} // namespace morix
