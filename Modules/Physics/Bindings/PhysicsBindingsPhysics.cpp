// The hand-written entries of MorixEngine.Physics and MorixEngine.ContactPoint: the scene
// queries with their hit and collider arrays, ignore pairs, stepping and the broad-phase
// regions; and the helpers the casts of every class share.
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include <cmath>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Physics/Module/PhysicsModuleClasses.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"

namespace morix
{
namespace
{
// Lengths at or below this count as no direction at all. A direction of (0, 0, 0.000001) is
// refused, while (0, 0, 0.001) passes and becomes (0, 0, 1).
constexpr float kMinimumCastDirectionLength = 1e-5f;

// Null when there is no physics manager. Callers test the pointer and fall back to an empty array,
// 0 or, for ClosestPoint, the input point, so a script gets an answer instead of a crash.
PhysicsQuery* Query()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? &manager->GetPhysicsQuery() : nullptr;
}

// A bare cast without a range check: an integer outside the enumeration reaches the query
// unchanged.
PhysicsTriggerOption Triggers(int32_t queryTriggerInteraction) { return static_cast<PhysicsTriggerOption>(queryTriggerInteraction); }

// Null while the module's class table is absent. NewManagedRaycastHitArray then returns null, and
// CheckedCallerArray refuses every array that is not null.
MonoClass* RaycastHitClass()
{
    const PhysicsModuleClasses* classes = GetPhysicsModuleClasses();
    return classes != nullptr ? classes->raycastHit : nullptr;
}

MonoClass* ColliderClass()
{
    const PhysicsModuleClasses* classes = GetPhysicsModuleClasses();
    return classes != nullptr ? classes->collider : nullptr;
}

// A caller's array must be exactly an array of the class the call writes: a script-built
// array of another class (or of a collider subclass, which could not hold every collider) is
// refused before anything is written.
int32_t CheckedCallerArray(MonoArray* array, MonoClass* elementClass, const char* what)
{
    // A null array counts as capacity 0, so the non-allocating calls answer 0 for it instead of
    // throwing.
    if (array == nullptr)
        return 0;
    // The test compares class pointers for the one-dimensional array type and does not ask for
    // assignability. C# array covariance lets a script pass an array of a derived collider where
    // Collider[] is declared, and only an exact match catches that. An unresolved element class
    // also ends in the exception, so the check is never skipped.
    MonoClass* expected = elementClass != nullptr ? g_ScriptingRuntime.mono_array_class_get(elementClass, 1) : nullptr;
    if (expected == nullptr || g_ScriptingRuntime.mono_object_get_class(reinterpret_cast<MonoObject*>(array)) != expected)
        ThrowArgumentException("The results array must be an array of %s.", what);
    return ManagedArrayLength(array);
}

int32_t CheckedHitArray(MonoArray* array) { return CheckedCallerArray(array, RaycastHitClass(), "RaycastHit"); }
int32_t CheckedColliderArray(MonoArray* array) { return CheckedCallerArray(array, ColliderClass(), "Collider"); }

// Views the managed elements as native records, with sizeof(RaycastHit) as the stride. The native
// record and the managed struct must therefore keep the same layout: a field added on one side
// only would misplace each element after the first. Nothing is checked here, so a caller's array
// has to pass CheckedHitArray first, and callers make sure there is at least one element.
RaycastHit* HitElements(MonoArray* array) { return static_cast<RaycastHit*>(ManagedArrayElementAddress(array, 0, sizeof(RaycastHit))); }

// The written elements of a caller's hit array get their managed colliders. The native
// pointers leave the managed elements before the first wrapper is made: making one may collect,
// and the collector must find nothing but references in those fields.
int32_t ManagedizeWrittenHits(MonoArray* array, int32_t count)
{
    // Nothing was written, so there is nothing to convert. The test also keeps a negative count
    // out of the size_t cast below.
    if (count <= 0)
        return count;
    RaycastHit* hits = HitElements(array);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    colliders.resize_initialized(static_cast<size_t>(count), nullptr);
    // This loop has to finish for all hits before the next one starts. With 3 hits, making the
    // wrapper for hit 0 while hits 1 and 2 still held native pointers would let a collection read
    // those two as object references.
    for (int32_t i = 0; i < count; ++i)
    {
        colliders[static_cast<size_t>(i)] = hits[i].collider;
        hits[i].collider = nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Collider* collider = colliders[static_cast<size_t>(i)];
        // From here on the field holds a managed reference, although its C++ type is still
        // Collider*. The store goes through the write barrier because the collector must learn of
        // references that native code writes into heap objects. A hit without a collider gets
        // null.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&hits[i].collider,
                                                          collider != nullptr ? GetOrCreateManagedObject(collider) : nullptr);
    }
    return count;
}

