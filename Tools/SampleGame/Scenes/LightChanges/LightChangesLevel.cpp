/*
 * Puts one scripted game object into the level and hands it the scene's light changes through
 * configuration calls. The script is registered under the same name that the behaviour is later
 * added with, so the two strings must stay equal. A second call follows only when the scene lists
 * an ambient probe.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/LightChanges/LightChangesEntry.h"

namespace morix
{
namespace LightChangesLevel
{

void AddScripts(ListedLevel& level) { level.AddScript("SampleLightChanges", "light-changes"); }

// The game object whose script changes the lights at its frame.
void AddChanges(ListedLevel& level)
{
    const ListedLightChanges& changes = *level.listed.Find<ListedLightChanges>();
    MonoBehaviour* behaviour = level.AddBehaviour(*level.MakeGameObject("Light Changes"), "SampleLightChanges", "light-changes script");
    ManagedMethodCall configure = ConfigurationCall("ConfigureLightChanges");
    configure.Arguments().AddObject(behaviour->GetInstance());
    // Arguments are positional, so their order here is the order the configured method receives
    // them in. Each colour goes as red, green and blue; its alpha is not passed.
    configure.Arguments().AddInt(changes.atFrame);
    configure.Arguments().AddFloat(changes.ambientLight.r);
    configure.Arguments().AddFloat(changes.ambientLight.g);
    configure.Arguments().AddFloat(changes.ambientLight.b);
    configure.Arguments().AddFloat(changes.pointColor.r);
    configure.Arguments().AddFloat(changes.pointColor.g);
    configure.Arguments().AddFloat(changes.pointColor.b);
    configure.Arguments().AddFloat(changes.pointIntensity);
    configure.Arguments().AddFloat(changes.pointRange);
    configure.Arguments().AddFloat(changes.spotAngle);
    float spotInnerAngle = 0.0f;
    // Walking the list backwards leaves the first spot light's inner angle in place, the same
    // light the reader checked the changed angle against. For spots with inner angles 10 and then
    // 20, the loop assigns 20, then 10, and ends with 10.
    for (auto light = level.listed.lights.rbegin(); light != level.listed.lights.rend(); ++light)
        if (light->type == SampleLightType::kSpot)
            spotInnerAngle = light->innerSpotAngle;
    configure.Arguments().AddFloat(spotInnerAngle);
    RunConfiguration(configure, "ConfigureLightChanges");
    if (changes.hasAmbientProbe)
    {
        // The probe goes to the same behaviour as the first call, after it, as three floats.
        ManagedMethodCall probe = ConfigurationCall("ConfigureLightChangesProbe");
        probe.Arguments().AddObject(behaviour->GetInstance());
        probe.Arguments().AddFloat(changes.ambientProbe.r);
        probe.Arguments().AddFloat(changes.ambientProbe.g);
        probe.Arguments().AddFloat(changes.ambientProbe.b);
        RunConfiguration(probe, "ConfigureLightChangesProbe");
    }
}
} // namespace LightChangesLevel

const SceneKindWriting kLightChangesWriting = {
    .scripts = LightChangesLevel::AddScripts,
    .afterLights = LightChangesLevel::AddChanges,
};
} // namespace morix
