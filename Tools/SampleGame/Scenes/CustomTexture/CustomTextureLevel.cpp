#include <algorithm>
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureEntry.h"

namespace morix
{
namespace CustomTextureLevel
{

// The update pass of the custom render textures.
constexpr int64_t kCustomTextureZonesShaderPathID = 29;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kCustomTextureZonesShaderPathID, &MakeCustomTextureZonesShaderAsset);
}

bool ShowsTexture(const ListedScene& listed)
{
    return std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.kindTexture == "custom"; });
}

// The one that gives the custom render texture its zones when the scene starts.
void AddScripts(ListedLevel& level)
{
    if (ShowsTexture(level.listed))
        level.AddScript("SampleCustomTexture", "custom-texture");
}

// The scene's custom render texture: its update material (the zone shader of the shared
// assets, one colour a zone) ahead of it, then the texture, 32-bit colour without depth,
// sampled point-filtered, initialised and updated once when it loads; its zones come from
// the script of the cube it textures, which asks for both again once it has set them.
void AddTexture(ListedLevel& level)
{
    const ListedCustomTexture& custom = *level.listed.Find<ListedCustomTexture>();
    Shader* zoneShader = level.SharedShader(kCustomTextureZonesShaderPathID);
    Material* zoneMaterial = Make<Material>();
    level.Own(*zoneMaterial);
    zoneMaterial->SetName("Custom Texture Zones");
    zoneMaterial->SetShader(zoneShader);
    MorixPropertySheet& saved = zoneMaterial->GetSavedProperties();
    saved.Clear();
    for (size_t i = 0; i < custom.zones.size(); ++i)
        saved.m_Colors[FastPropertyName(("_ZoneColor" + std::to_string(i)).c_str()).GetId()] = custom.zones[i].color;
    level.Add(*zoneMaterial, "the custom texture's material");
    CustomRenderTexture* customTexture = Make<CustomRenderTexture>();
    level.Own(*customTexture);
    customTexture->SetName("Custom Texture");
    customTexture->SetWidth(custom.size);
    customTexture->SetHeight(custom.size);
    customTexture->SetDepthFormat(kDepthFormatNone);
    customTexture->GetSettingsForWrite().filterMode = kTexFilterNearest;
    customTexture->SetMaterial(zoneMaterial->GetInstanceID());
    customTexture->SetInitColor(custom.initColor);
    customTexture->SetInitializationMode(CustomRenderTexture::UpdateMode::Once);
    customTexture->SetUpdateMode(CustomRenderTexture::UpdateMode::Once);
    level.Add(*customTexture, "the custom texture");
    level.cubeTextures["custom"] = customTexture;
}

// The zones' script on the cube the texture shows on.
void AddZones(ListedLevel& level, size_t index, GameObject& cubeObject)
{
    if (level.listed.cubes[index].kindTexture != "custom" || level.ScriptOf("SampleCustomTexture") == nullptr)
        return;
    MonoBehaviour* zonesBehaviour = level.AddBehaviour(cubeObject, "SampleCustomTexture", "custom-texture script");
    std::string zones;
    for (const ListedTextureZone& zone : level.listed.Find<ListedCustomTexture>()->zones)
        zones += NumbersText({zone.centerX, zone.centerY, zone.sizeX, zone.sizeY});
    ManagedMethodCall configure = ConfigurationCall("ConfigureCustomTexture");
    configure.Arguments().AddObject(zonesBehaviour->GetInstance());
    configure.Arguments().AddString(zones.c_str());
    RunConfiguration(configure, "ConfigureCustomTexture");
}
} // namespace CustomTextureLevel

const SceneKindWriting kCustomTextureWriting = {
    .scripts = CustomTextureLevel::AddScripts,
    .textures = CustomTextureLevel::AddTexture,
    .cube = CustomTextureLevel::AddZones,
    .sharedAssets = CustomTextureLevel::AddShaders,
};
} // namespace morix
