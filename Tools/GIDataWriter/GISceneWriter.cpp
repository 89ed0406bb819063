/*
 * Turns a patch description and its generated system into live engine objects, hands them to an
 * asset writer, and puts the system's data files in the scene's folder. MakeGISceneObjects walks
 * the patches with a running cluster offset, so the system must come from the same scene with its
 * patches in the same order. Meshes, game objects and probes enter the GISceneObjects record once
 * made, and its destructor frees them after a failure too. AddGISceneObjects reads that record
 * later. The hashes put in the mapping are the GUIDs that name the data files, which ties the two
 * outputs together.
 */
#include "Tools/GIDataWriter/GISceneWriter.h"

#include <cstring>
#include <filesystem>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace morix
{
namespace
{
// Null when the object cannot be produced. Reset runs here, before the caller sets anything, so it
// cannot undo a caller's setting.
template<class T>
T* Make()
{
    Object* made = ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (made != nullptr)
        made->Reset();
    return static_cast<T*>(made);
}

// Copies the 16 bytes in memory order with no swapping, the same bytes GIDataFilePath prints as
// hex digits for the file names.
Hash128 HashOf(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    static_assert(sizeof(hash) == sizeof(guid), "a GUID and a hash are both 16 bytes");
    memcpy(static_cast<void*>(&hash), &guid, sizeof(hash));
    return hash;
}

// Takes the components off from the back. The pointer is fetched before pop_back, and both links
// between component and game object are cut before the delete, so neither side is left pointing at
// a freed object.
void DeleteGameObject(GameObject* gameObject)
{
    while (gameObject->GetComponentCount() > 0)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
        gameObject->GetComponentContainerInternal().pop_back();
        component->SetGameObjectInternal(nullptr);
        Object::Delete(component);
    }
    Object::Delete(gameObject);
}

// The patch's mesh: a quad per cluster, its corners (o, o + du, o + du + dv, o + dv) taken in
// order, so that its front faces u x v in the engine's left-handed space; uv 0 runs over the
// patch, uv 1 over the cluster's texels of the system's output.
Mesh* MakePatchMesh(const GIDataWriter::PatchScene& scene, const GIDataWriter::GeneratedSystem& system, int32_t patchIndex,
                    int32_t firstCluster)
{
    const GIDataWriter::Patch& patch = scene.patches[size_t(patchIndex)];
    Mesh* mesh = Make<Mesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName(("GI Patch " + std::to_string(patchIndex)).c_str());
    const Vector3f origin(patch.origin[0], patch.origin[1], patch.origin[2]);
    const Vector3f u(patch.u[0], patch.u[1], patch.u[2]);
    const Vector3f v(patch.v[0], patch.v[1], patch.v[2]);
    // The edges of one cluster: u = (4, 0, 0) with nu = 4 gives du = (1, 0, 0).
    const Vector3f du = u / float(patch.nu), dv = v / float(patch.nv);
    dynamic_array<Vector3f> positions(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc), lightmapUVs(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    const float width = float(system.width), height = float(system.height);
    for (int32_t b = 0; b < patch.nv; ++b)
        for (int32_t a = 0; a < patch.nu; ++a)
        {
            // Clusters lie row by row with a running fastest, as GenerateSystem pushes them:
            // firstCluster 10, nu 3, a 1, b 2 reads cluster 17.
            const Enlighten::ClusterRecord& cluster = system.clusters[size_t(firstCluster + b * patch.nu + a)];
            const Vector3f normal(cluster.normal[0], cluster.normal[1], cluster.normal[2]);
            const Vector3f corner = origin + du * float(a) + dv * float(b);
            // The uv runs along the rectangle's outer texel edges, not the texel centres: x 4,
            // width 4 in a 12 texel wide output gives 4/12 to 8/12.
            const float x0 = float(cluster.albedoRect[0]) / width, y0 = float(cluster.albedoRect[1]) / height;
            const float x1 = float(cluster.albedoRect[0] + cluster.albedoRect[2]) / width;
            const float y1 = float(cluster.albedoRect[1] + cluster.albedoRect[3]) / height;
            // Quads share no vertices, since neighbouring clusters have separate lightmap
            // rectangles. The second quad starts at vertex 4 and gets the indices 4, 5, 6, 4, 6,
            // 7.
            const uint16_t first = uint16_t(positions.size());
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners)
            {
                positions.push_back(corner + du * c[0] + dv * c[1]);
                normals.push_back(normal);
                uvs.push_back(Vector2f((float(a) + c[0]) / float(patch.nu), (float(b) + c[1]) / float(patch.nv)));
                lightmapUVs.push_back(Vector2f(c[0] == 0 ? x0 : x1, c[1] == 0 ? y0 : y1));
            }
            for (uint16_t index : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(first + index));
        }
    const uint32_t count = uint32_t(positions.size());
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetUVVector2(0, uvs.data(), count);
    mesh->SetUVVector2(1, lightmapUVs.data(), count);
    if (!mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0))
    {
        // The mesh is in no record yet, so it has to be freed here.
        Object::Delete(mesh);
        return nullptr;
    }
    return mesh;
}
} // namespace

