#include "Tools/SampleGame/Builder/GameManagers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"
#include "Tools/BuiltinShaders/SkinningComputeShader.h"
#include "Tools/BuiltinShaders/TextShaders.h"
#include "Tools/BuiltinShaders/UIShaders.h"
#include "Tools/SampleGame/Builder/BuiltinSkin.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/NetworkPrefabs.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
namespace
{
constexpr int32_t kGameAssemblySlot = kEngineAssemblySlotCount;
constexpr const char kScenePath[] = "Assets/Scenes/Sample.morix";
// The version of the data layout these files have, which the player checks against the oldest
// it reads (5.0.0a1); not the player's own version.
constexpr const char kDataLayoutVersion[] = "2017.1.0f3";

// Whether a listed scene holds a kind whose writing says what the function asks.
template<class Ask>
bool AnyKind(const ListedScene& listed, Ask ask)
{
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
        if (const SceneKindWriting* writing = KindWriting(row.kind); writing != nullptr && HoldsKind(listed, row.kind) && ask(*writing))
            return true;
    return false;
}

bool InBundle(const ListedScene& listed)
{
    return AnyKind(listed, [&](const SceneKindWriting& writing) { return writing.bundle != nullptr && writing.bundle(listed) != nullptr; });
}

PlayerSettings* MakePlayerSettings(const BuilderOptions& options)
{
    PlayerSettings* player = Make<PlayerSettings>();
    player->companyName = String(options.companyName.c_str());
    player->productName = String(options.productName.c_str());
    player->defaultIsFullScreen = false;
    player->defaultScreenWidth = 1024;
    player->defaultScreenHeight = 768;
    player->runInBackground = true;
    player->m_SplashScreen.m_ShowMorixSplashScreen = options.splash;
    player->displayResolutionDialog = options.screenSelector ? 1 : 0;
    player->SetColorSpace(options.linearColorSpace ? kColorSpaceLinear : kColorSpaceGamma);
    // The game's log reads as lines: a record of the Log type (the scripts' Debug.Log) carries
    // no stack trace and no "(Filename: ...)" line; errors and warnings keep theirs.
    player->m_StackTraceTypes[kLogTypeLog] = kStackTraceNone;
    return player;
}

// The scene list (scene 0, then each listed scene not written into a bundle), the graphics APIs
// and the plug-in loaded before the graphics device, which hears its initialisation.
BuildSettings* MakeBuildSettings(const BuilderOptions& options, const SceneConstants& constants)
{
    BuildSettings* build = Make<BuildSettings>();
    dynamic_array<String> scenes;
    scenes.push_back(String(kScenePath));
    for (const ListedScene& listed : constants.scenes)
        if (!InBundle(listed))
            scenes.push_back(String(ScenePathOf(listed.name).c_str()));
    build->SetScenes(scenes);
    build->m_Version = kDataLayoutVersion;
    for (int32_t api : options.graphicsAPIs)
        build->m_GraphicsAPIs.push_back(api);
    build->preloadedPlugins.push_back(String("SampleGameNative"));
    return build;
}

// The sample paces itself with the frame limiter, not the display.
void WriteQualitySettings(const SceneConstants& constants, QualitySettings& settings)
{
    // Every level draws hard shadows of one map out to the scene file's distance.
    auto& levels = settings.GetLevelsForWriting();
    for (QualitySetting& level : levels)
    {
        level.vSyncCount = 0;
        level.shadows = 1;
        level.shadowCascades = 1;
        level.shadowDistance = constants.shadowDistance;
    }
    // A listed scene with shadow settings of its own plays under a level of its own,
    // scene 0's current level with those settings, named after the scene.
    const QualitySetting current = settings.GetCurrent();
    for (const ListedScene& listed : constants.scenes)
    {
        if (!listed.hasQuality)
            continue;
        QualitySetting level = current;
        level.name = listed.name.c_str();
        level.shadowDistance = listed.quality.shadowDistance;
        level.shadowCascades = listed.quality.shadowCascades;
        level.shadowProjection = listed.quality.shadowProjection;
        level.shadowResolution = listed.quality.shadowResolution;
        levels.push_back(level);
    }
}

// No tier splits the light's shadow into cascades (the lit pass samples the one map
// itself, and no screen-space mask is made) but the tier a listed scene plays under
// when it asks for them; the screen-space mask's shader is the engine's.
void WriteGraphicsTiers(const BuilderOptions& options, const SceneConstants& constants, GraphicsSettings& graphics)
{
    for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
        graphics.GetTierSettings(tier).useCascadedShadowMaps = false;
    for (const ListedScene& listed : constants.scenes)
        if (listed.hasTier)
            graphics.GetTierSettings(listed.tier.tier).useCascadedShadowMaps = listed.tier.useCascadedShadowMaps;
    // Proxy volumes fill only on tiers that allow them: every tier does when a listed
    // scene has one.
    bool proxyVolumes = false;
    for (const ListedScene& listed : constants.scenes)
        for (const ListedCube& cube : listed.cubes)
            proxyVolumes = proxyVolumes || cube.lightProbeUsage == kLightProbeUsageProxyVolume;
    for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        graphics.GetTierSettings(tier).enableLPPV = proxyVolumes;
        graphics.GetTierSettings(tier).realtimeGICPUUsage = options.realtimeGICPUUsage;
    }
    // A listed scene's HDR camera draws HDR only where its tier allows it.
    bool hdr = false;
    for (const ListedScene& listed : constants.scenes)
        hdr = hdr || listed.camera.hdr;
    for (int32_t tier = 0; tier < kGraphicsTierCount && hdr; ++tier)
        graphics.GetTierSettings(tier).useHDR = true;
}

