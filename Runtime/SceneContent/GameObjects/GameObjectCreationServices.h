#pragma once
// What creating game objects and primitives needs from the layers above the scene content:
// the built-in resource table (loading layer), the mesh filter (meshes), the default
// material (materials) and the renderers' material slots. Each layer fills its own entries
// when it starts; until then the forwarders below answer "none" and do nothing, so a primitive is
// made without mesh or material.
//
// Threads: installed on the main thread at start-up; read on the main thread.

#include "Runtime/Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
struct GameObjectCreationServices
{
    // The loaded built-in object of the class under the resource name, or null (after a
    // message when the table is ready).
    Object* (*getBuiltinResource)(const TypeRecord* type, const char* name) = nullptr;
    // Stores the mesh (0 for none) on the mesh filter, hands it to its game object's mesh
    // renderer and sends "OnMeshFilterChanged" to the game object.
    void (*setSharedMesh)(Component& meshFilter, InstanceID mesh) = nullptr;
    // The active render pipeline's default material, else the built-in "Standard" one; null
    // when there is none.
    Object* (*getDefaultMaterial)() = nullptr;
    // Stores the material in the renderer's material list at the slot.
    void (*setMaterialID)(Component& renderer, InstanceID material, int slot) = nullptr;
};

// The process's one table. Each layer sets its own entries at start-up and clears them at
// shutdown; a null entry keeps its "none" answer.
GameObjectCreationServices& GetGameObjectCreationServices();

// Forwarders.
Object* GetBuiltinResource(const TypeRecord* type, const char* name);
void SetMeshFilterSharedMesh(Component& meshFilter, InstanceID mesh);
Object* GetDefaultMaterial();
void SetRendererMaterialID(Component& renderer, InstanceID material, int slot);
} // namespace morix
