// The calls of Network.Instantiate, Network.Destroy and Network.DestroyPlayerObjects over the
// network manager's instantiation.
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindingFunctions.h"

#include "Runtime/LegacyNetworking/NetworkInstantiate.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
// Returns the managed object for the new instance, or null when there is no manager.
MonoObject* Network_INTERNAL_CALL_Instantiate(MonoObject* prefab, const Vector3f* position, const Quaternionf* rotation, int32_t group)
{
    // Resolved before the manager look-up, so the prefab's native object is required even when no
    // manager would use it.
    Object& source = RequiredNativeOf<Object>(prefab);
    NetworkManager* manager = GetNetworkManager();
    return manager != nullptr ? GetOrCreateManagedObject(manager->Instantiate(&source, *position, *rotation, group)) : nullptr;
}

// Returns nothing, so a script cannot tell from the call that a missing manager left the view's
// object in place.
void Network_INTERNAL_CALL_Destroy(const NetworkViewID* viewID)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->DestroyByViewID(*viewID);
}

// Takes the player by pointer and follows it only once a manager is found.
void Network_INTERNAL_CALL_DestroyPlayerObjects(const NetworkPlayer* player)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->DestroyPlayerObjects(*player);
}
} // namespace morix