// The engine's shaders the graphics settings name, in the shared assets.
void WriteGraphicsShaders(GraphicsSettings& graphics, AssetFileWriter& writer)
{
    const InstanceID screenSpaceShadows =
        GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kScreenSpaceShadowsShaderPathID);
    graphics.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = screenSpaceShadows;
    writer.MapExternalReference(screenSpaceShadows, kSharedAssetsFileName, kScreenSpaceShadowsShaderPathID);
    const int64_t flarePathID = kFirstOverlayShaderPathID + kOverlayShaderFlare;
    const InstanceID flare = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), flarePathID);
    graphics.GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = flare;
    writer.MapExternalReference(flare, kSharedAssetsFileName, flarePathID);
    // "m_LightHalo": the glow of lights that draw a halo and of halo components.
    const int64_t haloPathID = kFirstOverlayShaderPathID + kOverlayShaderHalo;
    const InstanceID halo = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), haloPathID);
    graphics.GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = halo;
    writer.MapExternalReference(halo, kSharedAssetsFileName, haloPathID);
    // The deferred paths' lighting and reflections shaders (the "Lights" scene is drawn
    // again by each path).
    const struct
    {
        BuiltinShaderType type;
        int64_t pathID;
    } deferred[] = {{kBuiltinShaderLegacyDeferredLighting, kPrePassLightingShaderPathID},
                    {kBuiltinShaderDeferredShading, kDeferredShadingShaderPathID},
                    {kBuiltinShaderDeferredReflections, kDeferredReflectionsShaderPathID}};
    for (const auto& entry : deferred)
    {
        const InstanceID shader = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), entry.pathID);
        graphics.GetBuiltinShaderSettings(entry.type).m_Shader = shader;
        writer.MapExternalReference(shader, kSharedAssetsFileName, entry.pathID);
    }
}

