#pragma once
// What creating game objects and primitives needs from the layers above the scene content,
// as two records (see Foundation/Callbacks/UpCallSlot.h), one per installer: the
// loading layer's built-in resource lookup, and the rendering side's mesh filter, default
// material and renderer material slots. Until a record is installed (or for a null member)
// the forwarders below answer "none" and do nothing, so a primitive is made without mesh or
// material.
//
// Threads: installed on the main thread at start-up; read on the main thread.

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
struct BuiltinResourceLookup
{
    // The loaded built-in object of the class under the resource name, or null (after a
    // message when the table is ready).
    Object* (*getBuiltinResource)(const TypeRecord* type, const char* name) = nullptr;
};

struct GameObjectCreationServices
{
    // Stores the mesh (0 for none) on the mesh filter, hands it to its game object's mesh
    // renderer and sends "OnMeshFilterChanged" to the game object.
    void (*setSharedMesh)(Component& meshFilter, InstanceID mesh) = nullptr;
    // The active render pipeline's default material, else the built-in "Standard" one; null
    // when there is none.
    Object* (*getDefaultMaterial)() = nullptr;
    // Stores the material in the renderer's material list at the slot.
    void (*setMaterialID)(Component& renderer, InstanceID material, int slot) = nullptr;
};

// Each record must stay valid until it is replaced; null removes it.
void SetBuiltinResourceLookup(const BuiltinResourceLookup* lookup);
const BuiltinResourceLookup* GetBuiltinResourceLookup();
void SetGameObjectCreationServices(const GameObjectCreationServices* services);
const GameObjectCreationServices* GetGameObjectCreationServices();

// Forwarders.
Object* GetBuiltinResource(const TypeRecord* type, const char* name);
void SetMeshFilterSharedMesh(Component& meshFilter, InstanceID mesh);
Object* GetDefaultMaterial();
void SetRendererMaterialID(Component& renderer, InstanceID material, int slot);
} // namespace morix
