#pragma once
// StreamedKeyList: the collector of a muscle clip's streamed keys. Curves are added as cubic
// segments, one entry per curve component and segment (with a lead-in entry at the lowest float
// and a final entry at the last key), and Build sorts them by time, then curve index, and writes
// the key stream of a StreamedClip: frames {time, count, count x {index, c3, c2, c1, c0}}, c3
// the cubic coefficient and c0 the value at the segment start, ended by {+infinity, 0}.
//
// The list lives in temporary memory ("TempAlloc") and is freed right after building.
//
// Threads: one list belongs to one builder.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"

namespace morix
{
struct StreamedKeyEntry
{
    // The segment's start; the lowest float for a lead-in entry.
    float time;
    int32_t curveIndex;
    float c3;
    float c2;
    float c1;
    // The value at the segment start.
    float c0;
};

class StreamedKeyList
{
public:
    // Null when the memory system refuses the list.
    static StreamedKeyList* Create(uint32_t curveCount, size_t reservedEntries);
    static void Destroy(StreamedKeyList* list);

    void AddFloatCurve(int32_t curveIndex, const AnimationCurveTpl<float>& curve);
    // Components at curveIndex, +1, +2 (and +3).
    void AddVector3Curve(int32_t curveIndex, const AnimationCurveTpl<Vector3f>& curve);
    void AddQuaternionCurve(int32_t curveIndex, const AnimationCurveTpl<Quaternionf>& curve);
    // Constant steps: one entry per key, the first at the lowest float.
    void AddStepCurve(int32_t curveIndex, const float* times, const float* values, int32_t count);
    void AddSegment(const StreamedKeyEntry& entry);

    // The sorted stream into the destination's data (words from the blob allocator, 4-byte
    // aligned) and its curve count; false, the destination left empty, when an allocation fails.
    bool Build(StreamedClip& destination, BlobAllocator& allocator);

    size_t GetEntryCount() const { return m_Entries.size(); }
    const StreamedKeyEntry* GetEntries() const { return m_Entries.data(); }

private:
    StreamedKeyList(uint32_t curveCount, size_t reservedEntries);
    template<class T>
    void AddCurve(int32_t curveIndex, const AnimationCurveTpl<T>& curve);

    dynamic_array<StreamedKeyEntry> m_Entries;
    uint32_t m_CurveCount;
};
} // namespace morix