// A global manager's settings, before it is written: the shader name map, the kinds' settings,
// the audio manager's, the quality levels and the graphics tiers.
void WriteManagerSettings(const BuilderOptions& options, const SceneConstants& constants, const SharedAssets& shared, int32_t slot,
                          Object& object, AssetFileWriter& writer)
{
    if (slot == kManagerSlotScriptMapper)
        shared.MapShaderNames(static_cast<ScriptMapper&>(object), writer);
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
        if (const SceneKindWriting* writing = KindWriting(row.kind); writing != nullptr && writing->manager != nullptr)
            writing->manager(slot, object, constants);
    // --physics2d-body's gravity over the settings the listed scenes ask for.
    if (slot == kManagerSlotPhysics2DSettings && options.physics2DBody)
        static_cast<Physics2DSettings&>(object).SetGravity(Vector2f(0.0f, -20.0f));
    if (slot == kManagerSlotAudioManager && options.disableAudio)
        static_cast<AudioManager&>(object).GetSettings().disableAudio = true;
    if (slot == kManagerSlotAudioManager && constants.hasSound)
    {
        AudioSettings& settings = static_cast<AudioManager&>(object).GetSettings();
        settings.sampleRate = constants.sound.sampleRate;
        settings.dspBufferSize = constants.sound.dspBufferSize;
        settings.speakerMode = constants.sound.speakerMode;
    }
    if (slot == kManagerSlotQualitySettings)
        WriteQualitySettings(constants, static_cast<QualitySettings&>(object));
    if (slot == kManagerSlotGraphicsSettings)
    {
        WriteGraphicsTiers(options, constants, static_cast<GraphicsSettings&>(object));
        WriteGraphicsShaders(static_cast<GraphicsSettings&>(object), writer);
    }
}

// The built-in unit cube (-0.5 to 0.5 on each axis, faces wound outward, flat normals), which the
// deferred shading path draws reflection probes' boxes with.
Mesh* MakeUnitCubeMesh()
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Cube");
    MeshParts parts;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            Vector3f normal(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            normal[axis] = sign;
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = 1.0f;
            parts.AddFace(normal, u, v, 0.5f);
        }
    parts.SetOn(*mesh, "cannot make the built-in cube's mesh");
    return mesh;
}
} // namespace

// Every entry of the template the builder does not write, copied into a new data folder with
// links followed (the build's own data folder links into the build). A link left in the new
// folder by an earlier build is replaced, never written through.
void CopyTemplate(const BuilderOptions& options)
{
    std::error_code error;
    std::filesystem::create_directories(options.dataFolder, error);
    if (std::filesystem::equivalent(options.templateFolder, options.dataFolder, error))
        return;
    for (const char* entry : {"boot.config", "Managed", "Mono", "MonoBleedingEdge", "Plugins"})
    {
        const std::filesystem::path source = options.templateFolder / entry;
        const std::filesystem::path copy = options.dataFolder / entry;
        if (!std::filesystem::exists(source))
            continue;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(copy)))
            std::filesystem::remove(copy, error);
        error.clear();
        std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              error);
        if (error)
            Fail("cannot copy " + source.string() + " to " + copy.string() + ": " + error.message());
    }
}

