#include <cmath>
#include <vector>
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Occlusion/OcclusionEntry.h"

namespace morix
{
namespace OcclusionLevel
{

// The door's script, and the one of the watched cubes.
void AddScripts(ListedLevel& level)
{
    level.AddScript("SampleOcclusionDoor", "occlusion door");
    if (!level.listed.Find<ListedOcclusion>()->watched.empty())
        level.AddScript("SampleOcclusionWatcher", "occlusion watcher");
}

// The bake of the scene: its cubes the objects, the cells, the occluders' boxes and the door.
std::vector<uint8_t> BakeScene(const ListedScene& listed, const ListedOcclusion& occlusion)
{
    // A cube's world box: its half-size 1, scaled and turned, about its position.
    const auto cubeBox = [&](const ListedCube& cube) {
        const Vector3f x = RotateVectorByQuat(cube.rotation, Vector3f(cube.scale.x, 0, 0)),
                       y = RotateVectorByQuat(cube.rotation, Vector3f(0, cube.scale.y, 0)),
                       z = RotateVectorByQuat(cube.rotation, Vector3f(0, 0, cube.scale.z));
        const Vector3f half(std::fabs(x.x) + std::fabs(y.x) + std::fabs(z.x), std::fabs(x.y) + std::fabs(y.y) + std::fabs(z.y),
                            std::fabs(x.z) + std::fabs(y.z) + std::fabs(z.z));
        const Vector3f low = cube.position - half, high = cube.position + half;
        return occlusion::Box{{low.x, low.y, low.z}, {high.x, high.y, high.z}};
    };
    OcclusionBakeDescription bake;
    for (size_t i = 0; i < listed.cubes.size(); ++i)
        bake.objects.push_back({cubeBox(listed.cubes[i]), static_cast<int32_t>(i)});
    for (const ListedOcclusionCell& cell : occlusion.cells)
        bake.cells.push_back(occlusion::Box{{cell.min.x, cell.min.y, cell.min.z}, {cell.max.x, cell.max.y, cell.max.z}});
    for (int32_t index : occlusion.occluders)
        bake.AddSolidBox(cubeBox(listed.cubes[static_cast<size_t>(index)]));
    occlusion::Gate gate{};
    for (int c = 0; c < 4; ++c)
        gate.corners[c] = occlusion::Vec3{occlusion.portalCorners[c].x, occlusion.portalCorners[c].y, occlusion.portalCorners[c].z};
    // Portal user values follow the renderer table's slots.
    gate.userValue = static_cast<int32_t>(listed.cubes.size());
    gate.cellA = occlusion.portalCells[0];
    gate.cellB = occlusion.portalCells[1];
    bake.gates.push_back(gate);
    return BakeOcclusionData(bake);
}

// The scene's baked occlusion data and its settings: the cubes are the baked static
// objects in their order, the door is the one baked portal.
void AddOcclusion(ListedLevel& level)
{
    const ListedScene& listed = level.listed;
    const ListedOcclusion& occlusion = *listed.Find<ListedOcclusion>();
    for (int32_t index : occlusion.watched)
    {
        MonoBehaviour* watcher = Make<MonoBehaviour>();
        level.cubeObjects[static_cast<size_t>(index)]->AppendComponentPair(watcher);
        watcher->SetScript(level.ScriptOf("SampleOcclusionWatcher")->GetInstanceID());
        level.NoteBehaviour(*watcher, "SampleOcclusionWatcher");
    }
    GameObject* door = level.MakeGameObject("Door");
    OcclusionPortal* portal = Make<OcclusionPortal>();
    door->AppendComponentPair(portal);
    MonoBehaviour* doorBehaviour = level.AddBehaviour(*door, "SampleOcclusionDoor", "occlusion door's script");
    ManagedMethodCall configure = ConfigurationCall("ConfigureOcclusionDoor");
    configure.Arguments().AddObject(doorBehaviour->GetInstance());
    configure.Arguments().AddInt(occlusion.closeAtFrame);
    RunConfiguration(configure, "ConfigureOcclusionDoor");

    const std::vector<uint8_t> baked = BakeScene(listed, occlusion);

    // The builder runs without the player's modules: it loads the bake through an interface
    // of its own.
    static OcclusionCullingInterface builderOcclusion;
    if (GetOcclusionCullingInterface() == nullptr)
    {
        FillOcclusionCullingInterface(builderOcclusion);
        SetOcclusionCullingInterface(&builderOcclusion);
    }
    OcclusionCullingData* occlusionData = Make<OcclusionCullingData>();
    level.Own(*occlusionData);
    occlusionData->SetName(listed.name.c_str());
    occlusionData->SetBakedBytes(baked.data(), static_cast<int32_t>(baked.size()));
    if (occlusionData->GetRuntimeData() == nullptr)
        Fail("the occlusion runtime refuses the baked data of " + listed.name);
    // Any GUID both name: the data finds the scene's slice by it.
    const GUID sceneGUID(0x4F43434Cu, static_cast<uint32_t>(level.buildIndex), 0u, 1u);
    OcclusionScene entry;
    entry.sizeRenderers = static_cast<int32_t>(listed.cubes.size());
    entry.sizePortals = 1;
    entry.scene = sceneGUID;
    occlusionData->GetScenes().push_back(entry);
    OcclusionCullingSettings* occlusionSettings = Make<OcclusionCullingSettings>();
    level.Own(*occlusionSettings);
    occlusionSettings->SetSceneGUID(sceneGUID);
    occlusionSettings->SetOcclusionCullingData(occlusionData);
    for (GameObject* cubeObject : level.cubeObjects)
        occlusionSettings->GetStaticRenderers().push_back(cubeObject->QueryComponent<MeshRenderer>());
    occlusionSettings->GetPortals().push_back(portal);
    // Written after the level's lighting.
    level.afterLighting.push_back(occlusionData);
    level.afterLighting.push_back(occlusionSettings);
}
} // namespace OcclusionLevel

const SceneKindWriting kOcclusionWriting = {
    .scripts = OcclusionLevel::AddScripts,
    .afterCubes = OcclusionLevel::AddOcclusion,
};
} // namespace morix
