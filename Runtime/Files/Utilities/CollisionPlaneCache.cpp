/*
 * Runs lookups and insertions through one probing routine. MakeKey folds a query into a 64-bit
 * key; Probe takes a tag from the key's upper half, starts at the slot that tag selects and
 * reports the match or the slot an insertion may take. FindKey copies a match out, so callers hold
 * no pointer into storage that a later Grow would free. Insert checks m_Free and grows before it
 * probes.
 */
#include "Runtime/Files/Utilities/CollisionPlaneCache.h"

#include <cmath>
#include <cstring>

#include "Foundation/Hashing/CityHash.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Both markers have bit 1 set, which TagOf clears, so no key's tag can equal either.
constexpr uint32_t kEmptyTag = 0xFFFFFFFFu;
constexpr uint32_t kDeletedTag = 0xFFFFFFFEu;
constexpr uint32_t kFirstSlotCount = 64;

// The direction index alters only the key's low three bits, so the six directions of one cell
// share a tag and a probe path; the full key tells them apart.
uint32_t TagOf(uint64_t key) { return static_cast<uint32_t>(key >> 32) & ~3u; }
// With 64 slots, tag 0x12345678 gives 0x1234567 & 63 = 39; with 128 slots it gives 103.
uint32_t HomeOf(uint32_t tag, uint32_t slotCount) { return (tag >> 4) & (slotCount - 1); }
} // namespace

const CollisionPlaneCache::Slot CollisionPlaneCache::kSharedEmptySlot = {kEmptyTag, 0, Vector3f(), Vector3f(), 0, 0};

// With m_Free at 0 the first Insert grows before it writes, so the constant slot is only read; its
// empty tag ends a lookup at once.
CollisionPlaneCache::CollisionPlaneCache()
    : m_Slots(const_cast<Slot*>(&kSharedEmptySlot))
    , m_SlotCount(1)
    , m_Count(0)
    , m_Free(0)
    , m_Label(kMemHashMap)
{
}

CollisionPlaneCache::~CollisionPlaneCache()
{
    if (m_Slots != &kSharedEmptySlot)
        MORIX_FREE(m_Label, m_Slots);
}

int32_t CollisionPlaneCache::CellCoordinate(float value)
{
    // Within 32 bits the truncation, one lower for a negative fraction, is the floor (a float
    // at or beyond 2^24 is a whole number, so the comparison is exact there too).
    if (value > -2147483648.0f && value < 2147483648.0f)
    {
        const int32_t truncated = static_cast<int32_t>(value);
        // -2.5 truncates to -2, which is greater, so the result is -3; -3.0 stays -3.
        return truncated - (static_cast<float>(truncated) > value ? 1 : 0);
    }
    // The conversion of a NaN, an infinity (a cell size of 0) or a value beyond 32 bits would
    // be undefined: they saturate, and NaN counts as 0.
    const float cell = std::floor(value);
    if (cell != cell)
        return 0;
    if (cell >= 2147483648.0f)
        return INT32_MAX;
    if (cell < -2147483648.0f)
        return INT32_MIN;
    // Only -2147483648 itself arrives here, kept out above by the strict comparison, and it fits.
    return static_cast<int32_t>(cell);
}

// (1, -3, 2) gives 3: y is largest and negative. A zero vector passes the x test as a tie and
// gives 1.
uint32_t CollisionPlaneCache::DirectionIndex(const Vector3f& direction)
{
    const float x = std::fabs(direction.x);
    const float y = std::fabs(direction.y);
    const float z = std::fabs(direction.z);
    if (x >= y && x >= z)
        return direction.x > 0.0f ? 0 : 1;
    if (y >= z)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

// With a cell size of 2, position (5, 5, -1) falls in cell (2, 0, -1). The size itself is not
// hashed, so lookups must pass the one the entries were inserted with.
uint64_t CollisionPlaneCache::MakeKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    // The hash of the cell's three integers as twelve bytes, x first.
    const int32_t x = CellCoordinate(position.x / cellSize);
    const int32_t y = CellCoordinate(position.y / (4.0f * cellSize));
    const int32_t z = CellCoordinate(position.z / cellSize);
    return CityHash64OfWords(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z)) ^ DirectionIndex(direction);
}

