#pragma once
// The records a 2D collision message carries to scripts: the managed Collision2D made for the
// receiving side of a contact event, and the ContactPoint2D array of a pair made on request.
// Both are filled at the managed layouts' fixed offsets; the native views below are what gets
// written, so that the sides and signs can be checked without the scripting runtime.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"

namespace morix
{
class ContactMap;
struct ContactEvent2D;

// The managed Collision2D's fields after its 16-byte header, but for the contact array at 32
// (null when made).
struct Collision2DRecord
{
    InstanceID otherCollider = 0;     // 16
    InstanceID collider = 0;          // 20, the receiving collider
    InstanceID otherRigidbody = 0;    // 24
    InstanceID rigidbody = 0;         // 28
    Vector2f relativeVelocity;        // 40: the other body's minus the receiving body's at point 0
    int32_t enabled = 0;              // 48
};

// The event seen from its receiving collider.
Collision2DRecord MakeCollision2DRecord(const ContactEvent2D& event);

// The pair's points for the collision's contact list: nothing without an entry, for a trigger
// pair or in a state other than Enter and Stay; else one element per manifold point, signs
// turned so that the normal points from the collider toward the other collider.
void GatherCollisionContacts(const ContactMap& map, InstanceID collider, InstanceID otherCollider, InstanceID rigidbody,
                             InstanceID otherRigidbody, bool enabled, dynamic_array<ContactPoint2D>& output);

// The managed objects (null without the module's managed classes).
void* CreateCollision2D(const void* contactEvent);
// The instance-ID lookups' answer (null for 0 or no object) and the collision's contact points
// for the managed arguments (a null or destroyed one stands for none), for the scripting entries.
MonoObject* ManagedObjectFromInstanceID2D(int32_t instanceID);
MonoArray* CreateCollisionContactsArray(MonoObject* collider, MonoObject* otherCollider, MonoObject* rigidbody, MonoObject* otherRigidbody,
                                        bool enabled);
} // namespace morix
