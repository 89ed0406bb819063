#include <cmath>
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Tools/SampleGame/Scenes/Reflections/ReflectionsShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Reflections/ReflectionsEntry.h"

namespace morix
{
namespace ReflectionsLevel
{

// The mirror shader of the reflection probes' sphere.
constexpr int64_t kProbeMirrorShaderPathID = 31;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kProbeMirrorShaderPathID, &MakeProbeMirrorShaderAsset);
}

// The mirror sphere: radius 1 about the origin, 48 slices by 24 stacks, normals along the radius;
// the slices and stacks put vertices at 1 on each axis, so its bounds are the true sphere's.
Mesh* MakeSphereMesh()
{
    constexpr int kSlices = 48;
    constexpr int kStacks = 24;
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Mirror Sphere");
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    for (int stack = 0; stack <= kStacks; ++stack)
    {
        const double polar = M_PI * stack / kStacks;
        for (int slice = 0; slice <= kSlices; ++slice)
        {
            const double azimuth = 2.0 * M_PI * slice / kSlices;
            positions.emplace_back(float(std::sin(polar) * std::cos(azimuth)), float(std::cos(polar)),
                                   float(std::sin(polar) * std::sin(azimuth)));
        }
    }
    for (int stack = 0; stack < kStacks; ++stack)
        for (int slice = 0; slice < kSlices; ++slice)
        {
            const uint16_t a = uint16_t(stack * (kSlices + 1) + slice), b = uint16_t(a + kSlices + 1);
            for (uint16_t index : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
                indices.push_back(index);
        }
    const uint32_t count = static_cast<uint32_t>(positions.size());
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(positions.data(), count);
    if (!mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the mirror sphere's mesh");
    mesh->RecalculateBounds();
    return mesh;
}

// The reflection probes' room, the realtime probes that capture it when the scene wakes
// (they see only the room's layer), and the mirror sphere between them.
void AddRoom(ListedLevel& level)
{
    const ListedReflections& room = *level.listed.Find<ListedReflections>();
    // Walls of cubes of the room's own half-size.
    level.AddWallRoom(room.roomHalfSize, room.roomHalfSize, room.walls, room.layer);
    for (size_t i = 0; i < room.probes.size(); ++i)
    {
        const ListedReflectionProbe& entry = room.probes[i];
        GameObject* probeObject = level.MakeGameObject(("Reflection Probe " + std::to_string(i)).c_str());
        level.TransformOf(*probeObject).SetLocalPosition(entry.position);
        ReflectionProbe* probe = Make<ReflectionProbe>();
        probeObject->AppendComponentPair(probe);
        probe->Reset();
        probe->SetMode(kReflectionProbeModeRealtime);
        probe->SetRefreshMode(static_cast<ReflectionProbeRefreshMode>(entry.refreshMode));
        probe->SetTimeSlicingMode(kReflectionProbeTimeSliceNone);
        probe->SetResolution(entry.resolution);
        probe->SetBoxSize(entry.boxSize);
        probe->SetCullingMask(entry.seesScene ? ~(1u << room.sphereLayer) : 1u << room.layer);
        probe->SetShadowDistance(entry.shadowDistance);
        probe->SetClearFlags(kCameraClearSolidColor);
        probe->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        // Plain colours need no HDR capture, and a headless game has no HDR format to warn about.
        probe->SetHDR(false);
    }
    Mesh* sphereMesh = MakeSphereMesh();
    level.Own(*sphereMesh);
    level.Add(*sphereMesh, "the mirror sphere's mesh");
    Shader* mirrorShader = level.SharedShader(kProbeMirrorShaderPathID);
    Material* mirrorMaterial = Make<Material>();
    level.Own(*mirrorMaterial);
    mirrorMaterial->SetName("Mirror");
    mirrorMaterial->SetShader(mirrorShader);
    mirrorMaterial->GetSavedProperties().Clear();
    level.Add(*mirrorMaterial, "the mirror material");
    GameObject* sphereObject = level.MakeGameObject("Mirror Sphere");
    sphereObject->SetLayer(room.sphereLayer);
    const float r = room.sphereRadius;
    level.TransformOf(*sphereObject).SetLocalPositionRotationScale(room.spherePosition, Quaternionf::identity(), Vector3f(r, r, r));
    ListedLevel::AddMeshRenderer(*sphereObject, sphereMesh, *mirrorMaterial, false, false);
}
} // namespace ReflectionsLevel

const SceneKindWriting kReflectionsWriting = {
    .beforeCubes = ReflectionsLevel::AddRoom,
    .sharedAssets = ReflectionsLevel::AddShaders,
};
} // namespace morix
