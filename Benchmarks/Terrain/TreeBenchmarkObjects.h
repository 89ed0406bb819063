#pragma once
// The objects a tree benchmark scene makes (terrain data, materials, prefabs, meshes), produced
// as a loaded scene's would be and destroyed newest first when the scene goes.

#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix::bench
{
class TreeBenchmarkObjects
{
public:
    TreeBenchmarkObjects() = default;
    ~TreeBenchmarkObjects()
    {
        for (size_t k = objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[k], true))
                DestroyObjectImmediate(object);
    }
    TreeBenchmarkObjects(const TreeBenchmarkObjects&) = delete;
    TreeBenchmarkObjects& operator=(const TreeBenchmarkObjects&) = delete;

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        objects.push_back(object->GetInstanceID());
        return object;
    }
    // Terrain data of a 33 x 33 heightmap over the given size.
    TerrainData* MakeTerrainData(const Vector3f& size)
    {
        TerrainData* data = Make<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(size);
        return data;
    }
    Material* MakeMaterial()
    {
        Material* material = Material::CreateWithShader(nullptr, kHideFlagNone);
        objects.push_back(material->GetInstanceID());
        return material;
    }
    void Keep(const Object& object) { objects.push_back(object.GetInstanceID()); }

    std::vector<InstanceID> objects;
};
} // namespace morix::bench
