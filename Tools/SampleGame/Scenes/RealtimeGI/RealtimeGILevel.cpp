#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Tools/BuiltinShaders/GIDebugShaders.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/GIDataWriter/GISceneWriter.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/SampleGame/Scenes/LightChanges/LightChangesEntry.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/RealtimeGI/RealtimeGIEntry.h"

namespace morix
{
namespace RealtimeGILevel
{

// The GI debug view's three shaders (--realtime-gi-debug-view), in kind order, well apart from
// the shaders every game ships; the shader name map lists them.
constexpr int64_t kFirstGIDebugShaderPathID = 3000;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    for (int kind = 0; options.realtimeGIDebugView && kind < kGIDebugShaderCount; ++kind)
        shared.AddShader(
            kFirstGIDebugShaderPathID + kind, [kind] { return MakeGIDebugShaderAsset(static_cast<GIDebugShaderKind>(kind)); },
            GetGIDebugShaderName(static_cast<GIDebugShaderKind>(kind)));
}

// The description's lights as the GI scene's lights: the linear colour c the solver is to get
// becomes the gamma colour whose product with intensity 1 and bounce 1 linearises to c.
void AddLightsOf(ListedScene& listed, const std::string& patchScene)
{
    std::ifstream in(patchScene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GIDataWriter::PatchScene scene;
    std::string error;
    if (!GIDataWriter::ParsePatchScene(text, scene, error))
        Fail(patchScene + ": " + error);
    for (const GIDataWriter::SceneLight& light : scene.lights)
    {
        ListedLight entry;
        entry.type = light.kind == "spot"    ? SampleLightType::kSpot
                     : light.kind == "point" ? SampleLightType::kPoint
                                             : SampleLightType::kDirectional;
        entry.color =
            ColorRGBA(LinearToGammaSpace(light.colour[0]), LinearToGammaSpace(light.colour[1]), LinearToGammaSpace(light.colour[2]), 1.0f);
        entry.intensity = 1.0f;
        entry.position = Vector3f(light.position[0], light.position[1], light.position[2]);
        entry.range = light.range;
        entry.spotAngle = light.angle;
        const Vector3f direction = Normalize(Vector3f(light.direction[0], light.direction[1], light.direction[2]));
        const Vector3f up = std::fabs(direction.y) > 0.99f ? Vector3f(0.0f, 0.0f, 1.0f) : Vector3f(0.0f, 1.0f, 0.0f);
        if (!LookRotationToQuaternion(direction, up, entry.rotation))
            entry.rotation = Quaternionf::identity();
        listed.lights.push_back(entry);
    }
}

// --realtime-gi-light-changes: at its 120th frame the ambient sky colour becomes 0.4 grey, the
// first point light (0.5, 1, 0.5) at intensity 1.5 and range 1.8; the spot keeps its angle.
ListedLightChanges LightChangesOf(const ListedScene& gi)
{
    ListedLightChanges changes;
    changes.atFrame = 120;
    changes.ambientLight = ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f);
    changes.pointColor = ColorRGBA(0.5f, 1.0f, 0.5f, 1.0f);
    changes.pointIntensity = 1.5f;
    changes.pointRange = 1.8f;
    for (const ListedLight& light : gi.lights)
        if (light.type == SampleLightType::kSpot)
            changes.spotAngle = light.spotAngle;
    return changes;
}

// The realtime-GI scenes of --realtime-gi-scene, after the listed ones: "RealtimeGI", and
// "RealtimeGI2" for a second description, each playing 10 frames under a flat ambient of 0.2
// grey, lit by its description's lights; the first one changes its lights and surfaces and shows
// the debug view as the options ask.
void AddScenes(const BuilderOptions& options, SceneConstants& constants)
{
    for (size_t i = 0; i < options.realtimeGIScenes.size(); ++i)
    {
        ListedScene gi;
        gi.name = i == 0 ? kRealtimeGISceneName : std::string(kRealtimeGISceneName) + "2";
        gi.frames = 10;
        gi.ambientSkyColor = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
        ListedRealtimeGI entry;
        entry.patchScene = options.realtimeGIScenes[i].string();
        entry.inBundle = options.realtimeGIBundle && i == 0;
        AddLightsOf(gi, entry.patchScene);
        if (options.realtimeGILightChanges && i == 0)
            gi.Set(LightChangesOf(gi));
        if (options.realtimeGISurfaceChanges && i == 0)
        {
            entry.hasSurfaceChanges = true;
            ListedGISurfaceChanges& changes = entry.surfaceChanges;
            changes.emissionAtFrame = 150;
            changes.emissionPatch = 0;
            changes.emission = ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
            changes.colourAtFrame = 300;
            changes.colourPatch = 2;
            changes.colour = ColorRGBA(0.2f, 0.2f, 0.8f, 1.0f);
        }
        if (options.realtimeGIDebugView && i == 0)
        {
            entry.debugView = true;
            gi.camera.position = Vector3f(0.5f, 0.5f, -1.2f);
        }
        gi.Set(std::move(entry));
        constants.scenes.push_back(gi);
    }
}

// The scripts of its surface changes and its debug view.
void AddScripts(ListedLevel& level)
{
    const ListedRealtimeGI& gi = *level.listed.Find<ListedRealtimeGI>();
    if (gi.hasSurfaceChanges)
        level.AddScript("SampleGISurfaceChanges", "GI-surface-changes");
    if (gi.debugView)
        level.AddScript("SampleGIDebugView", "GI-debug-view");
}

// The game object whose script changes the realtime-GI scene's surfaces at its frames, and the
// one whose script drives the GI debug view.
void AddScriptObjects(ListedLevel& level)
{
    const ListedRealtimeGI& gi = *level.listed.Find<ListedRealtimeGI>();
    if (gi.hasSurfaceChanges)
    {
        const ListedGISurfaceChanges& changes = gi.surfaceChanges;
        MonoBehaviour* behaviour =
            level.AddBehaviour(*level.MakeGameObject("GI Surface Changes"), "SampleGISurfaceChanges", "GI-surface-changes script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureGISurfaceChanges");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddInt(changes.emissionAtFrame);
        configure.Arguments().AddInt(changes.emissionPatch);
        configure.Arguments().AddFloat(changes.emission.r);
        configure.Arguments().AddFloat(changes.emission.g);
        configure.Arguments().AddFloat(changes.emission.b);
        configure.Arguments().AddInt(changes.colourAtFrame);
        configure.Arguments().AddInt(changes.colourPatch);
        configure.Arguments().AddFloat(changes.colour.r);
        configure.Arguments().AddFloat(changes.colour.g);
        configure.Arguments().AddFloat(changes.colour.b);
        RunConfiguration(configure, "ConfigureGISurfaceChanges");
    }
    if (gi.debugView)
        level.AddBehaviour(*level.MakeGameObject("GI Debug View"), "SampleGIDebugView", "GI-debug-view script");
}

// The bundle's GI files: written to a folder of their own, then taken in under "Lightmaps".
void AddBundleFiles(ListedLevel& level, AssetBundleWriter& bundle, const GIDataWriter::PatchScene& scene,
                    const GIDataWriter::GeneratedSystem& system)
{
    const std::filesystem::path staging = level.options.dataFolder / (level.listed.name + ".bundle.files");
    std::error_code removed;
    std::filesystem::remove_all(staging, removed);
    if (!GIDataWriter::WriteGIDataFiles(staging.string(), scene, system))
        Fail("cannot write the GI data files of " + level.listed.name);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string name = "Lightmaps/" + std::filesystem::relative(entry.path(), staging).generic_string();
        bundle.AddRawFile(name.c_str(), bytes.data(), bytes.size());
    }
    std::filesystem::remove_all(staging, removed);
}

