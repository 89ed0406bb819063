#pragma once
// The touching tests and contact lists of colliders and rigidbodies, answered from the contact
// map as the last step left it (the solver is not asked). Contact points come out as
// ContactPoint2D elements, one per manifold point: the normal from the element's collider toward
// its other collider, the relative velocity the collider's body minus the other's.
//
// The filtered forms test the other collider of each pair (layer, depth) and its records'
// normals, oriented from the other collider toward the one asked about (normal angle); a pair
// passes the angle test when one of its records does.
// Main thread; never from inside solver callbacks.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Collider2D;
class ContactMap;
class Rigidbody2D;
struct QueryFilter2D;

// The managed ContactPoint2D element, field for field (56 bytes).
struct ContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    InstanceID collider = 0;
    InstanceID otherCollider = 0;
    InstanceID rigidbody = 0;
    InstanceID otherRigidbody = 0;
    int32_t enabled = 0;
};
static_assert(sizeof(ContactPoint2D) == 56, "the managed element's layout");

namespace contact_queries
{
// An entry with its enabled flag set in Enter or Stay; trigger pairs count.
bool IsTouching(const ContactMap& map, const Collider2D* a, const Collider2D* b);
// Such an entry of the collider with the other collider's layer in the mask.
bool IsTouchingLayers(const ContactMap& map, const Collider2D* collider, uint32_t layerMask);
// The pair's points (no trigger, enabled, Enter or Stay) with a as each element's collider;
// the number written, at most capacity.
int GetPairContacts(const ContactMap& map, const Collider2D* a, const Collider2D* b, ContactPoint2D* results, int capacity);
// The points of every pair of the collider (or of the rigidbody's colliders) that is no
// trigger and touches, whatever its enabled flag and state, with the other side as each
// element's collider.
int GetColliderContacts(const ContactMap& map, const Collider2D* collider, ContactPoint2D* results, int capacity);
int GetRigidbodyContacts(const ContactMap& map, const Rigidbody2D* rigidbody, ContactPoint2D* results, int capacity);
// The colliders on the other side of those pairs with at least one point record (trigger pairs
// only when asked, then without records), each once; the number appended.
int GetColliderContactColliders(const ContactMap& map, const Collider2D* collider, bool includeTriggers,
                                dynamic_array<Collider2D*>& colliders);
int GetRigidbodyContactColliders(const ContactMap& map, const Rigidbody2D* rigidbody, bool includeTriggers,
                                 dynamic_array<Collider2D*>& colliders);

// The filtered forms; the filter is normalised on a copy. Trigger pairs touch only with
// includeTriggers and pass the angle test; the contact-point forms never report them.
bool IsTouchingFiltered(const ContactMap& map, const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter);
bool IsTouchingAny(const ContactMap& map, const Collider2D* collider, const QueryFilter2D& filter);
int GetPairContacts(const ContactMap& map, const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter, ContactPoint2D* results,
                    int capacity);
int GetColliderContacts(const ContactMap& map, const Collider2D* collider, const QueryFilter2D& filter, ContactPoint2D* results,
                        int capacity);
int GetRigidbodyContacts(const ContactMap& map, const Rigidbody2D* rigidbody, const QueryFilter2D& filter, ContactPoint2D* results,
                         int capacity);
int GetColliderContactColliders(const ContactMap& map, const Collider2D* collider, const QueryFilter2D& filter,
                                dynamic_array<Collider2D*>& colliders);
int GetRigidbodyContactColliders(const ContactMap& map, const Rigidbody2D* rigidbody, const QueryFilter2D& filter,
                                 dynamic_array<Collider2D*>& colliders);
} // namespace contact_queries
} // namespace morix
