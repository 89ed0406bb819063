// The internal calls of "OffMeshLinkData" and "OffMeshLink": the link component's settings, its
// two ends and its re-creation. A null or unbound component throws "NullReferenceException"
// with an empty message.
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Components/OffMeshLink.h"

namespace morix
{
namespace
{
// Ends in a valid reference or an exception, which is why the accessors below do not test the
// component again.
OffMeshLink& Link(MonoObject* self) { return NativeThisOrThrow<OffMeshLink>(self); }

// An unset end is a normal state and comes back as managed null; a wrapper is asked for only when
// there is an object to wrap.
MonoObject* ManagedOrNull(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
} // namespace

MonoObject* OffMeshLinkData_GetOffMeshLinkInternal(int32_t instanceID)
{
    // ID 0 stands for "no link" and skips the lookup.
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    // An ID may belong to an object of another kind. The type test turns that into null, so the
    // script cannot receive a wrapper of the wrong class.
    if (object == nullptr || !object->IsDerivedFrom(OffMeshLink::GetStaticTypeRecord()))
        return nullptr;
    return GetOrCreateManagedObject(object);
}

bool OffMeshLink_get_activated(MonoObject* self) { return Link(self).GetActivated(); }
void OffMeshLink_set_activated(MonoObject* self, uint8_t value) { Link(self).SetActivated(value != 0); }
// There is no setter beside this one: scripts can see that a link is occupied but cannot change it
// through these calls.
bool OffMeshLink_get_occupied(MonoObject* self) { return Link(self).GetOccupied(); }
float OffMeshLink_get_costOverride(MonoObject* self) { return Link(self).GetCostOverride(); }
void OffMeshLink_set_costOverride(MonoObject* self, float value) { Link(self).SetCostOverride(value); }
bool OffMeshLink_get_biDirectional(MonoObject* self) { return Link(self).GetBiDirectional(); }
void OffMeshLink_set_biDirectional(MonoObject* self, uint8_t value) { Link(self).SetBiDirectional(value != 0); }
void OffMeshLink_UpdatePositions(MonoObject* self) { Link(self).UpdatePositions(); }
int32_t OffMeshLink_get_area(MonoObject* self) { return int32_t(Link(self).GetArea()); }
// The script's signed area is converted to the component's unsigned one, the reverse of the cast
// in the getter; its range is not checked here.
void OffMeshLink_set_area(MonoObject* self, int32_t value) { Link(self).SetArea(uint32_t(value)); }
bool OffMeshLink_get_autoUpdatePositions(MonoObject* self) { return Link(self).GetAutoUpdatePositions(); }
void OffMeshLink_set_autoUpdatePositions(MonoObject* self, uint8_t value) { Link(self).SetAutoUpdatePositions(value != 0); }
// The wrapper is created on demand, so an end that no script has touched before can still be
// returned.
MonoObject* OffMeshLink_get_startTransform(MonoObject* self) { return ManagedOrNull(Link(self).GetStartTransform()); }
MonoObject* OffMeshLink_get_endTransform(MonoObject* self) { return ManagedOrNull(Link(self).GetEndTransform()); }

void OffMeshLink_set_startTransform(MonoObject* self, MonoObject* transform)
{
    // Only the link itself must exist. The transform is converted without the throwing check, so
    // null passes through and leaves this end unset.
    Link(self).SetStartTransform(NativeOfManaged<Transform>(transform));
}

void OffMeshLink_set_endTransform(MonoObject* self, MonoObject* transform)
{
    // Same rule as for the start: a null transform unsets the end, a null link throws.
    Link(self).SetEndTransform(NativeOfManaged<Transform>(transform));
}
} // namespace morix
