/*
 * Answers contact questions from the map without changing it: whether colliders touch, at which
 * points, and which colliders touch a given collider or rigidbody. Pair questions fetch one entry
 * through Find; the others walk the whole map with a side function that tells which side of an
 * entry, if either, is the asker's. Both kinds of point query end in AppendElements, which turns
 * the stored pair-order signs to the side wanted. The filtered overloads test against a normalised
 * copy, so the caller's filter stays as given.
 */
#include "Modules/Physics2D/Contacts/ContactQueries.h"

#include <algorithm>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
namespace contact_queries
{
namespace
{
// A pair whose last contact ended is in Exit or EnterExit until the next pass, and this makes it
// read as not touching at once. A disabled pair is not live either.
bool IsLive(const ContactEntry2D& entry)
{
    return entry.enabled && (entry.state == kContactStateEnter || entry.state == kContactStateStay);
}

// Gives null for ID 0, for an ID without an object and for an object of another type; the type
// test has to come before the cast.
Collider2D* ColliderOf(InstanceID id)
{
    Object* object = id != 0 ? InstanceIDToObject(id, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) ? static_cast<Collider2D*>(object) : nullptr;
}

// Reads the owner from the solver body at the time of the query, not from the IDs stored in the
// entry. The fixture must still exist, as it is dereferenced. A body without user data gives 0.
InstanceID BodyOwnerOf(const void* fixture)
{
    const b2Fixture* solverFixture = static_cast<const b2Fixture*>(fixture);
    const Rigidbody2D* owner =
        solverFixture != nullptr ? static_cast<const Rigidbody2D*>(solverFixture->GetBody()->GetUserData()) : nullptr;
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

// The entry's records as elements seen from the collider (the element's collider), until the
// capacity is reached; returns the new count.
// With a filter, records are kept when their normal passes the angle test, always taken from
// the other side toward the collider asked about: that is the element's collider, unless
// elementColliderIsOther (the collider-list forms make the other side the element's collider).
int AppendElements(const ContactEntry2D& entry, InstanceID collider, ContactPoint2D* results, int capacity, int count,
                   const QueryFilter2D* filter = nullptr, bool elementColliderIsOther = false)
{
    // The stored normal points from the second collider toward the first. Take (0, 1): when the
    // collider is the first, sign is -1 and the element gets (0, -1), pointing from the collider
    // toward the other; when it is the second, the normal is kept.
    const bool colliderIsFirst = entry.firstCollider == collider;
    const float sign = colliderIsFirst ? -1.0f : 1.0f;
    // The angle test needs the direction toward the collider asked about. With the collider first
    // and a stored normal of (0, 1), the plain form tests (0, 1), while the collider-list form,
    // whose asker is the second side, tests (0, -1).
    const float tested = elementColliderIsOther ? sign : -sign;
    for (const ContactPointRecord2D& record : entry.points)
    {
        if (filter != nullptr && !filter->AcceptsNormal(Vector2f(tested * record.normal.x, tested * record.normal.y)))
            continue;
        const void* ownFixture = colliderIsFirst ? record.firstFixture : record.secondFixture;
        const void* otherFixture = colliderIsFirst ? record.secondFixture : record.firstFixture;
        // The record's arrays hold two points, which bounds the loop whatever pointCount says.
        for (int i = 0; i < record.pointCount && i < 2; ++i)
        {
            // count runs on across entries, so a full buffer may cut a record in half: capacity 3
            // with two records of two points gives three elements.
            if (count >= capacity)
                return count;
            ContactPoint2D& element = results[count++];
            element.point = record.points[i];
            element.normal = Vector2f(sign * record.normal.x, sign * record.normal.y);
            element.relativeVelocity = Vector2f(sign * record.relativeVelocities[i].x, sign * record.relativeVelocities[i].y);
            element.separation = record.separations[i];
            element.normalImpulse = record.normalImpulses[i];
            element.tangentImpulse = record.tangentImpulses[i];
            element.collider = collider;
            element.otherCollider = colliderIsFirst ? entry.secondCollider : entry.firstCollider;
            element.rigidbody = BodyOwnerOf(ownFixture);
            element.otherRigidbody = BodyOwnerOf(otherFixture);
            // This is the flag of the single contact, which may differ from the entry's.
            element.enabled = record.enabled;
        }
    }
    return count;
}

// The layer and depth tests on the other collider (no filter: passes).
bool PassesOther(const QueryFilter2D* filter, const Collider2D* other)
{
    // A missing collider fails only when there is a filter; without one, its points are still
    // reported.
    return filter == nullptr || (other != nullptr && filter->AcceptsCollider(*other));
}

// Whether one of the entry's records passes the angle test with its normal from the other side
// toward the own side (ownIsFirst: the own collider is the entry's first; the stored normal
// points from the second toward the first).
bool AnyRecordPassesAngle(const ContactEntry2D& entry, bool ownIsFirst, const QueryFilter2D& filter)
{
    const float sign = ownIsFirst ? 1.0f : -1.0f;
    for (const ContactPointRecord2D& record : entry.points)
        if (filter.AcceptsNormal(Vector2f(sign * record.normal.x, sign * record.normal.y)))
            return true;
    // An entry without records ends here too, so under an angle filter it does not count.
    return false;
}

// ownSide answers 1 or 2 for the asker's side of an entry and 0 when it has no part in it. The
// results span the map's entries in the map's own order.
template<class Names>
int GatherContacts(const ContactMap& map, Names ownSide, ContactPoint2D* results, int capacity, const QueryFilter2D* filter = nullptr)
{
    if (results == nullptr || capacity <= 0)
        return 0;
    int count = 0;
    map.ForEach([&](const ContactEntry2D& entry) {
        // The test is on the touching count, not on IsLive, so disabled pairs are listed too and
        // show it in their elements' enabled field.
        if (entry.isTrigger || entry.touchingCount == 0)
            return;
        int side = ownSide(entry);
        if (side == 0)
            return;
        const InstanceID other = side == 1 ? entry.secondCollider : entry.firstCollider;
        if (!PassesOther(filter, ColliderOf(other)))
            return;
        // The other side is each element's collider.
        count = AppendElements(entry, other, results, capacity, count, filter, true);
    });
    return count;
}

// Appends to the list without clearing it and returns only the number added. With three colliders
// in the list, one of them met again and two new ones found, it returns 2 and the list holds five.
template<class Names>
int GatherColliders(const ContactMap& map, Names ownSide, bool includeTriggers, dynamic_array<Collider2D*>& colliders,
                    const QueryFilter2D* filter = nullptr)
{
    int added = 0;
    map.ForEach([&](const ContactEntry2D& entry) {
        if (entry.isTrigger && !includeTriggers)
            return;
        const int side = ownSide(entry);
        if (side == 0)
            return;
        Collider2D* other = ColliderOf(side == 1 ? entry.secondCollider : entry.firstCollider);
        if (other == nullptr || !PassesOther(filter, other))
            return;
        if (!entry.isTrigger)
        {
            // The && binds before the ?:, so an angle filter asks for a passing record, while no
            // filter, or one without an angle, asks only for some record. Trigger pairs skip both
            // tests.
            if (filter != nullptr && filter->filterNormalAngle ? !AnyRecordPassesAngle(entry, side == 1, *filter) : entry.points.empty())
                return;
        }
        // Two colliders of one rigidbody can touch the same other collider, which must be listed
        // once. The search also covers what the caller had in the list.
        if (std::find(colliders.begin(), colliders.end(), other) != colliders.end())
            return;
        colliders.push_back(other);
        ++added;
    });
    return added;
}

// 1 when the collider is the entry's first, 2 when its second, else 0.
auto ColliderSide(const Collider2D* collider)
{
    // The collider must not be null, so callers test it first. The ID is captured by value, and
    // the walk does not use the pointer again.
    const InstanceID id = collider->GetInstanceID();
    return [id](const ContactEntry2D& entry) { return entry.firstCollider == id ? 1 : entry.secondCollider == id ? 2 : 0; };
}

// Matches the rigidbody IDs stored in the entry, so one walk covers all the body's colliders. If
// both sides carry the ID, the first side is taken as its own.
auto RigidbodySide(const Rigidbody2D* rigidbody)
{
    const InstanceID id = rigidbody->GetInstanceID();
    return [id](const ContactEntry2D& entry) { return entry.firstRigidbody == id ? 1 : entry.secondRigidbody == id ? 2 : 0; };
}
} // namespace

// Trigger pairs count as touching here. A collider never touches itself.
bool IsTouching(const ContactMap& map, const Collider2D* a, const Collider2D* b)
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    const ContactEntry2D* entry = map.Find(a->GetInstanceID(), b->GetInstanceID());
    return entry != nullptr && IsLive(*entry);
}

bool IsTouchingLayers(const ContactMap& map, const Collider2D* collider, uint32_t layerMask)
{
    if (collider == nullptr)
        return false;
    const InstanceID id = collider->GetInstanceID();
    bool touching = false;
    map.ForEach([&](const ContactEntry2D& entry) {
        // ForEach has no early stop, so once an answer is found the remaining entries are passed
        // over here.
        if (touching || !entry.Names(id) || !IsLive(entry))
            return;
        const Collider2D* other = ColliderOf(entry.firstCollider == id ? entry.secondCollider : entry.firstCollider);
        // The game object pointer is tested before GetGameObject is used. The remainder keeps the
        // shift below 32: layer 5 tests bit 0x20, and layer 33 would test the same bit as layer 1.
        touching =
            other != nullptr && other->GetGameObjectPtr() != nullptr && (layerMask & (1u << (other->GetGameObject().GetLayer() % 32))) != 0;
    });
    return touching;
}

// The elements are seen from a, so swapping a and b gives the same points with normals and
// relative velocities negated.
int GetPairContacts(const ContactMap& map, const Collider2D* a, const Collider2D* b, ContactPoint2D* results, int capacity)
{
    if (a == nullptr || b == nullptr || a == b || results == nullptr || capacity <= 0)
        return 0;
    const ContactEntry2D* entry = map.Find(a->GetInstanceID(), b->GetInstanceID());
    if (entry == nullptr || entry->isTrigger || !IsLive(*entry))
        return 0;
    return AppendElements(*entry, a->GetInstanceID(), results, capacity, 0);
}

// Unlike the pair form, each element's collider is the other side, and the collider asked about
// appears as otherCollider.
int GetColliderContacts(const ContactMap& map, const Collider2D* collider, ContactPoint2D* results, int capacity)
{
    return collider != nullptr ? GatherContacts(map, ColliderSide(collider), results, capacity) : 0;
}

int GetRigidbodyContacts(const ContactMap& map, const Rigidbody2D* rigidbody, ContactPoint2D* results, int capacity)
{
    return rigidbody != nullptr ? GatherContacts(map, RigidbodySide(rigidbody), results, capacity) : 0;
}

int GetColliderContactColliders(const ContactMap& map, const Collider2D* collider, bool includeTriggers,
                                dynamic_array<Collider2D*>& colliders)
{
    return collider != nullptr ? GatherColliders(map, ColliderSide(collider), includeTriggers, colliders) : 0;
}

int GetRigidbodyContactColliders(const ContactMap& map, const Rigidbody2D* rigidbody, bool includeTriggers,
                                 dynamic_array<Collider2D*>& colliders)
{
    return rigidbody != nullptr ? GatherColliders(map, RigidbodySide(rigidbody), includeTriggers, colliders) : 0;
}

// The layer and depth tests look at b alone, so swapping the arguments can change the answer.
bool IsTouchingFiltered(const ContactMap& map, const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter)
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    const ContactEntry2D* entry = map.Find(a->GetInstanceID(), b->GetInstanceID());
    if (entry == nullptr || !IsLive(*entry))
        return false;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    if (!normalised.AcceptsCollider(*b))
        return false;
    // A trigger pair is decided by includeTriggers alone; the angle test is not applied to it.
    if (entry->isTrigger)
        return normalised.includeTriggers;
    // The angle is taken with normals pointing from b toward a, and one passing record is enough.
    return !normalised.filterNormalAngle || AnyRecordPassesAngle(*entry, entry->firstCollider == a->GetInstanceID(), normalised);
}