// An empty list gives an array of length 0, which scripts can loop over. Null comes back only if
// the Collider class is unresolved or no array could be made.
MonoArray* NewManagedColliderArray(const dynamic_array<Collider*>& colliders)
{
    MonoClass* klass = ColliderClass();
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(klass, sizeof(void*), colliders.size());
    // The null test sits in the loop condition, so a failed allocation skips the loop and falls
    // through to return null.
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(colliders[i]));
    return array;
}

// The null source is allowed because NewManagedRaycastHitArray returns before reading it when the
// count is 0.
MonoArray* EmptyHitArray() { return NewManagedRaycastHitArray(nullptr, 0); }

// A non-allocating overlap: the query runs into a temporary buffer of the array's length, and
// the managed objects of the first count colliders go into the array; the rest stay.
template<class Run>
int32_t OverlapIntoCallerArray(MonoArray* results, Run run)
{
    // The array is checked before the query is looked at, so an array of the wrong class throws
    // even when there is no physics manager.
    const int32_t capacity = CheckedColliderArray(results);
    PhysicsQuery* query = Query();
    if (capacity <= 0 || query == nullptr)
        return 0;
    // The query writes native pointers, which must not enter an array of managed references, so it
    // gets a native buffer of the same length. The hit arrays take another way: they are written
    // in place and repaired by ManagedizeWrittenHits.
    dynamic_array<Collider*> buffer(kMemTempAlloc);
    buffer.resize_initialized(static_cast<size_t>(capacity), nullptr);
    const int32_t count = run(*query, buffer.data(), capacity);
    // Keeps the copy inside both buffers. With capacity 4, a reported count of 6 copies and
    // returns 4, while a count of 2 returns 2 and leaves elements 2 and 3 as the script had them.
    const int32_t written = count < capacity ? count : capacity;
    for (int32_t i = 0; i < written; ++i)
        SetManagedArrayObjectElement(results, i, GetOrCreateManagedObject(buffer[static_cast<size_t>(i)]));
    return written;
}

// Turns a managed collider without a native object into an ArgumentNullException that carries the
// parameter name, so the string passed in should match the name scripts see.
Collider* RequiredColliderArgument(MonoObject* collider, const char* parameter)
{
    Collider* native = NativeOfManaged<Collider>(collider);
    if (native == nullptr)
        ThrowArgumentNullException(parameter);
    return native;
}
} // namespace

// The result reads backwards from what one may expect: true means the direction is unusable, and
// unit is then left unwritten, so a caller must return without reading it. For (0, 3, 4) the
// length is 5, unit becomes (0, 0.6, 0.8) and the result is false. Callers pass maxDistance on
// unscaled, so the length of the script's direction does not stretch the cast.
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated "greater than" so that a NaN length is refused too: every comparison
    // with NaN is false, and "length <= minimum" would let it through.
    if (!(length > kMinimumCastDirectionLength))
        return true;
    unit = direction / length;
    return false;
}

// The record may live in a managed object (an out argument into a field): the native pointer
// leaves it before the wrapper is made.
void ManagedizeRaycastHit(RaycastHit& hit)
{
    Collider* collider = hit.collider;
    hit.collider = nullptr;
    MonoObject* managed = collider != nullptr ? GetOrCreateManagedObject(collider) : nullptr;
    // This barrier takes a bare address, without the object that contains it, which suits a record
    // whose home is unknown here.
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&hit.collider, managed);
}

// hits may be null only together with a count of 0. The source records are read but not changed,
// because the second loop still needs their native colliders after the first has filled the array.
MonoArray* NewManagedRaycastHitArray(const RaycastHit* hits, size_t count)
{
    MonoClass* klass = RaycastHitClass();
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(klass, sizeof(RaycastHit), count);
    if (array == nullptr || count == 0)
        return array;
    // The records go in without their native colliders; each wrapper is made from the source
    // records, so the managed elements never hold a native pointer.
    RaycastHit* elements = HitElements(array);
    for (size_t i = 0; i < count; ++i)
    {
        // The collider is cleared in a local copy before the element is assigned. Assigning first
        // and clearing afterwards would put the native pointer into the managed array for a
        // moment.
        RaycastHit copy = hits[i];
        copy.collider = nullptr;
        elements[i] = copy;
    }
    for (size_t i = 0; i < count; ++i)
    {
        Collider* collider = hits[i].collider;
        // The wrapper comes from hits[i], as elements[i] has held a null collider since the first
        // loop. Both arrays use the same index, so hit order is kept.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&elements[i].collider,
                                                          collider != nullptr ? GetOrCreateManagedObject(collider) : nullptr);
    }
    return array;
}