// The renderers list is not walked: those are components of the patches and go with their game
// objects. The game objects are deleted before the meshes their filters refer to.
GISceneObjects::~GISceneObjects()
{
    for (GameObject* gameObject : patches)
        DeleteGameObject(gameObject);
    for (Mesh* mesh : meshes)
        Object::Delete(mesh);
    if (probes != nullptr)
        Object::Delete(probes);
}

// Only the last extension is dropped, and a scene path without a folder gives "GI/<stem>".
std::string SceneGIDataFolder(const std::string& scenePath)
{
    const std::filesystem::path path(scenePath);
    return (path.parent_path() / "GI" / path.stem()).string();
}

// An output of 12 x 8 texels doubles 1, 2, 4, 8 up to 16. The result is at least 1.
int32_t RealtimeAtlasSize(const GIDataWriter::GeneratedSystem& system)
{
    int32_t size = 1;
    while (size < system.width || size < system.height)
        size *= 2;
    return size;
}

bool MakeGISceneObjects(const GIDataWriter::PatchScene& scene, const GIDataWriter::GeneratedSystem& system, const Material& material,
                        LightmapsMode mode, LightmapSettings& settings, GISceneObjects& objects, std::string& error)
{
    // For a 12 x 8 output in an atlas of 16 the scale is (0.75, 0.5).
    const int32_t atlasSize = RealtimeAtlasSize(system);
    // Where the system's output sits in its atlas: at the origin.
    const Vector4f atlasScaleOffset(float(system.width) / float(atlasSize), float(system.height) / float(atlasSize), 0.0f, 0.0f);
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    // The records below are appended and refer to each other by index from 0, so leftovers of an
    // earlier call would shift them.
    mapping.Clear();
    int32_t firstCluster = 0;
    for (size_t p = 0; p < scene.patches.size(); ++p)
    {
        Mesh* mesh = MakePatchMesh(scene, system, int32_t(p), firstCluster);
        GameObject* gameObject = Make<GameObject>();
        Transform* transform = Make<Transform>();
        MeshFilter* filter = Make<MeshFilter>();
        MeshRenderer* renderer = Make<MeshRenderer>();
        // Recorded before the null check, so that a failure of another object leaves these two to
        // the record's destructor.
        if (mesh != nullptr)
            objects.meshes.push_back(mesh);
        if (gameObject != nullptr)
            objects.patches.push_back(gameObject);
        if (mesh == nullptr || gameObject == nullptr || transform == nullptr || filter == nullptr || renderer == nullptr)
        {
            // These three belong to no game object yet and are in no list, so they are freed by
            // hand.
            for (Object* object : {static_cast<Object*>(transform), static_cast<Object*>(filter), static_cast<Object*>(renderer)})
                if (object != nullptr)
                    Object::Delete(object);
            error = "cannot make the renderer of patch " + std::to_string(p);
            return false;
        }
        gameObject->SetName(("GI Patch " + std::to_string(p)).c_str());
        gameObject->SetIsActiveInternal(true);
        // From here on the components are freed through the game object.
        gameObject->AppendComponentPair(transform);
        gameObject->AppendComponentPair(filter);
        gameObject->AppendComponentPair(renderer);
        // Mesh and material are referred to by instance ID; the mesh stays owned by objects.meshes
        // and the material by the caller.
        filter->SetSharedMesh(mesh->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterialID(0, material.GetInstanceID());
        renderer->SetLightmapIndexChecked(0, kLightmapDynamic);
        // The same for every patch, because uv 1 of each mesh already picks out that patch's
        // texels within the system's output.
        renderer->SetLightmapSTChecked(atlasScaleOffset, kLightmapDynamic);
        objects.renderers.push_back(renderer);

        EnlightenRendererInformation record;
        record.renderer = renderer->GetInstanceID();
        // The mesh's lightmap uv already spans the system's output.
        record.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        record.systemId = 0;
        // The same GUID that GenerateSystem stores for each cluster of this patch, so both sides
        // must use the same scene name and patch index.
        record.instanceHash = HashOf(GIDataWriter::PatchMaterialGuid(scene, int32_t(p)));
        mapping.GetRenderers().push_back(record);
        // Patches of 3 x 2 and 4 x 4 clusters start at 0 and 6, and the next one at 22.
        firstCluster += scene.patches[p].nu * scene.patches[p].nv;
    }
    // The only system, so its renderer range covers all records pushed above, and the records'
    // systemId 0 is its index.
    EnlightenSystemInformation systemRecord;
    systemRecord.rendererIndex = 0;
    systemRecord.rendererSize = uint32_t(scene.patches.size());
    systemRecord.atlasIndex = 0;
    systemRecord.inputSystemHash = HashOf(system.guid);
    systemRecord.radiositySystemHash = HashOf(system.dataHash);
    mapping.GetSystems().push_back(systemRecord);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = atlasSize;
    atlas.atlasHash = HashOf(system.atlasHash);
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlases().push_back(atlas);

    if (!scene.probes.empty())
    {
        LightProbeData data;
        // Positions keep the scene's order, which is also the order of the probes in the system's
        // transfer and sky visibility arrays.
        for (const auto& p : scene.probes)
            data.m_Positions.push_back(Vector3f(p[0], p[1], p[2]));
        ProbeSetIndex set;
        set.m_Hash = HashOf(system.probeSetDataHash);
        set.m_Offset = 0;
        set.m_Size = int32_t(scene.probes.size());
        data.m_ProbeSets.push_back(set);
        LightProbes* probes = Make<LightProbes>();
        if (probes == nullptr)
        {
            error = "cannot make the light probes";
            return false;
        }
        // Recorded at once, so the destructor frees the probes if a later step fails; the settings
        // only get to refer to them.
        objects.probes = probes;
        probes->SetName("GI Light Probes");
        probes->SetData(data);
        std::vector<SphericalHarmonicsL2> baked(scene.probes.size());
        for (SphericalHarmonicsL2& sh : baked)
            sh.SetZero();
        probes->SetBakedCoefficients(baked.data(), baked.size());
        mapping.GetProbesets().push_back(set.m_Hash);
        settings.SetLightProbes(probes);
    }
    // The index is built from the renderer records, so this comes after the last of them is
    // pushed.
    mapping.BuildRendererIndex();
    if (!mapping.Validate("the GI scene writer"))
    {
        error = "the scene mapping it made does not hold together";
        return false;
    }

    // Reached only with a valid mapping. A failed call leaves the GI settings and the mode as they
    // were, but the mapping may already be changed.
    GISettings& gi = settings.GetWritableGISettings();
    gi.m_BounceScale = scene.bounceScale;
    gi.m_IndirectOutputScale = scene.outputScale;
    gi.m_EnableBakedLightmaps = false;
    gi.m_EnableRealtimeLightmaps = true;
    settings.SetLightmapsMode(mode);
    return true;
}

// A path ID of 0 from the writer counts as a refusal. The first refusal ends the work, and objects
// added before it stay in the writer.
bool AddGISceneObjects(AssetFileWriter& writer, const GISceneObjects& objects, std::string& error)
{
    for (Mesh* mesh : objects.meshes)
        if (writer.AddObject(*mesh) == 0)
        {
            error = std::string("cannot add the mesh ") + mesh->GetName();
            return false;
        }
    if (objects.probes != nullptr && writer.AddObject(*objects.probes) == 0)
    {
        error = "cannot add the light probes";
        return false;
    }
    for (GameObject* gameObject : objects.patches)
    {
        if (writer.AddObject(*gameObject) == 0)
        {
            error = std::string("cannot add the game object ") + gameObject->GetName();
            return false;
        }
        // Components are objects of their own in the file, so each is added besides its game
        // object.
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (writer.AddObject(*gameObject->GetComponentPtrAtIndex(i)) == 0)
            {
                error = std::string("cannot add a component of ") + gameObject->GetName();
                return false;
            }
    }
    return true;
}

// The scene path has to be relative, since joining an absolute path would drop dataFolder.
// "/tmp/Data" with "Assets/Scenes/Cave.morix" writes under "/tmp/Data/Assets/Scenes/GI/Cave".
bool WriteSceneGIData(const std::string& dataFolder, const std::string& scenePath, const GIDataWriter::PatchScene& scene,
                      const GIDataWriter::GeneratedSystem& system, std::string& error)
{
    const std::string folder = (std::filesystem::path(dataFolder) / SceneGIDataFolder(scenePath)).string();
    if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
    {
        error = "cannot write the GI data files under " + folder;
        return false;
    }
    return true;
}
} // namespace morix
