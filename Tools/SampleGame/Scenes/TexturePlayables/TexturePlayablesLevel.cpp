#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Scenes/TexturePlayables/TexturePlayablesShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/TexturePlayables/TexturePlayablesEntry.h"

namespace morix
{
namespace TexturePlayablesLevel
{

// The material effect of the graph's effect playable, found by name by the script.
constexpr int64_t kPlayableEffectShaderPathID = 41;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kPlayableEffectShaderPathID, &MakePlayableEffectShaderAsset, kPlayableEffectShaderName);
}

// The camera's script that builds the texture playables' graph and shows its output.
void AddScripts(ListedLevel& level) { level.AddScript("SampleTexturePlayables", "texture-playables", ScriptTypeIndex::kUnlisted); }

// The script's cameras, weights and quad, as the scene file gives them.
void AddPlayables(ListedLevel& level)
{
    const ListedTexturePlayables& playables = *level.listed.Find<ListedTexturePlayables>();
    MonoBehaviour* behaviour = level.AddBehaviour(*level.cameraObject, "SampleTexturePlayables", "texture-playables script");
    const std::string colors = ColorsText({playables.firstColor, playables.secondColor});
    ManagedMethodCall configure = ConfigurationCall("ConfigureTexturePlayables");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddInt(playables.size);
    configure.Arguments().AddString(colors.c_str());
    configure.Arguments().AddFloat(playables.firstWeight);
    configure.Arguments().AddFloat(playables.secondWeight);
    configure.Arguments().AddFloat(playables.quadPosition.x);
    configure.Arguments().AddFloat(playables.quadPosition.y);
    configure.Arguments().AddFloat(playables.quadPosition.z);
    configure.Arguments().AddFloat(playables.quadScale);
    configure.Arguments().AddBool(playables.materialEffect);
    RunConfiguration(configure, "ConfigureTexturePlayables");
}
} // namespace TexturePlayablesLevel

const SceneKindWriting kTexturePlayablesWriting = {
    .scripts = TexturePlayablesLevel::AddScripts,
    .camera = TexturePlayablesLevel::AddPlayables,
    .sharedAssets = TexturePlayablesLevel::AddShaders,
};
} // namespace morix
