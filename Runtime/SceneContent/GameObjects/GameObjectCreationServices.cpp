/*
 * Keeps two installable records of function pointers, each in its own slot, and forwards calls to
 * them. A forwarder reads its slot anew on every call, so replacing or removing a record takes
 * effect from the next call. The object lookups answer null when they cannot forward, while the
 * two setters return without telling the caller.
 */
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const BuiltinResourceLookup*> s_BuiltinResources;
constinit UpCallSlot<const GameObjectCreationServices*> s_GameObjectCreationServices;
} // namespace

void SetBuiltinResourceLookup(const BuiltinResourceLookup* lookup) { s_BuiltinResources.Set(lookup); }
const BuiltinResourceLookup* GetBuiltinResourceLookup() { return s_BuiltinResources.Get(); }
void SetGameObjectCreationServices(const GameObjectCreationServices* services) { s_GameObjectCreationServices.Set(services); }
const GameObjectCreationServices* GetGameObjectCreationServices() { return s_GameObjectCreationServices.Get(); }

Object* GetBuiltinResource(const TypeRecord* type, const char* name)
{
    const BuiltinResourceLookup* lookup = s_BuiltinResources.Get();
    // The record is tested before its member, because reading a member through a null record is
    // undefined. A record installed with this member left null gives the same answer as no record.
    return lookup != nullptr && lookup->getBuiltinResource != nullptr ? lookup->getBuiltinResource(type, name) : nullptr;
}

void SetMeshFilterSharedMesh(Component& meshFilter, InstanceID mesh)
{
    const GameObjectCreationServices* services = s_GameObjectCreationServices.Get();
    // One record serves three forwarders, so each checks just the member it calls; a partly filled
    // record still works for the others.
    if (services != nullptr && services->setSharedMesh != nullptr)
        services->setSharedMesh(meshFilter, mesh);
}

Object* GetDefaultMaterial()
{
    const GameObjectCreationServices* services = s_GameObjectCreationServices.Get();
    return services != nullptr && services->getDefaultMaterial != nullptr ? services->getDefaultMaterial() : nullptr;
}

void SetRendererMaterialID(Component& renderer, InstanceID material, int slot)
{
    const GameObjectCreationServices* services = s_GameObjectCreationServices.Get();
    if (services != nullptr && services->setMaterialID != nullptr)
        services->setMaterialID(renderer, material, slot);
}
} // namespace morix
