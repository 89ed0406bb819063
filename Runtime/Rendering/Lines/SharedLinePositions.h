#pragma once
// SharedLinePositions: a line's points in a reference-counted record, shared copy-on-write in
// the way of LineParameters. The renderer holds one reference; each geometry job that builds
// from the points takes its own, so a renderer about to change shared points makes itself a
// private copy first (MakeUnique) and the job keeps the points it took.
//
// Threads: references are added on the main thread only; any thread may drop one (the last
// holder frees the record). The points belong to the main thread while the count is 1.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class alignas(16) SharedLinePositions
{
public:
    // No points, count 1, under the label (the record and its array).
    static SharedLinePositions* Create(MemoryLabel label);
    // The points copied into an array of their own, count 1, under the source's label.
    static SharedLinePositions* Clone(const SharedLinePositions& source);
    // Replaces a record held by others with a private copy, dropping one reference of the shared
    // one; a record held once is kept. Main thread.
    static void MakeUnique(SharedLinePositions*& positions);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }

    dynamic_array<Vector3f>& GetPoints() { return m_Points; }
    const dynamic_array<Vector3f>& GetPoints() const { return m_Points; }
    int32_t GetCount() const { return static_cast<int32_t>(m_Points.size()); }

    explicit SharedLinePositions(MemoryLabel label) : m_Label(label), m_Points(label) {}
    SharedLinePositions(const SharedLinePositions&) = delete;
    SharedLinePositions& operator=(const SharedLinePositions&) = delete;

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<Vector3f> m_Points;
};
} // namespace morix
