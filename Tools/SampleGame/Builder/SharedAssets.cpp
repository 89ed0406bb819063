/*
 * Gathers functions that make the game's shaders, then writes the shaders with the notes and
 * shared meshes into one asset file at fixed path IDs. Registration comes first: AddShader and
 * AddGameShaders fill m_Shaders, keyed by path ID. Write runs each stored function and adds its
 * result to the file, while MapShaderNames walks the same map to publish the named shaders. The
 * mesh makers stand apart from the class: their meshes go back to the caller, who hands them to
 * Write.
 */
#include "Tools/SampleGame/Builder/SharedAssets.h"

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/BuiltinShaders/CubeFilterShaders.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/BuiltinShaders/DeferredReflectionsShader.h"
#include "Tools/BuiltinShaders/DeferredShadingShaders.h"
#include "Tools/BuiltinShaders/GUIShaders.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"
#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
namespace
{
// Spoils the blob of every platform in place; a damage value other than the two tested leaves the
// blobs as they were. The first case changes the recorded length and keeps the compressed bytes,
// the second does the reverse.
void DamageShaderBlob(BuilderOptions::ShaderBlobDamage damage, PackedShaderBlobs& blobs)
{
    for (size_t i = 0; i < blobs.platforms.size(); ++i)
    {
        if (damage == BuilderOptions::ShaderBlobDamage::kLength)
            blobs.decompressedLengths[i] = 0x7FFFFFFF;
        else if (damage == BuilderOptions::ShaderBlobDamage::kLz4Block)
        {
            // A token asking for a match at offset 0xFFFF before any literal: no decoder accepts it.
            for (uint32_t at = blobs.offsets[i]; at < blobs.offsets[i] + blobs.compressedLengths[i]; ++at)
                blobs.compressedBlob[at] = (at - blobs.offsets[i]) % 3 == 0 ? 0x0F : 0xFF;
        }
    }
}

// A unit quad facing the camera (-z), two triangles.
Mesh* MakeQuadMesh()
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Quad");
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVVector2(0, uvs, 4);
    // Clockwise seen from -z, the side the normals face: corner 0 is bottom left, 2 top right and
    // 1 bottom right.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    if (!mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the quad mesh");
    return mesh;
}

// A unit cube, four vertices a face so that each face has its own normal.
Mesh* MakeCubeMesh()
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("QuantisedCube");
    MeshParts parts;
    // These are references into parts, so what the loops push is what SetOn puts on the mesh.
    auto& [positions, normals, uvs, indices] = parts;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {-1.0f, 1.0f})
        {
            Vector3f normal(0, 0, 0);
            normal[axis] = side;
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const uint16_t first = static_cast<uint16_t>(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                Vector3f position = normal * 0.5f;
                position[u] = corner[0] * 0.5f;
                // Multiplying by side mirrors the negative faces, so that one index order winds
                // every face alike seen from outside. On the x faces (u is y, v is z) corner (-1,
                // -1) lands at (0.5, -0.5, -0.5) for side 1 and at (-0.5, -0.5, 0.5) for side -1.
                position[v] = corner[1] * 0.5f * side;
                positions.push_back(position);
                normals.push_back(normal);
                uvs.emplace_back(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f);
            }
            // Counts from the face's first vertex: the second face has first = 4 and gets 4, 5, 6,
            // 4, 6, 7.
            for (uint16_t index : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(first + index));
        }
    }
    parts.SetOn(*mesh, "cannot make the cube mesh");
    mesh->SetMeshCompression(2);
    return mesh;
}

// The ground: a square of the scene's size in its object's xz plane, facing +y (clockwise seen
// from above, as the cube's top face), uv 0..1 along x and z.
Mesh* MakeGroundMesh(const SceneConstants& scene)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Ground");
    const float half = scene.groundSize * 0.5f;
    const Vector3f positions[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVVector2(0, uvs, 4);
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    if (!mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the ground mesh");
    return mesh;
}
} // namespace

SampleMeshes MakeSampleMeshes(const SceneConstants& constants)
{
    // The values go by position, in the order SampleMeshes declares its fields. All four are Mesh
    // pointers, so a swapped pair would still compile and be stored at the other's path ID.
    return {MakeQuadMesh(), MakeCubeMesh(), MakeLitCubeMesh(constants), MakeGroundMesh(constants)};
}

// Keeps the function without running it. IDs up to 2 are refused because the preload data and the
// notes hold 1 and 2, and emplace returns false for an ID already registered, so a repeated one
// ends in Fail too.
void SharedAssets::AddShader(int64_t pathID, MakeShader make, std::string mappedName)
{
    if (pathID <= 2 || !m_Shaders.emplace(pathID, Entry{std::move(make), std::move(mappedName)}).second)
        Fail("the shared assets' path ID " + std::to_string(pathID) + " is taken");
}

