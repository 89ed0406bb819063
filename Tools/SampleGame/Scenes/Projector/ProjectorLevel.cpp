/*
 * Builds the projector scene's shader, material and game object from the parsed entry. The shader
 * is registered among the shared assets under a fixed path ID, and the level code fetches it by
 * that same ID, so both must keep using the one constant. The material reaches the projector
 * through a script at load, which the scripts hook requests and the object-building code
 * completes.
 */
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Tools/SampleGame/Scenes/Projector/ProjectorShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Projector/ProjectorEntry.h"

namespace morix
{
namespace ProjectorLevel
{

// The projector's shader.
constexpr int64_t kProjectedColorShaderPathID = 24;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kProjectedColorShaderPathID, &MakeProjectedColorShaderAsset);
}

// A script of the projector's game object gives it its material when the scene loads.
void AddScripts(ListedLevel& level) { level.WantMaterialByScript(); }

void AddProjector(ListedLevel& level)
{
    // The entry is dereferenced at once, so this may run only for a scene that holds a
    // ListedProjector.
    const ListedProjector& entry = *level.listed.Find<ListedProjector>();
    Shader* projectedShader = level.SharedShader(kProjectedColorShaderPathID);
    Material* projectedMaterial = Make<Material>();
    projectedMaterial->SetName("Projected");
    projectedMaterial->SetShader(projectedShader);
    // Clearing has to come before the two values below are stored, or it would drop them again.
    projectedMaterial->GetSavedProperties().Clear();
    projectedMaterial->GetSavedProperties().m_Colors[FastPropertyName("_Color").GetId()] = entry.color;
    projectedMaterial->GetSavedProperties().m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = level.spotInnerAngle;
    level.Own(*projectedMaterial);
    level.Add(*projectedMaterial, "the projector material");
    GameObject* projectorObject = level.MakeGameObject("Projector");
    level.TransformOf(*projectorObject).SetLocalPosition(entry.position);
    level.TransformOf(*projectorObject).SetLocalRotation(entry.rotation);
    Projector* projector = Make<Projector>();
    projectorObject->AppendComponentPair(projector);
    // Reset runs before the setters so that the entry's values are the ones that remain.
    projector->Reset();
    projector->SetOrthographic(true);
    // This is a half-size: 2 with an aspect of 1 covers a square 4 units across.
    projector->SetOrthographicSize(entry.size);
    projector->SetAspectRatio(entry.aspect);
    projector->SetNearClipPlane(entry.nearClip);
    projector->SetFarClipPlane(entry.farClip);
    level.GiveMaterialByScript(*projectorObject, *projectedMaterial);
}
} // namespace ProjectorLevel

const SceneKindWriting kProjectorWriting = {
    .scripts = ProjectorLevel::AddScripts,
    .beforeGround = ProjectorLevel::AddProjector,
    .sharedAssets = ProjectorLevel::AddShaders,
};
} // namespace morix
