/*
 * Collects the solver's begin, pre-solve and end callbacks into per-pair entries and, in a later
 * pass, copies them out as events. BeginContact opens an entry or raises its count, PreSolve finds
 * or adds the record of that contact and hands it back, and EndContact lowers the count and drops
 * or marks the record. Advance copies what they left and only then moves each state on. Pair
 * lookups use an ordered key, so the solver's choice of side A does not matter. BeginRebuild has
 * to run before the old fixtures' contacts end, or those ends would turn the pair to Exit.
 */
#include "Modules/Physics2D/Contacts/ContactMap.h"

namespace morix
{
namespace
{
// The record of one solver contact, its sides in pair order.
struct RecordKey
{
    const void* firstFixture;
    const void* secondFixture;
    int32_t firstChildIndex;
    int32_t secondChildIndex;
};

RecordKey KeyInPairOrder(const SolverContactSide2D& a, const SolverContactSide2D& b, bool firstIsA)
{
    const SolverContactSide2D& first = firstIsA ? a : b;
    const SolverContactSide2D& second = firstIsA ? b : a;
    return RecordKey{first.fixture, second.fixture, first.childIndex, second.childIndex};
}

// All four fields must match, because two fixtures can share several contacts that differ only in
// their child indices. Returns -1 when there is no such record.
int FindRecordIndex(const ContactEntry2D& entry, const RecordKey& key)
{
    for (size_t i = 0; i < entry.points.size(); ++i)
    {
        const ContactPointRecord2D& record = entry.points[i];
        if (record.firstFixture == key.firstFixture && record.secondFixture == key.secondFixture &&
            record.firstChildIndex == key.firstChildIndex && record.secondChildIndex == key.secondChildIndex)
            return static_cast<int>(i);
    }
    return -1;
}

// Removal moves the last record into the gap: the records keep no order.
void RemoveRecordAt(ContactEntry2D& entry, size_t index)
{
    // The last record needs no move. With records A, B, C, removing index 0 leaves C, B, so
    // indices and pointers held across a removal may name another record.
    if (index + 1 != entry.points.size())
        entry.points[index] = entry.points.back();
    entry.points.pop_back();
}

// Capacity doubles from 1.
template<class T>
void GrowByDoubling(dynamic_array<T>& array)
{
    // Call this just before an append, so that the append finds room: capacities run 1, 2, 4, 8.
    if (array.size() == array.capacity())
        array.reserve(array.capacity() == 0 ? 1 : 2 * array.capacity());
}

// Copies the entry as it stands, marked records included. The returned reference holds only until
// the events array grows again.
ContactEvent2D& AppendEvent(ContactEvents2D& out, const ContactEntry2D& entry)
{
    GrowByDoubling(out.events);
    ContactEvent2D& event = out.events.emplace_back();
    // An index is stored here, not a pointer, since later appends may move the point array. With 5
    // points already out and 2 records here, this event gets firstPoint 5 and the next one 7.
    event.firstPoint = static_cast<uint32_t>(out.points.size());
    event.pointCount = static_cast<uint32_t>(entry.points.size());
    for (const ContactPointRecord2D& record : entry.points)
    {
        GrowByDoubling(out.points);
        out.points.push_back(record);
    }
    event.state = entry.state;
    event.touchingCount = entry.touchingCount;
    event.firstRigidbody = entry.firstRigidbody;
    event.secondRigidbody = entry.secondRigidbody;
    event.firstCollider = entry.firstCollider;
    event.secondCollider = entry.secondCollider;
    event.enabled = entry.enabled;
    event.isTrigger = entry.isTrigger;
    event.rebuilding = entry.rebuilding;
    return event;
}
} // namespace

ContactMap::ContactMap(MemoryLabel label) : m_Entries(label) {}
ContactMap::~ContactMap() = default;

// The smaller ID fills the high half, so KeyOf(7, 3) and KeyOf(3, 7) both give 0x0000000300000007.
// The casts through uint32_t stop a negative ID from sign-extending over the other half.
uint64_t ContactMap::KeyOf(InstanceID a, InstanceID b)
{
    const InstanceID first = a < b ? a : b;
    const InstanceID second = a < b ? b : a;
    return (static_cast<uint64_t>(static_cast<uint32_t>(first)) << 32) | static_cast<uint32_t>(second);
}

ContactEntry2D* ContactMap::FindEntry(InstanceID a, InstanceID b)
{
    auto it = m_Entries.find(KeyOf(a, b));
    return it != m_Entries.end() ? &it->value() : nullptr;
}

const ContactEntry2D* ContactMap::Find(InstanceID a, InstanceID b) const
{
    auto it = m_Entries.find(KeyOf(a, b));
    return it != m_Entries.end() ? &it->value() : nullptr;
}

// Counts one more touching contact for the pair; only the first one makes an entry and its Enter
// state.
void ContactMap::BeginContact(const SolverContactSide2D& a, const SolverContactSide2D& b, uint32_t& flags)
{
    const bool isTrigger = a.sensor || b.sensor;
    const bool contactEnabled = (flags & kSolverContactEnabledFlag) != 0;
    if (ContactEntry2D* entry = FindEntry(a.collider, b.collider))
    {
        ++entry->touchingCount;
        entry->isTrigger = isTrigger;
        // Normally the contact's flag decides the entry's enabled state. During a rebuild it is
        // the reverse: the entry's old state is written into the new contact, so a pair that was
        // disabled stays so. For a disabled entry, flags 0x0004 become 0x0040.
        if (!entry->rebuilding)
        {
            entry->enabled = contactEnabled;
            // Touching again within the step that left is no change at all.
            if (entry->state == kContactStateEnterExit)
                entry->state = kContactStateEnter;
            else if (entry->state == kContactStateExit)
                entry->state = kContactStateStay;
        }
        else if (entry->enabled)
            flags = (flags | kSolverContactEnabledFlag) & ~kSolverContactKeepDisabledFlag;
        else
            flags = (flags & ~kSolverContactEnabledFlag) | kSolverContactKeepDisabledFlag;
        return;
    }
    ContactEntry2D& entry = m_Entries[KeyOf(a.collider, b.collider)];
    const bool firstIsA = a.collider < b.collider;
    entry.firstCollider = firstIsA ? a.collider : b.collider;
    entry.secondCollider = firstIsA ? b.collider : a.collider;
    entry.firstRigidbody = firstIsA ? a.rigidbody : b.rigidbody;
    entry.secondRigidbody = firstIsA ? b.rigidbody : a.rigidbody;
    entry.state = kContactStateEnter;
    entry.touchingCount = 1;
    entry.enabled = contactEnabled;
    entry.isTrigger = isTrigger;
    entry.rebuilding = false;
    // Records are not made here; PreSolve adds them as the contacts reach it.
    entry.points.clear();
}

void ContactMap::EndContact(const SolverContactSide2D& a, const SolverContactSide2D& b, uint32_t& flags)
{
    // The flag word is reset even when the pair has no entry, so no disabling outlasts the touch.
    flags = (flags & ~kSolverContactKeepDisabledFlag) | kSolverContactEnabledFlag;
    ContactEntry2D* entry = FindEntry(a.collider, b.collider);
    if (entry == nullptr)
        return;
    --entry->touchingCount;
    if (!entry->isTrigger)
    {
        const int index = FindRecordIndex(*entry, KeyInPairOrder(a, b, a.collider < b.collider));
        if (index >= 0)
        {
            // A record of a pair that entered this step stays for the Enter event.
            if (entry->state == kContactStateEnter || entry->state == kContactStateEnterExit)
                entry->points[static_cast<size_t>(index)].removed = 1;
            else
                RemoveRecordAt(*entry, static_cast<size_t>(index));
        }
    }
    // A rebuilding pair keeps its state at count 0, since its new fixtures may touch again before
    // the pass; Advance settles it then.
    if (entry->touchingCount == 0 && !entry->rebuilding)
    {
        if (entry->state == kContactStateEnter)
            entry->state = kContactStateEnterExit;
        else if (entry->state == kContactStateStay)
            entry->state = kContactStateExit;
    }
}

// Finds or appends the record, then refreshes the enabled flags on both the record and the entry,
// so the entry holds the value of the contact solved last. The returned pointer goes stale once a
// record of this pair is added or removed.
ContactPointRecord2D* ContactMap::PreSolve(const SolverContactSide2D& a, const SolverContactSide2D& b, uint32_t flags, bool& firstIsA)
{
    // Set before the entry lookup, so the caller gets it even when the result is null.
    firstIsA = a.collider < b.collider;
    ContactEntry2D* entry = FindEntry(a.collider, b.collider);
    if (entry == nullptr)
        return nullptr;
    const RecordKey key = KeyInPairOrder(a, b, firstIsA);
    int index = FindRecordIndex(*entry, key);
    if (index < 0)
    {
        GrowByDoubling(entry->points);
        ContactPointRecord2D& record = entry->points.emplace_back();
        record.firstFixture = key.firstFixture;
        record.secondFixture = key.secondFixture;
        record.firstChildIndex = key.firstChildIndex;
        record.secondChildIndex = key.secondChildIndex;
        index = static_cast<int>(entry->points.size()) - 1;
    }
    const bool enabled = (flags & kSolverContactEnabledFlag) != 0;
    entry->enabled = enabled;
    ContactPointRecord2D& record = entry->points[static_cast<size_t>(index)];
    record.enabled = enabled ? 1 : 0;
    return &record;
}

ContactPointRecord2D* ContactMap::FindRecord(const SolverContactSide2D& a, const SolverContactSide2D& b)
{
    ContactEntry2D* entry = FindEntry(a.collider, b.collider);
    if (entry == nullptr)
        return nullptr;
    const int index = FindRecordIndex(*entry, KeyInPairOrder(a, b, a.collider < b.collider));
    return index >= 0 ? &entry->points[static_cast<size_t>(index)] : nullptr;
}

// The touching count and enabled flag are left alone: the count follows the ends and begins of the
// re-creation, and BeginContact reads the flag back.
void ContactMap::BeginRebuild(InstanceID collider)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        ContactEntry2D& entry = it->value();
        if (!entry.Names(collider))
            continue;
        entry.rebuilding = true;
        entry.state = kContactStateStay;
    }
}

