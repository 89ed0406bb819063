/*
 * Connects managed script calls to the native 2D physics queries, contact lists and collider
 * shapes. Most entry points check their arguments, resolve managed wrappers to native objects and
 * run a query. Hits and colliders are gathered in native memory and turned into managed objects on
 * the way into the result array, while contact points and path points are plain copies or direct
 * writes. Two macros stamp out the cast and overlap entry points, so the single, caller's-array
 * and new-array forms share one argument list. Finally one list of rows is expanded into a name
 * table and a function table, which registration passes on together.
 */
#include "Modules/Physics2D/Bindings/Physics2DOldStyleBindings.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Physics2D/Bindings/Physics2DBindingRows.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/CollisionObjects2D.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Records/Physics2DModuleClasses.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// The managed Ray: origin, then direction.
struct ManagedRay
{
    Vector3f origin;
    Vector3f direction;
};

// A null array counts as length zero, so callers can treat null and empty alike with one test.
int32_t Capacity(MonoArray* array) { return array != nullptr ? ManagedArrayLength(array) : 0; }

// The hit copied into a managed slot with its native collider replaced by its managed object
// (the slot may lie in a managed array, so the store goes through the collector's barrier).
void StoreHit(RaycastHit2D& slot, const RaycastHit2D& hit)
{
    // The collider field means two things: a native pointer in a query's hit, a managed reference
    // in the slot. The struct is therefore copied with the field nulled, and the reference is
    // written on its own afterwards. Copying the hit whole would leave a native address where the
    // collector expects an object.
    RaycastHit2D copy = hit;
    copy.collider = nullptr;
    slot = copy;
    // While the managed object is looked up or created, the slot already holds null, so a
    // collection in between finds no stale or native pointer there.
    Collider2D* collider = hit.collider;
    MonoObject* managed = collider != nullptr ? GetOrCreateManagedObject(collider) : nullptr;
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&slot.collider, managed);
}

// Managed elements are addressed with the native struct's size, so the managed and native layouts
// of a hit must match. The callers keep the index below the array's length.
RaycastHit2D& HitSlot(MonoArray* array, int32_t index)
{
    return *static_cast<RaycastHit2D*>(ManagedArrayElementAddress(array, index, sizeof(RaycastHit2D)));
}

// The single form: the caller's hit written only when exactly one was found.
void WriteSingle(size_t count, const RaycastHit2D& found, RaycastHit2D* hit)
{
    // The callers search with a capacity of one, so the count is 0 or 1. With no hit, the caller's
    // struct keeps whatever it held before; nothing is cleared here.
    if (count == 1 && hit != nullptr)
        StoreHit(*hit, found);
}

// The caller's-array form: the query into scratch of the array's length, then each hit stored.
template<class Query>
int32_t WriteNonAlloc(MonoArray* array, Query query)
{
    // The query fills native scratch rather than the array, because its hits carry native collider
    // pointers that StoreHit has to replace first. A null or empty array returns before the query
    // runs.
    const int32_t capacity = Capacity(array);
    if (capacity <= 0)
        return 0;
    // Small arrays (the common case) take their scratch from the stack.
    constexpr int32_t kStackHits = 16;
    // A length of 16 still fits here; 17 moves to the heap list below, whose memory is released
    // when the function returns.
    RaycastHit2D stackHits[kStackHits];
    dynamic_array<RaycastHit2D> heapHits(kMemTempAlloc);
    RaycastHit2D* scratch = stackHits;
    if (capacity > kStackHits)
    {
        heapHits.resize_initialized(static_cast<size_t>(capacity), RaycastHit2D());
        scratch = heapHits.data();
    }
    // The count is capped at the array's length, so neither the scratch nor the array is overrun
    // if the query reports more. With a length of 4 and 3 hits, slots 0 to 2 are written, slot 3
    // keeps its old content and 3 is returned.
    const int32_t count = std::min(static_cast<int32_t>(query(scratch, static_cast<size_t>(capacity))), capacity);
    for (int32_t i = 0; i < count; ++i)
        StoreHit(HitSlot(array, i), scratch[i]);
    return count;
}