bool IsTouchingAny(const ContactMap& map, const Collider2D* collider, const QueryFilter2D& filter)
{
    if (collider == nullptr)
        return false;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    const InstanceID id = collider->GetInstanceID();
    bool touching = false;
    map.ForEach([&](const ContactEntry2D& entry) {
        if (touching || !entry.Names(id) || (entry.isTrigger && !normalised.includeTriggers) || !IsLive(entry))
            return;
        const bool ownIsFirst = entry.firstCollider == id;
        const Collider2D* other = ColliderOf(ownIsFirst ? entry.secondCollider : entry.firstCollider);
        if (other == nullptr || !normalised.AcceptsCollider(*other))
            return;
        // Triggers the filter excludes were turned away above, so a trigger pair that gets here
        // counts without an angle test.
        touching = entry.isTrigger || !normalised.filterNormalAngle || AnyRecordPassesAngle(entry, ownIsFirst, normalised);
    });
    return touching;
}

// The filter tests each record's normal from b toward a, although the elements written out carry
// the opposite direction, from a toward b.
int GetPairContacts(const ContactMap& map, const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter, ContactPoint2D* results,
                    int capacity)
{
    if (a == nullptr || b == nullptr || a == b || results == nullptr || capacity <= 0)
        return 0;
    const ContactEntry2D* entry = map.Find(a->GetInstanceID(), b->GetInstanceID());
    // Trigger pairs leave before the filter is looked at, so its includeTriggers cannot bring them
    // in.
    if (entry == nullptr || entry->isTrigger || !IsLive(*entry))
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    if (!normalised.AcceptsCollider(*b))
        return 0;
    return AppendElements(*entry, a->GetInstanceID(), results, capacity, 0, &normalised);
}