MonoManager* LoadScriptingManager(const BuilderOptions& options, const SceneConstants& constants)
{
    // The engine's assemblies in their slots, the modules' from their rows
    // (EngineAssemblySlots.inc, written by the configure step); those of the physics modules
    // only when a scene needs them.
    const char* engineAssemblies[kEngineAssemblySlotCount] = {"MorixEngine.dll", kCoreModuleAssemblyName, kInputModuleAssemblyName};
#define MORIX_ENGINE_ASSEMBLY_SLOT(slot, assembly) engineAssemblies[slot] = assembly;
#include "EngineAssemblySlots.inc"
#undef MORIX_ENGINE_ASSEMBLY_SLOT
    constexpr size_t kFirstOptionalAssembly = 5;
    const auto needed = [&](const char* assembly) {
        // The built-in resources of every game hold the GUI's skin, an object of this one.
        if (std::strcmp(assembly, "MorixEngine.IMGUIModule.dll") == 0)
            return true;
        if (std::strcmp(assembly, "MorixEngine.PhysicsModule.dll") == 0 && (options.physicsBodies || options.managersProbe))
            return true;
        if (std::strcmp(assembly, "MorixEngine.Physics2DModule.dll") == 0 && (options.physics2DContacts || options.managersProbe))
            return true;
        // The tilemap module's classes derive from the grid module's.
        const char* const asked = std::strcmp(assembly, "MorixEngine.GridModule.dll") == 0 ? "MorixEngine.TilemapModule.dll" : assembly;
        for (const ListedScene& listed : constants.scenes)
            if (AnyKind(listed, [&](const SceneKindWriting& writing) {
                    bool names = writing.assembly != nullptr && std::strcmp(writing.assembly, asked) == 0;
                    for (const char* other : writing.otherAssemblies)
                        names = names || (other != nullptr && std::strcmp(other, asked) == 0);
                    return names;
                }))
                return true;
        return false;
    };
    MonoManager* manager = Make<MonoManager>();
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(kGameAssemblySlot + 1);
    types.resize_initialized(names.size(), 0);
    for (size_t slot = 0; slot < std::size(engineAssemblies); ++slot)
        if (engineAssemblies[slot] != nullptr && (slot < kFirstOptionalAssembly || needed(engineAssemblies[slot])))
            names[slot] = engineAssemblies[slot];
    names[kGameAssemblySlot] = kGameAssembly;
    types[kGameAssemblySlot] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    SetGameManagerByIndex(kManagerSlotMonoManager, manager);
    return manager;
}

void WriteGlobalManagers(const BuilderOptions& options, MonoManager& manager, const SceneConstants& constants, const SharedAssets& shared)
{
    PlayerSettings* player = MakePlayerSettings(options);
    BuildSettings* build = MakeBuildSettings(options, constants);
    AssetFileWriter writer;
    for (const ScriptHome& home : ScriptHomes())
        writer.MapExternalReference(home.instanceID, home.fileName.c_str(), home.pathID);
    std::vector<Object*> made = {player, build};
    NetworkPrefabs prefabs = StoreNetworkPrefabs(options, writer);
    for (const std::string& left : options.withoutManagers)
    {
        bool known = false;
        for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
            known =
                known || (GetManagerContext().managerTypes[slot] != nullptr && left == GetManagerContext().managerTypes[slot]->className);
        if (!known)
            Fail("--without-manager names no global manager of this build: " + left);
    }
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* type = GetManagerContext().managerTypes[slot];
        if (type == nullptr ||
            std::find(options.withoutManagers.begin(), options.withoutManagers.end(), type->className) != options.withoutManagers.end())
            continue;
        Object* object = slot == kManagerSlotPlayerSettings  ? player
                         : slot == kManagerSlotBuildSettings ? build
                         : slot == kManagerSlotMonoManager   ? static_cast<Object*>(&manager)
                                                             : nullptr;
        if (object == nullptr)
        {
            object = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
            if (object == nullptr)
                Fail(std::string("cannot make the manager ") + type->className);
            object->Reset();
            made.push_back(object);
        }
        WriteManagerSettings(options, constants, shared, slot, *object, writer);
        if (slot == kManagerSlotNetworkManager && !prefabs.table.empty())
            static_cast<NetworkManager&>(*object).SetAssetToPrefab(prefabs.table);
        AssetFileObjectOptions objectOptions;
        objectOptions.pathID = slot + 1;
        if (writer.AddObject(*object, objectOptions) == 0)
            Fail(std::string("cannot add the manager ") + type->className);
    }
    if (!writer.WriteFile(Path(options, kGlobalGameManagersFileName).c_str()))
        Fail("cannot write globalgamemanagers");

    // The managers' assets: their preload list, at path ID 1, names nothing in this game; the
    // game's scripts follow it (StoreScript).
    PreloadData* preload = Make<PreloadData>();
    made.push_back(preload);
    AssetFileWriter& assets = StoredScriptsWriter();
    AssetFileObjectOptions first;
    first.pathID = 1;
    if (assets.AddObject(*preload, first) != 1 || !assets.WriteFile(Path(options, kGlobalGameManagersAssetsFileName).c_str()))
        Fail("cannot write globalgamemanagers.assets");
    for (Object* object : made)
        Object::Delete(object);
    DeleteNetworkPrefabs(prefabs);
}

