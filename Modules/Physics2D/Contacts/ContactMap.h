#pragma once
// The contact map: one entry per pair of colliders whose fixtures have a solver contact, with
// the state machine that turns the solver's begin and end reports into enter, stay and exit
// events, the touching count and one point record per solver contact. Pairs are keyed by the
// colliders' instance IDs, the smaller first; everything of one side (fixture, child index,
// rigidbody) is stored in the same order.
//
//     state           next pass sends        transitions
//     1 Enter         Enter                  count to 0: 3; pass: 4
//     4 Stay          Stay (a body awake)    count to 0: 2; rebuilding: stays 4
//     2 Exit          Exit                   begin: 4; pass: deleted
//     3 Enter+Exit    Enter, then Exit       begin: 1; pass: deleted
//
// The map knows nothing of the solver: the contact listener hands it each solver contact as
// its two sides and its flag word, so a test can drive it with contacts of its own.
//
// Main thread; the solver callbacks run inside the solver step.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// The stored numbers.
enum ContactState2D : int32_t
{
    kContactStateNone = 0,
    kContactStateEnter = 1,
    kContactStateExit = 2,
    kContactStateEnterExit = 3,
    kContactStateStay = 4,
};

// The solver contact flags the map reads and writes.
constexpr uint32_t kSolverContactEnabledFlag = 0x0004;
constexpr uint32_t kSolverContactKeepDisabledFlag = 0x0040;

// One solver contact of a pair; "first" and "second" in pair order.
struct ContactPointRecord2D
{
    uint8_t removed = 0;
    uint8_t enabled = 0;
    const void* firstFixture = nullptr;
    const void* secondFixture = nullptr;
    int32_t firstChildIndex = 0;
    int32_t secondChildIndex = 0;
    int32_t pointCount = 0;
    // From the second collider toward the first.
    Vector2f normal;
    Vector2f points[2];
    // The second body's velocity minus the first's, at each point.
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

struct ContactEntry2D
{
    InstanceID firstCollider = 0;
    InstanceID secondCollider = 0;
    dynamic_array<ContactPointRecord2D> points;
    ContactState2D state = kContactStateNone;
    int32_t touchingCount = 0;
    // The colliders' rigidbodies when the entry was made (0 on the ground body).
    InstanceID firstRigidbody = 0;
    InstanceID secondRigidbody = 0;
    bool enabled = false;
    bool isTrigger = false;
    bool rebuilding = false;

    ContactEntry2D() : points(kMemPhysics2D) {}
    bool Names(InstanceID collider) const { return firstCollider == collider || secondCollider == collider; }
};

// A private copy of an entry taken by the contact pass, for the messages. Its point records are
// copies too, in the pass's one array of points (ContactEvents2D).
struct ContactEvent2D
{
    const ContactPointRecord2D* points = nullptr;
    uint32_t pointCount = 0;
    uint32_t firstPoint = 0;
    ContactState2D state = kContactStateNone;
    int32_t touchingCount = 0;
    InstanceID firstRigidbody = 0;
    InstanceID secondRigidbody = 0;
    InstanceID firstCollider = 0;
    InstanceID secondCollider = 0;
    bool enabled = false;
    bool isTrigger = false;
    bool rebuilding = false;
    // The collider whose side is being messaged; written by the dispatch before each message.
    InstanceID receivingCollider = 0;

    const ContactPointRecord2D* begin() const { return points; }
    const ContactPointRecord2D* end() const { return points + pointCount; }
};

// The events of one contact pass and the copies of their point records; both arrays grow by
// doubling from 1 and are freed with the pass.
struct ContactEvents2D
{
    dynamic_array<ContactEvent2D> events;
    dynamic_array<ContactPointRecord2D> points;

    explicit ContactEvents2D(MemoryLabel label) : events(label), points(label) {}
    // Points every event at its copies (the point array no longer grows).
    void BindPoints();
};

// One side of a solver contact as the solver gives it (fixture A or B).
struct SolverContactSide2D
{
    InstanceID collider = 0;
    InstanceID rigidbody = 0;
    const void* fixture = nullptr;
    int32_t childIndex = 0;
    bool sensor = false;
};

class ContactMap
{
public:
    explicit ContactMap(MemoryLabel label);
    ~ContactMap();
    ContactMap(const ContactMap&) = delete;
    ContactMap& operator=(const ContactMap&) = delete;

    static uint64_t KeyOf(InstanceID a, InstanceID b);

    // The solver's reports; a, b in the solver's fixture order, flags the contact's flag word.
    void BeginContact(const SolverContactSide2D& a, const SolverContactSide2D& b, uint32_t& flags);
    void EndContact(const SolverContactSide2D& a, const SolverContactSide2D& b, uint32_t& flags);
    // The pair's record of this solver contact (appended zeroed when new) with the enabled
    // flags taken from the contact; null without an entry. firstIsA tells the caller which
    // solver side is the pair's first.
    ContactPointRecord2D* PreSolve(const SolverContactSide2D& a, const SolverContactSide2D& b, uint32_t flags, bool& firstIsA);
    // The record of this solver contact, or null.
    ContactPointRecord2D* FindRecord(const SolverContactSide2D& a, const SolverContactSide2D& b);

    // Every entry naming the collider freezes in Stay while its fixtures are re-created.
    void BeginRebuild(InstanceID collider);
    // Every entry naming the collider goes without an event.
    void Remove(InstanceID collider);
    // The contact pass over the entries naming the collider (0: all): events are appended when
    // sending (Stay only when isAwake answers that a rigidbody of the pair is awake), entries
    // advance, ended ones go; the events' points are bound at the end.
    void Advance(InstanceID collider, bool send, bool (*isAwake)(const ContactEntry2D& entry), ContactEvents2D& out);
    void Clear();

    const ContactEntry2D* Find(InstanceID a, InstanceID b) const;
    size_t size() const { return m_Entries.size(); }
    // Every entry, in the map's order.
    template<class Visit>
    void ForEach(Visit visit) const
    {
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
            visit(it->value());
    }

private:
    ContactEntry2D* FindEntry(InstanceID a, InstanceID b);

    IntHashMap<uint64_t, ContactEntry2D> m_Entries;
};
} // namespace morix
