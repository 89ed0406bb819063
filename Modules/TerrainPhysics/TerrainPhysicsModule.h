#pragma once
// The "TerrainPhysics" module: its registration (the interface through which the terrain
// module gives a new terrain its collider, made at engine initialisation and removed at
// clean-up, and the terrain collider's old field name).
//
// Main thread.

namespace morix
{
class GameObject;
class Component;
class Object;

void RegisterTerrainPhysicsModule();
void CreateTerrainPhysicsInterface();
void DestroyTerrainPhysicsInterface();
// Adds a "TerrainCollider" to the game object, using the terrain data when not null.
Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData);
} // namespace morix