namespace
{
// The default font's face: DejaVu Sans from fonts-dejavu-core (Bitstream Vera licence with
// public-domain changes), whose notice travels beside the resources as the licence asks.
constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDefaultFontNotice = "/usr/share/doc/fonts-dejavu-core/copyright";
constexpr int32_t kDefaultFontSize = 16;

int64_t BuiltinPathIDOf(const BuiltinResourceTable& table, const char* name, const TypeRecord* type)
{
    for (const BuiltinResourceEntry& entry : table.GetEntries())
        if (std::strcmp(entry.name, name) == 0 && entry.type == type)
            return entry.localIdentifier;
    Fail(std::string("the built-in resource table has no ") + (type != nullptr ? type->className : "untyped") + " " + name);
}

// The objects of "Font.shader" and the three "Arial.ttf" rows: a dynamic font named "Arial" of
// size 16 over the DejaVu Sans bytes, its alpha texture and its material on the text shader,
// whose stored form stands in for a placeholder. Made while the built-in table is not ready, so
// that the material's set-up finds no error shader to ask the (not yet written) file for.
struct BuiltinTextObjects
{
    Shader* shaderPlaceholder = nullptr;
    Texture2D* texture = nullptr;
    Material* material = nullptr;
    Font* font = nullptr;

    std::vector<Object*> All() const { return {font, material, texture, shaderPlaceholder}; }
};

BuiltinTextObjects MakeBuiltinTextObjects(const BuilderOptions& options)
{
    std::ifstream file(kDefaultFontFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || bytes.empty())
        Fail(std::string("the default font ") + kDefaultFontFile + " is missing or empty (fonts-dejavu-core)");
    std::error_code error;
    std::filesystem::create_directories(options.dataFolder / "Resources", error);
    std::filesystem::copy_file(kDefaultFontNotice, options.dataFolder / "Resources" / "DejaVuFontsLicence.txt",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        Fail(std::string("cannot copy the default font's licence ") + kDefaultFontNotice);

    BuiltinTextObjects made;
    made.shaderPlaceholder = Make<Shader>();
    made.texture = Make<Texture2D>();
    made.texture->SetName("Arial");
    // The font re-creates its texture at its own size when it loads.
    if (!made.texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0))
        Fail("cannot make the default font's texture");
    made.material = Make<Material>();
    made.material->SetName("Arial");
    made.material->SetShader(made.shaderPlaceholder);
    // Stored in the saved properties themselves: the placeholder shader declares none, so
    // SetTexture would find no saved "_MainTex" to fill and the text would sample white.
    static const FastPropertyName kMainTex("_MainTex");
    MorixTexEnv env;
    env.m_Texture = made.texture;
    env.m_Scale = Vector2f(1.0f, 1.0f);
    env.m_Offset = Vector2f(0.0f, 0.0f);
    made.material->GetSavedProperties().m_TexEnvs[kMainTex.GetId()] = env;

    made.font = Make<Font>();
    made.font->SetName("Arial");
    made.font->m_FontSize = kDefaultFontSize;
    made.font->m_Texture = made.texture->GetInstanceID();
    made.font->m_DefaultMaterial = made.material->GetInstanceID();
    FontRecord& record = made.font->GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_FontNames.push_back(String("Arial"));
    record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    return made;
}

void AddBuiltinTextObjects(const BuiltinResourceTable& table, AssetFileWriter& writer, ShaderAssetWriter& shaders,
                           const BuiltinTextObjects& made)
{
    ShaderAssetDesc textShader = MakeTextShaderAsset();
    const int64_t shaderPathID = BuiltinPathIDOf(table, kTextShaderResourceName, Shader::GetStaticTypeRecord());
    if (shaders.Add(textShader, shaderPathID, made.shaderPlaceholder->GetInstanceID()) != shaderPathID)
        Fail("cannot add the built-in text shader");
    const struct
    {
        Object* object;
        const char* what;
    } rows[] = {{made.texture, "texture"}, {made.material, "material"}, {made.font, "font"}};
    for (const auto& row : rows)
    {
        AssetFileObjectOptions objectOptions;
        objectOptions.pathID = BuiltinPathIDOf(table, "Arial.ttf", row.object->GetTypeRecord());
        if (writer.AddObject(*row.object, objectOptions) != objectOptions.pathID)
            Fail(std::string("cannot add the default font's ") + row.what);
    }
}
} // namespace