// The map sorts by path ID, so the order of these calls does not affect the file. A call without a
// name leaves mappedName empty, which keeps that shader out of MapShaderNames.
void SharedAssets::AddGameShaders(const BuilderOptions& options)
{
    AddShader(kDiffuseShaderPathID, &MakeDiffuseShaderAsset, kDiffuseShaderName);
    // Copied so that the lambda below holds the value itself: it runs later, in Write, and does
    // not depend on this call's options still being there.
    const BuilderOptions::ShaderBlobDamage damage = options.shaderBlobDamage;
    AddShader(
        kLitShaderPathID,
        [damage] {
            ShaderAssetDesc lit = MakeLitTexturedShaderAsset();
            DamageShaderBlob(damage, lit.blobs);
            return lit;
        },
        kLitTexturedShaderName);
    AddShader(kSkyboxShaderPathID, &MakeSkyboxShaderAsset);
    AddShader(kScreenSpaceShadowsShaderPathID, &MakeScreenSpaceShadowsShaderAsset);
    // The lambda outlives its turn of the loop, so it captures kind by value. Kind 3 sits at ID
    // 14; nine IDs are free before the cube filters' first one, 20, and a longer range would
    // repeat an ID and fail in AddShader.
    for (int kind = 0; kind < kBuiltinBlitShaderCount; ++kind)
        AddShader(
            kFirstBlitShaderPathID + kind, [kind] { return MakeBuiltinBlitShaderAsset(static_cast<BlitMaterialKind>(kind)); },
            GetBuiltinBlitShaderName(static_cast<BlitMaterialKind>(kind)));
    for (int kind = 0; kind < kBuiltinCubeFilterShaderCount; ++kind)
        AddShader(
            kFirstCubeFilterShaderPathID + kind,
            [kind] { return MakeBuiltinCubeFilterShaderAsset(static_cast<CubeFilterMaterialKind>(kind)); },
            GetCubeFilterShaderName(static_cast<CubeFilterMaterialKind>(kind)));
    for (int kind = 0; kind < kOverlayShaderCount; ++kind)
        AddShader(
            kFirstOverlayShaderPathID + kind, [kind] { return MakeOverlayShaderAsset(static_cast<OverlayShaderKind>(kind)); },
            GetOverlayShaderName(static_cast<OverlayShaderKind>(kind)));
    AddShader(kBlitCopyWithDepthShaderPathID, &MakeBlitCopyWithDepthShaderAsset, GetBlitCopyWithDepthShaderName());
    AddShader(kCompositingShaderPathID, &MakeCompositingShaderAsset, GetCompositingShaderName());
    AddShader(kPrePassLightingShaderPathID, &MakePrePassLightingShaderAsset);
    AddShader(kDeferredShadingShaderPathID, &MakeDeferredShadingShaderAsset);
    AddShader(kStencilWriteShaderPathID, &MakeStencilWriteShaderAsset, kStencilWriteShaderName);
    AddShader(kDeferredReflectionsShaderPathID, &MakeDeferredReflectionsShaderAsset);
    for (int kind = 0; kind < kGUIShaderCount; ++kind)
        AddShader(
            kFirstGUIShaderPathID + kind, [kind] { return MakeGUIShaderAsset(static_cast<GUIShaderKind>(kind)); },
            GetGUIShaderName(static_cast<GUIShaderKind>(kind)));
}

void SharedAssets::Write(const BuilderOptions& options, AssetFileWriter& writer, TextAsset& notes, const SampleMeshes& meshes)
{
    PreloadData* preload = Make<PreloadData>();
    const InstanceID listed[] = {notes.GetInstanceID()};
    preload->SetAssets(listed, 1);
    AssetFileObjectOptions first;
    first.pathID = 1;
    // The preload data must get ID 1, so it is added first; the notes ask for no ID, and only a
    // result of 0 counts as failure.
    if (writer.AddObject(*preload, first) != 1 || writer.AddObject(notes) == 0)
        Fail("cannot add the shared assets");
    ShaderAssetWriter shaders(writer);
    for (const auto& [pathID, entry] : m_Shaders)
    {
        ShaderAssetDesc shader = entry.make();
        if (shaders.Add(shader, pathID) != pathID)
            Fail("cannot add the shader " + shader.name + " to the shared assets");
    }
    const struct
    {
        Mesh* mesh;
        int64_t pathID;
    } stored[] = {{meshes.litCube, kLitCubeMeshPathID},
                  {meshes.ground, kGroundMeshPathID},
                  {meshes.quad, kQuadMeshPathID},
                  {meshes.cube, kCubeMeshPathID}};
    for (const auto& entry : stored)
    {
        AssetFileObjectOptions at;
        at.pathID = entry.pathID;
        if (writer.AddObject(*entry.mesh, at) != entry.pathID)
            Fail(std::string("cannot add the mesh ") + entry.mesh->GetName() + " to the shared assets");
    }
    if (!writer.WriteFile(Path(options, kSharedAssetsFileName).c_str()))
        Fail("cannot write sharedassets0.assets");
    // Only the preload data was made here, so only it is deleted, after the file is written. The
    // notes and the meshes stay with the caller.
    Object::Delete(preload);
}

void SharedAssets::MapShaderNames(ScriptMapper& mapper, AssetFileWriter& managers) const
{
    for (const auto& [pathID, entry] : m_Shaders)
    {
        if (entry.mappedName.empty())
            continue;
        // One instance ID serves both calls: the mapper lists it under the name, and the managers'
        // writer learns which file and path ID it stands for.
        const InstanceID shader = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), pathID);
        mapper.AddShaderWithName(String(entry.mappedName.c_str()), shader);
        managers.MapExternalReference(shader, kSharedAssetsFileName, pathID);
    }
}
} // namespace morix
