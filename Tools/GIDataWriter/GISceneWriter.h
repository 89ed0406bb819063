#pragma once
// The GI scene writer: the scene objects of a patch scene (PatchScene.h) as a build leaves a
// realtime-GI scene, written through the asset-file writer, with the scene's GI data files in
// its GI folder. One system covers every patch: each patch is a renderer ("GI Patch <i>", a
// mesh filter and a mesh renderer) whose mesh holds one quad per cluster, the quad's lightmap
// uv (set 1) spanning the cluster's texels of the system's output, so the system's output is
// the renderer's realtime lightmap as stored (realtime lightmap 0, the system's place in its
// atlas as scale-offset). The lightmap settings get the GI settings of the description, the
// lightmaps mode asked for, the scene mapping (a renderer record per patch, named by its
// material GUID, one system of the system GUID and data hash, its atlas, and the probe set's
// data hash) and, with probes, the light probes: the probes' positions as one probe set,
// without cells (the kit's probe output lights them), baked coefficients zero.
//
// Threads: main thread (the objects' routines run).

#include <string>
#include <vector>

#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/GIDataWriter/PatchScene.h"

namespace morix
{
class AssetFileWriter;
class GameObject;
class LightProbes;
class Material;
class Mesh;
class MeshRenderer;
class Object;

// The made objects, deleted with the record.
struct GISceneObjects
{
    std::vector<GameObject*> patches;    // with their Transform, MeshFilter and MeshRenderer
    std::vector<MeshRenderer*> renderers; // one per patch, in patch order
    std::vector<Mesh*> meshes;            // one per patch
    LightProbes* probes = nullptr;        // null without probes

    GISceneObjects() = default;
    GISceneObjects(const GISceneObjects&) = delete;
    GISceneObjects& operator=(const GISceneObjects&) = delete;
    ~GISceneObjects();
};

// "Assets/Scenes/Cave.morix" -> "Assets/Scenes/GI/Cave": the folder of a scene's GI data
// under the data folder, as the player builds it from the scene's path.
std::string SceneGIDataFolder(const std::string& scenePath);

// The realtime atlas's side: the smallest power of two holding the system's output.
int32_t RealtimeAtlasSize(const GIDataWriter::GeneratedSystem& system);

// Makes the patch renderers (drawn with the material), the light probes, and fills the
// lightmap settings; false with a reason when an object cannot be made.
bool MakeGISceneObjects(const GIDataWriter::PatchScene& scene, const GIDataWriter::GeneratedSystem& system, const Material& material,
                        LightmapsMode mode, LightmapSettings& settings, GISceneObjects& objects, std::string& error);

// Adds the meshes, the light probes and the patches' game objects with their components to
// the level's writer (the lightmap settings and the material are the caller's to add); false
// with a reason when the writer refuses one.
bool AddGISceneObjects(AssetFileWriter& writer, const GISceneObjects& objects, std::string& error);

// The scene's GI data files under dataFolder/SceneGIDataFolder(scenePath); false with a reason.
bool WriteSceneGIData(const std::string& dataFolder, const std::string& scenePath, const GIDataWriter::PatchScene& scene,
                      const GIDataWriter::GeneratedSystem& system, std::string& error);
} // namespace morix