// Each of the array-returning casts follows this shape: normalize, query with the unit direction,
// then copy the records into a new managed array.
MonoArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                            int32_t queryTriggerInteraction)
{
    Vector3f unit;
    PhysicsQuery* query = Query();
    // The normalization stands first in the condition, so it always runs and unit is set whenever
    // the code gets past this test.
    if (NormalizeCastDirection(*direction, unit) || query == nullptr)
        return EmptyHitArray();
    // Binding to a const reference avoids a copy if the query returns its own list, and extends
    // the lifetime if it returns a temporary. Mind the argument order: scripts pass maxDistance
    // before layerMask, the query takes it last. Swapping the two would still compile, since float
    // and int32_t convert to each other.
    const dynamic_array<RaycastHit>& hits =
        query->RaycastAll(Ray(*origin, unit), layerMask, Triggers(queryTriggerInteraction), maxDistance);
    return NewManagedRaycastHitArray(hits.data(), hits.size());
}

int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results, float maxDistance,
                                              int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    // A zero direction answers 0 before the array is looked at, so even an array of the wrong
    // class does not throw in that case.
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    const int32_t capacity = CheckedHitArray(results);
    PhysicsQuery* query = Query();
    if (capacity <= 0 || query == nullptr)
        return 0;
    // The query writes straight into the script's array, native collider pointers included.
    // ManagedizeWrittenHits has to follow directly, with nothing in between that could allocate
    // managed memory and start a collection.
    const int32_t count = query->RaycastNonAlloc(Ray(*origin, unit), HitElements(results), capacity, layerMask,
                                                 Triggers(queryTriggerInteraction), maxDistance);
    // The count is used as reported, without the clamp OverlapIntoCallerArray has, so the query
    // has to keep it within the capacity it was given.
    return ManagedizeWrittenHits(results, count);
}

// An overlap has no direction to normalize, so the only early answer is the empty array for a
// missing query.
MonoArray* Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t queryTriggerInteraction)
{
    PhysicsQuery* query = Query();
    if (query == nullptr)
        return NewManagedColliderArray(dynamic_array<Collider*>(kMemTempAlloc));
    return NewManagedColliderArray(query->OverlapSphere(*position, radius, layerMask, Triggers(queryTriggerInteraction)));
}

int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius, MonoArray* results, int32_t layerMask,
                                                    int32_t queryTriggerInteraction)
{
    // Capturing by reference is fine because OverlapIntoCallerArray runs the lambda before it
    // returns and does not keep it.
    return OverlapIntoCallerArray(results, [&](PhysicsQuery& query, Collider** buffer, int32_t capacity) {
        return query.OverlapSphereNonAlloc(*position, radius, buffer, capacity, layerMask, Triggers(queryTriggerInteraction));
    });
}

MonoArray* Physics_INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask,
                                                int32_t queryTriggerInteraction)
{
    PhysicsQuery* query = Query();
    if (query == nullptr)
        return NewManagedColliderArray(dynamic_array<Collider*>(kMemTempAlloc));
    return NewManagedColliderArray(query->OverlapCapsule(*point0, *point1, radius, layerMask, Triggers(queryTriggerInteraction)));
}

int32_t Physics_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results,
                                                     int32_t layerMask, int32_t queryTriggerInteraction)
{
    return OverlapIntoCallerArray(results, [&](PhysicsQuery& query, Collider** buffer, int32_t capacity) {
        return query.OverlapCapsuleNonAlloc(*point0, *point1, radius, buffer, capacity, layerMask, Triggers(queryTriggerInteraction));
    });
}

MonoArray* Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    PhysicsQuery* query = Query();
    if (NormalizeCastDirection(*direction, unit) || query == nullptr)
        return EmptyHitArray();
    // Only the direction is normalized; the two points and the radius go to the query exactly as
    // the script gave them.
    const dynamic_array<RaycastHit>& hits =
        query->CapsuleCastAll(*point0, *point1, radius, unit, layerMask, Triggers(queryTriggerInteraction), maxDistance);
    return NewManagedRaycastHitArray(hits.data(), hits.size());
}

