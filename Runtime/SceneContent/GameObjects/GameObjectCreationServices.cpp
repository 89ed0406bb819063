#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"

namespace morix
{
namespace
{
GameObjectCreationServices s_Services;
} // namespace

GameObjectCreationServices& GetGameObjectCreationServices() { return s_Services; }

Object* GetBuiltinResource(const TypeRecord* type, const char* name)
{
    return s_Services.getBuiltinResource != nullptr ? s_Services.getBuiltinResource(type, name) : nullptr;
}

void SetMeshFilterSharedMesh(Component& meshFilter, InstanceID mesh)
{
    if (s_Services.setSharedMesh != nullptr)
        s_Services.setSharedMesh(meshFilter, mesh);
}

Object* GetDefaultMaterial() { return s_Services.getDefaultMaterial != nullptr ? s_Services.getDefaultMaterial() : nullptr; }

void SetRendererMaterialID(Component& renderer, InstanceID material, int slot)
{
    if (s_Services.setMaterialID != nullptr)
        s_Services.setMaterialID(renderer, material, slot);
}
} // namespace morix