// The new-array form: exactly the hits found, empty rather than null.
MonoArray* HitArray(const dynamic_array<RaycastHit2D>& found)
{
    // Null comes back when the managed hit class is not available, or when the allocation below
    // yields none. Finding no hits is a different case and gives an array of length zero.
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    if (classes == nullptr || classes->raycastHit2D == nullptr)
        return nullptr;
    // The length is the number found, so each slot gets a hit and the script needs no separate
    // count.
    MonoArray* array = NewManagedArray(classes->raycastHit2D, sizeof(RaycastHit2D), found.size());
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
        StoreHit(HitSlot(array, static_cast<int32_t>(i)), found[i]);
    return array;
}

// Null stays null, which is how the single overlap form reports that nothing was found.
MonoObject* ManagedOrNull(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// The first min(list size, array length) colliders as managed objects; that number.
int32_t WriteColliders(MonoArray* array, const dynamic_array<Collider2D*>& colliders)
{
    // Five colliders into an array of three writes the first three and returns 3; the rest are
    // dropped. Two into three returns 2 and leaves the last slot as it was, so the caller must go
    // by the count and not look for a null slot. A null array gives 0.
    const int32_t count = std::min(Capacity(array), static_cast<int32_t>(colliders.size()));
    for (int32_t i = 0; i < count; ++i)
        SetManagedArrayObjectElement(array, i, ManagedOrNull(colliders[i]));
    return count;
}

MonoArray* ColliderArray(const dynamic_array<Collider2D*>& colliders)
{
    // The element class is found through the native type record; without one the result is null
    // rather than an empty array.
    MonoClass* klass = FindManagedClassForNativeType(Collider2D::GetStaticTypeRecord());
    if (klass == nullptr)
        return nullptr;
    // The second argument is the element size, here 8 bytes for one object reference on a 64-bit
    // target. The elements go in through the object setter, not by a raw block copy as in
    // VectorArray.
    MonoArray* array = NewManagedArray(klass, 8, colliders.size());
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), ManagedOrNull(colliders[i]));
    return array;
}

MonoArray* VectorArray(const Vector2f* points, size_t count)
{
    // A vector of two floats holds no object references, so the points can be copied as one block
    // with no collector barrier.
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassVector2), sizeof(Vector2f), count);
    // A zero count skips the copy, so points may be null then. PolygonCollider2D_get_points relies
    // on this to return an empty array for a polygon without paths.
    if (array != nullptr && count > 0)
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

const Vector2f* VectorElements(MonoArray* array)
{
    // This is the array's own storage, not a copy. Null and empty arrays both give null, so
    // element 0 is not addressed in an array that has none.
    return Capacity(array) > 0 ? static_cast<const Vector2f*>(ManagedArrayElementAddress(array, 0, sizeof(Vector2f))) : nullptr;
}

// Callers go on to use the argument without testing it again, so they count on the throw leaving
// the function.
void RequireArgument(const void* argument, const char* name)
{
    if (argument == nullptr)
        ThrowArgumentNullException(name);
}

// Null when there is no physics world; the contact functions then report zero contacts instead of
// raising. The pointer leads into the world, so it is fetched anew for each call and not kept.
const ContactMap* Contacts()
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr ? &world->GetContactMap() : nullptr;
}