int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                  MonoArray* results, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    // As in the raycast, the array check comes after the direction test and before the query test,
    // which decides whether a call with several bad inputs throws or returns 0.
    const int32_t capacity = CheckedHitArray(results);
    PhysicsQuery* query = Query();
    if (capacity <= 0 || query == nullptr)
        return 0;
    const int32_t count = query->CapsuleCastNonAlloc(*point0, *point1, radius, unit, HitElements(results), capacity, layerMask,
                                                     Triggers(queryTriggerInteraction), maxDistance);
    return ManagedizeWrittenHits(results, count);
}

uint8_t Physics_INTERNAL_CALL_CheckSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t queryTriggerInteraction)
{
    PhysicsQuery* query = Query();
    // The conditional operator binds more loosely than &&, so the whole conjunction selects 1 or
    // 0. A missing query therefore means "nothing touched".
    return query != nullptr && query->CheckSphere(*position, radius, layerMask, Triggers(queryTriggerInteraction)) ? 1 : 0;
}

uint8_t Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int32_t layerMask,
                                           int32_t queryTriggerInteraction)
{
    PhysicsQuery* query = Query();
    return query != nullptr && query->CheckCapsule(*start, *end, radius, layerMask, Triggers(queryTriggerInteraction)) ? 1 : 0;
}

uint8_t Physics_INTERNAL_CALL_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                                       int32_t layerMask, int32_t queryTriggerInteraction)
{
    PhysicsQuery* query = Query();
    return query != nullptr && query->CheckBox(*center, *halfExtents, *orientation, layerMask, Triggers(queryTriggerInteraction)) ? 1 : 0;
}

MonoArray* Physics_INTERNAL_CALL_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                                            int32_t layerMask, int32_t queryTriggerInteraction)
{
    PhysicsQuery* query = Query();
    if (query == nullptr)
        return NewManagedColliderArray(dynamic_array<Collider*>(kMemTempAlloc));
    return NewManagedColliderArray(query->OverlapBox(*center, *halfExtents, *orientation, layerMask, Triggers(queryTriggerInteraction)));
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
                                                 const Quaternionf* orientation, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return OverlapIntoCallerArray(results, [&](PhysicsQuery& query, Collider** buffer, int32_t capacity) {
        // The script's signature has results before orientation, while the query wants the
        // orientation before the buffer.
        return query.OverlapBoxNonAlloc(*center, *halfExtents, *orientation, buffer, capacity, layerMask,
                                        Triggers(queryTriggerInteraction));
    });
}

MonoArray* Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                                            const Quaternionf* orientation, float maxDistance, int32_t layerMask,
                                            int32_t queryTriggerInteraction)
{
    Vector3f unit;
    PhysicsQuery* query = Query();
    if (NormalizeCastDirection(*direction, unit) || query == nullptr)
        return EmptyHitArray();
    const dynamic_array<RaycastHit>& hits =
        query->BoxCastAll(*center, *halfExtents, unit, *orientation, layerMask, Triggers(queryTriggerInteraction), maxDistance);
    return NewManagedRaycastHitArray(hits.data(), hits.size());
}

int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                                              MonoArray* results, const Quaternionf* orientation, float maxDistance, int32_t layerMask,
                                              int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    const int32_t capacity = CheckedHitArray(results);
    PhysicsQuery* query = Query();
    if (capacity <= 0 || query == nullptr)
        return 0;
    // Here the query takes the orientation after the buffer and its capacity, unlike
    // OverlapBoxNonAlloc, where it comes before them.
    const int32_t count = query->BoxCastNonAlloc(*center, *halfExtents, unit, HitElements(results), capacity, *orientation, layerMask,
                                                 Triggers(queryTriggerInteraction), maxDistance);
    return ManagedizeWrittenHits(results, count);
}

uint8_t Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                                               const Vector3f* direction, RaycastHit* hit, float maxDistance, int32_t layerMask,
                                               int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    // The record may still hold a managed reference from earlier use. Clearing it before the query
    // means no stale value is taken for a native collider, and that the field is already null if
    // there is no query. A zero direction returns above and leaves the record untouched.
    hit->collider = nullptr;
    PhysicsQuery* query = Query();
    if (query == nullptr ||
        !query->BoxCast(*center, *halfExtents, unit, *orientation, *hit, layerMask, Triggers(queryTriggerInteraction), maxDistance))
        return 0;
    // Reached only after a hit, when the record holds the native pointer the query wrote; it must
    // be swapped before the record returns to the script.
    ManagedizeRaycastHit(*hit);
    return 1;
}

