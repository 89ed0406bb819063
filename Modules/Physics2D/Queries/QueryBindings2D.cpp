/*
 * Bridges managed Physics2D calls to the native 2D queries. Each entry point dereferences the
 * pointers it receives, runs one PhysicsQuery2D query with no collider to ignore, and swaps native
 * colliders for managed objects before the result goes back. Single hits go out through a pointer,
 * hit lists as a managed array, and an overlap as the object itself. The entry points can be
 * reached by name only after RegisterPhysics2DQueryCalls has registered the table.
 */
#include "Modules/Physics2D/Queries/QueryBindings2D.h"

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Physics2D/Colliders/Collider2D.h"
#include "Modules/Physics2D/Physics2DModuleClasses.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"

namespace morix
{
namespace
{
// The hit's native collider replaced in place by its managed object (the slot may lie in a
// managed array, so the store goes through the collector's barrier).
void ConvertHitCollider(RaycastHit2D& hit)
{
    // Afterwards the field holds a managed object although its type still says Collider2D, so
    // convert a hit only once and don't use the field as a native collider again. A null collider
    // stores null.
    Collider2D* collider = hit.collider;
    MonoObject* managed = collider != nullptr ? GetOrCreateManagedObject(collider) : nullptr;
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&hit.collider, managed);
}

// Writes only when exactly one hit was found; on a miss the caller's struct keeps what it held.
void SingleHit(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* hit)
{
    if (found.size() != 1 || hit == nullptr)
        return;
    *hit = found[0];
    ConvertHitCollider(*hit);
}

MonoArray* HitArray(const dynamic_array<RaycastHit2D>& found)
{
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    if (classes == nullptr || classes->raycastHit2D == nullptr)
        return nullptr;
    // The length equals the number of hits, so no hits asks for a length of zero. If no array
    // comes back, the loop is skipped and null is returned.
    MonoArray* array = NewManagedArray(classes->raycastHit2D, sizeof(RaycastHit2D), found.size());
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
    {
        RaycastHit2D& element =
            *static_cast<RaycastHit2D*>(ManagedArrayElementAddress(array, static_cast<int32_t>(i), sizeof(RaycastHit2D)));
        RaycastHit2D copy = found[i];
        copy.collider = nullptr;
        element = copy;
        element.collider = found[i].collider;
        ConvertHitCollider(element);
    }
    return array;
}

void Physics2D_Raycast(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* filter, float distance, RaycastHit2D* hit)
{
    RaycastHit2D found;
    // With a capacity of 1, a result of 1 means found was filled; otherwise hit is left untouched.
    if (PhysicsQuery2D::Raycast(*origin, *direction, *filter, nullptr, false, &found, 1, distance) == 1 && hit != nullptr)
    {
        *hit = found;
        ConvertHitCollider(*hit);
    }
}

MonoArray* Physics2D_RaycastAll(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* filter, float distance)
{
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    PhysicsQuery2D::RaycastAll(*origin, *direction, *filter, nullptr, false, found, distance);
    return HitArray(found);
}

void Physics2D_Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, RaycastHit2D* hit)
{
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    RaycastHit2D first;
    // The list ends up with zero or one entry, the two cases SingleHit tells apart.
    if (PhysicsQuery2D::Linecast(*start, *end, *filter, nullptr, false, &first, 1) == 1)
        found.push_back(first);
    SingleHit(found, hit);
}

MonoObject* Physics2D_OverlapPoint(const Vector2f* point, const QueryFilter2D* filter)
{
    Collider2D* collider = PhysicsQuery2D::OverlapPoint(*point, *filter);
    return collider != nullptr ? GetOrCreateManagedObject(collider) : nullptr;
}

// Each row pairs a managed name with its function, so a new call needs one row here, and its
// parameters must match the managed declaration.
#define MORIX_PHYSICS2D_QUERY_CALLS(CALL)                                                                                                  \
    CALL("Physics2D", INTERNAL_CALL_Internal_Raycast, Physics2D_Raycast)                                                                   \
    CALL("Physics2D", INTERNAL_CALL_Internal_RaycastAll, Physics2D_RaycastAll)                                                             \
    CALL("Physics2D", INTERNAL_CALL_Internal_Linecast, Physics2D_Linecast)                                                                 \
    CALL("Physics2D", INTERNAL_CALL_Internal_OverlapPoint, Physics2D_OverlapPoint)
MORIX_DEFINE_BINDING_TABLES(kPhysics2DQueries, MORIX_PHYSICS2D_QUERY_CALLS)
} // namespace

void RegisterPhysics2DQueryCalls() { RegisterInternalCallTable(kPhysics2DQueriesNames, kPhysics2DQueriesFunctions); }
} // namespace morix
