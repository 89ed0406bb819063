/*
 * Turns contact data into managed objects for scripts, as seen from one collider of the pair. A
 * collision object is filled from a single contact event and carries no contact points; these come
 * from a separate call that reads the contact map, so they show the map's state at that call and
 * not at the event. Both paths compare the collider with the stored pair order and turn directions
 * to suit. The managed classes come from the module's class record, without which both creators
 * return null.
 */
#include "Modules/Physics2D/Contacts/CollisionObjects2D.h"

#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/Records/Physics2DModuleClasses.h"

namespace morix
{
namespace
{
// The managed object's header.
constexpr size_t kObjectHeaderBytes = 16;

} // namespace

Collision2DRecord MakeCollision2DRecord(const ContactEvent2D& event)
{
    Collision2DRecord record;
    const bool receiverIsSecond = event.receivingCollider == event.secondCollider;
    record.collider = receiverIsSecond ? event.secondCollider : event.firstCollider;
    record.rigidbody = receiverIsSecond ? event.secondRigidbody : event.firstRigidbody;
    record.otherCollider = receiverIsSecond ? event.firstCollider : event.secondCollider;
    record.otherRigidbody = receiverIsSecond ? event.firstRigidbody : event.secondRigidbody;
    // Stored as the second body's minus the first's: the other's minus the receiver's when the
    // receiver is the first.
    if (event.pointCount > 0)
    {
        const Vector2f stored = event.points[0].relativeVelocities[0];
        // Only the first point's first velocity is used. A stored (3, 0) stays (3, 0) for the
        // first collider as receiver and becomes (-3, 0) for the second.
        record.relativeVelocity = receiverIsSecond ? Vector2f(-stored.x, -stored.y) : stored;
    }
    record.enabled = event.enabled ? 1 : 0;
    return record;
}

void GatherCollisionContacts(const ContactMap& map, InstanceID collider, InstanceID otherCollider, InstanceID rigidbody,
                             InstanceID otherRigidbody, bool enabled, dynamic_array<ContactPoint2D>& output)
{
    // Emptied before the tests, so a missing pair, a trigger or a pair in another state than enter
    // or stay yields no points rather than old ones.
    output.clear();
    const ContactEntry2D* entry = map.Find(collider, otherCollider);
    if (entry == nullptr || entry->isTrigger || (entry->state != kContactStateEnter && entry->state != kContactStateStay))
        return;
    // Stored from the second collider toward the first: turned when the collider is the first.
    const float sign = entry->firstCollider == collider ? -1.0f : 1.0f;
    // The cap of 2 keeps the index at 0 or 1 whatever pointCount says. A stored normal (0, 1)
    // comes out as (0, -1) when the collider is the entry's first; separation and impulses have no
    // direction to turn and are copied as stored.
    for (const ContactPointRecord2D& record : entry->points)
        for (int32_t i = 0; i < record.pointCount && i < 2; ++i)
        {
            ContactPoint2D& element = output.emplace_back();
            element.point = record.points[i];
            element.normal = Vector2f(sign * record.normal.x, sign * record.normal.y);
            element.relativeVelocity = Vector2f(sign * record.relativeVelocities[i].x, sign * record.relativeVelocities[i].y);
            element.separation = record.separations[i];
            element.normalImpulse = record.normalImpulses[i];
            element.tangentImpulse = record.tangentImpulses[i];
            element.collider = collider;
            element.otherCollider = otherCollider;
            element.rigidbody = rigidbody;
            element.otherRigidbody = otherRigidbody;
            element.enabled = enabled ? 1 : 0;
        }
}

void* CreateCollision2D(const void* contactEvent)
{
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    if (contactEvent == nullptr || classes == nullptr || classes->collision2D == nullptr)
        return nullptr;
    MonoObject* collision = NewManagedObject(classes->collision2D);
    if (collision == nullptr)
        return nullptr;
    const Collision2DRecord record = MakeCollision2DRecord(*static_cast<const ContactEvent2D*>(contactEvent));
    // Plain values only: the contact array reference at 32 stays the null the runtime made.
    unsigned char* fields = reinterpret_cast<unsigned char*>(collision) + kObjectHeaderBytes;
    // The other side goes first: offset 0 takes otherCollider and offset 4 the receiver, and the
    // rigidbodies follow the same order at 8 and 12. These offsets start after the 16-byte header
    // and must match the managed field layout.
    std::memcpy(fields + 0, &record.otherCollider, 4);
    std::memcpy(fields + 4, &record.collider, 4);
    std::memcpy(fields + 8, &record.otherRigidbody, 4);
    std::memcpy(fields + 12, &record.rigidbody, 4);
    // Bytes 16 to 23 are skipped: with the header added they begin at 32 of the object, where the
    // contact array reference lies.
    std::memcpy(fields + 24, &record.relativeVelocity, 8);
    std::memcpy(fields + 32, &record.enabled, 4);
    return collision;
}

// No type check: the object under the ID (loaded when needed) as its managed object.
MonoObject* ManagedObjectFromInstanceID2D(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
}

// A null or destroyed argument stands for no object (instance ID 0).
MonoArray* CreateCollisionContactsArray(MonoObject* collider, MonoObject* otherCollider, MonoObject* rigidbody, MonoObject* otherRigidbody,
                                        bool enabled)
{
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    if (classes == nullptr || classes->contactPoint2D == nullptr)
        return nullptr;
    dynamic_array<ContactPoint2D> points(kMemTempAlloc);
    if (const ContactMap* map = physics2d_world::Contacts())
        GatherCollisionContacts(*map, GetInstanceIDOfManagedObject(collider), GetInstanceIDOfManagedObject(otherCollider),
                                GetInstanceIDOfManagedObject(rigidbody), GetInstanceIDOfManagedObject(otherRigidbody), enabled, points);
    // Without a contact map, or without matching points, the result is an array of length 0; null
    // is left for a missing class or a failed allocation.
    MonoArray* array = NewManagedArray(classes->contactPoint2D, static_cast<int32_t>(sizeof(ContactPoint2D)), points.size());
    // One block copy, so ContactPoint2D must keep the managed element's size and field order. The
    // empty test avoids taking the address of element 0 in an array that has none.
    if (array != nullptr && !points.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(ContactPoint2D)), points.data(), points.size() * sizeof(ContactPoint2D));
    return array;
}
} // namespace morix