void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, uint8_t ignore)
{
    // Both colliders are resolved before the pair changes. The change is then made through the
    // first one, with the second as its argument.
    Collider& first = RequiredNativeOf<Collider>(collider1);
    Collider& second = RequiredNativeOf<Collider>(collider2);
    first.IgnoreCollision(second, ignore != 0);
}

// Without a manager the setting is dropped silently, and the getter below answers 0, meaning not
// ignored.
void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

uint8_t Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2) ? 1 : 0;
}

uint8_t Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                               int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    // Same order as in the box cast: clear the field, query, and convert the collider only on a
    // hit.
    hit->collider = nullptr;
    PhysicsQuery* query = Query();
    if (query == nullptr || !query->Raycast(Ray(*origin, unit), *hit, layerMask, Triggers(queryTriggerInteraction), maxDistance))
        return 0;
    ManagedizeRaycastHit(*hit);
    return 1;
}

uint8_t Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                   RaycastHit* hit, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    hit->collider = nullptr;
    PhysicsQuery* query = Query();
    if (query == nullptr ||
        !query->CapsuleCast(*point0, *point1, radius, unit, *hit, layerMask, Triggers(queryTriggerInteraction), maxDistance))
        return 0;
    ManagedizeRaycastHit(*hit);
    return 1;
}

// Answers yes or no without a hit record, so no collider wrapper has to be made.
uint8_t Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                                   int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    PhysicsQuery* query = Query();
    return query != nullptr && query->RaycastTest(Ray(*origin, unit), layerMask, Triggers(queryTriggerInteraction), maxDistance) ? 1 : 0;
}

uint8_t Physics_INTERNAL_CALL_ComputePenetration(MonoObject* colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
                                                 MonoObject* colliderB, const Vector3f* positionB, const Quaternionf* rotationB,
                                                 Vector3f* direction, float* distance)
{
    // The arguments are checked before the query, so a null collider throws even without a physics
    // manager. In that last case direction and distance stay unwritten and the result is 0, so
    // they mean something only after a 1.
    Collider* first = RequiredColliderArgument(colliderA, "colliderA");
    Collider* second = RequiredColliderArgument(colliderB, "colliderB");
    PhysicsQuery* query = Query();
    return query != nullptr &&
                   query->ComputePenetration(*first, *positionA, *rotationA, *second, *positionB, *rotationB, *direction, *distance)
               ? 1
               : 0;
}

void Physics_INTERNAL_CALL_ClosestPoint(const Vector3f* point, MonoObject* collider, const Vector3f* position, const Quaternionf* rotation,
                                        Vector3f* result)
{
    Collider* native = RequiredColliderArgument(collider, "collider");
    // Without a query the input point itself is the answer, so result is always written once the
    // collider is accepted. point and position have the same type, and the compiler would not
    // notice them swapped in the call below.
    PhysicsQuery* query = Query();
    *result = query != nullptr ? query->ClosestPoint(*native, *point, *position, *rotation) : *point;
}

void Physics_Simulate(float step)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    // A manual step is refused while the manager steps by itself. The script gets a warning, not
    // an exception, and the scene does not advance.
    if (manager->GetAutoSimulation())
    {
        MORIX_LOG_WARNING("Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before "
                          "calling this function therefore the simulation was not run.");
        return;
    }
    manager->Simulate(step);
}

void Physics_SyncTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransforms();
}

void Physics_INTERNAL_CALL_RebuildBroadphaseRegions(const AABB* worldBounds, int32_t subdivisions)
{
    // Accepts 1 to 16; both 0 and 17 throw. The range is tested before the manager, so a bad value
    // is reported even when there is nothing to rebuild.
    if (subdivisions < 1 || subdivisions > 16)
        ThrowArgumentException("Physics.RebuildBroadphaseRegions requires the subdivisions to be greater than zero and less than 17.");
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RebuildBroadphaseRegions(*worldBounds, subdivisions);
}

// The lookup goes by instance ID alone and is not narrowed to colliders here.
MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID) { return ManagedObjectOfInstanceID(instanceID); }
} // namespace morix