// The casts of MorixEngine.Physics2D: no collider to ignore, start-inside forcing and
// same-body skipping off.
#define MORIX_P2D_CAST_FORMS(Query, Params, Floats, Call, CallAll)                                                                         \
    void Physics2D_INTERNAL_CALL_Internal_##Query(Params, RaycastHit2D* hit Floats)                                                        \
    {                                                                                                                                      \
        RaycastHit2D found;                                                                                                                \
        RaycastHit2D* hits = &found;                                                                                                       \
        const size_t capacity = 1;                                                                                                         \
        WriteSingle(Call, found, hit);                                                                                                     \
    }                                                                                                                                      \
    int32_t Physics2D_INTERNAL_CALL_Internal_##Query##NonAlloc(Params, MonoArray* results Floats)                                          \
    {                                                                                                                                      \
        return WriteNonAlloc(results, [&](RaycastHit2D* hits, size_t capacity) { return Call; });                                          \
    }                                                                                                                                      \
    MonoArray* Physics2D_INTERNAL_CALL_Internal_##Query##All(Params Floats)                                                                \
    {                                                                                                                                      \
        dynamic_array<RaycastHit2D> found(kMemTempAlloc);                                                                                  \
        CallAll;                                                                                                                           \
        return HitArray(found);                                                                                                            \
    }
// Keeps a comma-separated parameter list together as one macro argument. A list meant for the
// Floats position starts with a comma of its own, so that position can also be left empty:
// MORIX_P2D_ARGS(, float distance) placed after the hit parameter adds a second parameter, and an
// empty argument adds none.
#define MORIX_P2D_ARGS(...) __VA_ARGS__

// Each use defines three functions: single, NonAlloc and All. The call text is pasted into them,
// so it must use the names they declare: hits and capacity for the first two, found for the list.
// In the single form hits points at one local hit and capacity is 1; in NonAlloc both are the
// lambda's parameters, supplied by WriteNonAlloc. Linecast leaves the Floats position empty, as
// its end point already sets the length.
MORIX_P2D_CAST_FORMS(Linecast, MORIX_P2D_ARGS(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter), ,
                     PhysicsQuery2D::Linecast(*start, *end, *filter, nullptr, false, hits, capacity),
                     PhysicsQuery2D::LinecastAll(*start, *end, *filter, nullptr, false, found))
MORIX_P2D_CAST_FORMS(Raycast, MORIX_P2D_ARGS(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* filter),
                     MORIX_P2D_ARGS(, float distance),
                     PhysicsQuery2D::Raycast(*origin, *direction, *filter, nullptr, false, hits, capacity, distance),
                     PhysicsQuery2D::RaycastAll(*origin, *direction, *filter, nullptr, false, found, distance))
MORIX_P2D_CAST_FORMS(CircleCast, MORIX_P2D_ARGS(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* filter),
                     MORIX_P2D_ARGS(, float radius, float distance),
                     PhysicsQuery2D::CircleCast(*origin, radius, *direction, *filter, nullptr, false, hits, capacity, distance),
                     PhysicsQuery2D::CircleCastAll(*origin, radius, *direction, *filter, nullptr, false, found, distance))
MORIX_P2D_CAST_FORMS(BoxCast,
                     MORIX_P2D_ARGS(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* filter),
                     MORIX_P2D_ARGS(, float angle, float distance),
                     PhysicsQuery2D::BoxCast(*origin, *size, angle, *direction, *filter, nullptr, false, hits, capacity, distance),
                     PhysicsQuery2D::BoxCastAll(*origin, *size, angle, *direction, *filter, nullptr, false, found, distance))
MORIX_P2D_CAST_FORMS(CapsuleCast,
                     MORIX_P2D_ARGS(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction,
                                    const QueryFilter2D* filter),
                     MORIX_P2D_ARGS(, float angle, float distance),
                     PhysicsQuery2D::CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, *filter, nullptr, false, hits,
                                                 capacity, distance),
                     PhysicsQuery2D::CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, *filter, nullptr, false, found,
                                                    distance))
#undef MORIX_P2D_CAST_FORMS

