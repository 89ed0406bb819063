// The hand-written entries of MorixEngine.Joint: the connected body, by instance ID.
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    return ManagedObjectOfInstanceID(NativeThisOrThrow<Joint>(self).GetConnectedBodyID());
}

void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    NativeThisOrThrow<Joint>(self).SetConnectedBody(GetInstanceIDOfManagedObject(body));
}
} // namespace morix
