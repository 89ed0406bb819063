#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/InstancedCubes/InstancedCubesEntry.h"

namespace morix
{
namespace InstancedCubesLevel
{

// The instancing script's, first in the file (a scene's first script is the file's first object).
void AddScripts(ListedLevel& level) { level.AddScript("SampleInstancedCubes", "instanced-cubes"); }

// The game object whose script draws the cube once per matrix each frame, in a material of
// its own with instancing on.
void AddInstancedCubes(ListedLevel& level)
{
    const ListedInstancedCubes& instanced = *level.listed.Find<ListedInstancedCubes>();
    Material* instancedMaterial = level.LitMaterial("Instanced", "white", instanced.color, true);
    GameObject* instancedObject = level.MakeGameObject("Instanced Cubes");
    MonoBehaviour* instancedCubes = level.AddBehaviour(*instancedObject, "SampleInstancedCubes", "instanced-cubes script");
    // Row by row, as the scene file gives them.
    std::string numbers;
    for (const Matrix4x4f& matrix : instanced.matrices)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                numbers += NumbersText({matrix.Get(row, column)});
    ManagedMethodCall configure = ConfigurationCall("ConfigureInstancedCubes");
    configure.Arguments().AddObject(instancedCubes->GetInstance());
    configure.Arguments().AddObject(GetOrCreateManagedObject(level.meshes.litCube));
    configure.Arguments().AddObject(GetOrCreateManagedObject(instancedMaterial));
    configure.Arguments().AddString(numbers.c_str());
    configure.Arguments().AddBool(instanced.castShadows);
    configure.Arguments().AddBool(instanced.receiveShadows);
    RunConfiguration(configure, "ConfigureInstancedCubes");
}
} // namespace InstancedCubesLevel

const SceneKindWriting kInstancedCubesWriting = {
    .scriptsFirst = true,
    .scripts = InstancedCubesLevel::AddScripts,
    .afterCubes = InstancedCubesLevel::AddInstancedCubes,
};
} // namespace morix