void ContactMap::Remove(InstanceID collider)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (it->value().Names(collider))
            m_Entries.erase(it);
}

void ContactEvents2D::BindPoints()
{
    for (ContactEvent2D& event : events)
        event.points = points.data() + event.firstPoint;
}

// For each entry the order is fixed: settle a rebuild, copy the event, purge marked records, step
// the state. Stepping first would send Stay for a new pair. With send false the entries still
// advance and ended ones are still erased.
void ContactMap::Advance(InstanceID collider, bool send, bool (*isAwake)(const ContactEntry2D& entry), ContactEvents2D& out)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        ContactEntry2D& entry = it->value();
        if (collider != 0 && !entry.Names(collider))
            continue;
        // The ends and begins of the re-creation have balanced out by now, so a count of 0 means
        // that the new fixtures do not touch.
        if (entry.rebuilding)
        {
            entry.rebuilding = false;
            if (entry.touchingCount == 0)
                entry.state = kContactStateExit;
        }
        // Stay is suppressed while no rigidbody of the pair is awake.
        const bool appended = send && (entry.state != kContactStateStay || isAwake(entry));
        if (appended)
            AppendEvent(out, entry);
        // The purge follows the copy, so the Enter event still has the marked records. It walks
        // backwards because RemoveRecordAt fills the gap with the last record, which has then been
        // checked already.
        if (entry.touchingCount != static_cast<int32_t>(entry.points.size()))
            for (size_t i = entry.points.size(); i-- > 0;)
                if (entry.points[i].removed != 0)
                    RemoveRecordAt(entry, i);
        switch (entry.state)
        {
        case kContactStateEnter: entry.state = kContactStateStay; break;
        case kContactStateExit: m_Entries.erase(it); break;
        case kContactStateEnterExit:
            if (appended)
            {
                // Enter with the points, then Exit without them.
                out.events.back().state = kContactStateEnter;
                // A copy by value, because the growth below may move the array and leave a
                // reference into it dangling.
                ContactEvent2D exit = out.events.back();
                exit.pointCount = 0;
                exit.state = kContactStateExit;
                GrowByDoubling(out.events);
                out.events.push_back(exit);
                ContactEvent2D& added = out.events.back();
                added.touchingCount = 0;
            }
            m_Entries.erase(it);
            break;
        default: break;
        }
    }
    // Only now is the point array at its final place, so the pointers are set last.
    out.BindPoints();
}

void ContactMap::Clear() { m_Entries.clear(); }
} // namespace morix
