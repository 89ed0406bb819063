#include "Modules/Physics2D/Contacts/ContactQueries.h"

#include <algorithm>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Colliders/Collider2D.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
namespace contact_queries
{
namespace
{
bool IsLive(const ContactEntry2D& entry) { return entry.enabled && (entry.state == kContactStateEnter || entry.state == kContactStateStay); }

Collider2D* ColliderOf(InstanceID id)
{
    Object* object = id != 0 ? InstanceIDToObject(id, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) ? static_cast<Collider2D*>(object) : nullptr;
}

InstanceID BodyOwnerOf(const void* fixture)
{
    const b2Fixture* solverFixture = static_cast<const b2Fixture*>(fixture);
    const Rigidbody2D* owner = solverFixture != nullptr ? static_cast<const Rigidbody2D*>(solverFixture->GetBody()->GetUserData()) : nullptr;
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

// The entry's records as elements seen from the collider (the element's collider), until the
// capacity is reached; returns the new count.
int AppendElements(const ContactEntry2D& entry, InstanceID collider, ContactPoint2D* results, int capacity, int count)
{
    const bool colliderIsFirst = entry.firstCollider == collider;
    const float sign = colliderIsFirst ? -1.0f : 1.0f;
    for (const ContactPointRecord2D& record : entry.points)
    {
        const void* ownFixture = colliderIsFirst ? record.firstFixture : record.secondFixture;
        const void* otherFixture = colliderIsFirst ? record.secondFixture : record.firstFixture;
        for (int i = 0; i < record.pointCount && i < 2; ++i)
        {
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
            element.enabled = record.enabled;
        }
    }
    return count;
}

template<class Names>
int GatherContacts(const ContactMap& map, Names ownSide, ContactPoint2D* results, int capacity)
{
    if (results == nullptr || capacity <= 0)
        return 0;
    int count = 0;
    map.ForEach([&](const ContactEntry2D& entry) {
        if (entry.isTrigger || entry.touchingCount == 0)
            return;
        int side = ownSide(entry);
        if (side == 0)
            return;
        // The other side is each element's collider.
        count = AppendElements(entry, side == 1 ? entry.secondCollider : entry.firstCollider, results, capacity, count);
    });
    return count;
}

template<class Names>
int GatherColliders(const ContactMap& map, Names ownSide, bool includeTriggers, dynamic_array<Collider2D*>& colliders)
{
    int added = 0;
    map.ForEach([&](const ContactEntry2D& entry) {
        if (entry.isTrigger && !includeTriggers)
            return;
        const int side = ownSide(entry);
        if (side == 0 || (!entry.isTrigger && entry.points.empty()))
            return;
        Collider2D* other = ColliderOf(side == 1 ? entry.secondCollider : entry.firstCollider);
        if (other == nullptr || std::find(colliders.begin(), colliders.end(), other) != colliders.end())
            return;
        colliders.push_back(other);
        ++added;
    });
    return added;
}

// 1 when the collider is the entry's first, 2 when its second, else 0.
auto ColliderSide(const Collider2D* collider)
{
    const InstanceID id = collider->GetInstanceID();
    return [id](const ContactEntry2D& entry) { return entry.firstCollider == id ? 1 : entry.secondCollider == id ? 2 : 0; };
}

auto RigidbodySide(const Rigidbody2D* rigidbody)
{
    const InstanceID id = rigidbody->GetInstanceID();
    return [id](const ContactEntry2D& entry) { return entry.firstRigidbody == id ? 1 : entry.secondRigidbody == id ? 2 : 0; };
}
} // namespace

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
        if (touching || !entry.Names(id) || !IsLive(entry))
            return;
        const Collider2D* other = ColliderOf(entry.firstCollider == id ? entry.secondCollider : entry.firstCollider);
        touching = other != nullptr && other->GetGameObjectPtr() != nullptr && (layerMask & (1u << (other->GetGameObject().GetLayer() % 32))) != 0;
    });
    return touching;
}

int GetPairContacts(const ContactMap& map, const Collider2D* a, const Collider2D* b, ContactPoint2D* results, int capacity)
{
    if (a == nullptr || b == nullptr || a == b || results == nullptr || capacity <= 0)
        return 0;
    const ContactEntry2D* entry = map.Find(a->GetInstanceID(), b->GetInstanceID());
    if (entry == nullptr || entry->isTrigger || !IsLive(*entry))
        return 0;
    return AppendElements(*entry, a->GetInstanceID(), results, capacity, 0);
}

int GetColliderContacts(const ContactMap& map, const Collider2D* collider, ContactPoint2D* results, int capacity)
{
    return collider != nullptr ? GatherContacts(map, ColliderSide(collider), results, capacity) : 0;
}

int GetRigidbodyContacts(const ContactMap& map, const Rigidbody2D* rigidbody, ContactPoint2D* results, int capacity)
{
    return rigidbody != nullptr ? GatherContacts(map, RigidbodySide(rigidbody), results, capacity) : 0;
}

int GetColliderContactColliders(const ContactMap& map, const Collider2D* collider, bool includeTriggers, dynamic_array<Collider2D*>& colliders)
{
    return collider != nullptr ? GatherColliders(map, ColliderSide(collider), includeTriggers, colliders) : 0;
}

int GetRigidbodyContactColliders(const ContactMap& map, const Rigidbody2D* rigidbody, bool includeTriggers, dynamic_array<Collider2D*>& colliders)
{
    return rigidbody != nullptr ? GatherColliders(map, RigidbodySide(rigidbody), includeTriggers, colliders) : 0;
}
} // namespace contact_queries
} // namespace morix