// The 3D ray against the 2D colliders.
void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const ManagedRay* ray, int32_t layerMask, RaycastHit2D* hit, float distance)
{
    // WriteSingle takes this hit by reference and reads it in its body, so the query has filled it
    // by then, whatever order the arguments are evaluated in.
    RaycastHit2D found;
    WriteSingle(PhysicsQuery2D::GetRayIntersection(ray->origin, ray->direction, layerMask, nullptr, &found, 1, distance), found, hit);
}
int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const ManagedRay* ray, MonoArray* results, int32_t layerMask, float distance)
{
    // The lambda captures by reference, which holds because WriteNonAlloc runs it before returning
    // and keeps no copy.
    return WriteNonAlloc(results, [&](RaycastHit2D* hits, size_t capacity) {
        return PhysicsQuery2D::GetRayIntersection(ray->origin, ray->direction, layerMask, nullptr, hits, capacity, distance);
    });
}
MonoArray* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const ManagedRay* ray, int32_t layerMask, float distance)
{
    // No capacity is passed in this form: the hits gather in a temporary list and HitArray sizes
    // the managed array from it.
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    PhysicsQuery2D::GetRayIntersectionAll(ray->origin, ray->direction, layerMask, nullptr, found, distance);
    return HitArray(found);
}

// The overlaps: the single form the first collider, the others every collider of the list.
#define MORIX_P2D_OVERLAP_FORMS(Query, Params, Floats, FirstCall, ListCall)                                                                \
    MonoObject* Physics2D_INTERNAL_CALL_Internal_##Query(Params Floats) { return ManagedOrNull(FirstCall); }                               \
    int32_t Physics2D_INTERNAL_CALL_Internal_##Query##NonAlloc(Params, MonoArray* results Floats)                                          \
    {                                                                                                                                      \
        if (Capacity(results) <= 0)                                                                                                        \
            return 0;                                                                                                                      \
        dynamic_array<Collider2D*> found(kMemTempAlloc);                                                                                   \
        ListCall;                                                                                                                          \
        return WriteColliders(results, found);                                                                                             \
    }                                                                                                                                      \
    MonoArray* Physics2D_INTERNAL_CALL_Internal_##Query##All(Params Floats)                                                                \
    {                                                                                                                                      \
        dynamic_array<Collider2D*> found(kMemTempAlloc);                                                                                   \
        ListCall;                                                                                                                          \
        return ColliderArray(found);                                                                                                       \
    }

