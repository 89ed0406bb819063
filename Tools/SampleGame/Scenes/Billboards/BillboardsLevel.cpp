/*
 * Builds a listed scene's billboards as engine objects, through the two hooks in
 * kBillboardsWriting. AddShaders registers the shader under a path ID, and AddBillboards fetches
 * it by the same ID. Each entry then yields a chain built from its far end: a material, an asset
 * naming that material, and a game object whose renderer names the asset, linked by instance IDs.
 */
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Tools/SampleGame/Scenes/Billboards/BillboardsShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Billboards/BillboardsEntry.h"

namespace morix
{
namespace BillboardsLevel
{

// The billboards' shader.
constexpr int64_t kBillboardShaderPathID = 32;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kBillboardShaderPathID, &MakeBillboardShaderAsset);
}

// The billboards: each a renderer of an asset of its own (the quad of two triangles, of the
// scene's size) naming a material of its colour, all stored with the scene.
void AddBillboards(ListedLevel& level)
{
    // The scene must hold a ListedBillboards, as the result of Find is dereferenced at once.
    const ListedBillboards& listed = *level.listed.Find<ListedBillboards>();
    Shader* billboardShader = level.SharedShader(kBillboardShaderPathID);
    // Centred across and standing on y = 0. With width 2, height 3, bottom 0.5 and scales of 1,
    // the shader puts corner (0.5, 1) at 1 across and 3.5 up.
    const Vector2f corners[4] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f), Vector2f(0.5f, 1.0f), Vector2f(-0.5f, 1.0f)};
    // Both triangles share the diagonal 0-2 and wind clockwise with x right and y up; keep the two
    // windings alike when changing the order.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    for (size_t i = 0; i < listed.billboards.size(); ++i)
    {
        const ListedBillboard& entry = listed.billboards[i];
        Material* billboardMaterial = Make<Material>();
        level.Own(*billboardMaterial);
        billboardMaterial->SetName("Billboard");
        billboardMaterial->SetShader(billboardShader);
        // Has to come before the two assignments below, which it would otherwise wipe.
        billboardMaterial->GetSavedProperties().Clear();
        billboardMaterial->GetSavedProperties().m_Colors[FastPropertyName("_Color").GetId()] = entry.color;
        billboardMaterial->GetSavedProperties().m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = level.spotInnerAngle;
        level.Add(*billboardMaterial, "a billboard material");
        // The size is the same for every entry, but the asset also names the material, so entries
        // of different colours cannot share one.
        BillboardAsset* asset = Make<BillboardAsset>();
        level.Own(*asset);
        asset->SetName("Billboard");
        asset->SetWidth(listed.asset.width);
        asset->SetHeight(listed.asset.height);
        asset->SetBottom(listed.asset.bottom);
        asset->SetVertices(corners, 4);
        asset->SetIndices(indices, 6);
        asset->SetMaterial(billboardMaterial->GetInstanceID());
        level.Add(*asset, "a billboard asset");
        GameObject* billboardObject = level.MakeGameObject(("Billboard " + std::to_string(i)).c_str());
        level.TransformOf(*billboardObject).SetLocalPosition(entry.position);
        // The shader applies the y scale to the bottom as well as the height: a bottom of 0.5
        // under a y scale of 2 starts 1 unit above the position.
        level.TransformOf(*billboardObject).SetLocalScale(Vector3f(entry.scaleX, entry.scaleY, 1.0f));
        BillboardRenderer* renderer = Make<BillboardRenderer>();
        billboardObject->AppendComponentPair(renderer);
        renderer->SetBillboard(asset->GetInstanceID());
    }
}
} // namespace BillboardsLevel

const SceneKindWriting kBillboardsWriting = {
    .beforeCubes = BillboardsLevel::AddBillboards,
    .sharedAssets = BillboardsLevel::AddShaders,
};
} // namespace morix