int GetColliderContacts(const ContactMap& map, const Collider2D* collider, const QueryFilter2D& filter, ContactPoint2D* results,
                        int capacity)
{
    if (collider == nullptr)
        return 0;
    // Normalised once before the walk, so each entry is tested against the same values.
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    return GatherContacts(map, ColliderSide(collider), results, capacity, &normalised);
}

int GetRigidbodyContacts(const ContactMap& map, const Rigidbody2D* rigidbody, const QueryFilter2D& filter, ContactPoint2D* results,
                         int capacity)
{
    if (rigidbody == nullptr)
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    return GatherContacts(map, RigidbodySide(rigidbody), results, capacity, &normalised);
}

int GetColliderContactColliders(const ContactMap& map, const Collider2D* collider, const QueryFilter2D& filter,
                                dynamic_array<Collider2D*>& colliders)
{
    if (collider == nullptr)
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    // The trigger choice comes from the filter here, in place of the separate argument of the
    // unfiltered form.
    return GatherColliders(map, ColliderSide(collider), normalised.includeTriggers, colliders, &normalised);
}

int GetRigidbodyContactColliders(const ContactMap& map, const Rigidbody2D* rigidbody, const QueryFilter2D& filter,
                                 dynamic_array<Collider2D*>& colliders)
{
    // This test must come before RigidbodySide, which reads the instance ID through the pointer.
    if (rigidbody == nullptr)
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    return GatherColliders(map, RigidbodySide(rigidbody), normalised.includeTriggers, colliders, &normalised);
}
} // namespace contact_queries
} // namespace morix
