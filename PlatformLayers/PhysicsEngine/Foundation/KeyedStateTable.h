#pragma once

// States found by a 64-bit key: the states in one dense array, their keys beside them, and an
// open-addressed index of (key, position) slots, probed linearly in a power-of-two table kept at
// most half full. The scene looks up every overlapping shape pair once or twice a step; a node
// map's modulo and pointer hops cost more than the look-up's own work, and a walk over all pairs
// reads one array instead of a list of nodes.
//
// Removing a state moves the last one into its place: a reference or a position lasts until the
// next insert or removal. To remove while walking, walk by position and stay on the position just
// removed. Only this layer's sources include this file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace physx::engine
{

template<typename State, template<typename> class AllocatorOf = std::allocator>
class KeyedStateTable
{
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    uint32_t size() const { return static_cast<uint32_t>(m_States.size()); }
    bool empty() const { return m_States.empty(); }
    State& at(uint32_t position) { return m_States[position]; }
    const State& at(uint32_t position) const { return m_States[position]; }
    uint64_t keyAt(uint32_t position) const { return m_Keys[position]; }

    uint32_t find(uint64_t key) const
    {
        if (m_Slots.empty())
            return kNotFound;
        for (size_t slot = home(key);; slot = (slot + 1) & mask())
        {
            const Slot& s = m_Slots[slot];
            if (s.position == kNotFound)
                return kNotFound;
            if (s.key == key)
                return s.position;
        }
    }

    // The position of the key, tried first at a guessed position: callers that meet the keys in
    // about the order they were added (as the scene meets its pairs) read the dense key array in
    // order instead of a random slot of the index.
    uint32_t findNear(uint64_t key, uint32_t guess) const
    {
        if (guess < m_Keys.size() && m_Keys[guess] == key)
            return guess;
        return find(key);
    }

    State* findState(uint64_t key)
    {
        const uint32_t position = find(key);
        return position == kNotFound ? nullptr : &m_States[position];
    }

    // The state under the key, a default-made one added when there was none.
    State& findOrInsert(uint64_t key, bool& inserted)
    {
        if ((m_States.size() + 1) * 2 > m_Slots.size())
            grow();
        size_t slot = home(key);
        for (; m_Slots[slot].position != kNotFound; slot = (slot + 1) & mask())
        {
            if (m_Slots[slot].key == key)
            {
                inserted = false;
                return m_States[m_Slots[slot].position];
            }
        }
        m_Slots[slot] = Slot{key, size()};
        m_Keys.push_back(key);
        m_States.emplace_back();
        inserted = true;
        return m_States.back();
    }

    // The last state moves into the position.
    void removeAt(uint32_t position)
    {
        eraseSlot(slotOf(m_Keys[position]));
        const uint32_t last = size() - 1;
        if (position != last)
        {
            m_Slots[slotOf(m_Keys[last])].position = position;
            m_Keys[position] = m_Keys[last];
            m_States[position] = std::move(m_States[last]);
        }
        m_Keys.pop_back();
        m_States.pop_back();
    }

    void clear()
    {
        m_States.clear();
        m_Keys.clear();
        m_Slots.clear();
    }

private:
    struct Slot
    {
        uint64_t key = 0;
        uint32_t position = kNotFound;
    };

    size_t mask() const { return m_Slots.size() - 1; }
    // Fibonacci hashing: the key's high product bits spread neighbouring ids over the table.
    size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_Shift); }

    size_t slotOf(uint64_t key) const
    {
        size_t slot = home(key);
        while (m_Slots[slot].key != key || m_Slots[slot].position == kNotFound)
            slot = (slot + 1) & mask();
        return slot;
    }

    // Backward-shift deletion: later slots of the run move up where their home allows, so a
    // probe never stops early at a hole.
    void eraseSlot(size_t hole)
    {
        for (size_t next = (hole + 1) & mask();; next = (next + 1) & mask())
        {
            if (m_Slots[next].position == kNotFound)
                break;
            const size_t wanted = home(m_Slots[next].key);
            // The entry may fill the hole unless its home lies cyclically in (hole, next].
            const bool homeAfterHole = ((next - wanted) & mask()) < ((next - hole) & mask());
            if (!homeAfterHole)
            {
                m_Slots[hole] = m_Slots[next];
                hole = next;
            }
        }
        m_Slots[hole] = Slot{};
    }

    void grow()
    {
        const size_t capacity = m_Slots.empty() ? 16 : m_Slots.size() * 2;
        m_Slots.assign(capacity, Slot{});
        m_Shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --m_Shift;
        for (uint32_t position = 0; position < size(); ++position)
        {
            size_t slot = home(m_Keys[position]);
            while (m_Slots[slot].position != kNotFound)
                slot = (slot + 1) & mask();
            m_Slots[slot] = Slot{m_Keys[position], position};
        }
    }

    std::vector<State, AllocatorOf<State>> m_States;
    std::vector<uint64_t, AllocatorOf<uint64_t>> m_Keys;
    std::vector<Slot, AllocatorOf<Slot>> m_Slots;
    unsigned m_Shift = 64;
};

} // namespace physx::engine
