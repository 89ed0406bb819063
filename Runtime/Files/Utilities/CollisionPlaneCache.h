#pragma once
// The memory of the particle collision module's approximate mode: a collision plane found
// for a small region of space and a rough direction of travel, reused for other particles
// in the same region moving the same way. An open-addressing hash map from a key (a grid
// cell of the position, cells four times taller than wide, plus one of six axis
// directions) to a plane (normal and point) and two values the module keeps with it.
//
// A lookup compares a 32-bit tag before the 64-bit key and never allocates; an empty cache
// holds no storage (one shared read-only empty slot) until its first insertion makes 64
// slots, and the table doubles whenever the next insertion would fill more than two thirds
// of it. There is no removal: the module drops the whole cache.
//
// Threads: one thread at a time per cache.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class CollisionPlaneCache
{
public:
    CollisionPlaneCache();
    ~CollisionPlaneCache();
    CollisionPlaneCache(const CollisionPlaneCache&) = delete;
    CollisionPlaneCache& operator=(const CollisionPlaneCache&) = delete;

    // The entry of the position's cell and the direction's axis.
    bool Find(const Vector3f& position, const Vector3f& direction, float cellSize, Vector3f& normal, Vector3f& point, int32_t& firstValue,
              int32_t& secondValue) const;
    // The same by a key of MakeKey: callers looking up many points make their keys first, so
    // that the hashes of several points overlap before the probes branch.
    bool FindKey(uint64_t key, Vector3f& normal, Vector3f& point, int32_t& firstValue, int32_t& secondValue) const;
    // Stores the entry, or replaces the one of the same cell and axis; true.
    bool Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& normal, const Vector3f& point, int32_t firstValue,
                float cellSize, int32_t secondValue);
    // 64 slots for an empty cache, else twice as many; the entries move over.
    void Grow();

    // 1 while the shared empty slot stands in.
    uint32_t GetSlotCount() const { return m_SlotCount; }
    int32_t GetCount() const { return m_Count; }
    // Entries that may still be added before the table grows.
    int32_t GetFree() const { return m_Free; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // The key of a query: CityHash64 of the cell's three integers, XOR the direction index.
    static uint64_t MakeKey(const Vector3f& position, const Vector3f& direction, float cellSize);
    // floor(value) as a 32-bit integer, saturated; NaN gives 0.
    static int32_t CellCoordinate(float value);
    // 0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z, by the largest magnitude (x, then y, first
    // on ties).
    static uint32_t DirectionIndex(const Vector3f& direction);

private:
    struct Slot
    {
        uint32_t tag;
        uint64_t key;
        Vector3f normal;
        Vector3f point;
        int32_t firstValue;
        int32_t secondValue;
    };

    static const Slot kSharedEmptySlot;

    // The matching slot, else the slot an insertion takes (the first deleted one passed, or
    // the empty one that ended the probe; null for a full table).
    const Slot* Probe(uint64_t key, const Slot** insertion) const;

    Slot* m_Slots;
    uint32_t m_SlotCount;
    int32_t m_Count;
    int32_t m_Free;
    MemoryLabel m_Label;
};
} // namespace morix