const CollisionPlaneCache::Slot* CollisionPlaneCache::Probe(uint64_t key, const Slot** insertion) const
{
    const uint32_t tag = TagOf(key);
    const uint32_t mask = m_SlotCount - 1;
    const Slot* firstDeleted = nullptr;
    uint32_t index = HomeOf(tag, m_SlotCount);
    // Triangular steps (home, +1, +3, +6, ...) visit every slot of a power-of-two table.
    for (uint32_t step = 1; step <= m_SlotCount; ++step)
    {
        const Slot& slot = m_Slots[index];
        if (slot.tag == tag && slot.key == key)
            return &slot;
        // An insertion of this key would have taken this slot, so the key cannot lie further
        // along.
        if (slot.tag == kEmptyTag)
        {
            if (insertion != nullptr)
                *insertion = firstDeleted != nullptr ? firstDeleted : &slot;
            return nullptr;
        }
        if (slot.tag == kDeletedTag && firstDeleted == nullptr)
            firstDeleted = &slot;
        index = (index + step) & mask;
    }
    if (insertion != nullptr)
        *insertion = firstDeleted;
    return nullptr;
}

bool CollisionPlaneCache::Find(const Vector3f& position, const Vector3f& direction, float cellSize, Vector3f& normal, Vector3f& point,
                               int32_t& firstValue, int32_t& secondValue) const
{
    return FindKey(MakeKey(position, direction, cellSize), normal, point, firstValue, secondValue);
}

bool CollisionPlaneCache::FindKey(uint64_t key, Vector3f& normal, Vector3f& point, int32_t& firstValue, int32_t& secondValue) const
{
    const Slot* slot = Probe(key, nullptr);
    if (slot == nullptr)
        return false;
    normal = slot->normal;
    point = slot->point;
    firstValue = slot->firstValue;
    secondValue = slot->secondValue;
    return true;
}

bool CollisionPlaneCache::Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& normal, const Vector3f& point,
                                 int32_t firstValue, float cellSize, int32_t secondValue)
{
    const uint64_t key = MakeKey(position, direction, cellSize);
    // Grow replaces m_Slots, so a slot probed before it would dangle. Once 42 entries are in a
    // 64-slot table, the next Insert grows it even if it only replaces one.
    if (m_Free == 0)
        Grow();
    const Slot* insertion = nullptr;
    Slot* slot = const_cast<Slot*>(Probe(key, &insertion));
    if (slot == nullptr)
    {
        slot = const_cast<Slot*>(insertion);
        // A table is never full: it grows before its last free slot is taken.
        if (slot == nullptr)
            return false;
        if (slot->tag == kEmptyTag)
            --m_Free;
        ++m_Count;
        slot->tag = TagOf(key);
        slot->key = key;
    }
    slot->normal = normal;
    slot->point = point;
    slot->firstValue = firstValue;
    slot->secondValue = secondValue;
    return true;
}

// Going from 64 to 128 slots with 42 entries sets m_Free to 85 - 42 = 43; m_Count stays as it is
// because every entry moves over.
void CollisionPlaneCache::Grow()
{
    const bool shared = m_Slots == &kSharedEmptySlot;
    const uint32_t slotCount = shared ? kFirstSlotCount : m_SlotCount * 2;
    Slot* slots = static_cast<Slot*>(MORIX_MALLOC(m_Label, sizeof(Slot) * slotCount));
    for (uint32_t i = 0; i < slotCount; ++i)
        slots[i].tag = kEmptyTag;
    const uint32_t mask = slotCount - 1;
    // The keys are already distinct, so each entry takes the first empty slot on its new path
    // without any comparison.
    for (uint32_t i = 0; !shared && i < m_SlotCount; ++i)
    {
        const Slot& moved = m_Slots[i];
        if (moved.tag == kEmptyTag || moved.tag == kDeletedTag)
            continue;
        uint32_t index = HomeOf(moved.tag, slotCount);
        for (uint32_t step = 1; slots[index].tag != kEmptyTag; ++step)
            index = (index + step) & mask;
        slots[index] = moved;
    }
    if (!shared)
        MORIX_FREE(m_Label, m_Slots);
    m_Slots = slots;
    m_SlotCount = slotCount;
    // At most two thirds of the slots are ever in use.
    m_Free = static_cast<int32_t>(2 * slotCount / 3) - m_Count;
}
} // namespace morix