// The realtime-GI scene's objects (GISceneWriter.h): the patch renderers, each in a lit material
// of its patch's albedo and emission, added to the level's writer with the light probes, the lightmap settings filled, and
// the GI data files beside the data.
void AddSceneObjects(ListedLevel& level, LightmapSettings& lightmapSettings, RenderSettings& lighting)
{
    (void)lighting;
    const ListedScene& listed = level.listed;
    const std::string& patchScene = listed.Find<ListedRealtimeGI>()->patchScene;
    std::ifstream in(patchScene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GIDataWriter::PatchScene scene;
    std::string error;
    if (!in.good() && !in.eof())
        Fail("cannot read " + patchScene);
    if (!GIDataWriter::ParsePatchScene(text, scene, error))
        Fail(patchScene + ": " + error);
    if (listed.Has(SampleSceneKind::kLightProbes))
        Fail("the realtime-GI scene brings light probes of its own");
    const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
    Material* material = MakeLitMaterial("GI Surface", level.litShader, *level.white, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    level.Own(*material);
    level.Add(*material, "the GI material");
    const std::shared_ptr<GISceneObjects> made = std::make_shared<GISceneObjects>();
    GISceneObjects* objects = made.get();
    level.Own(made);
    if (!MakeGISceneObjects(scene, system, *material, kLightmapsModeNonDirectional, lightmapSettings, *objects, error))
        Fail(listed.name + ": " + error);
    // Each patch in a lit material of its albedo and (realtime) emission, which the lit shader's
    // meta pass draws for the solver.
    for (size_t p = 0; p < objects->renderers.size() && p < scene.patches.size(); ++p)
    {
        const GIDataWriter::Patch& patch = scene.patches[p];
        Material* surface = MakeLitMaterial(("GI Surface " + std::to_string(p)).c_str(), level.litShader, *level.white,
                                            ColorRGBA(patch.albedo[0], patch.albedo[1], patch.albedo[2], 1.0f));
        // Realtime emission on every patch, black where it has none: each patch then covers its
        // own texels of the emission image, and no neighbour's glow runs into them.
        surface->GetSavedProperties().m_Colors[FastPropertyName("_EmissionColor").GetId()] =
            ColorRGBA(patch.emission[0], patch.emission[1], patch.emission[2], 1.0f);
        surface->SetLightmapFlags(1);
        level.Own(*surface);
        level.Add(*surface, "a GI material");
        objects->renderers[p]->SetMaterialID(0, surface->GetInstanceID());
    }
    if (!AddGISceneObjects(level.writer, *objects, error))
        Fail(listed.name + ": " + error);
    AssetBundleWriter* bundle = level.bundle();
    if (bundle == nullptr)
    {
        if (!WriteSceneGIData(level.options.dataFolder.string(), ScenePathOf(listed.name), scene, system, error))
            Fail(listed.name + ": " + error);
        return;
    }
    AddBundleFiles(level, *bundle, scene, system);
}

// With --realtime-gi-bundle the scene is not listed in the build settings but written into
// "RealtimeGI.bundle" in the data folder, a streamed-scene bundle as a build makes one.
const char* BundleOf(const ListedScene& listed) { return listed.Find<ListedRealtimeGI>()->inBundle ? "realtimegi" : nullptr; }
} // namespace RealtimeGILevel

const SceneKindWriting kRealtimeGIWriting = {
    .scripts = RealtimeGILevel::AddScripts,
    .afterLights = RealtimeGILevel::AddScriptObjects,
    .lighting = RealtimeGILevel::AddSceneObjects,
    .sharedAssets = RealtimeGILevel::AddShaders,
    .addScenes = RealtimeGILevel::AddScenes,
    .bundle = RealtimeGILevel::BundleOf,
};
} // namespace morix