void WriteBuiltinResources(const BuilderOptions& options)
{
    std::error_code error;
    std::filesystem::create_directories(options.dataFolder / "Resources", error);
    const BuiltinTextObjects textObjects = MakeBuiltinTextObjects(options);
    // Each shader under the path ID the built-in resource table gives its name.
    InitializeBuiltinResources();
    const BuiltinResourceTable* table = GetBuiltinResourceTable();
    const auto pathIDOf = [table](const char* name) {
        for (const BuiltinResourceEntry& entry : table->GetEntries())
            if (std::strcmp(entry.name, name) == 0 && entry.type == Shader::GetStaticTypeRecord())
                return entry.localIdentifier;
        Fail(std::string("the built-in resource table has no shader ") + name);
    };
    AssetFileWriter writer;
    ShaderAssetWriter shaders(writer);
    ShaderAssetDesc errorShader = MakeErrorShaderAsset();
    ShaderAssetDesc clearShader = MakeClearShaderAsset();
    const int64_t errorPathID = pathIDOf("Internal-ErrorShader.shader");
    const int64_t clearPathID = pathIDOf("Internal-Clear.shader");
    if (shaders.Add(errorShader, errorPathID) != errorPathID || shaders.Add(clearShader, clearPathID) != clearPathID)
        Fail("cannot add the built-in shaders");
    // The default spot-light cookie: a round spot that fades out towards its rim.
    int64_t cookiePathID = 0;
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (std::strcmp(entry.name, "Soft.psd") == 0 && entry.type == Texture2D::GetStaticTypeRecord())
            cookiePathID = entry.localIdentifier;
    if (cookiePathID == 0)
        Fail("the built-in resource table has no texture Soft.psd");
    constexpr int32_t kCookieSize = 32;
    Texture2D* cookie = Make<Texture2D>();
    cookie->SetName("Soft");
    if (!cookie->InitTexture(kCookieSize, kCookieSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0))
        Fail("cannot make the spot cookie");
    for (int32_t y = 0; y < kCookieSize; ++y)
        for (int32_t x = 0; x < kCookieSize; ++x)
        {
            const float dx = (x + 0.5f) / kCookieSize * 2.0f - 1.0f, dy = (y + 0.5f) / kCookieSize * 2.0f - 1.0f;
            const float falloff = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            cookie->SetPixel(0, x, y, ColorRGBA(falloff, falloff, falloff, falloff));
        }
    AssetFileObjectOptions cookieOptions;
    cookieOptions.pathID = cookiePathID;
    if (writer.AddObject(*cookie, cookieOptions) != cookiePathID)
        Fail("cannot add the spot cookie");
    // The skinning compute shader that GPU skinning dispatches where compute is available.
    int64_t skinningPathID = 0;
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (std::strcmp(entry.name, kSkinningComputeShaderName) == 0 && entry.type == ComputeShader::GetStaticTypeRecord())
            skinningPathID = entry.localIdentifier;
    if (skinningPathID == 0)
        Fail(std::string("the built-in resource table has no compute shader ") + kSkinningComputeShaderName);
    ComputeShader* skinning = Make<ComputeShader>();
    FillSkinningComputeShader(*skinning);
    AssetFileObjectOptions skinningOptions;
    skinningOptions.pathID = skinningPathID;
    if (writer.AddObject(*skinning, skinningOptions) != skinningPathID)
        Fail("cannot add the skinning compute shader");
    // The meshes the deferred lighting paths draw lights with.
    std::vector<Mesh*> lightVolumes;
    for (LightVolumeMeshKind kind : {LightVolumeMeshKind::Icosahedron, LightVolumeMeshKind::Icosphere, LightVolumeMeshKind::Pyramid})
    {
        int64_t meshPathID = 0;
        for (const BuiltinResourceEntry& entry : table->GetEntries())
            if (std::strcmp(entry.name, LightVolumeMeshName(kind)) == 0 && entry.type == Mesh::GetStaticTypeRecord())
                meshPathID = entry.localIdentifier;
        Mesh* mesh = meshPathID != 0 ? MakeLightVolumeMesh(kind) : nullptr;
        if (mesh == nullptr)
            Fail(std::string("cannot make the built-in mesh ") + LightVolumeMeshName(kind));
        lightVolumes.push_back(mesh);
        AssetFileObjectOptions meshOptions;
        meshOptions.pathID = meshPathID;
        if (writer.AddObject(*mesh, meshOptions) != meshPathID)
            Fail(std::string("cannot add the built-in mesh ") + LightVolumeMeshName(kind));
    }
    // The cube the deferred shading path draws reflection probes' boxes with.
    int64_t cubePathID = 0;
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (std::strcmp(entry.name, "Cube.fbx") == 0 && entry.type == Mesh::GetStaticTypeRecord())
            cubePathID = entry.localIdentifier;
    if (cubePathID == 0)
        Fail("the built-in resource table has no mesh Cube.fbx");
    Mesh* unitCube = MakeUnitCubeMesh();
    lightVolumes.push_back(unitCube);
    AssetFileObjectOptions cubeOptions;
    cubeOptions.pathID = cubePathID;
    if (writer.AddObject(*unitCube, cubeOptions) != cubePathID)
        Fail("cannot add the built-in mesh Cube.fbx");
    AddBuiltinTextObjects(*table, writer, shaders, textObjects);
    // The UI canvas's default shaders, found by name when the default UI materials are made.
    for (const auto& [make, resource] : {std::pair{&MakeUIDefaultShaderAsset, kUIDefaultShaderResourceName},
                                         std::pair{&MakeUIDefaultETC1ShaderAsset, kUIDefaultETC1ShaderResourceName}})
    {
        ShaderAssetDesc uiShader = make();
        const int64_t uiPathID = pathIDOf(resource);
        if (shaders.Add(uiShader, uiPathID) != uiPathID)
            Fail(std::string("cannot add the built-in shader ") + resource);
    }
    const std::vector<Object*> skinObjects = AddBuiltinSkin(*table, writer);
    if (!writer.WriteFile(Path(options, "Resources/morix default resources").c_str()))
        Fail("cannot write the built-in resources");
    for (Object* object : skinObjects)
        Object::Delete(object);
    for (Object* object : textObjects.All())
        Object::Delete(object);
    for (Mesh* mesh : lightVolumes)
        Object::Delete(mesh);
    Object::Delete(skinning);
    Object::Delete(cookie);
}

// The game's executable: the player under the game's name, a hard link (a copy across file
// systems), never a symbolic link, whose target's folder the player would take for its own.
void LinkPlayer(const BuilderOptions& options)
{
    if (options.player.empty())
        return;
    std::string name = options.dataFolder.filename().string();
    const std::string suffix = "_Data";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        Fail("the data folder's name does not end in _Data");
    name.resize(name.size() - suffix.size());
    const std::filesystem::path game = options.dataFolder.parent_path() / name;
    std::error_code error;
    std::filesystem::remove(game, error);
    std::filesystem::create_hard_link(options.player, game, error);
    if (error)
        std::filesystem::copy_file(options.player, game, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        Fail("cannot place the player at " + game.string());
}
} // namespace morix