// The area as the box between its corners.
Vector2f AreaCentre(const Vector2f& a, const Vector2f& b) { return Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }
// The absolute difference lets the two points be any pair of opposite corners, in either order.
// Points (3, 1) and (1, 5) give the centre (2, 3) and the size (2, 4).
Vector2f AreaSize(const Vector2f& a, const Vector2f& b) { return Vector2f(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

// Each use again defines three functions. The list call is pasted into two of them, so it must
// fill a list named found. The NonAlloc form gathers the whole list and then lets WriteColliders
// cut it to the array, so a short array does not shorten the query. OverlapArea has no query of
// its own: it runs the box query at angle 0 on the centre and size taken from its corners.
MORIX_P2D_OVERLAP_FORMS(OverlapPoint, MORIX_P2D_ARGS(const Vector2f* point, const QueryFilter2D* filter), ,
                        PhysicsQuery2D::OverlapPoint(*point, *filter), PhysicsQuery2D::OverlapPointAll(*point, *filter, nullptr, found))
MORIX_P2D_OVERLAP_FORMS(OverlapCircle, MORIX_P2D_ARGS(const Vector2f* point, const QueryFilter2D* filter), MORIX_P2D_ARGS(, float radius),
                        PhysicsQuery2D::OverlapCircle(*point, radius, *filter),
                        PhysicsQuery2D::OverlapCircleAll(*point, radius, *filter, found))
MORIX_P2D_OVERLAP_FORMS(OverlapBox, MORIX_P2D_ARGS(const Vector2f* point, const Vector2f* size, const QueryFilter2D* filter),
                        MORIX_P2D_ARGS(, float angle), PhysicsQuery2D::OverlapBox(*point, *size, angle, *filter),
                        PhysicsQuery2D::OverlapBoxAll(*point, *size, angle, *filter, found))
MORIX_P2D_OVERLAP_FORMS(OverlapArea, MORIX_P2D_ARGS(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter), ,
                        PhysicsQuery2D::OverlapBox(AreaCentre(*pointA, *pointB), AreaSize(*pointA, *pointB), 0.0f, *filter),
                        PhysicsQuery2D::OverlapBoxAll(AreaCentre(*pointA, *pointB), AreaSize(*pointA, *pointB), 0.0f, *filter, found))
MORIX_P2D_OVERLAP_FORMS(OverlapCapsule,
                        MORIX_P2D_ARGS(const Vector2f* point, const Vector2f* size, int32_t capsuleDirection, const QueryFilter2D* filter),
                        MORIX_P2D_ARGS(, float angle), PhysicsQuery2D::OverlapCapsule(*point, *size, capsuleDirection, angle, *filter),
                        PhysicsQuery2D::OverlapCapsuleAll(*point, *size, capsuleDirection, angle, *filter, found))
#undef MORIX_P2D_OVERLAP_FORMS

// Collider overlap and contact lists: the named checks first, in order.
int32_t Physics2D_INTERNAL_CALL_OverlapCollider(MonoObject* collider, const QueryFilter2D* filter, MonoArray* results)
{
    // The order decides what the script sees: with both arguments null, the exception names the
    // collider. An empty array returns 0 before the wrapper is resolved or the query runs.
    RequireArgument(collider, "collider");
    RequireArgument(results, "results");
    if (Capacity(results) == 0)
        return 0;
    const Collider2D& native = RequiredNativeOf<Collider2D>(collider);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    PhysicsQuery2D::OverlapCollider(native, nullptr, *filter, found);
    return WriteColliders(results, found);
}
ContactPoint2D* ContactElements(MonoArray* results)
{
    // Contacts are written straight into the managed array, with no scratch between, and the
    // callers pass its length along as the limit. They rule out an empty array first, since this
    // addresses element 0.
    return static_cast<ContactPoint2D*>(ManagedArrayElementAddress(results, 0, sizeof(ContactPoint2D)));
}
int32_t Physics2D_INTERNAL_CALL_GetColliderContacts(MonoObject* collider, const QueryFilter2D* filter, MonoArray* results)
{
    RequireArgument(collider, "collider");
    RequireArgument(results, "results");
    // The world is looked up after the argument checks, so a null argument raises even when there
    // is no world.
    const ContactMap* map = Contacts();
    if (Capacity(results) == 0 || map == nullptr)
        return 0;
    return contact_queries::GetColliderContacts(*map, NativeOfManaged<Collider2D>(collider), *filter, ContactElements(results),
                                                Capacity(results));
}
int32_t Physics2D_INTERNAL_CALL_GetColliderColliderContacts(MonoObject* collider1, MonoObject* collider2, const QueryFilter2D* filter,
                                                            MonoArray* results)
{
    // Checked in parameter order, so the exception names the first null one: with collider2 and
    // results both null, it is collider2.
    RequireArgument(collider1, "collider1");
    RequireArgument(collider2, "collider2");
    RequireArgument(results, "results");
    const ContactMap* map = Contacts();
    if (Capacity(results) == 0 || map == nullptr)
        return 0;
    return contact_queries::GetPairContacts(*map, NativeOfManaged<Collider2D>(collider1), NativeOfManaged<Collider2D>(collider2), *filter,
                                            ContactElements(results), Capacity(results));
}
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContacts(MonoObject* rigidbody, const QueryFilter2D* filter, MonoArray* results)
{
    RequireArgument(rigidbody, "rigidbody");
    RequireArgument(results, "results");
    const ContactMap* map = Contacts();
    if (Capacity(results) == 0 || map == nullptr)
        return 0;
    return contact_queries::GetRigidbodyContacts(*map, NativeOfManaged<Rigidbody2D>(rigidbody), *filter, ContactElements(results),
                                                 Capacity(results));
}
int32_t Physics2D_INTERNAL_CALL_GetColliderContactsCollidersOnly(MonoObject* collider, const QueryFilter2D* filter, MonoArray* results)
{
    RequireArgument(collider, "collider");
    RequireArgument(results, "results");
    const ContactMap* map = Contacts();
    if (Capacity(results) == 0 || map == nullptr)
        return 0;
    // The array receives managed colliders rather than contact points, so the native pointers go
    // through a list first; WriteColliders then converts them and cuts them to the array's length.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    contact_queries::GetColliderContactColliders(*map, NativeOfManaged<Collider2D>(collider), *filter, found);
    return WriteColliders(results, found);
}
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(MonoObject* rigidbody, const QueryFilter2D* filter, MonoArray* results)
{
    RequireArgument(rigidbody, "rigidbody");
    RequireArgument(results, "results");
    const ContactMap* map = Contacts();
    if (Capacity(results) == 0 || map == nullptr)
        return 0;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    contact_queries::GetRigidbodyContactColliders(*map, NativeOfManaged<Rigidbody2D>(rigidbody), *filter, found);
    return WriteColliders(results, found);
}

// An instance ID alone picks the object, so the collider and body lookups share one helper.
MonoObject* Physics2D_GetColliderFromInstanceID(int32_t instanceID) { return ManagedObjectFromInstanceID2D(instanceID); }
MonoObject* Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID) { return ManagedObjectFromInstanceID2D(instanceID); }

// MorixEngine.Rigidbody2D: the array checks come before the wrapper's here.
int32_t Rigidbody2D_GetAttachedColliders(MonoObject* self, MonoArray* results)
{
    // A null array raises and an empty one returns 0 before self is looked at, so a wrapper with
    // no native body raises only once there is room for a result.
    RequireArgument(results, "results");
    if (Capacity(results) == 0)
        return 0;
    const Rigidbody2D& body = NativeThisOrThrow<Rigidbody2D>(self);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    body.GetAttachedColliders(found);
    return WriteColliders(results, found);
}
int32_t Rigidbody2D_INTERNAL_CALL_OverlapCollider(MonoObject* self, const QueryFilter2D* filter, MonoArray* results)
{
    RequireArgument(results, "results");
    if (Capacity(results) == 0)
        return 0;
    const Rigidbody2D& body = NativeThisOrThrow<Rigidbody2D>(self);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    body.OverlapCollider(*filter, found);
    return WriteColliders(results, found);
}
int32_t Rigidbody2D_INTERNAL_CALL_Cast(MonoObject* self, const Vector2f* direction, MonoArray* results, float distance)
{
    // The wrapper comes first here, so a bad self raises even when the array is null. The array
    // itself is not required: WriteNonAlloc turns null into a result of 0.
    const Rigidbody2D& body = NativeThisOrThrow<Rigidbody2D>(self);
    // Narrowing the capacity to int loses nothing, as it came from an int32_t array length.
    return WriteNonAlloc(
        results, [&](RaycastHit2D* hits, size_t capacity) { return body.Cast(*direction, hits, static_cast<int>(capacity), distance); });
}
int32_t Rigidbody2D_INTERNAL_CALL_Internal_Cast(MonoObject* self, const Vector2f* direction, const QueryFilter2D* filter,
                                                MonoArray* results, float distance)
{
    const Rigidbody2D& body = NativeThisOrThrow<Rigidbody2D>(self);
    return WriteNonAlloc(results, [&](RaycastHit2D* hits, size_t capacity) {
        return body.CastFiltered(*direction, *filter, hits, static_cast<int>(capacity), distance);
    });
}

// MorixEngine.Collider2D.
int32_t Collider2D_INTERNAL_CALL_Internal_Raycast(MonoObject* self, const Vector2f* direction, const QueryFilter2D* filter,
                                                  MonoArray* results, float distance)
{
    // As with the body casts, self must resolve, while a null results array yields 0 and raises
    // nothing.
    const Collider2D& collider = NativeThisOrThrow<Collider2D>(self);
    return WriteNonAlloc(results, [&](RaycastHit2D* hits, size_t capacity) {
        return collider.Raycast(*direction, *filter, hits, static_cast<int>(capacity), distance);
    });
}
int32_t Collider2D_INTERNAL_CALL_Internal_Cast(MonoObject* self, const Vector2f* direction, const QueryFilter2D* filter,
                                               uint8_t ignoreSiblingColliders, MonoArray* results, float distance)
{
    const Collider2D& collider = NativeThisOrThrow<Collider2D>(self);
    return WriteNonAlloc(results, [&](RaycastHit2D* hits, size_t capacity) {
        // The flag crosses from managed code as one byte; a nonzero value counts as true.
        return collider.Cast(*direction, *filter, ignoreSiblingColliders != 0, hits, static_cast<int>(capacity), distance);
    });
}

// Points and paths.
MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    // The reference is to the collider's own list, and the script gets a copy: changing the
    // returned array leaves the collider alone until it is assigned back.
    const dynamic_array<Vector2f>& points = NativeThisOrThrow<EdgeCollider2D>(self).GetPoints();
    return VectorArray(points.data(), points.size());
}
void EdgeCollider2D_set_points(MonoObject* self, MonoArray* points)
{
    EdgeCollider2D& edge = NativeThisOrThrow<EdgeCollider2D>(self);
    // A null or empty array arrives as a null pointer with count 0, and SetPoints decides whether
    // the points are acceptable. A refusal is logged, not thrown, so the script carries on.
    if (!edge.SetPoints(VectorElements(points), static_cast<size_t>(Capacity(points))))
        MORIX_LOG_ERROR("Invalid points assigned to 2D edge collider.");
}
MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const Polygon2D& polygon = NativeThisOrThrow<PolygonCollider2D>(self).GetPoints();
    // Path 0 can be read only if it exists, so a polygon without paths gives an empty array.
    // Further paths are not part of this property; PolygonCollider2D_GetPath reaches them by
    // index.
    if (polygon.GetPathCount() == 0)
        return VectorArray(nullptr, 0);
    const Polygon2DPath& path = polygon.GetPath(0);
    return VectorArray(path.data(), path.size());
}
void PolygonCollider2D_set_points(MonoObject* self, MonoArray* points)
{
    PolygonCollider2D& polygon = NativeThisOrThrow<PolygonCollider2D>(self);
    Polygon2DPath path(kMemDynamicArray);
    // Null and empty arrays both leave the path empty. The copy is skipped for them because
    // VectorElements then gives no pointer to copy from.
    const int32_t count = Capacity(points);
    if (count > 0)
        path.assign(VectorElements(points), VectorElements(points) + count);
    // Exactly one path holding the points, then the paths refreshed and the fixtures rebuilt.
    polygon.SetPathCount(1);
    // SetPathCount has to come first: it makes index 0 exist on a collider with no paths and drops
    // the extra ones on a collider with several.
    polygon.SetPath(0, path);
}
void ThrowBadPathIndex(int32_t index, int32_t count)
{
    // Returns normally for a good index. With two paths, 0 and 1 pass, 2 raises the plain message
    // and -1 raises this one. The negative case needs its own test because -1 would slip past the
    // upper check.
    if (index < 0)
        ThrowManagedException(CreateArgumentException("Path %d does not exist; negative path index is invalid.", index));
    if (index >= count)
        ThrowManagedException(CreateArgumentException("Path %d does not exist.", index));
}
MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int32_t index)
{
    const Polygon2D& polygon = NativeThisOrThrow<PolygonCollider2D>(self).GetPoints();
    ThrowBadPathIndex(index, static_cast<int32_t>(polygon.GetPathCount()));
    // ThrowBadPathIndex has ruled out negatives, so the cast cannot wrap to a huge index.
    const Polygon2DPath& path = polygon.GetPath(static_cast<size_t>(index));
    return VectorArray(path.data(), path.size());
}
void PolygonCollider2D_SetPath(MonoObject* self, int32_t index, MonoArray* points)
{
    // A negative index is refused before the points are copied and before the wrapper is resolved.
    if (index < 0)
        ThrowManagedException(CreateArgumentException("Path %d does not exist; negative path index is invalid.", index));
    Polygon2DPath path(kMemDynamicArray);
    const int32_t count = Capacity(points);
    if (count > 0)
        path.assign(VectorElements(points), VectorElements(points) + count);
    NativeThisOrThrow<PolygonCollider2D>(self).SetPath(index, path);
}
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(MonoObject* self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
{
    // Three is the lowest count that passes; 2 is logged and leaves the collider unchanged.
    if (sides < 3)
    {
        MORIX_LOG_ERROR("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    // Written as a negated greater-than so that NaN is refused too: comparisons with NaN are
    // false, and a test for less than or equal to zero would let it through.
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        MORIX_LOG_ERROR("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    // Self is resolved last, so bad arguments are logged and dropped before a missing native
    // object could raise.
    NativeThisOrThrow<PolygonCollider2D>(self).CreatePrimitive(sides, *scale, *offset, true);
}
// The index is checked here, as the polygon's, so that no read goes past the outlines.
int32_t CompositeCollider2D_Internal_GetPath(MonoObject* self, int32_t index, MonoArray* points)
{
    const CompositeCollider2D& composite = NativeThisOrThrow<CompositeCollider2D>(self);
    ThrowBadPathIndex(index, composite.GetPathCount());
    // The index was checked first, so a bad one raises even when the array is null or empty. Past
    // this point element 0 exists, and the path is written directly into the array with its length
    // as the limit.
    const int32_t capacity = Capacity(points);
    if (capacity == 0)
        return 0;
    return composite.GetPath(index, static_cast<Vector2f*>(ManagedArrayElementAddress(points, 0, sizeof(Vector2f))), capacity);
}

MonoArray* Collision2D_CreateCollisionContacts(MonoObject* collider, MonoObject* otherCollider, MonoObject* rigidbody,
                                               MonoObject* otherRigidbody, uint8_t enabled)
{
    // The four objects are handed on as managed references, without being resolved here; just the
    // enabled byte is turned into a bool.
    return CreateCollisionContactsArray(collider, otherCollider, rigidbody, otherRigidbody, enabled != 0);
}

// The rows are included twice under different definitions of this macro. This pass keeps the class
// and member of each row and ignores the function and declaration.
#define MORIX_P2D_METHOD(Class, member, function, declaration) MORIX_P2D_NAME(Class, member),
const char* const kOldStyleNames[] = {
#include "Modules/Physics2D/Bindings/Physics2DOldStyleBindings.inc"
    nullptr};
#undef MORIX_P2D_METHOD
// The second pass takes the function from the same rows in the same order, so entry i here belongs
// to name i above. A new binding is added as one row, which keeps the two tables in step.
#define MORIX_P2D_METHOD(Class, member, function, declaration) MORIX_P2D_FN(function),
const void* const kOldStyleFunctions[] = {
#include "Modules/Physics2D/Bindings/Physics2DOldStyleBindings.inc"
    nullptr};
#undef MORIX_P2D_METHOD
} // namespace

// No count is passed with the tables, so the null entry at the end of each one marks where it
// stops.
void RegisterPhysics2DOldStyleBindings() { RegisterInternalCallTable(kOldStyleNames, kOldStyleFunctions); }

const char* const* GetPhysics2DOldStyleNames() { return kOldStyleNames; }
} // namespace morix
