/*
 * Puts a listed scene's image effects on its camera. The shader is added to the shared assets and
 * the script to the level; then each listed step becomes one script component, configured by a
 * managed call with its three colours.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Scenes/ImageEffects/ImageEffectsShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/ImageEffects/ImageEffectsEntry.h"

namespace morix
{
namespace ImageEffectsLevel
{

// The image-effect shader, after the engine's blit shaders; the shader name map lists it.
constexpr int64_t kImageEffectShaderPathID = 19;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kImageEffectShaderPathID, &MakeImageEffectShaderAsset, kImageEffectShaderName);
}

void AddScripts(ListedLevel& level) { level.AddScript("SampleImageEffect", "image-effect"); }

// The camera's "OnRenderImage" steps, in their order on the camera's game object.
void AddEffects(ListedLevel& level)
{
    // The order changes the image: inverting and then halving turns 0.2 into 0.8 and then 0.4,
    // while halving first gives 0.1 and then 0.9.
    for (const ListedImageEffect& effect : level.listed.Find<ListedImageEffects>()->effects)
    {
        MonoBehaviour* behaviour = level.AddBehaviour(*level.cameraObject, "SampleImageEffect", "image-effect script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureImageEffect");
        configure.Arguments().AddObject(behaviour->GetInstance());
        // The three colours travel as one text, so the script has to take them in this same order:
        // scale, offset, divisor.
        configure.Arguments().AddString(ColorsText({effect.scale, effect.offset, effect.divisor}).c_str());
        RunConfiguration(configure, "ConfigureImageEffect");
    }
}
} // namespace ImageEffectsLevel

const SceneKindWriting kImageEffectsWriting = {
    .scripts = ImageEffectsLevel::AddScripts,
    .camera = ImageEffectsLevel::AddEffects,
    .sharedAssets = ImageEffectsLevel::AddShaders,
};
} // namespace morix
