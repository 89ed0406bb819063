/*
 * Builds the ribbon's mesh, its rig of two bones and the skinned renderer that joins them.
 * AddScripts registers the bone script and AddRibbon attaches it, both under the same condition
 * that the scene has no Animator, so the two must change together. Bone numbers tie everything
 * together: a bone's index in the listed entry, in the bind poses, in the vertex weights and in
 * the renderer's bone list is the same.
 */
#include <algorithm>
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/SkinnedRibbon/SkinnedRibbonEntry.h"

namespace morix
{
namespace SkinnedRibbonLevel
{
// The skinned ribbon's mesh (ListedSkinnedRibbon): two vertices a column edge, bottom then top,
// two triangles a column wound clockwise seen from -z, the one white texel's uv everywhere.
Mesh* MakeRibbonMesh(const ListedSkinnedRibbon& ribbon)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Ribbon");
    MeshParts parts;
    std::vector<BoneWeights4> weights;
    // The bound is inclusive because a strip of n quads has n + 1 edges: 4 columns give 5 edges
    // and 10 vertices.
    for (int32_t i = 0; i <= ribbon.columns; ++i)
        for (float y : {ribbon.bottom, ribbon.top})
        {
            const float x = ribbon.left + ribbon.columnWidth * float(i);
            parts.positions.emplace_back(x, y, 0.0f);
            parts.normals.emplace_back(0.0f, 0.0f, -1.0f);
            parts.uvs.emplace_back(0.0f, 0.0f);
            BoneWeights4 w;
            // The clamp leaves vertices outside the blend range wholly to one bone. With a blend
            // from -0.5 to 0.5, x = 0.25 gives bone 1 a weight of 0.75 and bone 0 the other 0.25,
            // so the two sum to 1.
            w.weight[1] = std::clamp((x - ribbon.blendFrom) / (ribbon.blendTo - ribbon.blendFrom), 0.0f, 1.0f);
            w.weight[0] = 1.0f - w.weight[1];
            w.boneIndex[1] = 1;
            weights.push_back(w);
        }
    for (int32_t i = 0; i < ribbon.columns; ++i)
    {
        // Here a and b are the column's left edge, bottom and top, and c and d its right edge.
        // Column 1 has vertices 2 to 5 and the triangles 2 3 4 and 3 5 4. The reader's limit of 64
        // columns keeps the highest index at 129, well within 16 bits.
        const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        parts.indices.insert(parts.indices.end(), {a, b, c, b, d, c});
    }
    parts.SetOn(*mesh, "cannot make the ribbon mesh");
    // Positions and weights grow in the same loop, so this count fits both.
    const uint32_t count = static_cast<uint32_t>(parts.positions.size());
    Matrix4x4f bindPoses[2];
    // A bind pose carries a mesh vertex into its bone's space, so the bone turns the ribbon about
    // its bind point: with bind x = 1, a vertex at x = 3 lies at 2 from the bone.
    for (int b = 0; b < 2; ++b)
        bindPoses[b].SetTranslate(-ribbon.bones[b].bind);
    mesh->SetBindposes(bindPoses, 2);
    if (!mesh->SetBoneWeights(weights.data(), count))
        Fail("cannot give the ribbon mesh its bone weights");
    return mesh;
}

// The bone script, where no Animator turns the bones.
void AddScripts(ListedLevel& level)
{
    if (!level.listed.Has(SampleSceneKind::kAnimator))
        level.AddScript("SampleBoneTurner", "bone");
}

// "Rig" holding "Bone 0", "Bone 1" (each with the bone script) and "Ribbon", whose skinned
// mesh renderer the bones deform.
void AddRibbon(ListedLevel& level)
{
    // The scene must list a ribbon, as the result of Find is dereferenced at once.
    const ListedSkinnedRibbon& ribbon = *level.listed.Find<ListedSkinnedRibbon>();
    const bool animated = level.listed.Has(SampleSceneKind::kAnimator);
    Mesh* ribbonMesh = MakeRibbonMesh(ribbon);
    level.Own(*ribbonMesh);
    level.Add(*ribbonMesh, "the ribbon mesh");
    Material* ribbonMaterial = level.LitMaterial("Ribbon", "white", ribbon.color);
    GameObject* rig = level.MakeGameObject("Rig");
    level.TransformOf(*rig).SetLocalPosition(ribbon.rig);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    for (int b = 0; b < 2; ++b)
    {
        const ListedRibbonBone& entry = ribbon.bones[b];
        GameObject* bone = level.MakeGameObject(("Bone " + std::to_string(b)).c_str());
        // Parented before it is placed, since the bone's position is given relative to the rig.
        level.SetParent(*bone, *rig);
        level.TransformOf(*bone).SetLocalPosition(entry.position);
        // Pushed before the Animator check below, because the renderer needs both bones whichever
        // way they are turned.
        bones.push_back(PPtr<Transform>(&level.TransformOf(*bone)));
        if (animated)
            continue;
        MonoBehaviour* behaviour = level.AddBehaviour(*bone, "SampleBoneTurner", "bone script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureBoneTurner");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddFloat(entry.degrees);
        configure.Arguments().AddFloat(entry.degreesPerFrame);
        configure.Arguments().AddInt(entry.turnFrames);
        RunConfiguration(configure, "ConfigureBoneTurner");
    }
    GameObject* body = level.MakeGameObject("Ribbon");
    level.SetParent(*body, *rig);
    SkinnedMeshRenderer* skinned = Make<SkinnedMeshRenderer>();
    body->AppendComponentPair(skinned);
    skinned->SetMaterialCount(1);
    skinned->SetMaterialID(0, ribbonMaterial->GetInstanceID());
    skinned->SetShadowCastingMode(kShadowCastingOff);
    skinned->SetReceiveShadows(false);
    // The order of bones must match the mesh's bind poses and bone indices; swapping them would
    // deform the ribbon about the wrong joints.
    skinned->SetMeshAndBones(ribbonMesh, bones);
    skinned->SetQuality(2);
}
} // namespace SkinnedRibbonLevel

const SceneKindWriting kSkinnedRibbonWriting = {
    .scripts = SkinnedRibbonLevel::AddScripts,
    .afterCubes = SkinnedRibbonLevel::AddRibbon,
};
} // namespace morix
