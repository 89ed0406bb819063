#include <algorithm>
#include <cstdio>
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/ScriptMeshes/ScriptMeshesEntry.h"

namespace morix
{
namespace ScriptMeshesLevel
{

// The one that builds its object's mesh when the scene loads, and the one that packs an atlas.
void AddScripts(ListedLevel& level)
{
    level.AddScript("SampleScriptMesh", "mesh");
    const std::vector<ListedScriptMesh>& meshes = level.listed.Find<ListedScriptMeshes>()->meshes;
    if (std::any_of(meshes.begin(), meshes.end(), [](const ListedScriptMesh& mesh) { return mesh.atlasTexture; }))
        level.AddScript("SampleTextureScripts", "texture-atlas");
}

// Each mesh's game object: an empty mesh filter, a renderer of its own lit material and the
// mesh script, configured with the mesh's corners and faces; one textured by an atlas also
// carries the atlas script, configured with its inputs' size and colours.
void AddMeshes(ListedLevel& level)
{
    for (const ListedScriptMesh& listedMesh : level.listed.Find<ListedScriptMeshes>()->meshes)
    {
        Material* meshMaterial =
            level.LitMaterial(listedMesh.name.c_str(), listedMesh.whiteTexture ? "white" : "checker", listedMesh.color);
        GameObject* meshObject = level.MakeGameObject(listedMesh.name.c_str());
        level.TransformOf(*meshObject)
            .SetLocalPositionRotationScale(listedMesh.position, listedMesh.rotation,
                                           Vector3f(listedMesh.scale, listedMesh.scale, listedMesh.scale));
        ListedLevel::AddMeshRenderer(*meshObject, nullptr, *meshMaterial, false, false);
        MonoBehaviour* behaviour = level.AddBehaviour(*meshObject, "SampleScriptMesh", "mesh script");
        std::string corners;
        std::string faces;
        // Room for three "%.9g " numbers of the longest form ("-1.23456789e-308 ").
        char number[64];
        for (const Vector3f& corner : listedMesh.corners)
        {
            std::snprintf(number, sizeof(number), "%.9g %.9g %.9g ", corner.x, corner.y, corner.z);
            corners += number;
        }
        for (const std::vector<ScriptMeshFaceCorner>& face : listedMesh.faces)
        {
            faces += std::to_string(face.size()) + " ";
            for (const ScriptMeshFaceCorner& corner : face)
            {
                std::snprintf(number, sizeof(number), "%d %.9g %.9g ", corner.corner, corner.u, corner.v);
                faces += number;
            }
        }
        ManagedMethodCall configure = ConfigurationCall("ConfigureScriptMesh");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddString(corners.c_str());
        configure.Arguments().AddString(faces.c_str());
        RunConfiguration(configure, "ConfigureScriptMesh");
        if (!listedMesh.atlasTexture)
            continue;
        // The script that packs the mesh's texture when the scene starts, after the mesh script.
        MonoBehaviour* atlasBehaviour = level.AddBehaviour(*meshObject, "SampleTextureScripts", "texture-atlas script");
        std::string colors;
        for (const ColorRGBA& color : listedMesh.atlasColors)
            for (float channel : {color.r, color.g, color.b, color.a})
            {
                std::snprintf(number, sizeof(number), "%.9g ", channel);
                colors += number;
            }
        ManagedMethodCall configureAtlas = ConfigurationCall("ConfigureTextureScripts");
        configureAtlas.Arguments().AddObject(atlasBehaviour->GetInstance());
        configureAtlas.Arguments().AddInt(listedMesh.atlasInputSize);
        configureAtlas.Arguments().AddString(colors.c_str());
        RunConfiguration(configureAtlas, "ConfigureTextureScripts");
    }
}
} // namespace ScriptMeshesLevel

const SceneKindWriting kScriptMeshesWriting = {
    .scripts = ScriptMeshesLevel::AddScripts,
    .afterCubes = ScriptMeshesLevel::AddMeshes,
};
} // namespace morix
