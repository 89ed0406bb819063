// A cell's start-up: the game object its tile data names is spawned as a child of the tilemap
// at the cell, then the asset's StartUp gets it.
#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Tilemap/TileScripts.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
void Tilemap::StartUpTile(const Vector3Int& cell)
{
    DestroyInstantiatedObject(cell);
    const Tile* tile = GetTile(cell);
    if (tile == nullptr)
        return;
    const InstanceID asset = GetTileAsset(cell);
    const InstanceID source = tile->m_ObjectToInstantiate.GetInstanceID();
    InstanceID spawned = 0;
    if (IsLiveTileObject(source))
    {
        Object* clone = InstantiateObject(*DereferenceInstanceID(source), Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
        if (clone != nullptr && clone->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        {
            GameObject& gameObject = *static_cast<GameObject*>(clone);
            spawned = gameObject.GetInstanceID();
            if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
                found->second.m_InstantiatedObject = spawned;
            Transform* transform = gameObject.QueryTransform();
            Transform* parent = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
            if (transform != nullptr)
            {
                if (parent != nullptr)
                    transform->SetParent(parent, kSetParentKeepWorldPose);
                transform->SetLocalPositionForSystem(CellToLocal(cell), 0);
            }
        }
    }
    CallStartUp(asset, *this, cell, spawned);
}
} // namespace morix
