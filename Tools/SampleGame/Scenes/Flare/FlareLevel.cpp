/*
 * Builds a listed scene's lens flare through two hooks of kFlareWriting. The first makes the flare
 * asset, hands it to the level, puts a flare layer on the camera and links the asset to the chosen
 * light, so it needs the level's lights to exist. The second sets the fade speed in the scene's
 * render settings.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareLayer.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Flare/FlareEntry.h"

namespace morix
{
namespace FlareLevel
{

// The lens flare of a light: a flare asset of one element over the white texel, the camera
// drawing flares.
void AddFlare(ListedLevel& level)
{
    const ListedFlare& entry = *level.listed.Find<ListedFlare>();
    Flare* flareAsset = Make<Flare>();
    flareAsset->SetName("Flare");
    flareAsset->Reset();
    flareAsset->SetTexture(level.white);
    flareAsset->SetTextureLayout(2);
    flareAsset->SetUseFog(false);
    // No element is added here: the flare must already hold one after Reset().
    FlareElement& element = flareAsset->GetElements()[0];
    element.m_Size = entry.size;
    element.m_Zoom = false;
    element.m_UseLightColor = false;
    element.m_Color = entry.color;
    level.Own(*flareAsset);
    level.Add(*flareAsset, "the flare");
    level.cameraObject->AppendComponentPair(Make<FlareLayer>());
    // Checked again, now against the lights the level has made, because the index is used as a
    // subscript next. These must stand in the scene file's order for the flare to land on the
    // light it names.
    if (entry.light < 0 || static_cast<size_t>(entry.light) >= level.lights.size())
        Fail("the flare of " + level.listed.name + " names no light");
    level.lights[static_cast<size_t>(entry.light)]->SetFlare(flareAsset);
}

// Flares show at once, whatever the frames' times.
void SetFadeSpeed(ListedLevel& level, LightmapSettings& lightmaps, RenderSettings& lighting)
{
    (void)level;
    (void)lightmaps;
    lighting.SetFlareFadeSpeed(1000.0f);
}
} // namespace FlareLevel

const SceneKindWriting kFlareWriting = {
    .afterLights = FlareLevel::AddFlare,
    .lighting = FlareLevel::SetFadeSpeed,
};
} // namespace morix
