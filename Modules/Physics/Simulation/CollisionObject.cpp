/*
 * Builds the managed collision object for one side of a contact report. The report's side must be
 * set before the call, because it decides which body, collider and signs are used. Fields are
 * written by name, then the contact points are copied into a managed array that is attached last.
 */
#include "Modules/Physics/Simulation/CollisionObject.h"

#include <cstring>

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Module/PhysicsModuleClasses.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"

namespace morix
{
namespace
{
// The managed ContactPoint's layout, field for field.
struct ManagedContactPoint
{
    float point[3];
    float normal[3];
    int32_t thisCollider;
    int32_t otherCollider;
    float separation;
};
// Three floats, three floats, two IDs and one float give 12 + 12 + 8 + 4 = 36 bytes; the array
// below is created and filled with this element size.
static_assert(sizeof(ManagedContactPoint) == 36);

void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    // A name the managed class lacks is skipped, so that field keeps its initial value.
    if (MonoClassField* field = GetManagedClassField(klass, name))
        SetManagedFieldValue(object, field, value);
}
} // namespace

void* CreateCollisionObject(void* contactReport)
{
    const PhysicsModuleClasses* classes = GetPhysicsModuleClasses();
    if (contactReport == nullptr || classes == nullptr || classes->collision == nullptr || classes->contactPoint == nullptr)
        return nullptr;
    const ContactReport& report = *static_cast<const ContactReport*>(contactReport);
    const bool side1 = report.side == 1;
    MonoObject* collision = NewManagedObject(classes->collision);
    if (collision == nullptr)
        return nullptr;
    Vector3f impulse = report.impulse;
    Vector3f velocity = side1 ? report.relativeVelocity : -report.relativeVelocity;
    SetField(collision, classes->collision, "m_Impulse", &impulse);
    SetField(collision, classes->collision, "m_RelativeVelocity", &velocity);
    Rigidbody* otherBody = side1 ? report.body0 : report.body1;
    Collider* otherCollider = side1 ? report.collider0 : report.collider1;
    // The two vectors above are values and go in by address; a body or collider is a reference, so
    // the managed object itself is passed, or null.
    SetField(collision, classes->collision, "m_Rigidbody", otherBody != nullptr ? GetOrCreateManagedObject(otherBody) : nullptr);
    SetField(collision, classes->collision, "m_Collider", otherCollider != nullptr ? GetOrCreateManagedObject(otherCollider) : nullptr);
    MonoArray* points = NewManagedArray(classes->contactPoint, sizeof(ManagedContactPoint), report.points.size());
    for (size_t i = 0; points != nullptr && i < report.points.size(); ++i)
    {
        const ContactReportPoint& source = report.points[i];
        // The stored normal fits side 0, so a normal of (0, 1, 0) reaches side 1 as (0, -1, 0).
        const float sign = side1 ? -1.0f : 1.0f;
        const Collider* mine = side1 ? source.collider1 : source.collider0;
        const Collider* theirs = side1 ? source.collider0 : source.collider1;
        ManagedContactPoint point = {{source.point.x, source.point.y, source.point.z},
                                     {sign * source.normal.x, sign * source.normal.y, sign * source.normal.z},
                                     mine != nullptr ? mine->GetInstanceID() : 0,
                                     theirs != nullptr ? theirs->GetInstanceID() : 0,
                                     source.separation};
        // The element holds plain numbers and no managed references, so a raw byte copy is enough.
        std::memcpy(ManagedArrayElementAddress(points, static_cast<int32_t>(i), sizeof(ManagedContactPoint)), &point, sizeof(point));
    }
    SetField(collision, classes->collision, "m_Contacts", points);
    return collision;
}
} // namespace morix
